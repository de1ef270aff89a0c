// The C#, VB.NET and J# compilers: for each language a class with its logic (its own options, the
// response-file lines it puts in front of the base's, the error and warning lines it counts) and
// the registered action that publishes the options as its properties. The project actions derive
// from the same logic classes (ProjectCompilers.h).
// Thread-safety: an action runs on one thread at a time; output lines arrive on the reader thread.
#pragma once

#include "packages/dotnet/compilers/ManagedCompiler.h"

namespace ql::dotnetpack {

QL_ENUM(TCSharpFileAlign, faDefault, fa512, fa1024, fa2048, fa4096, fa8192)
QL_ENUM(TVBDotNetOptionCompare, OptCompareBinary, OptCompareText)

#define QL_DC_STRING(Name)                     \
  String Get##Name() const { return F##Name; } \
  void Set##Name(const String& value) { F##Name = value; }
#define QL_DC_BOOL(Name)                     \
  bool Get##Name() const { return F##Name; } \
  void Set##Name(bool value) { F##Name = value; }

// What the three languages share: the counts of one run and their metrics.
class TQLCountingCompilerAction : public TQLManagedCompilerAction {
  QL_CLASS(TQLCountingCompilerAction)
 public:
  bool AfterGetCommandLine() override;
  bool InterpretResult(uint32_t exitCode) override;
  String GetFormattedDescription() const override;
  int GetErrorCount() const { return FErrors; }
  int GetWarningCount() const { return FWarnings; }

 protected:
  // Counts a line holding the error or the warning text, and answers what it stands for.
  TStatusTag Count(const String& line, StringView error, StringView warning);
  // The project directory and the files; the recursion mask counts as files when recurseCounts.
  bool ValidateSources(const std::shared_ptr<IQLActionValidationError>& error, bool recurseCounts);

 private:
  int FErrors = 0;
  int FWarnings = 0;
};

class TQLCustomCSharpCompilerAction : public TQLCountingCompilerAction {
  QL_CLASS(TQLCustomCSharpCompilerAction)
 public:
  TQLCustomCSharpCompilerAction();
  String GetDotNetTool() const override { return u"csc.exe"; }
  void ResetOptions() override;
  bool GenerateResponseFile(const String& projectDir, TStringList& lines) override;
  TStatusTag OnStdOutLine(const String& line) override { return Count(line, u"): error ", u"): warning "); }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  TCSharpFileAlign GetFileAlign() const { return FFileAlign; }
  void SetFileAlign(TCSharpFileAlign value) { FFileAlign = value; }
  TDotNetWarningLevels GetWarningLevel() const { return FWarningLevel; }
  void SetWarningLevel(TDotNetWarningLevels value) { FWarningLevel = value; }
  QL_DC_STRING(DocFile)
  QL_DC_BOOL(NoSTDLib)
  QL_DC_BOOL(Checked)
  QL_DC_BOOL(FullPaths)
  QL_DC_BOOL(Incremental)
  QL_DC_BOOL(NoConfig)
  QL_DC_BOOL(CompileUnsafe)

 protected:
  TCSharpFileAlign FFileAlign = faDefault;
  TDotNetWarningLevels FWarningLevel = WarnLevel4;
  String FDocFile;
  bool FNoSTDLib = false, FChecked = false, FFullPaths = false, FIncremental = false, FNoConfig = false,
       FCompileUnsafe = false;
};

class TQLCustomVBDotNetCompilerAction : public TQLCountingCompilerAction {
  QL_CLASS(TQLCustomVBDotNetCompilerAction)
 public:
  TQLCustomVBDotNetCompilerAction();
  String GetDotNetTool() const override { return u"vbc.exe"; }
  void ResetOptions() override;
  bool GenerateResponseFile(const String& projectDir, TStringList& lines) override;
  TStatusTag OnStdOutLine(const String& line) override { return Count(line, u") : error ", u") : warning "); }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  QL_DC_BOOL(Verbose)
  QL_DC_BOOL(TargetCF)
  QL_DC_BOOL(DelaySign)
  QL_DC_STRING(Imports)
  QL_DC_STRING(KeyContainer)
  QL_DC_STRING(KeyFile)
  QL_DC_BOOL(Quiet)
  QL_DC_BOOL(RemoveIntChecks)
  QL_DC_BOOL(OptionExplicit)
  QL_DC_BOOL(OptionStrict)
  TVBDotNetOptionCompare GetOptionCompare() const { return FOptionCompare; }
  void SetOptionCompare(TVBDotNetOptionCompare value) { FOptionCompare = value; }

 protected:
  bool FVerbose = false, FTargetCF = false, FDelaySign = false, FQuiet = false, FRemoveIntChecks = false,
       FOptionExplicit = false, FOptionStrict = false;
  String FImports, FKeyContainer, FKeyFile;
  TVBDotNetOptionCompare FOptionCompare = OptCompareBinary;
};

class TQLCustomJSharpCompilerAction : public TQLCountingCompilerAction {
  QL_CLASS(TQLCustomJSharpCompilerAction)
 public:
  TQLCustomJSharpCompilerAction();
  String GetDotNetTool() const override { return u"vjc.exe"; }
  void ResetOptions() override;
  bool GenerateResponseFile(const String& projectDir, TStringList& lines) override;
  TStatusTag OnStdOutLine(const String& line) override { return Count(line, u"): error ", u"): warning "); }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  TDotNetWarningLevels GetWarningLevel() const { return FWarningLevel; }
  void SetWarningLevel(TDotNetWarningLevels value) { FWarningLevel = value; }
  QL_DC_BOOL(SecureScoping)
  QL_DC_BOOL(DisableLangExt)
  TStringList& GetJCPA() { return FJCPA; }

 protected:
  TDotNetWarningLevels FWarningLevel = WarnLevel4;
  bool FSecureScoping = false, FDisableLangExt = false;
  TStringList FJCPA;
};

#undef QL_DC_STRING
#undef QL_DC_BOOL

class TQLCSharpCompilerAction final : public TQLCustomCSharpCompilerAction {
  QL_ACTION_CLASS(TQLCSharpCompilerAction)
 public:
  int GetHelpTopicID() const override { return 2510; }
  String GetQuickHelpFilename() const override { return u"Plugins\\CSharpCompiler.html"; }
};

class TQLVBDotNetCompilerAction final : public TQLCustomVBDotNetCompilerAction {
  QL_ACTION_CLASS(TQLVBDotNetCompilerAction)
 public:
  int GetHelpTopicID() const override { return 2530; }
  String GetQuickHelpFilename() const override { return u"Plugins\\VBDotNetCompiler.html"; }
};

class TQLJSharpCompilerAction final : public TQLCustomJSharpCompilerAction {
  QL_ACTION_CLASS(TQLJSharpCompilerAction)
 public:
  int GetHelpTopicID() const override { return 2550; }
  String GetQuickHelpFilename() const override { return u"Plugins\\JSharpCompiler.html"; }
};

}  // namespace ql::dotnetpack
