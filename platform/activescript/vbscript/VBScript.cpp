// VBScript behind the script-engine contract: texts are compiled (once per text, through the
// compile cache) and run by the interpreter; errors reach the site with their positions.
#include "platform/activescript/vbscript/VBScript.h"

#include <mutex>
#include <new>
#include <thread>

#include "platform/activescript/Interfaces.h"
#include "platform/activescript/vbscript/Interpreter.h"
#include "platform/com/ObjectFactory.h"

namespace ql {

namespace {

using namespace vbs;

// One lock guards the three process-wide hooks below. They live in function-local statics, built
// on first use, so a host can set them before other static objects are ready.
std::mutex& HooksLock() {
  static std::mutex lock;
  return lock;
}
// Without a host's own creator, CreateObject asks the process's object factory; an unknown name
// answers no object, which the engine reports as error 429 naming the class.
std::shared_ptr<IDispatch> FactoryObject(const String& className) {
  if (!TObjectFactory::IsRegistered(className)) return nullptr;
  return TObjectFactory::Create(className);
}
TVBScriptObjectCreator& Creator() {
  static TVBScriptObjectCreator creator = FactoryObject;
  return creator;
}
// Empty until a host sets it; InitNew copies it as it is, empty or not.
TVBScriptMessageBox& MessageBoxHook() {
  static TVBScriptMessageBox hook;
  return hook;
}
TVBScriptInputBox& InputBoxHook() {
  static TVBScriptInputBox hook;
  return hook;
}

const Char* const kRuntimeSource = u"VBScript runtime error";
const Char* const kCompileSource = u"VBScript compilation error";
const Char* const kInterruptedText = u"Script execution interrupted.";

// The Err object: number (its default member), description, source, help file and context,
// Raise and Clear.
class TErrObject final : public IDispatch {
 public:
  // The interpreter owns this object through its ErrObject field, so a strong pointer back would
  // form a cycle that keeps both alive for good.
  explicit TErrObject(std::weak_ptr<Interp> e) : FE(std::move(e)) {}
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    // A name's position is its DISPID and Invoke switches on the same numbers, so a new name needs
    // a case there and a higher loop bound than 7. NUMBER stays first because 0 is DISPID_VALUE,
    // the id of a default member.
    static const Char* const kNames[] = {u"NUMBER",      u"DESCRIPTION", u"SOURCE", u"HELPFILE",
                                         u"HELPCONTEXT", u"RAISE",       u"CLEAR"};
    ids.assign(names.size(), DISPID_UNKNOWN);
    if (names.empty()) return DISP_E_UNKNOWNNAME;
    const String u = UpperName(names[0]);
    for (DISPID i = 0; i < 7; ++i)
      if (u == kNames[i]) ids[0] = i;
    return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* info,
                 unsigned*) override {
    std::shared_ptr<Interp> e = FE.lock();
    if (!e) return RPC_E_DISCONNECTED;
    TErrState& s = e->Err;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // An argument is given when it lies within the list and is not the error variant COM uses for
    // a skipped one. In Err.Raise 5, , "text" the source is skipped and takes its default, while
    // the description is kept.
    auto given = [&](size_t i) {
      return i < args.size() &&
             !((args[i].VarType() & varTypeMask) == varError && args[i].ErrorCode() == DISP_E_PARAMNOTFOUND);
    };
    try {
      switch (id) {
        case 0:
          if (put)
            s.Number = Value::FromVariant(args.back()).ToLong();
          else if (result)
            *result = Variant(static_cast<int>(s.Number));
          return S_OK;
        case 1:
          if (put)
            s.Description = Value::FromVariant(args.back()).ToStr();
          else if (result)
            *result = Variant(s.Description);
          return S_OK;
        case 2:
          if (put)
            s.Source = Value::FromVariant(args.back()).ToStr();
          else if (result)
            *result = Variant(s.Source);
          return S_OK;
        case 3:
          if (put)
            s.HelpFile = Value::FromVariant(args.back()).ToStr();
          else if (result)
            *result = Variant(s.HelpFile);
          return S_OK;
        case 4:
          if (put)
            s.HelpContext = Value::FromVariant(args.back()).ToLong();
          else if (result)
            *result = Variant(static_cast<int>(s.HelpContext));
          return S_OK;
        // Raise leaves the Err state alone. It packs the error into info and answers
        // DISP_E_EXCEPTION like a failing member of a host object; wCode is 0, so scode carries
        // the number.
        case 5: {
          if (!given(0)) return DISP_E_PARAMNOTOPTIONAL;
          const int32_t number = Value::FromVariant(args[0]).ToLong();
          if (info) {
            info->wCode = 0;
            info->scode = number;
            info->Source = given(1) ? Value::FromVariant(args[1]).ToStr() : String(kRuntimeSource);
            info->Description = given(2) ? Value::FromVariant(args[2]).ToStr() : ErrorText(number);
            info->HelpFile = given(3) ? Value::FromVariant(args[3]).ToStr() : String();
          }
          return DISP_E_EXCEPTION;
        }
        case 6: s = TErrState(); return S_OK;
        default: return DISP_E_MEMBERNOTFOUND;
      }
    } catch (const VbsError& err) {
      // A failed conversion throws VbsError, which becomes a result code here so that it does not
      // cross the IDispatch call.
      return ErrorToResult(err, info);
    }
  }

 private:
  std::weak_ptr<Interp> FE;
};

class TVbsEngine;

// The script's global procedures as a dispatch object.
class TVbsCodeObject final : public IDispatch {
 public:
  // The host may hold this object longer than the engine. Once the engine is gone, name lookups
  // answer DISP_E_UNKNOWNNAME and calls RPC_E_DISCONNECTED.
  explicit TVbsCodeObject(std::weak_ptr<TVbsEngine> engine) : FEngine(std::move(engine)) {}
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override;
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* info,
                 unsigned* argErr) override;

 private:
  std::weak_ptr<TVbsEngine> FEngine;
  std::vector<String> FNames;
};

// A null FInterp marks an engine not yet initialised or already closed, so InitNew has to come
// before items, states and texts. Script work goes through Run, which decides whether an error is
// reported to the site or passed to a script further up. Scripts run on the caller's thread;
// InterruptScriptThread is meant to be called from another one.
class TVbsEngine final : public IActiveScript, public IHostBridge, public std::enable_shared_from_this<TVbsEngine> {
 public:
  // The interpreter holds this engine as its host, so it is released here while the engine's other
  // members still exist.
  ~TVbsEngine() override { Close(); }

  HRESULT InitNew() override {
    FInterp = std::make_shared<Interp>(this);
    FInterp->ErrObject = std::make_shared<TErrObject>(FInterp);
    {
      // The hooks are copied once, so a later change of creator or dialogs does not reach an
      // engine already initialised.
      std::lock_guard<std::mutex> guard(HooksLock());
      FInterp->ObjectCreator = Creator();
      FInterp->MessageBox = MessageBoxHook();
      FInterp->InputBox = InputBoxHook();
    }
    FState = SCRIPTSTATE_UNINITIALIZED;
    // An interrupt that came before there was an interpreter could only set the flag; it is handed
    // on here so that it is not lost.
    if (FInterruptAsked.load()) FInterp->Interrupt();
    return S_OK;
  }
  HRESULT SetScriptSite(IActiveScriptSite* site) override {
    // A bare pointer: the engine does not own the site, which must stay alive for as long as the
    // engine may call it.
    FSite = site;
    return S_OK;
  }
  HRESULT SetScriptState(TScriptState state) override {
    if (!FInterp) return E_UNEXPECTED;
    FState = state;
    if (state == SCRIPTSTATE_STARTED) {
      std::vector<std::pair<UnitPtr, uint32_t>> pending;
      // The queue is emptied before anything runs, so a script that changes the state again cannot
      // run the same texts twice.
      pending.swap(FPending);
      for (const auto& item : pending) {
        const UnitPtr& unit = item.first;
        // The first text that fails ends the loop and the texts after it are dropped. The error
        // has gone to the site by then, and the state change itself still answers S_OK.
        if (!Run([&] { FInterp->RunGlobal(unit); }, item.second)) break;
      }
    }
    return S_OK;
  }
  HRESULT AddNamedItem(const String& name, uint32_t flags) override {
    if (!FInterp) return E_UNEXPECTED;
    for (auto& item : FItems)
      if (item.first == name) {
        item.second = flags;
        // The cached object belongs to the old registration; without this the site would not be
        // asked again for the name.
        FDispatches.erase(name);
        return S_OK;
      }
    FItems.emplace_back(name, flags);
    return S_OK;
  }
  HRESULT ParseScriptText(const String& code, uint32_t, uint32_t startingLine, uint32_t flags,
                          Variant* result) override {
    if (!FInterp) return E_UNEXPECTED;
    if (result) *result = Variant();
    const bool expression = (flags & SCRIPTTEXT_ISEXPRESSION) != 0;
    if (FState == SCRIPTSTATE_INITIALIZED) {
      // Checked, never run.
      const bool ok = Run([&] { Compile(code, false); }, startingLine);
      return ok ? S_OK : SCRIPT_E_REPORTED;
    }
    // Expressions are evaluated at once, even before the started state, since the caller waits for
    // the value.
    if (expression) {
      Value value;
      const bool ok = Run([&] { value = FInterp->EvalGlobal(Compile(code, true)); }, startingLine);
      if (!ok) return SCRIPT_E_REPORTED;
      if (result) *result = value.ToVariant();
      return S_OK;
    }
    UnitPtr unit;
    // Compiling comes before the state check, so a syntax error is reported when the text is
    // handed in and not when the engine starts.
    if (!Run([&] { unit = Compile(code, false); }, startingLine)) return SCRIPT_E_REPORTED;
    if (FState != SCRIPTSTATE_STARTED) {
      // The starting line travels with the unit, so an error raised after the start still gets its
      // position in the host's text.
      FPending.emplace_back(unit, startingLine);
      return S_OK;
    }
    return Run([&] { FInterp->RunGlobal(unit); }, startingLine) ? S_OK : SCRIPT_E_REPORTED;
  }
  std::shared_ptr<IDispatch> GetScriptDispatch() override {
    if (!FInterp) return nullptr;
    return std::make_shared<TVbsCodeObject>(weak_from_this());
  }
  HRESULT InterruptScriptThread(int32_t, const TExcepInfo& info) override {
    std::lock_guard<std::mutex> guard(FInterruptLock);
    // The details are stored before the interpreter is told to stop, because Run reads them as
    // soon as the interrupt unwinds to it.
    FInterruptInfo = info;
    FInterruptAsked = true;
    if (FInterp) FInterp->Interrupt();
    return S_OK;
  }
  HRESULT Close() override {
    if (!FInterp) return S_OK;
    std::shared_ptr<Interp> interp;
    {
      std::lock_guard<std::mutex> guard(FInterruptLock);
      // Only the handover needs the lock. The interpreter is destroyed after the lock is released,
      // so an interrupt from another thread does not wait for that.
      interp = std::move(FInterp);
      FInterp.reset();
    }
    FPending.clear();
    FDispatches.clear();
    FItems.clear();
    FState = SCRIPTSTATE_CLOSED;
    try {
      interp.reset();
    } catch (...) {
    }
    return S_OK;
  }

  // IHostBridge
  std::shared_ptr<IDispatch> ItemDispatch(const String& name) override {
    auto it = FDispatches.find(name);
    if (it != FDispatches.end()) return it->second;
    std::shared_ptr<IDispatch> d;
    if (FSite && Failed(FSite->GetItemInfo(name, SCRIPTINFO_IUNKNOWN, d))) d.reset();
    // A failed lookup is cached as null too, so the site is asked once per name until AddNamedItem
    // is called for it again.
    FDispatches.emplace(name, d);
    return d;
  }
  const std::vector<std::pair<String, uint32_t>>& Items() override { return FItems; }

  // Runs fn; at the outermost level an error goes to the site and the answer is false; inside a
  // running script it passes on to the caller.
  template <class F>
  bool Run(F&& fn, uint32_t startLine) {
    // Keeps the interpreter alive if the running script makes the host close the engine.
    std::shared_ptr<Interp> keep = FInterp;
    // A depth above 0 means a script is already running and a host object has called back into the
    // engine. The depth is read before fn starts, because the handlers need the level at entry.
    const bool outermost = !keep || keep->Depth() == 0;
    try {
      fn();
      return true;
    } catch (const VbsError& e) {
      if (!outermost) throw;
      Report(e, startLine);
    } catch (const VbsInterrupt&) {
      if (!outermost) throw;
      TExcepInfo info;
      {
        std::lock_guard<std::mutex> guard(FInterruptLock);
        info = FInterruptInfo;
      }
      VbsError e;
      e.Number = 0;
      e.Source = info.Source;
      e.Description = info.Description.empty() ? String(kInterruptedText) : info.Description;
      e.Line = 0;
      e.Column = 0;
      Report(e, startLine);
    } catch (const std::exception& ex) {
      if (!outermost) throw;
      const bool memory = dynamic_cast<const std::bad_alloc*>(&ex) != nullptr;
      VbsError e;
      e.Number = memory ? 7 : 51;
      e.Description = memory ? ErrorText(7) : ErrorText(51) + u": " + FromUtf8(ex.what());
      Report(e, startLine);
    }
    return false;
  }

  Value CallGlobal(const String& uname, const std::vector<Variant>& args) { return FInterp->CallGlobal(uname, args); }
  bool HasGlobal(const String& uname) const { return FInterp && FInterp->HasGlobal(uname); }
  bool Alive() const { return FInterp != nullptr; }

 private:
  void Report(const VbsError& e, uint32_t startLine) {
    if (!FSite) return;
    // This object lives on the stack for the length of one OnScriptError call, so a site must copy
    // what it needs.
    struct TError final : IActiveScriptError {
      TExcepInfo Info;
      uint32_t Line = 0;
      int32_t Character = 0;
      HRESULT GetExceptionInfo(TExcepInfo& info) override {
        info = Info;
        return S_OK;
      }
      HRESULT GetSourcePosition(uint32_t& context, uint32_t& line, int32_t& character) override {
        context = 0;
        line = Line;
        character = Character;
        return S_OK;
      }
    } error;
    error.Info.Source = !e.Source.empty() ? e.Source : e.Compile ? String(kCompileSource) : String(kRuntimeSource);
    error.Info.Description = e.Description;
    error.Info.scode = e.Number ? e.Number : SCRIPT_E_REPORTED;
    error.Line = static_cast<uint32_t>(e.Line < 0 ? 0 : e.Line) + startLine;
    error.Character = e.Column < 0 ? 0 : e.Column;
    FSite->OnScriptError(&error);
  }

  IActiveScriptSite* FSite = nullptr;
  std::shared_ptr<Interp> FInterp;
  TScriptState FState = SCRIPTSTATE_UNINITIALIZED;
  std::vector<std::pair<UnitPtr, uint32_t>> FPending;
  std::vector<std::pair<String, uint32_t>> FItems;
  std::unordered_map<String, std::shared_ptr<IDispatch>> FDispatches;
  std::mutex FInterruptLock;  // guards FInterp for InterruptScriptThread, and FInterruptInfo
  TExcepInfo FInterruptInfo;
  std::atomic<bool> FInterruptAsked{false};
};

HRESULT TVbsCodeObject::GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) {
  ids.assign(names.size(), DISPID_UNKNOWN);
  std::shared_ptr<TVbsEngine> engine = FEngine.lock();
  if (!engine || names.empty()) return DISP_E_UNKNOWNNAME;
  const String u = UpperName(names[0]);
  if (!engine->HasGlobal(u)) return DISP_E_UNKNOWNNAME;
  // Ids are positions in this object's own list, counted from 1, so they mean nothing to another
  // code object. Asking for a name again appends it again, and earlier ids stay valid.
  FNames.push_back(u);
  ids[0] = static_cast<DISPID>(FNames.size());
  // Names after the first would be named arguments, which are not resolved; the procedure's id is
  // filled in all the same.
  return names.size() == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT TVbsCodeObject::Invoke(DISPID id, uint16_t, const std::vector<Variant>& args, Variant* result, TExcepInfo* info,
                               unsigned*) {
  std::shared_ptr<TVbsEngine> engine = FEngine.lock();
  if (!engine || !engine->Alive()) return RPC_E_DISCONNECTED;
  if (id < 1 || static_cast<size_t>(id) > FNames.size()) return DISP_E_MEMBERNOTFOUND;
  Value value;
  try {
    // With no script running, Run reports the error to the site and the answer is
    // SCRIPT_E_REPORTED. Called from inside a script, it throws, and the handlers below turn the
    // error into info for that script.
    const bool ok = engine->Run([&] { value = engine->CallGlobal(FNames[static_cast<size_t>(id) - 1], args); }, 0);
    if (!ok) return SCRIPT_E_REPORTED;
  } catch (const VbsError& e) {
    return ErrorToResult(e, info);
  } catch (const VbsInterrupt&) {
    if (info) info->Description = kInterruptedText;
    return DISP_E_EXCEPTION;
  }
  if (result) *result = value.ToVariant();
  return S_OK;
}

}  // namespace

void RegisterVBScriptEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto factory = []() -> IActiveScriptPtr { return std::make_shared<TVbsEngine>(); };
    RegisterActiveScriptLanguage(u"VBScript", factory);
    RegisterActiveScriptLanguage(u"VBS", factory);
  });
}

void SetVBScriptObjectCreator(TVBScriptObjectCreator creator) {
  std::lock_guard<std::mutex> guard(HooksLock());
  // Assigning a null function would leave InitNew an empty creator to copy, so null is replaced by
  // the object factory.
  Creator() = creator ? std::move(creator) : TVBScriptObjectCreator(FactoryObject);
}

void SetVBScriptDialogs(TVBScriptMessageBox messageBox, TVBScriptInputBox inputBox) {
  std::lock_guard<std::mutex> guard(HooksLock());
  MessageBoxHook() = std::move(messageBox);
  InputBoxHook() = std::move(inputBox);
}

}  // namespace ql
