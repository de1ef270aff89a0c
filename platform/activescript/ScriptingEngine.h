// The component through which a language engine drives one script site: it holds the language and
// the script text, expands the script's include lines into the text the site parses, turns the
// site's callbacks into its own handlers, and calls script procedures by name.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/activescript/ScriptSite.h"
#include "platform/activescript/ScriptStop.h"
#include "platform/rtl/Classes.h"

namespace ql {

// Line and character one-based.
using TScriptErrorEvent =
    std::function<void(const TExcepInfo& info, bool& handled, int32_t line, int32_t character)>;
using TGetUserVarIDEvent = std::function<void(const String& name, int32_t& id)>;
using TGetUserVarEvent = std::function<void(const String& name, int32_t id, Variant& value)>;
using TSetUserVarEvent = std::function<void(const String& name, int32_t id, const Variant& value)>;
using TGetBreakPointsEvent = std::function<void(std::vector<int32_t>& lines)>;

// Components of a console process have no published events to hook, so no event wrappers exist.
// Thread-safety: one thread at a time; InterruptScript and GetRunning from any thread.
class TOrvelActiveScriptingEngine final : public IOrvelActiveScriptingControl {
 public:
  TOrvelActiveScriptingEngine();
  ~TOrvelActiveScriptingEngine() override;
  TOrvelActiveScriptingEngine(const TOrvelActiveScriptingEngine&) = delete;
  TOrvelActiveScriptingEngine& operator=(const TOrvelActiveScriptingEngine&) = delete;

  void SetLanguage(const String& value) { FLanguage = value; }
  String GetLanguage() const override { return FLanguage; }
  String GetScriptText() const { return FScript.Text(); }
  // Assigns only a text that differs from the current one; a change while active reopens the site.
  void SetScriptText(const String& text);
  bool GetActive() const { return FActive; }
  void SetActive(bool value);
  void Reset();
  bool GetDisableDebugger() const { return FSite->GetDisableDebugger(); }
  void SetDisableDebugger(bool value) { FSite->SetDisableDebugger(value); }

  void AddItem(const String& name, const std::shared_ptr<IDispatch>& dispatch, bool global) {
    FSite->AddItem(name, dispatch, global);
  }
  void AddLazyItem(const String& name, TItemDispatchFactory factory, bool global) {
    FSite->AddLazyItem(name, std::move(factory), global);
  }
  void RemoveItem(const String& name) { FSite->RemoveItem(name); }
  void RemoveItems(std::initializer_list<std::u16string_view> names) { FSite->RemoveItems(names); }

  void Evaluate(const String& expression, Variant& result);
  bool CheckSyntax(const String& text, int32_t& line, String& message, int32_t& character);
  void Run(Variant& result);
  void CallNoParamsMethod(const String& name, Variant& result);
  // Arguments in call order.
  void DispatchMethod(const String& name, const std::vector<Variant>& args, Variant& result);
  void InterruptScript();

  bool GetRunFailed() const { return FRunFailed; }
  bool GetRunning() const { return FRunning.load(); }
  bool GetInterrupted() const { return FInterrupted.load(); }

  void SetOnError(TScriptErrorEvent handler) { FOnError = std::move(handler); }
  bool HasOnError() const { return static_cast<bool>(FOnError); }
  void SetOnGetUserVarID(TGetUserVarIDEvent handler) { FOnGetUserVarID = std::move(handler); }
  void SetOnGetUserVar(TGetUserVarEvent handler) { FOnGetUserVar = std::move(handler); }
  void SetOnSetUserVar(TSetUserVarEvent handler) { FOnSetUserVar = std::move(handler); }
  void SetOnGetBreakPoints(TGetBreakPointsEvent handler) { FOnGetBreakPoints = std::move(handler); }

  // IOrvelActiveScriptingControl
  String InternalGetScriptText() override;
  void ScriptError(TOrvelActiveScriptSite& site, const TExcepInfo& info, bool& handled, int32_t line,
                   int32_t character) override;
  void GetUserVar(int32_t id, Variant& value) override;
  HRESULT SetUserVar(int32_t id, const Variant& value) override;
  int32_t GetUserVarID(const String& name) override;
  void GetBreakPoints(std::vector<int32_t>& lines) override;

 private:
  void DoOpen();
  void DoClose();
  // Opens the site on the calling thread: a site opened on another thread is reopened here.
  void OpenHere();
  void InternalDispatchMethod(const String& name, const std::vector<Variant>& args, Variant& result);
  const String* UserVarName(int32_t id) const;

  bool FActive = false;
  std::thread::id FOpenThread;
  String FLanguage = u"JavaScript";
  std::vector<std::pair<String, int32_t>> FUserVars;
  std::unique_ptr<TOrvelActiveScriptSite> FSite;
  TStringList FScript;
  TStringList FTheScript;
  bool FUsesProcessed = false;
  bool FRunFailed = false;
  // An error while the site opened (a syntax error, a failing global line) fails every call until
  // the text changes.
  bool FOpenFailed = false;
  bool FOpening = false;
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FInterrupted{false};
  std::atomic<bool> FInterruptAsked{false};
  TScriptStop FStop;  // reaches native members that wait
  TScriptErrorEvent FOnError;
  TGetUserVarIDEvent FOnGetUserVarID;
  TGetUserVarEvent FOnGetUserVar;
  TSetUserVarEvent FOnSetUserVar;
  TGetBreakPointsEvent FOnGetBreakPoints;
};

}  // namespace ql
