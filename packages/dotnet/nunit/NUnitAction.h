// The NUnit action, which runs the 2.6 or 3.0 console runner and reports its result file, and the
// option that says where the runners lie.
// Thread-safety: an action runs on one thread at a time; the option object is the process's.
#pragma once

#include "core/actions/ExecuteBaseAction.h"
#include "core/appservices/options/Options.h"
#include "packages/dotnet/nunit/NUnitResults.h"

namespace ql::dotnetpack {

class IQLNUnitOptions {
 public:
  virtual ~IQLNUnitOptions() = default;
  virtual String GetNUnitLocation() const = 0;
  virtual void SetNUnitLocation(const String& value) = 0;
  virtual String GetNUnit30Location() const = 0;
  virtual void SetNUnit30Location(const String& value) = 0;
  virtual TQLOptionsObject* GetImplementation() = 0;
};

class TQLNUnitOptions final : public TQLOptionsObject, public IQLNUnitOptions {
  QL_CLASS(TQLNUnitOptions)
 public:
  static String GetName() { return u"NUnit"; }
  static String GetCategory() { return u"Unit Testing"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"NUnit"; }
  TQLOptionType GetOptionType() const override { return ktMachine; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  TQLOptionsObject* GetImplementation() override { return this; }

  // An empty 2.6 location is first looked for where the runner's installer registers it; a find is
  // kept without marking the options changed.
  String GetNUnitLocation() const override;
  void SetNUnitLocation(const String& value) override { Change(FNUnitLocation, value); }
  String GetNUnit30Location() const override { return FNUnit30Location; }
  void SetNUnit30Location(const String& value) override { Change(FNUnit30Location, value); }

 private:
  mutable String FNUnitLocation;
  String FNUnit30Location;
};

// The registered option object; none before the package registered it.
std::shared_ptr<IQLNUnitOptions> NUnitOptions();

class TQLNUnitAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TQLNUnitAction)
 public:
  TQLNUnitAction();
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 2610; }
  String GetQuickHelpFilename() const override { return u"Plugins\\NUnit.html"; }
  String GetExecutable() override;
  String GetStartingDir(const String& executable) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  bool InterpretResult(uint32_t exitCode) override;

  struct TTestCounts {
    int Passed = 0, Failed = 0, Ignored = 0;
  };
  // Each failed test as an error (its name and message), then the one line of counts and time;
  // a test that did not run counts as ignored.
  TTestCounts ReportTestSummary(const TQLArrayOfNUnitTestResult& results);

  bool FUseProjectFile = true;
  String FProjectFile;
  TStringList FAssemblies;
  String FFixture, FXMLOutputFile, FTransformFile, FProjectConfig, FFrameworkVer, FWhereExpression, FCategoryMask;
  bool FNoLogo = false;
  bool FXMLToConsole = false;
  bool FFailIfNoTests = false;
  bool FNoThread = false;
  bool FSetFrameworkVer = false;
  bool FNoShadow = false;
  TNUnitVersion FNUnitVersion = nunit::Version26;
  TNUnitCategoryMaskType FCategoryMaskType = nunit::None;
  bool FHalyardRegisterResults = false;
  bool FHalyardFailIfTestsFail = true;
  bool FHalyardFailIfTestsError = true;
  bool FHalyardQuiet = false;
  bool FHalyardVerbose = false;
  TStringList& GetAssemblies() { return FAssemblies; }

 private:
  bool RegisterWithHalyard();
  void ReportResults(const TQLArrayOfNUnitTestResult& results);
  bool ReportUnreadable(const String& reason);

  // The result file of the run in progress and whether the action made it.
  String FResultFile;
  bool FResultIsTemporary = false;
  bool FRunnerSaid = false;  // the log named the runner PATH gave, this run
};

}  // namespace ql::dotnetpack
