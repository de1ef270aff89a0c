// "Pascal Analyzer": runs palcmd on a Pascal Analyzer project or a Delphi source file; only exit
// code 99 fails. The program's folder and the defaults of new actions are the "Pascal Analyzer"
// options.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "core/actions/ExecuteBaseAction.h"
#include "packages/delphi/analysis/PALConst.h"

namespace ql::delphipack {

QL_ENUM(TPALParseOption, poAll, poMain, poUsed)
QL_ENUM(TPALReportFormat, Default, Text, HTML, XML)

class TQLPALAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TQLPALAction)

 public:
  TQLPALAction();

  bool BeforeGetCommandLine() override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetExecutable() override;
  String GetStartingDir(const String& executable) override;
  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;
  bool InterpretResult(uint32_t exitCode) override { return exitCode != 99; }
  void OnSuccess(int exitCode) override;
  void OnFailure(int exitCode) override;
  void OnExeNotFound(const String& executable) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetPropertyAlias(TStringList& alias) override;
  int GetHelpTopicID() const override { return 3870; }
  String GetQuickHelpFilename() const override { return u"Plugins\\PAL.html"; }

#define QL_PAL_PROP(Type, Name)              \
  Type Get##Name() const { return F##Name; } \
  void Set##Name(const Type& value) { F##Name = value; }
  QL_PAL_PROP(String, ProjectFile)
  QL_PAL_PROP(TPALCompilerVersion, Compiler)
  QL_PAL_PROP(bool, IncludeFormFiles)
  QL_PAL_PROP(TPALParseOption, ParseFiles)
  QL_PAL_PROP(bool, Quiet)
  QL_PAL_PROP(String, Conditionals)
  QL_PAL_PROP(TPALReportFormat, ReportFormat)
  QL_PAL_PROP(String, LimitsFile)
  QL_PAL_PROP(String, ReportRoot)
  QL_PAL_PROP(String, SearchFolders)
  QL_PAL_PROP(String, ExcludeFolders)
#undef QL_PAL_PROP

 private:
  String FProjectFile;
  TPALCompilerVersion FCompiler = CD11W32;
  bool FIncludeFormFiles = false;
  TPALParseOption FParseFiles = poAll;
  bool FQuiet = false;
  String FConditionals;  // kept and edited; palcmd has no switch this action passes it with
  TPALReportFormat FReportFormat = Default;
  String FLimitsFile;
  String FReportRoot;
  String FSearchFolders;
  String FExcludeFolders;
  bool FDebugLogging = true;  // the options' value for the run in progress
};

}  // namespace ql::delphipack
