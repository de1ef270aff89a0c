// Printing the build's messages as lines, with colours and a progress line on a terminal.
#include "hosts/qlrun/ConsoleOutput.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Format.h"
#include "core/appservices/commandline/Utils.h"
#include "core/foundation/SecretValues.h"
#include "core/foundation/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace ql::qlrun {

namespace {

// What an action says when a stop reaches it.
constexpr StringView kStopSignalled = u"Stop signalled.";

// How deep the running actions are kept; far more than projects nest.
constexpr size_t kRunningKept = 512;

const char* SeverityName(TSeverity severity) {
  switch (severity) {
    case TSeverity::Info: return "INFO   ";
    case TSeverity::Success: return "SUCCESS";
    case TSeverity::Warning: return "WARNING";
    case TSeverity::Error: return "ERROR  ";
    case TSeverity::Debug: return "DEBUG  ";
  }
  return "INFO   ";
}

const char* SeverityColour(TSeverity severity) {
  switch (severity) {
    case TSeverity::Success: return "\033[32m";
    case TSeverity::Warning: return "\033[33m";
    case TSeverity::Error: return "\033[31m";
    case TSeverity::Debug: return "\033[2m";
    case TSeverity::Info: break;
  }
  return "";
}

TSeverity SeverityOf(TStatusTag tag) {
  switch (tag) {
    case TStatusTag::Success: return TSeverity::Success;
    case TStatusTag::Warning: return TSeverity::Warning;
    case TStatusTag::Error: return TSeverity::Error;
    case TStatusTag::Debug: return TSeverity::Debug;
    case TStatusTag::Information: break;
  }
  return TSeverity::Info;
}

// The lines of a message text, as the records count them.
std::vector<StringView> LinesOf(const String& text) {
  std::vector<StringView> lines;
  ForEachLine(text, [&lines](StringView line) { lines.push_back(line); });
  return lines;
}

size_t LineCount(const String& text) {
  size_t count = 0;
  ForEachLine(text, [&count](StringView) { ++count; });
  return count;
}

// A title or the progress line holds no line break: its parts are joined.
std::string OneLine(const String& text) {
  String flat;
  flat.reserve(text.size());
  bool first = true;
  ForEachLine(text, [&](StringView line) {
    if (!first) flat += u" | ";
    flat += line;
    first = false;
  });
  return ToUtf8(flat);
}

std::string ClockTime(TDateTime when) {
  double fraction = when - std::floor(when);
  long ms = std::lround(fraction * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
  return text;
}

TDateTime LocalNow() {
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  return (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

const String& TitleOf(const TCoreActionStartMessage& m) {
  if (!m.ActionLogTitle.empty()) return m.ActionLogTitle;
  if (!m.ActionDescription.empty()) return m.ActionDescription;
  return m.ActionName;
}

// " in 1.25 s, 0 errors, 1 warning" for a build that took that many seconds; the errors of
// actions whose errors are ignored are told apart (" 3 errors ignored"), and "0 errors" goes
// where only those were printed.
String Summary(double seconds, bool ranNothing, int errors, int ignored, int warnings) {
  char text[160];
  const auto plural = [](int n) { return n == 1 ? "" : "s"; };
  char errorPart[64] = "";
  if (errors > 0 || ignored == 0) std::snprintf(errorPart, sizeof errorPart, " %d error%s,", errors, plural(errors));
  char ignoredPart[64] = "";
  if (ignored > 0) std::snprintf(ignoredPart, sizeof ignoredPart, " %d error%s ignored,", ignored, plural(ignored));
  std::snprintf(text, sizeof text, " in %.2f s,%s%s%s %d warning%s", seconds > 0 ? seconds : 0.0,
                ranNothing ? " no action ran," : "", errorPart, ignoredPart, warnings, plural(warnings));
  return FromUtf8(text);
}

bool IsPipe(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

// Lines kept back up to this size go out in one write.
constexpr size_t kWriteBlock = 64 * 1024;

}  // namespace

TConsoleSettings DetectConsole(TVerbosity verbosity) {
  TConsoleSettings settings;
  settings.Verbosity = verbosity;
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  const char* noColour = std::getenv("NO_COLOR");
  settings.Colour = terminal && !(noColour && *noColour);
  settings.Progress = terminal;
  return settings;
}

TConsoleOutput::TConsoleOutput(TConsoleSettings settings, TConsoleWriter& out, int fd)
    : FSettings(settings), FOut(out), FFd(fd), FOnPipe(IsPipe(fd)) {
  OnMessage<TCoreBuildStartMessage>([this](const TCoreBuildStartMessage& m) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FBuildStarted = m.MessageDateTime;
      FBuildStartSeen = true;
    }
    Line(TSeverity::Info, String(), u"Build started : " + m.ProjectFile, m.MessageDateTime);
  });
  OnMessage<TCoreBuildEndMessage>([this](const TCoreBuildEndMessage& m) {
    // The closing line: the result, how long it took and what went wrong on the way.
    String tail;
    {
      std::lock_guard<std::mutex> lock(FLock);
      // A build that starts nothing sends no start record: its time is qlrun's own.
      const double seconds = FBuildStartSeen
                                 ? (m.MessageDateTime - FBuildStarted) * 86400.0
                                 : std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
      tail = Summary(seconds, FActionsStarted == 0, FErrors, FIgnoredErrors, FWarnings);
    }
    if (m.BuildStopped)
      Line(TSeverity::Warning, String(), u"Build stopped" + tail, m.MessageDateTime, false);
    else if (m.BuildResult)
      Line(TSeverity::Success, String(), u"Build succeeded" + tail, m.MessageDateTime);
    else
      Line(TSeverity::Error, String(), u"Build failed" + tail, m.MessageDateTime, false);
    std::lock_guard<std::mutex> lock(FLock);
    FBuildEndSeen = true;
    FBuildEnded.notify_all();
  });
  OnMessage<TCoreActionListStartMessage>([this](const TCoreActionListStartMessage& m) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FCurrentTarget = m.ActionListName;
      ForgetCurrentActionLocked();
    }
    Line(TSeverity::Info, String(), u"Target started : " + m.ActionListName, m.MessageDateTime);
  });
  OnMessage<TCoreActionListEndMessage>([this](const TCoreActionListEndMessage& m) {
    if (m.ActionListResult)
      Line(TSeverity::Info, String(), u"Target finished : " + m.ActionListName, m.MessageDateTime);
    else
      Line(TSeverity::Error, String(), u"Target failed : " + m.ActionListName, m.MessageDateTime, false);
  });
  OnMessage<TCoreTargetStatusMessage>([this](const TCoreTargetStatusMessage& m) {
    Line(SeverityOf(m.Status), String(), m.MessageText, m.MessageDateTime);
  });
  OnMessage<TCoreActionStartMessage>([this](const TCoreActionStartMessage& m) {
    const String& title = TitleOf(m);
    {
      std::lock_guard<std::mutex> lock(FLock);
      RememberTitleLocked(m.ActionID, title);
      if (!m.ActionHidden) ++FActionsStarted;
      // What an action inside one that ignores errors reports is ignored with it.
      const TRunningAction* parent = RunningLocked(m.ParentActionID);
      const bool ignoring = m.IgnoreErrors || (parent && parent->Ignoring);
      // Records a quiet run does not get (children-done ones) leave entries behind: the oldest go.
      if (FRunning.size() >= kRunningKept) FRunning.erase(FRunning.begin(), FRunning.begin() + kRunningKept / 2);
      FRunning.push_back({m.ActionID, FErrors + FIgnoredErrors, ignoring, false});
    }
    if (m.ActionHidden) return;
    // A catch or else block learns only as it runs whether it is passed over: its line waits for
    // the next one, and goes if the block ends skipped.
    if (m.ActionType == atElseAction || m.ActionType == atCatchAction) {
      std::lock_guard<std::mutex> lock(FLock);
      FlushPendingLocked();
      FPendingRunning = true;
      FPendingID = m.ActionID.Get();
      FPendingTitle = title;
      FPendingWhen = m.MessageDateTime;
      return;
    }
    Line(TSeverity::Info, title, u"Running", m.MessageDateTime);
  });
  OnMessage<TCoreActionStartMessageGroupMessage>([this](const TCoreActionStartMessageGroupMessage& m) {
    // A group of an action's messages, such as the program it runs, is named by its first line.
    if (m.ActionHidden || m.MessageGroupType != gtMessages || m.MessageGroupName.empty()) return;
    ActionLine(SeverityOf(m.Status), m.ActionID, m.MessageGroupName, m.MessageDateTime);
  });
  OnMessage<TCoreActionEndMessage>([this](const TCoreActionEndMessage& m) {
    if (m.ActionHidden) return;
    if (m.ActionStatus == bsCompletedSkipped) {
      std::lock_guard<std::mutex> lock(FLock);
      if (FPendingRunning && SameUnits(m.ActionID, FPendingID)) {
        FPendingRunning = false;
        return;
      }
    }
    if (m.ActionStatus == bsError || m.ActionStatus == bsErrorIgnored) {
      // "Failed" and "Failed (ignored)" sum a failure up: they count only when no error line of the
      // action (or of the actions inside it) told its cause, as one error (ignored or not).
      bool noCause = false;
      bool saidFailed = false;
      {
        std::lock_guard<std::mutex> lock(FLock);
        const TRunningAction* running = RunningLocked(m.ActionID);
        noCause = !running || running->ErrorsAtStart == FErrors + FIgnoredErrors;
        saidFailed = running && running->SaidFailed;
      }
      if (m.ActionStatus == bsError) {
        // An action whose own last error was "Failed" is not said to have failed twice.
        if (!saidFailed) ActionLine(TSeverity::Error, m.ActionID, u"Failed", m.MessageDateTime, noCause);
      } else {
        ActionLine(TSeverity::Warning, m.ActionID, u"Failed (ignored)", m.MessageDateTime, false);
        if (noCause) {
          std::lock_guard<std::mutex> lock(FLock);
          ++FIgnoredErrors;
        }
      }
    } else
      ActionLine(TSeverity::Debug, m.ActionID, u"Done", m.MessageDateTime);
  });
  OnMessage<TCoreActionStatusMessage>([this](const TCoreActionStatusMessage& m) {
    const TSeverity severity = SeverityOf(m.Status);
    if (m.MessageText == kStopSignalled) {
      // Every action the stop reaches says it: the build's first one tells, as a notice.
      {
        std::lock_guard<std::mutex> lock(FLock);
        if (FStopSaid) return;
        FStopSaid = true;
      }
      return ActionLine(TSeverity::Warning, m.ActionID, m.MessageText, m.MessageDateTime, false);
    }
    if (severity == TSeverity::Error) {
      std::lock_guard<std::mutex> lock(FLock);
      for (auto at = FRunning.rbegin(); at != FRunning.rend(); ++at)
        if (at->ID == m.ActionID) {
          at->SaidFailed = m.MessageText == u"Failed";
          break;
        }
    }
    // What a program writes to stderr arrives as errors; it is the program's output, and whether
    // the program failed is said by the action's own lines.
    const bool output = severity == TSeverity::Error && m.ProgramOutput;
    // The lines the action read as errors or warnings show as such, the rest as the record says.
    if (m.RecognisedLines && !m.RecognisedLines->empty())
      return RecognisedLines(m, output ? TSeverity::Info : severity, !output);
    if (output) return ActionLine(TSeverity::Info, m.ActionID, m.MessageText, m.MessageDateTime, false);
    // Errors say where their action stands in the project file, as a compiler's do.
    if (severity == TSeverity::Error && FErrorPlace && m.Place.Known()) {
      const String place = FErrorPlace(m.Place);
      if (!place.empty()) return ActionLine(severity, m.ActionID, place + m.MessageText, m.MessageDateTime);
    }
    ActionLine(severity, m.ActionID, m.MessageText, m.MessageDateTime);
  });
  OnMessage<TCoreMetricsDataMessage>([this](const TCoreMetricsDataMessage& m) {
    // An action's figures (a compiler's error and warning counts) show among its debug lines.
    if (m.ActionID.empty()) return;
    const String value = m.MetricType == mtInt ? IntToStr(m.IntValue) : m.StringValue;
    ActionLine(TSeverity::Debug, m.ActionID, u"Metric " + m.Category + u"/" + m.Name + u" = " + value,
               m.MessageDateTime);
  });
  OnMessage<TCoreActionChildrenDoneMessage>([this](const TCoreActionChildrenDoneMessage& m) {
    // The action and everything inside it are done: no line names it again before it starts anew.
    std::lock_guard<std::mutex> lock(FLock);
    for (auto at = FRunning.rbegin(); at != FRunning.rend(); ++at)
      if (at->ID == m.ActionID) {
        FRunning.erase(std::next(at).base());
        break;
      }
    FTitles.erase(m.ActionID);
  });
}

void TConsoleOutput::PrintLine(TSeverity severity, const String& action, const String& text) {
  Line(severity, action, text, LocalNow());
}

void TConsoleOutput::PrintNotice(TSeverity severity, const String& text) {
  Line(severity, String(), text, LocalNow(), false);
}

void TConsoleOutput::SetErrorPlace(std::function<String(TSourcePlace at)> place) { FErrorPlace = std::move(place); }

void TConsoleOutput::SetOnOutputClosed(std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(FLock);
  FOnOutputClosed = std::move(callback);
}

String TConsoleOutput::MaskedLocked(const String& text) { return TSecretValues::Mask(text); }

bool TConsoleOutput::Shows(TSeverity severity) const {
  switch (FSettings.Verbosity) {
    case TVerbosity::Quiet: return severity == TSeverity::Error || severity == TSeverity::Warning;
    case TVerbosity::Normal: return severity != TSeverity::Debug;
    case TVerbosity::Verbose: return true;
  }
  return true;
}

void TConsoleOutput::RememberTitleLocked(const String& actionID, const String& title) {
  FTitles.insert_or_assign(actionID, title);
  FCurrentAction.assign(title);
}

void TConsoleOutput::ForgetCurrentActionLocked() { FCurrentAction.clear(); }

const String& TConsoleOutput::ActionTitleLocked(const String& actionID) const {
  static const String kNone;
  auto found = FTitles.find(actionID);
  return found == FTitles.end() ? kNone : found->second;
}

void TConsoleOutput::ActionLine(TSeverity severity, const String& actionID, const String& text, TDateTime when,
                                bool counted) {
  // A line that is neither printed nor shown on a progress line needs no title (and no error is
  // ever hidden, so there is nothing to count either).
  if (!Shows(severity) && !FSettings.Progress) return;
  std::lock_guard<std::mutex> lock(FLock);
  LineLocked(severity, ActionTitleLocked(actionID), text, when, counted,
             severity == TSeverity::Error && IgnoredLocked(actionID));
}

const TConsoleOutput::TRunningAction* TConsoleOutput::RunningLocked(const String& actionID) const {
  for (auto at = FRunning.rbegin(); at != FRunning.rend(); ++at)
    if (at->ID == actionID) return &*at;
  return nullptr;
}

bool TConsoleOutput::IgnoredLocked(const String& actionID) const {
  const TRunningAction* running = RunningLocked(actionID);
  return running && running->Ignoring;
}

void TConsoleOutput::RecognisedLines(const TCoreActionStatusMessage& m, TSeverity severity, bool counted) {
  std::lock_guard<std::mutex> lock(FLock);
  const String& title = ActionTitleLocked(m.ActionID);
  const bool ignored = m.ActionIgnoreErrors || IgnoredLocked(m.ActionID);
  const std::vector<StringView> lines = LinesOf(m.MessageText);
  auto next = m.RecognisedLines->begin();
  // Runs of lines of one status stay one text under one head.
  size_t start = 0;
  while (start < lines.size()) {
    while (next != m.RecognisedLines->end() && next->Line < start) ++next;
    const bool recognised = next != m.RecognisedLines->end() && next->Line == start;
    const TSeverity own = recognised ? SeverityOf(next->Status) : severity;
    size_t end = start + 1;
    if (!recognised) {
      while (end < lines.size() && !(next != m.RecognisedLines->end() && next->Line == end)) ++end;
    }
    String text;
    for (size_t i = start; i < end; ++i) {
      if (i > start) text += u'\n';
      text += lines[i];
    }
    // One counted line per recognised line: a compiler's error is one error.
    LineLocked(own, title, text, m.MessageDateTime, recognised || counted, ignored);
    start = end;
  }
}

void TConsoleOutput::Line(TSeverity severity, const String& action, const String& text, TDateTime when, bool counted) {
  std::lock_guard<std::mutex> lock(FLock);
  LineLocked(severity, action, text, when, counted, false);
}

void TConsoleOutput::FlushPendingLocked() {
  if (!FPendingRunning) return;
  FPendingRunning = false;
  LineLocked(TSeverity::Info, FPendingTitle, u"Running", FPendingWhen, true, false);
}

void TConsoleOutput::LineLocked(TSeverity severity, const String& action, const String& text, TDateTime when,
                                bool counted, bool ignored) {
  FlushPendingLocked();
  // The closing figures count the lines printed: a text of several lines is as many.
  if (counted && (severity == TSeverity::Error || severity == TSeverity::Warning)) {
    const int lines = static_cast<int>(LineCount(text));
    if (severity == TSeverity::Warning)
      FWarnings += lines;
    else
      (ignored ? FIgnoredErrors : FErrors) += lines;
  }
  const bool shown = Shows(severity);
  if (FOutputClosed || (!shown && !FSettings.Progress)) return;  // nothing to print or redraw
  if (shown) {
    ClearProgressLocked();
    std::string prefix = ClockTime(when) + "  ";
    if (FSettings.Colour) prefix += SeverityColour(severity);
    prefix += SeverityName(severity);
    if (FSettings.Colour && *SeverityColour(severity)) prefix += "\033[0m";
    prefix += "  ";
    if (!action.empty()) prefix += "[" + OneLine(MaskedLocked(action)) + "]  ";
    // A text of several lines (a program's output) keeps them, each under the same head, so that
    // a compiler's caret still stands under its column.
    std::string lines;
    const String masked = MaskedLocked(text);
    for (StringView part : LinesOf(masked)) lines += prefix + ToUtf8(part) + '\n';
    // Written by length: a NUL in a message must not cut off the rest of the line and the newline.
    FBuffer += lines;
  }
  DrawProgressLocked();
  // A terminal shows each line at once. A file or pipe takes them in blocks: a write per line
  // would cost a system call per line, and the pump's idle call flushes within a tenth of a second.
  if (FSettings.Progress || FBuffer.size() >= kWriteBlock) FlushLocked();
}

void TConsoleOutput::RefreshProgress() {
  std::lock_guard<std::mutex> lock(FLock);
  DrawProgressLocked();
  FlushLocked();
  WatchPipeLocked();
}

void TConsoleOutput::Flush() {
  std::lock_guard<std::mutex> lock(FLock);
  FlushLocked();
}

TConsoleOutput::~TConsoleOutput() { Flush(); }

void TConsoleOutput::EndProgress() {
  std::lock_guard<std::mutex> lock(FLock);
  ClearProgressLocked();
  FProgressEnded = true;
  FlushLocked();
}

void TConsoleOutput::FlushLocked() {
  if (FOutputClosed || FBuffer.empty()) return;
  const bool written = FOut.Write(FBuffer);
  FBuffer.clear();
  if (!written) WriteFailedLocked();
}

void TConsoleOutput::WriteFailedLocked() {
  const int error = errno;
  if (error != EPIPE || FOutputClosed) return;
  FOutputClosed = true;
  if (FOnOutputClosed) FOnOutputClosed();
}

void TConsoleOutput::WatchPipeLocked() {
  if (!FOnPipe || FOutputClosed) return;
  // A pipe whose reader has gone reports an error to its writer without a write.
  pollfd out{FFd, 0, 0};
  if (::poll(&out, 1, 0) == 1 && (out.revents & POLLERR)) {
    errno = EPIPE;
    WriteFailedLocked();
  }
}

bool TConsoleOutput::WaitForBuildEnd(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(FLock);
  return FBuildEnded.wait_for(lock, timeout, [this] { return FBuildEndSeen; });
}

int TConsoleOutput::GetErrorCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FErrors;
}

bool TConsoleOutput::ReadsOnlyTrouble() const {
  return FSettings.Verbosity == TVerbosity::Quiet && !FSettings.Progress;
}

int TConsoleOutput::GetWarningCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FWarnings;
}

void TConsoleOutput::ClearProgressLocked() {
  if (!FProgressShown) return;
  if (!FOutputClosed) FBuffer += "\r\033[K";
  FProgressShown = false;
}

void TConsoleOutput::DrawProgressLocked() {
  if (!FSettings.Progress || FProgressEnded || FOutputClosed) return;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - FStart).count();
  char tail[64];
  std::snprintf(tail, sizeof tail, "  %02lld:%02lld  errors: %d", static_cast<long long>(elapsed / 60),
                static_cast<long long>(elapsed % 60), FErrors);
  String where = FCurrentTarget.empty() ? String(u"-") : FCurrentTarget;
  if (!FCurrentAction.empty()) where += u" > " + FCurrentAction;
  where = MaskedLocked(where);
  // A line wider than the terminal would wrap, and the next redraw could not clear it.
  static const int width = GetConsoleWidth();
  const size_t room = width > static_cast<int>(sizeof tail) ? static_cast<size_t>(width) - std::strlen(tail) - 1 : 20;
  if (where.size() > room) where = where.substr(0, room > 3 ? room - 3 : 0) + u"...";
  std::string line = "\r\033[K" + OneLine(where) + tail;
  FBuffer += line;
  FProgressShown = true;
}

}  // namespace ql::qlrun
