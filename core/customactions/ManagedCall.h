// Calls into an action's .NET object that a stop can end. Managed code cannot be interrupted from
// outside the way a script engine can: the call runs on a worker thread while the action's own
// thread waits for it, for the stop's grace, or for a terminate; a call that outlives them is left
// to the runtime's abort and the action goes on without its answer.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/Exception.h"
#include "platform/com/Variant.h"

namespace ql {

class TQLAction;
class ECLRException;

// How long managed code that was told to stop may take, as a Python script may.
inline constexpr int kManagedStopGraceMs = 2000;

// A managed call was left behind after a stop; the message names the action.
class EManagedCallLeftRunning : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EManagedCallLeftRunning"; }
};

// What a stop and the end of a call wake; shared with the calls, which may outlive the action.
struct TManagedWake {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Requested = false;
  int Terminates = 0;  // a call gives up at once on a terminate that comes while it runs
  bool Active = false;
};

// The stop of one action's managed calls. Thread-safety: Request and EndNow from any thread (the
// stopping one); Begin, End and Run on the thread that runs the action.
class TManagedStop {
 public:
  // A run starts: no stop asked yet.
  void Begin();
  void End();
  // What a stop calls (once, on a thread of its own) while a call runs: the class's Terminate, where
  // the class says it can.
  void SetTerminate(std::function<void()> terminate);
  // A stop: the running call has the grace to return.
  void Request();
  // A terminate: the running call is given up at once; later calls of the run have the grace.
  void EndNow();

  // Runs the call on this thread's worker and answers its result (its exception is raised here).
  // Past the grace of a stop, or at a terminate, asks the runtime to abort the call and raises
  // EManagedCallLeftRunning: "The .NET action <name> (class <className>) did not return ...".
  Variant Run(const String& actionName, const String& className, const std::function<Variant()>& call);

 private:
  std::shared_ptr<TManagedWake> FWake = std::make_shared<TManagedWake>();
  std::function<void()> FTerminate;  // under FWake->Lock
};

// The head of a managed exception's text form: its type and message (and those of its inner
// exceptions) without the stack trace that follows them, line breaks made blanks.
String ManagedExceptionHead(const ECLRException& e);
// Its source and stack trace, as information of the action.
void LogManagedExceptionDetail(TQLAction& action, const ECLRException& e);

// Logs the text of a failed hook: one that holds a managed error ("Source : " or stack-trace lines
// after its head) as one error of the head with the rest as information, any other as it is.
void LogHookError(TQLAction& action, const String& text);

// Reports a managed exception of an action as one error, "<prefix><the exception's head>" (its type
// and message, line breaks made blanks), with the source and the stack trace as information.
void LogManagedException(TQLAction& action, const String& prefix, const ECLRException& e);

}  // namespace ql
