// Dictionary entries mapped to hunspell's dictionaries.
#include "packages/professional/spelling/Dictionaries.h"

#include "platform/rtl/Classes.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::propack::spelling {

namespace {

// Finds the affix and word files that stand for a main dictionary entry, and reads the words out
// of a custom dictionary's text. HunspellFilesFor splits the entry into a folder and a stem and
// tries one place after another through PairIn, stopping at the first that holds both files.
// Nothing is kept between calls.
std::string Stem(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Writes files only when both halves exist, so a failed try leaves the caller's value alone. An
// empty folder gives a path relative to the current directory.
bool PairIn(const std::string& folder, const std::string& stem, THunspellFiles& files) {
  const std::string base = (folder.empty() ? std::string() : folder + "/") + stem;
  if (!winfiles::FileExists(base + ".aff") || !winfiles::FileExists(base + ".dic")) return false;
  files = {base + ".aff", base + ".dic"};
  return true;
}

struct TLanguageName {
  const char16_t* Name;
  const char* Dictionary;
};

constexpr TLanguageName kLanguageNames[] = {{u"American", "en_US"},  {u"English", "en_US"}, {u"US", "en_US"},
                                            {u"USEnglish", "en_US"}, {u"British", "en_GB"}, {u"UK", "en_GB"}};

}  // namespace

bool IsMainDictionary(const std::string& path) {
  const std::string name = winfiles::ExtractName(path);
  // The size test turns down a bare ".adm", which has no name to look up.
  return name.size() > 4 && SameText(FromUtf8(name.substr(name.size() - 4)), u".adm");
}

bool HunspellFilesFor(const std::string& admPath, const std::vector<std::string>& folders, THunspellFiles& files,
                      const std::string& systemFolder) {
  const std::string normal = winfiles::NormaliseSeparators(admPath);
  const std::string dir = winfiles::ExtractDir(normal);
  const std::string stem = Stem(winfiles::ExtractName(normal));
  if (stem.empty()) return false;
  // ExtractDir leaves the trailing separator on; it is cut because PairIn adds its own.
  if (PairIn(dir.empty() ? std::string() : dir.substr(0, dir.size() - 1), stem, files)) return true;
  for (const std::string& folder : folders)
    if (PairIn(folder, stem, files)) return true;
  if (stem.find('/') == std::string::npos && PairIn(systemFolder, stem, files)) return true;
  // A matching name settles the search: "British" without an en_GB pair gives false.
  for (const TLanguageName& language : kLanguageNames)
    if (SameText(FromUtf8(stem), language.Name)) return PairIn(systemFolder, language.Dictionary, files);
  return false;
}

std::vector<String> CustomDictionaryWords(const String& text) {
  std::vector<String> words;
  TStringList lines;
  lines.SetText(text);
  for (int i = 0; i < lines.Count(); ++i) {
    // Trimming comes before the '#' test, so an indented "  #note" is skipped too.
    const String word = Trim(lines[i]);
    if (!word.empty() && word[0] != u'#') words.push_back(word);
  }
  return words;
}

}  // namespace ql::propack::spelling
