// The DUnit and DUnitX test actions.
#include "packages/delphi/unittests/DUnitActions.h"

#include <cmath>

#include "base/Format.h"
#include "core/foundation/Strings.h"
#include "core/foundation/XML.h"
#include "core/interfaces/HalyardContext.h"
#include "core/process/Spawn.h"
#include "platform/com/Variant.h"
#include "platform/rtl/Saturate.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

// Launches a console test program and judges the run by the XML report it writes, publishing
// counts on the way. Building the command line expands the report path into FReportPath; the step
// before launch deletes an old file at that path and stores the start time in FClock; the result
// step then reads the report with both. That order matters, because the delete works on whatever
// path FReportPath holds at that moment. DUnit and DUnitX share all of this and differ only where
// IsDUnitX() is asked.
QL_DEFINE_CLASS(TDUnitBaseAction, TQLExecuteAbstractAction) {
  using T = TDUnitBaseAction;
  b.String(u"TestExecutable", &T::GetTestExecutable, &T::SetTestExecutable);
  b.String(u"XMLReportFile", &T::GetXMLReportFile, &T::SetXMLReportFile);
  // Each Default() in this list repeats the initial value of its field in the class, so a change
  // to one has to be made in both places.
  b.Bool(u"FailIfTestFailures", &T::GetFailIfTestFailures, &T::SetFailIfTestFailures).Default(true);
  b.String(u"PassedVariableName", &T::GetPassedVariableName, &T::SetPassedVariableName).TypeName(u"TVariableName");
  b.String(u"FailedVariableName", &T::GetFailedVariableName, &T::SetFailedVariableName).TypeName(u"TVariableName");
  b.String(u"TestTimeVariable", &T::GetTestTimeVariable, &T::SetTestTimeVariable).TypeName(u"TVariableName");
  // The four counters have no setter: InterpretResult recomputes them from the report, so they are
  // results of a run and not settings to be stored.
  b.Integer(u"TestsRun", &T::GetTestsRun).Stored(false);
  b.Integer(u"TestsPassed", &T::GetTestsPassed).Stored(false);
  b.Integer(u"TestTimeMS", &T::GetTestTimeMS).Stored(false);
  b.Integer(u"TestsNotRun", &T::GetTestsNotRun).Stored(false);
  b.Bool(u"HalyardRegisterResults", &T::GetHalyardRegisterResults, &T::SetHalyardRegisterResults).Default(false);
  b.Bool(u"HalyardFailIfTestsFail", &T::GetHalyardFailIfTestsFail, &T::SetHalyardFailIfTestsFail).Default(false);
  b.Bool(u"HalyardFailIfTestsError", &T::GetHalyardFailIfTestsError, &T::SetHalyardFailIfTestsError).Default(false);
  b.Bool(u"HalyardQuiet", &T::GetHalyardQuiet, &T::SetHalyardQuiet).Default(false);
  b.Bool(u"HalyardVerbose", &T::GetHalyardVerbose, &T::SetHalyardVerbose).Default(false);
  b.String(u"XMLLoggerType", &T::GetXMLLoggerType, &T::SetXMLLoggerType);
}

QL_DEFINE_CLASS(TDUnitAction, TDUnitBaseAction) { b.SerializeAs(u"action.dunit.execute"); }
QL_DEFINE_CLASS(TDUnitXAction, TDUnitBaseAction) { b.SerializeAs(u"action.dunitx.execute"); }

const TQLActionTypeInfo& TDUnitAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"DUnit", String(), false};
  return info;
}

const TQLActionTypeInfo& TDUnitXAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"DUnitX", String(), false};
  return info;
}

namespace {

// A TDateTime counts in days, so milliseconds are divided by 24 * 60 * 60 * 1000 before they are
// added to one.
constexpr double kMillisecondsPerDay = 86400000.0;

// Seconds written with "." or "," as the decimal separator; 0 when absent or no number.
int64_t Milliseconds(const String& seconds) {
  String text = Trim(seconds);
  for (Char& c : text)
    if (c == u',') c = u'.';
  double value = 0;
  // Infinity and NaN are refused along with unreadable text, so NaN cannot reach the rounding
  // below.
  if (text.empty() || !TryStrToFloat(text, value) || !std::isfinite(value)) return 0;
  // For example "0.0026" gives 2.6 and so 3, while "0,0025" gives 2.5 and so 2. A huge value such
  // as 1e300 ends at the 64-bit limit instead of overflowing.
  return ToInt64Saturated(std::nearbyint(value * 1000.0));  // ties to even
}

String ChildText(const TXMLNode& node, StringView path) {
  // A path that matches nothing gives a null node and so an empty text, which lets a failed test
  // come without a message or a stack trace.
  const TXMLNode child = node.SelectSingleNode(path);
  return child ? Trim(child.Text()) : String();
}

const Char* Word(bool value) { return value ? u"true" : u"false"; }

String FileNameOf(const String& path) {
  // Both separators are looked for, so "C:\bin\tests.exe" gives "tests.exe" whatever the host
  // platform. A name without a separator comes back whole.
  const size_t cut = path.find_last_of(u"/\\");
  return cut == String::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool ReadUnitTestReport(TQLAction& action, const String& path, TDateTime clock, TQLArrayOfNUnitTestResult& results) {
  // Cleared before the first check, so a false return leaves an empty list and not the cases of an
  // earlier call.
  results.clear();
  if (!winfiles::FileExists(ToUtf8(path))) {
    action.LogError(u"Report File : [" + path + u"] not found.");
    return false;
  }
  TXMLDocument document;
  if (!document.Load(path)) {
    action.LogError(u"Error loading report file : " + path);
    action.LogError(document.ParseError().Reason);
    action.LogError(document.ParseError().SrcText);
    return false;
  }
  // The double slash finds test cases at any depth, which flattens nested suites into one list.
  const std::vector<TXMLNode> cases = document.AsNode().SelectNodes(u"//test-case");
  results.resize(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const TXMLNode& node = cases[i];
    TQLUnitTestResult& result = results[i];
    result.Name = node.GetAttribute(u"name");
    result.Executed = StrToBool(Trim(node.GetAttribute(u"executed")));
    // A test that was not executed keeps just its name. Its "success" and "time" are not read, and
    // it does not move the clock.
    if (!result.Executed) continue;
    result.Result = StrToBool(Trim(node.GetAttribute(u"success")));
    result.Time = Milliseconds(node.GetAttribute(u"time"));
    result.StartTime = clock;
    // With the clock at 1.0 and a test of 3 ms, the test ends at 1.0 + 3 / 86400000, and the next
    // executed test starts there.
    clock += static_cast<double>(result.Time) / kMillisecondsPerDay;
    result.EndTime = clock;
    if (!result.Result) {
      result.Message = ChildText(node, u"failure/message");
      result.StackTrace = ChildText(node, u"failure/stack-trace");
    }
  }
  return true;
}

TDUnitBaseAction::TDUnitBaseAction() = default;

void TDUnitBaseAction::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLExecuteAbstractAction::BeforeExecute(builder);
  // A program that dies before it writes anything would otherwise be judged by the report of the
  // previous run.
  if (!FReportPath.empty() && winfiles::FileExists(ToUtf8(FReportPath))) {
    int error = 0;
    winfiles::DeleteFile(ToUtf8(FReportPath), error);
  }
  // DUnitX sets the clock too, so that its per-test times are real ones.
  FClock = Now();
}

// An empty result means failure, either because the expression did not expand or because the
// expanded path names no file.
String TDUnitBaseAction::GetExecutable() {
  String executable;
  if (!TryExpandExpression(u"TestExecutable", FTestExecutable, executable, true)) return String();
  if (!winfiles::FileExists(ToUtf8(executable))) {
    LogError(u"File : [" + executable + u"] - does not exist");
    return String();
  }
  return executable;
}

bool TDUnitBaseAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // Emptied first, so a path from an earlier run does not outlive a failed expansion and get
  // deleted or read.
  FReportPath.clear();
  if (!TryExpandExpression(u"XMLReportFile", FXMLReportFile, FReportPath, true)) return false;
  if (IsDUnitX()) {
    builder->SetDefValueSep(u":");
    builder->AddArgument(u"--xml", FReportPath, TQuoted::qtAutoDouble);
  } else {
    // The report file as the test program's operand: one that begins with "-" goes as "./-...".
    builder->AddArgument(String(), OperandPath(StripQuotes(FReportPath)), TQuoted::qtAutoDouble);
  }
  return true;
}

String TDUnitBaseAction::HalyardImportMessage() const {
  // The message puts its values in single quotes and ends at the closing bracket. The path goes in
  // unescaped, so one like "it's.xml" would end its value early and gives an empty message
  // instead.
  if (FReportPath.find_first_of(u"']\r\n") != String::npos) return String();
  return u"@@halyard[importUnitTestResults type='" + LowerCase(FXMLLoggerType) + u"' filePatterns='" + FReportPath +
         u"' failIfTestFails='" + Word(FHalyardFailIfTestsFail) + u"' failIfTestErrors='" +
         Word(FHalyardFailIfTestsError) + u"' quiet='" + Word(FHalyardQuiet) + u"' verbose='" + Word(FHalyardVerbose) +
         u"']";
}

bool TDUnitBaseAction::InterpretResult(uint32_t exitCode) {
  // Done before the exit code is judged, so a run that fails below still has its results
  // registered if the report exists.
  if (FHalyardRegisterResults && HalyardContext()->GetIsRunningUnderHalyard() &&
      winfiles::FileExists(ToUtf8(FReportPath))) {
    const String message = HalyardImportMessage();
    if (message.empty())
      LogWarning(u"The report path [" + FReportPath +
                 u"] holds a quote, a closing bracket or a line break; the results are not registered with the CI "
                 u"server");
    else
      LogInfo(message);
  }
  // Exit code 1 from DUnitX is not a verdict here: the report is read and FailIfTestFailures
  // decides. The cast below shows large codes as negative numbers, so 0xC0000005 is logged as
  // -1073741819.
  if (exitCode != 0 && !(IsDUnitX() && exitCode == 1)) {
    LogError(Format(IsDUnitX() ? u"Test executable returned exit code [%d]" : u"Test executable returned non Zero [%d]",
                    static_cast<int>(exitCode)));
    return false;
  }
  // Reset before reading, so a report that cannot be read leaves zeros and not the counts of the
  // last run.
  FTestsRun = FTestsPassed = FTestTimeMS = FTestsNotRun = 0;
  TQLArrayOfNUnitTestResult results;
  try {
    // No message is needed on false, as the reader has already logged its reason. The catch is for
    // what it raises, such as an "executed" value that is no Boolean.
    if (!ReadUnitTestReport(*this, FReportPath, FClock, results)) return false;
  } catch (const Exception& e) {
    LogError(u"Could not interpret DUnit results: " + e.Message());
    LogError(u"DUnit test results file: " + FReportPath);
    return false;
  }
  int32_t failed = 0;
  int64_t total = 0;
  for (const TQLUnitTestResult& result : results) {
    if (!result.Executed) {
      ++FTestsNotRun;
      continue;
    }
    // The sum stops at the 64-bit limit: two tests of 5e18 ms would make 1e19, which is more than
    // an int64_t holds.
    total = AddCount(total, result.Time);
    if (result.Result)
      ++FTestsPassed;
    else
      ++failed;
  }
  FTestsRun = FTestsPassed + failed;
  // Narrowed to 32 bits with the same kind of stop, so the largest value is 2147483647. The
  // duration in the run object below takes the wide total.
  FTestTimeMS = AddCount<int32_t>(0, total);
  TQLUnitTestRun run(results);
  run.Name = ExpandString(GetDescription(), false);
  run.TotalRun = FTestsRun;
  run.TotalPassed = FTestsPassed;
  run.TotalFailed = failed;
  run.TotalNotRun = FTestsNotRun;
  run.TotalDuration = static_cast<double>(total);
  // Metrics are sent for DUnit only; the variables further down are set for both frameworks.
  if (!IsDUnitX()) {
    SendMetricString(u"Unit_Tests", u"Test_Results", run.AsXmlString(), false);
    SendMetricString(u"Unit_Tests", u"Test_Run_Name", run.Name, false);
    SendMetricInt(u"Unit_Tests", u"Tests_Successful", FTestsPassed, false);
    SendMetricInt(u"Unit_Tests", u"Tests_Failed", failed, false);
    SendMetricInt(u"Unit_Tests", u"Tests_Not_Run", FTestsNotRun, false);
    SendMetricInt(u"Unit_Tests", u"Tests_Run_Time", FTestTimeMS, false);
  }
  // Set before the verdict below, so later steps can read the counts even when this action fails
  // because of failed tests.
  const std::pair<const String*, int32_t> variables[] = {
      {&FPassedVariableName, FTestsPassed}, {&FFailedVariableName, failed}, {&FTestTimeVariable, FTestTimeMS}};
  for (const auto& [name, value] : variables)
    if (!name->empty()) SetVariable(*name, Variant(static_cast<int>(value)));
  if (FFailIfTestFailures && failed > 0) {
    LogError(Format(u"Fail if Failures is set and %d tests failed", failed));
    return false;
  }
  return true;
}

bool TDUnitBaseAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // Both settings are checked before returning, so the user sees both errors at once.
  bool ok = true;
  if (Trim(FTestExecutable).empty()) {
    error->AddError(u"TestExecutable",
                    IsDUnitX() ? u"Please specify a DUnitX test executable" : u"Please specify a DUnit test executable",
                    nullptr);
    ok = false;
  }
  if (Trim(FXMLReportFile).empty()) {
    error->AddError(u"XMLReportFile", u"Please specify the XML Report File", nullptr);
    ok = false;
  }
  return ok;
}

String TDUnitBaseAction::GetFormattedDescription() const {
  return GetActionName() + u" [ " + FileNameOf(FTestExecutable) + u" ]";
}

}  // namespace ql::delphipack
