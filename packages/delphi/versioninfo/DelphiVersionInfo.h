// Version information kept in a Delphi project's settings file, read into and written back from
// the version-information model, one filer per settings-file generation: the .dof INI file, the
// .bdsproj XML, the .dproj of 2007 to XE (values in the project extensions) and the .dproj of XE2
// and later (values in the configuration property groups).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "core/foundation/VersionInfo.h"
#include "core/foundation/XML.h"
#include "packages/delphi/loaders/CodeGearSettingsLoader.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql::delphipack {

// A text with every variable reference expanded.
using TExpandExpressionProc = std::function<String(const String&)>;

class IQLDelphiVersionInfoFiler {
 public:
  virtual ~IQLDelphiVersionInfoFiler() = default;
  // The file name's extension is replaced by the filer's own. False with the error text set on
  // failure; where a failure has no text of its own the error text is left as it was.
  virtual bool LoadVersionInfo(const String& fileName, IWritableVersionInformation& info, String& errorText,
                               bool numbersOnly) = 0;
  virtual bool SaveVersionInfo(const String& fileName, const IVersionInformation& info, String& errorText,
                               bool numbersOnly) = 0;
};

class TQLBaseVersionInfoFiler : public IQLDelphiVersionInfoFiler {
 public:
  // The callback must be assigned (std::invalid_argument otherwise).
  TQLBaseVersionInfoFiler(TCompilerVersion version, TExpandExpressionProc expandProc, String configName,
                          String platform);

 protected:
  String ExpandValue(const String& text) const { return FExpandProc(text); }
  const String& GetConfigName() const { return FConfigName; }
  // The model's key lines as they are saved: "CompileDate" set or (unless keepCompileDate)
  // removed, and with fileVersion / productVersion, those keys set to the model's version text.
  static std::vector<std::pair<String, String>> KeyLinesToSave(const IVersionInformation& info, bool keepCompileDate,
                                                               bool fileVersion, bool productVersion);

  TExpandExpressionProc FExpandProc;
  TCompilerVersion FCompilerVersion;
  String FPlatform;
  String FConfigName;
};

class TQLDOFVersionInfoFiler final : public TQLBaseVersionInfoFiler {
 public:
  using TQLBaseVersionInfoFiler::TQLBaseVersionInfoFiler;
  bool LoadVersionInfo(const String& fileName, IWritableVersionInformation& info, String& errorText,
                       bool numbersOnly) override;
  // Raises on a write failure (a read-only file among them).
  bool SaveVersionInfo(const String& fileName, const IVersionInformation& info, String& errorText,
                       bool numbersOnly) override;
};

// The XML generations. A save keeps every byte of the file around the values it changes when it
// changes only the texts of existing elements; otherwise the document is written whole.
class TQLXMLVersionInfoFiler : public TQLBaseVersionInfoFiler {
 public:
  using TQLBaseVersionInfoFiler::TQLBaseVersionInfoFiler;

 protected:
  virtual bool ReadBoolValue(StringView section, StringView name, bool defaultValue);
  virtual int32_t ReadIntValue(StringView section, StringView name, int32_t defaultValue);
  virtual String ReadStringValue(StringView section, StringView name, StringView defaultValue);
  virtual void UpdateIntValue(StringView section, StringView name, int32_t value);
  virtual void UpdateBoolValue(StringView section, StringView name, bool value);
  virtual void UpdateStringValue(StringView section, StringView name, StringView value);
  // "File does not exist : " / "Error loading dproj file : " on failure.
  virtual bool LoadDocument(const String& fileName, String& errorText);

  // Raises Exception "Invalid delphi version" for a release these formats do not cover.
  virtual String ValuePattern() const;
  virtual String KeyListPattern() const;
  virtual String ValueSection() const;
  virtual String KeySection() const;
  virtual String FileExt() const = 0;

  // The key list as "Name=Value" lines.
  String ReadKeys();
  // Sets the text of the listed key of that name (compared in code, never put into a query);
  // a key the file does not list is not added.
  void UpdateKey(const String& name, const String& value);
  void ReadValues(IWritableVersionInformation& info, bool numbersOnly);
  // Writes the document back: byte-keeping when only texts changed; withBom puts the UTF-8 mark first.
  void WriteBack(const String& fileName, bool withBom, bool created);
  void NoteChange(const TXMLNode& node, StringView text);

  std::shared_ptr<TXMLDocument> FXMLDoc;
  bool FUseAltXPath = false;
  std::string FOriginal;  // the file's bytes as loaded
  std::vector<std::pair<TXMLNode, String>> FChanges;
};

class TQLBDSProjVersionInfoFiler final : public TQLXMLVersionInfoFiler {
 public:
  using TQLXMLVersionInfoFiler::TQLXMLVersionInfoFiler;
  bool LoadVersionInfo(const String& fileName, IWritableVersionInformation& info, String& errorText,
                       bool numbersOnly) override;
  bool SaveVersionInfo(const String& fileName, const IVersionInformation& info, String& errorText,
                       bool numbersOnly) override;

 protected:
  String ValuePattern() const override;
  String KeyListPattern() const override;
  String ValueSection() const override;
  String KeySection() const override;
  String FileExt() const override { return u".bdsproj"; }
};

class TQLDProjVersionInfoFiler : public TQLXMLVersionInfoFiler {
 public:
  using TQLXMLVersionInfoFiler::TQLXMLVersionInfoFiler;
  bool LoadVersionInfo(const String& fileName, IWritableVersionInformation& info, String& errorText,
                       bool numbersOnly) override;
  bool SaveVersionInfo(const String& fileName, const IVersionInformation& info, String& errorText,
                       bool numbersOnly) override;

 protected:
  bool LoadDocument(const String& fileName, String& errorText) override;
  String FileExt() const override { return u".dproj"; }
};

class TQLDProjVersionInfoFilerXE2 final : public TQLDProjVersionInfoFiler {
 public:
  TQLDProjVersionInfoFilerXE2(TCompilerVersion version, TExpandExpressionProc expandProc, String configName,
                              String platform);
  bool LoadVersionInfo(const String& fileName, IWritableVersionInformation& info, String& errorText,
                       bool numbersOnly) override;
  bool SaveVersionInfo(const String& fileName, const IVersionInformation& info, String& errorText,
                       bool numbersOnly) override;

 private:
  String ConfigKey() const;

  std::unique_ptr<TQLCodeGearSettingsLoader> FSettingsLoader;
};

// The filer of the release's settings file; none for the C++ Builder releases.
std::shared_ptr<IQLDelphiVersionInfoFiler> CreateVersionInfoFiler(TCompilerVersion version, const String& platform,
                                                                  const String& configName,
                                                                  TExpandExpressionProc expandProc);

// The key text of an XE2 project's "VerInfo_Keys": items split at ";" only, empty ones dropped.
String KeysFromDelimited(StringView text);

}  // namespace ql::delphipack
