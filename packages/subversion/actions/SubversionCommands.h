// The Subversion command actions: one sub-command each, with its defaults, the trailing path or
// URL arguments of its command line, its checks and the output lines it counts as processed
// items; and the generic action, which runs any sub-command typed into it.
#pragma once

#include "packages/subversion/actions/SubversionBase.h"

namespace ql::svnpack {

// What a command type's common parts come from: its operands after "--", in order (a required one
// must not expand empty, and its field must be set for the check to pass), the prefixes of the
// output lines it counts as processed items, and the defaults it takes from the global options.
enum TSvnOperand : uint8_t { soNone, soPath, soSource, soDestination };
struct TSvnOperandRule {
  TSvnOperand Operand;
  bool Required;
};
struct TSvnCommandShape {
  TSVNCommand Command;
  TSvnOperandRule Operands[2];  // soNone ends them
  const Char* Counted[6];       // nullptr ends them
  // A new action's defaults: --quiet and these arguments as the global options have them.
  bool QuietFromGlobal;
  TSVNOptions FromGlobal;
};

// What every command type shares: the sub-command, its operands, its check and its count, from
// the type's shape, and the defaults the base does not set.
class TQLSubversionCommandAction : public TQLSubversionBaseAction {
  QL_CLASS(TQLSubversionCommandAction)

 public:
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  int ProcessedFileCount() override;
  // The base's checks and the required operands set.
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

 protected:
  explicit TQLSubversionCommandAction(const TSvnCommandShape& shape);
  // Switches of the type's own, after the base's.
  virtual bool AddTrailingSwitches(const ICommandLineBuilderPtr&) { return true; }
  // The paths and URLs, after "--".
  virtual bool AddTrailingArguments(const ICommandLineBuilderPtr& builder);
  // Whether the check wants the work folder set.
  virtual bool NeedsWorkFolder() const { return true; }
  // The required operands set: an error for each that is not.
  bool RequireOperands(const std::shared_ptr<IQLActionValidationError>& error);

 private:
  void DefaultQuietFromGlobal();
  void DefaultArgumentFromGlobal(TSVNOption option);

  const TSvnCommandShape& FShape;
};

// The members every command type declares.
#define QL_SVN_COMMAND_MEMBERS(Name) \
  QL_ACTION_CLASS(Name)              \
                                     \
 public:                             \
  Name();                            \
                                     \
 private:

class TQLSubversionAdd final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionAdd)
};

class TQLSubversionCheckout final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionCheckout)
};

class TQLSubversionCleanup final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionCleanup)
 public:
  bool GetOverrideRepository() const { return FOverrideRepository; }
  void SetOverrideRepository(bool value) { FOverrideRepository = value; }
  // The connection string of the global repository settings.
  String GetRepositoryURL() const;

 private:
  bool FOverrideRepository = false;
};

class TQLSubversionCommit final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionCommit)
};

class TQLSubversionCopy final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionCopy)
 public:
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetServerSideCopy() const { return FServerSideCopy; }
  void SetServerSideCopy(bool value) { FServerSideCopy = value; }

 private:
  bool FServerSideCopy = false;
};

class TQLSubversionDelete final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionDelete)
 public:
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

 protected:
  bool AddTrailingArguments(const ICommandLineBuilderPtr& builder) override;
};

class TQLSubversionExport final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionExport)
};

class TQLSubversionImport final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionImport)
};

class TQLSubversionMkDir final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionMkDir)
 public:
  bool GetServerSideDir() const { return FServerSideDir; }
  void SetServerSideDir(bool value) { FServerSideDir = value; }

 protected:
  bool NeedsWorkFolder() const override { return !FServerSideDir; }

 private:
  bool FServerSideDir = false;
};

class TQLSubversionRevert final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionRevert)
};

class TQLSubversionSwitch final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionSwitch)
 public:
  bool GetRelocate() const { return FRelocate; }
  void SetRelocate(bool value) { FRelocate = value; }
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

 protected:
  bool AddTrailingSwitches(const ICommandLineBuilderPtr& builder) override;
  bool AddTrailingArguments(const ICommandLineBuilderPtr& builder) override;

 private:
  bool FRelocate = false;
};

class TQLSubversionUpdate final : public TQLSubversionCommandAction {
  QL_SVN_COMMAND_MEMBERS(TQLSubversionUpdate)
 public:
  bool GetFailOnConflicts() const { return FFailOnConflicts; }
  void SetFailOnConflicts(bool value) { FFailOnConflicts = value; }
  bool InterpretResult(uint32_t exitCode) override;

 private:
  bool FFailOnConflicts = false;
};

#undef QL_SVN_COMMAND_MEMBERS

// Runs the sub-command typed into SubVersionCommand with the parameters typed into CommandLine.
class TQLSubversionGeneric final : public TQLSubversionBaseAction {
  QL_ACTION_CLASS(TQLSubversionGeneric)

 public:
  TQLSubversionGeneric();
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetCommandText() const override { return FExpandedCommand; }
  void OnSuccess(int exitCode) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3991; }
  String GetQuickHelpFilename() const override { return u"Plugins\\Subversion\\SVNGeneric.html"; }

  String GetSubVersionCommand() const { return FSubVersionCommand; }
  void SetSubVersionCommand(const String& value) { FSubVersionCommand = value; }
  String GetCommandLineParameters() const { return FCommandLine; }
  void SetCommandLineParameters(const String& value) { FCommandLine = value; }
  bool GetReportSuccess() const { return FReportSuccess; }
  void SetReportSuccess(bool value) { FReportSuccess = value; }

 private:
  String FSubVersionCommand;
  String FCommandLine;
  bool FReportSuccess = true;
  String FExpandedCommand;
};

}  // namespace ql::svnpack
