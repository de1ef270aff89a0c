// The host side of one script engine: it makes the engine by language, feeds it the script text,
// shows the system's objects to it as named items, answers its callbacks, evaluates expressions and
// checks syntax; and the three dispatch objects every site shows: the registered constants, the
// registered classes and the bare names the owning component resolves itself.
#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/activescript/Interfaces.h"

namespace ql {

class TOrvelActiveScriptSite;

// What the owning component answers for its site.
class IOrvelActiveScriptingControl {
 public:
  virtual ~IOrvelActiveScriptingControl() = default;
  virtual String InternalGetScriptText() = 0;
  virtual String GetLanguage() const = 0;
  // Line and character zero-based.
  virtual void ScriptError(TOrvelActiveScriptSite& site, const TExcepInfo& info, bool& handled, int32_t line,
                           int32_t character) = 0;
  virtual void GetUserVar(int32_t id, Variant& value) = 0;
  virtual HRESULT SetUserVar(int32_t id, const Variant& value) = 0;
  // -1 when unknown.
  virtual int32_t GetUserVarID(const String& name) = 0;
  virtual void GetBreakPoints(std::vector<int32_t>& lines) = 0;
};

// What every site announces besides its own items; the core fills it from the scripting registry
// at start-up. Thread-safety: called on script threads; the source answers under its own care.
class IScriptGlobalsSource {
 public:
  virtual ~IScriptGlobalsSource() = default;
  virtual std::vector<std::pair<String, Variant>> Constants() = 0;
  // Global-function classes: the class name and a factory of the instance whose members are global.
  virtual std::vector<std::pair<String, std::function<std::shared_ptr<IDispatch>()>>> GlobalWrapperClasses() = 0;
  virtual std::vector<std::pair<String, std::shared_ptr<IDispatch>>> GlobalObjects() = 0;
  // The process-wide object whose members are the registered classes.
  virtual std::shared_ptr<IDispatch> ClassObject() = 0;
  // Grows whenever the constants, the global-function classes or the global objects change: a site
  // builds its objects from them once and again only after a change.
  virtual uint64_t Version() { return 0; }
};
void SetScriptGlobalsSource(std::shared_ptr<IScriptGlobalsSource> source);
std::shared_ptr<IScriptGlobalsSource> GetScriptGlobalsSource();

// A named item: its dispatch, whether its members are global names, and whether it was announced.
class IOrvelItemInfo {
 public:
  virtual ~IOrvelItemInfo() = default;
  virtual bool GetAdded() const = 0;
  virtual void SetAdded(bool value) = 0;
  virtual std::shared_ptr<IDispatch> GetDispatch() const = 0;
  virtual bool GetGlobal() const = 0;
  virtual void SetDispatch(const std::shared_ptr<IDispatch>& value) = 0;
  virtual void SetGlobal(bool value) = 0;
};
using IOrvelItemInfoPtr = std::shared_ptr<IOrvelItemInfo>;
IOrvelItemInfoPtr NewItemInfo(const std::shared_ptr<IDispatch>& dispatch, bool global);
// An item whose dispatch is made on first use: the engine asks for it only when a script names it.
using TItemDispatchFactory = std::function<std::shared_ptr<IDispatch>()>;
IOrvelItemInfoPtr NewLazyItemInfo(TItemDispatchFactory factory, bool global);

// The handler every script error reaches: line and character zero-based.
using TScriptSiteErrorHandler = std::function<void(TOrvelActiveScriptSite& site, const TExcepInfo& info, bool& handled,
                                                   int32_t line, int32_t character)>;

// Thread-safety: one thread at a time (the one that runs the owning component); InterruptScript
// from any thread.
class TOrvelActiveScriptSite final : public IActiveScriptSite {
 public:
  // The control may be none; it must outlive the site.
  explicit TOrvelActiveScriptSite(IOrvelActiveScriptingControl* control);
  ~TOrvelActiveScriptSite() override;

  bool GetFailed() const { return FFailed; }
  void SetFailed(bool value) { FFailed = value; }
  const TScriptSiteErrorHandler& GetOnError() const { return FOnError; }
  void SetOnError(TScriptSiteErrorHandler handler) { FOnError = std::move(handler); }
  void AddItem(const String& name, const std::shared_ptr<IDispatch>& dispatch, bool global);
  void AddLazyItem(const String& name, TItemDispatchFactory factory, bool global);
  void RemoveItem(const String& name);
  // One pass over the items, however many names.
  void RemoveItems(std::initializer_list<std::u16string_view> names);
  void Reset();
  void Open();
  void Close();
  // Closes the engine but keeps the items, for an Open on another thread (engines are bound to
  // the thread that opened them).
  void CloseKeepingItems();
  void Eval(const String& expression, Variant& result);
  void ExecuteStatement(const String& text);
  bool CheckSyntax(const String& text, int32_t& line, String& message, int32_t& character);
  std::shared_ptr<IDispatch> GetCodeObject();
  void InterruptScript();
  bool GetDisableDebugger() const { return FDisableDebugger; }
  // Without a debug manager on this system the flag is only stored.
  void SetDisableDebugger(bool value) { FDisableDebugger = value; }
  bool IsOpen() const { return FActiveScript != nullptr; }

  // IActiveScriptSite
  HRESULT GetItemInfo(const String& name, uint32_t returnMask, std::shared_ptr<IDispatch>& item) override;
  HRESULT OnScriptError(IActiveScriptError* error) override;
  static String GetDocVersionString() { return u"12345"; }

 private:
  void AnnounceItems();
  void SetDebugBreakPoints();

  IOrvelActiveScriptingControl* FScriptControl;
  bool FDisableDebugger = false;
  bool FFailed = false;
  IActiveScriptPtr FActiveScript;
  std::mutex FEngineLock;  // guards FActiveScript against InterruptScript from another thread
  // An interrupt that comes while Open makes the engine (which may load its library) is kept for
  // it; both under FEngineLock.
  bool FOpening = false;
  bool FInterruptWhileOpening = false;
  uint32_t FSourceContext = 0;
  size_t FSrcLen = 0;
  int32_t FLastErrorLine = 0;
  int32_t FLastErrorChar = 0;
  String FLastErrorMsg;
  std::vector<std::pair<String, IOrvelItemInfoPtr>> FItems;  // exact names, in the order added
  TScriptSiteErrorHandler FOnError;
  // What every Open announces, built from the globals source of that version and kept across
  // Close, so that a pooled engine reopens without rebuilding it.
  struct TAnnounced {
    std::shared_ptr<IScriptGlobalsSource> Source;
    uint64_t Version = 0;
    std::shared_ptr<IDispatch> Constants, UserVars, Classes;
    std::vector<std::pair<String, std::shared_ptr<IDispatch>>> GlobalWrappers, GlobalObjects;
  };
  TAnnounced FAnnounced;
  void RefreshAnnounced();

  IOrvelItemInfoPtr FindItem(const String& name) const;
};

// The registered constants, by lower-cased name; ids 0, 1, 2, ... in the given order.
std::shared_ptr<IDispatch> CreateConstantsWrapper(const std::vector<std::pair<String, Variant>>& constants);
// The registered classes, names without case; each member reads the class's own object, made on
// first use by its factory and kept.
std::shared_ptr<IDispatch> CreateClassDispatchWrapper(
    std::vector<std::pair<String, std::function<std::shared_ptr<IDispatch>()>>> classes);
// Every call goes to the control, which must outlive the wrapper.
std::shared_ptr<IDispatch> CreateUserVarWrapper(IOrvelActiveScriptingControl* control);

inline constexpr const Char* kScriptInterruptedText = u"Script execution interrupted.";

}  // namespace ql
