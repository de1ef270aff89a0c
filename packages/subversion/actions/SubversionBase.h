// The base of the Subversion command actions: the client's command line from the switch and
// sub-command tables, the client started from the configured folder or the search path, its
// output kept line by line for the derived types to count or parse, the password kept off the
// command line and masked wherever a command line is logged, and the fixed outcome messages.
// Thread-safety: an action runs on one thread at a time; output arrives on the reader threads
// while Execute waits.
#pragma once

#include "core/actions/ExecuteBaseAction.h"
#include "packages/subversion/SubversionConst.h"
#include "packages/subversion/actions/SvnSecrets.h"
#include "packages/subversion/utils/XPTokens.h"

namespace ql::svnpack {

class TQLSubversionBaseAction : public TQLExecuteAbstractAction {
  QL_CLASS(TQLSubversionBaseAction)

 public:
  TQLSubversionBaseAction();

  bool GetFlagOption(TSVNOption option) const { return FOptions->GetFlag(option); }
  void SetFlagOption(TSVNOption option, bool value) { FOptions->SetFlag(option, value); }
  String GetArgumentOption(TSVNOption option) const { return FOptions->GetArgument(option); }
  void SetArgumentOption(TSVNOption option, const String& value) { FOptions->SetArgument(option, value); }
  // One accessor per switch, for the property tables.
  template <TSVNOption O>
  bool FlagOf() const {
    return GetFlagOption(O);
  }
  template <TSVNOption O>
  void SetFlagOf(bool value) {
    SetFlagOption(O, value);
  }
  template <TSVNOption O>
  String ArgumentOf() const {
    return GetArgumentOption(O);
  }
  template <TSVNOption O>
  void SetArgumentOf(const String& value) {
    SetArgumentOption(O, value);
  }

  TSVNCommand GetSVNCommand() const { return FCommand; }
  // The client's program name.
  virtual String GetCommand() const { return u"svn"; }
  // The sub-command the messages name.
  virtual String GetCommandText() const { return svnCommands[FCommand].Text; }
  // Items the finished run processed.
  virtual int ProcessedFileCount() { return 0; }

  String GetPath() const { return FPath; }
  void SetPath(const String& value) { FPath = value; }
  String GetSource() const { return FSource; }
  void SetSource(const String& value) { FSource = value; }
  String GetDestination() const { return FDestination; }
  void SetDestination(const String& value) { FDestination = value; }
  String GetWorkFolder() const { return FWorkFolder; }
  void SetWorkFolder(const String& value) { FWorkFolder = value; }
  String GetExtraCommandLineArgs() const { return FExtraCommandLineArgs; }
  void SetExtraCommandLineArgs(const String& value) { FExtraCommandLineArgs = value; }
  bool GetUseAbsolutePaths() const { return FUseAbsolutePaths; }
  void SetUseAbsolutePaths(bool value) { FUseAbsolutePaths = value; }

  const TStringList& StdOutLines() const { return FStdOut; }
  const TStringList& StdErrTexts() const { return FStdErr; }
  String GetExpandedWorkFolder() const { return FExpandedWorkFolder; }

  // The client: the configured folder's "svn", else the one on the search path (absolute
  // entries only, never the working folder); empty when there is none.
  static String ResolveClient(const String& location, const String& command);

  // ---- the execute-program hooks --------------------------------------------------------
  bool BeforeGetCommandLine() override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetExecutable() override;
  String GetStartingDir(const String& executable) override;
  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;
  void OnStdOutData(IProcess& process, const String& data) override;
  void OnStdErrData(IProcess& process, const String& data) override;
  // The client's own error and warning lines ("svn: E155007: ...", "svn: warning: W155010: ...").
  bool RecognisesOutput() const override { return true; }
  TStatusTag RecogniseOutputLine(StringView line) override;
  bool InterpretResult(uint32_t exitCode) override;
  void OnSuccess(int exitCode) override;
  void OnFailure(int exitCode) override;
  void OnExeNotFound(const String& executable) override;
  String GetParametersStrToLog(const ICommandLineBuilderPtr& builder) override;

  int GetHelpTopicID() const override { return svnCommands[FCommand].HelpTopicID; }
  String GetQuickHelpFilename() const override { return svnCommands[FCommand].HelpFileName; }
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

 protected:
  bool Execute() override;

  // Path, Source or Destination expanded and split into arguments; false when the expansion
  // fails (or is empty and required).
  bool AddPath(const ICommandLineBuilderPtr& builder, bool required);
  bool AddSource(const ICommandLineBuilderPtr& builder, bool required);
  bool AddDestination(const ICommandLineBuilderPtr& builder, bool required);
  bool AddMultiple(const ICommandLineBuilderPtr& builder, const String& text);
  // The password as the run's standard input and the switch that reads it.
  bool AddPassword(const ICommandLineBuilderPtr& builder, const String& password);
  bool ValidateBase(const std::shared_ptr<IQLActionValidationError>& error, bool checkWorkFolder);
  // The base's command line: the sub-command, its switches and the extra arguments.
  bool AddBaseCommandLine(const ICommandLineBuilderPtr& builder);
  // "--": every path and URL goes after it, so that none is read as a switch.
  static void AddEndOfOptions(const ICommandLineBuilderPtr& builder);

  TSVNCommand FCommand = svcAdd;
  bool FDebugLogging = false;

 private:
  bool AddExpanded(const ICommandLineBuilderPtr& builder, const Char* caption, const String& value, bool required);

  ISVNOptionsPtr FOptions;
  TXPDelimTokenList FPathSplitter{u' ', u'"'};
  String FPath;
  String FSource;
  String FDestination;
  String FWorkFolder;
  String FExtraCommandLineArgs;
  bool FUseAbsolutePaths = false;
  String FExpandedWorkFolder;
  TStringList FStdOut;
  TStringList FStdErr;
  TPasswordFeed FPasswordFeed;
};

// Publishes a switch under its property name: a flag as a Boolean, an argument as a text.
#define QL_SVN_FLAG(Name, Option) b.Bool(u## #Name, &T::template FlagOf<Option>, &T::template SetFlagOf<Option>)
#define QL_SVN_ARG(Name, Option) \
  b.String(u## #Name, &T::template ArgumentOf<Option>, &T::template SetArgumentOf<Option>)
// The password twice: "Password" (not stored) and "Cookie" (stored encrypted).
#define QL_SVN_PASSWORD()                                                                                           \
  do {                                                                                                              \
    QL_SVN_ARG(Password, svoPassword).Stored(false);                                                                \
    b.String(u"Cookie", &T::template ArgumentOf<svoPassword>, &T::template SetArgumentOf<svoPassword>).Encrypted(); \
  } while (0)

// The credentials every repository-reaching type publishes.
#define QL_SVN_CREDENTIALS()                \
  QL_SVN_ARG(UserName, svoUsername);        \
  QL_SVN_PASSWORD();                        \
  QL_SVN_FLAG(NoAuthCache, svoNoAuthCache); \
  QL_SVN_FLAG(NonInteractive, svoNonInteractive)
// The display name of an action type.
#define QL_SVN_TYPE_INFO(Class, Name)                          \
  const TQLActionTypeInfo& Class::StaticActionTypeInfo() {     \
    static const TQLActionTypeInfo info{u"" Name, u"", false}; \
    return info;                                               \
  }

}  // namespace ql::svnpack
