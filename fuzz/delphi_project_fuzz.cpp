// Fuzz target: the Delphi project-settings loaders over an arbitrary settings file. The first byte
// picks the generation (.dof, .bdsproj, the 2007 .dproj or the MSBuild .dproj), the configuration
// and the platform; the rest is the file, written beside a project "App.dpr" in a folder of this
// process's own. For the MSBuild form the package manager's settings, the RIDL file and the
// resources are read too. A crash, hang, sanitizer report or an escaping exception other than the
// loaders' own is a finding.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/Exception.h"
#include "packages/delphi/loaders/DelphiSettingsLoader.h"
#include "platform/rtl/Classes.h"

namespace {

using namespace ql;
using namespace ql::delphipack;

struct TGeneration {
  TCompilerVersion Version;
  const char* Extension;
};
const TGeneration kGenerations[] = {{TCompilerVersion::Delphi7, ".dof"},
                                    {TCompilerVersion::Delphi2006, ".bdsproj"},
                                    {TCompilerVersion::Delphi2007, ".dproj"},
                                    {TCompilerVersion::Delphi12, ".dproj"}};
const Char* const kConfigs[] = {u"", u"Debug", u"Release", u"Base"};
const Char* const kPlatforms[] = {u"", u"Win32", u"Win64", u"Linux64"};

std::string gFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gFolder = "/tmp/ql-delphi-project-fuzz-XXXXXX";
  if (!mkdtemp(gFolder.data())) std::abort();
  setenv("QL_MACHINE_DIR", (gFolder + "/machine").c_str(), 1);
  setenv("QL_USER_DIR", (gFolder + "/user").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TGeneration& generation = kGenerations[data[0] & 3];
  const std::string file = gFolder + "/App" + generation.Extension;
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data) + 1,
                                                                  static_cast<std::streamsize>(size - 1));
  const String project = FromUtf8(gFolder + "/App.dpr");
  const String config = kConfigs[(data[0] >> 2) & 3];
  const String platform = kPlatforms[(data[0] >> 4) & 3];
  try {
    IQLDelphiSettingsLoaderPtr loader = CreateSettingsLoader(generation.Version);
    TDelphiCompilerOptions options;
    String error;
    loader->LoadSettings(project, AllProjectSettings, config, platform, options, error);
    loader->GetWarnings();
    if (generation.Version == TCompilerVersion::Delphi12) {
      TStringList lines;
      loader->LoadTroveSettings(project, platform, lines, error);
      String ridl;
      CreateRIDLLocator(generation.Version)->GetRIDLFileName(project, ridl, error);
      TStringList resources;
      CreateProjectResourceLoader(generation.Version)->GetProjectResources(project, resources, error);
    }
  } catch (const Exception&) {
  }
  std::remove(file.c_str());
  return 0;
}
