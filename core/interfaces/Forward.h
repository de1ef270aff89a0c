// The shared interfaces and their pointer types, declared only: for headers that hand them around
// without calling them.
#pragma once

#include <memory>

namespace ql {

// Target calls (TargetParams.h).
class ITargetParamValue;
using ITargetParamValuePtr = std::shared_ptr<ITargetParamValue>;
class ITargetParamValueList;
using ITargetParamValueListPtr = std::shared_ptr<ITargetParamValueList>;

// CI trigger files (TriggerFiles.h).
class IQLTriggerFileInfo;
using IQLTriggerFileInfoPtr = std::shared_ptr<IQLTriggerFileInfo>;
class IQLTriggerFiles;
using IQLTriggerFilesPtr = std::shared_ptr<IQLTriggerFiles>;

// Validation (Validation.h).
class IQLActionValidationError;
using IQLActionValidationErrorPtr = std::shared_ptr<IQLActionValidationError>;
class IQLActionValidateErrorList;
using IQLActionValidateErrorListPtr = std::shared_ptr<IQLActionValidateErrorList>;

// Actions (Actions.h).
class IQLAction;
using IQLActionPtr = std::shared_ptr<IQLAction>;
class IRootAction;
using IRootActionPtr = std::shared_ptr<IRootAction>;

// Targets (Targets.h).
class ITargetParameter;
using ITargetParameterPtr = std::shared_ptr<ITargetParameter>;
class ITargetParametersCollection;
using ITargetParametersCollectionPtr = std::shared_ptr<ITargetParametersCollection>;
class ITargetDependency;
using ITargetDependencyPtr = std::shared_ptr<ITargetDependency>;
class ITargetDependencies;
using ITargetDependenciesPtr = std::shared_ptr<ITargetDependencies>;
class ITarget;
using ITargetPtr = std::shared_ptr<ITarget>;
class ITargetCollection;
using ITargetCollectionPtr = std::shared_ptr<ITargetCollection>;

// Debugging information (Debugging.h).
class IProjectDebuggingInfo;
using IProjectDebuggingInfoPtr = std::shared_ptr<IProjectDebuggingInfo>;

// The project (Project.h).
class IQLProjectGlobalScript;
using IQLProjectGlobalScriptPtr = std::shared_ptr<IQLProjectGlobalScript>;
class IQLProject;
using IQLProjectPtr = std::shared_ptr<IQLProject>;

// The application instance (Application.h).
class IQLApplicationInstance;
using IQLApplicationInstancePtr = std::shared_ptr<IQLApplicationInstance>;

// Stepping (Stepping.h).
class ISteppingTargetState;
using ISteppingTargetStatePtr = std::shared_ptr<ISteppingTargetState>;
class ISteppingTargetStateSetter;
using ISteppingTargetStateSetterPtr = std::shared_ptr<ISteppingTargetStateSetter>;
class IStepper;
using IStepperPtr = std::shared_ptr<IStepper>;
class IStepperTarget;
using IStepperTargetPtr = std::shared_ptr<IStepperTarget>;

// Declared with their own subsystems.
class IQLLogReceiver;
class IStringExpand;
class IPropertySetService;
class IQLFileSetService;
class TQLFileSetServiceImpl;

}  // namespace ql
