// The validation error list: what checking an action list finds, one entry per action that failed,
// each holding its error lines. Validation collects errors here instead of raising.
#pragma once

#include <memory>
#include <vector>

#include "core/interfaces/Interfaces.h"
#include "platform/rtl/Classes.h"

namespace ql {

// The errors of one action, with the action and target they were found on. Thread-safety: none.
class TQLActionValidationError final : public IQLActionValidationError {
 public:
  TQLActionValidationError(String actionID, String actionDesc, String actionListID, String actionListName,
                           int imageIndex);

  String GetActionID() const override { return FActionID; }
  String GetActionListID() const override { return FActionListID; }
  String GetActionDesc() const override { return FActionDesc; }
  String GetActionListName() const override { return FActionListName; }
  const TStringList& GetErrors() const override { return FErrors; }
  void AddError(const String& name, const String& message, const IQLOptionsObjectPtr& options) override;
  String GetErrorOptions(int index) const override;
  void ClearErrors() override;
  int GetImageIndex() const override { return FImageIndex; }
  TSourcePlace GetPlace() const override { return FPlace; }
  void SetPlace(TSourcePlace place) override { FPlace = place; }

 private:
  friend class TQLActionValidateErrorList;
  TStringList FErrors;
  TStringList FErrorOptions;  // parallel to FErrors
  String FActionID;
  String FActionDesc;
  String FActionListID;
  String FActionListName;
  int FImageIndex;
  TSourcePlace FPlace;
};

// The entries of one validation run, in the order they were added. Thread-safety: none.
class TQLActionValidateErrorList final : public IQLActionValidateErrorList {
 public:
  int GetErrorCount() const override { return static_cast<int>(FErrors.size()); }
  void Clear() override { FErrors.clear(); }
  void SetActionList(const String& actionListID, const String& actionListName) override;
  IQLActionValidationErrorPtr AddActionValidationError(const IQLActionPtr& action) override;
  void Remove(const IQLActionValidationErrorPtr& entry) override;
  IQLActionValidationErrorPtr GetValidationErrors(int index) const override;

  // An entry whose action and target are filled in only by Settle: most actions pass their check,
  // and an action's description costs more than the check itself. An entry that nobody holds any
  // longer is handed out again. Remove it, or Settle it while the action still validates.
  IQLActionValidationErrorPtr AddPending();
  void Settle(const IQLActionValidationErrorPtr& entry, const IQLActionPtr& action);

 private:
  std::vector<IQLActionValidationErrorPtr> FErrors;
  std::shared_ptr<TQLActionValidationError> FSpare;  // the pending entry handed out last
  String FActionListID;
  String FActionListName;
};

// Registers TQLActionValidateErrorList for IQLActionValidateErrorList with the IoC container, not as a
// singleton: each resolve gives a new, empty list. A second call does nothing.
void RegisterValidationErrorListTypes();

}  // namespace ql
