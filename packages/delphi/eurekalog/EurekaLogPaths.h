// Where EurekaLog 6, 7 and 8 are installed, found once at package load, and the path of its
// command-line compiler for an IDE number and personality. Reads the registry and the file system
// only. The folders are set at load and read afterwards without locks.
#pragma once

#include "base/Exception.h"
#include "base/Text.h"

namespace ql::delphipack {

QL_DECLARE_EXCEPTION(EEurekaLogPathsError, Exception);

using TEurekaLogVersion = int;  // 4 to 8
using TIDEVersion = int;        // 2 to 27, the EurekaLog number of a release
enum TIDEPersonality { ipDelphi = 0, ipCBuilder = 1 };

// Fills the three folders from the registry ("AppDir" with its marker file); clears them first.
void InitEurekaLogPaths();
void ClearEurekaLogPaths();

bool ELExists(TEurekaLogVersion version);
// The folder with a trailing "/"; empty below 6 or when not installed.
String ELPath(TEurekaLogVersion version);
// 8, 7 or 6, the highest installed; 8 when none is.
TEurekaLogVersion GetHighestInstalledEurekalogVersion();
// The command-line compiler's full path, or empty when none exists.
String ELCompiler(TEurekaLogVersion version, TIDEVersion ide, TIDEPersonality personality);

// HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE; the default on any failure.
String ReadRegistryString(StringView key, StringView valueName, StringView defaultValue);
// Raises EEurekaLogPathsError "DelphiVerToBDSVer: invalid Ver (<n>)" below 8.
int DelphiVerToBDSVer(int ide);
String IDERegistryKey(TIDEVersion ide, TIDEPersonality personality);

}  // namespace ql::delphipack
