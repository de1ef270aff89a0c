// The lines of the Delphi compiler's configuration file for one option set, release and
// platform: library and search paths, switches, output folders (created), packages, defines,
// platform SDK, warning and namespace lines.
#pragma once

#include "base/Text.h"
#include "packages/delphi/options/BuildDelphiOpt.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql {
class TStringList;
}

namespace ql::delphipack {

// What the lines ask of the running compile action.
class ICFGHost {
 public:
  virtual ~ICFGHost() = default;
  // The action's expansion; with raiseExceptions an error raises.
  virtual String ExpandExpression(const String& text, bool raiseExceptions) = 0;
  // Expansion under a caption; false, with the failure logged, on an error.
  virtual bool TryExpandExpression(const String& caption, const String& value, String& expanded, bool failIfBlank) = 0;
  // The library path after the action's "OnGenerateCFG" script saw it (unchanged without one).
  virtual String RunOnGenerateCFG(const String& libraryPath) = 0;
  virtual TPlatformSDKType GetPlatformSDKType() const = 0;
  virtual String GetPlatformSDKFile() const = 0;
  virtual String GetPlatformSDKSysRoot() const = 0;
  virtual String GetPlatformSDKLibPath() const = 0;
  virtual String GetPlatformSDKFrameworkPath() const = 0;
};

// Appends the lines; raises on a failed expansion, a folder that cannot be made or a bad SDK
// file, leaving the lines appended so far.
void GenerateCFG(IDelphiCompilerOptions& options, ICFGHost& host, const String& projectFile, const String& settingsFile,
                 TStringList& lines, TCompilerVersion version, TPlatform platform, const String& configName);

// The "--syslibroot:" and path lines of the platforms that link against an SDK; false (nothing
// appended) for other releases and platforms or when no SDK is named.
bool GeneratePlatformSDKOptions(IDelphiCompilerOptions& options, ICFGHost& host, const String& projectFile,
                                const String& settingsFile, TStringList& lines, TCompilerVersion version,
                                TPlatform platform, const String& configName);

}  // namespace ql::delphipack
