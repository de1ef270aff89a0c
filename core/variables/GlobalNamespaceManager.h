// The process's two global namespaces: the environment as variables ("Environment") and the
// built-in system variables ("Application"). Application instances and the option-string expander
// work on clones of them; packages add their system variables to the global one.
#pragma once

#include <memory>
#include <vector>

#include "core/interfaces/Variables.h"
#include "core/variables/RecursiveLock.h"

namespace ql {

class IGlobalVariableNameSpaceManager {
 public:
  virtual ~IGlobalVariableNameSpaceManager() = default;
  // The global namespaces themselves: clone them (ThreadSafeClone) before working on them.
  virtual IVariableNameSpacePtr GetSystemVariableNamespace() const = 0;
  virtual IVariableNameSpacePtr GetEnvironmentVariableNamespace() const = 0;
  // Under variableNameSpace's lock: clears it, restores the global environment namespace (and the
  // process environment) to the start values, and fills it with clones of those variables.
  virtual void ReloadEnvironmentVariables(const IVariableNameSpacePtr& variableNameSpace) = 0;
  // Under variableNameSpace's lock: clears it and fills it with clones of the system variables.
  virtual void ReloadSystemVariables(const IVariableNameSpacePtr& variableNameSpace) = 0;
  // The manager's own re-entrant lock, for callers that read the global namespaces while others
  // may write them.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};
using IGlobalVariableNameSpaceManagerPtr = std::shared_ptr<IGlobalVariableNameSpaceManager>;

// Both namespaces come from the IoC container, so the variable and namespace types must be
// registered before a manager is made.
// Thread-safety: the namespaces guard themselves; the start values never change after creation.
class TGlobalVariablesNamespaceManager final : public IGlobalVariableNameSpaceManager {
 public:
  // Captures the process environment.
  TGlobalVariablesNamespaceManager();
  // Starts from the given "name=value" entries instead of the process environment; they are
  // filtered as a captured environment is, and still written to the process environment.
  explicit TGlobalVariablesNamespaceManager(const std::vector<String>& environmentEntries);
  ~TGlobalVariablesNamespaceManager() override;

  IVariableNameSpacePtr GetSystemVariableNamespace() const override { return FSystemNamespace; }
  IVariableNameSpacePtr GetEnvironmentVariableNamespace() const override { return FEnvironmentNamespace; }
  void ReloadEnvironmentVariables(const IVariableNameSpacePtr& variableNameSpace) override;
  void ReloadSystemVariables(const IVariableNameSpacePtr& variableNameSpace) override;
  void Lock() override { FLock.lock(); }
  void Unlock() override { FLock.unlock(); }

  // The entries kept at creation, unchanged.
  const std::vector<String>& EnvironmentStartValues() const { return FEnvironmentStartValues; }

 private:
  void RefillEnvironmentNamespace();
  void BuildSystemVariables();

  std::vector<String> FEnvironmentStartValues;
  IVariableNameSpacePtr FEnvironmentNamespace;
  IVariableNameSpacePtr FSystemNamespace;
  TRecursiveLock FLock;
};

class TCoreGlobalVariableNamespaceManager {
 public:
  TCoreGlobalVariableNamespaceManager() = delete;
  // The process's manager from the IoC container, created (and the environment captured) on the
  // first call.
  static IGlobalVariableNameSpaceManagerPtr Service();
};

// Registers TGlobalVariablesNamespaceManager as the singleton manager; a second call does nothing.
void RegisterGlobalVariableNamespaceManager();

// The system variables that the application and the engine own (project names, error counts,
// build type, QLDIR); compared without case.
bool IsProtectedVariable(StringView name);
// The namespace words of expressions: Environment, Application, Project, Local (without case).
bool IsReservedWord(StringView name);

}  // namespace ql
