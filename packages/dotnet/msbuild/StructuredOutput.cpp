// The MSBuild output reader.
#include "packages/dotnet/msbuild/StructuredOutput.h"

#include "core/foundation/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

// The code of a tagged line: the two characters as a decimal number ("-5" and " 5" read as the
// run-time library reads them), 0 when they are none.
int TagCode(StringView code) {
  int value = 0;
  // Reads both characters unchecked, so the caller must pass exactly two; ProcessLine does so
  // after its length test.
  if (code[0] >= u'0' && code[0] <= u'9' && code[1] >= u'0' && code[1] <= u'9')
    return (code[0] - u'0') * 10 + code[1] - u'0';
  return TryStrToInt(String(code), value) ? value : 0;
}

// The number in front of the word at `at`: the text up to the character before it, trimmed.
int CountBefore(StringView line, size_t at) {
  // Without this, `at - 1` would wrap for a line that begins with the word. For "3 Warning(s)"
  // `at` is 2 and the text left is "3".
  if (at < 1) return 0;
  int value = 0;
  return TryStrToInt(Trim(String(line.substr(0, at - 1))), value) ? value : 0;
}

}  // namespace

// Call it before each run: the counts only grow otherwise, and the mode decides how ProcessOutput
// reads every line.
void TQLMSBuildStructuredOutputHelper::Start(const String& expandedBuildFile, bool structured) {
  FErrorCount = 0;
  FWarningCount = 0;
  FStructured = structured;
  FBuildFile = expandedBuildFile;
}

// "|11|w1" gives code 11 and payload "w1". A line without this frame is shown unchanged as
// information, so ordinary text among the tagged lines is not lost.
void TQLMSBuildStructuredOutputHelper::ProcessLine(StringView line) {
  if (line.size() < 4 || line[0] != u'|' || line[3] != u'|') {
    FOwner.OutputMessage(String(line), TStatusTag::Information);
    return;
  }
  const int code = TagCode(line.substr(1, 2));
  const String payload(line.substr(4));
  switch (code) {
    case 10:
    case 22:
    case 23:
    case 24: FOwner.OutputMessage(payload, TStatusTag::Information); return;
    case 11:
      FWarningCount = AddCount(FWarningCount, 1);
      FOwner.OutputMessage(payload, TStatusTag::Warning);
      return;
    case 12:
      FErrorCount = AddCount(FErrorCount, 1);
      FOwner.OutputMessage(payload, TStatusTag::Error);
      return;
    case 13:
    case 14:
    // No depth is kept here: groups nest and close purely as the tags arrive.
    case 15: FOwner.OpenGroup(payload); return;
    case 16: FOwner.CloseGroup(TStatusTag::Success); return;
    case 17: FOwner.CloseGroup(TStatusTag::Error); return;
    case 18:
    case 21:
      // The message goes out before the close, so that it still belongs to the group that failed.
      FOwner.OutputMessage(payload, TStatusTag::Information);
      FOwner.CloseGroup(TStatusTag::Error);
      return;
    case 19:
    case 20:
      if (!payload.empty()) FOwner.OutputMessage(payload, TStatusTag::Information);
      FOwner.CloseGroup(TStatusTag::Success);
      return;
    default: break;
  }
  // Codes 1 to 9 and negative ones are dropped silently. 0 goes on to the warning, because it also
  // stands for a tag that is not a number.
  if (code != 0 && code < 10) return;
  FOwner.OutputMessage(u"WARNING : This message was marked with unknown logging tag " + String(line.substr(1, 2)),
                       TStatusTag::Warning);
  FOwner.OutputMessage(payload, TStatusTag::Warning);
}

// Sends nothing to the sink. The two tests are independent, so one line may feed both counts.
void TQLMSBuildStructuredOutputHelper::CheckForErrorsAndWarnings(StringView line) {
  if (const size_t at = line.find(u"Warning(s)"); at != StringView::npos)
    FWarningCount = AddCount(FWarningCount, CountBefore(line, at));
  if (const size_t at = line.find(u"Error(s)"); at != StringView::npos)
    FErrorCount = AddCount(FErrorCount, CountBefore(line, at));
}

// Nothing is carried over between calls: a line cut across two batches would be read as two lines,
// so a batch must hold whole lines.
void TQLMSBuildStructuredOutputHelper::ProcessOutput(StringView text) {
  SplitStr(text, [this](StringView line) {
    if (FStructured)
      ProcessLine(line);
    else
      CheckForErrorsAndWarnings(line);
  });
}

String TQLMSBuildStructuredOutputHelper::GetLoggerAssembly(TMSBuildVersion version) {
  switch (version) {
    case v2:
    case v3: return u"Quillon.MSBuild.Logging.v2.0.dll";
    case v35: return u"Quillon.MSBuild.Logging.v3.5.dll";
    case vUnknown: return String();
    // Covers v4 and all later versions up to v18.
    default: return u"Quillon.MSBuild.Logging.v4.0.dll";
  }
}

}  // namespace ql::dotnetpack
