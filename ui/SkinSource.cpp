/*
 * Finds the bytes of a named skin text and whether they are UTF-16, through a source object that
 * callers can replace. With no source installed, a built-in default reads either from "Skin"
 * resources or from a "Skin" folder beside the module, depending on IsSkinFromResources. A leading
 * FF FE byte-order mark sets the UTF-16 flag and is stripped before the bytes are handed over.
 */
#include "SkinSource.h"

#include <atomic>

#include "Log.h"
#include "OstrovelleLite/WholeFile.h"
#include "SkinDefinition.h"
#include "Folders.h"

namespace ui {

namespace {

const char kSkinType[] = "Skin";
// A skin text is a few hundred kilobytes at most.
const size_t kMaxFolderText = 16 * 1024 * 1024;

HMODULE OrOwn(HMODULE module) { return module ? module : GetModuleHandleA(nullptr); }

class CDefaultSkinTextSource final : public ISkinTextSource {
 public:
  bool ReadText(const std::string& name, HMODULE module, SkinTextBytes* out) override {
    std::string bytes;
    if (IsSkinFromResources()) {
      if (!ReadFromResources(name, module, &bytes)) return false;
      // Only the exact FF FE order mark counts here; a resource without it is taken as narrow text
      // with all of its bytes kept.
      out->utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                   static_cast<unsigned char>(bytes[1]) == 0xFE;
      if (out->utf16) bytes.erase(0, 2);
    } else {
      if (!ReadFromFolder(name, &bytes)) return false;
      // Files in the folder are told apart by their second byte alone.
      out->utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[1]) == 0xFE;
      // A second byte of FE alone marks the file UTF-16, but the two bytes are removed only when
      // the first is FF as well.
      if (out->utf16 && static_cast<unsigned char>(bytes[0]) == 0xFF) bytes.erase(0, 2);
    }
    out->bytes.swap(bytes);
    return true;
  }

 private:
  static bool ReadFromResources(const std::string& name, HMODULE module, std::string* bytes) {
    // A module passed in is the only place searched; there is no fallback to the language or skin
    // module.
    if (module) return ReadSkinResource(module, name.c_str(), kSkinType, bytes);
    const HMODULE language = GetLanguageModule();
    if (language && ReadSkinResource(language, name.c_str(), kSkinType, bytes)) return true;
    // Without a skin module, the process's own executable is searched.
    return ReadSkinResource(OrOwn(GetSkinModule()), name.c_str(), kSkinType, bytes);
  }

  static bool ReadFromFolder(const std::string& name, std::string* bytes) {
    const std::string path = GetModuleFolder() + "Skin\\" + name;
    DWORD error = 0;
    return ReadWholeFile(path, kMaxFolderText, bytes, &error) == kWholeFileRead;
  }
};

CDefaultSkinTextSource g_default_source;
std::atomic<ISkinTextSource*> g_source{nullptr};

}  // namespace

// Returns the previously installed source; passing null brings back the default.
ISkinTextSource* SetSkinTextSource(ISkinTextSource* source) { return g_source.exchange(source); }

ISkinTextSource& CurrentSkinTextSource() {
  ISkinTextSource* source = g_source.load();
  return source ? *source : g_default_source;
}

// Fails when the resource is missing or its data cannot be locked; `out` is then left untouched.
bool ReadSkinResource(HMODULE module, const char* name, const char* type, std::string* out) {
  const HRSRC found = FindResourceA(module, name, type);
  if (!found) return false;
  const DWORD size = SizeofResource(module, found);
  const HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return false;
  // Resource texts carry no terminator: the size alone bounds them.
  out->assign(static_cast<const char*>(data), size);
  return true;
}

}  // namespace ui
