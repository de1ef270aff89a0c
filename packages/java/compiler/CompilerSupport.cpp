// The compiler adapters, their registry and the compiler settings.
#include "packages/java/compiler/CompilerSupport.h"

#include <algorithm>

#include "base/Format.h"
#include "core/foundation/Files.h"
#include "core/foundation/Path.h"
#include "core/foundation/Strings.h"
#include "core/process/Spawn.h"
#include "packages/java/compiler/JavaCompilerAction.h"
#include "packages/java/jdk/JDKOptions.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::javapack {

QL_DEFINE_CLASS(TQLJavaCompilerSettings, TSerializableObject) { b.SerializeAs(u"java.compilersettings.default"); }

QL_DEFINE_CLASS(TQLJikesCompilerSettings, TQLJavaCompilerSettings) {
  using T = TQLJikesCompilerSettings;
  b.SerializeAs(u"java.compilersettings.jikes");
// Makes a property's published name, getter and setter from one word: QL_JIKES_PROP(Pedantic)
// gives u"Pedantic", &T::GetPedantic and &T::SetPedantic, with false as the default. The class
// must therefore have accessors of exactly that spelling.
#define QL_JIKES_PROP(Name) b.Bool(u## #Name, &T::Get##Name, &T::Set##Name).Default(false)
  QL_JIKES_PROP(NoLineNumberTable);
  QL_JIKES_PROP(IncrementalMode);
  QL_JIKES_PROP(NoByteCodeCompiler);
  QL_JIKES_PROP(EmacErrorReporting);
  b.String(u"DependancyReportFile", &T::GetDependancyReportFile, &T::SetDependancyReportFile);
  QL_JIKES_PROP(ListErrorsInEmacsFormat);
  QL_JIKES_PROP(FullDependancyNoZip);
  b.String(u"KeyWordMap", &T::GetKeyWordMap, &T::SetKeyWordMap);
  QL_JIKES_PROP(GenerateMakeFileDependancies);
  QL_JIKES_PROP(Pedantic);
  b.Integer(u"TabValue", &T::GetTabValue, &T::SetTabValue).Default(-1);
  QL_JIKES_PROP(FullDependancyInclZip);
  QL_JIKES_PROP(CautionsAsErrors);
  QL_JIKES_PROP(DoNotDiscardComments);
#undef QL_JIKES_PROP
}

QL_DEFINE_CLASS(TQLBorlandJavaCompilerSettings, TQLJavaCompilerSettings) {
  using T = TQLBorlandJavaCompilerSettings;
  b.SerializeAs(u"java.compilersettings.borland");
  b.String(u"Exclude", &T::GetExclude, &T::SetExclude);
  b.Bool(u"Quiet", &T::GetQuiet, &T::SetQuiet).Default(false);
  b.Bool(u"Obfuscate", &T::GetObfuscate, &T::SetObfuscate).Default(false);
}

// The enum's number serves as the minor version, so a target whose value is 5 gives "1.5". New
// targets must keep that numbering and move the upper bound; the default and values past jt18 give
// an empty string.
String JavaTargetVersion(TJavaTarget target) {
  if (target <= jtDefault || target > jt18) return String();
  return u"1." + IntToStr(static_cast<int>(target));
}

// ---- class paths ----

std::vector<String> SplitClassPath(const String& list) {
  // Takes both ";" and the platform's separator, so lists typed on either platform split alike.
  // Empty entries are dropped: ".;;/lib/a.jar" gives "." and "/lib/a.jar". Blanks around an entry
  // are kept.
  std::vector<String> entries;
  String entry;
  for (Char c : list) {
    if (c == u';' || c == kClassPathSeparator) {
      if (!entry.empty()) entries.push_back(entry);
      entry.clear();
    } else {
      entry += c;
    }
  }
  if (!entry.empty()) entries.push_back(entry);
  return entries;
}

// Writes the platform's separator alone, so a list that came in with ";" leaves in the form the
// local tools read.
String JoinClassPath(const std::vector<String>& entries) {
  String joined;
  for (const String& entry : entries) {
    if (!joined.empty()) joined += kClassPathSeparator;
    joined += TPathUtils::ToForwardSlashes(entry);
  }
  return joined;
}

// ---- settings ----

String TQLJikesCompilerSettings::GetCommandLine() const {
  // Each piece starts with its own blank, so pieces can be appended in any combination and the
  // caller trims the result. A report file "deps" together with Pedantic gives " +DR=deps +P".
  String line;
  auto flag = [&line](bool on, const Char* text) {
    if (on) line += text;
  };
  auto text = [&line](const String& value, const Char* prefix) {
    if (!Trim(value).empty()) line += prefix + Trim(value);
  };
  flag(FNoLineNumberTable, u" -O");
  flag(FIncrementalMode, u" ++");
  flag(FNoByteCodeCompiler, u" +B");
  flag(FEmacErrorReporting, u" +D");
  text(FDependancyReportFile, u" +DR=");
  flag(FListErrorsInEmacsFormat, u" +E");
  flag(FFullDependancyNoZip, u" +F");
  text(FKeyWordMap, u" +K");
  flag(FGenerateMakeFileDependancies, u" +M");
  flag(FPedantic, u" +P");
  flag(FFullDependancyInclZip, u" +U");
  flag(FCautionsAsErrors, u" +Z");
  flag(FDoNotDiscardComments, u" +c");
  return line;
}

// As the class's constructor makes it: the values are not copied.
IQLJavaCompilerSettingsPtr TQLJikesCompilerSettings::Clone() const {
  return std::make_shared<TQLJikesCompilerSettings>();
}

String TQLBorlandJavaCompilerSettings::GetCommandLine() const {
  String line;
  if (!Trim(FExclude).empty()) line += u" -exclude " + Trim(FExclude);
  if (FQuiet) line += u" -quiet";
  if (FObfuscate) line += u" -obfuscate";
  return line;
}

IQLJavaCompilerSettingsPtr TQLBorlandJavaCompilerSettings::Clone() const {
  // Fields are copied one by one: a property added to this class must be added here too, or a
  // clone silently loses it.
  auto copy = std::make_shared<TQLBorlandJavaCompilerSettings>();
  copy->FExclude = FExclude;
  copy->FQuiet = FQuiet;
  copy->FObfuscate = FObfuscate;
  return copy;
}

// ---- adapters ----

namespace {

// The class-path separator and split rule that the JDK list and its page share.
constexpr Char kPathSeparator = kClassPathSeparator;

std::vector<String> SplitPathList(const String& list) { return SplitClassPath(list); }

// A value as one command-line argument, after one pair of enclosing quotes the user may have typed.
String Quoted(const String& path) { return ArgumentText(StripQuotes(path)); }

// Removes the file when it goes out of scope.
struct TRemoveOnExit {
  // Empty means there is nothing to delete, so the guard can be set up before the file exists. A
  // failed delete is ignored, as a destructor has no caller to tell.
  String Path;
  ~TRemoveOnExit() {
    if (Path.empty()) return;
    int error = 0;
    winfiles::DeleteFile(ToUtf8(Path), error);
  }
};

}  // namespace

String JavacArgFileQuote(StringView value) {
  // In javac's argument files a quoted value ends only at its own quote; a backslash there escapes
  // the next character, and \n, \r, \t and \f stand for the controls.
  String out = u"\"";
  // For example, C:\a "b" becomes "C:\\a \"b\"" with the outer quotes included.
  for (Char c : value) {
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case u'"': out += u"\\\""; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      case u'\f': out += u"\\f"; break;
      default: out += c;
    }
  }
  return out + u"\"";
}

std::vector<String> ExpandSourcePatterns(const std::vector<String>& sources, const String& startDir) {
  std::vector<String> expanded;
  for (const String& source : sources) {
    const std::string spec = winfiles::NormaliseSeparators(ToUtf8(source));
    const std::string folder = winfiles::ExtractDir(spec);
    // Only the name part is a pattern, as on the platform the projects come from; a wild card in
    // a folder, or a pattern that matches no file, goes on as typed and javac names it.
    if (!winfiles::HasWildcards(winfiles::ExtractName(spec)) || winfiles::HasWildcards(folder)) {
      expanded.push_back(source);
      continue;
    }
    const bool relative = !spec.starts_with('/');
    std::string where = spec;
    if (relative && !startDir.empty()) where = winfiles::NormaliseSeparators(ToUtf8(startDir)) + "/" + spec;
    std::vector<winfiles::TFindEntry> entries;
    int error = 0;
    std::vector<String> names;
    if (winfiles::FindFiles(where, winfiles::TFindOptions{}, entries, error))
      for (const winfiles::TFindEntry& entry : entries)
        if (!(entry.Attributes & winfiles::faDirectory)) names.push_back(FromUtf8(folder + entry.Name));
    // A search that failed ends up here as well as one without matches, since names is empty in
    // both cases.
    if (names.empty()) {
      expanded.push_back(source);
      continue;
    }
    // Sorted so that the command line does not depend on the order in which the folder lists its
    // files.
    std::sort(names.begin(), names.end());
    expanded.insert(expanded.end(), names.begin(), names.end());
  }
  return expanded;
}

// Walks the enum from coAssertions to coExtDirs, so an option added outside that range is not
// included. Taking out coDebugNone means that no debug kinds at all adds no -g switch here, where
// an adapter that allows it would write "-g:none".
TQLJavaCompilerOptions TQLDefaultCompilerAdapter::GetValidOptions() const {
  TQLJavaCompilerOptions all;
  for (int o = coAssertions; o <= coExtDirs; ++o) all.Include(static_cast<TQLJavaCompilerOption>(o));
  return all - TQLJavaCompilerOptions{coDebug, coDebugNone};
}

// Without coDebugOptions a partial choice of debug kinds adds no switch, though the full set still
// gives "-g".
TQLJavaCompilerOptions TQLJikesAdapter::GetValidOptions() const {
  return TQLDefaultCompilerAdapter::GetValidOptions() - TQLJavaCompilerOptions{coDebugOptions, coTarget};
}

// Throws again with the prefix in front, so that the message names the setting that could not be
// expanded.
String TQLDefaultCompilerAdapter::Expand(const String& value, const Char* prefix) {
  try {
    return Action.ExpandExpression(value, true);
  } catch (const Exception& e) {
    throw Exception(prefix + e.Message());
  }
}

String TQLDefaultCompilerAdapter::GetStartingDir() {
  try {
    return Action.ExpandExpression(Action.GetBaseDirectory(), true);
  } catch (const Exception& e) {
    throw Exception(u"Error Expanding BaseDirectory : " + e.Message());
  }
}

// Builds the text from pieces that bring their own leading blank, and trims the whole at the end.
// Adapters differ through GetValidOptions, which decides whether certain switches are written.
// Throws when the JDK is not found or a value cannot be expanded. Only a long class path goes into
// argFile, which the caller must save and pass on with "@".
String TQLDefaultCompilerAdapter::GetCommandLine(const IQLJavaCompilerSettingsPtr& settings, TStringList& argFile) {
  IQLJDKOptionsPtr options = JDKOptions();
  IJDKInfoPtr jdk = options ? options->getJDKInfoByName(Action.GetJDK()) : nullptr;
  if (!jdk) throw Exception(u"JDK : " + Action.GetJDK() + u" : not found - check JDK Settings");
  const TQLJavaCompilerOptions valid = GetValidOptions();
  String line;

  // The order is the search order: the current folder, the JDK's own entries, the action's, and
  // last the destination folder if there is one. Joining with ";" works on any platform, because
  // the split below accepts it.
  String classPath =
      Expand(u".;" + jdk->getClassPath() + u";" + Action.GetClassPath(), u"Error expanding ClassPath : ");
  const String dest = Trim(Expand(Action.GetDestDirectory(), u"Error Expanding Destination Directory : "));
  if (!dest.empty()) classPath += u";" + dest;
  // Measured on the expanded text before it is rejoined: 255 characters still go on the command
  // line, 256 go to the argument file. The two places have different quoting rules, hence a
  // different quoting function in each branch.
  const bool isLong = classPath.size() > 255;
  String joined;
  for (const String& entry : SplitPathList(classPath)) {
    if (!joined.empty()) joined += kPathSeparator;
    joined += entry;
  }
  if (isLong)
    argFile.Add(u" -classpath " + JavacArgFileQuote(joined));
  else
    line += u" -classpath " + QuoteArgument(joined);

  if (!dest.empty()) line += u" -d " + Quoted(dest);
  if (Action.GetDeprecation()) line += u" -deprecation";
  if (valid.Contains(coEncoding) && !Trim(Action.GetEncoding()).empty())
    line += u" -encoding " + Quoted(Trim(Action.GetEncoding()));
  const TJavaDebugOptions debug = Action.GetDebugOptions();
  // All three kinds give a plain "-g"; a part of them is listed, so lines and vars give
  // "-g:lines,vars".
  if (debug == TJavaDebugOptions{doSource, doLines, doVars}) {
    line += u" -g ";
  } else if (valid.Contains(coDebugOptions) && !debug.Empty()) {
    String kinds;
    const std::pair<TJavaDebugOption, const Char*> names[] = {
        {doSource, u"source"}, {doLines, u"lines"}, {doVars, u"vars"}};
    for (const auto& [kind, name] : names)
      if (debug.Contains(kind)) kinds += (kinds.empty() ? u"" : u",") + String(name);
    line += u" -g:" + kinds;
  } else if (valid.Contains(coDebugNone)) {
    line += u" -g:none";
  }
  if (Action.GetDisableWarnings()) line += u" -nowarn";
  const TJavaTarget target = Action.GetTarget();
  // A target older than the default also gets -source of the same version, since javac refuses a
  // target below its source level.
  if ((Action.GetAssertions() && TargetAllowsAssertions(target)) ||
      (target != jtDefault && target < DefaultSDKVersion()))
    line += u" -source " + JavaTargetVersion(target);
  if (valid.Contains(coTarget) && target != jtDefault) line += u" -target " + JavaTargetVersion(target);
  const String sourcePath = Trim(Expand(Action.GetSourcePath(), u"Error Expanding Source Path : "));
  if (!sourcePath.empty()) line += u" -sourcepath " + Quoted(sourcePath);
  if (Action.GetVerbose()) line += u" -verbose";
  const String bootClassPath = Trim(Expand(Action.GetBootClassPath(), u"Error expanding BootClassPath : "));
  if (!bootClassPath.empty()) line += u" -bootclasspath " + Quoted(bootClassPath);
  const String extDirs = Trim(Expand(Action.GetExtDirs(), u"Error Expanding Extension Dirs : "));
  if (!extDirs.empty()) line += u" -extdirs " + Quoted(extDirs);
  if (!Trim(Action.GetJVMOptions()).empty())
    line += u" -J" + Trim(Expand(Action.GetJVMOptions(), u"Error expanding JVM Options : "));
  // Settings may be null, for a compiler registered without a settings class.
  if (settings) line += u" " + Trim(settings->GetCommandLine());
  const String additional = Trim(Expand(Action.GetAdditionalArgs(), u"Error expanding Additional Args : "));
  if (!additional.empty()) line += u" " + additional;
  // javac has no end of its switches: a source that begins with "-" goes as "./-...".
  line += u" ";
  // Split after expansion, so one variable that holds several files gives several sources.
  const std::vector<String> sources =
      SplitCommandLine(Expand(Action.GetSourceFiles(), u"Error expanding Source Files : "));
  const bool anyPattern =
      std::any_of(sources.begin(), sources.end(), [](const String& s) { return winfiles::HasWildcards(ToUtf8(s)); });
  // The base directory can fail to expand, so it is asked for here only when a pattern needs it.
  const String startDir = anyPattern ? GetStartingDir() : String();
  for (const String& source : ExpandSourcePatterns(sources, startDir)) line += u" " + ArgumentText(OperandPath(source));
  return Trim(line);
}

bool TQLDefaultCompilerAdapter::Execute(const IQLJavaCompilerSettingsPtr& settings, TStringList& output,
                                        const TQLEventPtr& stop) {
  // True means exit code 0. Errors from building the command line or expanding the JDK folder are
  // thrown to the caller; from the try block on, they become lines in output and a false result.
  TStringList argFile;
  String commandLine = GetCommandLine(settings, argFile);
  IQLJDKOptionsPtr options = JDKOptions();
  IJDKInfoPtr jdk = options ? options->getJDKInfoByName(Action.GetJDK()) : nullptr;
  if (!jdk) {
    output.Add(u"Could not get JDK info for : " + Action.GetJDK());
    return false;
  }
  const String program = Expand(jdk->getJDKDir() + u"/" + CompilerExe(), u"Error expanding JDKDir : ");
  // Declared outside the try block, so the argument file lasts until the compiler has ended and is
  // deleted on each way out.
  TRemoveOnExit argFileGuard;
  try {
    if (!Trim(argFile.Text()).empty()) {
      // The guard gets the path before the file is saved, so a file left half written is deleted
      // too.
      argFileGuard.Path = TFileInfo::GetTemporaryFileName(u"qlt", String());
      if (argFileGuard.Path.empty()) throw Exception(u"Cannot create a temporary argument file");
      argFile.SaveToFile(argFileGuard.Path, TEncoding::Default());
      commandLine += u" @" + argFileGuard.Path;
    }
    output.Add(u"Using compiler : " + program);
    output.Add(u"  with command line  : " + commandLine);
    // Kept aside because output is cleared before the process fills it; the header goes back in as
    // the first entry once the run is over.
    const String header = output.Text();
    const String startDir = GetStartingDir();
    IProcessPtr process = TProcess::NewProcess();
    process->SetExecutable(program);
    process->SetParams(commandLine);
    process->SetStartDir(startDir);
    process->SetHideWindow(true);
    process->SetWaitForCompletion(true);
    process->SetRedirectStdOut(true);
    process->SetRedirectStdErr(true);
    if (stop) process->SetTerminateEvent(stop);
    output.Clear();
    uint32_t exitCode;
    try {
      exitCode = process->Execute(output);
    } catch (const Exception& e) {
      output.Add(Format(u"Failed to execute program. Error : %s", e.Message()));
      // A start that failed may leave a last return of 0, which would pass for success, so 1 is
      // used instead.
      exitCode = process->GetLastReturn() ? process->GetLastReturn() : 1;
    }
    if (const int signal = process->GetTermSignal()) output.Add(KilledBySignalText(program, signal));
    // Checked after the run and whatever its result: once the stop event is set, the process's own
    // exit code is replaced.
    if (stop && stop->IsSet()) {
      exitCode = kProcessInitialTerminateCode;
      output.Add(u"Process Terminated!");
    }
    output.Insert(0, TrimRight(header));
    return exitCode == 0;
  } catch (const Exception& e) {
    output.Add(u"An error occurred while running the compiler");
    output.Add(e.Message());
    return false;
  }
}

// ---- the registry ----

void TQLJavaCompilerFactory::RegisterCompiler(TQLJavaCompilerAdapterClass adapter,
                                              TQLJavaCompilerSettingsClass settings, TFrameClass settingsPage) {
  // Names match without regard to case. Registering a known name replaces its definition but keeps
  // its place and its first spelling; the place matters, as it sets the order of the name list and
  // of the prefix search in CreateCompilerAdapter.
  const String name = adapter->CompilerName();
  const TQLJavaCompilerDef def{adapter, settings, settingsPage};
  for (auto& [filed, existing] : FDefs)
    if (SameText(filed, name)) {
      existing = def;
      return;
    }
  FDefs.emplace_back(name, def);
}

void TQLJavaCompilerFactory::GetCompilerNames(TStringList& list) const {
  list.Clear();
  for (const auto& def : FDefs) list.Add(def.first);
}

// The result points into the registry, so use it before anything else is registered. Null when the
// name is unknown.
const TQLJavaCompilerDef* TQLJavaCompilerFactory::Find(const String& name) const {
  for (const auto& [filed, def] : FDefs)
    if (SameText(filed, name)) return &def;
  return nullptr;
}

TQLJavaCompilerAdapterPtr TQLJavaCompilerFactory::CreateCompilerAdapter(const String& name,
                                                                        TCustomJavaCompilerAction& action) const {
  // An exact name wins. Otherwise the first filed name that the given one begins with is taken: if
  // "Jikes" is filed, "Jikes 1.2" finds it. Unlike Find, this second search minds the case.
  const TQLJavaCompilerDef* def = Find(name);
  if (!def)
    for (const auto& [filed, candidate] : FDefs)
      if (name.starts_with(filed)) {
        def = &candidate;
        break;
      }
  if (!def || !def->AdapterClass) return nullptr;
  return def->AdapterClass->Create(action);
}

IQLJavaCompilerSettingsPtr TQLJavaCompilerFactory::CreateCompilerSettings(const String& name) const {
  // There is no prefix search here, so a name that gets an adapter by its beginning gets null
  // settings.
  const TQLJavaCompilerDef* def = Find(name);
  return def && def->SettingsClass ? def->SettingsClass->Create() : nullptr;
}

// Searches by the settings' class name and not by the compiler's. If two compilers share a
// settings class, the page of the one filed first is returned.
TFrameClass TQLJavaCompilerFactory::GetSettingsPageClass(const String& settingsClassName) const {
  for (const auto& def : FDefs)
    if (def.second.SettingsClass && def.second.SettingsClass->Info->ClassName() == settingsClassName)
      return def.second.SettingsPageClass;
  return nullptr;
}

namespace {
// The slot is created on first use, so it is ready even if registration runs during static
// initialisation of another source file.
std::unique_ptr<TQLJavaCompilerFactory>& FactorySlot() {
  static std::unique_ptr<TQLJavaCompilerFactory> factory;
  return factory;
}
}  // namespace

IQLJavaCompilerFactory& QLJavaCompilerFactory() {
  if (!FactorySlot()) FactorySlot() = std::make_unique<TQLJavaCompilerFactory>();
  return *FactorySlot();
}

// References from QLJavaCompilerFactory() are dead after this. A later call makes a new, empty
// factory, and the compilers have to be registered again.
void ReleaseJavaCompilerFactory() { FactorySlot().reset(); }

// Strips the indentation and Ant's "[javac] " mark first, so that "error: " and "warning: " can be
// tested at the start of the text; messages with a file position are found by ": error: " or ":
// warning: ". Errors are tested first, so a line with both forms counts as an error.
TStatusTag JavacLineStatus(StringView line) {
  const size_t start = line.find_first_not_of(u" \t");
  if (start == StringView::npos) return TStatusTag::Information;
  StringView rest = line.substr(start);
  if (rest.substr(0, 8) == u"[javac] ") rest = rest.substr(8);
  if (rest.substr(0, 7) == u"error: " || rest.find(u": error: ") != StringView::npos) return TStatusTag::Error;
  if (rest.substr(0, 9) == u"warning: " || rest.find(u": warning: ") != StringView::npos) return TStatusTag::Warning;
  return TStatusTag::Information;
}

}  // namespace ql::javapack
