// Conversions over the release table: platforms a release offers, the variable prefix, the
// EurekaLog and package-manager names, and the warning tri-state texts.
#pragma once

#include <vector>

#include "base/Exception.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql {
class TStringList;
}

namespace ql::delphipack {

// The platforms a release offers, in list order; raises "New compiler version not handled!" for a
// value outside the enumeration.
std::vector<TPlatform> PlatformsOf(TCompilerVersion version);
// Clears the list and adds one line per platform (its name), each carrying its TPlatform (read it
// with list.ObjectAs<TPlatform>(i)).
void PopulatePlatforms(TCompilerVersion version, TStringList& list);

// 24 for a value outside the enumeration.
int CompilerToEurekaCompilerVersion(TCompilerVersion version);
// Raises EArgumentException "Unknown Delphi Version to Name" outside the enumeration.
String CompilerVersionToVariablePrefix(TCompilerVersion version);
// Raises "Invalid compiler version for Trove variables" before Delphi XE2.
String CompilerVersionToTroveString(TCompilerVersion version);

String PlatformToString(TPlatform platform);                       // empty outside the enumeration
bool TryPlatformFromString(StringView name, TPlatform& platform);  // case ignored

String PrefixFromTriState(TCodeGearTriState state);  // "-w-", "-w+", "-w^"; empty outside
String NameFromTriState(TCodeGearTriState state);    // "False", "True", "Error"; empty outside
// The first three characters, case ignored; anything else is wsFalse.
TCodeGearTriState TriStateFromPrefix(StringView text);
TCodeGearTriState TriStateFromName(StringView text);

}  // namespace ql::delphipack
