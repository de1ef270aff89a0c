// The spell check action.
#include "packages/professional/spelling/SpellCheckAction.h"

#include "base/Format.h"
#include "packages/professional/ProCommon.h"
#include "core/foundation/Files.h"
#include "core/foundation/Utils.h"
#include "core/variables/filesets/Objects.h"
#include "packages/professional/spelling/Dictionaries.h"
#include "packages/professional/spelling/SpellKit.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::propack {

// Runs the spell check from settings to report. Execute clears the last run's state, DoChecks
// tests the settings and gathers the ignore words, MakeChecker builds the checker, and the source
// then goes through ProcessText, with files passing through ProcessFile first. ReportAndWrite
// closes a run whose source was processed. The steps share the ignore words, the checker, the
// verdict cache and the unknown words through fields, so their order matters: ProcessText uses
// FChecker without a null test. Failures are logged and returned as false.
QL_DEFINE_CLASS(TQLSpellCheckAction, TQLAction) {
  using T = TQLSpellCheckAction;
  b.SerializeAs(u"action.spellcheck");
  // The defaults in this list repeat the initialisers of the action's own fields, such as scFile
  // here and true for FailIfUnknownWordsFound, so a change to one belongs in both.
  b.Enum<TSpellCheckSource>(u"Source", &T::GetSource, &T::SetSource).Default(TSpellCheckSource::scFile);
  b.String(u"SourceFile", &T::GetSourceFile, &T::SetSourceFile);
  b.String(u"SourceFileSet", &T::GetSourceFileSet, &T::SetSourceFileSet);
  b.String(u"SourceText", &T::GetSourceText, &T::SetSourceText);
  // The cast picks the non-const one of the two GetDictionaries overloads.
  b.Strings(u"Dictionaries", static_cast<TStringList& (T::*)()>(&T::GetDictionaries));
  b.Bool(u"IgnoreWordsInText", &T::GetIgnoreWordsInText, &T::SetIgnoreWordsInText).Default(false);
  b.String(u"IgnoreWordsText", &T::GetIgnoreWordsText, &T::SetIgnoreWordsText);
  b.Bool(u"IgnoreWordsInFile", &T::GetIgnoreWordsInFile, &T::SetIgnoreWordsInFile).Default(false);
  b.String(u"IgnoreWordsFile", &T::GetIgnoreWordsFile, &T::SetIgnoreWordsFile);
  b.Bool(u"FailIfUnknownWordsFound", &T::GetFailIfUnknownWordsFound, &T::SetFailIfUnknownWordsFound).Default(true);
  b.Bool(u"LogUnknownWords", &T::GetLogUnknownWords, &T::SetLogUnknownWords).Default(false);
  b.Bool(u"WriteUnknownWordsToFile", &T::GetWriteUnknownWordsToFile, &T::SetWriteUnknownWordsToFile).Default(false);
  b.String(u"UnknownWordFile", &T::GetUnknownWordFile, &T::SetUnknownWordFile);
  b.Bool(u"IgnoreHTML", &T::GetIgnoreHTML, &T::SetIgnoreHTML).Default(true);
  b.Bool(u"IgnoreURL", &T::GetIgnoreURL, &T::SetIgnoreURL).Default(true);
  b.Bool(u"IgnoreNumbers", &T::GetIgnoreNumbers, &T::SetIgnoreNumbers).Default(true);
  b.Bool(u"IgnoreUppercase", &T::GetIgnoreUppercase, &T::SetIgnoreUppercase).Default(false);
}

const TQLActionTypeInfo& TQLSpellCheckAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Spelling Check", u"", false};
  return info;
}

namespace {

// Adds to what the list already holds. Empty lines are left out and the others go in untrimmed; a
// word differing only in case from one present is dropped, so "Foo" then "foo" keeps "Foo".
void AddLines(TWordList& list, const String& text) {
  TStringList lines;
  lines.SetText(text);
  for (int i = 0; i < lines.Count(); ++i)
    if (!lines[i].empty()) list.insert(lines[i]);
}

}  // namespace

bool TWordLess::operator()(const String& a, const String& b) const { return CompareText(a, b) < 0; }

// Defined here, where SpellKit.h makes ISpellChecker complete; the header only declares it, and
// the unique_ptr member needs the full type to delete it.
TQLSpellCheckAction::TQLSpellCheckAction() = default;
TQLSpellCheckAction::~TQLSpellCheckAction() = default;

bool TQLSpellCheckAction::Execute() {
  FUnknownWords.clear();
  FIgnoreWords.clear();
  FVerdicts.clear();
  FChecker.reset();
  // Its destructor runs on every way out of Execute, early returns and exceptions included, so the
  // dictionaries and the cache do not stay in memory between runs. The two word lists stay until
  // the next run clears them.
  struct TEndRun {
    TQLSpellCheckAction& Action;
    ~TEndRun() {
      Action.FChecker.reset();
      Action.FVerdicts.clear();
    }
  } endRun{*this};
  if (!DoChecks()) return false;
  if (!MakeChecker()) return false;
  bool result = false;
  String text;
  switch (FSource) {
    case TSpellCheckSource::scFile:
      if (!TryExpandExpression(u"Source File", FSourceFile, text, true)) return false;
      result = ProcessFile(text);
      break;
    case TSpellCheckSource::scFileSet: result = CheckFileSet(); break;
    case TSpellCheckSource::scText:
      if (!TryExpandExpression(u"Source Text", FSourceText, text, false)) return false;
      result = ProcessText(text);
      break;
  }
  // Can turn result to false. A source that failed skips it, so no count is reported and no words
  // file is written.
  if (result) ReportAndWrite(result);
  return result;
}

// Stops at the first setting that fails. Of the values expanded here only the ignore words are
// kept, in FIgnoreWords; the source, the dictionaries and the words file are expanded again where
// they are used.
bool TQLSpellCheckAction::DoChecks() {
  String value;
  switch (FSource) {
    case TSpellCheckSource::scFile:
      if (!TryExpandExpression(u"Source File", FSourceFile, value, true)) return false;
      if (!winfiles::FileExists(PathOf(value))) {
        LogError(u"Source file not found: " + value);
        return false;
      }
      break;
    case TSpellCheckSource::scFileSet: {
      if (FSourceFileSet.empty()) {
        LogError(u"FileSet name not set");
        return false;
      }
      auto service = GetProjectObjectService();
      if (!service || !service->GetRegisteredObject(FSourceFileSet, kFileSetObjectCategory)) {
        LogError(u"File set object not found: " + FSourceFileSet);
        return false;
      }
      break;
    }
    case TSpellCheckSource::scText:
      if (!TryExpandExpression(u"Source Text", FSourceText, value, false)) return false;
      break;
  }
  // Only the expression is tested: the file may not exist yet, and ReportAndWrite then creates it.
  if (FWriteUnknownWordsToFile && !TryExpandExpression(u"Unknown word file", FUnknownWordFile, value, true))
    return false;
  for (int i = 0; i < FDictionaries.Count(); ++i) {
    if (!TryExpandExpression(u"Ignore Words Dictionary", FDictionaries[i], value, false)) return false;
    if (value.empty()) continue;
    // A main dictionary names hunspell's pair, which need not lie where the entry says.
    spelling::THunspellFiles files;
    const std::string path = PathOf(value);
    // Both arms are true when something is missing: the hunspell pair for a main dictionary, the
    // file itself for a custom one.
    if (spelling::IsMainDictionary(path) ? !spelling::HunspellFilesFor(path, DictionaryFolders(), files)
                                         : !winfiles::FileExists(path)) {
      LogError(u"Unable to find Dictionary file: " + value);
      return false;
    }
  }
  if (FIgnoreWordsInText) {
    if (!TryExpandExpression(u"Ignore Words In Text", FIgnoreWordsText, value, false)) return false;
    FIgnoreWords.clear();
    AddLines(FIgnoreWords, value);
  }
  if (FIgnoreWordsInFile) {
    if (!TryExpandExpression(u"Ignore Words File", FIgnoreWordsFile, value, true)) return false;
    if (!winfiles::FileExists(PathOf(value))) {
      LogError(u"Unable to find Ignore Words file: " + value);
      return false;
    }
    try {
      // Joins the words taken from the text setting, so both sources form one list when both are
      // on.
      AddLines(FIgnoreWords, TFileReader::LoadFromFile(value));
    } catch (const std::exception& e) {
      LogError(u"Unable to read Ignore Words file: " + value + u" : " + MessageOf(e));
      return false;
    }
  }
  return true;
}

// The checker on the main dictionaries, with the words of the custom ones added; the dictionary
// folder is that of the user INI file.
std::vector<std::string> TQLSpellCheckAction::DictionaryFolders() {
  std::vector<std::string> folders;
  const std::string iniDir = winfiles::ExtractDir(PathOf(GetProductUserIniFileName()));
  // The trailing separator is cut, as PairIn adds its own. An INI name without a folder gives an
  // empty list, which leaves the entry's own folder and the system folder to search.
  if (!iniDir.empty()) folders.push_back(iniDir.substr(0, iniDir.size() - 1));
  return folders;
}

// Custom words are collected first and added at the end, because entries may come in any order and
// the checker can only be made once all the main pairs are known.
bool TQLSpellCheckAction::MakeChecker() {
  const std::vector<std::string> folders = DictionaryFolders();
  std::vector<spelling::THunspellFiles> mains;
  std::vector<String> customWords;
  String entry;
  for (int i = 0; i < FDictionaries.Count(); ++i) {
    if (!TryExpandExpression(u"Custom Dictionary", FDictionaries[i], entry, false)) return false;
    if (entry.empty()) continue;
    const std::string path = PathOf(entry);
    if (spelling::IsMainDictionary(path)) {
      spelling::THunspellFiles files;
      if (!spelling::HunspellFilesFor(path, folders, files)) {
        LogError(u"No hunspell dictionary found for the main dictionary: " + entry);
        return false;
      }
      mains.push_back(files);
      continue;
    }
    try {
      for (String& word : spelling::CustomDictionaryWords(TFileReader::LoadFromFile(entry)))
        customWords.push_back(std::move(word));
    } catch (const std::exception& e) {
      LogError(u"Unable to read Dictionary file: " + entry + u" : " + MessageOf(e));
      return false;
    }
  }
  // A list of custom dictionaries alone also ends up here, since NewChecker needs at least one
  // pair.
  if (mains.empty()) {
    spelling::THunspellFiles files;
    if (!spelling::HunspellFilesFor("en_US.adm", {}, files)) {
      LogError(u"No hunspell dictionary found for en_US in " + FromUtf8(spelling::kSystemDictionaryFolder));
      return false;
    }
    mains.push_back(files);
  }
  // The first call of SpellKit opens the part library and raises when it cannot; inside the try,
  // that becomes a logged failure like an unreadable dictionary.
  try {
    FChecker = spelling::SpellKit().NewChecker(mains);
    for (const String& word : customWords) FChecker->AddWord(ToUtf8(word));
  } catch (const std::exception& e) {
    LogError(u"Unable to load the dictionaries: " + MessageOf(e));
    return false;
  }
  return true;
}

// The unknown words and verdicts carry over from file to file, so a word found in ten files is
// reported once. An empty set of files passes with nothing to check.
bool TQLSpellCheckAction::CheckFileSet() {
  const std::optional<std::vector<String>> files = AcquiredFileSetNames(GetProjectObjectService(), FSourceFileSet);
  if (!files) {
    LogError(u"File set object not found: " + FSourceFileSet);
    return false;
  }
  // A file that cannot be read is reported; the others are still checked.
  for (const String& file : *files) ProcessFile(file);
  return true;
}

uint64_t TQLSpellCheckAction::MaxSourceBytes() {
  // The bound keeps a device or a runaway file from costing all memory; a project variable of
  // this name (a whole number of megabytes) raises it.
  constexpr uint64_t kDefaultMB = 256;
  uint64_t megabytes = kDefaultMB;
  if (IsVariableDefined(kMaxSourceVariable)) {
    try {
      const int64_t value = StrToInt64(Trim(GetVariableAsString(kMaxSourceVariable)));
      // Zero and negative numbers keep the default without a warning. Any positive number replaces
      // it, smaller ones too.
      if (value > 0) megabytes = static_cast<uint64_t>(value);
    } catch (const std::exception&) {
      LogWarning(String(kMaxSourceVariable) + u" is not a whole number of megabytes; the bound stays " +
                 IntToStr(static_cast<int64_t>(kDefaultMB)) + u" MB");
    }
  }
  // Megabytes to bytes: 256 becomes 268,435,456.
  return megabytes << 20;
}

// ProcessText handles its own exceptions, so the catch here serves the loading, including a source
// the bounded read refuses.
bool TQLSpellCheckAction::ProcessFile(const String& path) {
  LogInfo(u"Spell checking file: " + path);
  try {
    return ProcessText(TFileReader::LoadFromFileBounded(path, MaxSourceBytes()));
  } catch (const std::exception& e) {
    LogError(u"Error in ProcessFile : " + MessageOf(e));
    return false;
  }
}

bool TQLSpellCheckAction::ProcessText(const String& text) {
  try {
    spelling::TWordTokenizer words(text, FRules);
    StringView word;
    String key;
    while (words.Next(word)) {
      // word is a view into text; the map and the sets need a string of their own. Reusing key
      // saves an allocation for most words.
      key.assign(word);
      auto found = FVerdicts.find(key);
      // Verdicts are kept by exact spelling, since a dictionary may accept "Polish" and "polish"
      // differently. The two word lists ignore case: "Teh" and "teh" are both put to the checker,
      // but only the first one met is recorded.
      if (found == FVerdicts.end()) found = FVerdicts.emplace(key, FChecker->IsAcceptable(ToUtf8(word))).first;
      if (found->second || FIgnoreWords.count(key) || FUnknownWords.count(key)) continue;
      FUnknownWords.insert(key);
      if (FLogUnknownWords) LogError(u"Unknown word found: \"" + key + u"\"");
    }
  } catch (const std::exception& e) {
    LogError(u"Error in ProcessText : " + MessageOf(e));
    return false;
  }
  return true;
}

void TQLSpellCheckAction::ReportAndWrite(bool& result) {
  // Taken before the words file is merged in below, so the messages count this run's words only.
  const size_t count = FUnknownWords.size();
  if (count == 0) {
    LogSuccess(u"Spell check complete - no unknown words found");
  } else if (FFailIfUnknownWordsFound) {
    LogError(Format(u"Failing action because %d unknown words found", count));
    // There is no return here: the words file is still written when unknown words fail the action.
    result = false;
  } else {
    LogWarning(Format(u"%d unknown words found", count));
  }
  if (!FWriteUnknownWordsToFile) return;
  if (count == 0) {
    LogInfo(u"No unknown words found - file not updated");
    return;
  }
  String path;
  if (!TryExpandExpression(u"Unknown word file", FUnknownWordFile, path, true)) {
    result = false;
    return;
  }
  try {
    // Reading comes before saving because the save replaces the file. If the read raises, the save
    // is not reached and the old file stays. The set sorts and merges: "Zork" in the file with
    // "zork" and "abc" from this run gives abc, zork.
    if (winfiles::FileExists(PathOf(path))) AddLines(FUnknownWords, TFileReader::LoadFromFile(path));
    String text;
    for (const String& word : FUnknownWords) text += word + u"\r\n";
    // The writer replaces the file whole, through a temporary file beside it.
    TFileWriter::SaveToFile(path, text, true, TEncoding::UTF8());
    LogSuccess(u"Added unknown words to file " + path);
  } catch (const std::exception& e) {
    LogError(u"Unable to write the unknown words to " + path + u" : " + MessageOf(e));
    result = false;
  }
}

}  // namespace ql::propack
