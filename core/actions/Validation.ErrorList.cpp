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

// No options object gives an empty page name, which still fills a place in the options list.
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
  // FErrors and FErrorOptions run in step: error i has its page name at index i. Each error
  // therefore adds to both, even when the page name is empty, or later errors would be matched to
  // the wrong page.
  FErrors.Add(name + u"=" + message);
  FErrorOptions.Add(OptionsPageName(options));
}

String TQLActionValidationError::GetErrorOptions(int index) const { return FErrorOptions[index]; }

void TQLActionValidationError::ClearErrors() {
  FErrors.Clear();
  FErrorOptions.Clear();
}

// Applies to entries added or settled from now on; those already complete keep the target they
// were given.
void TQLActionValidateErrorList::SetActionList(const String& actionListID, const String& actionListName) {
  FActionListID = actionListID;
  FActionListName = actionListName;
}

IQLActionValidationErrorPtr TQLActionValidateErrorList::AddActionValidationError(const IQLActionPtr& action) {
  // Copies the details out of the action, so the entry can be read without it. With no action the
  // entry is for the target alone, with an empty id and description and no image.
  auto entry =
      action ? std::make_shared<TQLActionValidationError>(action->GetObjectID(), action->GetDescription(),
                                                          FActionListID, FActionListName, action->GetImageIndex())
             : std::make_shared<TQLActionValidationError>(String(), String(), FActionListID, FActionListName, kNoImage);
  if (action) entry->FPlace = SourcePlaceOf(*action);
  FErrors.push_back(entry);
  return entry;
}

void TQLActionValidateErrorList::Remove(const IQLActionValidationErrorPtr& entry) {
  // Mostly the entry added last.
  auto it = std::find(FErrors.rbegin(), FErrors.rend(), entry);
  // Searches from the back. A reverse iterator's base() points one past its element, so it is
  // moved on by one first to erase the right entry. An entry not in the list is ignored.
  if (it != FErrors.rend()) FErrors.erase(std::next(it).base());
}

// Gives out a blank entry to validate into. The caller then either calls Settle to keep it or
// Remove to drop it, and a dropped one is reused here instead of making a new one. A count of 1
// proves nobody else holds it; a second call while the first entry is still listed gets a new
// object.
IQLActionValidationErrorPtr TQLActionValidateErrorList::AddPending() {
  // Held by the list alone: removed, and let go by whoever validated with it.
  if (FSpare && FSpare.use_count() == 1) {
    if (FSpare->FErrors.Count() > 0 || FSpare->FErrorOptions.Count() > 0) FSpare->ClearErrors();
  } else {
    FSpare = std::make_shared<TQLActionValidationError>(String(), String(), String(), String(), kNoImage);
  }
  FErrors.push_back(FSpare);
  return FSpare;
}

void TQLActionValidateErrorList::Settle(const IQLActionValidationErrorPtr& entry, const IQLActionPtr& action) {
  // Without this, the next AddPending could clear and hand out an entry that was meant to stay.
  if (entry == FSpare) FSpare.reset();  // kept from now on
  auto* own = dynamic_cast<TQLActionValidationError*>(entry.get());
  if (!own) return;
  // Fills in what AddPending left blank, so the lookups on the action are made only for entries
  // that are kept.
  own->FActionID = action ? action->GetObjectID() : String();
  own->FActionDesc = action ? action->GetDescription() : String();
  own->FActionListID = FActionListID;
  own->FActionListName = FActionListName;
  own->FImageIndex = action ? action->GetImageIndex() : kNoImage;
  own->FPlace = action ? SourcePlaceOf(*action) : TSourcePlace();
}

IQLActionValidationErrorPtr TQLActionValidateErrorList::GetValidationErrors(int index) const {
  // The negative check must come before the cast below, which would turn -1 into a huge index.
  if (index < 0 || index >= GetErrorCount()) return nullptr;
  return FErrors[static_cast<size_t>(index)];
}

void RegisterValidationErrorListTypes() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<IQLActionValidateErrorList, TQLActionValidateErrorList>(false); });
}

}  // namespace ql
