// The script component over one site.
#include "platform/activescript/ScriptingEngine.h"

#include "platform/activescript/UseUnitParser.h"

namespace ql {

TOrvelActiveScriptingEngine::TOrvelActiveScriptingEngine()
    : FSite(std::make_unique<TOrvelActiveScriptSite>(this)) {
  // The site counts from zero and ScriptError adds the one, so positions pass through here
  // unchanged.
  FSite->SetOnError([this](TOrvelActiveScriptSite& site, const TExcepInfo& info, bool& handled, int32_t line,
                           int32_t character) { ScriptError(site, info, handled, line, character); });
}

TOrvelActiveScriptingEngine::~TOrvelActiveScriptingEngine() {
  // Closing may throw, and an exception that left a destructor would end the process.
  try {
    SetActive(false);
  } catch (...) {
  }
  // FSite is declared before FOnError and so is destroyed after it; an error reported that late
  // must not reach ScriptError through this handler.
  FSite->SetOnError(nullptr);
}

void TOrvelActiveScriptingEngine::SetScriptText(const String& text) {
  TStringList lines;
  lines.SetText(text);
  if (lines.Equals(FScript)) return;
  FScript.Assign(lines);
  // Has to be reset before the reopening below, or the site would be given the expansion of the
  // old text.
  FUsesProcessed = false;
  FOpenFailed = false;
  if (FActive) {
    // Closing makes the site forget its own items, so after a text change while active the caller
    // has to add them again.
    DoClose();
    DoOpen();
  }
}

void TOrvelActiveScriptingEngine::SetActive(bool value) {
  if (value == FActive) return;
  if (value)
    DoOpen();
  else
    DoClose();
}

// FOpening lets ScriptError tell an error of the opening from one of a later call, and FRunning is
// set because global code can already run here. If the site throws, all of it is undone and the
// site is closed before the exception goes on.
void TOrvelActiveScriptingEngine::DoOpen() {
  FActive = true;
  FOpenFailed = false;
  FOpening = true;
  FRunning = true;
  FOpenThread = std::this_thread::get_id();
  TScriptStopScope stop(FStop);
  try {
    FSite->Open();
  } catch (...) {
    FOpening = false;
    FRunning = false;
    FSite->Close();
    FActive = false;
    throw;
  }
  FOpening = false;
  FRunning = false;
}

void TOrvelActiveScriptingEngine::OpenHere() {
  if (FActive && FOpenThread != std::this_thread::get_id()) {
    // The items stay; the text is parsed again there, and reports its errors again.
    FSite->CloseKeepingItems();
    // Set directly and not through DoClose, which would make the site drop the items that were
    // just kept.
    FActive = false;
  }
  if (!FActive) DoOpen();
}

void TOrvelActiveScriptingEngine::DoClose() {
  FSite->Close();
  FActive = false;
  FInterruptAsked = false;
}

// Forgets the text, its expansion and the known variables; the language and the event handlers
// stay.
void TOrvelActiveScriptingEngine::Reset() {
  FSite->Reset();
  FUserVars.clear();
  SetActive(false);
  FUsesProcessed = false;
  FOpenFailed = false;
  FScript.Clear();
  FTheScript.Clear();
}

void TOrvelActiveScriptingEngine::Evaluate(const String& expression, Variant& result) {
  OpenHere();
  FRunning = true;
  // A guard, so that FRunning falls even when Eval throws.
  struct TDone {
    std::atomic<bool>& Flag;
    ~TDone() { Flag = false; }
  } done{FRunning};
  TScriptStopScope stop(FStop);
  FSite->Eval(expression, result);
}

bool TOrvelActiveScriptingEngine::CheckSyntax(const String& text, int32_t& line, String& message, int32_t& character) {
  OpenHere();
  // A faulty text also reaches ScriptError through the site's handler, so a failed check sets
  // FRunFailed until the next call resets it.
  return FSite->CheckSyntax(text, line, message, character);
}

void TOrvelActiveScriptingEngine::Run(Variant& result) {
  OpenHere();
  // The global code ran when the site opened. The empty name calls nothing and only brings
  // FRunFailed in line with FOpenFailed.
  InternalDispatchMethod(String(), {}, result);
  result = Variant();
}

void TOrvelActiveScriptingEngine::CallNoParamsMethod(const String& name, Variant& result) {
  OpenHere();
  InternalDispatchMethod(name, {}, result);
}

void TOrvelActiveScriptingEngine::DispatchMethod(const String& name, const std::vector<Variant>& args,
                                                 Variant& result) {
  OpenHere();
  InternalDispatchMethod(name, args, result);
}

// A name the script does not define is no exception: the result stays empty and FRunFailed only
// tells whether the opening failed.
void TOrvelActiveScriptingEngine::InternalDispatchMethod(const String& name, const std::vector<Variant>& args,
                                                         Variant& result) {
  FInterrupted = false;
  // A text that failed to open stays failed: a procedure it never defined is no success.
  FRunFailed = FOpenFailed;
  const std::shared_ptr<IDispatch> code = FSite->GetCodeObject();
  result = Variant();
  DISPID id = DISPID_UNKNOWN;
  if (code && !name.empty()) {
    std::vector<DISPID> ids;
    // Brings a failed lookup and an empty answer to the same form, so that ids[0] exists in either
    // case.
    if (Failed(code->GetIDsOfNames({name}, ids)) || ids.empty()) ids.assign(1, DISPID_UNKNOWN);
    id = ids[0];
  }
  if (id == DISPID_UNKNOWN) return;
  FRunning = true;
  // Declared outside the try, so the flags are cleared only after the catch block has read
  // FInterrupted.
  struct TDone {
    TOrvelActiveScriptingEngine& E;
    ~TDone() {
      E.FInterrupted = false;
      E.FRunning = false;
    }
  } done{*this};
  TScriptStopScope stop(FStop);
  try {
    TExcepInfo info;
    code->Invoke(id, DISPATCH_METHOD, args, &result, &info, nullptr);
  } catch (...) {
    FRunFailed = true;
    if (FInterrupted) throw Exception(kScriptInterruptedText);
    throw;
  }
}

void TOrvelActiveScriptingEngine::InterruptScript() {
  FInterrupted = true;
  // A native member that waits does not return to the engine, so it is woken through its
  // descriptor as well.
  FStop.Set();
  FSite->InterruptScript();
  FInterrupted = false;
}

String TOrvelActiveScriptingEngine::InternalGetScriptText() {
  if (FUsesProcessed) return FTheScript.Text();
  FTheScript.Assign(FScript);
  // Marks the expansion as done on every way out, a throw included; only a new text or Reset
  // starts it afresh.
  struct TMark {
    bool& Flag;
    ~TMark() { Flag = true; }
  } mark{FUsesProcessed};
  TStringList units;
  // The list is taken once, from the main text, so include lines inside a loaded unit are not
  // followed.
  TUseUnitParser(FTheScript, FLanguage).GetUsedUnits(units);
  const String comment = TUseUnitParser::GetComment(FLanguage);
  for (int i = 0; i < units.Count(); ++i) {
    const String& name = units[i];
    TStringList unit;
    try {
      unit.LoadFromFile(name);
    } catch (const std::exception&) {
      throw Exception(u"Unabled to load file : " + name);
    }
    FTheScript.Add(u"\r\n");
    // Puts a line such as //USEUNIT a.js ahead of the unit's text; to the engine it is a comment.
    FTheScript.Add(comment + u"USEUNIT " + name + u"\r\n");
    FTheScript.AddStrings(unit);
  }
  return FTheScript.Text();
}

void TOrvelActiveScriptingEngine::ScriptError(TOrvelActiveScriptSite&, const TExcepInfo& info, bool& handled,
                                              int32_t line, int32_t character) {
  if (FOnError) FOnError(info, handled, line + 1, character + 1);
  // Set whatever the handler put into handled.
  FRunFailed = true;
  if (FOpening) FOpenFailed = true;
}

// The pointer leads into FUserVars and holds only until that list changes. With equal ids the
// first entry wins.
const String* TOrvelActiveScriptingEngine::UserVarName(int32_t id) const {
  for (const auto& [name, varId] : FUserVars)
    if (varId == id) return &name;
  return nullptr;
}

int32_t TOrvelActiveScriptingEngine::GetUserVarID(const String& name) {
  int32_t id = -1;
  if (FOnGetUserVarID) FOnGetUserVarID(name, id);
  // Remembers the name, because later reads and writes bring only the id; an id that was never
  // looked up here is refused.
  if (id != -1) FUserVars.emplace_back(name, id);
  return id;
}

void TOrvelActiveScriptingEngine::GetUserVar(int32_t id, Variant& value) {
  // No handler, a negative id and an unknown id all end the same way, with an empty value.
  const String* name = id < 0 || !FOnGetUserVar ? nullptr : UserVarName(id);
  if (!name) {
    value = Variant();
    return;
  }
  FOnGetUserVar(*name, id, value);
}

HRESULT TOrvelActiveScriptingEngine::SetUserVar(int32_t id, const Variant& value) {
  const String* name = id < 0 || !FOnSetUserVar ? nullptr : UserVarName(id);
  if (!name) return DISP_E_MEMBERNOTFOUND;
  FOnSetUserVar(*name, id, value);
  return S_OK;
}

void TOrvelActiveScriptingEngine::GetBreakPoints(std::vector<int32_t>& lines) {
  if (FOnGetBreakPoints) FOnGetBreakPoints(lines);
}

}  // namespace ql
