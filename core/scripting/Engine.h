// The common base of every script engine, the engine classes the provider makes engines from, and
// two small routines of script-language handling.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/actions/Interfaces.h"
#include "platform/rtl/Classes.h"

namespace ql {

class TQLScriptEngine;

// One script language: what the provider asks of it without an engine, and the way to make one.
// A language's engine registers one instance of its class with the provider at start-up.
// Thread-safety: immutable; safe from any thread.
class TQLScriptEngineClass {
 public:
  virtual ~TQLScriptEngineClass() = default;
  // A new engine of this language; may answer none.
  virtual std::shared_ptr<TQLScriptEngine> Create() const = 0;
  // The language name, for example "JavaScript".
  virtual String EngineLanguage() const = 0;
  // Whether idle engines of the class may be pooled.
  virtual bool CanBeCached() const = 0;
  // The texts that frame generated script code.
  virtual String GetScriptFooter() const = 0;
  virtual String GetScriptFunctionFooter() const = 0;
  virtual String GetScriptHeader(const String& procName, const IQLActionScriptParamsPtr& params, bool flag) const = 0;
  virtual String GetActionDefScriptProcHeader(const String& procName, const String& methodPrefix,
                                              const TStringList& paramNames) const = 0;
  virtual String GetActionDefScriptFunctionHeader(const String& procName, const String& methodPrefix,
                                                  const TStringList& paramNames) const = 0;
  virtual String GetCommentToken() const = 0;
};
using TQLScriptEngineClassPtr = std::shared_ptr<const TQLScriptEngineClass>;

// What every engine keeps: the action it runs for, the switches its caller sets before a run, the
// last script error, and a busy flag. The language engines run the scripts.
// Thread-safety: one script thread at a time; Lock, UnLock and GetLocked from any thread. Lock
// waits while another thread holds the flag (a thread may take it again), so that callbacks on
// pipe-reader threads that run scripts through one engine take turns.
class TQLScriptEngine : public IQLActionScriptEngine {
 public:
  explicit TQLScriptEngine(TQLScriptEngineClassPtr engineClass);

  // Locked: the provider looks up the action of a busy engine from other threads.
  void SetAction(const IQLActionPtr& action) override {
    std::lock_guard<std::mutex> guard(FActionLock);
    FAction = action;
  }
  IQLActionPtr GetAction() const override {
    std::lock_guard<std::mutex> guard(FActionLock);
    return FAction;
  }
  void SetDisableDebugger(bool value) override { FDisableDebugger = value; }
  bool GetDisableDebugger() const { return FDisableDebugger; }
  virtual bool GetDisableVariables() const { return FDisableVariables; }
  virtual void SetDisableVariables(bool value) { FDisableVariables = value; }

  void Lock();
  void UnLock();
  bool GetLocked() const;
  // Holds the engine's lock for a scope.
  class TLockGuard {
   public:
    explicit TLockGuard(TQLScriptEngine& engine) : FEngine(engine) { FEngine.Lock(); }
    ~TLockGuard() { FEngine.UnLock(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;

   private:
    TQLScriptEngine& FEngine;
  };

  bool GetCanCache() const { return FClass->CanBeCached(); }
  String GetLanguage() const { return FClass->EngineLanguage(); }
  const TQLScriptEngineClass& EngineClass() const { return *FClass; }

  // The provider tells the engine when it is handed out and when it comes back.
  virtual void EngineAllocated() = 0;
  virtual void EngineReleased() = 0;
  // Compiles the text without running it: false with the error's line, column and text. An
  // engine that cannot check passes every text.
  virtual bool CheckScriptSyntax(const String& text, int32_t& line, int32_t& character, String& message, bool flag) {
    (void)text, (void)flag;
    line = character = 0;
    message.clear();
    return true;
  }

 protected:
  // To the action's log; nothing without an action.
  void SendLogMessage(const String& text, TStatusTag tag);
  // An error at `line` and `column` (1-based; a column of 0: none) of the action's script, or of
  // the project's global script when `global`, sent as one line that stands where that line of
  // the script stands in the project file. False, and nothing sent, for a script not read from
  // a file.
  bool SendPlacedScriptError(const IQLActionScriptPtr& script, bool global, int32_t line, int32_t column,
                             const String& text);

  IQLActionPtr FAction;
  mutable std::mutex FActionLock;
  String FErrorString;
  int32_t FErrorLine = 0;
  int32_t FErrorChar = 0;
  TStringList FLocalVars;

 private:
  TQLScriptEngineClassPtr FClass;
  bool FDisableDebugger = false;
  bool FDisableVariables = false;
  bool FLocked = false;
  std::thread::id FLockOwner;
  int FLockDepth = 0;
  mutable std::mutex FLock;
  std::condition_variable FUnlocked;
};

// Two language names are the same language (ASCII case ignored).
bool IsScriptLanguage(const String& language1, const String& language2);
// The lines a text ends (CR LF, CR or LF each end one): where in a text put together for an
// engine the next part's lines start.
int32_t LineBreaks(StringView text);
// The name part of each line (the whole line when it has none), joined with the separator.
String GenerateParameterString(const TStringList& list, const String& separator);

}  // namespace ql
