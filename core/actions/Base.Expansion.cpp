// The action base: the expansion of its texts and its access to variables.
#include "core/actions/Base.h"

#include "core/appservices/ioc/IoC.h"
#include "core/variables/expressions/DirectExpansion.h"
#include "core/variables/expressions/Expander.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {
// Set while an action works out its own variables: their values expand against the namespace
// alone, or a value naming another of them would ask for the whole set again.
thread_local bool GBuildingLocals = false;

// The largest buffer ExpandsPlain keeps on a thread; a longer text's is given back.
constexpr size_t kKeptJoinedUnits = 4096;

// An action's own variables (GetLocalVariableValueAsString) hide the namespace's, so they go
// into a scratch namespace below it; both ways of expanding then find them by name.
IVariableNameSpacePtr ExpansionNameSpace(TQLAction& action, IVariableNameSpacePtr ns) {
  // The flag belongs to the thread, not to the action: while one action's values are being read,
  // any other action expanded on the same thread also gets its namespace unchanged. Other threads
  // are not affected.
  if (GBuildingLocals || !action.ActionHasVariables()) return ns;
  GBuildingLocals = true;
  IVariableNameSpacePtr local;
  try {
    const std::unique_ptr<TStringList> names = action.GetDefinedVariables();
    for (int i = 0; names && i < names->Count(); ++i) {
      String v;
      // A name that is listed but has no value at the moment is left out, so a variable of the
      // same name in the namespace stays visible.
      if (!action.GetLocalVariableValueAsString((*names)[i], v)) continue;
      if (!local) {
        // The scratch namespace is made only for the first value found; an action whose names all
        // lack a value gets ns itself back. It is built anew for each call, so it holds the values
        // as they are now.
        local = TCoreIoC::Resolve<IVariableNameSpace>();
        local->SetNameSpaceScope(vtLocal);
        local->SetParentNamespace(ns);
      }
      local->AddVariable((*names)[i], String(), btString, String(), v, false, false, false, String(), String())
          ->SetAsString(v);
    }
  } catch (...) {
    // Without this reset, an exception from a value would leave the flag set, and later expansions
    // on this thread would miss the actions' own variables.
    GBuildingLocals = false;
    throw;
  }
  GBuildingLocals = false;
  return local ? local : ns;
}
}  // namespace

// A text without '%' or '$' is its own expansion; a plain one (runs and %name% of plain texts)
// is joined straight from the values, without asking for the project. A plain text holds no
// password, so the safe form gives the same.
String TQLAction::ExpandFrame(const String& value, bool raiseExceptions, bool mask) {
  String rewritten;
  // The result may refer to rewritten, so that string is declared first and must live as long as
  // text is used.
  const String& text = ActionExpandExpression(value, rewritten);
  IVariableNameSpacePtr own = GetVariableNameSpace();
  // A text such as "build 12" returns here, before any scratch namespace is built. Without a
  // namespace even such a text goes on to the full expander.
  if (own && !MayHoldReference(text)) return text;
  // own is moved from here on; only ns may be used below.
  const IVariableNameSpacePtr ns = ExpansionNameSpace(*this, std::move(own));
  if (!ns)
    return mask ? TExpressionExpander::SafeExpandExpression(GetRootObject(), ns, text, nullptr, raiseExceptions)
                : TExpressionExpander::ExpandExpression(GetRootObject(), ns, text, nullptr, raiseExceptions);
  String out;
  // With Name set to the plain text "app", "%Name%.exe" is joined to "app.exe" and returned here.
  // When the join is declined, whatever it left in out is dropped and the full expansion starts
  // again from text.
  if (TDirectExpansion::TryExpandPlain(*ns, text, out)) return out;
  return TExpressionExpander::ExpandDeclinedPlain(GetRootObject(), ns, text, raiseExceptions, mask);
}

// Tells whether ExpandFrame would get by without the full expander. It takes the same steps in the
// same order, so a change to one must be made in the other. No namespace means false, because
// ExpandFrame then calls the expander.
bool TQLAction::ExpandsPlain(const String& value) {
  String rewritten;
  const String& text = ActionExpandExpression(value, rewritten);
  IVariableNameSpacePtr own = GetVariableNameSpace();
  if (!own) return false;
  if (!MayHoldReference(text)) return true;
  const IVariableNameSpacePtr ns = ExpansionNameSpace(*this, std::move(own));
  // Only the answer is wanted: the text is joined in a buffer the thread keeps for the next one
  // (taken out while in use, so that a nested call makes its own).
  thread_local String tJoined;
  String out = std::move(tJoined);
  // The kept buffer still holds the text of the previous call; clearing it drops the content
  // before the new join.
  out.clear();
  const bool plain = TDirectExpansion::TryExpandPlain(*ns, text, out);
  // A buffer of at most 4096 units goes back to the thread; one that has grown to 5000, say, is
  // freed on return, so a single long text does not hold memory for the life of the thread.
  if (out.capacity() <= kKeptJoinedUnits) tJoined = std::move(out);
  return plain;
}

// An empty text is returned at once, so ActionExpandExpression is not called for it.
String TQLAction::ExpandExpression(const String& value, bool raiseExceptions) {
  return value.empty() ? value : ExpandFrame(value, raiseExceptions, false);
}

String TQLAction::SafeExpandExpression(const String& value, bool raiseExceptions) {
  return value.empty() ? value : ExpandFrame(value, raiseExceptions, true);
}

// Has no shortcut through TryExpandPlain, since that joins the variables' values and this
// expansion works with their defaults.
String TQLAction::ExpandExpressionDefaults(const String& value, bool raiseExceptions) {
  if (value.empty()) return value;
  String rewritten;
  return TExpressionExpander::ExpandExpressionDefault(GetRootObject(),
                                                      ExpansionNameSpace(*this, GetVariableNameSpace()),
                                                      ActionExpandExpression(value, rewritten), raiseExceptions);
}

// Expands against the namespace the caller passes and adds none of the action's own variables to
// it. The antiRecursion object is handed on as it came, so that a nested expansion continues the
// caller's tracking instead of starting afresh.
String TQLAction::ExpandExpressionFunc(bool useDefaults, const IVariableNameSpacePtr& nameSpace,
                                       const IVariableAntiRecursionPtr& antiRecursion, const String& value,
                                       bool raise) {
  String rewritten;
  const String& text = ActionExpandExpression(value, rewritten);
  return useDefaults
             ? TExpressionExpander::ExpandExpressionDefault(GetRootObject(), nameSpace, text, antiRecursion, raise)
             : TExpressionExpander::ExpandExpression(GetRootObject(), nameSpace, text, antiRecursion, raise);
}

// A failure names the property as the designer shows it, so the user finds it.
bool TQLAction::TryExpandExpression(const String& propName, const String& value, String& newValue, bool failIfBlank) {
  try {
    // Exceptions are asked for so that a failure ends up in the log here. newValue keeps its old
    // content when the expansion throws, but is already overwritten when the blank check below
    // fails.
    newValue = ExpandExpression(value, true);
  } catch (const Exception& e) {
    LogError(u"Error expanding " + PropertyCaption(propName) + u" : " + e.Message());
    return false;
  }
  // The check is on the expanded text: "%Dir%" is not blank itself, but fails here when Dir is
  // empty.
  if (failIfBlank && newValue.empty()) {
    LogError(propName + u" is empty");
    return false;
  }
  return true;
}

// With one argument, errors raise; a second argument decides that instead. Any other number of
// arguments gives an empty text, not an error.
void TQLAction::ExpandExpressionFromScript(const std::vector<Variant>& arguments, Variant& result) {
  if (arguments.size() == 1)
    result = Variant(ExpandExpression(VarToStr(arguments[0]), true));
  else if (arguments.size() == 2)
    result = Variant(ExpandExpression(VarToStr(arguments[0]), arguments[1].AsBoolean()));
  else
    result = Variant(String());
}

void TQLAction::GetVariablesList(TStringList* list, bool updatableOnly, TVariableScopes updatableScopes,
                                 bool typeInformation, TVariableTypes typeFilter) {
  if (list) GetVariablesList(*list, updatableOnly, updatableScopes, typeInformation, typeFilter);
}

// Appends to list without clearing it, unlike GetVariablesList.
void TQLAction::GetVariablesNameDefaultValuePairs(TStringList* list) {
  if (!list) return;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (!ns) return;
  TStringList pairs;
  for (const IVariablePtr& v : ns->AllVariables(TVariableScopes())) {
    String value = v->GetAsString();
    // A macro that reads as empty keeps its empty value; only ordinary variables fall back to the
    // default.
    if (value.empty() && !v->GetIsMacro()) value = v->GetDefaultValue();
    pairs.Add(v->GetName() + u"=" + value);
  }
  pairs.Sort();
  // Sorting has put equal pairs side by side, so comparing neighbours is enough. From "A=1",
  // "A=1", "A=2" the list gets "A=1" and "A=2": only the same name with the same value counts as a
  // duplicate.
  for (int i = 0; i < pairs.Count(); ++i)
    if (i == 0 || pairs[i] != pairs[i - 1]) list->Add(pairs[i]);
}

// ---- variables --------------------------------------------------------------------------------

IVariableNameSpacePtr TQLAction::GetVariableNameSpace() const {
  // The parent answers by the same method, so the search climbs until an ancestor supplies a
  // namespace, and the project's variables come last. The result is null when neither exists,
  // which callers must check.
  if (IQLActionPtr parent = GetParent())
    if (IVariableNameSpacePtr ns = parent->GetVariableNameSpace()) return ns;
  IQLProjectPtr project = GetProject();
  return project ? project->GetVariables() : nullptr;
}

bool TQLAction::IsVariableDefined(const String& name) const {
  if (name.empty()) return false;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  return ns && ns->IsVariableDefined(name);
}

IVariablePtr TQLAction::FindVariable(const String& name, IVariableNameSpacePtr& nameSpace) const {
  // nameSpace is filled even when the variable is not found; it is null only for an empty name or
  // when the action has no namespace.
  nameSpace = name.empty() ? nullptr : GetVariableNameSpace();
  return nameSpace ? nameSpace->ResolveVariable(name) : nullptr;
}

Variant TQLAction::GetVariableValue(const String& variableName) {
  Variant value;
  // The action's own variable wins over one of the same name in the namespace, as it does in
  // expansion.
  if (GetLocalVariableValue(variableName, value)) return value;
  // The namespace answers the empty text for a name it does not know.
  IVariableNameSpacePtr ns = variableName.empty() ? nullptr : GetVariableNameSpace();
  return ns ? ns->GetVariableValue(variableName) : Variant(String());
}

String TQLAction::GetVariableAsString(const String& variableName) {
  String value;
  if (GetLocalVariableValueAsString(variableName, value)) return value;
  IVariablePtr v;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (ns && ns->TryResolveVariable(variableName, v) && v) return v->GetAsString();
  return String();
}

String TQLAction::GetVariableDefaultValue(const String& variableName) {
  IVariablePtr v;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  return ns && ns->TryResolveVariable(variableName, v) && v ? v->GetDefaultValue() : String();
}

// Changes an existing variable only; an unknown name is ignored and not created.
void TQLAction::SetVariableDefaultValue(const String& variableName, const String& value) {
  IVariablePtr v;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (ns && ns->TryResolveVariable(variableName, v) && v) v->SetDefaultValue(value);
}

void TQLAction::SetVariable(const String& variableName, const Variant& value) {
  // Writes go to the namespace only. If the action has a value of its own under this name,
  // GetVariableValue still returns that one afterwards.
  if (IVariableNameSpacePtr ns = GetVariableNameSpace()) ns->SetVariableValue(variableName, value);
}

TVariableType TQLAction::GetVariableType(const String& variableName) const {
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  return ns ? ns->GetVariableType(variableName) : btVariant;
}

bool TQLAction::ResolveVariable(const String& name, String& value) {
  // Cleared first, so a false result leaves value empty. A variable can also be empty with a true
  // result, so callers must go by the return value.
  value.clear();
  IVariablePtr v;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (!ns || !ns->TryResolveVariable(name, v) || !v) return false;
  value = v->GetAsString();
  return true;
}

namespace {
TVariableScopes EditableScopes(TVariableScopes scopes) {
  // An empty set stands for these four scopes, not for none.
  return scopes.Empty() ? TVariableScopes{vtLocal, vtParameters, vtProject, vtEnvironment} : scopes;
}
}  // namespace

void TQLAction::GetVariablesList(TStringList& list, bool editableVarsOnly, TVariableScopes updatableScopes,
                                 bool includeTypeInfo, TVariableTypes typeFilter) {
  list.Clear();
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (!ns) return;
  const TVariableScopes scopes = EditableScopes(updatableScopes);
  for (const IVariablePtr& v : ns->AllVariables(TVariableScopes())) {
    // The scopes and the macro test count only when editable variables are asked for; otherwise
    // updatableScopes has no effect. Macros are left out whatever their scope.
    if (editableVarsOnly && (!scopes.Contains(v->GetVariableScope()) || v->GetIsMacro())) continue;
    if (!typeFilter.Empty() && !typeFilter.Contains(v->GetVariableType())) continue;
    if (includeTypeInfo)
      list.AddObject(v->GetName(), std::make_shared<TVariableType>(v->GetVariableType()));
    else
      list.Add(v->GetName());
  }
}

// Appends to list without clearing it, and always attaches the type object.
void TQLAction::GetDateTimeVariables(TStringList& list, bool editableVarsOnly) {
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (!ns) return;
  const TVariableScopes scopes = EditableScopes(TVariableScopes());
  for (const IVariablePtr& v : ns->AllVariables(TVariableScopes())) {
    if (v->GetVariableType() != btDateTime) continue;
    if (editableVarsOnly && (!scopes.Contains(v->GetVariableScope()) || v->GetIsMacro())) continue;
    list.AddObject(v->GetName(), std::make_shared<TVariableType>(btDateTime));
  }
}

// Names no variables, so ExpansionNameSpace finds nothing to add for an action that keeps this
// version.
std::unique_ptr<TStringList> TQLAction::GetDefinedVariables() { return std::make_unique<TStringList>(); }

void TQLAction::ResetLocalVariblesForDesignTime() {
  // The action resets its own variables before its children, and each child does the same for its
  // subtree.
  ResetLocalVariablesEx(true);
  for (int i = 0; i < GetChildActionCount(); ++i) GetChildAction(i)->ResetLocalVariblesForDesignTime();
}

bool TQLAction::GetIsInteractive() {
  const Variant value = GetVariableValue(u"ISINTERACTIVEBUILD");
  const String text = VarToStr(value);
  // The value is compared as text because it may hold a boolean, a number or a string. An
  // undefined variable reads as empty and so counts as not interactive.
  return SameText(text, u"True") || text == u"1" || SameText(text, u"-1");
}

}  // namespace ql
