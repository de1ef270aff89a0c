// The base of the two help-compiler action types: it writes the build settings into the parameters
// file "<project>QL.ini" beside the project (an "OnGenerateParametersFile" script may edit them),
// runs the help compiler on the project and that file, maps its exit code to messages and turns its
// output (or its error log) into metrics of the category "Help_Compilers".
// Thread-safety: an action runs on one thread; output arrives on the process's reader threads one
// batch at a time; TerminateAction may come from another thread.
#pragma once

#include <mutex>

#include "core/actions/ExecuteBaseAction.h"
#include "packages/helpauthoring/options/HM3Options.h"

namespace ql::helpauthpack {

class TCustomHMAction : public TQLAction, public IStdIOCallback {
  QL_CLASS(TCustomHMAction)

 public:
  TCustomHMAction();

  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;
  String GetQuickHelpFilename() const override { return u"Plugins\\HelpAndManual.html"; }
  int GetHelpTopicID() const override { return 1010; }
  void TerminateAction() override;

  // The parameters-file lines of the action type; variablesFile is the expanded VariablesFile.
  virtual void GenerateHMIni(TStringList& lines, const String& variablesFile) = 0;

  // IStdIOCallback: each delivery is logged and kept as one entry.
  bool RequiresSync() override { return false; }
  void OnStdOutData(IProcess& process, const String& text) override;
  void OnStdErrData(IProcess& process, const String& text) override;

  // Counts the "[Warning]" lines, sends the summary metrics and the warning count; false when
  // FailOnWarnings is set and warnings were counted.
  bool ProcessOutput(const TStringList& entries);
  // The parameters file of a project path: its extension replaced by "QL.ini".
  static String ParametersFileOf(const String& projectFile);
  // The command line: the project (quoted when it holds a blank), the quoted parameters file and
  // one trailing blank.
  static String CommandLineOf(const String& projectFile, const String& parametersFile);
  const TStringList& GetOutput() const { return FOutput; }

#define QL_HM_BOOL(Name)                     \
  bool Get##Name() const { return F##Name; } \
  void Set##Name(bool value) { F##Name = value; }
#define QL_HM_TEXT(Name)                       \
  String Get##Name() const { return F##Name; } \
  void Set##Name(const String& value) { F##Name = value; }
  QL_HM_BOOL(CompileWinHelp)
  QL_HM_BOOL(CompileHTMLHelp)
  QL_HM_BOOL(CompileMSHelp2)
  QL_HM_BOOL(CompileBrowserhlp)
  QL_HM_BOOL(CompilePDF)
  QL_HM_BOOL(CompileRTF)
  QL_HM_BOOL(CompileMMH)
  QL_HM_BOOL(CompileEPub)
  QL_HM_BOOL(CompileMobiHelp)
  QL_HM_BOOL(CompileDocxHelp)
  QL_HM_BOOL(DontClose)
  QL_HM_BOOL(KeepTemp)
  QL_HM_BOOL(FailOnWarnings)
  QL_HM_TEXT(ProjectFile)
  QL_HM_TEXT(WinHelpFile)
  QL_HM_TEXT(HTMLHelpFile)
  QL_HM_TEXT(MSHelp2File)
  QL_HM_TEXT(BrowserHelpFile)
  QL_HM_TEXT(PDFFile)
  QL_HM_TEXT(RTFFile)
  QL_HM_TEXT(MMHFile)
  QL_HM_TEXT(EPubFile)
  QL_HM_TEXT(MobiHelpFile)
  QL_HM_TEXT(DocxHelpFile)
  QL_HM_TEXT(PDFTemplateFile)
  QL_HM_TEXT(DocxTemplateFile)
  QL_HM_TEXT(SkinFileName)
  QL_HM_TEXT(ErrorLogFile)
  QL_HM_TEXT(VariablesFile)
#undef QL_HM_BOOL
#undef QL_HM_TEXT
  THelpAndManualVersion GetHMVersion() const { return FHMVersion; }
  void SetHMVersion(THelpAndManualVersion value) { FHMVersion = value; }
  int GetExitCode() const { return FExitCode; }

 protected:
  bool Execute() override;
  // The format line, "Template=", "I=" and "V=" lines of one output format (the options line only
  // when options is not empty).
  void AddFormatLines(TStringList& lines, const String& key, const String& outputFile, const String& templateFile,
                      const String& options, const String& variablesFile);

  THelpAndManualVersion FHMVersion = hm3;

 private:
  bool RunScript(const std::shared_ptr<TStringList>& settings);
  void SendMetrics(const String& entry);

  bool FCompileWinHelp = false, FCompileHTMLHelp = false, FCompileMSHelp2 = false, FCompileBrowserhlp = false,
       FCompilePDF = false, FCompileRTF = false, FCompileMMH = false, FCompileEPub = false, FCompileMobiHelp = false,
       FCompileDocxHelp = false, FDontClose = false, FKeepTemp = false, FFailOnWarnings = false;
  String FProjectFile, FWinHelpFile, FHTMLHelpFile, FMSHelp2File, FBrowserHelpFile, FPDFFile, FRTFFile, FMMHFile,
      FEPubFile, FMobiHelpFile, FDocxHelpFile, FPDFTemplateFile, FDocxTemplateFile, FSkinFileName, FErrorLogFile,
      FVariablesFile;
  int FExitCode = 0;
  TStringList FOutput;
  std::mutex FStopLock;  // guards FStop against TerminateAction
  TQLEventPtr FStop;     // only while the compiler runs
};

}  // namespace ql::helpauthpack
