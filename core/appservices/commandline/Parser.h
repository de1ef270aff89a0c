// The command-line parser: turns argument lists into calls of the declared options' actions and
// collects every problem as an error line.
#pragma once

#include <string>
#include <vector>

#include "core/appservices/commandline/Options.h"

namespace ql {

// The parser's own view of a result.
class IInternalParseResult {
 public:
  virtual ~IInternalParseResult() = default;
  virtual void AddError(const String& text) = 0;
  virtual void SetCommand(const std::shared_ptr<ICommandDefinition>& command) = 0;
  virtual std::shared_ptr<ICommandDefinition> GetCommand() const = 0;
};

// Error lines and the selected command of one parse. Not thread-safe.
class TCommandLineParseResult final : public ICommandLineParseResult, public IInternalParseResult {
 public:
  bool GetHasErrors() const override { return !FErrors.empty(); }
  String GetErrorText() const override;
  String GetCommandName() const override;
  void AddError(const String& text) override { FErrors.push_back(text); }
  void SetCommand(const std::shared_ptr<ICommandDefinition>& command) override { FCommand = command; }
  std::shared_ptr<ICommandDefinition> GetCommand() const override { return FCommand; }

 private:
  std::vector<String> FErrors;
  std::shared_ptr<ICommandDefinition> FCommand;
};

// Serves one Parse call against the process-wide registry; not thread-safe.
class TCommandLineParser final : public ICommandLineParser {
 public:
  explicit TCommandLineParser(const String& nameValueSeparator);

  std::shared_ptr<ICommandLineParseResult> Parse() override;
  std::shared_ptr<ICommandLineParseResult> Parse(const std::vector<String>& values) override;

 private:
  void InternalParse(const std::vector<String>& values, IInternalParseResult& result);
  void InternalParseFile(const String& fileName, IInternalParseResult& result);
  void InternalValidate(IInternalParseResult& result);

  size_t FUnamedIndex = 0;
  String FNameValueSeparator;
  // Parameter files being read, outermost first, to stop a file that includes itself.
  std::vector<std::string> FOpenFiles;
};

}  // namespace ql
