// The action output monitor.
#include "core/actions/OutputMonitor.h"

#include <mutex>

#include "core/appservices/ioc/IoC.h"
#include "core/foundation/RegularExpression.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Monitoring stays off for the action while the monitor sends messages of its own.
class TSuspendedMonitoring {
 public:
  // A null action is accepted here and in the destructor. Suspend and resume are paired by scope,
  // so monitoring does not stay off after an early return or an exception.
  explicit TSuspendedMonitoring(const IQLActionPtr& action) : FAction(action) {
    if (FAction) FAction->SuspendMonitoring();
  }
  ~TSuspendedMonitoring() {
    if (FAction) FAction->ResumeMonitoring();
  }
  TSuspendedMonitoring(const TSuspendedMonitoring&) = delete;
  TSuspendedMonitoring& operator=(const TSuspendedMonitoring&) = delete;

 private:
  IQLActionPtr FAction;
};

String Quoted(const String& text) { return u"\"" + text + u"\""; }

}  // namespace

// The names are the stored form, and StoredPropertiesAndRegistrations checks them in this order.
// The defaults repeat the member initialisers in the header, so change both together.
QL_DEFINE_CLASS(TQLActionOutputMonitor, TSerializableObject) {
  using T = TQLActionOutputMonitor;
  b.SerializeAs(u"action.outputmonitor").Implements<IQLActionOutputMonitor>();
  b.Enum<TMonitorMatchMode>(u"MatchMode", &T::GetMatchMode, &T::SetMatchMode).Default(mmString);
  b.Enum<TMonitorBehaviour>(u"Behaviour", &T::GetBehaviour, &T::SetBehaviour).Default(mbFailIfFound);
  b.String(u"MatchString", &T::GetMatchString, &T::SetMatchString);
  b.Bool(u"CaseSensitive", &T::GetCaseSensitive, &T::SetCaseSensitive).Default(false);
  b.Bool(u"WholeWords", &T::GetWholeWords, &T::SetWholeWords).Default(false);
  b.String(u"VariableName", &T::GetVariableName, &T::SetVariableName).TypeName(u"TVariableName");
}

TQLActionOutputMonitor::TQLActionOutputMonitor() = default;
TQLActionOutputMonitor::~TQLActionOutputMonitor() = default;

// Dropping FRegex makes the next message build the pattern anew. That is how a changed case or
// whole-word setting takes effect, since MonitorOutput itself compares just the expanded text.
// Clearing FErrorText switches monitoring on again after a failure.
void TQLActionOutputMonitor::Reset() {
  FMatchCount = 0;
  FCaptured.clear();
  FErrorText.clear();
  FExpanded.clear();
  FPattern.clear();
  FRegex.reset();
}

// Turns the expanded match text into one regular expression, whichever the mode. In mmString the
// text is escaped, so the dot of a.b matches a dot and not the x of axb; in mmRegex it is taken as
// it is.
void TQLActionOutputMonitor::RebuildPattern(const String& expanded) {
  FExpanded = expanded;
  switch (FMatchMode) {
    case mmString: FPattern = RegEx::Escape(expanded, false); break;
    case mmWildcard: FPattern = RegEx::Escape(expanded, true); break;
    case mmRegex: FPattern = expanded; break;
  }
  // Word boundaries go round the escaped text: with a.b the line "x a.b y" matches, but "xa.by"
  // does not, as the x and the y touch the text. A regular expression has to bring its own
  // boundaries.
  if (FWholeWords && FMatchMode != mmRegex) FPattern = u"\\b" + FPattern + u"\\b";
  // The old object goes first: if the new pattern is bad and the call below throws, no regex of an
  // earlier text is left beside the new FExpanded.
  FRegex.reset();
  FRegex = RegEx::NewRegularExpression(FPattern, FCaseSensitive ? RegExOptions() : RegExOption::IgnoreCase);
}

// The sender's tag is overwritten on entry, so a warning comes out as information unless
// MonitorLine sets another tag. Exceptions caught here do not reach the sender: their text waits
// in FErrorText for GetResult, and until Reset the later messages pass through unjudged.
void TQLActionOutputMonitor::MonitorOutput(const IQLActionPtr& action, const TActionExpandFunc& expand, String& text,
                                           TStatusTag& statusTag, bool& suppress) {
  statusTag = TStatusTag::Information;
  suppress = false;
  if (!FErrorText.empty()) return;
  try {
    const String expanded = expand ? expand(FMatchString, true) : FMatchString;
    // Expansion runs for each message because a variable may change between two of them; the regex
    // is rebuilt just when the result differs. The null test covers the first message after a
    // reset.
    if (expanded != FExpanded || !FRegex) RebuildPattern(expanded);
    if (text.find(kCrLf) == String::npos) {
      MonitorLine(action, text, statusTag, suppress);
      return;
    }
    // Every line is judged on its own; the lines share one severity.
    TStatusTag shared = TStatusTag::Information;
    String kept;
    bool anyKept = false;
    size_t start = 0;
    // The test on start keeps a closing line break from producing an extra empty line. For
    // "a\r\nb" the ends are 1 and 4 and start goes 0, 3, 6, which leaves the loop.
    while (start < text.size()) {
      size_t end = text.find(kCrLf, start);
      if (end == String::npos) end = text.size();
      const String line = text.substr(start, end - start);
      bool hidden = false;
      // hidden starts fresh for each line while shared carries over. Under mbFailIfFound a plain
      // line leaves an earlier Error standing; under mbFailIfNotFound each non-empty line sets the
      // tag, so the last one decides.
      MonitorLine(action, line, shared, hidden);
      if (!hidden) {
        kept += line + kCrLf;
        anyKept = true;
      }
      start = end + 2;
    }
    // A message of several lines ends in a line break even if it came without one. As text is
    // assigned after the loop, it is still whole if a line throws.
    text = kept;
    suppress = !anyKept;
    statusTag = shared;
  } catch (const Exception& e) {
    FErrorText = e.Message();
  } catch (const std::exception& e) {
    FErrorText = FromUtf8(e.what());
  }
}

void TQLActionOutputMonitor::MonitorLine(const IQLActionPtr& action, const String& line, TStatusTag& statusTag,
                                         bool& suppress) {
  if (line.empty()) return;
  const std::shared_ptr<IMatchCollection> matches = FRegex->Matches(line);
  const int count = matches ? matches->Count() : 0;
  if (count == 0) {
    switch (FBehaviour) {
      case mbFailIfNotFound: statusTag = TStatusTag::Error; break;
      case mbSucceedIfNotFound: statusTag = TStatusTag::Success; break;
      case mbSuppress: suppress = false; break;
      case mbSuppressNonMatching: suppress = true; break;
      default: break;
    }
    return;
  }
  // Counts matches, not lines: v\d on "v1 and v2" adds 2. GetResult takes a value above zero as
  // found.
  FMatchCount += count;
  switch (FBehaviour) {
    case mbFailIfFound:
    case mbSucceedIfNotFound: statusTag = TStatusTag::Error; break;
    case mbFailIfNotFound:
    case mbSucceedIfFound: statusTag = TStatusTag::Success; break;
    case mbSuppress: suppress = true; break;
    case mbSuppressNonMatching: suppress = false; break;
    case mbTerminateIfFound:
      if (FTerminateFailed) {
        statusTag = TStatusTag::Error;
        break;
      }
      {
        // The line goes out once, as an error, before the action is cut short.
        TSuspendedMonitoring suspended(action);
        suppress = true;
        action->SendMessage(line, TStatusTag::Error);
        if (action->GetCanTerminate()) {
          action->TerminateAction();
        } else {
          action->SendMessage(u"Output Monitor Error : Cannot terminate this action.", TStatusTag::Error);
          FTerminateFailed = true;
        }
      }
      break;
    case mbFirstMatchToVariable:
      statusTag = TStatusTag::Information;
      // An empty FCaptured stands for nothing captured yet. Outside mmRegex the whole line is
      // taken, not just the matching part.
      if (FCaptured.empty()) FCaptured = FMatchMode == mmRegex ? matches->Item(0)->Value() : line;
      break;
    case mbLastMatchToVariable:
      statusTag = TStatusTag::Information;
      FCaptured = FMatchMode == mmRegex ? matches->Item(count - 1)->Value() : line;
      break;
    case mbAllMatchesToVariable:
      statusTag = TStatusTag::Information;
      if (FMatchMode == mmRegex) {
        for (int i = 0; i < count; ++i) {
          if (!FCaptured.empty()) FCaptured += kCrLf;
          FCaptured += matches->Item(i)->Value();
        }
      } else {
        if (!FCaptured.empty()) FCaptured += kCrLf;
        FCaptured += line;
      }
      break;
    case mbMatchCountToVariable:
      statusTag = TStatusTag::Information;
      FCaptured = IntToStr(FMatchCount);
      break;
  }
}

bool TQLActionOutputMonitor::GetResult(bool actionResult, const IQLActionPtr& action) {
  // The verdict texts quote the match string, so they must not be monitored themselves.
  TSuspendedMonitoring suspended(action);
  // A failure of the monitor fails the attempt even if the action succeeded, whatever the
  // behaviour.
  if (!FErrorText.empty()) {
    action->SendMessage(u"Output Monitor : An error occurred while monitoring output : " + FErrorText,
                        TStatusTag::Error);
    return false;
  }
  const bool matched = FMatchCount > 0;
  const String match = Quoted(FMatchString);
  switch (FBehaviour) {
    case mbFailIfFound:
      // Leaving the switch hands back the action's own result, so a text that was not found cannot
      // turn a failed action into a success here.
      if (!matched) break;
      action->SendMessage(u"Output Monitor : Failing because " + match + u" found.", TStatusTag::Error);
      return false;
    case mbFailIfNotFound:
      if (matched) break;
      action->SendMessage(u"Output Monitor : Failing because " + match + u" not found.", TStatusTag::Error);
      return false;
    case mbSucceedIfFound:
      if (!matched) break;
      action->SendMessage(u"Output Monitor : Succeeding because " + match + u" found", TStatusTag::Success);
      return true;
    case mbSucceedIfNotFound:
      if (matched) break;
      action->SendMessage(u"Output Monitor : Succeeding because " + match + u" not found", TStatusTag::Success);
      return true;
    case mbTerminateIfFound:
      if (!matched) break;
      if (FTerminateFailed)
        action->SendMessage(u"Output Monitor : Failing because " + match + u" found. Unable to terminate action.",
                            TStatusTag::Error);
      else
        action->SendMessage(u"Ouptut Monitor : Terminated because " + match + u" found.", TStatusTag::Error);
      return false;
    case mbFirstMatchToVariable:
    case mbLastMatchToVariable:
      // With no match the variable keeps its old value, unlike the count below, which is written
      // even when it is 0.
      if (!matched) break;
      action->SendMessage(u"Output Monitor : Matching string for " + match + u" written to variable " + FVariableName,
                          TStatusTag::Information);
      action->SetVariable(FVariableName, Variant(FCaptured));
      break;
    case mbAllMatchesToVariable:
      if (!matched) break;
      action->SendMessage(u"Output Monitor : " + IntToStr(FMatchCount) + u" matches for " + match +
                              u" written to variable " + FVariableName,
                          TStatusTag::Information);
      action->SetVariable(FVariableName, Variant(FCaptured));
      break;
    case mbMatchCountToVariable:
      action->SendMessage(u"Output Monitor : " + IntToStr(FMatchCount) + u" matches for " + match +
                              u". Count written to variable " + FVariableName,
                          TStatusTag::Information);
      action->SetVariable(FVariableName, Variant(FMatchCount));
      break;
    default: break;
  }
  return actionResult;
}

void RegisterOutputMonitorTypes() {
  static std::once_flag once;
  std::call_once(once, [] { TSerializationRegistry::RegisterClass(TQLActionOutputMonitor::StaticClassInfo()); });
  static TIoCOnceFlag iocOnce;
  iocOnce.Run([] { TCoreIoCRegister::RegisterType<IQLActionOutputMonitor, TQLActionOutputMonitor>(false); });
}

}  // namespace ql
