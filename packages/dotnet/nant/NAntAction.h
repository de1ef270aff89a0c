// The NAnt build action and the option that says where nant.exe lies.
// Thread-safety: an action runs on one thread at a time; the option object is the process's.
#pragma once

#include "core/actions/ExecuteBaseAction.h"
#include "core/appservices/options/Options.h"

namespace ql::dotnetpack {

// A namespace of their own: MSBuild's levels share some of the names.
namespace nant {
QL_ENUM(TNAntLogLevel, llQuiet, llNormal, llVerbose, llDebug)
QL_ENUM(TNAntIndent, iDefault, i0, i1, i2, i3, i4, i5, i6)
}  // namespace nant
using nant::TNAntIndent;
using nant::TNAntLogLevel;

class IQLNAntOptions {
 public:
  virtual ~IQLNAntOptions() = default;
  virtual String GetNAntLocation() const = 0;
  virtual void SetNAntLocation(const String& value) = 0;
};

class TQLNAntOptions final : public TQLOptionsObject, public IQLNAntOptions {
  QL_CLASS(TQLNAntOptions)
 public:
  static String GetName() { return u"NAnt"; }
  static String GetCategory() { return u"Build Tools"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"NAnt"; }
  TQLOptionType GetOptionType() const override { return ktMachine; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  TQLOptionsObject* GetImplementation() override { return this; }

  String GetNAntLocation() const override { return FNAntLocation; }
  void SetNAntLocation(const String& value) override { Change(FNAntLocation, value); }

 private:
  String FNAntLocation;
};

// The registered option object; none before the package registered it.
std::shared_ptr<IQLNAntOptions> NAntOptions();

// Whether the nant.exe at the path is 0.85 or newer, by its file version (none reads as older).
bool IsNewNAnt(const String& path);

class TNAntAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TNAntAction)
 public:
  TNAntAction();
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override { return GetActionName() + u" [ " + FBuildFile + u" ]"; }
  int GetHelpTopicID() const override { return 2590; }
  String GetQuickHelpFilename() const override { return u"Plugins\\NAnt.html"; }
  String GetExecutable() override;
  String GetStartingDir(const String& executable) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  String FBuildFile, FPropFile, FLogFile, FTargets, FFramework;
  TStringList FProperties;
  TNAntLogLevel FLogLevel = nant::llNormal;
  TNAntIndent FIndentLevel = nant::iDefault;
  bool FOutputToLog = false;
  bool FNoLogo = false;
  TStringList& GetProperties() { return FProperties; }
};

}  // namespace ql::dotnetpack
