// The loader of the MSBuild project files of Delphi 2009 and later: the option set's values per
// configuration and platform with inheritance, the warning states, the package manager's
// settings, the type-library source and the project's resource items.
#pragma once

#include <map>

#include "packages/delphi/loaders/CodeGearSettingsLoader.h"
#include "packages/delphi/loaders/DelphiSettingsLoader.h"

namespace ql::delphipack {

class TQLCodeGearDelphiSettingsLoader final : public TQLCodeGearSettingsLoader,
                                              public IQLDelphiSettingsLoader,
                                              public IQLDelphiRIDLLocator,
                                              public IQLDelphiProjectResourcesLoader {
 public:
  explicit TQLCodeGearDelphiSettingsLoader(TCompilerVersion version) : FCompilerVersion(version) {}

  bool LoadSettings(const String& fileName, TQLUseProjectSettings areas, const String& configName,
                    const String& platformName, IDelphiCompilerOptions& options, String& errorMessage) override;
  bool LoadTroveSettings(const String& fileName, const String& platformName, TStringList& lines,
                         String& errorMessage) override;
  bool GetRIDLFileName(const String& fileName, String& ridlFile, String& errorMessage) override;
  bool GetProjectResources(const String& fileName, TStringList& lines, String& errorMessage) override;
  std::vector<String> GetWarnings() const override { return TQLCodeGearSettingsLoader::GetWarnings(); }

  // With a current platform: its table (platform group first, then the configuration, then the
  // parent's platform group, then the parent); without one, the base rule.
  String GetConfigParent(const String& key) override;
  void BuildPlatformConfigParents(const String& platform);
  // The first occurrence of each entry (case ignored), in order, joined with ";".
  static String DeDupeNamespacePrefixes(StringView text);

 private:
  // Loads the file; none with the message untouched when it does not exist.
  std::shared_ptr<TXMLDocument> Load(const String& fileName, String& errorMessage, bool& failed);
  void ReadCompiler(const TXMLDocument& doc, const String& key, const String& platform, IDelphiCompilerOptions& o);
  void ReadLinker(const TXMLDocument& doc, const String& key, IDelphiCompilerOptions& o);
  void ReadDirectories(const TXMLDocument& doc, const String& key, IDelphiCompilerOptions& o);
  void ReadWarnings(const TXMLDocument& doc, const String& key, IDelphiCompilerOptions& o);

  const TCompilerVersion FCompilerVersion;
  std::map<String, TNameValueLines> FPlatformParents;  // platform name (lower case) -> child = parent
};

// Items of a delimited list: split at ";" or blanks, a quoted item kept whole without its quotes.
std::vector<String> DelimitedItems(StringView text);

}  // namespace ql::delphipack
