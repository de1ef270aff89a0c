// "DUnit" and "DUnitX": run a console test program that writes an XML report, then turn the
// report's test cases into counts, variables, unit-test metrics and, under the CI server, the
// message that makes it import the report itself.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "core/actions/ExecuteBaseAction.h"
#include "core/foundation/UnitTestXML.h"

namespace ql::delphipack {

// The test cases of a report ("//test-case"), in document order. A missing report logs
// "Report File : [path] not found." and one that does not parse logs the parser's reason; both
// answer false. An "executed" or "success" value that is no Boolean raises. Each executed test
// starts where the previous one ended, from `clock`.
bool ReadUnitTestReport(TQLAction& action, const String& path, TDateTime clock, TQLArrayOfNUnitTestResult& results);

// The part both test actions share; the derived types only say which framework they run.
class TDUnitBaseAction : public TQLExecuteAbstractAction {
  QL_CLASS(TDUnitBaseAction)

 public:
  TDUnitBaseAction();

  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;
  String GetExecutable() override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  bool InterpretResult(uint32_t exitCode) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override;

  // The CI service line of the run, or empty when the path cannot be carried in one.
  String HalyardImportMessage() const;

#define QL_DUNIT_TEXT(Name)                    \
  String Get##Name() const { return F##Name; } \
  void Set##Name(const String& value) { F##Name = value; }
#define QL_DUNIT_BOOL(Name)                  \
  bool Get##Name() const { return F##Name; } \
  void Set##Name(bool value) { F##Name = value; }
  QL_DUNIT_TEXT(TestExecutable)
  QL_DUNIT_TEXT(XMLReportFile)
  QL_DUNIT_TEXT(PassedVariableName)
  QL_DUNIT_TEXT(FailedVariableName)
  QL_DUNIT_TEXT(TestTimeVariable)
  QL_DUNIT_TEXT(XMLLoggerType)
  QL_DUNIT_BOOL(FailIfTestFailures)
  QL_DUNIT_BOOL(HalyardRegisterResults)
  QL_DUNIT_BOOL(HalyardFailIfTestsFail)
  QL_DUNIT_BOOL(HalyardFailIfTestsError)
  QL_DUNIT_BOOL(HalyardQuiet)
  QL_DUNIT_BOOL(HalyardVerbose)
#undef QL_DUNIT_TEXT
#undef QL_DUNIT_BOOL
  int32_t GetTestsRun() const { return FTestsRun; }
  int32_t GetTestsPassed() const { return FTestsPassed; }
  int32_t GetTestTimeMS() const { return FTestTimeMS; }
  int32_t GetTestsNotRun() const { return FTestsNotRun; }

 protected:
  // DUnitX passes the report as "--xml:path", accepts exit code 1 and names its own texts.
  virtual bool IsDUnitX() const = 0;

 private:
  String FTestExecutable;
  String FXMLReportFile;
  bool FFailIfTestFailures = true;
  String FPassedVariableName;
  String FFailedVariableName;
  String FTestTimeVariable;
  bool FHalyardRegisterResults = false;
  bool FHalyardFailIfTestsFail = false;
  bool FHalyardFailIfTestsError = false;
  bool FHalyardQuiet = false;
  bool FHalyardVerbose = false;
  String FXMLLoggerType = u"nunit";
  int32_t FTestsRun = 0;
  int32_t FTestsPassed = 0;
  int32_t FTestTimeMS = 0;
  int32_t FTestsNotRun = 0;
  String FReportPath;  // expanded for the run in progress
  TDateTime FClock = 0;
};

class TDUnitAction final : public TDUnitBaseAction {
  QL_ACTION_CLASS(TDUnitAction)

 protected:
  bool IsDUnitX() const override { return false; }
};

class TDUnitXAction final : public TDUnitBaseAction {
  QL_ACTION_CLASS(TDUnitXAction)

 protected:
  bool IsDUnitX() const override { return true; }
};

}  // namespace ql::delphipack
