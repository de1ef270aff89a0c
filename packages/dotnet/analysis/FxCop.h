// "FxCop": runs the command-line analyser FxCopCmd on a project file and/or target assemblies,
// reads its exit code as a mask of error kinds, logs its output and turns its "Messages" summary
// into a metric. The tool's location is a machine option that detects itself while unset.
// Thread-safety: an action runs on one thread at a time; the options belong to the options service.
#pragma once

#include <optional>
#include <vector>

#include "core/actions/Base.h"
#include "core/appservices/options/Options.h"

namespace ql {
class TStringList;
}

namespace ql::dotnetpack {

class IQLFxCopOptions {
 public:
  virtual ~IQLFxCopOptions() = default;
  // The stored path; while it is empty every call runs the detection again.
  virtual String GetFxCopExe() = 0;
  virtual void SetFxCopExe(const String& value) = 0;
  // Every "$(FxCopDir)" (case ignored) becomes the folder of GetFxCopExe with its separator.
  virtual String ReplaceFxCopDir(const String& text) = 0;
};
using IQLFxCopOptionsPtr = std::shared_ptr<IQLFxCopOptions>;

class TQLFxCopOptions final : public TQLOptionsObject, public IQLFxCopOptions {
  QL_CLASS(TQLFxCopOptions)

 public:
  static String GetName() { return u"FxCop"; }
  static String GetCategory() { return u".Net Tools"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"FxCop"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  String GetFxCopExe() override;
  void SetFxCopExe(const String& value) override { Change(FFxCopExe, value); }
  String ReplaceFxCopDir(const String& text) override;
  String GetStoredFxCopExe() const { return FFxCopExe; }

  void TryAutodetectStandaloneFxCop();
  void TryAutodetectVisualStudioFxCop();

 private:
  String FFxCopExe;
};

IQLFxCopOptionsPtr FxCopOptions();

// The number a "Messages  : " line gives: the text after the prefix up to the first blank, or 0
// when it is no number or no blank follows; nullopt when the line is no such line.
std::optional<int> FxCopMessagesMetric(const String& line);
// The error lines of an exit code: empty when no known bit is set, else the heading and a line
// per bit.
std::vector<String> FxCopExitCodeLines(uint32_t exitCode);

class TQLFxCopAction final : public TQLAction {
  QL_ACTION_CLASS(TQLFxCopAction)

 public:
  TQLFxCopAction() = default;

  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  String GetFormattedDescription() const override { return u"FxCop [ " + FProjectFile + u" ]"; }
  int GetHelpTopicID() const override { return 3820; }
  String GetQuickHelpFilename() const override { return u"Plugins\\FxCop.html"; }

  // The parameter text; false (with its error logged) when a raising expansion fails or a
  // tolerant one does, in which case the tool does not start.
  bool BuildParameters(String& params);
  // The folder of the expanded project file, found while the parameters were built.
  const String& ProjectFolder() const { return FProjectFolder; }

#define QL_FXCOP_STRING(Name)                  \
  String Get##Name() const { return F##Name; } \
  void Set##Name(const String& value) { F##Name = value; }
#define QL_FXCOP_BOOL(Name)                  \
  bool Get##Name() const { return F##Name; } \
  void Set##Name(bool value) { F##Name = value; }
  QL_FXCOP_STRING(ProjectFile)
  QL_FXCOP_STRING(Targets)
  QL_FXCOP_STRING(Rules)
  QL_FXCOP_STRING(Directories)
  QL_FXCOP_STRING(OutputFilename)
  QL_FXCOP_STRING(ImportReports)
  QL_FXCOP_STRING(PlatformFolder)
  QL_FXCOP_STRING(AnalyzeTypes)
  QL_FXCOP_STRING(TransformationXSL)
  QL_FXCOP_STRING(OutXSL)
  QL_FXCOP_BOOL(IgnoreGenerated)
  QL_FXCOP_STRING(Culture)
  QL_FXCOP_BOOL(CaptureOutput)
  QL_FXCOP_BOOL(SummaryReport)
  QL_FXCOP_BOOL(VerboseReport)
  QL_FXCOP_BOOL(UpdateProjectFile)
  QL_FXCOP_BOOL(ApplyXSLToReport)
  QL_FXCOP_STRING(AdditionalCommandLineArgs)
  QL_FXCOP_STRING(ExludeRules)
  QL_FXCOP_BOOL(SearchGac)
#undef QL_FXCOP_STRING
#undef QL_FXCOP_BOOL

 protected:
  bool Execute() override;

 private:
  // x with "$(FxCopDir)" replaced, expanded (raising), quoted when it holds a blank.
  String P(const String& value);
  void AddList(String& params, const String& list, const Char* sw);
  // A message-form check when validation has no error list.
  bool Check(const std::shared_ptr<IQLActionValidationError>& error, const Char* name, const String& message);

  String FProjectFile, FTargets, FRules, FDirectories, FOutputFilename, FImportReports, FPlatformFolder;
  String FAnalyzeTypes, FTransformationXSL, FOutXSL, FCulture, FAdditionalCommandLineArgs, FExludeRules;
  bool FIgnoreGenerated = false;
  bool FCaptureOutput = true;
  bool FSummaryReport = false;
  bool FVerboseReport = false;
  bool FUpdateProjectFile = false;
  bool FApplyXSLToReport = false;
  bool FSearchGac = false;
  String FProjectFolder;
};

}  // namespace ql::dotnetpack
