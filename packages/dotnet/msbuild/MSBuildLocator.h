// Finds msbuild.exe for an MSBuild version and bitness: in the framework folder (2.0 to 4.0),
// through the registry (12.0, 14.0), an environment variable or the Visual Studio folders (15 and
// later). Found paths are kept for the life of the package, except those from the environment.
// Thread-safety: every operation may be called from any thread; the cache is under a lock.
#pragma once

#include "base/Text.h"
#include "core/scripting/DotNetFrameWork.h"
#include "platform/rtl/TypInfo.h"

namespace ql::dotnetpack {

QL_ENUM(TMSBuildVersion, v2, v3, v35, v4, v12, v14, v15, v16, v17, v18, vUnknown)

class TMSBuildLocator {
 public:
  // The full path of msbuild.exe, or empty.
  static String Locate(TQLDotNetArchitectureVer architecture, TMSBuildVersion version);
  // "v2.0" ... "v18.0"; empty for vUnknown.
  static String GetMSBuildVersionName(TMSBuildVersion version);
  // The version of exactly one of the names, else v4.
  static TMSBuildVersion GetMSBuildVersionFromName(StringView name);
  // Empties the cache (the package's load and unload).
  static void ClearCache();
};

}  // namespace ql::dotnetpack
