// What an action package's QLRegister receives, and the entry points a package library exports.
#pragma once

#include <memory>

#include "base/Text.h"

namespace ql {

// Thread-safety: used on the host's main thread while packages register.
class IPackageLoadContext {
 public:
  virtual ~IPackageLoadContext() = default;
  // Packages register property pages and editors only when this is true.
  virtual bool GetIsIDE() const = 0;
  // Adds a variable to the global system namespace, in the group "System", with `value` as its
  // default value and `description` as its comment.
  virtual void AddSystemVariable(const String& name, const String& value, const String& description) = 0;
  virtual bool IsSystemVariableDefined(const String& name) const = 0;
};
using IPackageLoadContextPtr = std::shared_ptr<IPackageLoadContext>;

// The exports of a package library (C linkage, these names). The loader calls Initialize and then
// QLRegister; Finalize runs when the package is unloaded; GetPackageInfoTable is for tools.
using TPackageInitializeProc = void (*)();
using TPackageRegisterProc = void (*)(IPackageLoadContext& context);
using TPackageFinalizeProc = void (*)();
inline constexpr const char* kPackageInitializeExport = "Initialize";
inline constexpr const char* kPackageRegisterExport = "QLRegister";
inline constexpr const char* kPackageFinalizeExport = "Finalize";
inline constexpr const char* kPackageInfoTableExport = "GetPackageInfoTable";
// Optional: the registry keys under HKEY_LOCAL_MACHINE (UTF-8, ended by a null) whose presence
// means the package has work at start (its discovery defines system variables), read when its
// registration cache is written. A package with a valid cache and none of them present stays
// closed until one of its types is used.
using TPackageStartKeysProc = const char* const* (*)();
inline constexpr const char* kPackageStartKeysExport = "QLStartRegistryKeys";
// Optional, read in the same way: "section\\key" entries of the machine INI whose absence means the
// package has work at start (its discovery writes them when it finds what it looks for).
inline constexpr const char* kPackageStartIniKeysExport = "QLStartIniKeys";

}  // namespace ql
