// The sort text list and get text at index actions.
#include "packages/files/text/SortText.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "base/Format.h"
#include "core/foundation/Strings.h"
#include "packages/files/FileCommon.h"
#include "packages/files/text/TextFiles.h"
#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

namespace {

// Lines as a string list takes a text: a final line break ends the last line, it does not start
// an empty one.
std::vector<String> ListLines(StringView text) {
  std::vector<String> lines = SplitLines(text);
  // Splitting "a\r\nb\r\n" gives "a", "b" and an empty piece after the last break, which is
  // dropped here. Only one goes: "a\n\n" keeps its empty second line.
  if (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) lines.pop_back();
  // An empty text has no lines at all, not one empty line, so the count in the log is 0.
  if (text.empty()) lines.clear();
  return lines;
}

void AddLines(TStringList& list, std::initializer_list<const Char*> lines) {
  for (const Char* line : lines) list.Add(line);
}

}  // namespace

// ---- sort -------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSortAction, TQLAction) {
  using T = TQLSortAction;
  b.SerializeAs(u"action.textlist.sort");
  b.Bool(u"UseFile", &T::GetUseFile, &T::SetUseFile).Default(false);
  b.String(u"FileName", &T::GetFileName, &T::SetFileName);
  b.String(u"SourceText", &T::GetSourceText, &T::SetSourceText);
  // Applies to SourceText only; Execute never expands the lines of an input file in this action.
  b.Bool(u"ExpandVars", &T::GetExpandVars, &T::SetExpandVars).Default(true);
  b.Enum<TQLSortType>(u"SortType", &T::GetSortType, &T::SetSortType).Default(stNatural);
  b.Bool(u"Ascending", &T::GetAscending, &T::SetAscending).Default(true);
  b.String(u"OutVariable", &T::GetOutVariable, &T::SetOutVariable).TypeName(u"TVariableName");
}

const TQLActionTypeInfo& TQLSortAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Sort Text List", String(), false};
  return info;
}

// The description holds the output variable as %Name%, which expansion would replace with the
// variable's value in the log title.
TQLSortAction::TQLSortAction() { SetExpandActionLogTitle(false); }

void TQLSortAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  // Each entry is the property name, an equals sign and the label to show, so the left side must
  // match the names registered in the class definition.
  AddLines(alias,
           {u"FileName=FileName", u"UseFile=Use Input File", u"SourceText=Source Text", u"ExpandVars=Expand Variables",
            u"SortType=Sort Method", u"Ascending=Ascending Order", u"OutVariable=Variable"});
}

void TQLSortAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  AddLines(desc,
           {u"FileName=Specify the name of a text file to read",
            u"UseFile=Check this option to read from a text file, otherwise enter text to sort in Source Text",
            u"SourceText=The text list to sort", u"ExpandVars=Check this option to expand variables in the source text",
            u"SortType=Choose the sorting algorithm.  Natural sorts like Explorer.",
            u"Ascending=Check this to sort in ascending order, otherwise sort in descending order.",
            u"OutVariable=Specify the variable to write the resultant sorted text to"});
}

bool TQLSortAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  // A file name is required only when the file is the input. An empty source text is no error,
  // since it sorts to an empty list.
  if (FUseFile && FFileName.empty()) {
    error->AddError(u"FileName", u"Input file not specified", nullptr);
    ok = false;
  }
  if (FOutVariable.empty()) {
    error->AddError(u"Variable", u"Output variable not specified", nullptr);
    ok = false;
  }
  return ok;
}

String TQLSortAction::MethodText() const {
  // Direction means nothing for a shuffle, so Ascending is left out of the text.
  if (FSortType == stRandom) return u"randomly";
  String text = FAscending ? u"in ascending" : u"in descending";
  switch (FSortType) {
    case stNatural: return text + u" natural order";
    case stASCII: return text + u" ASCII order";
    // Any other value reads as case sensitive, matching Execute, which falls back to CompareStr in
    // the same way.
    default: return text + u" case sensitive ASCII order";
  }
}

String TQLSortAction::GetFormattedDescription() const {
  // With the defaults and the variable Sorted this reads "Sort text list in ascending natural
  // order, output to %Sorted%".
  return u"Sort " + (FUseFile ? u"file [" + FFileName + u"] " : String(u"text list ")) + MethodText() +
         u", output to %" + FOutVariable + u"%";
}

bool TQLSortAction::Execute() {
  // Tested before any input is read, since the result would have nowhere to go.
  if (FOutVariable.empty()) {
    LogError(u"Output variable not set");
    return false;
  }
  std::vector<String> lines;
  if (FUseFile) {
    String file;
    if (!TryExpandExpression(u"FileName", FFileName, file, true)) return false;
    try {
      lines = ListLines(ReadTextFile(ToPath(file), TDetect::MarkOnly).Text);
    } catch (const std::exception& e) {
      LogError(MessageOf(e));
      return false;
    }
    LogInfo(u"Loaded text from " + file + u", " + IntToStr(static_cast<int64_t>(lines.size())) + u" lines found");
  } else {
    String text = FSourceText;
    // Expansion comes before splitting, so a variable that holds several lines adds several
    // entries to the sort.
    if (FExpandVars && !TryExpandExpression(u"Source Text", FSourceText, text, true)) return false;
    lines = ListLines(text);
    LogInfo(u"Loaded text, " + IntToStr(static_cast<int64_t>(lines.size())) + u" lines found");
  }
  if (FSortType == stRandom) {
    const auto uptime =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    // Uptime in milliseconds plus the line count seeds the generator, so repeated runs normally
    // give different orders.
    std::mt19937 random(static_cast<uint32_t>(lines.size() + static_cast<size_t>(uptime.count())));
    // A Fisher-Yates shuffle from the end: each place swaps with one at or below it, itself
    // included, which makes all orders equally likely. The test runs before the decrement takes
    // effect in the body, so three lines visit i = 2 and 1, and an empty or single-line list never
    // enters the loop.
    for (size_t i = lines.size(); i-- > 1;) {
      std::uniform_int_distribution<size_t> pick(0, i);
      std::swap(lines[i], lines[pick(random)]);
    }
  } else {
    // CompareText ignores case and CompareStr does not; that is the whole difference between the
    // two ASCII methods.
    int (*compare)(StringView, StringView) = FSortType == stNatural ? &NaturalCompare
                                             : FSortType == stASCII ? &CompareText
                                                                    : &CompareStr;
    const bool ascending = FAscending;
    // Descending swaps the operands instead of negating the result: equal lines must compare false
    // both ways, or std::sort has undefined behaviour. The sort is not stable, so under
    // CompareText "A" and "a" may come out in either order.
    std::sort(lines.begin(), lines.end(),
              [&](const String& a, const String& b) { return ascending ? compare(a, b) < 0 : compare(b, a) < 0; });
  }
  // Reached for an empty list too, so the variable is still set and the action succeeds.
  SetVariable(FOutVariable, Variant(JoinLines(lines)));
  LogSuccess(u"Text sorted " + MethodText());
  return true;
}

// ---- get text at index ------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLTextGetLineAction, TQLAction) {
  using T = TQLTextGetLineAction;
  b.SerializeAs(u"action.textlist.getline");
  b.Bool(u"UseFile", &T::GetUseFile, &T::SetUseFile).Default(false);
  b.String(u"FileName", &T::GetFileName, &T::SetFileName);
  b.String(u"SourceText", &T::GetSourceText, &T::SetSourceText);
  b.Bool(u"ExpandVars", &T::GetExpandVars, &T::SetExpandVars).Default(true);
  b.Enum<TQLLine>(u"LineToGet", &T::GetLineToGet, &T::SetLineToGet).Default(tlFirst);
  // Counted from zero, and used only when LineToGet is tlIndex.
  b.Integer(u"LineIndex", &T::GetLineIndex, &T::SetLineIndex).Default(0);
  b.Enum<TQLLineSep>(u"LineSepType", &T::GetLineSepType, &T::SetLineSepType).Default(tlsCRLF);
  // Used only when LineSepType is tlsCustom.
  b.Char(u"CustomLineSepChar", &T::GetCustomLineSepChar, &T::SetCustomLineSepChar).Default(u',');
  b.String(u"OutVariable", &T::GetOutVariable, &T::SetOutVariable).TypeName(u"TVariableName");
}

const TQLActionTypeInfo& TQLTextGetLineAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Get Text At Index", String(), false};
  return info;
}

TQLTextGetLineAction::TQLTextGetLineAction() { SetExpandActionLogTitle(false); }

void TQLTextGetLineAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  AddLines(alias, {u"FileName=Filename", u"UseFile=Use Input File", u"SourceText=Source Text",
                   u"ExpandVars=Expand Variables", u"OutVariable=Variable", u"LineToGet=Line To Get",
                   u"LineIndex=Line Index", u"LineSepType=Seperator Type", u"CustomLineSepChar=Custom Seperator Char"});
}

void TQLTextGetLineAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  AddLines(desc, {u"FileName=Specify the name of a text file to read",
                  u"ExpandVars=Check this option to expand variables in the source text",
                  u"LineToGet=The line type of return. Allows for getting the first, last or a specific index line.",
                  u"LineIndex=The index line to return if index line type is choosen.",
                  u"LineSepType=The type of seperator to use to determine a line has been counted in the list.",
                  u"CustomLineSepChar=The custom seperator character to use to determine a line has been counted."});
}

bool TQLTextGetLineAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  if (FUseFile && FFileName.empty()) {
    error->AddError(u"FileName", u"Input file not specified", nullptr);
    ok = false;
  }
  if (FOutVariable.empty()) {
    error->AddError(u"Variable", u"Output variable not specified", nullptr);
    ok = false;
  }
  return ok;
}

String TQLTextGetLineAction::ItemName() const {
  // The name serves the description, the log and the error text alike, so these agree on which
  // item was meant.
  switch (FLineToGet) {
    case tlFirst: return u"First";
    case tlIndex: return u"Index " + IntToStr(FLineIndex);
    default: return u"Last";
  }
}

String TQLTextGetLineAction::GetFormattedDescription() const {
  // The doubled percent signs print as single ones: index 2 into Line reads "Get [Index 2] from
  // [text list], output to [%Line%]".
  return Format(u"Get [%s] from [%s], output to [%%%s%%]", ItemName(), FUseFile ? FFileName : String(u"text list"),
                FOutVariable);
}

bool TQLTextGetLineAction::Execute() {
  if (FOutVariable.empty()) {
    LogError(u"Output variable not set");
    return false;
  }
  String separator;
  switch (FLineSepType) {
    case tlsCRLF: separator = u"\r\n"; break;
    case tlsCR: separator = u"\r"; break;
    case tlsLF: separator = u"\n"; break;
    case tlsTab: separator = u"\t"; break;
    case tlsCustom: separator = String(1, FCustomLineSepChar); break;
  }
  String text;
  if (FUseFile) {
    String file;
    if (!TryExpandExpression(u"FileName", FFileName, file, true)) return false;
    try {
      text = ReadTextFile(ToPath(file), TDetect::Bytes).Text;
    } catch (const std::exception& e) {
      LogError(u"Unable to load [" + file + u"]. Error that occurred [" + MessageOf(e) + u"]");
      return false;
    }
    LogInfo(u"Loaded text from [" + file + u"].");
  } else {
    text = FSourceText;
    LogInfo(u"Loaded text.");
  }
  // Looks at the text before expansion. A text that only becomes empty by expanding passes here
  // and fails at the empty item test below.
  if (text.empty()) {
    LogError(Format(u"Unable to read line [%s]. No text was provided.", ItemName()));
    return false;
  }
  if (FExpandVars) {
    // The copy keeps the input apart from text, which receives the expanded result. Unlike the
    // sort action, this also expands text that came from a file.
    const String raw = text;
    if (!TryExpandExpression(u"Source Text", raw, text, true)) return false;
  }
  // Closing the last item makes the number of separators equal the number of items. "a,b,c"
  // becomes "a,b,c,", while "a,b," stays as it is.
  text = StrEnsureLast(text, separator);
  // Zero-based item number. For the last item of "a,b,c," the count is 3, so k is 2. FLineIndex is
  // taken as given, with no range check here.
  const int k = FLineToGet == tlFirst ? 0 : FLineToGet == tlIndex ? FLineIndex : StrCountSubStr(text, separator) - 1;
  const String item = StrEnsureLastIsnt(StrBetween(text, separator, separator, k, 1, false), separator);
  // An item that exists but is blank counts as not found, so index 1 of "a,,c" fails the action.
  // Every failure returns before SetVariable, leaving the variable's earlier value in place.
  if (item.empty()) {
    LogError(u"Not text was found at index [" + IntToStr(k) + u"]");
    return false;
  }
  SetVariable(FOutVariable, Variant(item));
  LogSuccess(u"Text at [" + ItemName() + u"] position is [" + item + u"]");
  return true;
}

}  // namespace ql::filepack
