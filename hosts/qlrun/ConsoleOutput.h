// What qlrun prints: one line per build message on stdout (time, severity, action, text), its own
// errors on stderr, and on a terminal a progress line kept below the messages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/messaging/Messages.h"
#include "hosts/qlrun/ConsoleWriter.h"

namespace ql::qlrun {

enum class TVerbosity { Quiet, Normal, Verbose };
enum class TSeverity { Info, Success, Warning, Error, Debug };

// Where the lines go and how they look. Colours and the progress line need a terminal.
struct TConsoleSettings {
  TVerbosity Verbosity = TVerbosity::Normal;
  bool Colour = false;
  bool Progress = false;
};

// Colours when stdout is a terminal and NO_COLOR is unset or empty; progress on a terminal.
TConsoleSettings DetectConsole(TVerbosity verbosity);

// Receives the action channel's messages on the dispatcher's delivery thread and prints them.
// Thread-safety: Dispatch runs on the delivery thread; the other members may be called from any
// thread; one lock keeps lines and the progress line whole.
class TConsoleOutput final : public TMessageTarget {
 public:
  // fd: the descriptor the writer writes, watched for a reader that has gone.
  explicit TConsoleOutput(TConsoleSettings settings, TConsoleWriter& out = StdOutWriter(), int fd = 1);
  ~TConsoleOutput();

  // A line of qlrun's own, in the same layout as the build's messages.
  void PrintLine(TSeverity severity, const String& action, const String& text);
  // A line of qlrun's own that says what happens next: counted in no closing figure.
  void PrintNotice(TSeverity severity, const String& text);
  // Called once, under the output's lock, when standard output turns out closed (a pipe whose
  // reader has gone); nothing is printed from then on.
  void SetOnOutputClosed(std::function<void()> callback);
  // Answers the "file:line:column: " of the place an error record carries (empty: none).
  // Set before the build starts.
  void SetErrorPlace(std::function<String(TSourcePlace at)> place);
  // Redraws the progress line (elapsed time changes even when no message arrives) and writes out
  // the lines kept back since the last call; on a pipe, also notices a reader that has gone
  // while nothing was written.
  void RefreshProgress();
  // Writes out the lines kept back.
  void Flush();
  // Clears the progress line for good.
  void EndProgress();
  // Waits until the build-end record has been printed; false after the timeout.
  bool WaitForBuildEnd(std::chrono::milliseconds timeout);
  int GetErrorCount() const;
  int GetWarningCount() const;
  // Quiet without a progress line: only warnings and errors (and the titles of their actions)
  // are ever printed.
  bool ReadsOnlyTrouble() const override;

 private:
  // counted: an error message of the build, not one of the summaries of a failure.
  void Line(TSeverity severity, const String& action, const String& text, TDateTime when, bool counted = true);
  // ignored: an error of an action whose errors are ignored, counted apart.
  void LineLocked(TSeverity severity, const String& action, const String& text, TDateTime when, bool counted,
                  bool ignored);
  // A status record with lines the action recognised: those with their own status, the others
  // with `severity` (counted as the record's own lines are when `counted`).
  void RecognisedLines(const TCoreActionStatusMessage& m, TSeverity severity, bool counted);
  struct TRunningAction;
  const TRunningAction* RunningLocked(const String& actionID) const;
  bool IgnoredLocked(const String& actionID) const;
  // A line of an action known by its id: titled as it started last.
  void ActionLine(TSeverity severity, const String& actionID, const String& text, TDateTime when, bool counted = true);
  // Prints the "Running" line kept back for a catch or else block.
  void FlushPendingLocked();
  void DrawProgressLocked();
  void FlushLocked();
  // A failed write: a pipe without a reader closes the output, other failures lose the text.
  void WriteFailedLocked();
  void WatchPipeLocked();
  void ClearProgressLocked();
  void RememberTitleLocked(const String& actionID, const String& title);
  // A new target: the progress line names no action until one starts.
  void ForgetCurrentActionLocked();
  const String& ActionTitleLocked(const String& actionID) const;
  // With the run's secret values (those of password variables) as "*****".
  static String MaskedLocked(const String& text);
  bool Shows(TSeverity severity) const;

  const TConsoleSettings FSettings;
  TConsoleWriter& FOut;
  const int FFd;
  std::string FBuffer;  // lines kept back for the next write
  const std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  mutable std::mutex FLock;
  std::condition_variable FBuildEnded;
  bool FBuildEndSeen = false;
  bool FProgressShown = false;
  bool FProgressEnded = false;
  const bool FOnPipe;  // standard output is a pipe or socket, whose reader can go
  bool FOutputClosed = false;
  std::function<void()> FOnOutputClosed;
  int FErrors = 0;
  int FIgnoredErrors = 0;
  int FWarnings = 0;
  bool FStopSaid = false;
  // The actions started and not yet done with their children, innermost last: the errors counted
  // as each started (a failure that printed none is one), and whether its errors are ignored (its
  // own flag or that of an action around it).
  struct TRunningAction {
    TMessageText ID;
    int ErrorsAtStart;
    bool Ignoring;
    bool SaidFailed;  // its last error line was "Failed"
  };
  std::vector<TRunningAction> FRunning;
  TDateTime FBuildStarted = 0;
  bool FBuildStartSeen = false;
  int FActionsStarted = 0;  // shown ones: the root of a target is hidden
  std::function<String(TSourcePlace)> FErrorPlace;
  bool FPendingRunning = false;
  String FPendingID;
  String FPendingTitle;
  TDateTime FPendingWhen = 0;
  String FCurrentTarget;
  // The title of the action that started last; the progress line shows it.
  String FCurrentAction;
  // Titles of the actions seen starting and not yet done, by id, for the lines that carry only the id.
  std::unordered_map<String, String> FTitles;
};

}  // namespace ql::qlrun
