// The facade through which action packages reach the IDE's wizard service. Without an IDE every
// call does nothing or returns an empty answer.
#pragma once

#include "core/appservices/WizardService.Internal.h"

namespace ql {

// Class-level operations only; thread-safe as far as the host's service is.
class TCoreWizardService {
 public:
  // The base object class without a host, never an empty reference.
  static TClassRef GetActionClass(const String& ActionName);
  static bool InsertActionsInCurrentList(const TObjectArray& AList, int ActionCount);
  static void DefineProjectVariable(const String& AName, const String& groupName, const String& DefaultValue);
  static void RegisterWizardClass(const TWizardClass& AClass, const String& AMenuText, const String& AMenuHint,
                                  const String& ABitmapResourceID, bool ARequiresProject);
  static TObjectArray GetActionsOfType(TClassRef AClass);
  static void MarkSelectedProjectAsModified();
};

}  // namespace ql
