// Installation discovery: every Delphi release found in the registry is published as system
// variables (its folder, compilers, resource compiler and, when asked, the IDE's environment
// variables) and as a per-release table of the IDE's own variables that project files use inside
// $(...). Also the per-user folders of the IDE.
//
// Thread-safety: the table is filled at package registration and read by compile actions on their
// threads; a shared lock guards it. Values a single run sets (the package manager's) go into a
// TDelphiVariableOverlay of that run, never into the table.
#pragma once

#include <map>
#include <vector>

#include "base/Text.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql {
class IPackageLoadContext;
class TStringList;
}  // namespace ql

namespace ql::delphipack {

// The values one run puts over the table (names without case).
class TDelphiVariableOverlay {
 public:
  void Set(const String& name, const String& value);
  // False when the overlay does not hold the name.
  bool Find(StringView name, String& value) const;
  bool Empty() const { return FValues.empty(); }
  const std::vector<std::pair<String, String>>& Values() const { return FValues; }

 private:
  std::vector<std::pair<String, String>> FValues;
};

class TDelphiVariables {
 public:
  TDelphiVariables() = delete;

  // Replaces the line of the name (case ignored) or appends name=value.
  static void RegisterOrSetVariable(TCompilerVersion version, const String& name, const String& value);
  static bool IsVariableDefined(TCompilerVersion version, StringView name);
  // Empty when the release or the name is not in the table.
  static String GetVariable(TCompilerVersion version, StringView name);
  // Every "$(name)" (case ignored) replaced by its value, line by line in table order, in one pass;
  // an overlay's value of the same name wins over the table's.
  static String ExpandVariables(TCompilerVersion version, StringView text,
                                const TDelphiVariableOverlay* overlay = nullptr);
  // Appends each name: "name=btString" with the type, else "name=Rad Studio Environment Variable"
  // with the description, else the bare name.
  static void CollectVariableNames(TCompilerVersion version, TStringList& list, bool withType, bool withDescription);
  // The release's lines in table order.
  static std::vector<std::pair<String, String>> Lines(TCompilerVersion version);
  // Empties the table (the package's unload, and tests).
  static void Clear();
};

// The discovery, once per package load: probes Delphi 3 to 5, reads the environment flags, then
// probes Delphi 6, 7 and 2005 to 13 (never the C++ Builder releases).
void InitSystemVariables(IPackageLoadContext& context);
// The registry keys (under HKEY_LOCAL_MACHINE) whose presence InitSystemVariables looks for, in
// its order: none of them there, it defines nothing.
std::vector<String> DiscoveryRegistryKeys();

// The documents folders (the user's, all users'), with a trailing "/"; raise when not to be had.
String UserDocumentsFolder();
String PublicDocumentsFolder();
// The IDE's folders under the documents folder, unless its "Environment Variables" key names them.
String GetCatalogRepositoryPath(TCompilerVersion version);
String GetCatalogRepositoryAllUsersPath(TCompilerVersion version);
String GetPlatformSDKsDIR(TCompilerVersion version);

}  // namespace ql::delphipack
