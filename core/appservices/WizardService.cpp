// The wizard service facade: forwards to the host's service when one is installed.
#include "core/appservices/WizardService.h"

namespace ql {

TClassRef TCoreWizardService::GetActionClass(const String& ActionName) {
  // The local copy keeps the service alive for the whole call, even if the host clears its
  // reference meanwhile. The slot's lock is already released by then, so the host may call back
  // into this facade.
  auto service = TWizardServiceImpl::FSvc();
  return service ? service->GetActionClass(ActionName) : BaseObjectClass();
}

bool TCoreWizardService::InsertActionsInCurrentList(const TObjectArray& AList, int ActionCount) {
  auto service = TWizardServiceImpl::FSvc();
  // False means either that no host is installed or that the host itself returned false; callers
  // cannot tell the two apart.
  return service && service->InsertActionsInCurrentList(AList, ActionCount);
}

void TCoreWizardService::DefineProjectVariable(const String& AName, const String& groupName,
                                               const String& DefaultValue) {
  if (auto service = TWizardServiceImpl::FSvc()) service->DefineProjectVariable(AName, groupName, DefaultValue);
}

void TCoreWizardService::RegisterWizardClass(const TWizardClass& AClass, const String& AMenuText,
                                             const String& AMenuHint, const String& ABitmapResourceID,
                                             bool ARequiresProject) {
  // Without a host the registration is dropped, not queued. The service must therefore be
  // installed before packages register their wizards.
  if (auto service = TWizardServiceImpl::FSvc())
    service->RegisterWizardClass(AClass, AMenuText, AMenuHint, ABitmapResourceID, ARequiresProject);
}

TObjectArray TCoreWizardService::GetActionsOfType(TClassRef AClass) {
  auto service = TWizardServiceImpl::FSvc();
  // Without a host the result is an empty array, so callers can loop over it without a check.
  return service ? service->GetActionsOfType(AClass) : TObjectArray();
}

void TCoreWizardService::MarkSelectedProjectAsModified() {
  if (auto service = TWizardServiceImpl::FSvc()) service->MarkSelectedProjectAsModified();
}

}  // namespace ql
