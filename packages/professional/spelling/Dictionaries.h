// The dictionaries a spell check is given, as hunspell takes them. An entry with the extension
// ".adm" (any case) names a main dictionary; hunspell's form of it is, in this order:
//  1. the pair <name>.aff and <name>.dic beside the entry;
//  2. that pair in one of the dictionary folders (the user INI file's folder);
//  3. the system dictionary (/usr/share/hunspell) the name stands for: its own name (en_US.adm),
//     or American, English, US or USEnglish for en_US and British or UK for en_GB.
// Any other entry is a custom dictionary: a list of words, one per line, where lines starting
// with '#' (the header lines of user dictionaries) are skipped. Without a main dictionary the
// check uses en_US. Stateless; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "base/Text.h"
#include "packages/professional/spelling/SpellKitPart.h"

namespace ql::propack::spelling {

inline constexpr const char* kSystemDictionaryFolder = "/usr/share/hunspell";

// Whether the entry names a main dictionary.
bool IsMainDictionary(const std::string& path);

// The hunspell pair of a main dictionary entry; false when none is found.
bool HunspellFilesFor(const std::string& admPath, const std::vector<std::string>& folders, THunspellFiles& files,
                      const std::string& systemFolder = kSystemDictionaryFolder);

// The words of a custom dictionary's text.
std::vector<String> CustomDictionaryWords(const String& text);

}  // namespace ql::propack::spelling
