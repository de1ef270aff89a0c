// What a check of a project or of actions found: the errors of each action, and the list of them.
#pragma once

#include <memory>

#include "base/Text.h"
#include "core/foundation/SourcePlace.h"
#include "core/interfaces/Forward.h"

namespace ql {

class TStringList;

// An option page; an error that names one lets the designer open that page.
class IQLOptionsObject;
using IQLOptionsObjectPtr = std::shared_ptr<IQLOptionsObject>;

// The errors found on one action: lines of the property name or caption, "=" and the message, each
// with the name of the option page it refers to (empty for none). Thread-safety: none.
class IQLActionValidationError {
 public:
  virtual ~IQLActionValidationError() = default;
  virtual String GetActionID() const = 0;
  virtual String GetActionListID() const = 0;
  virtual String GetActionDesc() const = 0;
  virtual String GetActionListName() const = 0;
  // The entry's own list, not a copy.
  virtual const TStringList& GetErrors() const = 0;
  // Appends "<name>=<message>", and the page name of options (empty without one) to the error options.
  virtual void AddError(const String& name, const String& message, const IQLOptionsObjectPtr& options) = 0;
  // The option page name of the error line at index.
  virtual String GetErrorOptions(int index) const = 0;
  // Empties the error lines and their option page names.
  virtual void ClearErrors() = 0;
  virtual int GetImageIndex() const = 0;
  // Where the action's block (or the object the entry is about) stands in the project file.
  virtual TSourcePlace GetPlace() const { return {}; }
  virtual void SetPlace(TSourcePlace) {}
};
using IQLActionValidationErrorPtr = std::shared_ptr<IQLActionValidationError>;

// One entry per action that failed its check. Thread-safety: none.
class IQLActionValidateErrorList {
 public:
  virtual ~IQLActionValidateErrorList() = default;
  // The number of entries, not of error lines.
  virtual int GetErrorCount() const = 0;
  virtual void Clear() = 0;
  // The target that the entries added from now on belong to.
  virtual void SetActionList(const String& actionListID, const String& actionListName) = 0;
  // Appends and returns a new entry for the action (none: an entry without an action).
  virtual IQLActionValidationErrorPtr AddActionValidationError(const IQLActionPtr& action) = 0;
  virtual void Remove(const IQLActionValidationErrorPtr& entry) = 0;
  // nullptr for an index out of range.
  virtual IQLActionValidationErrorPtr GetValidationErrors(int index) const = 0;
};

}  // namespace ql
