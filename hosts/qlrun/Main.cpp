// qlrun: runs targets of a project file from a shell.
//
//   qlrun [options] <project file> [target ...]
//
// Brings the core up, loads the action packages, opens the project and its log archive (the one
// beside the project, the --log one, or none with --no-log), sets the --var values, runs the
// targets (none named: the project's start target) and exits with the console return codes.
// SIGINT (or SIGTERM) during the run stops the build; a second one terminates the running action.
// A hang-up (SIGHUP) or a closed standard output leaves no one to ask twice: the build stops and
// its running action is terminated at once. A write beyond the file-size limit fails instead of
// ending qlrun; the build goes on. Once a stop is under way no console write is waited for: a
// reader that does not read loses the lines it did not take, and stderr says how many.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "base/Exception.h"
#include "base/Format.h"
#include "base/Sanitizers.h"
#include "core/actions/Base.h"
#include "core/startup/Application.h"
#include "core/startup/BuildContext.h"
#include "core/startup/CoreStartup.h"
#include "hosts/qlrun/HostStart.h"
#include "core/appservices/ReturnCodes.h"
#include "core/appservices/commandline/Options.h"
#include "core/appservices/commandline/Utils.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/ioc/Register.h"
#include "core/appservices/options/General.h"
#include "core/appservices/options/SettingHint.h"
#include "core/appservices/options/UserOptionsDef.h"
#include "core/appservices/packages/LoaderService.h"
#include "core/interfaces/Application.h"
#include "core/interfaces/Project.h"
#include "core/interfaces/Targets.h"
#include "core/interfaces/Validation.h"
#include "core/variables/ProjectObjects.h"
#include "core/messaging/Messages.h"
#include "core/foundation/BuildVersion.h"
#include "core/foundation/Files.h"
#include "core/foundation/Utils.h"
#include "core/logging/Options.h"
#include "hosts/qlrun/BuildRun.h"
#include "hosts/qlrun/ConsoleOutput.h"
#include "hosts/qlrun/ConsoleWriter.h"
#include "hosts/qlrun/Places.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Heap.h"
#include "platform/rtl/SysUtils.h"

namespace ql::qlrun {
namespace {

TInterruptCount gInterrupts{0};

extern "C" void OnInterrupt(int) {
  gInterrupts.fetch_add(1);
  MarkConsoleStop();
}
extern "C" void OnHangUp(int) {
  gInterrupts.fetch_add(kHangUpInterrupts);
  MarkConsoleStop();
}

// The build's console, while there is one: qlrun's own errors come after the lines it holds.
std::atomic<TConsoleOutput*> gConsole{nullptr};

void InstallInterruptHandler() {
  MakeConsoleStopReady();
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  // Started under nohup (a hang-up ignored), qlrun ignores it too.
  struct sigaction hangUp {};
  if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_IGN) return;
  action.sa_handler = OnHangUp;
  ::sigaction(SIGHUP, &action, nullptr);
}

// A closed pipe or a full file makes the write fail with an error, not end qlrun; children
// start with both at their defaults again.
void IgnoreWriteSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

String MessageOf(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

// One line on stderr, whatever line breaks the text holds (parse errors quote the file), and no
// control character a terminal would act on: a quoted file may hold any bytes.
void ErrorLine(const std::string& prefix, const String& text) {
  // The build's lines so far come first where both streams share a file.
  std::fflush(stdout);
  if (TConsoleOutput* console = gConsole.load()) console->Flush();
  String body;
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      if (text.find_first_not_of(u"\r\n", i + 1) != String::npos) body += u" | ";
    } else if (c == u'\t') {
      body += u' ';
    } else {
      body += c < 0x20 || (c >= 0x7F && c <= 0x9F) ? Char(u'?') : c;
    }
  }
  const std::string line = prefix + ToUtf8(body) + "\n";
  StdErrWriter().Write(line);
}

void Error(const String& text) { ErrorLine("qlrun: ", text); }
// A line that starts with its place in the project file, as editors read it.
void Diagnostic(const String& text) { ErrorLine(std::string(), text); }

struct TArguments {
  String ProjectFile;
  std::vector<String> Targets;
  std::vector<std::pair<String, String>> Variables;
  String LogFile;
  String BuildContextFile;
  String WriteProjectFile;
  bool NoLog = false;
  bool Quiet = false;
  bool Verbose = false;
  bool Help = false;
  bool Version = false;
  bool AllowUnknown = false;
  bool ListTargets = false;
};

// qlrun's options, each declared here once: the parsing, the checks of the command line and --help
// all come from this table, in its order.
struct TOptionSpec {
  const char* Name;
  const char* Short;     // empty: none
  const char* Argument;  // the value's name in --help; empty: a switch
  const char* Wanted;    // what a missing value should be, in the error that says so
  bool Repeats;
  const char* Help;                                     // "\n" where --help breaks the line
  void (*Take)(TArguments& args, const String& value);  // options with a value
  bool TArguments::*Flag;                               // switches
};

void RequireFileName(const String& value, const char* what) {
  if (value.empty()) throw Exception(FromUtf8(std::string("expected the file name of ") + what));
}

constexpr TOptionSpec kOptions[] = {
    {"var", "", "NAME=VALUE", "NAME=VALUE", true,
     "Sets the variable NAME to VALUE before the run; may be repeated. The value is taken\n"
     "as text, without expanding references in it",
     [](TArguments& args, const String& v) {
       const size_t at = v.find(u'=');
       if (at == String::npos || at == 0) throw Exception(u"expected NAME=VALUE");
       args.Variables.emplace_back(v.substr(0, at), v.substr(at + 1));
     },
     nullptr},
    {"target", "t", "T", "a target name", true,
     "A target to run; may be repeated. The words after the project file are targets too",
     [](TArguments& args, const String& v) { args.Targets.push_back(v); }, nullptr},
    {"log", "", "F", "a file name", false,
     "Records the build in the log archive F (.qll8) instead of the one beside the project",
     [](TArguments& args, const String& v) {
       RequireFileName(v, "a log archive");
       args.LogFile = v;
     },
     nullptr},
    {"no-log", "", "", "", false, "Records the build in no log archive", nullptr, &TArguments::NoLog},
    {"build-context", "", "F", "a file name", false,
     "Runs the build with the CI server's build context read from the XML file F: scripts\n"
     "see it as \"Halyard\", and the trigger files come from its change sets",
     [](TArguments& args, const String& v) {
       RequireFileName(v, "a build-context file");
       args.BuildContextFile = v;
     },
     nullptr},
    {"allow-unknown", "", "", "", false, "Runs a project that holds blocks of unknown action types, without them",
     nullptr, &TArguments::AllowUnknown},
    {"list-targets", "p", "", "", false,
     "Prints the project's targets, each with its dependencies and description, the\n"
     "start target marked, and runs nothing",
     nullptr, &TArguments::ListTargets},
    {"write-project", "", "F", "a file name", false,
     "Writes the project as it was read to the project file F (every target, in the\n"
     "format F's extension names) and runs nothing; with --list-targets lists them too",
     [](TArguments& args, const String& v) {
       RequireFileName(v, "a project");
       args.WriteProjectFile = v;
     },
     nullptr},
    {"quiet", "q", "", "", false, "Prints only warnings and errors", nullptr, &TArguments::Quiet},
    {"verbose", "v", "", "", false, "Prints debug messages and every action's end too", nullptr, &TArguments::Verbose},
    {"help", "h", "", "", false, "Prints this text", nullptr, &TArguments::Help},
    {"version", "", "", "", false, "Prints the version", nullptr, &TArguments::Version},
};

// The option a word names, by its long or its short form; null for none of them.
const TOptionSpec* FindOption(const std::string& name) {
  for (const TOptionSpec& option : kOptions)
    if (name == option.Name || (*option.Short && name == option.Short)) return &option;
  return nullptr;
}

void DeclareOptions(TArguments& args) {
  for (const TOptionSpec& spec : kOptions) {
    std::string help = spec.Help;
    std::replace(help.begin(), help.end(), '\n', ' ');
    if (spec.Take) {
      auto option = TOptionsRegistry::RegisterOption<String>(
          FromUtf8(spec.Name), FromUtf8(spec.Short), [&args, take = spec.Take](const String& v) { take(args, v); });
      option->SetAllowMultiple(spec.Repeats);
      option->SetHelpText(FromUtf8(help));
    } else {
      bool& field = args.*spec.Flag;
      auto option = TOptionsRegistry::RegisterOption<bool>(FromUtf8(spec.Name), FromUtf8(spec.Short),
                                                           [&field](const bool& v) { field = v; });
      option->SetHasValue(false);
      option->SetHelpText(FromUtf8(help));
    }
  }
}

bool IsSwitch(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The library reads "--name:value"; qlrun also takes "--name=value" and the value as the next
// argument for the options that need one. The words that are no options are the project file and then targets;
// they are taken here, since a path may start with "/", which the library reads as a switch.
// "--" ends the options. An option that takes one value or none, given twice, and an empty word
// where a project file or target is due are refused here with `problem` set.
std::vector<String> Normalise(int argc, char** argv, TArguments& args, String& problem) {
  std::vector<String> values;
  std::vector<std::string> seen;
  bool projectGiven = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc && problem.empty(); ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && IsSwitch(arg)) {
      const size_t start = arg[1] == '-' ? 2 : 1;
      const size_t equals = arg.find('=');
      const size_t colon = arg.find(':');
      const size_t nameEnd = std::min(equals, colon);
      const std::string name = arg.substr(start, nameEnd == std::string::npos ? std::string::npos : nameEnd - start);
      // A word that names no option is left to the library, which says so.
      const TOptionSpec* option = FindOption(name);
      const bool takesValue = option && *option->Argument;
      const std::string canonical = option ? option->Name : name;
      if (!option || !option->Repeats) {
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) {
          problem = FromUtf8("The option --" + canonical + " is given more than once.");
          break;
        }
        seen.push_back(canonical);
      }
      std::string value;
      bool hasValue = true;
      if (takesValue && equals != std::string::npos && colon > equals) {
        value = arg.substr(equals + 1);
        values.push_back(FromUtf8(arg.substr(0, equals) + ":" + value));
      } else if (takesValue && colon != std::string::npos) {
        value = arg.substr(colon + 1);
        values.push_back(FromUtf8(arg));
      } else if (takesValue && equals == std::string::npos && i + 1 < argc) {
        value = argv[++i];
        values.push_back(FromUtf8(arg + ":" + value));
      } else {
        hasValue = !takesValue;
        values.push_back(FromUtf8(arg));
      }
      if (!hasValue) {
        problem = FromUtf8("The option --" + canonical + " needs a value (" + option->Wanted + ").");
      } else if (takesValue && canonical == "target" && value.empty()) {
        problem = u"An empty target name is given.";
      }
    } else if (!projectGiven) {
      if (arg.empty()) problem = u"The project file name is empty.";
      args.ProjectFile = FromUtf8(arg);
      projectGiven = true;
    } else {
      if (arg.empty()) problem = u"An empty target name is given.";
      args.Targets.push_back(FromUtf8(arg));
    }
  }
  return values;
}

// Every code Run and main return.
constexpr int kExitCodes[] = {RC_OK,
                              RC_RUNFAILED,
                              RC_INVALIDARGS,
                              RC_FILENOTFOUND,
                              RC_INVALIDPROJECT,
                              RC_RUNABORTED,
                              RC_PROJECTLOADERROR,
                              RC_INITERROR,
                              RC_VALIDATIONERROR,
                              RC_PACKAGEERROR,
                              RC_ERRORSETTINGVARIABLE,
                              RC_UNHANDLEDEXCEPTION,
                              RC_EMPTYMAINACTIONLIST};

void PrintHelp() {
  std::puts("Usage: qlrun [options] [--] <project file> [target ...]");
  std::puts("");
  std::puts("Runs the named targets of the project file, or its start target when none is named.");
  std::puts("");
  std::puts("Options:");
  for (const TOptionSpec& option : kOptions) {
    // "--log F", "--target T, -t T"; a switch with a short form shows that first: "-q, --quiet".
    std::string form = std::string("--") + option.Name;
    if (*option.Argument) {
      form += std::string(" ") + option.Argument;
      if (*option.Short) form += std::string(", -") + option.Short + " " + option.Argument;
    } else if (*option.Short) {
      form = std::string("-") + option.Short + ", " + form;
    }
    const std::string help = option.Help;
    for (size_t from = 0, line = 0; from <= help.size(); ++line) {
      const size_t end = std::min(help.find('\n', from), help.size());
      std::printf("  %-20s %s\n", line == 0 ? form.c_str() : "", help.substr(from, end - from).c_str());
      from = end + 1;
    }
  }
  std::printf("  %-20s %s\n", "--", "Ends the options: every later word is the project file or a target");
  std::puts("An option's value may also follow \"=\" (--var=NAME=VALUE, --log=F, --build-context=F).");
  std::puts("");
  std::puts("The action types a project can hold are listed in docs/actions.md; the project text is in");
  std::puts("docs/project-format.md, where each outside tool is found in docs/tools.md, and how to write");
  std::puts("action types of your own (script, object and .NET kinds) in docs/custom-actions.md.");
  std::puts("");
  std::puts("Exit codes:");
  for (int code : kExitCodes) std::printf(" %-4d %s\n", code, ToUtf8(ReturnCodeToText(code)).c_str());
}

String AbsolutePath(const String& fileName) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(ToUtf8(fileName), error);
  return error ? fileName : FromUtf8(path.lexically_normal().string());
}

// A variable of the project takes the value; any other name becomes a project variable. The value
// is text as typed (a CI server passes names that outsiders write): no reference in it expands.
void SetVariable(const IQLProjectPtr& project, const String& name, const String& value) {
  const IVariableNameSpacePtr variables = project->GetVariables();
  IVariablePtr variable = variables->GetVariable(name);
  if (!variable)
    variable =
        variables->AddVariable(name, String(), btString, String(), value, false, false, false, String(), String());
  variable->SetIsLiteral(true);
  variable->SetDefaultValue(value);
  variable->SetAsVariant(Variant(value));
}

// Whether running the target would run anything: an action or a dependency of its own.
bool HasWork(const ITargetPtr& target) {
  if (target->HasActions()) return true;
  const ITargetDependenciesPtr dependencies = target->GetDependencies();
  if (!dependencies) return false;
  for (const ITargetDependencyPtr& dependency : dependencies->GetItems())
    if (dependency->GetEnabled()) return true;
  return false;
}

String OtherTargets(const ITargetCollectionPtr& lists, const ITargetPtr& except) {
  String names;
  for (int i = 0; i < lists->GetCount(); ++i) {
    const ITargetPtr target = lists->GetListByIndex(i);
    if (target == except) continue;
    names += (names.empty() ? u"" : u", ") + target->GetListName();
  }
  return names.empty() ? String(u"The project has no other targets.") : u"The project's targets are: " + names;
}

// The empty start target the loader makes for a project whose file names none: not one of its own.
// Only a project text records where its blocks stand, so only there is a target without a place
// one the loader made.
bool IsMadeStartTarget(const IQLProjectPtr& project, const ITargetPtr& target, const ITargetPtr& start) {
  if (target != start || HasWork(target) || !project->GetBlockPlace().Known()) return false;
  return !target->GetBlockPlace().Known();
}

// Every target of the project in its order: the start target marked, its description (that of its
// root block) after a colon, and below it the targets it depends on.
void PrintTargets(const IQLProjectPtr& project) {
  const ITargetCollectionPtr lists = project->GetActionLists();
  const ITargetPtr start = lists->GetStartActionList();
  bool hasStart = false;
  int shown = 0;
  for (int i = 0; i < lists->GetCount(); ++i) {
    const ITargetPtr target = lists->GetListByIndex(i);
    if (IsMadeStartTarget(project, target, start)) continue;
    ++shown;
    String line = target->GetListName();
    if (target == start) {
      line += u" (start target)";
      hasStart = true;
    }
    // A root block without a description line of its own has only its type's name.
    const auto root = std::dynamic_pointer_cast<TQLAction>(target->GetRootAction());
    const String description = root && root->IsDescriptionStored() ? Trim(root->GetDescription()) : String();
    if (!description.empty()) line += u": " + description;
    std::puts(ToUtf8(line).c_str());
    String dependsOn;
    const ITargetDependenciesPtr dependencies = target->GetDependencies();
    for (int j = 0; dependencies && j < dependencies->GetCount(); ++j) {
      const ITargetDependencyPtr dependency = dependencies->GetItem(j);
      const ITargetPtr other = lists->GetListByTargetID(dependency->GetTargetID());
      String name = other ? other->GetListName() : dependency->GetTargetID() + u" (no such target)";
      if (!dependency->GetEnabled()) name += u" (disabled)";
      dependsOn += (dependsOn.empty() ? u"" : u", ") + name;
    }
    if (!dependsOn.empty()) std::puts(ToUtf8(u"  depends on: " + dependsOn).c_str());
  }
  if (shown == 0)
    std::puts("The project has no targets.");
  else if (!hasStart)
    std::puts(
        "The project has no start target (a target named Default): qlrun runs the targets named after the "
        "project file.");
}

// The "%Name.Member%" references (as the load recorded them) whose Name the project defines as no
// variable, property set or file set: a warning each, placed, since a script can still make the
// variable before the action runs.
void WarnUndefinedReferences(TConsoleOutput& console, const IQLProjectPtr& project,
                             const IQLApplicationInstancePtr& app, const std::vector<TLoadWarning>& references,
                             const TPlaceNames& places) {
  if (references.empty()) return;
  const IVariableNameSpacePtr variables = project->GetVariables();
  const IVariableNameSpacePtr system = app->GetVariableNameSpace();
  // Property sets and file sets are the project's objects.
  const std::shared_ptr<TQLProjectObjectList> objects = project->GetProjectObjectList();
  for (const TLoadWarning& reference : references) {
    const String& name = reference.Subject;
    // "%Project.NAME%" and its kin name the place, not a variable; "QL" is the project itself.
    static const Char* const kRoots[] = {u"Project", u"System", u"Local", u"QL", u"QLTriggerFiles"};
    if (std::any_of(std::begin(kRoots), std::end(kRoots), [&name](const Char* root) { return SameText(name, root); }))
      continue;
    if (variables && variables->GetVariable(name)) continue;
    if (system && system->GetVariable(name)) continue;
    if (objects && objects->FindObjectByName(name)) continue;
    if (std::getenv(ToUtf8(name).c_str())) continue;
    console.PrintLine(
        TSeverity::Warning, String(),
        places.Positioned(reference.At, reference.Text +
                                            u" : the project defines no variable, property set or file "
                                            u"set " +
                                            name + u"; the action fails there unless a script makes it first"));
  }
}

// A parse error as a compiler's: "file:line:column: reason", the line and a caret under the place.
bool PrintParseFailures(const TPlaceNames& places, const EQLProjectLoadException& e) {
  if (e.ParseErrors().empty()) return false;
  for (const TProjectSyntaxError& failure : e.ParseErrors()) {
    Diagnostic(places.Positioned(failure.At, failure.Reason));
    for (const String& line : ContextLines(failure)) Diagnostic(line);
  }
  return true;
}

// The package that brings an action type, from the reference of the types the build wrote (beside
// the programs in the build tree, in the data folder once installed); empty when it is not there.
String PackageOfType(const String& type) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  for (const char* relative : {"../docs/actions.md", "../share/quillon8/actions.md"}) {
    std::ifstream reference(program / relative);
    const std::string row = "| `" + ToUtf8(type) + "` |";
    for (std::string line; std::getline(reference, line);) {
      if (line.rfind(row, 0) != 0) continue;
      // The last cell, "| filepack.so |"; the core's own types are always there.
      const size_t end = line.find_last_not_of(" |");
      const size_t start = line.find_last_of('|', end);
      if (end == std::string::npos || start == std::string::npos) return String();
      const std::string package = line.substr(start + 2, end - start - 1);
      return package == "Core" ? String() : FromUtf8(package);
    }
  }
  return String();
}

// Every validation error of the reached targets as "file:line:column: [action] property: message"; the
// count of lines printed.
// Only the targets the build can reach are checked: the others do not run.
int PrintValidationErrors(const IQLProjectPtr& project, const std::vector<ITargetPtr>& reached,
                          const IQLApplicationInstancePtr& app, const TPlaceNames& places) {
  const IQLActionValidateErrorListPtr errors = project->ValidateTargets(app, reached);
  int any = 0;
  for (int i = 0; errors && i < errors->GetErrorCount(); ++i) {
    const IQLActionValidationErrorPtr entry = errors->GetValidationErrors(i);
    if (!entry) continue;
    const TSourcePlace at = entry->GetPlace();
    const String action = entry->GetActionDesc().empty() ? String() : u"[" + entry->GetActionDesc() + u"] ";
    const TStringList& lines = entry->GetErrors();
    for (int j = 0; j < lines.Count(); ++j) {
      const String& line = lines[j];
      const size_t equals = line.find(u'=');
      const String text = equals == String::npos ? line : line.substr(0, equals) + u": " + line.substr(equals + 1);
      Diagnostic(places.Positioned(at, action + text));
      ++any;
    }
  }
  return any;
}

// Why a project variable's reset failed, naming the variable and the value it was given.
String ResetProblem(const IVariableNameSpacePtr& variables, const String& name, const String& message) {
  const IVariablePtr variable = variables ? variables->GetVariable(name) : nullptr;
  String reason = message;
  for (size_t at; (at = reason.find(u"\r\n")) != String::npos;) reason.replace(at, 2, u" | ");
  if (!variable) return u"variable " + name + u": " + reason;
  static const String kCause = u"Failed to set the value : ";
  const size_t cause = message.find(kCause);
  if (cause == String::npos)
    return u"variable " + name + u": its default value \"" + variable->GetDefaultValue() + u"\" fails: " + reason;
  return u"variable " + name + u": its default value \"" + variable->GetDefaultValue() + u"\" is no " +
         variable->GetVariableTypeName() + u" value (" + message.substr(cause + kCause.size()) + u")";
}

// The last line of a build that its checks stopped.
void ValidationFailed(size_t problems) {
  Diagnostic(Format(u"Validation failed: %d problem%s; nothing ran", static_cast<int>(problems),
                    String(problems == 1 ? u"" : u"s")));
}

// The console's queue of its own: a wake-up takes up to this many records, and a tool's chatty
// output holds at most twice as many lines in memory.
constexpr size_t kConsoleBacklog = 512;

// Subscribes a threaded dispatcher to the channel for as long as it lives.
class TSubscription {
 public:
  TSubscription(const IMessageChannelPtr& channel, IMessageTarget* target)
      : FDispatcher(NewBacklogMessageDispatcher(kConsoleBacklog)) {
    FDispatcher->SetTarget(target);
    FDispatcher->SetChannel(channel);
  }
  ~TSubscription() {
    FDispatcher->SetChannel(nullptr);
    FDispatcher->SetTarget(nullptr);
  }

 private:
  IMessageDispatcherPtr FDispatcher;
};

// Once the project is closed, its log archive written and its files released, taking apart tens of
// thousands of actions and variables one free at a time only gives back memory that the exit gives
// back at once. Sanitizer builds still take it apart, so that they check every destructor.
void KeepUntilExit(const IQLProjectPtr& project) {
#if QL_ASAN || QL_TSAN
  (void)project;
#else
  static auto* const kept = new std::vector<IQLProjectPtr>();  // reachable, never freed
  kept->push_back(project);
#endif
}

int Run(const TArguments& args) {
  const TVerbosity verbosity =
      args.Quiet ? TVerbosity::Quiet : (args.Verbose ? TVerbosity::Verbose : TVerbosity::Normal);
  TConsoleOutput console(DetectConsole(verbosity));
  struct TConsoleScope {
    explicit TConsoleScope(TConsoleOutput& console) { gConsole.store(&console); }
    ~TConsoleScope() { gConsole.store(nullptr); }
  } consoleScope(console);
  // What the core reports past any caller (a build's log that stops part way) is one line here.
  AssignGlobalErrorReportingProcedure({[](void*, const String& text) { Error(text); }, nullptr});
  // Nobody reads the build's lines any more: it stops as on a hang-up.
  console.SetOnOutputClosed([] { gInterrupts.fetch_add(kHangUpInterrupts); });

  // A console has no options dialog: messages that send the user there name the INI key as well.
  SetOptionSettingHintsShown(true);
  try {
    host::StartCore();
  } catch (const std::exception& e) {
    Error(u"Cannot start the core : " + MessageOf(e));
    return RC_INITERROR;
  }

  try {
    ICorePackageLoaderServicePtr loader = CorePackageLoaderService();
    loader->SetErrorCallback([](TPackageErrorReason reason, const String& package, const String& text) {
      if (reason == erCustomErrorMessage)
        ErrorLine("qlrun: warning: ", u"Package " + package + u" : " + text);
      else if (reason != erAlreadyLoaded)
        Error(u"Package " + package + u" : " + text);
      return true;
    });
    loader->LoadPackages(false, false, nullptr, String());
  } catch (const std::exception& e) {
    Error(u"Cannot load the action packages : " + MessageOf(e));
    return RC_PACKAGEERROR;
  }
  // Action-definition packages: those of the package list, and new ones dropped into the
  // "ActionPackages" folder beside the machine INI (listed, disabled, until enabled).
  try {
    std::shared_ptr<IQLCustomActionServices> custom = TCoreCustomActions::Services();
    custom->SetPackageErrorCallback([](TPackageErrorReason, const String& package, const String& text) {
      Error(package.empty() ? text : u"Package " + package + u" : " + text);
      return true;
    });
    if (verbosity == TVerbosity::Verbose) custom->SetPackageFeedbackCallback([](const String& text) { Error(text); });
    const String ini = GetProductIniFileName();
    custom->LoadPackages(ini.substr(0, ini.find_last_of(u'/') + 1) + u"ActionPackages", false, true, String());
  } catch (const std::exception& e) {
    Error(u"Cannot load the action-definition packages : " + MessageOf(e));
    return RC_PACKAGEERROR;
  }

  // The CI server's context comes before the project: the project's loading may read it.
  std::vector<std::pair<String, String>> contextVariables;
  if (!args.BuildContextFile.empty()) {
    const TBuildContextLoad context = LoadBuildContext(AbsolutePath(args.BuildContextFile));
    if (!context.Error.empty()) {
      Error(context.Error);
      return RC_INVALIDARGS;
    }
    contextVariables = context.Variables;
  }

  const String fileName = AbsolutePath(args.ProjectFile);
  // A folder or a FIFO is no project: reading a FIFO would wait for a writer that never comes.
  struct stat info {};
  if (::stat(ToUtf8(fileName).c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    Error(S_ISDIR(info.st_mode) ? args.ProjectFile + u" is a folder, not a project file."
                                : args.ProjectFile + u" is not a regular file, so not a project file.");
    return RC_FILENOTFOUND;
  }
  // What the user typed names the file in every placed message.
  const TPlaceNames places(fileName, args.ProjectFile);
  // A listing of the targets runs nothing and records nothing.
  const bool noLog = args.NoLog || args.ListTargets || !args.WriteProjectFile.empty();
  IQLApplicationInstancePtr app = NewApplicationInstance(!noLog);
  auto* instance = dynamic_cast<TQLApplication*>(app.get());
  if (instance && noLog) instance->SetDisableSaveLogtoArchive(true);
  // Without --log the instance picks the archive beside the project (or where its ".qllcfg" says).
  const TProjectLogMode logMode = noLog || !args.LogFile.empty() ? DontLoad : UseConfig;
  // An archive that cannot be opened costs the build its log, nothing more.
  String logFailure;
  try {
    app->LoadProject(fileName, logMode, nullptr, false, nullptr);
  } catch (const EQLProjectLoadException& e) {
    if (!PrintParseFailures(places, e)) Error(u"Cannot load " + fileName + u" : " + e.Message());
    return RC_PROJECTLOADERROR;
  } catch (const std::exception& e) {
    if (!instance || !instance->GetProjectLoaded()) {
      Error(MessageOf(e));
      std::error_code error;
      return std::filesystem::is_regular_file(ToUtf8(fileName), error) ? RC_PROJECTLOADERROR : RC_FILENOTFOUND;
    }
    logFailure = MessageOf(e);
  }
  if (instance && !args.LogFile.empty()) {
    try {
      instance->UseLogFile(AbsolutePath(args.LogFile));
    } catch (const std::exception& e) {
      logFailure = MessageOf(e);
    }
  }
  if (!logFailure.empty()) {
    const IQLLogArchivePtr archive = instance ? instance->GetLogFile() : nullptr;
    const String archiveName = archive ? archive->GetFileName() : String();
    Error((archiveName.empty() ? String() : u"Log " + archiveName + u" : ") + logFailure +
          u" - the build is not recorded");
  }
  const IQLProjectPtr project = app->GetProject();
  if (!args.WriteProjectFile.empty()) {
    const String copy = AbsolutePath(args.WriteProjectFile);
    bool written = false;
    String failure;
    try {
      written = instance && project && instance->WriteProjectCopy(copy);
    } catch (const std::exception& e) {
      failure = u" : " + MessageOf(e);
    }
    if (!written) {
      Error(u"Cannot write the project to " + copy + failure);
      app->CloseProject();
      KeepUntilExit(project);
      return RC_RUNFAILED;
    }
    if (!args.ListTargets) {
      app->CloseProject();
      KeepUntilExit(project);
      return RC_OK;
    }
  }
  if (args.ListTargets) {
    PrintTargets(project);
    std::fflush(stdout);
    app->CloseProject();
    KeepUntilExit(project);
    return RC_OK;
  }
  // A target's actions are made when first needed: those the build can reach are made now, so
  // that their warnings, ids and checks come before it starts. Names that find no target are
  // reported below.
  std::vector<ITargetPtr> reached;
  if (project) {
    const ITargetCollectionPtr lists = project->GetActionLists();
    std::vector<ITargetPtr> chosen;
    for (const String& name : args.Targets)
      if (ITargetPtr target = lists->GetListByName(name)) chosen.push_back(std::move(target));
    if (args.Targets.empty())
      if (ITargetPtr start = lists->GetStartActionList()) chosen.push_back(std::move(start));
    reached = project->TargetsReachedFrom(chosen);
  }
  // The load's passing blocks lie under the objects it kept, and the build runs on threads of
  // their own arenas: without this their pages stay resident all through the build.
  ReleaseFreedHeap();
  std::vector<TLoadWarning> loadWarnings = instance ? instance->GetLoadWarnings() : std::vector<TLoadWarning>();
  for (const ITargetPtr& target : reached)
    for (TLoadWarning& warning : target->TakeLoadWarnings()) loadWarnings.push_back(std::move(warning));
  // In the order of the text, as one whole load would have said them; those without a place last.
  std::stable_sort(loadWarnings.begin(), loadWarnings.end(), [](const TLoadWarning& a, const TLoadWarning& b) {
    if ((a.At.Line == 0) != (b.At.Line == 0)) return b.At.Line == 0;
    return a.At.Line < b.At.Line || (a.At.Line == b.At.Line && a.At.Column < b.At.Column);
  });
  // The references the text holds are checked once the build is known to run.
  std::vector<TLoadWarning> references;
  std::erase_if(loadWarnings, [&references](TLoadWarning& warning) {
    if (warning.Kind != TLoadWarningKind::Reference) return false;
    references.push_back(std::move(warning));
    return true;
  });
  std::vector<String> unknownTypes;  // placed, one per kept block
  // The load's warnings wait until it is known whether the build runs: a value that stops it is
  // said once, as the problem it is, not as a default the build would use.
  std::vector<std::pair<String, bool>> warnings;  // placed text; true: a value that stops the build
  if (instance)
    for (const TLoadWarning& warning : loadWarnings) {
      const TSourcePlace at = warning.At;
      const String& text = warning.Text;
      const bool unknownValue = warning.Kind == TLoadWarningKind::UnknownValue;
      const String type = warning.Kind == TLoadWarningKind::UnknownType ? warning.Subject : String();
      const String package = type.empty() ? String() : PackageOfType(type);
      if (!package.empty())
        unknownTypes.push_back(places.Positioned(
            at,
            u"Unknown action type \"" + type + u"\": it comes with the package " + package +
                u", which is not loaded. Take it out of the section \"DisabledPackages\" of the user INI, or list "
                u"it in the section \"KnownPackages\" of the machine INI. --allow-unknown runs the build without it."));
      else if (!type.empty())
        unknownTypes.push_back(places.Positioned(at, u"Unknown action type \"" + type +
                                                         u"\": no loaded package registers it. "
                                                         u"--allow-unknown runs the build without it."));
      else if (unknownValue)
        unknownTypes.push_back(places.Positioned(at, text + u". --allow-unknown runs the build with the default."));
      warnings.emplace_back(places.Positioned(at, warning.Said()), unknownValue);
    }
  // A misspelt type would leave its work undone while the build succeeds.
  const bool stopped = !unknownTypes.empty() && !args.AllowUnknown;
  for (const auto& [text, stops] : warnings)
    if (!stopped || !stops) console.PrintLine(TSeverity::Warning, String(), text);
  if (stopped) {
    console.EndProgress();
    for (const String& line : unknownTypes) Diagnostic(line);
    ValidationFailed(unknownTypes.size());
    return RC_VALIDATIONERROR;
  }
  // Targets made during the build are held to the same choice.
  for (int i = 0; args.AllowUnknown && project && i < project->GetActionLists()->GetCount(); ++i)
    project->GetActionLists()->GetListByIndex(i)->SetRunsWithUnknown(true);

  // The context's variables when it asks for them; --var values still win.
  for (const auto& [name, value] : contextVariables) {
    try {
      SetVariable(project, name, value);
    } catch (const std::exception& e) {
      Error(u"Cannot set variable " + name + u" from the build context : " + MessageOf(e));
      return RC_ERRORSETTINGVARIABLE;
    }
  }

  for (const auto& [name, value] : args.Variables) {
    if (!project->GetVariables()->GetVariable(name))
      console.PrintLine(TSeverity::Warning, String(),
                        u"--var " + name + u" : the project defines no variable " + name + u"; it is set all the same");
    try {
      SetVariable(project, name, value);
    } catch (const std::exception& e) {
      Error(u"Cannot set variable " + name + u" : " + MessageOf(e));
      return RC_ERRORSETTINGVARIABLE;
    }
  }

  // Variables start from their defaults, the --var values among them: a given value is its
  // variable's default, so the defaults that refer to it see it (and an integer variable without
  // a default of its own does not fail before it gets its value).
  try {
    if (instance)
      instance->ResetVariables();
    else
      app->ResetNonProxyVariables();
  } catch (const EVariableResetException& e) {
    // A default its variable cannot hold is the project's fault, placed as the checks place theirs.
    console.EndProgress();
    Diagnostic(places.Positioned(e.Place(), ResetProblem(project->GetVariables(), e.VariableName(), e.Message())));
    ValidationFailed(1);
    return RC_VALIDATIONERROR;
  } catch (const std::exception& e) {
    Error(u"Cannot reset the variables : " + MessageOf(e));
    return RC_ERRORSETTINGVARIABLE;
  }

  std::vector<ITargetPtr> targets;
  const ITargetCollectionPtr lists = project->GetActionLists();
  const ITargetPtr start = lists->GetStartActionList();
  for (const String& name : args.Targets) {
    ITargetPtr target = lists->GetListByName(name);
    if (!target || IsMadeStartTarget(project, target, start)) {
      const ITargetPtr made = IsMadeStartTarget(project, start, start) ? start : nullptr;
      Error(u"Target [" + name + u"] does not exist in " + fileName + u". " + OtherTargets(lists, made));
      return RC_INVALIDARGS;
    }
    targets.push_back(target);
  }
  if (targets.empty()) {
    if (!start) {
      Error(u"The project has no start target : " + fileName);
      return RC_INVALIDPROJECT;
    }
    // A project without a start target of its own still has an empty one: running it would do nothing.
    if (IsMadeStartTarget(project, start, start)) {
      Error(u"The project has no start target (a target named " + start->GetListName() +
            u"): name the targets to run after the project file. " + OtherTargets(lists, start));
      return RC_EMPTYMAINACTIONLIST;
    }
    targets.push_back(start);
  }
  for (const ITargetPtr& target : targets)
    if (target == start && !HasWork(target)) {
      Error(u"Target [" + target->GetListName() + u"] has no actions to run. " + OtherTargets(lists, target));
      return RC_EMPTYMAINACTIONLIST;
    }

  // The project's own checks, as the ValidateOnRun option asks: a build that cannot work does not start.
  const std::shared_ptr<IQLValidateOptions> validate = ValidateOptions();
  if (!validate || validate->GetValidateOnRun()) {
    const int problems = PrintValidationErrors(project, reached, app, places);
    if (problems > 0) {
      console.EndProgress();
      ValidationFailed(static_cast<size_t>(problems));
      return RC_VALIDATIONERROR;
    }
  }
  WarnUndefinedReferences(console, project, app, references, places);

  console.SetErrorPlace([&places](TSourcePlace at) { return places.Prefix(at); });

  // The values of password variables show and are stored as "*****".
  if (instance) instance->MaskPasswordValues();

  TBuildOutcome outcome = TBuildOutcome::Failed;
  {
    TSubscription subscription(app->GetActionMessageChannel(), &console);
    InstallInterruptHandler();
    try {
      outcome = RunBuild(
          app, targets, gInterrupts, [&console] { console.RefreshProgress(); },
          [&console] {
            console.PrintNotice(TSeverity::Warning,
                                u"Stopping after the running action; press Ctrl-C again to end it now");
          });
      if (!console.WaitForBuildEnd(std::chrono::seconds(10))) Error(u"Some build messages were not printed");
    } catch (const std::exception& e) {
      console.EndProgress();
      Error(u"The build failed : " + MessageOf(e));
    }
    console.EndProgress();
  }
  if (const size_t dropped = StdOutWriter().DroppedLines())
    Error(Format(u"%d lines of the build's output were not printed: standard output was not read after the stop",
                 static_cast<int>(dropped)));
  // Every row must be in the archive before it closes.
  if (const IQLLogReceiverPtr receiver = app->GetLogReceiver()) receiver->WaitForExportReady(String());
  app->CloseProject();
  app.reset();
  KeepUntilExit(project);
  switch (outcome) {
    case TBuildOutcome::Succeeded: return RC_OK;
    case TBuildOutcome::Failed: return RC_RUNFAILED;
    case TBuildOutcome::Stopped: return RC_RUNABORTED;
  }
  return RC_RUNFAILED;
}

}  // namespace
}  // namespace ql::qlrun

int main(int argc, char** argv) {
  using namespace ql;
  using namespace ql::qlrun;
  ReserveHeap(std::size_t{64} << 20);
  IgnoreWriteSignals();
  TArguments args;
  DeclareOptions(args);
  String problem;
  const std::vector<String> options = Normalise(argc, argv, args, problem);
  if (!problem.empty()) {
    Error(problem + u" Try 'qlrun --help'.");
    return RC_INVALIDARGS;
  }
  auto parsed = TOptionsRegistry::Parse(options);
  if (parsed->GetHasErrors()) {
    for (const String& line : TStringUtils::Split(parsed->GetErrorText(), u"\r\n")) Error(line);
    return RC_INVALIDARGS;
  }
  if (args.Help) {
    PrintHelp();
    return RC_OK;
  }
  if (args.Version) {
    std::printf("qlrun %d.%d.%d.%d\n", kBuildVersionMajor, kBuildVersionMinor, kBuildVersionRelease,
                kBuildVersionBuild);
    return RC_OK;
  }
  if (args.NoLog && !args.LogFile.empty()) {
    Error(u"--log and --no-log cannot be given together.");
    return RC_INVALIDARGS;
  }
  if (args.ProjectFile.empty()) {
    Error(u"No project file given. Try 'qlrun --help'.");
    return RC_INVALIDARGS;
  }
  // What a killed run left in its temporary folder goes now; this run's own goes at its end.
  try {
    TBuildTempFolder::RemoveOrphans();
  } catch (const std::exception&) {
    // No temporary folder: the build reports that where it needs one.
  }
  if ((args.ListTargets || !args.WriteProjectFile.empty()) && !args.Targets.empty()) {
    Error(args.ListTargets ? u"--list-targets lists every target: it takes no target names."
                           : u"--write-project writes every target: it takes no target names.");
    return RC_INVALIDARGS;
  }
  int code;
  try {
    code = Run(args);
  } catch (const std::exception& e) {
    Error(u"Unexpected error : " + MessageOf(e));
    code = RC_UNHANDLEDEXCEPTION;
  }
  ShutDownCore();
  TCoreIoC::ReleaseSingletons();
  TBuildTempFolder::Remove();
  return code;
}
