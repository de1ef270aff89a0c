// The real project classes for the project text fuzz target, entered in the registry as the
// loader finds them. A file of its own: the test classes' header and the project's header both
// describe the crypto enumeration, so they do not meet in one translation unit.
#include "core/startup/CoreModules.h"
#include "core/project/Project.h"
#include "core/variables/Namespace.h"
#include "core/variables/TargetParamValues.h"
#include "core/variables/Variable.h"

namespace ql::fuzz {

void RegisterRealProjectClasses() {
  RegisterVariableTypes();
  RegisterVariableNamespaceTypes();
  RegisterTargetParamValueTypes();
  InitializeCoreModules();  // the action classes and the targets
  RegisterProjectTypes();
}

}  // namespace ql::fuzz
