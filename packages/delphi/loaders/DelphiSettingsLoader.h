// Readers of a Delphi project's own settings file into the compiler option set, one per
// project-file generation (.dof, .bdsproj, the 2007 .dproj, the MSBuild .dproj), and the
// factories through which callers get one for a release. Every loader takes any extension on the
// project file name and reads the file with its format's extension beside it.
#pragma once

#include <memory>
#include <vector>

#include "packages/delphi/options/BuildDelphiOpt.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql {
class TStringList;
}

namespace ql::delphipack {

class IQLDelphiSettingsLoader {
 public:
  virtual ~IQLDelphiSettingsLoader() = default;
  // Fills the option set with the areas asked for; false with the message on failure.
  virtual bool LoadSettings(const String& fileName, TQLUseProjectSettings areas, const String& configName,
                            const String& platformName, IDelphiCompilerOptions& options, String& errorMessage) = 0;
  // Appends the package manager's lines; false when the file has none.
  virtual bool LoadTroveSettings(const String& fileName, const String& platformName, TStringList& lines,
                                 String& errorMessage) = 0;
  // What the last load noticed without failing (a configuration chain that loops).
  virtual std::vector<String> GetWarnings() const { return {}; }
};
using IQLDelphiSettingsLoaderPtr = std::shared_ptr<IQLDelphiSettingsLoader>;

class IQLDelphiRIDLLocator {
 public:
  virtual ~IQLDelphiRIDLLocator() = default;
  virtual bool GetRIDLFileName(const String& fileName, String& ridlFile, String& errorMessage) = 0;
};
using IQLDelphiRIDLLocatorPtr = std::shared_ptr<IQLDelphiRIDLLocator>;

class IQLDelphiProjectResourcesLoader {
 public:
  virtual ~IQLDelphiProjectResourcesLoader() = default;
  virtual bool GetProjectResources(const String& fileName, TStringList& lines, String& errorMessage) = 0;
};
using IQLDelphiProjectResourcesLoaderPtr = std::shared_ptr<IQLDelphiProjectResourcesLoader>;

// The older formats carry no package-manager settings.
class TQLDelphiSettingsLoaderBase : public IQLDelphiSettingsLoader {
 public:
  explicit TQLDelphiSettingsLoaderBase(TCompilerVersion version) : FCompilerVersion(version) {}
  bool LoadTroveSettings(const String&, const String&, TStringList&, String&) override { return false; }

 protected:
  const TCompilerVersion FCompilerVersion;
};

// Delphi 3 to 7: an INI file; a missing one reads as empty.
class TQLDelphiSettingsLoaderDOF final : public TQLDelphiSettingsLoaderBase {
 public:
  using TQLDelphiSettingsLoaderBase::TQLDelphiSettingsLoaderBase;
  bool LoadSettings(const String& fileName, TQLUseProjectSettings areas, const String& configName,
                    const String& platformName, IDelphiCompilerOptions& options, String& errorMessage) override;
};

class TQLDelphiSettingsLoaderXML : public TQLDelphiSettingsLoaderBase {
 public:
  using TQLDelphiSettingsLoaderBase::TQLDelphiSettingsLoaderBase;
  virtual String GetPersonality() const { return u"Delphi.Personality"; }
};

// Delphi 2005 and 2006: XML without a namespace.
class TQLDelphiSettingsLoaderBDSPROJ final : public TQLDelphiSettingsLoaderXML {
 public:
  using TQLDelphiSettingsLoaderXML::TQLDelphiSettingsLoaderXML;
  bool LoadSettings(const String& fileName, TQLUseProjectSettings areas, const String& configName,
                    const String& platformName, IDelphiCompilerOptions& options, String& errorMessage) override;
};

// Delphi 2007: one property group per configuration (platform AnyCPU), nothing inherits.
class TQLDelphiSettingsLoaderCGPROJ final : public TQLDelphiSettingsLoaderXML {
 public:
  using TQLDelphiSettingsLoaderXML::TQLDelphiSettingsLoaderXML;
  bool LoadSettings(const String& fileName, TQLUseProjectSettings areas, const String& configName,
                    const String& platformName, IDelphiCompilerOptions& options, String& errorMessage) override;
};

// None for the C++ Builder releases.
IQLDelphiSettingsLoaderPtr CreateSettingsLoader(TCompilerVersion version);
// Delphi 2009 and later; raises "No RIDL Locator registered for Delphi version" otherwise.
IQLDelphiRIDLLocatorPtr CreateRIDLLocator(TCompilerVersion version);
// Delphi 2009 and later; raises "No Project Resource Locator registered for Delphi version".
IQLDelphiProjectResourcesLoaderPtr CreateProjectResourceLoader(TCompilerVersion version);

// Shared by the loaders: 0 reference info and definitions off, 1 both on, 2 on and off.
void ApplyReferenceInfo(IDelphiCompilerOptions& options, int32_t value);
// The C++ Builder output setting of the MSBuild files ("all", "J", "...JP...").
void ApplyCBuilderOutput(IDelphiCompilerOptions& options, const String& value);
// 1, 2, 4 or 8 bytes; any other value changes nothing.
void ApplyAlignment(IDelphiCompilerOptions& options, int32_t value);
// The option set's package list replaced by its lower-cased form.
void SetPackagesLowerCase(IDelphiCompilerOptions& options, const String& packages);

}  // namespace ql::delphipack
