// The expander of texts typed into option pages: variable references resolve against clones of the
// global system namespace, with the environment behind it; no project takes part.
#pragma once

#include "core/appservices/options/Interfaces.h"
#include "core/variables/GlobalNamespaceManager.h"

namespace ql {

// Every call works on fresh clones, so an expander may be used from any thread and never changes
// the global namespaces.
class TOptionStringExpand final : public IStringExpand {
 public:
  // Against the process's manager, looked up on each call.
  TOptionStringExpand() = default;
  // Against the given manager.
  explicit TOptionStringExpand(IGlobalVariableNameSpaceManagerPtr manager) : FManager(std::move(manager)) {}

  String ExpandString(const String& text, bool raiseExceptions) override;
  String ExpandStringWithDefaultValues(const String& text, bool raiseExceptions) override;
  // Names of the system variables, then the environment's not hidden by them, each group in name
  // order; "name=<TVariableType identifier>" with typeInformation. updatableOnly keeps non-macros
  // of the updatable scopes (empty: local, parameters, project, environment); a non-empty
  // typeFilter keeps those types.
  void GetVariablesList(TStringList* list, bool updatableOnly, TVariableScopes updatableScopes, bool typeInformation,
                        TVariableTypes typeFilter) override;
  // Replaces the list's content with "name=default value" of the same variables, sorted and
  // de-duplicated without case.
  void GetVariablesNameDefaultValuePairs(TStringList* list) override;

 private:
  struct TClones;
  TClones CloneNamespaces() const;

  IGlobalVariableNameSpaceManagerPtr FManager;
};

// Makes TOptionStringExpand the process's option-string expander (NewStringExpand).
void RegisterOptionStringExpand();

}  // namespace ql
