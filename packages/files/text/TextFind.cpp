// The text find and replace action.
#include "packages/files/text/TextFind.h"

#include <chrono>
#include <exception>
#include <vector>

#include "base/Format.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/RegularExpression.h"
#include "core/foundation/Strings.h"
#include "core/variables/filesets/Objects.h"
#include "packages/files/FileCommon.h"
#include "packages/files/text/TextFiles.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

// Searches a variable, one file or each file of a file set with a regular expression, and can put
// the replaced text into the source, another file or a variable. Execute checks the settings and
// hands over to the single or the file set method; both get an expression and a TTextMatches and
// pass them to SearchInsideSourceString, which walks the matches, runs the scripts and builds the
// output. That search raises the shared FMatchCount, which SendMatchCount and CheckActionResult
// read afterwards, so it must be reset at the right moments. Failures travel as exceptions up to
// Execute, which logs them and returns false.
QL_DEFINE_CLASS(TQLTextFindAction, TQLAction) {
  using T = TQLTextFindAction;
  b.SerializeAs(u"action.text.findreplace");
  b.Bool(u"UseVariable", &T::GetUseVariable, &T::SetUseVariable);
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
  b.String(u"SourcePath", &T::GetSourcePath, &T::SetSourcePath);
  b.String(u"SearchString", &T::GetSearchString, &T::SetSearchString);
  b.Bool(u"MatchRegExpr", &T::GetMatchRegExpr, &T::SetMatchRegExpr);
  b.Bool(u"CaseSensitive", &T::GetCaseSensitive, &T::SetCaseSensitive);
  b.Bool(u"WholeWords", &T::GetWholeWords, &T::SetWholeWords);
  b.Bool(u"WholeLinesOnly", &T::GetWholeLinesOnly, &T::SetWholeLinesOnly);
  b.Bool(u"MatchWildcards", &T::GetMatchWildcards, &T::SetMatchWildcards);
  b.Enum<TMatchType>(u"MatchType", &T::GetMatchType, &T::SetMatchType).Default(mtAll);
  b.Enum<TTextFindBehaviour>(u"TextFindBehaviour", &T::GetTextFindBehaviour, &T::SetTextFindBehaviour)
      .Default(tfDontFail);
  b.Integer(u"FailMatchCount", &T::GetFailMatchCount, &T::SetFailMatchCount).Default(1);
  b.Integer(u"FailOnMoreMatchCount", &T::GetFailOnMoreMatchCount, &T::SetFailOnMoreMatchCount).Default(1);
  b.String(u"PutCountIntoVar", &T::GetPutCountIntoVar, &T::SetPutCountIntoVar);
  b.Enum<TQLReplaceMode>(u"ReplacementMode", &T::GetReplacementMode, &T::SetReplacementMode).Default(trNone);
  b.String(u"ReplacementText", &T::GetReplacementText, &T::SetReplacementText);
  b.Bool(u"ExpandVarsWhenReplacing", &T::GetExpandVarsWhenReplacing, &T::SetExpandVarsWhenReplacing);
  b.Bool(u"Substitute", &T::GetSubstitute, &T::SetSubstitute);
  b.String(u"DestinationFile", &T::GetDestinationFile, &T::SetDestinationFile);
  b.String(u"DestinationVariable", &T::GetDestinationVariable, &T::SetDestinationVariable).TypeName(u"TVariableName");
  b.Bool(u"WriteBOM", &T::GetWriteBOM, &T::SetWriteBOM);
  b.Bool(u"UseFileSet", &T::GetUseFileSet, &T::SetUseFileSet);
  b.String(u"FileSetName", &T::GetFileSetName, &T::SetFileSetName);
  b.Bool(u"FileSetCountAllMatches", &T::GetFileSetCountAllMatches, &T::SetFileSetCountAllMatches);
}

const TQLActionTypeInfo& TQLTextFindAction::StaticActionTypeInfo() {
  // Made on the first call and kept until the program ends, so the returned reference stays valid.
  static const TQLActionTypeInfo info{u"Text Find / Replace", u"String Regex", false};
  return info;
}

// The search loop tests GetTerminated after each match it deals with, and both callers turn a stop
// into an error before they replace the target.
TQLTextFindAction::TQLTextFindAction() { SetCanTerminate(true); }

// The two script names are repeated in InitialiseScriptParams, in the callbacks and in
// SearchInsideSourceString; a rename has to reach all of these.
void TQLTextFindAction::AddActionScripts() {
  TQLAction::AddActionScripts();
  InitialiseScriptParams(AddScript(u"OnFindText"));
  InitialiseScriptParams(AddScript(u"OnMatchGroup"));
}

void TQLTextFindAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  TQLAction::InitialiseScriptParams(script);
  if (!script) return;
  // ReplaceText is the one ptVar parameter, because OnFoundText reads it back after the script has
  // run. A script of another name leaves this list empty and gets no parameters here.
  std::vector<std::pair<const Char*, TScriptParamType>> names;
  if (SameText(script->GetName(), u"OnFindText"))
    names = {{u"Action", ptConst},
             {u"Count", ptConst},
             {u"FoundText", ptConst},
             {u"ReplaceText", ptVar},
             {u"Offset", ptConst}};
  else if (SameText(script->GetName(), u"OnMatchGroup"))
    names = {{u"Action", ptConst}, {u"Text", ptConst}, {u"MatchIndex", ptConst}, {u"GroupIndex", ptConst}};
  // Adding just the missing names makes this repeatable: a script that already has Count does not
  // get a second one.
  IQLActionScriptParamsPtr params = script->Params();
  for (const auto& [name, type] : names)
    if (!params->GetItemByName(name)) params->Add(name, type);
}

namespace {

// The first line of a text, and at most 10 characters of it (8 and "..." when longer).
String Shorten(const String& text) {
  String s = text;
  // Only CR LF ends the first line here; a lone LF stays in the text.
  const size_t crlf = s.find(u"\r\n");
  if (crlf != String::npos) s.resize(crlf);
  // Ten characters stay as they are; the eleven of "abcdefghijk" become "abcdefgh...".
  if (s.size() > 10) s = s.substr(0, 8) + u"...";
  return s;
}

// Takes either kind of slash: "logs\a.txt" and "logs/a.txt" both give "a.txt", and a path ending
// in a slash gives an empty name.
String FileNamePart(const String& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == String::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Shows the settings as written, with variables unexpanded, since this may be asked for without a
// run. The order of the tests matters when both sources are switched on: the variable is named,
// though Execute refuses that pair.
String TQLTextFindAction::GetFormattedDescription() const {
  String text = FReplacementMode != trNone
                    ? u"Text Replace [ " + Shorten(FSearchString) + u" ] with [ " + Shorten(FReplacementText) + u" ] "
                    : u"Text Find [ " + Shorten(FSearchString) + u" ] ";
  if (FUseVariable) return text + u" in [ " + FQLVariable + u" ]";
  if (FUseFileSet) return text + u" in FileSet [ " + FFileSetName + u" ]";
  return text + u" in [ " + FileNamePart(FSourcePath) + u" ]";
}

bool TQLTextFindAction::Execute() {
  // The search only adds to the count, so a second run of the same action would go on from the
  // first one's total without this.
  FMatchCount = 0;
  if (FUseVariable && FUseFileSet) {
    LogError(u"Error: Both \"Use Variable\" and \"Use FileSet\" are enabled.");
    return false;
  }
  if (FUseVariable && FQLVariable.empty()) {
    LogError(u"Error: Output variable not set.");
    return false;
  }
  // Each file of a set would replace the result of the one before in a single destination, so
  // these two pairs are refused before any file is read.
  if (FUseFileSet && FReplacementMode == trDestinationFile) {
    LogError(
        u"Error: Action is configured to search across a FileSet but output to a single destination file. Invalid "
        u"combination.");
    return false;
  }
  if (FUseFileSet && FReplacementMode == trDestinationVariable) {
    LogError(
        u"Error: Action is configured to search across a FileSet but output to a single destination variable. "
        u"Invalid combination.");
    return false;
  }
  try {
    if (!FUseFileSet) {
      ExecuteSingleFindReplace();
      const String found = u"Found " + IntToStr(FMatchCount) + u" matches";
      SendProgress(found, 100);
      LogSuccess(found);
    } else {
      ExecuteFileSetFindReplace();
      // Counted together, the limits are tested once, after the last file and after any files have
      // been rewritten. With matches of 2, 0 and 1 and at least 2 wanted, the total of 3 passes
      // here; counted apart, the second file would fail inside ExecuteFileSetFindReplace.
      if (FFileSetCountAllMatches) CheckActionResult();
    }
    return true;
  } catch (const EFindReplaceException& e) {
    // These messages are already worded for the log, so they go without the heading line that
    // other exceptions get below.
    LogError(e.Message());
  } catch (const std::exception& e) {
    LogError(u"An error occurred:");
    LogError(MessageOf(e));
  }
  return false;
}

// For text from a variable, where the log line can come at once. ReadSourceFile calls
// BuildExpression directly, as it has to log after the read.
String TQLTextFindAction::GetExpressionToMatch() {
  const String text = BuildExpression();
  LogInfo(u"Expression to Match is : " + text);
  return text;
}

// Gives the expression without logging it. A plain search for a.b in whole words, ignoring case,
// becomes (?i)\ba\.b\b. With FMatchRegExpr the expanded text is used as it stands, so the
// whole-word, whole-line and wildcard settings have no effect on it.
String TQLTextFindAction::BuildExpression() {
  String text;
  try {
    text = ExpandExpression(FSearchString, true);
  } catch (const std::exception& e) {
    throw EFindReplaceException(u"Could not expand search string : " + MessageOf(e));
  }
  // Tested after the expansion, since a search string made of a variable may turn out empty. An
  // empty expression would match at every position.
  if (text.empty()) throw EFindReplaceException(u"Search string is blank");
  if (!FMatchRegExpr) {
    // Escaping has to come before the anchors are added, or the \b, ^ and $ would be searched for
    // as plain characters. Whole words win when whole lines are asked for too.
    text = RegEx::Escape(text, FMatchWildcards);
    if (FWholeWords)
      text = u"\\b" + text + u"\\b";
    else if (FWholeLinesOnly)
      text = u"^" + text + u"$";
    // A regular expression gets no prefix here; for it the IgnoreCase option in
    // SearchInsideSourceString does the work.
    if (!FCaseSensitive) text = u"(?i)" + text;
  }
  return text;
}

// Variables are expanded before the references are escaped, so a $0 that comes out of a variable
// is escaped as well: "$0!" becomes "\$0!" in a plain search with substitution. References to
// wildcard groups, such as $1, are left for match.Result to resolve.
String TQLTextFindAction::GetReplacementString() {
  String text = FReplacementText;
  if (FExpandVarsWhenReplacing) {
    try {
      text = ExpandExpression(text, true);
    } catch (const std::exception& e) {
      throw EFindReplaceException(u"Could not expand replacement string: " + MessageOf(e));
    }
  }
  // A plain search has no whole-match reference: its wildcards are the only groups. Without
  // substitution nothing is resolved, so nothing needs escaping.
  if (!FMatchRegExpr && FSubstitute)
    for (const Char* ref : {u"$0", u"$&", u"${0}", u"${&}"}) text = FastReplace(text, ref, String(u"\\") + ref, true);
  return text;
}

// False means that there was no script to run, true that it ran; a script that fails throws
// instead, which ends the search. OnFoundText depends on this difference, as it reads a parameter
// back only after a run.
bool TQLTextFindAction::RunScript(const Char* name, std::initializer_list<std::pair<const Char*, Variant>> values) {
  IQLActionScriptPtr script = FindMadeScript(name);
  if (!script || script->GetScript().empty()) return false;
  IQLActionScriptParamsPtr params = script->Params();
  // shared_from_this needs the action to be owned by a shared_ptr; on a plain local object it
  // would throw.
  auto self = std::dynamic_pointer_cast<TObject>(shared_from_this());
  if (auto p = params->GetItemByName(u"Action")) p->SetValue(CoreScriptingService()->GetDispatchWrapper(self, false));
  // Values without a parameter of that name are skipped, so a script with fewer parameters still
  // runs.
  for (const auto& [param, value] : values)
    if (auto p = params->GetItemByName(param)) p->SetValue(value);
  Variant result;
  if (!ExecuteScript(script->GetName(), result)) throw EFindReplaceException(String(name) + u" failed.");
  return true;
}

// The replacement goes in and comes out: the script sees it with its references resolved and may
// change it. Without a script it stays as it was. The offset counts from 0, the count from 1. In a
// plain search the script runs too, but its ReplaceText is not used.
void TQLTextFindAction::OnFoundText(const IMatch& match, int count, String& replacement, size_t offset) {
  if (!RunScript(u"OnFindText", {{u"Count", Variant(count)},
                                 {u"FoundText", Variant(match.Value())},
                                 {u"ReplaceText", Variant(replacement)},
                                 {u"Offset", Variant(static_cast<int>(offset))}}))
    return;
  if (auto p = FindMadeScript(u"OnFindText")->Params()->GetItemByName(u"ReplaceText"))
    replacement = p->GetValue().AsString();
}

// Group 0 is the whole match, and matchIndex is the running match count, starting at 1. A null
// group is passed to the script as empty text. Nothing is read back afterwards.
void TQLTextFindAction::OnMatchGroup(const IMatch& match, int matchIndex, int groupIndex) {
  const std::shared_ptr<IGroup> group = match.Groups()->Item(groupIndex);
  RunScript(u"OnMatchGroup", {{u"Text", Variant(group ? group->Value() : String())},
                              {u"MatchIndex", Variant(matchIndex)},
                              {u"GroupIndex", Variant(groupIndex)}});
}

namespace {

// Where the replaced text goes: kept as text, or encoded a block at a time. A block ends only
// between two appended pieces, each whole characters (a match never splits a surrogate pair).
class TOutput {
 public:
  // Without `encoded` the text simply gathers in `text`, which is then the result. With it, `text`
  // is just a buffer for the block in hand. A sink works together with `encoded`, because Flush
  // returns early without one.
  TOutput(String& text, std::string* encoded, const TEncoding* encoding, const IFileSystem::TByteSink* sink)
      : FText(text), FEncoded(encoded), FEncoding(encoding ? encoding : TEncoding::Unicode()), FSink(sink) {}
  void Append(const String& source, size_t position, size_t count) {
    FText.append(source, position, count);
    Filled();
  }
  void Append(const String& text) {
    FText += text;
    Filled();
  }
  // With `all` off, a high surrogate at the end waits for the rest of its pair.
  void Flush(bool all = true) {
    if (!FEncoded || FText.empty()) return;
    // Encoding half a pair would lose the character. If a block of 1048576 units ends in a high
    // surrogate, 1048575 are encoded and the last one stays in front of the text appended next.
    const size_t keep = !all && IsHighSurrogate(FText.back()) ? 1 : 0;
    const TBytes bytes = FEncoding->GetBytes(StringView(FText).substr(0, FText.size() - keep));
    // Appended and not assigned, because the caller may have put the byte-order mark here before
    // the first block.
    FEncoded->append(bytes.begin(), bytes.end());
    FText.erase(0, FText.size() - keep);
    // Streamed: the encoded block goes to the file and its room is used again.
    if (FSink) {
      (*FSink)(*FEncoded);
      FEncoded->clear();
    }
  }

 private:
  // Counted in UTF-16 units, so about 2 MB of text. The size is tested after an append, and one
  // long piece can make a block larger than this.
  static constexpr size_t kBlock = size_t{1} << 20;
  void Filled() {
    if (FEncoded && FText.size() >= kBlock) Flush(false);
  }
  String& FText;
  std::string* const FEncoded;
  const TEncoding* const FEncoding;
  const IFileSystem::TByteSink* const FSink;
};

}  // namespace

// Returns true when at least one match was replaced. The result is in `output` if `encoded` is
// null; otherwise `output` ends up empty and the bytes are in `encoded` or have gone to the sink.
// `encoded` may hold a byte-order mark on entry. FMatchCount is raised but not reset, so a caller
// can add up several files.
bool TQLTextFindAction::SearchInsideSourceString(TTextMatches& source, const String& expression, String& output,
                                                 std::string* encoded, const TEncoding* encoding,
                                                 const IFileSystem::TByteSink* sink) {
  const size_t size = source.Size();
  output.clear();
  TOutput out(output, encoded, encoding, sink);
  // MultiLine makes ^ and $ hold at each line, which the whole-line search of BuildExpression
  // relies on.
  RegExOptions options = RegExOption::MultiLine;
  if (!FCaseSensitive) options = options | RegExOption::IgnoreCase;
  const auto pattern = RegEx::NewRegularExpression(expression, options);
  const bool replacing = FReplacementMode != trNone;
  // The untouched text between matches reaches the output through this callback. It refers to the
  // local `out`, so the source must not copy anything once this method has returned; both callers
  // drop it straight afterwards.
  if (replacing)
    source.SetSource([&out](const String& text, size_t from, size_t count) { out.Append(text, from, count); });
  const auto started = std::chrono::steady_clock::now();
  // The time logged covers the search up to the first match, not the whole text.
  TFound current = source.First(*pattern);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  LogInfo(u"Match took :" + IntToStr(static_cast<int64_t>(took.count())));
  // Replacing seldom changes the size much: room for the text and a little more, instead of
  // growing by doubling (and copying) up to twice that.
  if (replacing && !encoded && output.capacity() < size) output.reserve(size + size / 16);
  // A text of 1600 units gets room for 1700, which is 3400 bytes in UTF-16. A sink needs no such
  // room, as its buffer is emptied after each block.
  if (replacing && encoded && !sink) {
    // The same for the encoded output: two bytes a unit in UTF-16, mostly one elsewhere.
    const size_t units = size + size / 16;
    const bool wide = encoding == TEncoding::Unicode() || encoding == TEncoding::BigEndianUnicode();
    encoded->reserve(encoded->size() + (wide ? 2 * units : units));
  }
  // Only a script can change what the replacement expands to between two matches.
  auto scripted = [this](const Char* name) {
    IQLActionScriptPtr script = FindMadeScript(name);
    return script && !script->GetScript().empty();
  };
  const bool findScript = scripted(u"OnFindText"), groupScript = scripted(u"OnMatchGroup");
  const bool sameEachMatch = !findScript && !groupScript;
  const bool lastOnly = FMatchType == mtLastOnly;
  String fixedReplacement;
  // A flag of its own, because an empty replacement, which deletes the match, is a valid fixed
  // one.
  bool haveFixed = false;
  bool result = false;
  int lastPercent = -1;
  try {
    while (current.Found()) {
      const size_t start = current.Start;
      const IMatch& match = *current.Match;
      // An empty text can still have a match, for example for ^$, so the size is tested before
      // dividing by it. With a file set the progress is sent per file instead.
      if (!FUseFileSet && size != 0) {
        const int percent = static_cast<int>((start + 1) * 100 / size);
        // With a match at 499 in 2000 units the percentage is 25. Matches that fall into the same
        // percent send nothing, which keeps a text full of matches from flooding the progress
        // display.
        if (percent != lastPercent) {
          SendProgress(u"Found " + IntToStr(FMatchCount + 1) + u" matches", percent);
          lastPercent = percent;
        }
      }
      // Counted before it is known whether the match is dealt with: for mtLastOnly every match
      // counts, though just the last is replaced, while mtFirstOnly stops at a count of 1.
      ++FMatchCount;
      // Looked for in the blocks after this match's only once it is dealt with, unless whether
      // there is one decides that.
      TFound next = source.Next(current, lastOnly);
      // A match passed over here copies nothing, so the text before the last match, earlier
      // matches included, is carried over unchanged by the CopyTo of that last one.
      if (!(lastOnly && next.Found())) {
        String replacement;
        if (replacing) {
          if (!haveFixed) {
            replacement = GetReplacementString();
            if (sameEachMatch) {
              fixedReplacement = replacement;
              haveFixed = true;
            }
          } else {
            replacement = fixedReplacement;
          }
          // Resolved against the match itself, so that anchors and look-arounds still hold.
          if (FSubstitute) replacement = match.Result(replacement);
        }
        // Run after the references are resolved, so a $1 that the script puts into ReplaceText
        // stays plain text.
        if (findScript) OnFoundText(match, FMatchCount, replacement, start);
        if (FMatchRegExpr && groupScript) {
          const int groups = match.Groups()->Count();
          for (int group = 0; group < groups; ++group) OnMatchGroup(match, FMatchCount, group);
        }
        if (replacing) {
          // These three steps must keep their order. For "two" in "one two" the text up to 4 is
          // copied, the replacement added and the source moved on to 7. An empty match skips
          // nothing, so its replacement is inserted.
          source.CopyTo(start);
          out.Append(replacement);
          source.SkipTo(start + static_cast<size_t>(match.Length()));
          result = true;
        }
        // Leaving after the replacement keeps this match in the output; the rest of the text still
        // follows through CopyRest.
        if (GetTerminated() || FMatchType == mtFirstOnly) break;
      }
      // `match` refers into `current`, so `current` may change only when the scripts and the
      // copying are done. A pending result means that the next block has not been searched yet.
      current = next.Pending ? source.Continue() : std::move(next);
    }
    if (replacing) {
      // The rest has to be appended before the final Flush, which also encodes a high surrogate
      // held back until now. With no match at all this copies the whole text.
      source.CopyRest();
      out.Flush();
    }
  } catch (const EFileSystemError&) {
    throw;  // the streamed output's own write failed
  } catch (const std::exception& e) {
    throw EFindReplaceException((FMatchRegExpr ? u"A syntax error occurred parsing the Regular Expression : "
                                               : u"An internal error occurred parsing the input string : ") +
                                MessageOf(e));
  }
  return result;
}

void TQLTextFindAction::SendMatchCount() {
  if (FMatchCount == 0)
    LogInfo(u"No matches were found.");
  else if (FMatchCount == 1)
    LogInfo(u"Found 1 match.");
  else
    LogInfo(u"Found " + IntToStr(FMatchCount) + u" matches.");
}

void TQLTextFindAction::CheckActionResult() {
  switch (FTextFindBehaviour) {
    case tfFailOnLess:
      // With a limit of 2, one match fails and two pass.
      if (FMatchCount < FFailMatchCount) throw EFindReplaceException(u"Failing due to insufficient matches.");
      break;
    case tfFailOnMore:
      // With a limit of 1, one match passes and two fail.
      if (FMatchCount > FFailOnMoreMatchCount) throw EFindReplaceException(u"Failing due to too many matches.");
      break;
    case tfPutIntoVar:
      // A blank name stores nothing. When the files of a set are counted apart, this runs for each
      // file, and the variable ends with the last one's count.
      if (!FPutCountIntoVar.empty()) SetVariable(FPutCountIntoVar, Variant(static_cast<int32_t>(FMatchCount)));
      break;
    case tfDontFail: break;
  }
}

namespace {

// Puts the caller's own wording on both failures, so the log tells a source path from a
// destination. Blank is tested after the expansion, as a variable may be empty.
String ExpandPath(TQLAction& action, const String& value, const Char* expandError, const Char* blankError) {
  String path;
  try {
    path = action.ExpandExpression(value, true);
  } catch (const std::exception& e) {
    throw EFindReplaceException(expandError + MessageOf(e));
  }
  if (path.empty()) throw EFindReplaceException(blankError);
  return path;
}

}  // namespace

namespace {

// In bytes of the file, 8388608 of them, not in characters.
constexpr size_t kLongLine = size_t{8} << 20;

}  // namespace

// Gives the text to search, either as the file's own bytes or decoded whole. In the first case the
// result is given a view into source.Bytes, so `source` must outlive it and keep its bytes; the
// callers reset the result before they free them.
std::unique_ptr<TTextMatches> TQLTextFindAction::ReadSourceFile(const String& path, TTextBytes& source,
                                                                String& expression) {
  // The expression is built first, to know how to read; its failure still comes after the
  // read's, and its log line after the read.
  std::exception_ptr unbuilt;
  try {
    expression = BuildExpression();
  } catch (...) {
    // Kept for the rethrow below, so that an unreadable file is reported ahead of a bad search
    // string.
    unbuilt = std::current_exception();
  }
  const bool replacing = FReplacementMode != trNone;
  // Block by block where every match keeps to its line, the matches are taken in turn (the last
  // one alone is known only at the end) and a replacement takes in no more than its match.
  const bool blocks = !unbuilt && MatchesWithinLines(expression) && !(replacing && FMatchType == mtLastOnly) &&
                      !(replacing && FSubstitute && MayReferToWholeText(FReplacementText, FExpandVarsWhenReplacing));
  bool bytes = false;
  if (blocks) {
    source = ReadTextBytes(ToPath(path), TDetect::Bytes);
    // Compared by address, as the readers set Encoding from these same calls. Another encoding has
    // been decoded into Text already and goes on from there.
    bytes = source.Text.empty() && (source.Encoding == TEncoding::ASCII() || source.Encoding == TEncoding::UTF8());
    // A line of many megabytes would be a block as large as the whole text, held beside the bytes.
    if (bytes && HasLineLongerThan(std::string_view(source.Bytes).substr(source.Mark), kLongLine)) {
      std::string().swap(source.Bytes);  // an empty string assigned would keep the room
      bytes = false;
    }
  }
  // Reached with an empty Text when blocks were ruled out or a long line had the bytes dropped. An
  // empty file in another encoding is read again too, with the same result.
  if (!bytes && source.Text.empty()) static_cast<TTextFile&>(source) = ReadTextFile(ToPath(path), TDetect::Bytes);
  if (unbuilt) std::rethrow_exception(unbuilt);
  LogInfo(u"Expression to Match is : " + expression);
  // An ASCII or UTF-8 file was left as its bytes; any other is decoded.
  if (bytes) return std::make_unique<TTextMatches>(std::string_view(source.Bytes).substr(source.Mark));
  return std::make_unique<TTextMatches>(std::make_shared<const String>(std::move(source.Text)));
}

// The search must run exactly once, since it uses up the matches and raises the count. It runs
// either inside ReplaceFileFrom, streaming to the file, or further down with the whole result in
// memory.
void TQLTextFindAction::ExecuteSingleFindReplace() {
  TTextBytes source;
  String sourcePath, expression;
  std::unique_ptr<TTextMatches> matches;
  if (FUseVariable) {
    // A variable brings no encoding or mark, so Encoding stays null and the choice below falls to
    // UTF-16.
    source.Text = GetVariableAsString(FQLVariable);
    expression = GetExpressionToMatch();
    matches = std::make_unique<TTextMatches>(std::make_shared<const String>(std::move(source.Text)));
  } else {
    sourcePath = ExpandPath(*this, FSourcePath, u"Could not expand source file path: ", u"Source file path is blank.");
    matches = ReadSourceFile(sourcePath, source, expression);
  }
  const bool writeBOM = source.HasBOM || FWriteBOM;
  // Bound for a file: the output is encoded as it is made.
  const bool toAFile = FReplacementMode == trDestinationFile || (FReplacementMode == trOriginalFile && !FUseVariable);
  std::string encoded;
  const TEncoding* encoding = source.Encoding ? source.Encoding : TEncoding::Unicode();
  if (toAFile && writeBOM) {
    const TBytes mark = encoding->GetPreamble();
    // Put in before the search, so that the mark comes first in the file when the encoded text is
    // appended to it.
    encoded.assign(mark.begin(), mark.end());
  }
  String output;
  // Returns whether the output is to be written.
  auto search = [&](const IFileSystem::TByteSink* sink) {
    const bool replaced =
        SearchInsideSourceString(*matches, expression, output, toAFile ? &encoded : nullptr, encoding, sink);
    // Only the encoding and the mark are needed from here on.
    matches.reset();
    std::string().swap(source.Bytes);
    // The stop and the limits are tested before the output is accepted, so either one leaves the
    // target as it was.
    if (GetTerminated()) throw EFindReplaceException(u"Terminated.");
    SendMatchCount();
    CheckActionResult();
    // A separate destination file is written even without a match, as a copy of the text; the
    // original is rewritten only if something was replaced.
    return FReplacementMode == trDestinationFile || (FReplacementMode == trOriginalFile && replaced);
  };
  auto unableToWrite = [](const String& path, const std::exception& e) {
    return EFindReplaceException(u"Unable to write to:" + path + u"\r\n" + MessageOf(e));
  };

  if (toAFile) {
    // The file is written as it is made, beside its target, and renamed over it at the end, so
    // that the text, its encoded copy and the file's bytes are not all held at once. Should the
    // destination not expand, the search runs first and the error comes where it always did; a
    // destination naming variables is expanded after the search, as a match script may set them.
    String path = sourcePath;
    bool expanded = FReplacementMode == trOriginalFile;
    // A failed expansion is dropped here and leaves `expanded` false. The search then runs below,
    // and toFile expands the name again and raises the error at that point.
    if (!expanded && FDestinationFile.find(u'%') == String::npos) try {
        path =
            ExpandPath(*this, FDestinationFile, u"Unable to expand destination file : ", u"Output filename is blank.");
        expanded = true;
      } catch (const EFindReplaceException&) {
      }
    if (expanded) {
      // Tells a failure before the search from one after it. Once the search has run, its matches
      // are gone and it cannot be repeated, so the error is final; before that, the way below is
      // still open.
      bool started = false;
      try {
        CurrentFileSystem().ReplaceFileFrom(ToPath(path), [&](const IFileSystem::TByteSink& sink) {
          started = true;
          if (!search(&sink)) return false;
          // Flush has sent and emptied each block. What can be left is the mark of a file whose
          // whole text was deleted, since an empty text is not flushed.
          if (!encoded.empty()) sink(encoded);
          LogInfo(u"Writing replaced data to file " + path);
          return true;
        });
        return;
      } catch (const EFileSystemError& e) {
        if (started) throw unableToWrite(path, e);
        // The temporary file could not be made: the search still runs, its outcome first.
      }
    }
  }

  // Reached for a plain search, for a variable as the target, and for a file that could not be
  // streamed. Without a sink the result stays in `output` or `encoded`.
  const bool write = search(nullptr);
  auto toFile = [&](const String& path) {
    LogInfo(u"Writing replaced data to file " + path);
    try {
      CurrentFileSystem().ReplaceFile(ToPath(path), encoded);
    } catch (const std::exception& e) {
      throw unableToWrite(path, e);
    }
  };
  auto toVariable = [&](const String& name) {
    LogInfo(u"Writing replaced data to variable " + name + u"...");
    SetVariable(name, Variant(output));
  };
  // A destination variable is set even when nothing matched; it then gets the unchanged text.
  if (!write && FReplacementMode != trDestinationVariable) return;
  switch (FReplacementMode) {
    case trNone: break;
    case trOriginalFile:
      if (FUseVariable)
        toVariable(FQLVariable);
      else
        toFile(ExpandPath(*this, FSourcePath, u"Could not expand source file path: ", u"Source file path is blank."));
      break;
    case trDestinationFile:
      toFile(
          ExpandPath(*this, FDestinationFile, u"Unable to expand destination file : ", u"Output filename is blank."));
      break;
    case trDestinationVariable: toVariable(FDestinationVariable); break;
  }
}

// Takes the files one after another and replaces each before going on to the next, so an error or
// a stop leaves the earlier files changed and the later ones untouched.
void TQLTextFindAction::ExecuteFileSetFindReplace() {
  std::shared_ptr<IProjectObjectService> service = GetProjectObjectService();
  IProjectObjectPtr object = service ? service->AquireProjectObject(FFileSetName, kFileSetObjectCategory) : nullptr;
  auto fileSet = std::dynamic_pointer_cast<IQLFileSet>(object);
  // Gives the object back on each way out, exceptions included. It is set up before the test for a
  // file set, so an object of another kind is released as well.
  struct TRelease {
    std::shared_ptr<IProjectObjectService> Service;
    IProjectObjectPtr Object;
    ~TRelease() {
      if (Service && Object) Service->ReleaseObject(Object);
    }
  } release{service, object};
  if (!fileSet) throw EFindReplaceException(u"FileSet " + FFileSetName + u" not found.");

  std::vector<String> files;
  for (const TFileSetItem& item : fileSet->GetFileList()) files.push_back(item.FileName);
  // Shared by the files to reuse its room; SearchInsideSourceString clears it at the start of
  // each.
  String output;
  output.reserve(4096);
  const bool replacing = FReplacementMode != trNone;
  // Counted from 1 for the progress: the first of four files gives 25 percent and the last 100.
  // With no files the loop, and the division in it, is skipped.
  for (size_t i = 1; i <= files.size(); ++i) {
    const String& file = files[i - 1];
    LogInfo((replacing ? u"Replacing inside file " : u"Searching inside file ") + file + u"...");
    TTextBytes source;
    String expression;
    // The expression is built anew for each file, so a variable changed by a match script takes
    // effect in the next one.
    std::unique_ptr<TTextMatches> matches = ReadSourceFile(file, source, expression);
    const bool toTheFile = FReplacementMode == trOriginalFile;
    const TEncoding* encoding = source.Encoding ? source.Encoding : TEncoding::Unicode();
    std::string encoded;
    if (toTheFile && (source.HasBOM || FWriteBOM)) {
      const TBytes mark = encoding->GetPreamble();
      encoded.assign(mark.begin(), mark.end());
    }
    // No sink here: the whole encoded file is held until the limits are checked, and then written
    // in one call.
    const bool replaced =
        SearchInsideSourceString(*matches, expression, output, toTheFile ? &encoded : nullptr, encoding, nullptr);
    matches.reset();
    std::string().swap(source.Bytes);
    if (GetTerminated()) throw EFindReplaceException(u"Terminated.");
    const int percent = static_cast<int>(i * 100 / files.size());
    if (FFileSetCountAllMatches) {
      SendProgress(u"Found " + IntToStr(FMatchCount) + u" matches in " + IntToStr(static_cast<int64_t>(i)) + u" files",
                   percent);
    } else {
      SendProgress(u"Searched in " + IntToStr(static_cast<int64_t>(i)) + u" files", percent);
      SendMatchCount();
      CheckActionResult();
      // Reset so that the limits and the log line apply to each file by itself. The check above
      // comes before the write, so a file that fails its limit is not replaced.
      FMatchCount = 0;
    }
    if (FReplacementMode == trOriginalFile && replaced) {
      try {
        CurrentFileSystem().ReplaceFile(ToPath(file), encoded);
      } catch (const std::exception&) {
        throw EFindReplaceException(u"File " + file + u" could not be overwritten.");
      }
    }
    if (GetTerminated()) throw EFindReplaceException(u"Terminated.");
  }
  // One line for the sum of the files; Execute tests the limits against the same sum afterwards.
  if (FFileSetCountAllMatches) SendMatchCount();
}

}  // namespace ql::filepack
