// The spell check action: a text file, every file of a file set, or a text of its own, checked
// against main dictionaries (hunspell's, see Dictionaries.h) and custom word lists; the unknown
// words are reported once each, can be merged into a words file and can fail the action.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/actions/Base.h"
#include "packages/professional/spelling/WordTokenizer.h"

namespace ql::propack {

namespace spelling {
// Declares the spell check action: its settings, and the state one run builds up from them. The
// accessors just store and return values; expressions are expanded and files looked for only when
// Execute runs. The settings last for the object's life, while the checker, the verdicts and the
// word lists are rebuilt by each run. The checker is known here by name only, so including this
// header does not bring in the part library's interface.
class ISpellChecker;
}

// Selects which one of the three source settings is read; the other two keep their values but are
// not looked at. A new source needs an entry in the line below and a case in the switches of both
// DoChecks and Execute, where result otherwise stays false.
enum class TSpellCheckSource : uint8_t { scFile, scFileSet, scText };
QL_ENUM_INFO(TSpellCheckSource, scFile, scFileSet, scText)

// Words compared ignoring case.
struct TWordLess {
  // Two words count as the same when neither is less than the other, so a set in this order holds
  // "Word" or "word" but not both.
  bool operator()(const String& a, const String& b) const;
};
using TWordList = std::set<String, TWordLess>;

// The run state lives in fields, so two runs of the same object must not overlap.
class TQLSpellCheckAction final : public TQLAction {
  QL_ACTION_CLASS(TQLSpellCheckAction)

 public:
  TQLSpellCheckAction();
  ~TQLSpellCheckAction() override;
  int GetHelpTopicID() const override { return 7940; }
  String GetQuickHelpFilename() const override { return u"Plugins\\SpellCheck.html"; }
  // Accepts any settings; they are tested in DoChecks, at the start of a run.
  bool Validate(const std::shared_ptr<IQLActionValidationError>&) override { return true; }

  TSpellCheckSource GetSource() const { return FSource; }
  void SetSource(TSpellCheckSource value) { FSource = value; }
  String GetSourceFile() const { return FSourceFile; }
  void SetSourceFile(const String& value) { FSourceFile = value; }
  String GetSourceFileSet() const { return FSourceFileSet; }
  void SetSourceFileSet(const String& value) { FSourceFileSet = value; }
  String GetSourceText() const { return FSourceText; }
  void SetSourceText(const String& value) { FSourceText = value; }
  // Hands out the list itself, so changes made through the reference change the action.
  TStringList& GetDictionaries() { return FDictionaries; }
  const TStringList& GetDictionaries() const { return FDictionaries; }
  void SetDictionaries(const TStringList& value) { FDictionaries.Assign(value); }
  bool GetIgnoreWordsInText() const { return FIgnoreWordsInText; }
  void SetIgnoreWordsInText(bool value) { FIgnoreWordsInText = value; }
  String GetIgnoreWordsText() const { return FIgnoreWordsText; }
  void SetIgnoreWordsText(const String& value) { FIgnoreWordsText = value; }
  bool GetIgnoreWordsInFile() const { return FIgnoreWordsInFile; }
  void SetIgnoreWordsInFile(bool value) { FIgnoreWordsInFile = value; }
  String GetIgnoreWordsFile() const { return FIgnoreWordsFile; }
  void SetIgnoreWordsFile(const String& value) { FIgnoreWordsFile = value; }
  bool GetFailIfUnknownWordsFound() const { return FFailIfUnknownWordsFound; }
  void SetFailIfUnknownWordsFound(bool value) { FFailIfUnknownWordsFound = value; }
  bool GetLogUnknownWords() const { return FLogUnknownWords; }
  void SetLogUnknownWords(bool value) { FLogUnknownWords = value; }
  bool GetWriteUnknownWordsToFile() const { return FWriteUnknownWordsToFile; }
  void SetWriteUnknownWordsToFile(bool value) { FWriteUnknownWordsToFile = value; }
  String GetUnknownWordFile() const { return FUnknownWordFile; }
  void SetUnknownWordFile(const String& value) { FUnknownWordFile = value; }
  // The four switches from here on are stored in FRules, which ProcessText hands whole to the
  // tokenizer. Text they exclude never reaches the checker.
  bool GetIgnoreHTML() const { return FRules.HTML; }
  void SetIgnoreHTML(bool value) { FRules.HTML = value; }
  bool GetIgnoreURL() const { return FRules.URL; }
  void SetIgnoreURL(bool value) { FRules.URL = value; }
  // Leaves out a whole word for a single digit: "mp3" is skipped, not cut to "mp".
  bool GetIgnoreNumbers() const { return FRules.Numbers; }
  void SetIgnoreNumbers(bool value) { FRules.Numbers = value; }
  // Leaves out words in which the tokenizer saw no lower-case letter: "NASA" is skipped, "NASAs"
  // is checked.
  bool GetIgnoreUppercase() const { return FRules.Uppercase; }
  void SetIgnoreUppercase(bool value) { FRules.Uppercase = value; }

 protected:
  bool Execute() override;

 private:
  bool DoChecks();
  bool MakeChecker();
  // Shared by DoChecks and MakeChecker, so both look for a main dictionary in the same places.
  static std::vector<std::string> DictionaryFolders();
  bool ProcessFile(const String& path);
  // The most bytes a source may have; raised by the project variable kMaxSourceVariable.
  uint64_t MaxSourceBytes();
  static constexpr const Char* kMaxSourceVariable = u"SpellCheckMaxSourceMB";
  bool ProcessText(const String& text);
  bool CheckFileSet();
  // Expects result to be true on entry and only ever lowers it.
  void ReportAndWrite(bool& result);

  TSpellCheckSource FSource = TSpellCheckSource::scFile;
  String FSourceFile, FSourceFileSet, FSourceText, FIgnoreWordsText, FIgnoreWordsFile, FUnknownWordFile;
  TStringList FDictionaries;
  bool FIgnoreWordsInText = false, FIgnoreWordsInFile = false, FFailIfUnknownWordsFound = true;
  bool FLogUnknownWords = false, FWriteUnknownWordsToFile = false;
  spelling::TIgnoreRules FRules;
  // The state of one run.
  TWordList FUnknownWords, FIgnoreWords;
  // Null outside a run: MakeChecker sets it and the end of Execute releases it.
  std::unique_ptr<spelling::ISpellChecker> FChecker;
  std::unordered_map<String, bool> FVerdicts;  // the checker's answer for each word met
};

}  // namespace ql::propack
