// The unbound action of .NET-implemented package types.
#include "core/customactions/DotNetCustomAction.h"

namespace ql {

QL_DEFINE_CLASS(TQLDotNetCustomAction, TQLBaseUserAction) {}

const TQLActionTypeInfo& TQLDotNetCustomAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u".NET Custom Action", u"", false};
  return info;
}

void TQLDotNetCustomAction::SetActionTypeID(const String& value) {
  FStoredTypeID = value;
  const auto services = CustomActionServicesOrNone();
  if (const IQLUserActionDefPtr def = services && !value.empty() ? services->GetActionDef(value) : nullptr) {
    FActionName = def->GetActionName();
    FSerializeAs = def->GetSerializeAs();
  }
}

}  // namespace ql
