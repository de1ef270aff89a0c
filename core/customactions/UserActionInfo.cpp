// The action info, event, environment-block and message objects of custom actions.
#include "core/customactions/UserActionInfo.h"

#include "base/Format.h"
#include "core/actions/Base.h"
#include "core/appservices/options/Custom.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/scripting/DispatchWrapper.h"
#include "core/customactions/BaseUserAction.h"
#include "core/interfaces/Validation.h"
#include "core/process/Environment.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Exposes an action to scripts and to code outside the core through late-bound objects that turn a
// member name into a number and then act on that number. TQLActionInfoBase holds the shared work
// and mostly forwards to the action it was built for; TQLUserActionInfo adds property access by
// name, TQLActionInfo a fixed list of methods. The smaller objects wrap script events, option
// pages, an environment block and a message in the same name-then-number way. CallInActionContext
// lends such an info object to a context for the length of one call and takes it back afterwards.
Variant InfoDisp(std::shared_ptr<IDispatch> object) { return object ? Variant(std::move(object)) : Variant(); }

// Lets the dispatch code read optional arguments by position without a size check first. A
// position past the end yields one shared empty Variant, which is static so that the returned
// reference stays valid. With two arguments, index 2 gives that empty value.
const Variant& Arg(const std::vector<Variant>& args, size_t index) {
  static const Variant kEmpty;
  return index < args.size() ? args[index] : kEmpty;
}

// The index of a name in a fixed list, 200 for the first, -1 when it is not there (with case).
DISPID ListedID(const String& name, std::initializer_list<const char16_t*> names) {
  // The id is 200 plus the position in the list, so the order of the names is part of the contract
  // with the switch that handles them. With Get_Name, Set_Name, Get_Params and Set_Params, the
  // name Get_Params gets 202.
  DISPID id = 200;
  for (const char16_t* n : names) {
    if (name == n) return id;
    ++id;
  }
  return -1;
}

}  // namespace

// ---- shared members ---------------------------------------------------------------------------

TQLActionInfoBase::TQLActionInfoBase(TQLAction& action, IPropertyStorePtr store)
    : FAction(action), FPropertyStore(std::move(store)) {}

// Severity arrives as a plain number from the caller, so it is checked before the cast to
// TStatusTag. Values 0 to 4 are cast as they are; anything else, such as 7 or -1, is sent as
// Information.
void TQLActionInfoBase::PrivateSendLogMessage(const String& text, int severity) {
  FAction.SendMessage(text,
                      severity >= 0 && severity <= 4 ? static_cast<TStatusTag>(severity) : TStatusTag::Information);
}

void TQLActionInfoBase::PrivateSendProgressMessage(const String& text, int percentage) {
  FAction.SendProgress(text, percentage);
}

// Returns false when the action has no script of this name and true when the script is blank,
// since there is then nothing to run. Otherwise the outcome of ExecuteScript is returned; the
// value the script itself produces is dropped.
bool TQLActionInfoBase::PrivateExecuteScriptEvent(const String& eventName) {
  const IQLActionScriptPtr script = FAction.GetScriptByName(eventName);
  if (!script) return false;
  if (Trim(script->GetScript()).empty()) return true;
  const IQLActionScriptParamsPtr params = script->Params();
  // Used twice: to hand over the live objects before the run and to put Null in their place
  // afterwards. A script without parameters, or without one of these two names, is accepted and
  // that part is skipped.
  auto setParams = [&](const Variant& action, const Variant& properties) {
    if (!params) return;
    if (const auto p = params->GetItemByName(u"Action")) p->SetValue(action);
    if (const auto p = params->GetItemByName(u"ActionProperties")) p->SetValue(properties);
  };
  // The parameters are cleared again in any case, so that the script keeps no reference to the action.
  struct TClear {
    // The guard is created before the parameters are filled, so they are cleared even if building
    // the wrapper or running the script throws. It calls setParams by reference, which works
    // because setParams is declared earlier and so is destroyed later.
    std::function<void()> f;
    ~TClear() { f(); }
  } clear{[&] { setParams(Variant::Null(), Variant::Null()); }};
  // The wrapper registry works on a TObject, so the action is cast first. If the cast gives
  // nothing, the Action parameter receives an empty Variant and the script still runs.
  auto self = std::dynamic_pointer_cast<TObject>(FAction.AsAction());
  setParams(InfoDisp(self ? TDispatchWrapperRegistry::GetDispatchWrapper(self, false) : nullptr),
            InfoDisp(std::dynamic_pointer_cast<IDispatch>(FPropertyStore)));
  Variant result;
  return FAction.ExecuteScript(eventName, result);
}

String TQLActionInfoBase::PrivateExpandExpression(const String& text, bool raise) {
  return FAction.ExpandExpression(text, raise);
}

// The result goes through a local value, so the caller's expanded text changes only on success. On
// false it still holds what it held before the call.
bool TQLActionInfoBase::PrivateTryExpandExpression(const String& caption, const String& text, bool failIfBlank,
                                                   String& expanded) {
  String value;
  if (!FAction.TryExpandExpression(caption, text, value, failIfBlank)) return false;
  expanded = value;
  return true;
}

// Unlike PrivateTryExpandExpression, this reports failures as validation errors under the caption.
// Expansion is told to raise, and the exception text becomes the message. The output is written
// only when the method returns true.
bool TQLActionInfoBase::PrivateTryExpandExpressionValidate(const String& caption, const String& text, bool required,
                                                           String& expanded) {
  String value;
  try {
    value = FAction.ExpandExpression(text, true);
  } catch (const Exception& e) {
    PrivateSendValidationErrorMessage(caption, e.Message());
    return false;
  }
  // The blank test is made on the expanded text, so an expression that expands to nothing fails as
  // well when the value is required. The text is not trimmed, so a single space passes.
  if (required && value.empty()) {
    PrivateSendValidationErrorMessage(caption, Format(u"Property %s cannot be blank!", caption));
    return false;
  }
  expanded = value;
  return true;
}

// Only actions derived from TQLBaseUserAction offer script events here. For others the result is
// null, which InfoDisp passes to the caller as an empty Variant.
std::shared_ptr<IDispatch> TQLActionInfoBase::GetScriptEvents() {
  auto* user = dynamic_cast<TQLBaseUserAction*>(&FAction);
  return user ? std::make_shared<TQLCustomActionEventsWrapper>(*user) : nullptr;
}

// A lookup that throws and a page that is not a custom options object both give null, so the
// caller has a single case to test and no exception to handle.
std::shared_ptr<IDispatch> TQLActionInfoBase::PrivateGetOptionsObject(const String& category, const String& name) {
  IQLOptionsObjectPtr page;
  try {
    page = OptionsService()->GetOptionsObject(category, name);
  } catch (const Exception&) {
    return nullptr;
  }
  // The cast decides whether the page has a property store that can be handed out. Built-in pages
  // without IQLCustomOptionsObject stop here.
  auto custom = std::dynamic_pointer_cast<IQLCustomOptionsObject>(page);
  if (!custom) return nullptr;
  return std::make_shared<TQLCustomOptionsObjectWrapper>(custom->GetPropertyStore(), page->GetOptionsName(),
                                                         page->GetOptionsCategory(), page->GetSearchKeyWords());
}

// Validation is an optional interface of the action, found by cast. When the action does not
// implement it, the message is dropped without an error.
void TQLActionInfoBase::PrivateSendValidationErrorMessage(const String& title, const String& message) {
  if (auto* validation = dynamic_cast<IQLActionValidation*>(&FAction))
    validation->AddValidationErrorMessage(title, message);
}

// Creates a variables list object and fills it through its builder interface, one name at a time
// in the order the action supplies them. If the object has no such interface, it is returned as
// created.
std::shared_ptr<IDispatch> TQLActionInfoBase::PrivateGetVariablesList(bool updatableOnly) {
  std::shared_ptr<IDispatch> list = CreateComObject(CLASS_VariablesList);
  if (auto builder = std::dynamic_pointer_cast<IVariablesListBuilder>(list)) {
    TStringList names;
    FAction.GetVariablesList(names, updatableOnly, TVariableScopes(), false, TVariableTypes());
    for (int i = 0; i < names.Count(); ++i) builder->Add(names[i]);
  }
  return list;
}

// The value may refer to a variable of the calling script, so it is dereferenced first and the
// action gets the plain value. If that fails with an Exception, the variable is set to an empty
// string rather than left at its old value.
void TQLActionInfoBase::PrivateSetVariable(const String& name, const Variant& value) {
  Variant copy;
  try {
    copy = value.Deref();
  } catch (const Exception&) {
    copy = Variant(String());
  }
  FAction.SetVariable(name, copy);
}

Variant TQLActionInfoBase::PrivateGetVariable(const String& name) { return FAction.GetVariableValue(name); }
bool TQLActionInfoBase::GetIsStopSignalled() const { return FAction.GetStopSignalled(); }
// Opens a group that stays open until PrivateEndMessageGroup is called. Nothing here closes it
// automatically, so the caller has to pair the two calls.
void TQLActionInfoBase::PrivateStartMessageGroup(const String& title) {
  FAction.StartMessageGroup(title, gtMessages, TStatusTag::Information);
}
void TQLActionInfoBase::PrivateEndMessageGroup() { FAction.EndMessageGroup(); }
void TQLActionInfoBase::PrivateSendOptionsValidationError(const String& message) {
  if (auto* validation = dynamic_cast<IQLActionValidation*>(&FAction)) validation->AddOptionsValidationError(message);
}
void TQLActionInfoBase::PrivateSendStringMetric(const String& category, const String& name, const String& value) {
  FAction.SendMetricString(category, name, value, false);
}
void TQLActionInfoBase::PrivateSendIntegerMetric(const String& category, const String& name, int value) {
  FAction.SendMetricInt(category, name, value, false);
}
void TQLActionInfoBase::PrivateSetLogTitle(const String& title) { FAction.SetLogTitle(title); }
String TQLActionInfoBase::DecryptString(const String& text) { return FAction.DecryptString(text); }
String TQLActionInfoBase::EncryptString(const String& text) { return FAction.EncryptString(text); }

bool TQLActionInfoBase::GetCanTimeout() const { return FAction.GetCanTimeout(); }
// Timeout settings belong to the optional IQLTimeoutAction interface. Without it the getters
// answer false and 0 and the setters do nothing, so callers can use these members on any action.
bool TQLActionInfoBase::GetEnableTimeout() const {
  auto* timeout = dynamic_cast<IQLTimeoutAction*>(&FAction);
  return timeout && timeout->GetEnableTimeout();
}
void TQLActionInfoBase::SetEnableTimeout(bool value) {
  if (auto* timeout = dynamic_cast<IQLTimeoutAction*>(&FAction)) timeout->SetEnableTimeout(value);
}
int TQLActionInfoBase::GetTimeoutLength() const {
  auto* timeout = dynamic_cast<IQLTimeoutAction*>(&FAction);
  return timeout ? timeout->GetTimeoutLength() : 0;
}
void TQLActionInfoBase::SetTimeoutLength(int value) {
  if (auto* timeout = dynamic_cast<IQLTimeoutAction*>(&FAction)) timeout->SetTimeoutLength(value);
}

// ---- the user-action info object ----------------------------------------------------------------

namespace {
// Properties of the store use their index as id, counting up from 0, so the fixed members take
// numbers far above the usual indexes. Read and Write test these three before they treat an id as
// an index.
constexpr DISPID kEnabled = 999, kIgnoreFailure = 998, kDescription = 997;
}

// Only the first name is resolved; the ids of further names, which would be named arguments, stay
// DISPID_UNKNOWN. The three fixed names are compared in lower case and win over a store property
// with the same name. Other names are looked up in the store as they were spelt, and the index
// found becomes the id.
HRESULT TQLUserActionInfo::GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) {
  ids.assign(names.size(), DISPID_UNKNOWN);
  if (names.empty()) return DISP_E_UNKNOWNNAME;
  const String name = LowerCase(names[0]);
  if (name == u"enabled")
    ids[0] = kEnabled;
  else if (name == u"ignorefailure")
    ids[0] = kIgnoreFailure;
  else if (name == u"description")
    ids[0] = kDescription;
  else if (Store() && Store()->IndexOf(names[0]) >= 0)
    ids[0] = Store()->IndexOf(names[0]);
  else
    return DISP_E_UNKNOWNNAME;
  return S_OK;
}

// Ids outside the fixed three are store indexes, so with 4 properties only 0 to 3 are valid. The
// range is tested again here although Invoke has already done so, which keeps the method correct
// when called on its own.
Variant TQLUserActionInfo::Read(DISPID id) {
  switch (id) {
    case kEnabled: return Variant(Action().GetEnabled());
    case kIgnoreFailure: return Variant(Action().GetIgnoreFailure());
    case kDescription: return Variant(Action().GetDescription());
    default: {
      if (!Store() || id < 0 || id >= Store()->Count()) throw EOleSysError(u"No such property", E_FAIL);
      return Store()->Get_Item(id)->Get_Value();
    }
  }
}

// Mirrors Read with the same ids and range test. The fixed members are converted to their own
// type, while a store property receives the Variant unconverted.
void TQLUserActionInfo::Write(DISPID id, const Variant& value) {
  switch (id) {
    case kEnabled: Action().SetEnabled(value.AsBoolean()); return;
    case kIgnoreFailure: Action().SetIgnoreFailure(value.AsBoolean()); return;
    case kDescription: Action().SetDescription(value.AsString()); return;
    default:
      if (!Store() || id < 0 || id >= Store()->Count()) throw EOleSysError(u"No such property", E_FAIL);
      Store()->Get_Item(id)->Set_Value(value);
  }
}

// The id is checked first, then a read is tried before a write. Errors come back as result codes,
// not as C++ exceptions, because the caller works with the dispatch convention.
HRESULT TQLUserActionInfo::Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result,
                                  TExcepInfo* excepInfo, unsigned*) {
  if (id == DISPID_UNKNOWN) return DISP_E_MEMBERNOTFOUND;
  // This object has properties only. The test is for equality, so a call that combines the method
  // flag with DISPATCH_PROPERTYGET, as script engines may send for a plain member access, still
  // goes on to the read below.
  if (flags == DISPATCH_METHOD) return E_NOTIMPL;
  const bool known =
      id == kEnabled || id == kIgnoreFailure || id == kDescription || (Store() && id >= 0 && id < Store()->Count());
  if (!known) return E_FAIL;
  try {
    if (flags & DISPATCH_PROPERTYGET) {
      Variant value = Read(id);
      // The property is read even when the caller passes no result pointer; only the copy is
      // skipped.
      if (result) *result = value;
      return S_OK;
    }
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (args.empty()) return E_INVALIDARG;
      // The value to assign is taken from the last argument. It is dereferenced so that the
      // property receives the value and not a reference to the caller's variable.
      Write(id, args.back().Deref());
      return S_OK;
    }
  } catch (const EOleSysError& e) {
    // An EOleSysError already carries a result code, so it is returned directly and excepInfo
    // stays as it was. A store index out of range in Read or Write, for example, becomes E_FAIL.
    return e.ErrorCode();
  } catch (...) {
    if (excepInfo) {
      try {
        // Rethrowing inside the handler recovers the type of the current exception. An Exception
        // fills in class name and message; anything else is swallowed by the inner handler, and
        // the caller gets just DISP_E_EXCEPTION.
        throw;
      } catch (const Exception& e) {
        excepInfo->wCode = 9999;
        excepInfo->Source = FromUtf8(e.ClassName());
        excepInfo->Description = e.Message();
      } catch (...) {
      }
    }
    return DISP_E_EXCEPTION;
  }
  // Reached when the flags ask for neither a read nor a write.
  return DISP_E_MEMBERNOTFOUND;
}

// ---- the info object of code outside the core -------------------------------------------------------

#define QL_ACTION_INFO_NAMES                                                                                          \
  u"Get_Enabled", u"Set_Enabled", u"Get_IgnoreFailure", u"Set_IgnoreFailure", u"Get_Description", u"Set_Description", \
      u"Get_Comment", u"Set_Comment", u"Get_PauseInterval", u"Set_PauseInterval", u"Get_MaxRetryAttempts",            \
      u"Set_MaxRetryAttempts", u"Get_RetryPauseInterval", u"Set_RetryPauseInterval", u"Get_SuppressStatusMessages",   \
      u"Set_SuppressStatusMessages", u"Get_LogToVariable", u"Set_LogToVariable", u"Get_ExecuteConditionScriptText",   \
      u"Set_ExecuteConditionScriptText", u"Get_ExecuteConditionScriptLang", u"Set_ExecuteConditionScriptLang",        \
      u"Get_Copyright", u"Get_CanTimeout", u"Get_EnableTimeout", u"Set_EnableTimeout", u"Get_TimeoutLength",          \
      u"Set_TimeoutLength", u"PrivateSendLogMessage", u"PrivateSendProgressMessage", u"PrivateExecuteScriptEvent",    \
      u"PrivateExpandExpression", u"PrivateTryExpandExpression", u"GetScriptEvents",                                  \
      u"PrivateSendValidationErrorMessage", u"PrivateGetVariablesList", u"PrivateSetVariable",                        \
      u"PrivateGetOptionsObject", u"PrivateTryExpandExpressionValidate", u"DecryptString", u"EncryptString",          \
      u"PrivateGetVariable", u"Get_IsStopSignalled", u"PrivateStartMessageGroup", u"PrivateEndMessageGroup",          \
      u"PrivateSendOptionsValidationError", u"PrivateSendStringMetric", u"PrivateSendIntegerMetric",                  \
      u"PrivateSetLogTitle"

// Ids follow the order of QL_ACTION_INFO_NAMES, and names must match in case. Get_Copyright, at
// position 22 counting from 0, gets 222, which is its case in InvokeMethodOrGet. A name inserted
// in the middle shifts all later ids away from their cases, so new names belong at the end.
DISPID TQLActionInfo::GetIDOfName(const String& name) { return ListedID(name, {QL_ACTION_INFO_NAMES}); }

// The block is created at the first request and then kept, so later requests return the same
// object. Changes made through it add up, together with its altered flag.
std::shared_ptr<IDispatch> TQLActionInfo::Get_EnvironmentBlock() {
  if (!FEnvironmentBlock) FEnvironmentBlock = std::make_shared<TCustomEnvironmentBlock>();
  return FEnvironmentBlock;
}

// Runs the member behind an id given out by GetIDOfName; getters and setters are separate ids, and
// arguments stand in their natural order from 0. False means the id is not one of this object's.
// Setters return true without touching the result.
bool TQLActionInfo::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  TQLAction& a = Action();
  auto text = [&](size_t i) { return Arg(args, i).AsString(); };
  auto flag = [&](size_t i) { return Arg(args, i).AsBoolean(); };
  auto number = [&](size_t i) { return Arg(args, i).AsInteger(); };
  auto condition = [&]() { return a.GetCondition(); };
  // Hands a value back through an argument passed by reference. If the argument is missing or was
  // passed by value, the output is lost and the call still succeeds.
  auto setOut = [&](size_t i, const String& value) {
    if (i < args.size() && args[i].IsByRef()) args[i].SetRefValue(Variant(value));
  };
  switch (id) {
    case 200: result = Variant(a.GetEnabled()); return true;
    case 201: a.SetEnabled(flag(0)); return true;
    case 202: result = Variant(a.GetIgnoreFailure()); return true;
    case 203: a.SetIgnoreFailure(flag(0)); return true;
    case 204: result = Variant(a.GetDescription()); return true;
    case 205: a.SetDescription(text(0)); return true;
    case 206: result = Variant(a.GetActionComment()); return true;
    case 207: a.SetActionComment(text(0)); return true;
    case 208: result = Variant(static_cast<int32_t>(a.GetPauseInterval())); return true;
    case 209: a.SetPauseInterval(static_cast<uint32_t>(number(0))); return true;
    case 210: result = Variant(static_cast<int32_t>(a.GetMaxRetryAttempts())); return true;
    case 211: a.SetMaxRetryAttempts(static_cast<uint32_t>(number(0))); return true;
    case 212: result = Variant(static_cast<int32_t>(a.GetRetryPauseInterval())); return true;
    case 213: a.SetRtryPauseInterval(static_cast<uint32_t>(number(0))); return true;
    case 214: result = Variant(a.GetSuppressStatusMessages()); return true;
    case 215: a.SetSuppressStatusMessages(flag(0)); return true;
    case 216: result = Variant(String(a.GetLogToVariable())); return true;
    case 217: a.SetLogToVariable(text(0)); return true;
    // The action may have no condition. Script text and language then read as empty strings, and
    // the matching setters below ignore the value.
    case 218: result = Variant(condition() ? condition()->GetScript() : String()); return true;
    case 219:
      if (condition()) condition()->SetScript(text(0));
      return true;
    case 220: result = Variant(condition() ? condition()->GetScriptLanguage() : String()); return true;
    case 221:
      if (condition()) condition()->SetScriptLanguage(text(0));
      return true;
    case 222: result = Variant(ActionCopyRight()); return true;
    case 223: result = Variant(GetCanTimeout()); return true;
    case 224: result = Variant(GetEnableTimeout()); return true;
    case 225: SetEnableTimeout(flag(0)); return true;
    case 226: result = Variant(static_cast<int32_t>(GetTimeoutLength())); return true;
    case 227: SetTimeoutLength(number(0)); return true;
    // The severity is optional. When only the text is passed, 0 is used instead of converting an
    // empty argument.
    case 228: PrivateSendLogMessage(text(0), args.size() > 1 ? number(1) : 0); return true;
    case 229: PrivateSendProgressMessage(text(0), number(1)); return true;
    case 230: result = Variant(PrivateExecuteScriptEvent(text(0))); return true;
    case 231: result = Variant(PrivateExpandExpression(text(0), flag(1))); return true;
    case 232:
    // Both variants share the argument layout: caption, text, a flag and the output at index 3.
    // The flag means fail if blank for 232 and required for 238. The output is written only on
    // success, and the returned Boolean tells the caller which case occurred.
    case 238: {
      String expanded;
      const bool ok = id == 232 ? PrivateTryExpandExpression(text(0), text(1), flag(2), expanded)
                                : PrivateTryExpandExpressionValidate(text(0), text(1), flag(2), expanded);
      if (ok) setOut(3, expanded);
      result = Variant(ok);
      return true;
    }
    case 233: result = InfoDisp(GetScriptEvents()); return true;
    case 234: PrivateSendValidationErrorMessage(text(0), text(1)); return true;
    case 235: result = InfoDisp(PrivateGetVariablesList(flag(0))); return true;
    case 236: PrivateSetVariable(text(0), Arg(args, 1)); return true;
    case 237: result = InfoDisp(PrivateGetOptionsObject(text(0), text(1))); return true;
    case 239: result = Variant(DecryptString(text(0))); return true;
    case 240: result = Variant(EncryptString(text(0))); return true;
    case 241: result = PrivateGetVariable(text(0)); return true;
    case 242: result = Variant(GetIsStopSignalled()); return true;
    case 243: PrivateStartMessageGroup(text(0)); return true;
    case 244: PrivateEndMessageGroup(); return true;
    case 245: PrivateSendOptionsValidationError(text(0)); return true;
    case 246: PrivateSendStringMetric(text(0), text(1), text(2)); return true;
    case 247: PrivateSendIntegerMetric(text(0), text(1), number(2)); return true;
    case 248: PrivateSetLogTitle(text(0)); return true;
    default: return false;
  }
}

// ---- events -----------------------------------------------------------------------------------------

int TQLCustomActionEventsWrapper::Get_Count() const { return FAction.GetScriptCount() - FAction.GetBaseEventCount(); }

// Index 0 is the first script after the base events. With 5 scripts and 2 base events, index 0
// reads script 2 and index 2 reads script 4; index 3 would be 5 and gives null. Negative indexes
// are refused before they could reach a base event.
std::shared_ptr<IDispatch> TQLCustomActionEventsWrapper::Get_ActionEvents(int index) const {
  const int at = index + FAction.GetBaseEventCount();
  if (index < 0 || at >= FAction.GetScriptCount()) return nullptr;
  return std::make_shared<TQLCustomScriptEventWrapper>(FAction.GetScript(at));
}

// The lookup goes straight to the action by name, with no offset for base events. An unknown name
// gives null.
std::shared_ptr<IDispatch> TQLCustomActionEventsWrapper::Get_ActionEventsByName(const String& name) const {
  IQLActionScriptPtr script = FAction.GetScriptByName(name);
  return script ? std::make_shared<TQLCustomScriptEventWrapper>(script) : nullptr;
}

// Names are compared without regard to case, unlike the lists searched by ListedID. The numbers
// have to match the cases of InvokeMethodOrGet below.
DISPID TQLCustomActionEventsWrapper::GetIDOfName(const String& name) {
  const String lower = LowerCase(name);
  if (lower == u"actionevents") return 100;
  if (lower == u"actioneventsbyname") return 101;
  if (lower == u"count") return 102;
  return -1;
}

bool TQLCustomActionEventsWrapper::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  switch (id) {
    case 100:
    case 101:
      // Both members need an index or a name, so a missing or Null argument raises E_INVALIDARG.
      // An index or name that is given but not found is no error and yields an empty result.
      if (args.empty() || args[0].IsNull()) throw EOleSysError(u"Argument missing", E_INVALIDARG);
      result = InfoDisp(id == 100 ? Get_ActionEvents(args[0].AsInteger()) : Get_ActionEventsByName(args[0].AsString()));
      return true;
    case 102: result = Variant(static_cast<int32_t>(Get_Count())); return true;
    default: return false;
  }
}

DISPID TQLCustomScriptEventWrapper::GetIDOfName(const String& name) {
  const String lower = LowerCase(name);
  if (lower == u"eventname") return 100;
  if (lower == u"parametercount") return 101;
  if (lower == u"parameternames") return 102;
  if (lower == u"parametervalues") return 103;
  return -1;
}

// The parameters are fetched anew for each call and may be null. The count is then 0, names are
// empty strings and values are Null.
bool TQLCustomScriptEventWrapper::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  const IQLActionScriptParamsPtr params = FScript->Params();
  switch (id) {
    case 100: result = Variant(FScript->GetName()); return true;
    case 101: result = Variant(static_cast<int32_t>(params ? params->GetCount() : 0)); return true;
    case 102: {
      if (args.empty() || args[0].IsNull()) throw EOleSysError(u"Argument missing", E_INVALIDARG);
      const int index = args[0].AsInteger();
      // An index outside 0 to count minus 1 gives an empty name instead of an error, so a loop
      // that runs too far ends quietly.
      result =
          Variant(params && index >= 0 && index < params->GetCount() ? params->GetItem(index)->GetName() : String());
      return true;
    }
    case 103: {
      // Values are addressed by parameter name, whereas names are addressed by index. A caller can
      // therefore walk the names from 0 and use each one to fetch its value.
      if (args.empty() || args[0].IsNull()) throw EOleSysError(u"Argument missing", E_INVALIDARG);
      const auto p = params ? params->GetItemByName(args[0].AsString()) : nullptr;
      result = p ? p->GetValue() : Variant::Null();
      return true;
    }
    default: return false;
  }
}

// Handles an assignment such as setting the value of a named parameter. Only id 103 can be
// written; other ids return false. An unknown parameter name is ignored and still counts as
// handled.
bool TQLCustomScriptEventWrapper::InvokeIndexedPropertyPut(DISPID id, const Variant& value,
                                                           const std::vector<Variant>& index) {
  if (id != 103) return false;
  if (index.empty()) throw EOleSysError(u"Argument missing", E_INVALIDARG);
  const IQLActionScriptParamsPtr params = FScript->Params();
  if (const auto p = params ? params->GetItemByName(index.back().AsString()) : nullptr) p->SetValue(value);
  return true;
}

// ---- option pages -----------------------------------------------------------------------------------

DISPID TQLCustomOptionsObjectWrapper::GetIDOfName(const String& name) {
  const String lower = LowerCase(name);
  if (lower == u"category") return 100;
  if (lower == u"name") return 101;
  if (lower == u"properties") return 102;
  return -1;
}

// The properties are handed out as the store object itself, not as a copy, so changes made through
// it reach the page's store. A store that has no IDispatch gives an empty Variant.
bool TQLCustomOptionsObjectWrapper::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  switch (id) {
    case 100: result = Variant(FCategory); return true;
    case 101: result = Variant(FName); return true;
    case 102: result = InfoDisp(std::dynamic_pointer_cast<IDispatch>(FProperties)); return true;
    default: return false;
  }
}

// ---- environment block ----------------------------------------------------------------------------

TCustomEnvironmentBlock::TCustomEnvironmentBlock() : FEnvironmentBlock(TEnvironmentBlockFactory::Create(nullptr)) {}

// The flag is raised before the block is touched, here and in the next two methods. It therefore
// marks that a change was requested, even if the block was already empty or the new value equals
// the old one.
void TCustomEnvironmentBlock::Clear() {
  FIsAltered = true;
  FEnvironmentBlock->Clear();
}

void TCustomEnvironmentBlock::LoadCurrentEnvironmentBlock() {
  FIsAltered = true;
  FEnvironmentBlock->LoadCurrentEnvironmentBlock();
}

void TCustomEnvironmentBlock::AddOrSet(const String& name, const String& value) {
  FIsAltered = true;
  FEnvironmentBlock->AddOrSet(name, value);
}

// Removal counts as an alteration only if the number of variables drops. Removing an unknown name
// from a block of 10 leaves 10, and the flag keeps its former value.
void TCustomEnvironmentBlock::RemoveVariable(const String& name) {
  const int before = FEnvironmentBlock->Count();
  FEnvironmentBlock->RemoveVariable(name);
  if (FEnvironmentBlock->Count() != before) FIsAltered = true;
}

String TCustomEnvironmentBlock::PrivateGetEnvironmentVars() const {
  return FEnvironmentBlock->GetEnvironmentBlockText();
}

// Passes the text of the strings object through a TStringList, because ApplyValues takes a list.
// FIsAltered is not changed by this route.
void TCustomEnvironmentBlock::SetEnvironment(const IStringsObject& lines) {
  TStringList list;
  list.SetText(lines.Get_Text());
  FEnvironmentBlock->ApplyValues(&list);
}

// The order fixes the ids from 200 to 205 used in InvokeMethodOrGet; names are matched with case.
DISPID TCustomEnvironmentBlock::GetIDOfName(const String& name) {
  return ListedID(name, {u"Clear", u"LoadCurrentEnvironmentBlock", u"AddOrSet", u"RemoveVariable",
                         u"PrivateGetEnvironmentVars", u"PrivateGetIsAltered"});
}

bool TCustomEnvironmentBlock::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  switch (id) {
    case 200: Clear(); return true;
    case 201: LoadCurrentEnvironmentBlock(); return true;
    case 202: AddOrSet(Arg(args, 0).AsString(), Arg(args, 1).AsString()); return true;
    case 203: RemoveVariable(Arg(args, 0).AsString()); return true;
    case 204: {
      // The caller receives a strings object created for this call, filled with the block's text
      // at that moment. If the object lacks IStringsObject, it is returned unfilled.
      std::shared_ptr<IDispatch> strings = CreateComObject(CLASS_StringsImpl);
      if (auto s = std::dynamic_pointer_cast<IStringsObject>(strings)) s->Set_Text(PrivateGetEnvironmentVars());
      result = InfoDisp(strings);
      return true;
    }
    case 205: result = Variant(FIsAltered); return true;
    default: return false;
  }
}

// ---- message ------------------------------------------------------------------------------------------

DISPID TQLCustomActionMessageImpl::GetIDOfName(const String& name) {
  return ListedID(name, {u"Get_Name", u"Set_Name", u"Get_Params", u"Set_Params"});
}

// A message is just a name and one parameter string, both kept as text. Setting either replaces
// the whole string, and a missing argument is read as an empty Variant converted to text.
bool TQLCustomActionMessageImpl::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  switch (id) {
    case 200: result = Variant(FName); return true;
    case 201: FName = Arg(args, 0).AsString(); return true;
    case 202: result = Variant(FParams); return true;
    case 203: FParams = Arg(args, 0).AsString(); return true;
    default: return false;
  }
}

// Returns false without running the callback if the created object is not a context builder;
// otherwise the result is the callback's own. The callback must not count on the context still
// reaching the action after it returns.
bool CallInActionContext(TQLAction& action, const TGUID& classId, const std::shared_ptr<IDispatch>& actionInfo,
                         const IPropertyStorePtr& store,
                         const std::function<bool(const std::shared_ptr<IDispatch>&)>& call) {
  const std::shared_ptr<IDispatch> context = CreateComObject(classId);
  const auto builder = std::dynamic_pointer_cast<ICustomActionContextBuilder>(context);
  if (!builder) return false;
  builder->Initialise(actionInfo, store, std::dynamic_pointer_cast<IDispatch>(action.GetPropertySetService()),
                      std::dynamic_pointer_cast<IDispatch>(action.GetProjectObjectService()),
                      std::dynamic_pointer_cast<IDispatch>(action.GetFileSetService()));
  // Clears the context on every way out of the callback, including an exception, so a context that
  // someone still holds keeps no reference to the action's objects. The guard is declared after
  // builder and context and is therefore destroyed before them, while the builder is still alive.
  struct TRelease {
    ICustomActionContextBuilder& b;
    ~TRelease() { b.Initialise(nullptr, nullptr, nullptr, nullptr, nullptr); }
  } release{*builder};
  return call(context);
}

}  // namespace ql
