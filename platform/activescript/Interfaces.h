// The contract between a script host and a script language engine: the engine parses script text
// into a running script, resolves the host's named items through the site, reports every script
// error to the site, and can be stopped from another thread. One backend per language stands behind
// it (JavaScript on SpiderMonkey; tests use a fake one); backends register under their language name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/com/Dispatch.h"

namespace ql {

enum TScriptState : uint32_t {
  SCRIPTSTATE_UNINITIALIZED = 0,
  SCRIPTSTATE_STARTED = 1,
  SCRIPTSTATE_CONNECTED = 2,
  SCRIPTSTATE_DISCONNECTED = 3,
  SCRIPTSTATE_CLOSED = 4,
  SCRIPTSTATE_INITIALIZED = 5,
};

// Named-item flags.
inline constexpr uint32_t SCRIPTITEM_ISVISIBLE = 2;
inline constexpr uint32_t SCRIPTITEM_ISSOURCE = 4;
inline constexpr uint32_t SCRIPTITEM_GLOBALMEMBERS = 8;
// Parse flags.
inline constexpr uint32_t SCRIPTTEXT_ISEXPRESSION = 0x20;
inline constexpr uint32_t SCRIPTTEXT_HOSTMANAGESSOURCE = 0x80;
// What GetItemInfo is asked for.
inline constexpr uint32_t SCRIPTINFO_IUNKNOWN = 1;
inline constexpr uint32_t SCRIPTINFO_ITYPEINFO = 2;
// InterruptScriptThread: every thread of the engine.
inline constexpr int32_t SCRIPTTHREADID_ALL = -2;

inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);
inline constexpr HRESULT OLESCRIPT_E_SYNTAX = static_cast<HRESULT>(0x80020101u);
inline constexpr HRESULT SCRIPT_E_REPORTED = static_cast<HRESULT>(0x80020101u);

// One script error as the engine reports it: line and character zero-based.
class IActiveScriptError {
 public:
  virtual ~IActiveScriptError() = default;
  virtual HRESULT GetExceptionInfo(TExcepInfo& info) = 0;
  virtual HRESULT GetSourcePosition(uint32_t& sourceContext, uint32_t& line, int32_t& character) = 0;
};

// The host side, called by the engine on the thread that runs the script.
class IActiveScriptSite {
 public:
  virtual ~IActiveScriptSite() = default;
  // The dispatch of a named item (mask SCRIPTINFO_IUNKNOWN).
  virtual HRESULT GetItemInfo(const String& name, uint32_t returnMask, std::shared_ptr<IDispatch>& item) = 0;
  virtual HRESULT OnScriptError(IActiveScriptError* error) = 0;
  virtual HRESULT OnStateChange(TScriptState) { return S_OK; }
  virtual HRESULT OnEnterScript() { return S_OK; }
  virtual HRESULT OnLeaveScript() { return S_OK; }
};

// One engine instance: InitNew, SetScriptSite, AddNamedItem, ParseScriptText, SetScriptState
// (started runs the global code parsed so far), then calls through GetScriptDispatch, and Close.
// Thread-safety: everything on the thread that called InitNew, except InterruptScriptThread, which
// any thread may call while a script runs.
class IActiveScript {
 public:
  virtual ~IActiveScript() = default;
  virtual HRESULT InitNew() = 0;
  virtual HRESULT SetScriptSite(IActiveScriptSite* site) = 0;
  virtual HRESULT SetScriptState(TScriptState state) = 0;
  virtual HRESULT AddNamedItem(const String& name, uint32_t flags) = 0;
  // Parses the text. Without SCRIPTTEXT_ISEXPRESSION its global code runs once the engine is
  // started (at once when it already is); with it the text is evaluated and its value stored in
  // result. Errors go to the site's OnScriptError; the answer is then SCRIPT_E_REPORTED.
  virtual HRESULT ParseScriptText(const String& code, uint32_t sourceContext, uint32_t startingLine, uint32_t flags,
                                  Variant* result) = 0;
  // The script's global functions by name; none before InitNew.
  virtual std::shared_ptr<IDispatch> GetScriptDispatch() = 0;
  // Ends the running script; it reports an error with this information.
  virtual HRESULT InterruptScriptThread(int32_t threadId, const TExcepInfo& info) = 0;
  virtual HRESULT Close() = 0;
};
using IActiveScriptPtr = std::shared_ptr<IActiveScript>;

using TActiveScriptFactory = std::function<IActiveScriptPtr()>;

// Engines are made by language name ("JavaScript", "VBScript"), compared without case. A second
// registration of a name replaces the first (tests put a fake engine in place).
void RegisterActiveScriptLanguage(const String& language, TActiveScriptFactory factory);
void UnregisterActiveScriptLanguage(const String& language);
// EOleSysError "Invalid class string" (REGDB_E_CLASSNOTREG) for a language nobody registered.
IActiveScriptPtr CreateActiveScript(const String& language);

}  // namespace ql
