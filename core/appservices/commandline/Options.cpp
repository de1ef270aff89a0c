// The option registry: process-wide commands, registration checks and the usage text.
#include "core/appservices/commandline/Options.h"

#include <algorithm>
#include <map>

#include "core/appservices/commandline/CommandDef.h"
#include "core/appservices/commandline/Parser.h"
#include "core/appservices/commandline/Utils.h"
#include "base/Exception.h"

namespace ql {

namespace {

// Keeps the process-wide command table, default command, separator and console width, and produces
// the usage text from them. Registration puts commands in the table under lower-cased names, and
// lookups lower-case their argument to match. Parsing is handed to a new TCommandLineParser that
// receives the current separator. The usage printers send one line at a time to the caller's
// procedure, showing a named command's own options before those of the default command. Nothing is
// locked, and changes to the state affect later calls everywhere.
struct TRegistryState {
  String separator = u":";
  // The default command has no name and is not in the table below, so name lookups and command
  // listings do not return it.
  TCommandDefinition defaultCommand{
      std::make_shared<TCommandDefImpl>(String(), String(), String(), String(), String(), false, true)};
  std::map<String, std::shared_ptr<ICommandDefinition>> commands;  // lower-cased names
  int consoleWidth = GetConsoleWidth();
};

TRegistryState& State() {
  // Built on the first call, so commands registered from static initialisers in other files find
  // it ready.
  static TRegistryState state;
  return state;
}

const String kLineBreak = u"\r\n";

// Returns the lower-cased table keys, not the names as registered, so callers can pass them
// straight to commands.at.
std::vector<String> SortedCommandNames() {
  std::vector<String> names;
  for (const auto& entry : State().commands) names.push_back(entry.first);
  std::stable_sort(names.begin(), names.end(),
                   [](const String& a, const String& b) { return cmdline::CompareText(a, b) < 0; });
  return names;
}

void PrintOptionLine(const IOptionDefinition& option, const TPrintProc& proc) {
  const int tab = TOptionsRegistry::DescriptionTab();
  // With a console width of 80 the help column is 80 - 35 = 45 wide, and the text is wrapped at
  // 44.
  const int width = TOptionsRegistry::ConsoleWidth() - tab;
  std::vector<String> help = TStringUtils::Split(cmdline::WrapText(option.HelpText(), u" \t,-", width - 1), kLineBreak);
  for (String& line : help) line = cmdline::Trim(line);

  // The left column is built first and padded to the tab. For long name "output", short name "o"
  // and separator ":", it starts as " -output|-o:<output>".
  String head;
  if (option.IsUnnamed()) {
    head = u" <" + option.ShortName() + u">";
  } else {
    head = u" -" + option.LongName();
    if (!option.ShortName().empty()) head += u"|-" + option.ShortName();
  }
  if (option.HasValue()) head += TOptionsRegistry::NameValueSeparator() + u"<" + option.LongName() + u">";
  // Both suffixes are two characters wide, so repeatable and single options take the same room.
  head += option.AllowMultiple() ? u" +" : u"  ";
  head = cmdline::PadRight(head, static_cast<size_t>(tab));
  if (!help.empty()) head += help.front();
  proc(head);
  // Continuation lines are indented by the full tab to stay under the first help line.
  for (size_t i = 1; i < help.size(); ++i) proc(String(static_cast<size_t>(tab), u' ') + help[i]);
  // Only help of several lines is followed by a blank line; options with short help stay close
  // together.
  if (help.size() > 1) proc(String());
}

}  // namespace

void TCommandDefinition::CheckNewOption(const String& longName, const String& shortName) const {
  // An empty long name is what marks an option as unnamed, so AddOption would file it as a
  // positional parameter.
  if (longName.empty()) throw Exception(u"Name required - use RegisterUnamed to register unamed options");
  auto refuse = [&](const String& name) {
    throw Exception(u"Option [" + name + u"] already registered on command [" + FCommandDef->GetName() + u"]");
  };
  // Only this command is searched, so it may share a name with the default command. The search
  // covers long and short names alike, ignoring case, so a new long name also collides with an
  // existing short one.
  if (FCommandDef->HasOption(longName)) refuse(longName);
  if (!shortName.empty() && FCommandDef->HasOption(shortName)) refuse(shortName);
}

const String& TOptionsRegistry::NameValueSeparator() { return State().separator; }

void TOptionsRegistry::SetNameValueSeparator(const String& value) { State().separator = value; }

int TOptionsRegistry::ConsoleWidth() { return State().consoleWidth; }

void TOptionsRegistry::SetConsoleWidth(int value) { State().consoleWidth = value; }

TCommandDefinition TOptionsRegistry::RegisterCommand(const String& name, const String& alias, const String& description,
                                                     const String& helpString, const String& usage, bool visible) {
  String key = cmdline::LowerCase(name);
  // The key ignores case, so "Build" and "build" count as the same command, while GetName keeps
  // the spelling given first.
  if (State().commands.count(key)) throw EListError(u"Duplicates not allowed");
  // The constructor takes usage before description, unlike this method. All of them are String, so
  // a wrong order would still compile.
  auto command = std::make_shared<TCommandDefImpl>(name, alias, usage, description, helpString, visible, false);
  State().commands.emplace(key, command);
  return TCommandDefinition(command);
}

TCommandDefinition TOptionsRegistry::GetDefaultCommand() { return State().defaultCommand; }

std::shared_ptr<ICommandDefinition> TOptionsRegistry::GetCommandByName(StringView name) {
  auto found = State().commands.find(cmdline::LowerCase(name));
  return found == State().commands.end() ? nullptr : found->second;
}

void TOptionsRegistry::Clear() {
  // The default command is emptied in place rather than replaced, so handles already given out
  // still refer to it. Separator and console width are kept.
  State().defaultCommand.Command()->Clear();
  State().commands.clear();
}

namespace {

// Turns the null result of a failed lookup into an exception, so the enumerations can call through
// the pointer at once.
std::shared_ptr<ICommandDefinition> KnownCommand(StringView commandName) {
  auto command = TOptionsRegistry::GetCommandByName(commandName);
  if (!command) throw Exception(u"Unknown command : " + String(commandName));
  return command;
}

}  // namespace

void TOptionsRegistry::EmumerateCommandOptions(StringView commandName, const TOptionTextProc& proc) {
  KnownCommand(commandName)->EmumerateCommandOptions(proc);
}

void TOptionsRegistry::EmumerateCommandOptions(StringView commandName, const TOptionProc& proc) {
  KnownCommand(commandName)->EmumerateCommandOptions(proc);
}

void TOptionsRegistry::EnumerateCommands(
    const std::function<void(const std::shared_ptr<ICommandDefinition>& command)>& proc) {
  for (const String& name : SortedCommandNames()) {
    // The names were collected before the loop, so proc must not remove commands: at() throws for
    // a name that is gone.
    const auto& command = State().commands.at(name);
    if (command->GetVisible()) proc(command);
  }
}

void TOptionsRegistry::EnumerateCommands(
    const std::function<void(const String& name, const String& description)>& proc) {
  EnumerateCommands(
      [&](const std::shared_ptr<ICommandDefinition>& command) { proc(command->GetName(), command->GetDescription()); });
}

std::shared_ptr<ICommandLineParseResult> TOptionsRegistry::Parse() {
  // The separator is read at this moment, so a host must set its own before parsing.
  return std::make_shared<TCommandLineParser>(NameValueSeparator())->Parse();
}

std::shared_ptr<ICommandLineParseResult> TOptionsRegistry::Parse(const std::vector<String>& values) {
  return std::make_shared<TCommandLineParser>(NameValueSeparator())->Parse(values);
}

void TOptionsRegistry::PrintUsage(const std::shared_ptr<ICommandDefinition>& command, const TPrintProc& proc) {
  const String program = cmdline::ProgramName();
  if (command->GetIsDefault()) {
    proc(String());
    proc(u"Options:");
  } else {
    proc(u"Usage: " + program + u" " + command->GetUsage());
    proc(String());
    proc(command->GetDescription());
    if (!command->GetHelpText().empty()) {
      proc(String());
      proc(command->GetHelpText());
    }
    proc(String());
    proc(u"Options:");
  }
  // One line printer serves both enumerations below, which gives the command's options and the
  // shared ones the same layout.
  TOptionProc line = [&](const std::shared_ptr<IOptionDefinition>& option) { PrintOptionLine(*option, proc); };
  command->EmumerateCommandOptions(line);
  // The default command's options are valid with every command, so they follow the command's own;
  // the test keeps them from being printed twice.
  if (!command->GetIsDefault()) GetDefaultCommand().Command()->EmumerateCommandOptions(line);
  if (!command->GetExamples().empty()) {
    proc(String());
    proc(u"Examples :");
    for (const String& example : command->GetExamples()) {
      proc(String());
      proc(u"  " + program + u" " + example);
    }
  }
}

void TOptionsRegistry::PrintUsage(StringView commandName, const TPrintProc& proc) {
  if (commandName.empty()) {
    // No name means general help, with the usage line included even if no commands are registered.
    PrintUsage(proc, true);
    return;
  }
  auto command = GetCommandByName(commandName);
  if (command)
    PrintUsage(command, proc);
  else
    proc(u"Unknown command : " + String(commandName));
}

void TOptionsRegistry::PrintUsage(const TPrintProc& proc, bool printDefaultUsage) {
  const String program = cmdline::ProgramName();
  proc(String());
  // Without commands only the default command's options remain to be shown. This is the only
  // branch where printDefaultUsage matters.
  if (State().commands.empty()) {
    if (printDefaultUsage) {
      proc(String());
      proc(u"Usage : " + program + u" [options]");
    }
    PrintUsage(GetDefaultCommand().Command(), proc);
    return;
  }
  proc(u"Usage : " + program + u" [command] [options]");
  proc(String());
  proc(u"Commands :");
  const int tab = DescriptionTab();
  for (const String& name : SortedCommandNames()) {
    const auto& command = State().commands.at(name);
    if (!command->GetVisible()) continue;
    // At a console width of 80, descriptions are wrapped at 80 - 35 - 2 = 43 characters.
    std::vector<String> lines = TStringUtils::Split(
        cmdline::WrapText(command->GetDescription(), u" -\t", ConsoleWidth() - tab - 2), kLineBreak);
    // One blank plus a name padded to 34 puts the description at column 35, in line with the
    // continuation lines below.
    String first = u" " + cmdline::PadRight(command->GetName(), static_cast<size_t>(tab - 1));
    if (!lines.empty()) first += lines.front();
    proc(first);
    for (size_t i = 1; i < lines.size(); ++i) proc(String(static_cast<size_t>(tab), u' ') + lines[i]);
    proc(String());
  }
  PrintUsage(GetDefaultCommand().Command(), proc);
}

}  // namespace ql
