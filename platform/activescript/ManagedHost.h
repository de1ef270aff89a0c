// The contract between the core's managed-language engines and the script hosts that run them:
// an engine runs a text with named parameters, reports its output through a callback and stops
// when its terminate event is set. On Linux the Python host runs on the embedded interpreter
// (platform/activescript/Python.h); no PowerShell host exists.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/Dispatch.h"

namespace ql {

// The script's output, called on the thread that runs the script.
class IOVScriptCallback {
 public:
  virtual ~IOVScriptCallback() = default;
  virtual HRESULT WriteLine(const String& text) = 0;
  virtual HRESULT WriteVerboseLine(const String& text) = 0;
  virtual HRESULT WriteWarningLine(const String& text) = 0;
  virtual HRESULT WriteErrorLine(const String& text) = 0;
  // The error that ended the script, at `line` and `column` (1-based; 0: not known) of the text
  // it ran, with the engine's own account of it (a traceback; may be empty). As error lines: the
  // text, the place, the account.
  virtual HRESULT WriteScriptError(const String& text, int32_t line, int32_t column, const String& account) {
    WriteErrorLine(text);
    if (line > 0) {
      String place = u"Line: " + String(FromUtf8(std::to_string(line)));
      if (column > 0) place += u"\r\nChar : " + String(FromUtf8(std::to_string(column)));
      WriteErrorLine(place);
    }
    if (!account.empty()) WriteErrorLine(account);
    return S_OK;
  }
  virtual HRESULT WriteDebugLine(const String& text) = 0;
  virtual HRESULT WriteProgress(int64_t sourceId, int32_t activityId, const String& activity,
                                const String& statusDescription, int32_t percentComplete, int32_t secondsRemaining) = 0;
};

// The named values a script starts with; after the run each holds the script's final value of
// its name. Thread-safety: one thread at a time.
class IOVScriptParamCollection {
 public:
  virtual ~IOVScriptParamCollection() = default;
  // A second Add of a name (ASCII case ignored) replaces its value.
  virtual HRESULT Add(const String& name, const Variant& value) = 0;
  virtual int Count() const = 0;
  virtual String NameAt(int index) const = 0;
  virtual Variant ValueAt(int index) const = 0;
  virtual HRESULT SetValue(const String& name, const Variant& value) = 0;
  // Empty for a name never added.
  virtual Variant GetValue(const String& name) const = 0;
};
using IOVScriptParamCollectionPtr = std::shared_ptr<IOVScriptParamCollection>;

// The plain collection both engines use.
class TOVScriptParamCollection final : public IOVScriptParamCollection {
 public:
  HRESULT Add(const String& name, const Variant& value) override;
  int Count() const override { return static_cast<int>(FItems.size()); }
  String NameAt(int index) const override { return FItems.at(static_cast<size_t>(index)).first; }
  Variant ValueAt(int index) const override { return FItems.at(static_cast<size_t>(index)).second; }
  HRESULT SetValue(const String& name, const Variant& value) override { return Add(name, value); }
  Variant GetValue(const String& name) const override;

 private:
  std::vector<std::pair<String, Variant>> FItems;
};

// Constants every script of the engine sees.
class IOVScriptConstantList {
 public:
  virtual ~IOVScriptConstantList() = default;
  virtual HRESULT Add(const String& name, const Variant& value) = 0;
};

// The host objects the core hands to managed scripts: each is also an IDispatch, which is how the
// script reaches its members.
class IOVScriptVariablesAccess {
 public:
  virtual ~IOVScriptVariablesAccess() = default;
  virtual Variant GetVariable(const String& name) = 0;
  virtual void SetVariable(const String& name, const Variant& value) = 0;
  virtual String GetVariableList() = 0;
};
class IOVTriggerFileAccess {
 public:
  virtual ~IOVTriggerFileAccess() = default;
  virtual String GetFileName() = 0;
  virtual String GetVersion() = 0;
  virtual String GetAction() = 0;
  virtual String GetUserName() = 0;
  virtual String GetComment() = 0;
  virtual String Get_ToString() = 0;
};
class IOVTriggerFilesAccess {
 public:
  virtual ~IOVTriggerFilesAccess() = default;
  virtual int32_t GetCount() = 0;
  virtual String GetFileName() = 0;
  virtual String GetTriggerName() = 0;
  virtual String Get_ToString() = 0;
  // None when the list has no item there.
  virtual std::shared_ptr<IDispatch> GetItem(int32_t index) = 0;
};

// A manual-reset event the caller sets to stop a running script. The engine that runs a script
// watches it; Set calls the watcher at once, on the setting thread.
// Thread-safety: every operation from any thread.
class TScriptTerminateEvent {
 public:
  void Set();
  void Reset();
  bool IsSet() const { return FSet.load(); }
  // The watcher called by Set while installed (and at once when the event is already set);
  // nullptr removes it. A watcher must not block.
  void SetWatcher(std::function<void()> watcher);

 private:
  std::atomic<bool> FSet{false};
  std::mutex FLock;
  std::function<void()> FWatcher;
};

// One managed script engine.
class IOVScriptEngine {
 public:
  virtual ~IOVScriptEngine() = default;
  // Runs the text with each collection entry as a script variable of that name; afterwards the
  // collection holds their final values. success is false when the script failed; its error is
  // then reported through WriteErrorLine. A failing result means the engine itself could not run.
  // The script stops when the event is set.
  virtual HRESULT Execute(const String& text, IOVScriptParamCollection& params, IOVScriptCallback& callback,
                          TScriptTerminateEvent& terminate, bool& success) = 0;
  virtual IOVScriptConstantList& GetConstantList() = 0;
  // A folder the scripts' imports search too.
  virtual HRESULT SetLibraryPath(const String& folder) = 0;
};
using IOVScriptEnginePtr = std::shared_ptr<IOVScriptEngine>;

}  // namespace ql
