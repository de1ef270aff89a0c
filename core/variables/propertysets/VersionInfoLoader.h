// The version-information operations that reach above the foundation: filling a version model
// from a version-information property set, and reading a file's version block on behalf of a
// running action, which reports the problems met.
#pragma once

#include <memory>

#include "core/foundation/VersionInfo.h"
#include "core/interfaces/ActionInternal.h"

namespace ql {

class IPropertySet;

class TVersionInfoLoader {
 public:
  TVersionInfoLoader() = delete;

  // Applies every property of a "Win32 Version Numbers" or "Win32 Version Info" set to the model
  // (a Version Info set replaces the model's keys). Any other set type fails the assertion
  // "Invalid property set passed to TVersionInfo.LoadFromPropertySet!".
  static void LoadFromPropertySet(const std::shared_ptr<IPropertySet>& propertySet, IVersionInformation& versionInfo);

  // TVersionInfo::GetVersion with its messages sent through the action (when given) at InfoTag.
  static TVersionRec GetVersion(const String& sFileName, IQLActionInternal* aAction, TStatusTag InfoTag);
};

}  // namespace ql
