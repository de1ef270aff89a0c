// The validation error list and its entries.
#include "core/actions/Validation.ErrorList.h"

#include <algorithm>
#include <mutex>

#include "core/appservices/ioc/Register.h"
#include "core/appservices/options/Options.h"

namespace ql {

namespace {

// The image of an action without one in the shared action image list.
constexpr int kNoImage = -1;

String OptionsPageName(const IQLOptionsObjectPtr& options) { return options ? options->GetOptionsName() : String(); }

}  // namespace

TQLActionValidationError::TQLActionValidationError(String actionID, String actionDesc, String actionListID,
                                                   String actionListName, int imageIndex)
    : FActionID(std::move(actionID)),
      FActionDesc(std::move(actionDesc)),
      FActionListID(std::move(actionListID)),
      FActionListName(std::move(actionListName)),
      FImageIndex(imageIndex) {}

void TQLActionValidationError::AddError(const String& name, const String& message, const IQLOptionsObjectPtr& options) {
  FErrors.Add(name + u"=" + message);
  FErrorOptions.Add(OptionsPageName(options));
}

String TQLActionValidationError::GetErrorOptions(int index) const { return FErrorOptions[index]; }

void TQLActionValidationError::ClearErrors() {
  FErrors.Clear();
  FErrorOptions.Clear();
}

void TQLActionValidateErrorList::SetActionList(const String& actionListID, const String& actionListName) {
  FActionListID = actionListID;
  FActionListName = actionListName;
}

IQLActionValidationErrorPtr TQLActionValidateErrorList::AddActionValidationError(const IQLActionPtr& action) {
  auto entry =
      action ? std::make_shared<TQLActionValidationError>(action->GetObjectID(), action->GetDescription(),
                                                          FActionListID, FActionListName, action->GetImageIndex())
             : std::make_shared<TQLActionValidationError>(String(), String(), FActionListID, FActionListName, kNoImage);
  FErrors.push_back(entry);
  return entry;
}

void TQLActionValidateErrorList::Remove(const IQLActionValidationErrorPtr& entry) {
  auto it = std::find(FErrors.begin(), FErrors.end(), entry);
  if (it != FErrors.end()) FErrors.erase(it);
}

IQLActionValidationErrorPtr TQLActionValidateErrorList::GetValidationErrors(int index) const {
  if (index < 0 || index >= GetErrorCount()) return nullptr;
  return FErrors[static_cast<size_t>(index)];
}

void RegisterValidationErrorListTypes() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<IQLActionValidateErrorList, TQLActionValidateErrorList>(false); });
}

}  // namespace ql
