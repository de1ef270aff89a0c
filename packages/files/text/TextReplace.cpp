// The text replace and replace variables actions.
#include "packages/files/text/TextReplace.h"

#include <vector>

#include "base/Format.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/RegularExpression.h"
#include "packages/files/FileCommon.h"
#include "packages/files/text/TextFiles.h"
#include "platform/com/Variant.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

// Two actions that rewrite text are defined here. The first loads a file, can expand variables in
// it, then replaces a search text line by line (LinePass with FindText) or over the joined text
// (RegexPass). Its Execute must reset FFound, FReplaced and FRemaining first, since both passes
// share them, and it turns a TScriptFailed thrown by a pass into a false result. The second takes
// text from a file or variable, hides the references to be left alone, expands the rest and stores
// the outcome; TReplaceFailure carries its own error messages to the handler that logs them.
QL_DEFINE_CLASS(TCustomTextReplaceAction, TQLAction) {}

QL_DEFINE_CLASS(TTextReplaceAction, TCustomTextReplaceAction) {
  using T = TTextReplaceAction;
  b.SerializeAs(u"action.textfile.replace");
  b.String(u"Filename", &T::GetFilename, &T::SetFilename);
  b.String(u"NewFileName", &T::GetNewFileName, &T::SetNewFileName);
  b.Bool(u"DoReplaceVariables", &T::GetDoReplaceVariables, &T::SetDoReplaceVariables).Default(false);
  b.Bool(u"DoReplaceText", &T::GetDoReplaceText, &T::SetDoReplaceText).Default(false);
  b.String(u"SearchText", &T::GetSearchText, &T::SetSearchText);
  b.String(u"ReplaceText", &T::GetReplaceText, &T::SetReplaceText);
  // A limit on replacements over the whole file, not per line; 0 means no limit.
  b.Integer(u"DoRepeat", &T::GetDoRepeat, &T::SetDoRepeat).Default(0);
  b.Bool(u"CaseSensitive", &T::GetCaseSensitive, &T::SetCaseSensitive).Default(true);
  b.Bool(u"WholeWordsOnly", &T::GetWholeWordsOnly, &T::SetWholeWordsOnly).Default(false);
  b.Bool(u"MatchRegularExpression", &T::GetMatchRegularExpression, &T::SetMatchRegularExpression).Default(false);
  b.Bool(u"FailOnFewReplacements", &T::GetFailOnFewReplacements, &T::SetFailOnFewReplacements).Default(false);
  // Compared with the replacements made, not the matches found, and only when
  // FailOnFewReplacements is set.
  b.Integer(u"FailMinimumCount", &T::GetFailMinimumCount, &T::SetFailMinimumCount).Default(1);
  // Read by RegexPass alone; the write in Execute keeps the mark state of the source file.
  b.Bool(u"WriteBOM", &T::GetWriteBOM, &T::SetWriteBOM).Default(true);
}

const TQLActionTypeInfo& TTextReplaceAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Text Replace (Deprecated)", String(), false};
  return info;
}

void TCustomTextReplaceAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[Replace Options]", u"DoReplaceVariables=Replace Variables?", u"DoReplaceText=Replace Explicit Text?",
        u"Filename=Filename", u"NewFilename=NewFilename", u"SearchText=Search Text", u"ReplaceText=Replace Text",
        u"DoRepeat=Repeat Replace?", u"CaseSensitive=Case Sensitive", u"WholeWordsOnly=Replace whole words only"})
    alias.Add(line);
}

// Tests the property as entered. A name that expands to nothing, or to something other than a
// regular file, is caught later in Execute.
bool TCustomTextReplaceAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FFilename.empty()) return true;
  error->AddError(u"Filename", u"A filename has not been specified", nullptr);
  return false;
}

void TCustomTextReplaceAction::AddActionScripts() {
  TQLAction::AddActionScripts();
  InitialiseScriptParams(AddScript(u"OnFindText"));
  InitialiseScriptParams(AddScript(u"OnProcessLine"));
}

// Adds the parameters that RunFindScript and LinePass fill in before a run. The ptVar ones
// (ReplaceText, DoReplace, LineText) are read back afterwards; the ptConst ones are input only. A
// script with another name gets nothing beyond what the base adds.
void TCustomTextReplaceAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  TQLAction::InitialiseScriptParams(script);
  if (!script) return;
  std::vector<std::pair<const Char*, TScriptParamType>> names;
  if (SameText(script->GetName(), u"OnFindText"))
    names = {{u"Action", ptConst},
             {u"Count", ptConst},
             {u"FoundText", ptConst},
             {u"ReplaceText", ptVar},
             {u"DoReplace", ptVar}};
  else if (SameText(script->GetName(), u"OnProcessLine"))
    names = {{u"Action", ptConst}, {u"LineText", ptVar}};
  IQLActionScriptParamsPtr params = script->Params();
  // Parameters already present are left alone, so calling this again for the same script adds no
  // duplicates.
  for (const auto& [name, type] : names)
    if (!params->GetItemByName(name)) params->Add(name, type);
}

namespace {

// A script that failed: the run ends with nothing (more) written; the engine has said why.
struct TScriptFailed {};

// Decides where a whole word may end. Tab, hyphen and underscore are not in the set, so "foo" in
// "foo-bar" does not count as a whole word, while "foo" in "foo.bar" does.
bool IsWordSeparator(Char c) {
  for (Char s : StringView(u" \"'(),./:;[\\]"))
    if (c == s) return true;
  return false;
}

// Folds A to Z only and swaps one character for one, so the length stays the same and a position
// found in the folded copy is valid in the original text. FindText depends on that.
String LowerAZ(StringView s) {
  String out(s);
  for (Char& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
  return out;
}

void SetParam(const IQLActionScriptParamsPtr& params, const Char* name, const Variant& value) {
  if (auto p = params->GetItemByName(name)) p->SetValue(value);
}

// A parameter that does not exist gives an empty Variant, just as SetParam passes over one that is
// missing.
Variant ParamValue(const IQLActionScriptParamsPtr& params, const Char* name) {
  auto p = params->GetItemByName(name);
  return p ? p->GetValue() : Variant();
}

// Gives the scripts an object for their Action parameter. The action must already be owned by a
// shared pointer, because shared_from_this needs one.
Variant ActionWrapper(TQLAction& action) {
  auto self = std::dynamic_pointer_cast<TObject>(action.shared_from_this());
  return CoreScriptingService()->GetDispatchWrapper(self, false);
}

}  // namespace

// Returns the position of the first match counted from 1, with 0 for no match or an empty search
// text. With whole words on, "cat" in "concat cat" is first met at 4, refused because "n" stands
// before it, and then found in the remaining "at cat" at 4; the offset of 4 makes the result 8.
int TCustomTextReplaceAction::FindText(StringView s, StringView search) const {
  if (search.empty()) return 0;
  const String lowered = FCaseSensitive ? String() : LowerAZ(search);
  auto find = [&](StringView text) -> size_t {
    if (FCaseSensitive) return text.find(search);
    return LowerAZ(text).find(lowered);
  };
  size_t offset = 0;
  StringView rest = s;
  for (;;) {
    const size_t found = find(rest);
    if (found == StringView::npos) return 0;
    const size_t p = found + 1;
    if (!FWholeWordsOnly) return static_cast<int>(offset + p);
    // The position counts from 1, so the character before the match is at p - 2; a match at the
    // very start has none and passes.
    const bool startOk = p == 1 || IsWordSeparator(rest[p - 2]);
    const size_t after = p - 1 + search.size();
    const bool endOk = after >= rest.size() || IsWordSeparator(rest[after]);
    if (startOk && endOk) return static_cast<int>(offset + p);
    // The rest after the position is searched as a text of its own.
    offset += p;
    rest = rest.substr(p);
  }
}

// Lets OnFindText change the replacement or refuse it. Without a script it returns true and leaves
// both arguments as the caller set them, so callers must preset doReplace to true. False means
// that the script failed, and the callers then throw TScriptFailed.
bool TCustomTextReplaceAction::RunFindScript(const String& found, String& replacement, bool& doReplace) {
  IQLActionScriptPtr script = FindMadeScript(u"OnFindText");
  if (!script || script->GetScript().empty()) return true;
  IQLActionScriptParamsPtr params = script->Params();
  SetParam(params, u"Action", ActionWrapper(*this));
  // Count is FFound as the caller left it: LinePass raises it after this call, so its first match
  // is given 0, while RegexPass raises it before, so its first is given 1.
  SetParam(params, u"Count", Variant(FFound));
  SetParam(params, u"FoundText", Variant(found));
  SetParam(params, u"ReplaceText", Variant(replacement));
  SetParam(params, u"DoReplace", Variant(true));
  Variant result;
  if (!ExecuteScript(script->GetName(), result)) return false;
  replacement = ParamValue(params, u"ReplaceText").AsString();
  doReplace = ParamValue(params, u"DoReplace").AsBoolean();
  return true;
}

// Changes the lines in place. A line with a match goes once to OnProcessLine if that script has
// text; otherwise each match in it is replaced in turn, with OnFindText consulted.
void TCustomTextReplaceAction::LinePass(std::vector<String>& lines, const String& search, const String& replacement) {
  const size_t n = search.size();
  IQLActionScriptPtr lineScript = FindMadeScript(u"OnProcessLine");
  const bool byScript = lineScript && !Trim(lineScript->GetScript()).empty();
  for (String& line : lines) {
    String result;
    int p = FindText(line, search);
    // The script takes over the whole line: the replacement text and OnFindText are not used for
    // it. However many matches the line holds, it adds one to FFound, and one to FReplaced if the
    // text came back different.
    if (p > 0 && byScript) {
      ++FFound;
      IQLActionScriptParamsPtr params = lineScript->Params();
      SetParam(params, u"Action", ActionWrapper(*this));
      SetParam(params, u"LineText", Variant(line));
      Variant scriptResult;
      if (!ExecuteScript(lineScript->GetName(), scriptResult)) throw TScriptFailed{};
      const String changed = ParamValue(params, u"LineText").AsString();
      if (changed != line) {
        line = changed;
        ++FReplaced;
        if (FRemaining > 0) --FRemaining;
      }
    } else {
      // Finished text moves to result and is cut from line, so a replacement that contains the
      // search text is not searched again. With "a" to "b" and a limit of 2, "a-a-a" goes to "b"
      // and "-a-a", then to "b-b" and "-a"; the limit is used up and the line becomes "b-b-a".
      while (p > 0 && FRemaining != 0) {
        String with = replacement;
        bool doReplace = true;
        if (!RunFindScript(search, with, doReplace)) throw TScriptFailed{};
        if (doReplace) {
          result.append(line, 0, static_cast<size_t>(p - 1));
          result += with;
          ++FReplaced;
          if (FRemaining > 0) --FRemaining;
        } else {
          // A refused match is copied from the line itself, not from the search text, so its own
          // letter case survives. It does not use up the limit.
          result.append(line, 0, static_cast<size_t>(p) + n - 1);
        }
        ++FFound;
        line.erase(0, static_cast<size_t>(p) + n - 1);
        p = FindText(line, search);
      }
      line = result + line;
    }
    // Only a used-up limit gives 0 here; the value for no limit is negative and is not counted
    // down.
    if (FRemaining == 0) break;
  }
}

// Works on the whole text at once, so a pattern can match across line breaks. The replacement goes
// in as plain text; group references are not resolved here.
void TCustomTextReplaceAction::RegexPass(const String& text, const String& search, const String& replacement,
                                         const String& file, const String& newFile) {
  String output;
  try {
    auto pattern = RegEx::NewRegularExpression(search, RegExOption::IgnoreCase | RegExOption::MultiLine);
    size_t position = 0;
    for (auto match = pattern->Match(text); match->Success() && FRemaining != 0; match = match->NextMatch()) {
      ++FFound;
      String with = replacement;
      bool doReplace = true;
      if (!RunFindScript(match->Value(), with, doReplace)) throw TScriptFailed{};
      // Index counts from 1. For digits matched in "ab12cd", Index 3 and Length 2 give start 2 and
      // end 4: "ab" is copied, the replacement follows, and "cd" is added after the loop.
      const size_t start = static_cast<size_t>(match->Index() - 1);
      const size_t end = start + static_cast<size_t>(match->Length());
      if (doReplace) {
        output.append(text, position, start - position);
        output += with;
        ++FReplaced;
        if (FRemaining > 0) --FRemaining;
      } else {
        output.append(text, position, end - position);
      }
      position = end;
    }
    // Copies what follows the last match handled, or the entire text if there was none.
    output.append(text, position, String::npos);
    // A named new file is written even without a replacement; the original is written only if
    // something was replaced or variables were expanded. An empty target means no write.
    const String target = !newFile.empty() ? newFile : (FReplaced > 0 || FDoReplaceVariables) ? file : String();
    if (!target.empty()) WriteTextFile(ToPath(target), output, TEncoding::UTF8(), FWriteBOM);
  } catch (const TScriptFailed&) {
    throw;
  } catch (const std::exception& e) {
    throw Exception(u"An error occurred matching the regular expression : \r\n" + MessageOf(e));
  }
}

bool TCustomTextReplaceAction::Execute() {
  FFound = 0;
  FReplaced = 0;
  // -1 stands for no limit: the passes stop at exactly 0 and count down only from positive values.
  FRemaining = FDoRepeat == 0 ? -1 : FDoRepeat;
  String file, newFile;
  if (!TryExpandExpression(u"FileName", FFilename, file, false)) return false;
  if (!TryExpandExpression(u"NewFileName", FNewFileName, newFile, false)) return false;
  TFileStatus status;
  if (file.empty() || !CurrentFileSystem().Stat(ToPath(file), status) || !status.IsRegular()) {
    LogError(u"File does not exist: " + file);
    return false;
  }
  try {
    if (FDoReplaceText) {
      // Checked before the file is read, and for regular expressions too. Only real line break
      // characters are refused; a backslash followed by "r" in a pattern is two ordinary
      // characters and passes.
      const String search = ExpandExpression(FSearchText, true);
      if (search.find_first_of(u"\r\n") != String::npos)
        throw Exception(u"Cannot search for text containing CR/LF characters");
    }
    TTextFile source = ReadTextFile(ToPath(file), TDetect::MarkOnly);
    std::vector<String> lines = SplitLines(source.Text);
    // Expanded as one text and then split again, so a value with line breaks in it becomes several
    // lines. This precedes the search, which therefore also finds text that came from variables.
    if (FDoReplaceVariables) lines = SplitLines(ExpandExpression(JoinLines(lines), true));
    String search, replacement;
    if (FDoReplaceText) {
      if (!TryExpandExpression(u"SearchText", FSearchText, search, false)) return false;
      if (!TryExpandExpression(u"ReplaceText", FReplaceText, replacement, false)) return false;
      if (!FMatchRegularExpression) LinePass(lines, search, replacement);
    }
    // FReplaced is still 0 here in regular expression mode, as RegexPass comes afterwards and
    // decides on its own write.
    const String target = !newFile.empty() ? newFile : (FReplaced > 0 || FDoReplaceVariables) ? file : String();
    if (!target.empty()) WriteTextFile(ToPath(target), JoinLines(lines), source.Encoding, source.HasBOM);
    // Works from the lines in memory, not from the file just written, so expanded variables are
    // included.
    if (FDoReplaceText && FMatchRegularExpression) RegexPass(JoinLines(lines), search, replacement, file, newFile);
    if (FDoReplaceVariables) LogInfo(u"Variables replaced in file : " + file);
    if (FDoReplaceText)
      LogInfo(IntToStr(FFound) + u" matches found, " + IntToStr(FReplaced) + u" replaced in file : " + file);
  } catch (const TScriptFailed&) {
    return false;
  } catch (const std::exception& e) {
    LogError(u"Error: " + MessageOf(e));
    return false;
  }
  // Comes after the writing, so a failure here does not undo the changed file. With a minimum of 3
  // and 2 replacements made, the file is written and the action still fails.
  if (FFailOnFewReplacements && FReplaced < FFailMinimumCount) {
    LogError(u"Failing because less than " + IntToStr(FFailMinimumCount) + u" replacements were made.");
    return false;
  }
  return true;
}

// ---- replace variables ------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLReplaceVariablesAction, TQLAction) {
  using T = TQLReplaceVariablesAction;
  b.SerializeAs(u"action.variable.replace");
  b.Enum<TQLReplaceDataType>(u"SourceType", &T::GetSourceType, &T::SetSourceType).Default(rfFile);
  b.String(u"SourceFile", &T::GetSourceFile, &T::SetSourceFile);
  b.String(u"SourceVariable", &T::GetSourceVariable, &T::SetSourceVariable).TypeName(u"TVariableName");
  // While this is on, the three destination properties are not used.
  b.Bool(u"WriteBackToSource", &T::GetWriteBackToSource, &T::SetWriteBackToSource).Default(true);
  b.Enum<TQLReplaceDataType>(u"DestType", &T::GetDestType, &T::SetDestType).Default(rfFile);
  b.String(u"DestFile", &T::GetDestFile, &T::SetDestFile);
  b.String(u"DestVariable", &T::GetDestVariable, &T::SetDestVariable).TypeName(u"TVariableName");
  b.Bool(u"FailOnVariableErrors", &T::GetFailOnVariableErrors, &T::SetFailOnVariableErrors).Default(true);
  b.Bool(u"WriteToLog", &T::GetWriteToLog, &T::SetWriteToLog).Default(false);
  b.Bool(u"IgnoreDollarExpressions", &T::GetIgnoreDollarExpressions, &T::SetIgnoreDollarExpressions).Default(false);
  b.Bool(u"IgnorePercentExpressions", &T::GetIgnorePercentExpressions, &T::SetIgnorePercentExpressions).Default(false);
}

const TQLActionTypeInfo& TQLReplaceVariablesAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Replace Variables", String(), false};
  return info;
}

// Shows the names as stored, without expanding them. With write-back off, file a.txt and
// destination variable V, the action name is followed by "[ Source File: a.txt => V ]".
String TQLReplaceVariablesAction::GetFormattedDescription() const {
  String text = GetActionName() + u" [ ";
  text += FSourceType == rfVariable ? u"Source Variable: " + FSourceVariable : u"Source File: " + FSourceFile;
  if (!FWriteBackToSource) text += u" => " + (FDestType == rfVariable ? FDestVariable : FDestFile);
  return text + u" ]";
}

namespace {

// Stand-ins that the expansion does not take for the start of a reference; noncharacters, which
// no text carries.
constexpr Char kHiddenPercent = 0xFDD0;
constexpr Char kHiddenDollar = 0xFDD1;

// Masks references before the expansion; Unhide must run on the result. Every percent sign is
// masked, but a dollar sign only in front of an opening parenthesis: in "$(A) costs $5" the first
// is masked and the second stays.
String Hide(String text, bool dollar, bool percent) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (percent && text[i] == u'%') text[i] = kHiddenPercent;
    if (dollar && text[i] == u'$' && i + 1 < text.size() && text[i + 1] == u'(') text[i] = kHiddenDollar;
  }
  return text;
}

String Unhide(String text) {
  for (Char& c : text)
    if (c == kHiddenPercent)
      c = u'%';
    else if (c == kHiddenDollar)
      c = u'$';
  return text;
}

// Not derived from std::exception, so the general handlers do not catch it and its message reaches
// the log as worded where it was thrown.
struct TReplaceFailure {
  String Message;
};

}  // namespace

bool TQLReplaceVariablesAction::Execute() {
  try {
    TTextFile source;
    String sourcePath;
    if (FSourceType == rfVariable) {
      if (!IsVariableDefined(FSourceVariable)) throw TReplaceFailure{u"Variable not defined: " + FSourceVariable};
      LogInfo(u"Loading data from variable " + FSourceVariable);
      source.Text = GetVariableAsString(FSourceVariable);
    } else {
      if (!TryExpandExpression(u"Source File Path", FSourceFile, sourcePath, true)) return false;
      TFileStatus status;
      if (!CurrentFileSystem().Stat(ToPath(sourcePath), status) || !status.IsRegular())
        throw TReplaceFailure{u"Source file not found: " + sourcePath};
      LogInfo(u"Loading data from file " + sourcePath + u"...");
      source = ReadTextFile(ToPath(sourcePath), TDetect::MarkOnly);
    }
    // The list's text: lines joined by CR LF.
    String text = JoinLines(SplitLines(source.Text));
    try {
      text = Unhide(
          ExpandExpression(Hide(text, FIgnoreDollarExpressions, FIgnorePercentExpressions), FFailOnVariableErrors));
    } catch (const std::exception& e) {
      throw TReplaceFailure{u"Could not expand variables: " + MessageOf(e)};
    }
    String value = text;
    // A variable receives the text without its last line break, while files and the log get the
    // full text. Only one break is dropped: "a", CR LF, CR LF becomes "a", CR LF.
    if (value.size() >= 2 && value.compare(value.size() - 2, 2, u"\r\n") == 0) value.resize(value.size() - 2);
    if (FWriteToLog) {
      LogInfo(u"Contents with Replaced Variables:");
      LogInfo(text);
    }
    auto save = [&](const String& path) {
      try {
        // Only ReadTextFile fills in an encoding, so text loaded from a variable can arrive
        // without one; ANSI is then used.
        WriteTextFile(ToPath(path), text, source.Encoding ? source.Encoding : TEncoding::ANSI(), source.HasBOM);
      } catch (const std::exception& e) {
        throw TReplaceFailure{u"Could not save file: " + MessageOf(e)};
      }
    };
    if (FWriteBackToSource) {
      if (FSourceType == rfVariable) {
        LogInfo(u"Writing result to source variable.");
        SetVariable(FSourceVariable, Variant(value));
      } else {
        LogInfo(u"Writing result back to source file.");
        // sourcePath is filled only when the source is a file, which is the one case that gets
        // here.
        save(sourcePath);
      }
    } else if (FDestType == rfVariable) {
      // The destination variable must already exist; it is not created here.
      if (!IsVariableDefined(FDestVariable))
        throw TReplaceFailure{u"Destination variable not defined: " + FDestVariable};
      LogInfo(u"Writing result to variable " + FDestVariable);
      SetVariable(FDestVariable, Variant(value));
    } else {
      String destPath;
      if (!TryExpandExpression(u"Destination File Path", FDestFile, destPath, true)) return false;
      LogInfo(u"Writing result to file " + destPath);
      save(destPath);
    }
    return true;
  } catch (const TReplaceFailure& failure) {
    LogError(u"An error occurred:");
    LogError(failure.Message);
  } catch (const std::exception& e) {
    LogError(u"An error occurred:");
    LogError(MessageOf(e));
  }
  // Reached only from the two handlers, after the error has been logged.
  return false;
}

}  // namespace ql::filepack
