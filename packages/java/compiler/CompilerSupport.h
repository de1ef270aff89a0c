// The Java compiler adapters: the registry that finds one by compiler type, the javac-style command
// line they build from a compile action, the run of the compiler, and the compiler-specific
// settings that travel with an action as its child object.
// Thread-safety: the registry is filled while the package registers and read afterwards; an
// adapter lives for one run on the action's thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/EnumSet.h"
#include "core/actions/ExecuteBaseAction.h"
#include "core/serialization/Common.h"
#include "platform/vcl/Controls.h"

namespace ql::javapack {

class TCustomJavaCompilerAction;

QL_ENUM(TQLJavaCompilerOption, coAssertions, coClassPath, coDebug, coDebugNone, coDebugOptions, coWarnings,
        coSourcePath, coEncoding, coJVMOptions, coVerbose, coDeprecation, coTarget, coBootClassPath, coExtDirs)
using TQLJavaCompilerOptions = TEnumSet<TQLJavaCompilerOption>;

QL_ENUM(TJavaTarget, jtDefault, jt11, jt12, jt13, jt14, jt15, jt16, jt17, jt18)
// "1.1" to "1.8"; empty for jtDefault.
String JavaTargetVersion(TJavaTarget target);
// Assertions need target 1.4 or later: the action drops them below it and the page disables them.
constexpr bool TargetAllowsAssertions(TJavaTarget target) { return target >= jt14; }

// Class paths. A stored list separates its entries with ";" (written on Windows) or ":" (this
// platform's separator); the JDK list, its page and the compiler all read and write them so.
inline constexpr Char kClassPathSeparator = u':';
// The entries, split at either separator, empty ones dropped.
std::vector<String> SplitClassPath(const String& list);
// The entries joined with kClassPathSeparator, each written with '/'.
String JoinClassPath(const std::vector<String>& entries);

QL_ENUM(TJavaDebugOption, doSource, doLines, doVars)
using TJavaDebugOptions = TEnumSet<TJavaDebugOption>;

// ---- settings ----

class TQLJavaCompilerSettings;

class IQLJavaCompilerSettings : public virtual ISerializable {
 public:
  // The compiler's own switches, each with a leading blank.
  virtual String GetCommandLine() const = 0;
  virtual std::shared_ptr<IQLJavaCompilerSettings> Clone() const = 0;
  virtual TQLJavaCompilerSettings* GetImpl() = 0;
};
using IQLJavaCompilerSettingsPtr = std::shared_ptr<IQLJavaCompilerSettings>;

class TQLJavaCompilerSettings : public TSerializableObject, public IQLJavaCompilerSettings {
  QL_CLASS(TQLJavaCompilerSettings)
 public:
  TQLJavaCompilerSettings* GetImpl() override { return this; }
};

class TQLJikesCompilerSettings final : public TQLJavaCompilerSettings {
  QL_CLASS(TQLJikesCompilerSettings)
 public:
  String GetCommandLine() const override;
  IQLJavaCompilerSettingsPtr Clone() const override;

#define QL_JIKES_BOOL(Name)                  \
  bool Get##Name() const { return F##Name; } \
  void Set##Name(bool value) { F##Name = value; }
  QL_JIKES_BOOL(NoLineNumberTable)
  QL_JIKES_BOOL(IncrementalMode)
  QL_JIKES_BOOL(NoByteCodeCompiler)
  QL_JIKES_BOOL(EmacErrorReporting)
  QL_JIKES_BOOL(ListErrorsInEmacsFormat)
  QL_JIKES_BOOL(FullDependancyNoZip)
  QL_JIKES_BOOL(GenerateMakeFileDependancies)
  QL_JIKES_BOOL(Pedantic)
  QL_JIKES_BOOL(FullDependancyInclZip)
  QL_JIKES_BOOL(CautionsAsErrors)
  QL_JIKES_BOOL(DoNotDiscardComments)
#undef QL_JIKES_BOOL
  String GetDependancyReportFile() const { return FDependancyReportFile; }
  void SetDependancyReportFile(const String& value) { FDependancyReportFile = value; }
  String GetKeyWordMap() const { return FKeyWordMap; }
  void SetKeyWordMap(const String& value) { FKeyWordMap = value; }
  int GetTabValue() const { return FTabValue; }
  void SetTabValue(int value) { FTabValue = value; }

 private:
  bool FNoLineNumberTable = false, FIncrementalMode = false, FNoByteCodeCompiler = false, FEmacErrorReporting = false,
       FListErrorsInEmacsFormat = false, FFullDependancyNoZip = false, FGenerateMakeFileDependancies = false,
       FPedantic = false, FFullDependancyInclZip = false, FCautionsAsErrors = false, FDoNotDiscardComments = false;
  String FDependancyReportFile, FKeyWordMap;
  int FTabValue = -1;
};

class TQLBorlandJavaCompilerSettings final : public TQLJavaCompilerSettings {
  QL_CLASS(TQLBorlandJavaCompilerSettings)
 public:
  String GetCommandLine() const override;
  IQLJavaCompilerSettingsPtr Clone() const override;
  String GetExclude() const { return FExclude; }
  void SetExclude(const String& value) { FExclude = value; }
  bool GetQuiet() const { return FQuiet; }
  void SetQuiet(bool value) { FQuiet = value; }
  bool GetObfuscate() const { return FObfuscate; }
  void SetObfuscate(bool value) { FObfuscate = value; }

 private:
  String FExclude;
  bool FQuiet = false, FObfuscate = false;
};

// A value in javac's argument-file syntax: in double quotes, with backslashes, quotes and control
// characters escaped, so that javac reads it back as one argument, unchanged.
String JavacArgFileQuote(StringView value);
// The source operands with each pattern ("*.java", "src/A*.java") replaced by the files of its
// folder that it matches, sorted by name; a relative pattern is looked up below `startDir` (empty:
// the current folder) and its matches keep the folder as typed. Anything else stays as it is.
std::vector<String> ExpandSourcePatterns(const std::vector<String>& sources, const String& startDir);
// What a line of javac's output stands for: its "file:line: error: ..." and "error: ..." lines
// are errors, the same with "warning:" warnings (also as Ant echoes them, after "[javac]").
TStatusTag JavacLineStatus(StringView line);

// ---- adapters ----

// The javac family's command line and run; each adapter names its compiler and its program.
class TQLDefaultCompilerAdapter {
 public:
  explicit TQLDefaultCompilerAdapter(TCustomJavaCompilerAction& action) : Action(action) {}
  virtual ~TQLDefaultCompilerAdapter() = default;

  virtual TJavaTarget DefaultSDKVersion() const { return jtDefault; }
  // Builds the command line, runs the compiler and fills output with the header lines and what the
  // compiler printed. Raises for a missing JDK and failed expansions of the command line.
  virtual bool Execute(const IQLJavaCompilerSettingsPtr& settings, TStringList& output, const TQLEventPtr& stop);
  // Lines meant for the argument file go to argFile. Raises as Execute does.
  virtual String GetCommandLine(const IQLJavaCompilerSettingsPtr& settings, TStringList& argFile);
  virtual String GetStartingDir();
  // Below the JDK's home folder.
  virtual String CompilerExe() const = 0;
  virtual TQLJavaCompilerOptions GetValidOptions() const;

  TCustomJavaCompilerAction& Action;

 private:
  String Expand(const String& value, const Char* prefix);
};
using TQLJavaCompilerAdapterPtr = std::unique_ptr<TQLDefaultCompilerAdapter>;

// What the registry keeps of an adapter class: its name and how one is made.
struct TQLJavaCompilerAdapterClassInfo {
  String (*CompilerName)();
  TQLJavaCompilerAdapterPtr (*Create)(TCustomJavaCompilerAction&);
};
using TQLJavaCompilerAdapterClass = const TQLJavaCompilerAdapterClassInfo*;
template <class A>
TQLJavaCompilerAdapterClass AdapterClassOf() {
  static const TQLJavaCompilerAdapterClassInfo info{
      &A::CompilerName,
      [](TCustomJavaCompilerAction& a) -> TQLJavaCompilerAdapterPtr { return std::make_unique<A>(a); }};
  return &info;
}

struct TQLJavaCompilerSettingsClassInfo {
  const TClassInfo* Info;
  IQLJavaCompilerSettingsPtr (*Create)();
};
using TQLJavaCompilerSettingsClass = const TQLJavaCompilerSettingsClassInfo*;
template <class S>
TQLJavaCompilerSettingsClass SettingsClassOf() {
  static const TQLJavaCompilerSettingsClassInfo info{
      &S::StaticClassInfo(), []() -> IQLJavaCompilerSettingsPtr { return std::make_shared<S>(); }};
  return &info;
}

#define QL_JAVAC_ADAPTER(Class, Base, Name, Exe, Sdk)              \
  class Class : public Base {                                      \
   public:                                                         \
    using Base::Base;                                              \
    static String CompilerName() { return Name; }                  \
    String CompilerExe() const override { return Exe; }            \
    TJavaTarget DefaultSDKVersion() const override { return Sdk; } \
  };

// The programs carry no ".exe" here; the JDK's javac is bin/javac.
class TQLJavac12Adapter : public TQLDefaultCompilerAdapter {
 public:
  using TQLDefaultCompilerAdapter::TQLDefaultCompilerAdapter;
  static String CompilerName() { return u"Sun Javac 1.2"; }
  String CompilerExe() const override { return u"bin/javac"; }
};
QL_JAVAC_ADAPTER(TQLJavac13Adapter, TQLJavac12Adapter, u"Sun Javac 1.3", u"bin/javac", jtDefault)
QL_JAVAC_ADAPTER(TQLJavac14Adapter, TQLJavac13Adapter, u"Sun Javac 1.4", u"bin/javac", jtDefault)
QL_JAVAC_ADAPTER(TQLJavac15Adapter, TQLJavac14Adapter, u"Sun Javac 1.5", u"bin/javac", jt15)
QL_JAVAC_ADAPTER(TQLJavac16Adapter, TQLJavac15Adapter, u"Sun Javac 1.6", u"bin/javac", jt16)
QL_JAVAC_ADAPTER(TQLJavac17Adapter, TQLJavac16Adapter, u"Sun Javac 1.7", u"bin/javac", jt17)
QL_JAVAC_ADAPTER(TQLJavac18Adapter, TQLJavac17Adapter, u"Oracle Javac 1.8", u"bin/javac", jt18)
QL_JAVAC_ADAPTER(TQLSymantecAdapter, TQLDefaultCompilerAdapter, u"Symantec Java Compiler", u"sj", jtDefault)
QL_JAVAC_ADAPTER(TQLBorlandJavaCompilerAdapter, TQLJavac12Adapter, u"Borland Java Compiler", u"bin/bcj", jtDefault)
#undef QL_JAVAC_ADAPTER

class TQLJikesAdapter final : public TQLJavac12Adapter {
 public:
  using TQLJavac12Adapter::TQLJavac12Adapter;
  static String CompilerName() { return u"Jikes"; }
  String CompilerExe() const override { return u"jikes"; }
  TQLJavaCompilerOptions GetValidOptions() const override;
};

// ---- the registry ----

struct TQLJavaCompilerDef {
  TQLJavaCompilerAdapterClass AdapterClass = nullptr;
  TQLJavaCompilerSettingsClass SettingsClass = nullptr;
  TFrameClass SettingsPageClass = nullptr;
};

class IQLJavaCompilerFactory {
 public:
  virtual ~IQLJavaCompilerFactory() = default;
  // A name filed before keeps its place and gets the new classes.
  virtual void RegisterCompiler(TQLJavaCompilerAdapterClass adapter, TQLJavaCompilerSettingsClass settings,
                                TFrameClass settingsPage) = 0;
  virtual void GetCompilerNames(TStringList& list) const = 0;
  // By name ignoring case, else the first filed name the given one begins with (case-sensitive).
  virtual TQLJavaCompilerAdapterPtr CreateCompilerAdapter(const String& name,
                                                          TCustomJavaCompilerAction& action) const = 0;
  // By name ignoring case, no prefix search; nullptr without a settings class.
  virtual IQLJavaCompilerSettingsPtr CreateCompilerSettings(const String& name) const = 0;
  virtual TFrameClass GetSettingsPageClass(const String& settingsClassName) const = 0;
};

class TQLJavaCompilerFactory final : public IQLJavaCompilerFactory {
 public:
  void RegisterCompiler(TQLJavaCompilerAdapterClass adapter, TQLJavaCompilerSettingsClass settings,
                        TFrameClass settingsPage) override;
  void GetCompilerNames(TStringList& list) const override;
  TQLJavaCompilerAdapterPtr CreateCompilerAdapter(const String& name, TCustomJavaCompilerAction& action) const override;
  IQLJavaCompilerSettingsPtr CreateCompilerSettings(const String& name) const override;
  TFrameClass GetSettingsPageClass(const String& settingsClassName) const override;

 private:
  const TQLJavaCompilerDef* Find(const String& name) const;
  std::vector<std::pair<String, TQLJavaCompilerDef>> FDefs;
};

// The one registry, made on first use.
IQLJavaCompilerFactory& QLJavaCompilerFactory();
// Drops it, at the package's unloading.
void ReleaseJavaCompilerFactory();

}  // namespace ql::javapack
