// Command-line declarations: commands, the process-wide option registry and the usage text.
//
// A program declares its commands and options at start-up, then calls TOptionsRegistry::Parse and
// reads the result. Everything here is process-wide and unlocked: declare, parse and print usage
// from one thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/appservices/commandline/OptionDef.h"

namespace ql {

using TOptionList = std::vector<std::shared_ptr<IOptionDefinition>>;
using TOptionTextProc = std::function<void(const String& longName, const String& shortName, const String& helpText)>;
using TOptionProc = std::function<void(const std::shared_ptr<IOptionDefinition>& option)>;
using TPrintProc = std::function<void(const String& line)>;

// A named command with its options, unnamed parameters and example lines.
class ICommandDefinition {
 public:
  virtual ~ICommandDefinition() = default;
  // The named options, in registration order.
  virtual TOptionList& GetRegisteredOptions() = 0;
  virtual TOptionList& GetUnNamedOptions() = 0;
  // Appends the unnamed parameters, then the named options.
  virtual void GetAllRegisteredOptions(TOptionList& list) = 0;
  virtual const String& GetName() const = 0;
  virtual const String& GetAlias() const = 0;
  virtual const String& GetDescription() const = 0;
  virtual const String& GetHelpText() const = 0;
  virtual const String& GetUsage() const = 0;
  virtual bool GetVisible() const = 0;
  virtual bool GetIsDefault() const = 0;
  virtual std::vector<String>& GetExamples() = 0;
  virtual void AddOption(const std::shared_ptr<IOptionDefinition>& option) = 0;
  // Looks the name up ignoring case among long and short names.
  virtual bool TryGetOption(StringView name, std::shared_ptr<IOptionDefinition>& option) = 0;
  virtual bool HasOption(StringView name) = 0;
  virtual void Clear() = 0;
  // Calls proc for each option, unnamed parameters first, then sorted by long name ignoring case.
  virtual void EmumerateCommandOptions(const TOptionTextProc& proc) = 0;
  virtual void EmumerateCommandOptions(const TOptionProc& proc) = 0;
};

// What a parse produced: the collected error lines and the selected command.
class ICommandLineParseResult {
 public:
  virtual ~ICommandLineParseResult() = default;
  virtual bool GetHasErrors() const = 0;
  // Every error line followed by CR LF.
  virtual String GetErrorText() const = 0;
  // Empty when no command word was given.
  virtual String GetCommandName() const = 0;
};

// Parses argument lists against the registry's declarations.
class ICommandLineParser {
 public:
  virtual ~ICommandLineParser() = default;
  // The process's own arguments, without the program name.
  virtual std::shared_ptr<ICommandLineParseResult> Parse() = 0;
  virtual std::shared_ptr<ICommandLineParseResult> Parse(const std::vector<String>& values) = 0;
};

// The handle through which a program adds options to a command; a cheap copyable value.
class TCommandDefinition {
 public:
  TCommandDefinition() = default;
  explicit TCommandDefinition(std::shared_ptr<ICommandDefinition> commandDef) : FCommandDef(std::move(commandDef)) {}

  const String& GetName() const { return FCommandDef->GetName(); }
  const String& GetAlias() const { return FCommandDef->GetAlias(); }
  const String& GetDescription() const { return FCommandDef->GetDescription(); }
  const String& GetUsage() const { return FCommandDef->GetUsage(); }
  std::vector<String>& GetExamples() const { return FCommandDef->GetExamples(); }
  bool HasOption(StringView name) const { return FCommandDef->HasOption(name); }
  const std::shared_ptr<ICommandDefinition>& Command() const { return FCommandDef; }

  // Declares a named option; raises when the long name is empty or a name is taken.
  template <class T>
  std::shared_ptr<IOptionDefinition> RegisterOption(const String& longName, const String& shortName,
                                                    typename TOptionDefinition<T>::TProc action = {}) const {
    CheckNewOption(longName, shortName);
    auto option = std::make_shared<TOptionDefinition<T>>(longName, shortName, std::move(action));
    FCommandDef->AddOption(option);
    return option;
  }

  // Declares the next unnamed (positional) parameter.
  template <class T>
  std::shared_ptr<IOptionDefinition> RegisterUnamed(const String& helpText,
                                                    typename TOptionDefinition<T>::TProc action = {}) const {
    auto option = std::make_shared<TOptionDefinition<T>>(String(), String(), helpText, std::move(action));
    option->SetHasValue(false);
    FCommandDef->AddOption(option);
    return option;
  }

 private:
  void CheckNewOption(const String& longName, const String& shortName) const;

  std::shared_ptr<ICommandDefinition> FCommandDef;
};

// The process-wide registry of commands and of the default command, whose options are valid
// with every command.
class TOptionsRegistry {
 public:
  // ":" unless the host sets another (a single blank takes the value from the next argument).
  static const String& NameValueSeparator();
  static void SetNameValueSeparator(const String& value);
  // The column at which help texts start in the usage text.
  static int DescriptionTab() { return 35; }
  // Taken from the terminal once; a host or test may set it (INT_MAX turns wrapping off).
  static int ConsoleWidth();
  static void SetConsoleWidth(int value);

  static TCommandDefinition RegisterCommand(const String& name, const String& alias, const String& description,
                                            const String& helpString, const String& usage, bool visible = true);

  template <class T>
  static std::shared_ptr<IOptionDefinition> RegisterOption(const String& longName, const String& shortName,
                                                           typename TOptionDefinition<T>::TProc action = {}) {
    return GetDefaultCommand().RegisterOption<T>(longName, shortName, std::move(action));
  }
  template <class T>
  static std::shared_ptr<IOptionDefinition> RegisterUnamed(const String& helpText,
                                                           typename TOptionDefinition<T>::TProc action = {}) {
    return GetDefaultCommand().RegisterUnamed<T>(helpText, std::move(action));
  }

  static TCommandDefinition GetDefaultCommand();
  // Empty when no command has that name (ignoring case).
  static std::shared_ptr<ICommandDefinition> GetCommandByName(StringView name);
  // Clears the default command's options and removes every command.
  static void Clear();

  static void EmumerateCommandOptions(StringView commandName, const TOptionTextProc& proc);
  static void EmumerateCommandOptions(StringView commandName, const TOptionProc& proc);
  // The visible commands sorted by name ignoring case.
  static void EnumerateCommands(const std::function<void(const String& name, const String& description)>& proc);
  static void EnumerateCommands(const std::function<void(const std::shared_ptr<ICommandDefinition>& command)>& proc);

  static std::shared_ptr<ICommandLineParseResult> Parse();
  static std::shared_ptr<ICommandLineParseResult> Parse(const std::vector<String>& values);

  static void PrintUsage(const std::shared_ptr<ICommandDefinition>& command, const TPrintProc& proc);
  static void PrintUsage(StringView commandName, const TPrintProc& proc);
  static void PrintUsage(const TPrintProc& proc, bool printDefaultUsage);
};

}  // namespace ql
