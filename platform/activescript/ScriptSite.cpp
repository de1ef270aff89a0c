// The script site, its named items and the constants, class and user-variable objects.
#include "platform/activescript/ScriptSite.h"

#include <algorithm>
#include <unordered_map>

#include "platform/rtl/SysUtils.h"

namespace ql {

// ---- the globals every site shows -------------------------------------------------------------

namespace {

// Keeps the named items a script can reach and takes an engine through its life: Open creates it,
// ties it to the site, announces the items, parses the control's text and starts it, and Close
// lets it go. The engine comes back through GetItemInfo for an object by name and through
// OnScriptError for failures. Constants, classes and wrappers come from a process-wide globals
// source and are kept between opens while its version stands. FEngineLock covers the engine
// pointer and the opening flags, so an interrupt may come from another thread; the item list has
// no lock.
std::mutex& GlobalsLock() {
  static std::mutex lock;
  return lock;
}
// Built on first use, so it can be set during static initialisation too. The reference may be used
// only while GlobalsLock is held.
std::shared_ptr<IScriptGlobalsSource>& GlobalsSource() {
  static std::shared_ptr<IScriptGlobalsSource> source;
  return source;
}

// What a dispatch object answers for an exception inside a call.
HRESULT ExceptionResult(const Exception& e, TExcepInfo* info) {
  // A caller that passes no info still gets the result code.
  if (info) {
    info->wCode = 9999;
    info->Source = FromUtf8(e.ClassName());
    info->Description = e.Message();
    info->scode = DISP_E_EXCEPTION;
  }
  return DISP_E_EXCEPTION;
}

}  // namespace

void SetScriptGlobalsSource(std::shared_ptr<IScriptGlobalsSource> source) {
  std::lock_guard<std::mutex> guard(GlobalsLock());
  // The former source may be destroyed here, under the lock, so its destructor must not call back
  // into these two functions: the mutex is not recursive.
  GlobalsSource() = std::move(source);
}

std::shared_ptr<IScriptGlobalsSource> GetScriptGlobalsSource() {
  std::lock_guard<std::mutex> guard(GlobalsLock());
  // Returns a counted copy, so the caller can go on using the source after another thread has
  // replaced it.
  return GlobalsSource();
}

// ---- named items --------------------------------------------------------------------------------

namespace {

// Holds either a ready object or a factory that makes it at the first GetDispatch, so a costly
// object is not built for a script that does not ask for it.
class TOrvelItemInfo final : public IOrvelItemInfo {
 public:
  TOrvelItemInfo(std::shared_ptr<IDispatch> dispatch, bool global) : FDispatch(std::move(dispatch)), FGlobal(global) {}
  TOrvelItemInfo(TItemDispatchFactory factory, bool global) : FFactory(std::move(factory)), FGlobal(global) {}
  bool GetAdded() const override { return FAdded; }
  void SetAdded(bool value) override { FAdded = value; }
  std::shared_ptr<IDispatch> GetDispatch() const override {
    if (FFactory) {
      // The factory is taken out before it is called. A nested GetDispatch therefore does not run
      // it a second time, and if it throws, later calls give null instead of trying again.
      TItemDispatchFactory factory = std::move(FFactory);
      FFactory = nullptr;
      FDispatch = factory();
    }
    return FDispatch;
  }
  bool GetGlobal() const override { return FGlobal; }
  void SetDispatch(const std::shared_ptr<IDispatch>& value) override {
    // Without this a factory still waiting would overwrite the new object at the next GetDispatch.
    FFactory = nullptr;
    FDispatch = value;
  }
  void SetGlobal(bool value) override { FGlobal = value; }

 private:
  // Mutable because the const getter swaps the factory for the object it made.
  mutable TItemDispatchFactory FFactory;
  mutable std::shared_ptr<IDispatch> FDispatch;
  bool FGlobal;
  // Set by AnnounceItems once the engine has been told the name, and cleared by CloseKeepingItems
  // when that engine goes.
  bool FAdded = false;
};

}  // namespace

IOrvelItemInfoPtr NewItemInfo(const std::shared_ptr<IDispatch>& dispatch, bool global) {
  return std::make_shared<TOrvelItemInfo>(dispatch, global);
}

IOrvelItemInfoPtr NewLazyItemInfo(TItemDispatchFactory factory, bool global) {
  return std::make_shared<TOrvelItemInfo>(std::move(factory), global);
}

// ---- the site -----------------------------------------------------------------------------------

TOrvelActiveScriptSite::TOrvelActiveScriptSite(IOrvelActiveScriptingControl* control) : FScriptControl(control) {}

TOrvelActiveScriptSite::~TOrvelActiveScriptSite() {
  // An exception leaving a destructor would end the process, so a failing close is swallowed.
  try {
    Close();
  } catch (...) {
  }
}

// Compares names exactly, case included, unlike the constants and class objects below, which
// ignore case. Returns null when nothing matches.
IOrvelItemInfoPtr TOrvelActiveScriptSite::FindItem(const String& name) const {
  for (const auto& [itemName, info] : FItems)
    if (itemName == name) return info;
  return nullptr;
}

void TOrvelActiveScriptSite::AddItem(const String& name, const std::shared_ptr<IDispatch>& dispatch, bool global) {
  IOrvelItemInfoPtr info = FindItem(name);
  // A known name keeps its entry and its added flag; just the object and the global mark change.
  if (info) {
    info->SetDispatch(dispatch);
    info->SetGlobal(global);
  } else {
    info = NewItemInfo(dispatch, global);
    FItems.emplace_back(name, info);
  }
  // Without an engine the item is merely stored, and AnnounceItems passes it on at the next Open.
  if (!info->GetAdded() && FActiveScript) {
    const uint32_t flags = SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE | (global ? SCRIPTITEM_GLOBALMEMBERS : 0);
    // A name the engine refuses is dropped again, so the list does not offer an item the engine
    // does not know.
    if (Failed(FActiveScript->AddNamedItem(name, flags))) RemoveItem(name);
  }
}

void TOrvelActiveScriptSite::AddLazyItem(const String& name, TItemDispatchFactory factory, bool global) {
  // FindItem returns the first match, so an old entry left in the list would hide the new one.
  RemoveItem(name);
  IOrvelItemInfoPtr info = NewLazyItemInfo(std::move(factory), global);
  FItems.emplace_back(name, info);
  if (FActiveScript) {
    const uint32_t flags = SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE | (global ? SCRIPTITEM_GLOBALMEMBERS : 0);
    if (Failed(FActiveScript->AddNamedItem(name, flags))) RemoveItem(name);
  }
}

void TOrvelActiveScriptSite::RemoveItem(const String& name) { RemoveItems({name}); }

void TOrvelActiveScriptSite::RemoveItems(std::initializer_list<std::u16string_view> names) {
  // Names that are not in the list are ignored. The engine is not told of the removal; later
  // GetItemInfo calls just no longer find the item.
  std::erase_if(FItems, [&](const auto& item) {
    return std::find(names.begin(), names.end(), std::u16string_view(item.first)) != names.end();
  });
}

void TOrvelActiveScriptSite::Reset() { FItems.clear(); }

void TOrvelActiveScriptSite::Open() {
  const String text = FScriptControl ? FScriptControl->InternalGetScriptText() : String();
  const String language = FScriptControl ? FScriptControl->GetLanguage() : String();
  {
    std::lock_guard<std::mutex> guard(FEngineLock);
    // From here until the engine is published, InterruptScript has nothing to call and leaves a
    // note in FInterruptWhileOpening. A note from earlier is cleared so that it cannot stop this
    // run.
    FOpening = true;
    FInterruptWhileOpening = false;
  }
  // Clears the flag when a step below throws; on the normal path it is already false by then.
  struct TOpened {
    TOrvelActiveScriptSite& S;
    ~TOpened() {
      std::lock_guard<std::mutex> guard(S.FEngineLock);
      S.FOpening = false;
    }
  } opened{*this};
  // The engine stays in a local until it is initialised and has its site, so a failure in these
  // steps leaves FActiveScript unset.
  IActiveScriptPtr engine = CreateActiveScript(language);
  OleCheck(engine->InitNew());
  OleCheck(engine->SetScriptSite(this));
  {
    std::lock_guard<std::mutex> guard(FEngineLock);
    FActiveScript = engine;
    FOpening = false;
    // Delivers an interrupt that came during opening. Publishing the engine and reading the note
    // happen under one lock, so a request is either noted before or sent straight to the engine
    // after, and none falls between.
    if (std::exchange(FInterruptWhileOpening, false)) {
      TExcepInfo info;
      info.Description = kScriptInterruptedText;
      engine->InterruptScriptThread(SCRIPTTHREADID_ALL, info);
    }
  }
  // The names must be known before the text that uses them is parsed.
  AnnounceItems();
  // No debug manager exists on this system: the script runs without a debug document.
  FSourceContext = 0;
  FSrcLen = text.size();
  // A syntax error reaches the host through OnScriptError only.
  engine->ParseScriptText(text, FSourceContext, 0, SCRIPTTEXT_HOSTMANAGESSOURCE, nullptr);
  if (!FDisableDebugger) SetDebugBreakPoints();
  OleCheck(engine->SetScriptState(SCRIPTSTATE_STARTED));
}

void TOrvelActiveScriptSite::AnnounceItems() {
  if (!FActiveScript) return;
  // Items stored before the engine existed are announced here; the shared ones follow.
  for (auto& [name, info] : FItems) {
    FActiveScript->AddNamedItem(
        name, info->GetGlobal() ? SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS : SCRIPTITEM_ISVISIBLE);
    info->SetAdded(true);
  }
  RefreshAnnounced();
  // One constants object goes in under two names: the global one lets scripts write a constant
  // bare, the other reaches it through QLConstants.
  AddItem(u"@@@", FAnnounced.Constants, true);
  AddItem(u"QLConstants", FAnnounced.Constants, false);
  if (FAnnounced.UserVars) AddItem(u"@@@@", FAnnounced.UserVars, true);
  if (FAnnounced.Classes) AddItem(u"@@@@@", FAnnounced.Classes, true);
  for (const auto& [name, instance] : FAnnounced.GlobalWrappers) {
    // An item already stored under this name wins over the one from the source.
    if (FindItem(name)) continue;
    IOrvelItemInfoPtr info = NewItemInfo(instance, true);
    // Stored before it is announced, so GetItemInfo can answer should the engine ask for it at
    // once.
    FItems.emplace_back(name, info);
    FActiveScript->AddNamedItem(name, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    info->SetAdded(true);
  }
  for (const auto& [name, dispatch] : FAnnounced.GlobalObjects) {
    if (FindItem(name)) continue;
    IOrvelItemInfoPtr info = NewItemInfo(dispatch, true);
    FItems.emplace_back(name, info);
    // Stored as global, announced as visible only: the object is reached by its name.
    FActiveScript->AddNamedItem(name, SCRIPTITEM_ISVISIBLE);
    info->SetAdded(true);
  }
}

void TOrvelActiveScriptSite::RefreshAnnounced() {
  const std::shared_ptr<IScriptGlobalsSource> source = GetScriptGlobalsSource();
  // A source without versions is asked afresh at every Open.
  const uint64_t version = source ? source->Version() : 0;
  // Reuse needs the same source and an equal version other than 0. With version 5 at two opens the
  // objects are kept; with 0, or no source, they are built again.
  if (FAnnounced.Constants && FAnnounced.Source == source && version != 0 && FAnnounced.Version == version) return;
  // Filled aside and moved in at the end, so a source that throws halfway leaves the former set
  // whole.
  TAnnounced fresh;
  fresh.Source = source;
  fresh.Version = version;
  fresh.Constants = CreateConstantsWrapper(source ? source->Constants() : std::vector<std::pair<String, Variant>>{});
  // The user-variable object depends on the control and not on the source, so it survives a change
  // of source.
  if (FScriptControl) fresh.UserVars = FAnnounced.UserVars ? FAnnounced.UserVars : CreateUserVarWrapper(FScriptControl);
  if (source) {
    fresh.Classes = source->ClassObject();
    for (const auto& [name, factory] : source->GlobalWrapperClasses()) {
      // A missing factory or a null instance is skipped, so the wrappers in the list are real
      // objects.
      std::shared_ptr<IDispatch> instance = factory ? factory() : nullptr;
      if (instance) fresh.GlobalWrappers.emplace_back(name, std::move(instance));
    }
    fresh.GlobalObjects = source->GlobalObjects();
  }
  FAnnounced = std::move(fresh);
}

void TOrvelActiveScriptSite::SetDebugBreakPoints() {
  // Breakpoints are set only in a debug document, which needs a debug manager; the control is
  // still asked so that it sees the same calls as with one.
  if (!FScriptControl) return;
  std::vector<int32_t> lines;
  FScriptControl->GetBreakPoints(lines);
}

void TOrvelActiveScriptSite::Close() {
  IActiveScriptPtr engine;
  {
    std::lock_guard<std::mutex> guard(FEngineLock);
    // The pointer is taken under the lock but the engine is closed outside it: a callback that
    // needs the lock cannot block, and an interrupt from now on finds no engine.
    engine = std::move(FActiveScript);
    FActiveScript.reset();
  }
  // A second call ends here, and so does one on a site that was not opened, which keeps its items.
  if (!engine) return;
  engine->Close();
  engine->SetScriptSite(nullptr);
  Reset();
}

// Closes like Close but leaves the items in the list for another Open.
void TOrvelActiveScriptSite::CloseKeepingItems() {
  IActiveScriptPtr engine;
  {
    std::lock_guard<std::mutex> guard(FEngineLock);
    engine = std::move(FActiveScript);
    FActiveScript.reset();
  }
  if (!engine) return;
  engine->Close();
  engine->SetScriptSite(nullptr);
  for (auto& item : FItems) item.second->SetAdded(false);
}

void TOrvelActiveScriptSite::Eval(const String& expression, Variant& result) {
  // Null is what the caller gets when no engine is open.
  result = Variant::Null();
  if (!FActiveScript) return;
  FActiveScript->ParseScriptText(expression, 0, 0, SCRIPTTEXT_ISEXPRESSION, &result);
}

void TOrvelActiveScriptSite::ExecuteStatement(const String& text) {
  if (!FActiveScript) return;
  Variant discarded;
  FActiveScript->ParseScriptText(text, 0, 0, 0, &discarded);
}

bool TOrvelActiveScriptSite::CheckSyntax(const String& text, int32_t& line, String& message, int32_t& character) {
  if (!FActiveScript) return false;
  OleCheck(FActiveScript->SetScriptState(SCRIPTSTATE_INITIALIZED));
  // Parsed between two state changes, and the engine is started again before the result is looked
  // at, so it ends up started whether the text was good or bad.
  const HRESULT r = FActiveScript->ParseScriptText(text, FSourceContext, 0, SCRIPTTEXT_ISEXPRESSION, nullptr);
  OleCheck(FActiveScript->SetScriptState(SCRIPTSTATE_STARTED));
  if (r != S_OK) {
    // These fields are filled by OnScriptError while the text is parsed; the line already counts
    // from one there.
    line = FLastErrorLine;
    character = FLastErrorChar;
    message = FLastErrorMsg;
  }
  return r == S_OK;
}

std::shared_ptr<IDispatch> TOrvelActiveScriptSite::GetCodeObject() {
  return FActiveScript ? FActiveScript->GetScriptDispatch() : nullptr;
}

void TOrvelActiveScriptSite::InterruptScript() {
  // Held through the call to the engine, so Close on the script's thread cannot take the pointer
  // away meanwhile.
  std::lock_guard<std::mutex> guard(FEngineLock);
  if (!FActiveScript) {
    // Remembered while Open is under way. On an idle site the request is dropped, so it does not
    // hit a later run.
    FInterruptWhileOpening = FOpening;
    return;
  }
  TExcepInfo info;
  info.Description = kScriptInterruptedText;
  FActiveScript->InterruptScriptThread(SCRIPTTHREADID_ALL, info);
  // The engine itself is closed by the thread that runs it, once the script has ended.
}

HRESULT TOrvelActiveScriptSite::GetItemInfo(const String& name, uint32_t returnMask, std::shared_ptr<IDispatch>& item) {
  item.reset();
  if (name.empty()) return E_NOTIMPL;
  // The mask must match exactly: a request for anything more than the object itself is answered as
  // not found.
  if (returnMask != SCRIPTINFO_IUNKNOWN) return TYPE_E_ELEMENTNOTFOUND;
  const IOrvelItemInfoPtr info = FindItem(name);
  if (!info) return TYPE_E_ELEMENTNOTFOUND;
  // A lazy item's object is made here, at the first request.
  item = info->GetDispatch();
  return S_OK;
}

HRESULT TOrvelActiveScriptSite::OnScriptError(IActiveScriptError* error) {
  if (!error) return S_OK;
  TExcepInfo info;
  error->GetExceptionInfo(info);
  uint32_t context = 0, line = 0;
  int32_t character = 0;
  error->GetSourcePosition(context, line, character);
  bool handled = false;
  // The handler gets the line as the engine counts it, while the stored one is one higher: a
  // reported 4 is kept as 5.
  if (FOnError) FOnError(*this, info, handled, static_cast<int32_t>(line), character);
  FLastErrorLine = static_cast<int32_t>(line) + 1;
  FLastErrorChar = character;
  FLastErrorMsg = info.Description;
  return handled ? S_OK : E_FAIL;
}

// ---- the constants object -----------------------------------------------------------------------

namespace {

// Both lookup objects answer one name per call.
HRESULT SingleName(const std::vector<String>& names, std::vector<DISPID>& ids, DISPID found) {
  if (names.empty()) return E_INVALIDARG;
  ids.assign(names.size(), DISPID_UNKNOWN);
  if (found == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  ids[0] = found;
  // More than one name fails even if the first is known: for two names the first id is filled in,
  // the second stays unknown and the result is DISP_E_UNKNOWNNAME.
  return names.size() == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

class TConstantsWrapper final : public IDispatch {
 public:
  explicit TConstantsWrapper(const std::vector<std::pair<String, Variant>>& constants) {
    for (const auto& [name, value] : constants) {
      const String key = LowerCase(name);
      // Names that differ only in case are one constant; the last value wins and the first id
      // stays. From A=1, b=2, a=3 come A with id 0 and value 3, and b with id 1.
      if (FByName.count(key)) {
        FValues[FByName[key]] = value;
        continue;
      }
      FByName[key] = static_cast<DISPID>(FValues.size());
      FValues.push_back(value);
    }
  }
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    DISPID id = DISPID_UNKNOWN;
    if (!names.empty()) {
      auto it = FByName.find(LowerCase(names[0]));
      if (it != FByName.end()) id = it->second;
    }
    return SingleName(names, ids, id);
  }
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>&, Variant* result, TExcepInfo*,
                 unsigned*) override {
    // Constants are read-only: a put, or any flags but these two, is refused.
    if (id == DISPID_UNKNOWN || (flags != DISPATCH_PROPERTYGET && flags != (DISPATCH_PROPERTYGET | DISPATCH_METHOD)))
      return DISP_E_MEMBERNOTFOUND;
    if (id < 0 || static_cast<size_t>(id) >= FValues.size()) return DISP_E_MEMBERNOTFOUND;
    if (result) *result = FValues[static_cast<size_t>(id)];
    return S_OK;
  }

 private:
  std::unordered_map<String, DISPID> FByName;
  std::vector<Variant> FValues;
};

class TClassDispatchWrapper final : public IDispatch {
 public:
  using TClasses = std::vector<std::pair<String, std::function<std::shared_ptr<IDispatch>()>>>;
  // FObjects can take its size from FClasses because that member is declared, and so filled,
  // first.
  explicit TClassDispatchWrapper(TClasses classes) : FClasses(std::move(classes)), FObjects(FClasses.size()) {
    // Here emplace keeps the first of two equal names, whereas the constants take the last value.
    for (size_t i = 0; i < FClasses.size(); ++i) FByName.emplace(UpperCase(FClasses[i].first), static_cast<DISPID>(i));
  }
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    DISPID id = DISPID_UNKNOWN;
    if (!names.empty()) {
      auto it = FByName.find(UpperCase(names[0]));
      if (it != FByName.end()) id = it->second;
    }
    return SingleName(names, ids, id);
  }
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>&, Variant* result, TExcepInfo* info,
                 unsigned*) override {
    if (flags != DISPATCH_PROPERTYGET && flags != (DISPATCH_PROPERTYGET | DISPATCH_METHOD))
      return DISP_E_MEMBERNOTFOUND;
    if (id < 0 || static_cast<size_t>(id) >= FClasses.size()) return E_FAIL;
    try {
      std::shared_ptr<IDispatch> object;
      {
        // Held while the factory runs, so two threads asking together get one object. The factory
        // must therefore not read a class through this same wrapper.
        std::lock_guard<std::mutex> guard(FLock);
        auto& cached = FObjects[static_cast<size_t>(id)];
        // A null result is not remembered: this call fails and the next one asks the factory
        // again.
        if (!cached && FClasses[static_cast<size_t>(id)].second) cached = FClasses[static_cast<size_t>(id)].second();
        object = cached;
      }
      if (!object) return E_FAIL;
      if (result) *result = Variant(object);
      return S_OK;
    } catch (const Exception& e) {
      return ExceptionResult(e, info);
    }
  }

 private:
  TClasses FClasses;
  std::vector<std::shared_ptr<IDispatch>> FObjects;
  std::unordered_map<String, DISPID> FByName;
  std::mutex FLock;
};

class TUserVarWrapper final : public IDispatch {
 public:
  explicit TUserVarWrapper(IOrvelActiveScriptingControl* control) : FControl(control) {}
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    if (names.empty()) return DISP_E_UNKNOWNNAME;
    ids.assign(names.size(), DISPID_UNKNOWN);
    ids[0] = FControl->GetUserVarID(names[0]);
    return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* info,
                 unsigned*) override {
    if (id == DISPID_UNKNOWN) return DISP_E_MEMBERNOTFOUND;
    try {
      // Flags are matched as whole values: 1 to 3 read, the listed ones from 4 up write, and a mix
      // such as 6 falls through to the refusal.
      switch (flags) {
        case 1:
        case 2:
        case 3: {
          Variant value;
          FControl->GetUserVar(id, value);
          if (result) *result = value;
          return S_OK;
        }
        case 4:
        case 5:
        case 8:
        case 9:
        case 12:
        // A write without arguments stores an empty value; otherwise the first argument counts.
        case 13: return FControl->SetUserVar(id, args.empty() ? Variant() : args.front());
        default: return DISP_E_MEMBERNOTFOUND;
      }
    } catch (const Exception& e) {
      return ExceptionResult(e, info);
    }
  }

 private:
  // Not owned: the control must outlive the wrapper, which asks it anew at each lookup, read and
  // write.
  IOrvelActiveScriptingControl* FControl;
};

}  // namespace

std::shared_ptr<IDispatch> CreateConstantsWrapper(const std::vector<std::pair<String, Variant>>& constants) {
  return std::make_shared<TConstantsWrapper>(constants);
}

std::shared_ptr<IDispatch> CreateClassDispatchWrapper(
    std::vector<std::pair<String, std::function<std::shared_ptr<IDispatch>()>>> classes) {
  return std::make_shared<TClassDispatchWrapper>(std::move(classes));
}

std::shared_ptr<IDispatch> CreateUserVarWrapper(IOrvelActiveScriptingControl* control) {
  return std::make_shared<TUserVarWrapper>(control);
}

}  // namespace ql
