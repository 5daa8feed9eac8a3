/*
 * Builds skin definitions: a named file is read through the current text source and parsed, then
 * each include and language file it names is loaded recursively and laid under it. After loading,
 * the ReplacementTable section is applied to every value and removed, then each Class key is
 * resolved by merging the parent section under its section. Load keeps each built definition in a
 * process-wide map keyed by module and file name under a critical section, and hands out copies.
 * The process-wide module settings and the registered internal message are kept here too.
 */
#include "SkinDefinition.h"

#include <atomic>
#include <utility>

#include "CoreMessages.h"
#include "SkinException.h"
#include "SkinKeySchema.h"
#include "SkinParser.h"
#include "SkinSource.h"
#include "StringUtil.h"
#include "Lock.h"

namespace ui {

namespace {

// Deeper chains than these are no skin a person wrote: they end with the
// include and class texts instead of exhausting the stack.
const int kMaxIncludeDepth = 16;
const int kMaxClassDepth = 32;

const UINT g_skin_window_message =
    RegisterOvMessage("SkinWindowInternalMessage-{774AC32D-5AEC-4eb1-B2F8-8905C27F00F2}");

// Atomics, so a setting made on one thread is read on another without a data race.
std::atomic<bool> g_from_resources{true};
std::atomic<HMODULE> g_skin_module{nullptr};
std::atomic<HMODULE> g_language_module{nullptr};

using CacheKey = std::pair<HMODULE, std::string>;

// Function-local statics are created on first use, so the lock and the cache exist even for a load
// made during another file's static initialisation.
lib::wfc::CCriticalSection& CacheLock() {
  static lib::wfc::CCriticalSection lock;
  return lock;
}

// Guarded by CacheLock().
std::map<CacheKey, SkinDefinition>& Cache() {
  static std::map<CacheKey, SkinDefinition> cache;
  return cache;
}

// Names already loaded during one Build, shared through the whole recursion, so each file is
// loaded at most once per build and include cycles stop.
struct IncludeLists {
  std::vector<std::string> includes;
  std::vector<std::string> languages;
};

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  for (const std::string& n : list) {
    if (n == name) return true;
  }
  return false;
}

SkinDefinition LoadWithIncludes(const std::string& name, IncludeLists* lists, HMODULE module,
                                int depth);

// One referenced file, its failure wrapped with the file's name.
SkinDefinition LoadReferenced(const std::string& name, IncludeLists* lists, HMODULE module,
                              int depth) {
  try {
    // The depth check sits inside the try so that its failure too is wrapped with the file's name;
    // each nesting level puts its own name before the inner message.
    if (depth > kMaxIncludeDepth) ThrowSkinException("skin file open error");
    return LoadWithIncludes(name, lists, module, depth);
  } catch (const CSkinWindowException& e) {
    ThrowSkinException(FormatString("[%sの取り込みエラー]%s", name.c_str(), e.what()));
  }
}

SkinDefinition LoadWithIncludes(const std::string& name, IncludeLists* lists, HMODULE module,
                                int depth) {
  SkinTextBytes text;
  if (!CurrentSkinTextSource().ReadText(name, module, &text)) {
    ThrowSkinException("skin file open error");
  }
  SkinDefinition definition;
  SkinParseOutput output;
  const std::string error =
      ParseSkinLines(name, SplitSkinLines(text.bytes, text.utf16), &definition, &output);
  if (!error.empty()) ThrowSkinException(error);

  // Includes are laid under before language files and LayOver never overwrites, so for one key the
  // file itself wins, then earlier includes, then language files.
  for (const std::string& include : output.includes) {
    if (Contains(lists->includes, include)) continue;
    lists->includes.push_back(include);
    definition.LayOver(LoadReferenced(include, lists, module, depth + 1));
  }
  // Language files come from the given module, or from the language module when none was given.
  const HMODULE language_module = module ? module : GetLanguageModule();
  for (const std::string& language : output.languages) {
    if (Contains(lists->languages, language)) continue;
    lists->languages.push_back(language);
    definition.LayOver(LoadReferenced(language, lists, language_module, depth + 1));
  }
  return definition;
}

void ApplyReplacementTable(SkinDefinition* definition) {
  if (!definition->HasSection("ReplacementTable")) return;
  const std::map<std::string, SkinValues> table =
      definition->Sections().at("ReplacementTable").Keys();
  // The table is removed before replacing, so its own values are not rewritten.
  definition->RemoveSection("ReplacementTable");
  // Keys are taken in ascending order and compared without regard to case;
  // a replacement equal to a later key is replaced again by that key. Each
  // value is folded only when its length matches a key's.
  std::vector<std::pair<std::string, std::string>> keys;  // folded key, replacement
  // lengths[n] is true when some key is n characters long, a cheap filter before upper-casing a
  // value.
  std::vector<bool> lengths;
  for (const auto& [key, values] : table) {
    keys.emplace_back(ToUpper(key), values.empty() ? std::string() : values.front());
    if (lengths.size() <= key.size()) lengths.resize(key.size() + 1);
    lengths[key.size()] = true;
  }
  // The search resumes after the matched key, so chains only go forward: with keys A→B and B→A,
  // the value a becomes B at key A, then A at key B, and stops.
  auto replace = [&](std::string& value) {
    size_t next = 0;
    // A value longer than every key, or whose length no key has, is left alone without being
    // folded.
    while (next < keys.size() && value.size() < lengths.size() && lengths[value.size()]) {
      const std::string folded = ToUpper(value);
      size_t i = next;
      while (i < keys.size() && keys[i].first != folded) ++i;
      // No later key matches, so the value keeps its last replacement.
      if (i == keys.size()) return;
      value = keys[i].second;
      next = i + 1;
    }
  };
  for (auto& [section_name, section] : definition->Sections()) {
    for (auto& [key, list] : section.Keys()) {
      for (std::string& value : list) replace(value);
    }
  }
}

// Every occurrence of `find`, scanning whole characters of code page 932 so
// that the second byte of a two-byte character never starts a match.
void ReplaceAllCp932(std::string& text, const std::string& find, const std::string& replacement) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // Matches are tested only at character starts, so a trail byte never begins one.
    if (text.compare(i, find.size(), find) == 0) {
      out += replacement;
      i += find.size();
    } else if (IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      out.append(text, i, 2);
      i += 2;
    } else {
      out += text[i++];
    }
  }
  text.swap(out);
}

void ResolveClass(SkinDefinition* definition, SkinSection* section, int depth) {
  if (!section->Has("Class")) return;
  CheckSkinSection(*section, &schema::kClass, 1);
  const std::string parent_name = section->GetValues("Class").front();
  // Removing the key first means a section is merged at most once, and a cycle of Class keys ends
  // at a section already stripped.
  section->Remove("Class");
  // A missing parent or a chain deeper than kMaxClassDepth is refused, naming the section and its
  // parent.
  if (!definition->HasSection(parent_name) || depth > kMaxClassDepth) {
    ThrowSkinException(FormatString("%s 無効な Class(%s)が指定されました", section->Name().c_str(),
                                    parent_name.c_str()));
  }
  SkinSection& parent = definition->Sections().at(parent_name);
  // The parent is resolved first, so a grandparent's keys reach the child through it.
  ResolveClass(definition, &parent, depth + 1);
  // The merge starts from the parent; each child key replaces the parent's whole list and keeps
  // the child's origin, so parent Font=a,b with child Font=c gives Font=c.
  SkinSection merged = parent;
  merged.SetName(section->Name());
  for (auto& [key, values] : section->Keys()) {
    merged.Set(key, std::move(values));
    merged.SetOrigin(key, section->Origin(key));
  }
  *section = std::move(merged);
}

SkinDefinition Build(const std::string& name, HMODULE module) {
  IncludeLists lists;
  SkinDefinition definition = LoadWithIncludes(name, &lists, module, 0);
  // Replacement runs before class resolution, so a Class key's parent name can itself be a
  // replaced value.
  ApplyReplacementTable(&definition);
  for (auto& [section_name, section] : definition.Sections()) {
    ResolveClass(&definition, &section, 0);
  }
  return definition;
}

}  // namespace

const SkinValues& SkinSection::GetValues(const std::string& key) const {
  const auto found = _keys.find(key);
  if (found == _keys.end()) ThrowSkinException(SkinKeyMissingText(_name, key));
  return found->second;
}

SkinDefinition SkinDefinition::Load(const std::string& file_name, HMODULE module) {
  const CacheKey key(module, file_name);
  {
    lib::wfc::CLock hold(&CacheLock());
    // A hit returns a copy of the cached definition while the lock is still held.
    const auto found = Cache().find(key);
    if (found != Cache().end()) return found->second;
  }
  // Built without the lock: a failure shows its box, and two threads that
  // build the same definition both succeed, the later store winning.
  SkinDefinition built = Build(file_name, module);
  lib::wfc::CLock hold(&CacheLock());
  // A failed build throws before this point, so only complete definitions are cached.
  Cache()[key] = built;
  return built;
}

SkinDefinition SkinDefinition::LoadUncached(const std::string& file_name, HMODULE module) {
  return Build(file_name, module);
}

SkinSection SkinDefinition::GetSection(const SkinItemDescriptor& item) const {
  return GetSection(item.section);
}

SkinSection SkinDefinition::GetSection(const std::string& name) const {
  const auto found = _sections.find(name);
  if (found == _sections.end()) ThrowSkinException(name + "が記述されていません");
  return found->second;
}

void SkinDefinition::RequireSections(const std::vector<std::string>& names) const {
  for (const std::string& name : names) {
    if (!HasSection(name)) ThrowSkinException(name + "が記述されていません");
  }
}

std::map<std::string, std::string> SkinDefinition::GetStringTable() const {
  const SkinSection table = GetSection(std::string("StringTable"));
  std::map<std::string, std::string> strings;
  for (const auto& [key, values] : table.Keys()) {
    // Keys with no values are left out of the table.
    if (values.empty()) continue;
    std::string text = values.front();
    // Code page 932 trail bytes can equal a backslash, so whole-character scanning keeps one from
    // starting an escape.
    ReplaceAllCp932(text, "\\n", "\n");
    ReplaceAllCp932(text, "\\r", "\r");
    ReplaceAllCp932(text, "\\0x22", "\"");
    strings[key] = text;
  }
  return strings;
}

SkinSection& SkinDefinition::Section(const std::string& name) {
  const auto found = _sections.find(name);
  if (found != _sections.end()) return found->second;
  return _sections.emplace(name, SkinSection(name)).first->second;
}

std::string SkinSection::Origin(const std::string& key) const {
  const auto found = _origins.find(key);
  return found == _origins.end() ? std::string() : found->second;
}

void SkinDefinition::LayOver(const SkinDefinition& under) {
  // Sections found only in `under` are created here; in shared sections, keys present here stay
  // whole and only missing keys are copied, with their origins.
  for (const auto& [name, section] : under._sections) {
    SkinSection& mine = Section(name);
    for (const auto& [key, values] : section.Keys()) {
      if (mine.Has(key)) continue;
      mine.Set(key, values);
      mine.SetOrigin(key, section.Origin(key));
    }
  }
}

void SetSkinFromResources(bool on) { g_from_resources = on; }
bool IsSkinFromResources() { return g_from_resources; }
void SetSkinModule(HMODULE module) { g_skin_module = module; }
void SetLanguageModule(HMODULE module) { g_language_module = module; }
HMODULE GetSkinModule() { return g_skin_module; }
HMODULE GetLanguageModule() { return g_language_module; }
UINT SkinWindowInternalMessage() { return g_skin_window_message; }

}  // namespace ui
