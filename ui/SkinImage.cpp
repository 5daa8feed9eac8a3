/*
 * Decodes skin pictures and shares them through a process-wide cache. Decoding goes through the
 * current source: an atomic pointer that falls back to a built-in source, which reads either
 * module resources or the Skin folder beside the executable. The cache maps an upper-case key to
 * an entry holding the bitmap, its own critical section and an owner count. Acquire adds one count
 * per owner list, ReleaseAll removes them and erases an entry at zero, and CCachedDIB finds an
 * entry by name and holds its lock between Lock and Unlock. The cache lock is always taken before
 * an entry's lock.
 */
#include "SkinImage.h"

#include <atomic>
#include <map>

#include "Log.h"
#include "SkinDefinition.h"
#include "SkinException.h"
#include "SkinSource.h"
#include "StringUtil.h"
#include "ModuleFolder.h"

namespace ui {

namespace {

const char kImageType[] = "skin";
const char kLanguageSuffix[] = "/lang";
const size_t kMaxName = 260;

class CDefaultSkinImageSource final : public ISkinImageSource {
 public:
  bool Decode(const std::string& name, bool language, lib::wfc::CDIB* out,
              std::string* error) override {
    // Resource mode: a name that ended in "/lang" is read from the language module when one is
    // loaded, otherwise from the skin module.
    if (IsSkinFromResources()) {
      HMODULE module = GetSkinModule();
      if (language && GetLanguageModule()) module = GetLanguageModule();
      if (out->DecodeResource(module, name.c_str(), kImageType)) return true;
      *error = name + "が読み込めません.";
      return false;
    }
    // File mode ignores the language flag; the path is the executable's folder, then "Skin\", then
    // the name.
    const std::string path = lib::wfc::GetModuleFolder(GetModuleHandleA(nullptr)) + "Skin\\" + name;
    if (out->DecodeFile(path.c_str())) return true;
    *error = path + "が読み込めません.";
    return false;
  }
};

CDefaultSkinImageSource g_default_source;
// Null selects the default source; being atomic, it can be swapped from any thread while others
// decode.
std::atomic<ISkinImageSource*> g_source{nullptr};

ISkinImageSource& CurrentSource() {
  ISkinImageSource* source = g_source.load();
  return source ? *source : g_default_source;
}

// The decoded picture, or false with the failure's text; shows no box, so
// it may run under the cache lock.
bool TryLoadSkinImage(const std::string& image_name, std::unique_ptr<lib::wfc::CDIB>* out,
                      std::string* error) {
  // The name is first cut to at most kMaxName bytes, shortened further by Cp932SafeLength.
  std::string name = image_name.substr(
      0, Cp932SafeLength(image_name.data(), std::min(image_name.size(), kMaxName)));
  const size_t suffix = sizeof(kLanguageSuffix) - 1;
  // Example: "Title.bmp/LANG" has 14 characters and its last five, lowered, equal "/lang", so the
  // language flag is set and the name becomes "Title.bmp".
  const bool language = name.size() > 4 && name.size() >= suffix &&
                        ToLower(name.substr(name.size() - suffix)) == kLanguageSuffix;
  if (language) name.resize(name.size() - suffix);
  auto dib = std::make_unique<lib::wfc::CDIB>();
  // The bitmap moves into *out only on success, so *out is left as it was when decoding fails.
  if (!CurrentSource().Decode(name, language, dib.get(), error)) return false;
  *out = std::move(dib);
  return true;
}

lib::wfc::CCriticalSection& CacheLock() {
  // A function-local static, so it is built on first use and its construction is thread-safe.
  static lib::wfc::CCriticalSection lock;
  return lock;
}

// Guarded by CacheLock(); entries are deleted only under it.
std::map<std::string, std::unique_ptr<CCachedDIBImpl>>& Cache() {
  static std::map<std::string, std::unique_ptr<CCachedDIBImpl>> cache;
  return cache;
}

}  // namespace

ISkinImageSource* SetSkinImageSource(ISkinImageSource* source) { return g_source.exchange(source); }

ISkinImageSource& DefaultSkinImageSource() { return g_default_source; }

std::unique_ptr<lib::wfc::CDIB> LoadSkinImage(const std::string& image_name) {
  std::unique_ptr<lib::wfc::CDIB> dib;
  std::string error;
  if (!TryLoadSkinImage(image_name, &dib, &error)) ThrowSkinException(error);
  return dib;
}

// Example: "a.bmp" and "A.Bmp" both become "A.BMP" and share one entry.
std::string CCachedDIBImpl::KeyOf(const std::string& image_name) { return ToUpper(image_name); }

void CCachedDIBImpl::Acquire(SkinImageOwnerList* owner, const std::string& image_name) {
  const std::string key = KeyOf(image_name);
  // A second Acquire of the same name by the same owner returns here, so the count is per owner
  // and not per call.
  for (const std::string& k : *owner) {
    if (k == key) return;
  }
  std::string error;
  {
    lib::wfc::CLock hold(&CacheLock());
    auto& cache = Cache();
    const auto found = cache.find(key);
    if (found != cache.end()) {
      // The entry lock is taken while the cache lock is held, keeping the cache-then-entry order.
      lib::wfc::CLock entry(&found->second->_lock);
      ++found->second->_count;
      owner->push_back(key);
      return;
    }
    // Decoded under the cache lock, so each picture is decoded once.
    std::unique_ptr<lib::wfc::CDIB> dib;
    if (TryLoadSkinImage(image_name, &dib, &error)) {
      // A new entry starts with a count of 1, which is this owner's.
      cache.emplace(key, std::make_unique<CCachedDIBImpl>(key, std::move(dib)));
      owner->push_back(key);
      return;
    }
  }
  // Thrown outside the cache lock: the program that catches it shows a box,
  // which waits for the user.
  ThrowSkinException(error);
}

void CCachedDIBImpl::ReleaseAll(SkinImageOwnerList* owner) {
  // The cache lock stays held across the decrement and the erase, so no Acquire can find an entry
  // whose count has just reached zero.
  lib::wfc::CLock hold(&CacheLock());
  auto& cache = Cache();
  for (const std::string& key : *owner) {
    const auto found = cache.find(key);
    if (found == cache.end()) continue;
    CCachedDIBImpl& entry = *found->second;
    // Enter waits while another thread's CCachedDIB holds the entry locked for drawing.
    entry._lock.Enter();
    const bool last = --entry._count == 0;
    entry._lock.Leave();
    // No other thread can reach the entry any more: it is found only
    // through the map, under the cache lock held here.
    if (last) cache.erase(found);
  }
  // The list is emptied even when some keys were not found, so a later Acquire counts the owner
  // again.
  owner->clear();
}

int CCachedDIBImpl::Users(const std::string& image_name) {
  lib::wfc::CLock hold(&CacheLock());
  const auto found = Cache().find(KeyOf(image_name));
  if (found == Cache().end()) return 0;
  lib::wfc::CLock entry(&found->second->_lock);
  return found->second->_count;
}

CCachedDIB::CCachedDIB(const std::string& image_name) : _entry(nullptr) {
  lib::wfc::CLock hold(&CacheLock());
  const auto found = Cache().find(CCachedDIBImpl::KeyOf(image_name));
  // The handle adds no count; the entry stays valid only while some owner keeps the picture
  // acquired.
  if (found != Cache().end()) _entry = found->second.get();
}

lib::wfc::CDIB* CCachedDIB::Lock() {
  if (!_entry) return nullptr;
  // Calling Lock again does not re-enter the section; it returns the same bitmap.
  if (!_locked) {
    _entry->_lock.Enter();
    _locked = true;
  }
  return _entry->_dib.get();
}

void CCachedDIB::Unlock() {
  // Unlock without a prior Lock does nothing, which lets the destructor call it unconditionally.
  if (!_locked) return;
  _entry->_lock.Leave();
  _locked = false;
}

}  // namespace ui
