// The spell checker on hunspell is a library of its own, propack-spell.so beside propack.so:
// SpellKit.cpp opens it when a spell check first runs, so that loading the package maps no
// hunspell. This is what the part hands out through its one entry, QLSpellKitPart.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ql::propack::spelling {

inline constexpr const char* kSpellKitPartFile = "propack-spell.so";

// A hunspell dictionary: its affix file and its word file.
struct THunspellFiles {
  std::string Aff, Dic;
};

// Words in UTF-8. Not thread-safe; one checker per run.
class ISpellChecker {
 public:
  virtual ~ISpellChecker() = default;
  // Whether any of the checker's dictionaries accepts the word.
  virtual bool IsAcceptable(std::string_view word) = 0;
  // A word every dictionary of the checker accepts from now on.
  virtual void AddWord(std::string_view word) = 0;
};

// The part's kit, one per process, alive until the process ends.
class ISpellKitPart {
 public:
  // A checker on the dictionaries (at least one); raises an Exception for one that cannot be read.
  virtual std::unique_ptr<ISpellChecker> NewChecker(const std::vector<THunspellFiles>& dictionaries) = 0;

 protected:
  ~ISpellKitPart() = default;
};

}  // namespace ql::propack::spelling
