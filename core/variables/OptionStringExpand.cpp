// The option-string expander.
#include "core/variables/OptionStringExpand.h"

#include "core/variables/expressions/Expander.h"
#include "core/variables/expressions/Scan.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// The system clone holds its parent weakly, so both clones are kept here.
struct TOptionStringExpand::TClones {
  IVariableNameSpacePtr Environment;
  IVariableNameSpacePtr System;
};

// The manager is resolved on each call: the one passed to the constructor if there is one,
// otherwise the process-wide service. The expansion and listing methods all start from the pair
// built here.
TOptionStringExpand::TClones TOptionStringExpand::CloneNamespaces() const {
  const IGlobalVariableNameSpaceManagerPtr manager =
      FManager ? FManager : TCoreGlobalVariableNamespaceManager::Service();
  TClones clones;
  clones.Environment = manager->GetEnvironmentVariableNamespace()->ThreadSafeClone();
  clones.System = manager->GetSystemVariableNamespace()->ThreadSafeClone();
  // This link is what makes a name missing from the system clone fall through to the environment.
  // A name held by both, such as QLDIR, is answered by the system clone. Linking the manager's own
  // namespaces instead would change them for other users.
  clones.System->SetParentNamespace(clones.Environment);
  return clones;
}

String TOptionStringExpand::ExpandString(const String& text, bool raiseExceptions) {
  // Cloning the namespaces costs more than the scan that tells a plain text.
  if (!MayHoldReference(text)) return text;
  // The named local keeps the environment clone alive until the expansion has finished, although
  // only the system clone is passed on.
  const TClones clones = CloneNamespaces();
  return TExpressionExpander::ExpandExpression(nullptr, clones.System, text, raiseExceptions);
}

String TOptionStringExpand::ExpandStringWithDefaultValues(const String& text, bool raiseExceptions) {
  if (!MayHoldReference(text)) return text;
  const TClones clones = CloneNamespaces();
  return TExpressionExpander::ExpandExpressionDefault(nullptr, clones.System, text, raiseExceptions);
}

void TOptionStringExpand::GetVariablesList(TStringList* list, bool updatableOnly, TVariableScopes updatableScopes,
                                           bool typeInformation, TVariableTypes typeFilter) {
  // vtSystem is absent from this default, so with updatableOnly and an empty set the system
  // variables are dropped and the environment's remain.
  if (updatableScopes.Empty()) updatableScopes = {vtLocal, vtParameters, vtProject, vtEnvironment};
  const TClones clones = CloneNamespaces();
  const TEnumInfo& types = EnumTypeInfo<TVariableType>();
  // The empty set asks for variables of every scope. Scopes are tested in the loop because they
  // matter only with updatableOnly.
  for (const IVariablePtr& v : clones.System->AllVariables(TVariableScopes())) {
    if (updatableOnly && (!updatableScopes.Contains(v->GetVariableScope()) || v->GetIsMacro())) continue;
    const TVariableType type = v->GetVariableType();
    if (!typeFilter.Empty() && !typeFilter.Contains(type)) continue;
    // Lines are appended, so what the caller already has in the list stays.
    list->Add(typeInformation ? v->GetName() + u'=' + types.NameOf(type) : v->GetName());
  }
}

void TOptionStringExpand::GetVariablesNameDefaultValuePairs(TStringList* list) {
  const TClones clones = CloneNamespaces();
  TStringList pairs(false);
  pairs.SetSorted(true);
  // Duplicates are dropped only while the list is sorted, so both settings come before the first
  // Add. Whole "name=default" lines are compared, not just names.
  pairs.SetDuplicates(dupIgnore);
  for (const IVariablePtr& v : clones.System->AllVariables(TVariableScopes()))
    pairs.Add(v->GetName() + u'=' + v->GetDefaultValue());
  list->Assign(pairs);
}

void RegisterOptionStringExpand() {
  // Each expander made here holds no manager, so it follows the process's manager even when that
  // is replaced later.
  SetStringExpandFactory([] { return std::make_shared<TOptionStringExpand>(); });
}

}  // namespace ql
