// The error lines of an action's validation, as page and action tests compare them.
#pragma once

#include <memory>

#include "core/actions/Base.h"
#include "core/actions/Validation.ErrorList.h"

namespace ql {

// The lines ("name=message") an action's validation gives, joined by "; ".
inline String ValidationErrors(TQLAction& action) {
  auto errors = std::make_shared<TQLActionValidationError>(u"", u"", u"", u"", 0);
  action.Validate(errors);
  String text;
  for (int i = 0; i < errors->GetErrors().Count(); ++i) text += (i ? u"; " : u"") + errors->GetErrors()[i];
  return text;
}

}  // namespace ql
