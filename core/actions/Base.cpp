// The action base: its type table, identity, state, designer hooks, project services, scripts,
// serialization, cloning and persisted values.
#include "core/actions/Base.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "core/actions/Base.Internal.h"
#include "base/CrossCast.h"
#include "core/actions/Script.h"
#include "core/actions/Service.h"
#include "core/actions/Validation.ErrorList.h"
#include "core/project/SerializationOVXML.h"
#include "core/appservices/ioc/IoC.h"
#include "core/reflection/Rtti.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/variables/filesets/Interfaces.h"
#include "core/variables/filesets/Objects.h"
#include "core/variables/propertysets/Interfaces.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// The unit is milliseconds, as the PauseInterval help text says, so the cap is 18000000 / 1000 /
// 3600 = 5 hours. SetPauseInterval cuts longer values down to it without an error.
constexpr uint32_t kMaxPauseInterval = 18000000;

// Params keeps its order: DeclareParams adds the parameters to a script in the sequence given
// here.
struct TScriptSpec {
  const Char* Name;
  std::vector<std::pair<const Char*, TScriptParamType>> Params;
};

// The standard scripts, in the order they are created.
const std::vector<TScriptSpec>& StandardScripts() {
  // Built on the first call and kept until the program ends, so pointers handed out by
  // FindStandardScript stay valid. Condition has to stay first, because AddActionScripts stops
  // after the first entry for a comment action.
  static const std::vector<TScriptSpec> specs = {
      {u"Condition", {}},
      {u"BeforeAction", {{u"Action", ptConst}, {u"SkipAction", ptVar}}},
      {u"AfterAction", {{u"Action", ptConst}, {u"ActionResult", ptVar}, {u"Continue", ptVar}}},
      {u"OnStatusMessage", {{u"Action", ptConst}, {u"StatusMessage", ptConst}}},
      {u"OnRetry", {{u"Action", ptConst}, {u"CurrentRetry", ptConst}, {u"AllowRetry", ptVar}}},
  };
  return specs;
}

const TScriptSpec* FindStandardScript(const String& name) {
  // The name is matched without regard to case, so a file holding "condition" still finds the
  // Condition entry. Null means a script of the action's own, outside the standard set.
  for (const TScriptSpec& spec : StandardScripts())
    if (SameText(spec.Name, name)) return &spec;
  return nullptr;
}

// Declares the parameters of a standard script; when read from a file, the value types too.
void DeclareParams(const IQLActionScriptPtr& script, const TScriptSpec& spec, bool read) {
  // A script read from a file may already carry parameters. Clearing first makes the standard
  // declaration replace them instead of adding to them.
  IQLActionScriptParamsPtr params = script->Params();
  params->Clear();
  for (const auto& [name, kind] : spec.Params) {
    IQLActionScriptParameterPtr p = params->Add(name, kind);
    const String n(name);
    // Continue is typed Boolean in both cases; SkipAction, ActionResult and AllowRetry only when
    // read is true. Action, StatusMessage and CurrentRetry never get a value type here.
    const bool boolean =
        n == u"Continue" || (read && (n == u"SkipAction" || n == u"ActionResult" || n == u"AllowRetry"));
    if (boolean) p->SetParamTypeInfo(u"Boolean");
  }
}

}  // namespace

using namespace action_detail;

// ---- type table ------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLAction, TSerializableObject) {
  using T = TQLAction;
  // Properties are found by these names at run time. RegisterDynamicProperty looks them up in this
  // table, and the designer lists further down repeat them as plain text, so a renamed property
  // has to be renamed there too. Entries without a setter are computed or kept by the action and
  // can only be read.
  b.Implements<IQLAction>();
  b.String(u"ID", &T::GetObjectID, &T::SetObjectID);
  b.String(u"ActionTypeID", &T::GetActionTypeID, &T::SetActionTypeID);
  // Written only when the user gave a text of their own; an automatic description is worked out
  // again after loading.
  b.String(u"Description", &T::GetDescription, &T::SetDescription).Stored(&T::IsDescriptionStored);
  b.Bool(u"IgnoreFailure", &T::GetIgnoreFailure, &T::SetIgnoreFailure).Default(false);
  b.Interface(u"Condition", u"IQLActionScript", &T::GetCondition);
  b.Bool(u"Enabled", &T::GetEnabled, &T::SetEnabled).Default(true);
  b.Bool(u"Locked", &T::GetLocked, &T::SetLocked).Default(false);
  b.Bool(u"NodeCollapsed", &T::GetNodeCollapsed, &T::SetNodeCollapsed).Stored(false);
  b.String(u"ActionLogTitle", &T::GetActionLogTitle, &T::SetActionLogTitle).Stored(&T::IsActionLogTitleStored);
  b.Int64(u"PauseInterval", &T::GetPauseInterval, &T::SetPauseInterval).Default(0);
  b.Integer(u"ChildActionCount", &T::GetChildActionCount);
  b.Bool(u"HasChildActions", &T::GetHasChildActions);
  b.String(u"ActionName", &T::GetActionName);
  b.String(u"ActionComment", &T::GetActionComment, &T::SetActionComment);
  b.Bool(u"SuppressStatusMessages", &T::GetSuppressStatusMessages, &T::SetSuppressStatusMessages).Default(false);
  b.String(u"LogToVariable", &T::GetLogToVariable, &T::SetLogToVariable).TypeName(u"TVariableName");
  b.Int64(u"MaxRetryAttempts", &T::GetMaxRetryAttempts, &T::SetMaxRetryAttempts).Default(0);
  b.Int64(u"RetryPauseInterval", &T::GetRetryPauseInterval, &T::SetRtryPauseInterval).Default(1000);
  b.Bool(u"ExpandActionLogTitle", &T::GetExpandActionLogTitle, &T::SetExpandActionLogTitle).Default(true);
  b.Int64(u"ActionTextColor", &T::GetActionTextColor, &T::SetActionTextColor).Default(0).SerializeIfForced();
  b.String(u"ActionDescription", &T::GetActionDescriptionText, &T::SetActionDescriptionText).SerializeIfForced();
  b.String(u"InstanceID", &T::GetInstanceID);
  b.Bool(u"LogActionProperties", &T::GetLogActionProperties, &T::SetLogActionProperties).Default(false);
  b.Bool(u"HideActionFromLog", &T::GetHideActionFromLog, &T::SetHideActionFromLog).Default(false);
  b.String(u"ActionPackage", &T::GetActionPackage);
  b.Integer(u"ErrorCount", &T::GetErrorCount);
  b.String(u"Errors", &T::GetErrors);
  b.Bool(u"TimedOut", &T::GetTimedOut);
  b.Int64(u"RetryCount", &T::GetRetryCountValue);
}

const TQLActionTypeInfo& TQLAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info;
  return info;
}

// The id is not made here. FId stays empty until someone asks for the id or sets one, and
// SetObjectID relies on that to tell a new object from one whose id is being changed.
TQLAction::TQLAction() : TSerializableObject(TDeferID()) {}

void TQLAction::DeferredIDMade() {
  // An empty original carries no information once the object has an id of its own. A null pointer
  // is the normal form for "the original is the current id".
  if (FOriginalActionID && FOriginalActionID->empty()) FOriginalActionID.reset();
}

// A new id keeps the one before as the original, unless there was none yet (an action being read).
void TQLAction::SetObjectID(const String& id) {
  // Has to run before the base call overwrites FId. With id A, setting B stores A as the original;
  // setting C next leaves A in place, since an original is already held; setting A again drops it
  // below, because both ids agree.
  if (!FOriginalActionID && !FId.empty() && FId != id) FOriginalActionID = std::make_unique<String>(FId);
  TSerializableObject::SetObjectID(id);
  if (FOriginalActionID && *FOriginalActionID == FId) FOriginalActionID.reset();
}

void TQLAction::SetOriginalActionID(const String& value) {
  // Equal ids are kept as null, so an action that was never renumbered carries no second string.
  if (value == FId)
    FOriginalActionID.reset();
  else
    FOriginalActionID = std::make_unique<String>(value);
}

int TQLAction::GetImageIndex() const {
  // Looked up on first use and kept. Loaded may already have put the index of a specific action
  // type here, and that one then wins over the class's image.
  if (FImageIndex == kImageUnassigned) FImageIndex = ClassImageIndex(ClassInfo());
  return FImageIndex;
}

TQLAction::~TQLAction() { FObjectStates.Include(osDestroying); }

IQLActionPtr TQLAction::AsAction() const {
  // The lock fails, and the result is null, while no shared pointer owns the object, as in its
  // constructor and destructor. Otherwise the returned pointer shares that ownership but points at
  // the IQLAction part, which lets callers compare it with the pointers held in child lists.
  auto self = const_cast<TQLAction*>(this)->weak_from_this().lock();
  return self ? IQLActionPtr(self, const_cast<IQLAction*>(static_cast<const IQLAction*>(this))) : nullptr;
}

// ---- identity ---------------------------------------------------------------------------------

const String& TQLAction::CustomDescription() const {
  // The getters of rarely used fields return a reference to a static empty value when FRare is
  // absent, so merely reading them does not allocate the rare parts. Rare() is for writers.
  static const String kNone;
  return FRare ? FRare->Description : kNone;
}

const String& TQLAction::ActionTypeID() const {
  static const String kNone;
  return FRare ? FRare->ActionTypeID : kNone;
}

const String& TQLAction::LogToVariable() const {
  static const String kNone;
  return FRare ? FRare->LogToVariable : kNone;
}

const IQLActionPtr& TQLAction::Injected() const {
  static const IQLActionPtr kNone;
  return FRare ? FRare->Injected : kNone;
}

String TQLAction::GetDescription() const {
  if (FRare && !FRare->Description.empty()) return FRare->Description;
  return GetFormattedDescription();
}

void TQLAction::SetDescription(const String& value) {
  // Text equal to the automatic description, ignoring case, is stored as empty. The description
  // then keeps following the action's properties instead of freezing at today's wording.
  const bool automatic = SameText(value, GetFormattedDescription());
  // Nothing custom can be stored without rare parts, so there is nothing to clear and no reason to
  // allocate them.
  if (automatic && !FRare) return;
  Rare().Description = automatic ? String() : value;
}

bool TQLAction::IsDescriptionStored() const {
  const String& custom = CustomDescription();
  // Compared again at save time, because the automatic text may have changed since the custom one
  // was set and may now be the same.
  return !custom.empty() && !SameText(custom, GetFormattedDescription());
}

// The run count makes the value differ from run to run: id X gives X1 in its first counted run and
// X2 in the next.
String TQLAction::GetInstanceID() const { return GetObjectID() + IntToStr(FRunCount); }

String TQLAction::GetParentInstanceID() const {
  IQLActionPtr parent = GetParent();
  // A parent that has no parent itself is the top of the tree, and it is reported as no parent at
  // all.
  if (!parent || !parent->GetParent()) return String();
  return parent->GetObjectID() + IntToStr(parent->GetRunCount());
}

String TQLAction::GetActionPackage() const {
  TRareParts& rare = Rare();
  // The separate flag lets an empty package name count as a known answer; testing the string
  // instead would ask the service again on every call.
  if (!rare.ActionPackageKnown) {
    rare.ActionPackage = ActionServiceInternal()->GetPackageOfActionName(GetActionName());
    rare.ActionPackageKnown = true;
  }
  return rare.ActionPackage;
}

// ---- state ------------------------------------------------------------------------------------

void TQLAction::SetActionStatus(TQLActionStatus value) {
  // Only a step into or out of bsError can alter what GetHasChildErrors answers. Going from
  // bsReady to bsRunning leaves the cached answers of the whole tree valid, which keeps ordinary
  // runs cheap.
  if ((value == bsError) != (FActionStatus == bsError)) ChildErrorsMayChange();
  FActionStatus = value;
  // The injected action mirrors status, run count and reset, so whoever looks at it sees the same
  // state as here.
  if (const IQLActionPtr& injected = Injected()) injected->SetActionStatus(value);
}

void TQLAction::SetRunCount(int value) {
  FRunCount = value;
  if (const IQLActionPtr& injected = Injected()) injected->SetRunCount(value);
}

String TQLAction::GetStatusText() const {
  switch (FActionStatus) {
    case bsBreak: return u"Paused";
    case bsRunning: return u"Running";
    case bsSkipped:
    case bsCompletedSkipped: return u"Skipped";
    // A count of 0 or 1 reads "Completed"; a count of 3 reads "Completed x 3".
    case bsCompleted: return FRunCount < 2 ? String(u"Completed") : u"Completed x " + IntToStr(FRunCount);
    case bsError: return u"Error";
    case bsErrorIgnored: return u"Error Ignored";
    default: return String();
  }
}

void TQLAction::ResetBuildStatus() {
  FRunCount = 0;
  FRetryCount = 0;
  // The status is written directly below, so the cached error answers must be invalidated here by
  // hand. SetActionStatus would also pass bsReady to the injected action, which gets its own full
  // reset further down.
  if (FActionStatus == bsError) ChildErrorsMayChange();
  FActionStatus = bsReady;
  FErrorCount = 0;
  SetErrors(String());
  FFiltered = false;
  FLastProgress = 254;
  if (const IQLActionPtr& injected = Injected()) injected->ResetBuildStatus();
  // Action classes with run-time state of their own take part by implementing this interface; the
  // others are passed over.
  if (auto* resettable = CachedCrossCast<IQLActionNeedsRuntimeReset>(this)) resettable->Reset();
  // Each child resets its own children in turn, so one call at the top restores the whole branch,
  // disabled actions included.
  for (int i = 0; i < GetChildActionCount(); ++i) GetChildAction(i)->ResetBuildStatus();
}

// A value of 20000000 becomes 18000000; anything up to the cap is kept as given.
void TQLAction::SetPauseInterval(uint32_t value) { FPauseInterval = std::min(value, kMaxPauseInterval); }

// ---- designer ---------------------------------------------------------------------------------

void TQLAction::GetPropertyAlias(TStringList& alias) {
  alias.Clear();
  // Three kinds of line share this list: "[Name]" opens a section, "Property=Caption" gives a
  // property a readable caption, and a bare property name is shown as it is. A property belongs to
  // the section header above it, so the order of the lines matters.
  static const Char* const kLines[] = {u"[Behaviour]",
                                       u"Enabled",
                                       u"IgnoreFailure=Ignore Failure",
                                       u"PauseInterval=Pause Interval",
                                       u"MaxRetryAttempts=Retry Attempts",
                                       u"RetryPauseInterval=Retry Pause Interval",
                                       u"[Run As User]",
                                       u"ImpersonateUser=Enable Run As User",
                                       u"ImpersonateUserName=Username",
                                       u"ImpersonateUseNetCredOnly=Use Network Credentials Only",
                                       u"[Logging]",
                                       u"ActionLogTitle=Action Log Title",
                                       u"ExpandActionLogTitle=Expand Action Log Title",
                                       u"LogToVariable=Log To Variable",
                                       u"LogActionProperties=Log Action Properties",
                                       u"HideActionFromLog=Hide Action From Log",
                                       u"SuppressStatusMessages=Suppress Log Messages",
                                       u"[Identity]",
                                       u"ActionName=Action Name",
                                       u"ActionPackage=Package",
                                       u"[Description]",
                                       u"Description",
                                       u"ActionComment=Comment"};
  for (const Char* line : kLines) alias.Add(line);
  // The action's own section comes last, so lines added to the list after this call fall under it.
  alias.Add(u"[" + InternalGetActionName() + u"]");
}

void TQLAction::GetPropertyHelp(TStringList& desc) {
  // Each line is the property name, an equals sign and the help text, so the names must match
  // those in the type table.
  static const Char* const kLines[] = {
      u"Description=Describes the purpose of the action.\r\n\r\nClear this property to revert to an automatic "
      u"description.",
      u"ActionComment=Allows you to add documentation to the action instance\r\n\r\nThis property is visible in the "
      u"Runtime tab of the action property page.",
      u"Enabled=Enables/Disables the Action",
      u"IgnoreFailure=If set, failure of the action will be ignored (the action will always be treated as if it "
      u"succeeded.)",
      u"PauseInterval=Interval (ms) to pause after completing action",
      u"MaxRetryAttempts=The number of retry attempts to make if the action fails",
      u"ActionLogTitle=Sets a different title for the action for logging purposes. This title is only ever used in "
      u"the Log.\r\n\r\nClear this property to revert to the Description.",
      u"ExpandActionLogTitle=Expand variables in the Action Log Title",
      u"LogToVariable=Sets the value of the specified variable to the output of the action",
      u"LogActionProperties=Records the properties of the action to the log before the action runs",
      u"HideActionFromLog=Hide the action from the log unless it executes in error",
      u"RetryPauseInterval=The length of time to wait between retries (in ms)",
      u"SuppressStatusMessages=Prevents logging of the action messages",
      u"ActionPackage=The action is loaded from this action package file.",
      u"ActionName=The action name, as shown in the Action Types list."};
  for (const Char* line : kLines) desc.Add(line);
}

void TQLAction::GetHiddenProperties(TStringList& props) {
  for (const Char* name : {u"ActionTypeID", u"NodeCollapsed", u"ChildActionCount", u"IsAction", u"ActionTextColor"})
    props.Add(name);
  // What is hidden here depends on the action: IgnoreFailure goes when failure cannot be ignored,
  // and the impersonation properties go when the action cannot run as another user.
  if (!GetCanIgnoreFailure()) props.Add(u"IgnoreFailure");
  props.Add(u"ImpersonateToken");
  if (!CanImpersonateUser())
    for (const Char* name :
         {u"ImpersonateUser", u"ImpersonateUsername", u"ImpersonatePassword", u"ImpersonateUseNetCredOnly"})
      props.Add(name);
  for (const Char* name :
       {u"ActionDescription", u"InstanceID", u"OutputMonitors", u"Password", u"Errors", u"ErrorCount"})
    props.Add(name);
}

void TQLAction::GetReadOnlyProperties(TStringList& props) { props.Add(u"ActionPackage"); }

void TQLAction::GetNonSearchProperties(TStringList& props) {
  for (const Char* name : {u"ActionName", u"Password", u"EncryptedPassword", u"Cookie"}) props.Add(name);
}

// The base lets every property through. An override can hide more of them by type or name, but
// cannot bring back those ShowInCodeComplete rejects itself.
bool TQLAction::ShowInCodeCompleteEx(const String&, const String&) const { return true; }

bool TQLAction::ShowInCodeComplete(const TPropInfo* propInfo) const {
  if (!propInfo || !ShowInCodeCompleteEx(propInfo->TypeName(), propInfo->Name())) return false;
  // Scripts are ruled out by their type, so a script property added later is left out without
  // being named below.
  if (propInfo->TypeName() == u"IQLActionScript") return false;
  for (const Char* name : {u"NodeCollapsed", u"ActionTypeID", u"IsAction", u"Enabled"})
    if (SameText(propInfo->Name(), name)) return false;
  return true;
}

String TQLAction::PropertyCaption(const String& propName) {
  // The list is built anew on each call, so lines added by an override of GetPropertyAlias are
  // found too. The first match wins, and a property without a caption line is shown under its own
  // name.
  TStringList alias;
  GetPropertyAlias(alias);
  for (int i = 0; i < alias.Count(); ++i)
    if (SameText(alias.Names(i), propName)) return alias.ValueFromIndex(i);
  return propName;
}

// ---- project services -------------------------------------------------------------------------

IQLProjectPtr TQLAction::GetProject() const { return std::dynamic_pointer_cast<IQLProject>(GetRootObject()); }

std::shared_ptr<IProjectObjectService> TQLAction::GetProjectObjectService() const {
  // GetProject casts the root object, so it is null for an action in no tree or under a root that
  // is not a project. The service getters pass that null on, and their callers have to test for
  // it.
  IQLProjectPtr project = GetProject();
  return project ? project->GetProjectObjectService() : nullptr;
}

std::shared_ptr<IPropertySetService> TQLAction::GetPropertySetService() const {
  IQLProjectPtr project = GetProject();
  return project ? project->GetPropertySetService() : nullptr;
}

std::shared_ptr<IQLFileSetService> TQLAction::GetFileSetService() const {
  IQLProjectPtr project = GetProject();
  return project ? project->GetFileSetAPI() : nullptr;
}

int TQLAction::GetPropSetID(const String& name) const {
  auto service = GetPropertySetService();
  // The index returned here is what GetPropSetValue later takes as varID; -1 stands for an unknown
  // name or no project.
  return service ? service->GetPropertySetIndex(name) : -1;
}

void TQLAction::GetPropSetValue(const String& varName, int varID, Variant& varValue) const {
  auto service = GetPropertySetService();
  IPropertySetPtr set = service ? service->GetPropertySetByIndex(varID) : nullptr;
  // The index may have been taken before the sets changed, so the name is checked again. On a
  // mismatch varValue keeps what the caller put in it.
  if (set && SameText(set->Get_Name(), varName)) varValue = Variant::Unknown(set);
}

int TQLAction::GetFileSetID(const String& name) const {
  auto service = GetFileSetService();
  return service ? service->GetFileSetIndex(name) : -1;
}

void TQLAction::GetFileSetValue(const String& varName, int varID, Variant& varValue) const {
  // Unlike GetPropSetValue, a file set that cannot be found gives Null and not the caller's old
  // value.
  varValue = Variant::Null();
  auto service = GetFileSetService();
  IQLFileSetPtr set = service ? service->GetFileSetByIndex(varID) : nullptr;
  if (set && SameText(set->Get_Name(), varName))
    varValue = CoreScriptingService()->GetDispatchWrapper(set->GetObject(), false);
}

String TQLAction::GetProjectFileName() const {
  IQLProjectPtr project = GetProject();
  return project ? project->GetFileName() : String();
}

void TQLAction::SetProjectModified() {
  IQLActionContext* context = Context();
  // An action has a context only around a run or a query made for one; without it there is no
  // application instance to mark, and the call does nothing.
  if (!context) return;
  if (IQLApplicationInstancePtr app = context->GetApplicationInstance()) app->SetModified(true);
}

TCryptoAlgorithm TQLAction::GetProjectCryptoAlgorithm() const {
  IQLProjectPtr project = GetProject();
  // There is no default algorithm to fall back on: a value encrypted with a guessed one could not
  // be read back by the project.
  if (!project) throw Exception(u"The action belongs to no project");
  return project->GetCryptoAlgorithm();
}

String TQLAction::EncryptStringWithKey(const String& value, const String& key) {
  // Tested before the algorithm is asked for, so an empty value stays empty and works even for an
  // action outside a project, where the next line would throw.
  if (value.empty()) return String();
  const TCryptoAlgorithm algorithm = GetProjectCryptoAlgorithm();
  return key.empty() ? TCryptoUtils::EncryptString(algorithm, value)
                     : TCryptoUtils::EncryptStringWithKey(algorithm, value, key);
}

String TQLAction::DecryptStringWithKey(const String& value, const String& key) {
  if (value.empty()) return String();
  const TCryptoAlgorithm algorithm = GetProjectCryptoAlgorithm();
  // The choice between the two calls has to mirror EncryptStringWithKey, or a stored value could
  // not be turned back.
  return key.empty() ? TCryptoUtils::DecryptString(algorithm, value)
                     : TCryptoUtils::DecryptStringWithKey(algorithm, value, key);
}

// ---- scripts ----------------------------------------------------------------------------------

void TQLAction::AddActionScripts() {
  for (const TScriptSpec& spec : StandardScripts()) {
    // AddScript hands back a script that already exists under the name, so running this again does
    // not double the list.
    IQLActionScriptPtr script = AddScript(spec.Name);
    DeclareParams(script, spec, false);
    // The break comes after the first entry, so a comment action has a Condition script and no
    // others.
    if (IsComment()) break;
  }
}

void TQLAction::EnsureScripts() const {
  // The fast path takes no lock. The acquire pairs with the release store at the end, so a thread
  // that sees true also sees the finished list.
  if (FScriptsMade.load(std::memory_order_acquire)) return;
  // The lock must be recursive: AddScript looks names up through GetScriptCount, which comes back
  // into this method on the same thread.
  std::lock_guard<TRecursiveLock> l(FScriptsLock);
  // AddActionScripts reaches the getters again on this thread while it builds the list.
  if (FScriptsMade.load(std::memory_order_relaxed) || FMakingScripts) return;
  FMakingScripts = true;
  try {
    const_cast<TQLAction*>(this)->AddActionScripts();
  } catch (...) {
    // Dropping the mark lets a later call try again. Scripts made before the failure stay in the
    // list and are found by name on the next attempt.
    FMakingScripts = false;
    throw;
  }
  FMakingScripts = false;
  FScriptsMade.store(true, std::memory_order_release);
}

int TQLAction::GetScriptCount() const {
  EnsureScripts();
  return static_cast<int>(ScriptList().size());
}

IQLActionScriptPtr TQLAction::GetScript(int index) const {
  return index >= 0 && index < GetScriptCount() ? ScriptList()[static_cast<size_t>(index)] : nullptr;
}

int TQLAction::GetIndexOfScript(const String& name) const {
  for (int i = 0; i < GetScriptCount(); ++i)
    if (SameText(ScriptList()[static_cast<size_t>(i)]->GetName(), name)) return i;
  return -1;
}

// An unknown name gives index -1, which GetScript turns into null.
IQLActionScriptPtr TQLAction::GetScriptByName(const String& name) const { return GetScript(GetIndexOfScript(name)); }

IQLActionScriptPtr TQLAction::FindMadeScript(const String& name) const {
  // Looks without building: asking an action whose scripts were never touched must not create them
  // all. Null here can therefore also mean that the standard script is still blank.
  return FScriptsMade.load(std::memory_order_acquire) ? GetScriptByName(name) : nullptr;
}

IQLActionScriptPtr TQLAction::AddScript(const String& name) {
  // This lookup first builds the standard scripts unless they are being built right now, so a
  // script added from outside lands behind them.
  if (IQLActionScriptPtr existing = GetScriptByName(name)) return existing;
  IQLActionScriptPtr script = CreateScriptObject();
  script->SetName(name);
  script->SetScriptLanguage(u"JavaScript");
  ScriptList().push_back(script);
  return script;
}

void TQLAction::AddChildScript(const IQLActionScriptPtr& script) {
  if (IsComment() || !script) return;
  // The lookup makes the standard scripts first. A Condition read from a file then replaces the
  // blank one at its own position, and the standard order is kept.
  const int index = GetIndexOfScript(script->GetName());
  if (index >= 0)
    ScriptList()[static_cast<size_t>(index)] = script;
  else
    ScriptList().push_back(script);
  // A standard script gets its parameters from the table, value types included, whatever the file
  // declared; others are set up by InitialiseScriptParams.
  if (const TScriptSpec* spec = FindStandardScript(script->GetName()))
    DeclareParams(script, *spec, true);
  else
    InitialiseScriptParams(script);
}

void TQLAction::ClearScripts() {
  // Shares the lock with EnsureScripts, so the list is not dropped while another thread builds it.
  // The next getter makes a fresh blank set.
  std::lock_guard<TRecursiveLock> l(FScriptsLock);
  FScripts.reset();
  FScriptsMade.store(false, std::memory_order_release);
}

void TQLAction::SetDefaultScriptLang(const String& value) {
  // Scripts made after the loop would start out as JavaScript, so they are all made first and then
  // switched.
  EnsureScripts();
  for (const IQLActionScriptPtr& script : ScriptList()) script->SetScriptLanguage(value);
}

bool TQLAction::ActionHasScript() const {
  // Scripts not made yet are all blank.
  if (!FScriptsMade.load(std::memory_order_acquire)) return false;
  // Condition is left out because ActionHasCondition answers for it separately.
  for (const IQLActionScriptPtr& script : ScriptList())
    if (!SameText(script->GetName(), u"Condition") && !IsBlank(script->GetScript())) return true;
  return false;
}

bool TQLAction::ActionHasCondition() const {
  // GetCondition could build the whole list; an unmade Condition is blank, so the answer is known
  // without it.
  if (!FScriptsMade.load(std::memory_order_acquire)) return false;
  IQLActionScriptPtr condition = GetCondition();
  return condition && !IsBlank(condition->GetScript());
}

bool TQLAction::ExecuteScript(const String& scriptName, Variant& scriptResult) {
  IQLActionContext* context = Context();
  return context && context->ExecuteScript(AsAction(), scriptName, scriptResult);
}

// ---- breakpoints ------------------------------------------------------------------------------

void TQLAction::CreateBreakPoint() {
  IActionBreakPointPtr& breakPoint = Rare().BreakPoint;
  // Any breakpoint already there is replaced. Resolve may come back empty, and the action then has
  // none.
  breakPoint = TCoreIoC::Resolve<IActionBreakPoint>();
  if (breakPoint) breakPoint->SetActionID(GetObjectID());
}

void TQLAction::CloneBreakPoint(const IActionBreakPointPtr& breakPointToClone) {
  // The action gets a copy of its own, so the two breakpoints can change independently; null takes
  // the present one away.
  AssignBreakPoint(breakPointToClone ? breakPointToClone->Clone() : nullptr);
}

// ---- identity and serialization hooks ---------------------------------------------------------

// The new id is set through SetObjectID, which keeps the one before as the original.
void TQLAction::ResetID() {
  // With id B and original A, the reset must leave B as the original. SetObjectID keeps an
  // original it already holds, so A has to go first.
  FOriginalActionID.reset();
  GetObjectID();  // a deferred id is made first, so that it becomes the original
  TSerializableObject::ResetID();
}

void TQLAction::ResetAllIDs() {
  TSerializableObject::ResetAllIDs();
  // Done after the base call, since setting new ids may have stored the old one as the original.
  // Unlike ResetID, this leaves no link to the former id.
  FOriginalActionID.reset();
}

void TQLAction::RestoreID() {
  if (FOriginalActionID) {
    // SetObjectID frees the stored original once it equals the id, so it is given a copy and not a
    // reference into that string.
    const String original = *FOriginalActionID;
    SetObjectID(original);
  }
  TSerializableObject::RestoreID();
}

void TQLAction::Loaded() {
  TSerializableObject::Loaded();
  FOriginalActionID.reset();  // the id read: every action read comes here
  // A type id read from the file picks the image of that specific type, in place of the class's
  // image that GetImageIndex would look up.
  if (FRare && !FRare->ActionTypeID.empty()) FImageIndex = ActionImageManager()->GetTypeImageIndex(FRare->ActionTypeID);
}

void TQLAction::GetChildren(const TSerializeChildProc& proc) {
  TSerializableObject::GetChildren(proc);
  for (int i = 0; i < GetChildActionCount(); ++i) proc(GetChildAction(i));
  // FScripts is read directly, because the getters would create the standard scripts just to save
  // them. Blank ones are skipped; EnsureScripts makes them again when needed.
  if (FScripts)
    for (const IQLActionScriptPtr& script : *FScripts)
      if (!IsBlank(script->GetScript())) proc(script);
  if (FRare)
    for (const IQLActionOutputMonitorPtr& monitor : FRare->OutputMonitors) proc(monitor);
}

namespace {
// The object as an action of the base's own kind, recognised by its type table: a cross-cast
// searches the whole class tree, and loading asks it of every action read. Only when the
// implementation is the very object asked about.
template <class I>
TQLAction* OwnActionOf(I& object, TObject* impl) {
  // The check against the type table is what makes the static_cast below valid.
  if (!impl || !impl->ClassInfo().InheritsFrom(TQLAction::StaticClassInfo())) return nullptr;
  // Casting to void* yields the start of the complete object. Equal addresses mean the interface
  // and the implementation are one object; a wrapper that merely points to an implementation gets
  // null and is handled through its interface.
  return dynamic_cast<void*>(impl) == dynamic_cast<void*>(&object) ? static_cast<TQLAction*>(impl) : nullptr;
}
}  // namespace

// SetParent uses this to append straight to the new parent's list; when it gives null, the slower
// AddChildAction is called instead.
TQLAction* TQLAction::AsOwnAction(IQLAction& action) { return OwnActionOf(action, action.GetObjectImplmentation()); }

void TQLAction::AddChildObject(const ISerializablePtr& child) {
  TSerializableObject::AddChildObject(child);
  // Own actions are tried first because they are the common case in a load. SetParent also puts
  // the child in this action's list, so nothing is added here. An object of no kind tested below
  // is left to the base class alone.
  if (TQLAction* own = child ? OwnActionOf(*child, child->GetImplementation()) : nullptr) {
    own->SetParent(AsAction());
  } else if (auto action = std::dynamic_pointer_cast<IQLAction>(child))
    action->SetParent(AsAction());
  else if (auto script = std::dynamic_pointer_cast<IQLActionScript>(child))
    AddChildScript(script);
  else if (auto monitor = std::dynamic_pointer_cast<IQLActionOutputMonitor>(child))
    Rare().OutputMonitors.push_back(monitor);
}

// ---- cloning and validation -------------------------------------------------------------------

namespace {

// Breakpoints down the tree, position by position; a level whose child counts differ is skipped.
void CloneChildBreakPoints(const IQLActionPtr& source, const IQLActionPtr& copy) {
  if (source->GetChildActionCount() != copy->GetChildActionCount()) return;
  for (int i = source->GetChildActionCount() - 1; i >= 0; --i) {
    // Pairing by position and not by id works whether or not the copy was given new ids.
    IQLActionPtr s = source->GetChildAction(i), c = copy->GetChildAction(i);
    if (s->GetBreakPoint()) c->CloneBreakPoint(s->GetBreakPoint());
    CloneChildBreakPoints(s, c);
  }
}

}  // namespace

IQLActionPtr TQLAction::CloneAction(bool includeChildren, const ISerializablePtr& newRoot, bool newIDs) {
  // Through the legacy object form: the copy holds what a save would, children and scripts included.
  ISerializablePtr copied;
  // Without a new root the copy is made for the root this action already belongs to.
  CopyOVXMLObject(AsSerializable(), newRoot ? newRoot : GetRootObject(), copied);
  auto copy = std::dynamic_pointer_cast<IQLAction>(copied);
  if (!copy) throw Exception(u"Could not copy action [" + GetDescription() + u"]");
  if (newIDs) copy->ResetID();
  if (IActionBreakPointPtr breakPoint = GetBreakPoint()) copy->CloneBreakPoint(breakPoint);
  if (includeChildren) {
    CloneChildBreakPoints(AsAction(), copy);
  } else {
    // Runs backwards because SetParent(nullptr) removes the child from the list being walked.
    // Going forwards over three children would remove the first, then the third, and leave the
    // second attached.
    for (int i = copy->GetChildActionCount() - 1; i >= 0; --i) copy->GetChildAction(i)->SetParent(nullptr);
  }
  return copy;
}

namespace {
// The validations under way on this thread, innermost first: an action holds its application
// instance only while it is checked, so the action does not carry a slot for it.
struct TValidation {
  // These records live on the stack of InternalValidate and are linked through Outer. AppInstance
  // is a reference to that call's argument, so a record must not outlive the call.
  const TQLAction* Action;
  const IQLApplicationInstancePtr& AppInstance;
  TValidation* Outer;
};
thread_local TValidation* tValidation = nullptr;
}  // namespace

IQLApplicationInstancePtr TQLAction::GetAppInstance() const {
  // The search goes outwards, so a parent still finds its instance while one of its children is
  // being checked. Outside a validation, or on another thread, the answer is null.
  for (const TValidation* v = tValidation; v; v = v->Outer)
    if (v->Action == this) return v->AppInstance;
  return nullptr;
}

bool TQLAction::InternalValidate(const IQLApplicationInstancePtr& appInstance,
                                 const IQLActionValidateErrorListPtr& errorList, bool validateChildActions) {
  TValidation validation{this, appInstance, tValidation};
  tValidation = &validation;
  // Takes the record off the chain on every way out, an exception included; otherwise tValidation
  // would point into a dead stack frame. It lives to the end of the method, so the record also
  // covers the children's checks.
  struct TDone {
    TQLAction& a;
    TValidation& validation;
    ~TDone() {
      tValidation = validation.Outer;
      a.FValidating = false;
    }
  } done{*this, validation};
  // The entry names the action only once it failed, as the list's own entries can.
  // The class is final: its type answers without a search of the class tree.
  IQLActionValidateErrorList& list = *errorList;
  // The exact type is compared, which is what allows the static_cast. Any other list gets a named
  // entry at once through the interface.
  auto* pending =
      typeid(list) == typeid(TQLActionValidateErrorList) ? static_cast<TQLActionValidateErrorList*>(&list) : nullptr;
  IQLActionValidationErrorPtr entry = pending ? pending->AddPending() : errorList->AddActionValidationError(AsAction());
  FValidating = true;
  bool result;
  try {
    result = Validate(entry);
  } catch (const std::exception& e) {
    // The library's own Exception carries its message as a String; any other standard exception
    // has a byte text, converted here as UTF-8. Either way a throwing Validate counts as a failed
    // check and the walk goes on.
    const auto* ql = dynamic_cast<const Exception*>(&e);
    entry->AddError(String(), ql ? ql->Message() : FromUtf8(e.what()), nullptr);
    result = false;
  }
  // Cleared before the children are walked: the flag covers this action's own check, not the whole
  // branch.
  FValidating = false;
  // The entry was added before the outcome was known, so a passed check has to take it out again;
  // what stays in the list are failures.
  if (result)
    errorList->Remove(entry);
  else if (pending)
    pending->Settle(entry, AsAction());
  // Lets go of this call's hold on the entry before going down, so a deep nest does not keep one
  // alive per level.
  entry.reset();
  if (validateChildActions)
    for (int i = 0; i < GetChildActionCount(); ++i) {
      IQLActionPtr child = GetChildAction(i);
      // The child's call stands before "&& result" so that it is made even after an earlier
      // failure, and one pass collects the errors of all enabled children. A disabled child is
      // skipped together with everything under it.
      if (child->GetEnabled()) result = child->InternalValidate(appInstance, errorList, true) && result;
    }
  return result;
}

// ---- persisted values -------------------------------------------------------------------------

void TQLAction::RegisterDynamicProperty(const String& name) {
  // Checked at registration, so a misspelt name shows up here and not as a missing value in a
  // later save.
  if (!ClassInfo().FindProperty(name))
    throw Exception(u"Cannot register dynamic property " + name + u". Property does not exist.");
  std::unique_ptr<TStringList>& names = Rare().DynamicProperties;
  if (!names) names = std::make_unique<TStringList>();
  if (names->IndexOf(name) < 0) names->Add(name);
}

void TQLAction::UnRegisterDynamicProperty(const String& name) {
  // Looks at FRare directly, as there is no point in creating the rare parts only to find nothing
  // to remove.
  if (!FRare || !FRare->DynamicProperties) return;
  const int index = FRare->DynamicProperties->IndexOf(name);
  if (index >= 0) FRare->DynamicProperties->Delete(index);
}

void TQLAction::LoadDynamicProperties() {
  if (!FRare || !FRare->DynamicProperties) return;
  const TStringList& names = *FRare->DynamicProperties;
  for (int i = 0; i < names.Count(); ++i) {
    const TPropInfo* prop = ClassInfo().FindProperty(names[i]);
    if (!prop) continue;
    // The present value is passed as the default, so a property with nothing persisted is set to
    // what it already has.
    SetPropAsString(*this, prop, RetrieveValue(prop->Name(), GetPropAsString(*this, prop)));
  }
}

bool TQLAction::SaveDynamicProperties() {
  if (!FRare || !FRare->DynamicProperties) return true;
  const TStringList& names = *FRare->DynamicProperties;
  for (int i = 0; i < names.Count(); ++i) {
    const String name = names[i];
    const TPropInfo* prop = ClassInfo().FindProperty(name);
    String error;
    // The description goes along with the first property only, since it is stored per action: for
    // three names the calls carry the description, an empty text and an empty text, and
    // PersistValue skips the empty ones.
    if (!PersistValue(i == 0 ? GetDescription() : String(), name, prop ? GetPropAsString(*this, prop) : String(),
                      error)) {
      LogError(u"Unable to persist property : " + name + u" : " + error);
      // The first failure ends the save: values already written stay, and later properties are not
      // tried.
      return false;
    }
  }
  return true;
}

bool TQLAction::PersistValue(const String& description, const String& valueName, const String& value, String& error) {
  error.clear();
  // Values are kept under the original id, so an action that has been given a new id still reaches
  // what was saved under the earlier one.
  const String& originalID = GetOriginalActionID();
  if (originalID.empty()) return false;
  IQLProjectPtr project = GetProject();
  if (!project) return false;
  // Callers get false and a message in place of an exception. The two early returns above leave
  // error empty.
  try {
    if (!description.empty()) project->ProjectInfoActionPersistValue(originalID, u"Description", description);
    project->ProjectInfoActionPersistValue(originalID, valueName, value);
  } catch (const Exception& e) {
    error = e.Message();
    return false;
  }
  return true;
}

String TQLAction::RetrieveValue(const String& valueName, const String& defaultValue) {
  IQLProjectPtr project = GetProject();
  const String value = project ? project->ProjectInfoActionRetrieveValue(GetOriginalActionID(), valueName) : String();
  // An empty stored value cannot be told from a missing one, so both give the default.
  return value.empty() ? defaultValue : value;
}

void TQLAction::DeletePersistance() {
  if (IQLProjectPtr project = GetProject()) project->ProjectInfoActionClearPersistValues(GetOriginalActionID());
}

// ---- registration -----------------------------------------------------------------------------

void RegisterActionBaseTypes() {
  static std::once_flag once;
  // Repeated calls, from several threads too, register the types once; a second caller waits until
  // the first has finished.
  std::call_once(once, [] {
    RegisterActionScriptTypes();
    TSerializationRegistry::RegisterClass(TQLAction::StaticClassInfo());
  });
}

}  // namespace ql
