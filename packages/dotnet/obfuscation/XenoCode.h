// "XenoCode": runs one of five generations of the XenoCode obfuscator on its configuration or
// project file. The tool paths and the default generation are machine options that detect what
// is missing through the installer's registry entries; the pass phrase travels as a password
// argument, so no log text shows it.
// Thread-safety: an action runs on one thread at a time; the options belong to the options service.
#pragma once

#include "core/actions/ExecuteBaseAction.h"
#include "core/appservices/options/Options.h"
#include "packages/dotnet/DotNetTypes.h"
#include "platform/rtl/Classes.h"

namespace ql::dotnetpack {

QL_ENUM(TXenoCodePreset, xcpUseDefault, xcpAgressive, xcpConservative, xcpNull, xpcSize, xpcMeta)

class IQLXenoCodeOptions {
 public:
  virtual ~IQLXenoCodeOptions() = default;
  // The stored path of a generation; an empty one is searched for and stored first.
  virtual String GetExe(TXenoCodeVersion version) = 0;
  virtual void SetExe(TXenoCodeVersion version, const String& value) = 0;
  virtual TXenoCodeVersion GetXenoCodeVersion() = 0;
  virtual void SetXenoCodeVersion(TXenoCodeVersion value) = 0;

  void SetXenoCode2004Exe(const String& value) { SetExe(XenoCode2004, value); }
  String GetXenoCode2004Exe() { return GetExe(XenoCode2004); }
  String GetXenoCode2005Exe() { return GetExe(XenoCode2005); }
  void SetXenoCode2005Exe(const String& value) { SetExe(XenoCode2005, value); }
  String GetXenoCode2006Exe() { return GetExe(XenoCode2006); }
  void SetXenoCode2006Exe(const String& value) { SetExe(XenoCode2006, value); }
  String GetXenoCode2007Exe() { return GetExe(XenoCode2007); }
  void SetXenoCode2007Exe(const String& value) { SetExe(XenoCode2007, value); }
  String GetXenoCode2008Exe() { return GetExe(XenoCode2008); }
  void SetXenoCode2008Exe(const String& value) { SetExe(XenoCode2008, value); }
};

class TQLXenoCodeOptions final : public TQLOptionsObject, public IQLXenoCodeOptions {
  QL_CLASS(TQLXenoCodeOptions)

 public:
  static String GetName() { return u"XenoCode"; }
  static String GetCategory() { return u".Net Tools"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"XenoCode"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  String GetExe(TXenoCodeVersion version) override;
  void SetExe(TXenoCodeVersion version, const String& value) override { Change(FPaths[version], value); }
  TXenoCodeVersion GetXenoCodeVersion() override;
  void SetXenoCodeVersion(TXenoCodeVersion value) override { Change(FVersion, value); }

 private:
  String FPaths[5];
  TXenoCodeVersion FVersion = XenoCode2007;
  bool FDetect = false;
};
std::shared_ptr<IQLXenoCodeOptions> XenoCodeOptions();

class TQLXenoCodeAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TQLXenoCodeAction)

 public:
  TQLXenoCodeAction();

  String GetExecutable() override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetStartingDir(const String& executable) override;
  bool InterpretResult(uint32_t exitCode) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override { return u"XenoCode [ " + FConfigFile + u" ]"; }
  int GetHelpTopicID() const override { return 3850; }
  String GetQuickHelpFilename() const override { return u"Plugins\\XenoCode.html"; }

#define QL_XENO_PROP(Type, Name)             \
  Type Get##Name() const { return F##Name; } \
  void Set##Name(const Type& value) { F##Name = value; }
  QL_XENO_PROP(String, ConfigFile)
  QL_XENO_PROP(String, OutputFolder)
  QL_XENO_PROP(String, MapFile)
  QL_XENO_PROP(TXenoCodePreset, Preset)
  QL_XENO_PROP(String, PassPhrase)
  QL_XENO_PROP(bool, EncryptStrings)
  QL_XENO_PROP(TXenoCodeVersion, XenoCodeVersion)
  QL_XENO_PROP(String, PathPrefix)
  QL_XENO_PROP(String, PathReplacement)
  QL_XENO_PROP(bool, SuppressMarker)
  QL_XENO_PROP(String, MSIPath)
#undef QL_XENO_PROP
  TStringList& GetWatermarks() { return FWatermarks; }

 private:
  String FConfigFile, FOutputFolder, FMapFile, FPassPhrase, FPathPrefix, FPathReplacement, FMSIPath;
  TStringList FWatermarks;
  TXenoCodePreset FPreset = xcpUseDefault;
  bool FEncryptStrings = false;
  TXenoCodeVersion FXenoCodeVersion = XenoCode2007;
  bool FSuppressMarker = false;
};

}  // namespace ql::dotnetpack
