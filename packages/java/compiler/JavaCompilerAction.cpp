// The Java compiler action.
#include "packages/java/compiler/JavaCompilerAction.h"

#include "core/appservices/options/SettingHint.h"
#include "core/interfaces/Validation.h"
#include "packages/java/jdk/JDKOptions.h"
#include "platform/rtl/SysUtils.h"

namespace ql::javapack {

// An action that compiles Java sources with the JDK named in its JDK property. The constructor
// takes the default JDK and creates settings for its compiler type, and Loaded matches them again
// to the JDK list of this machine. Execute looks the JDK up by name, asks the factory for that
// compiler type's adapter and runs it with the settings object. A run shares one stop event with
// TerminateAction, which may be called from another thread, so FStop is touched only under
// FStopLock.
QL_DEFINE_CLASS(TCustomJavaCompilerAction, TQLAction) {
  using T = TCustomJavaCompilerAction;
  b.String(u"BaseDirectory", &T::GetBaseDirectory, &T::SetBaseDirectory);
  // The defaults given here repeat the field initialisers in the header (assertions on, target
  // jt14, source and line debug information and so on). Change both together.
  b.Bool(u"Assertions", &T::GetAssertions, &T::SetAssertions).Default(true);
  b.String(u"ClassPath", &T::GetClassPath, &T::SetClassPath);
  b.Bool(u"DisableWarnings", &T::GetDisableWarnings, &T::SetDisableWarnings).Default(true);
  b.String(u"DestDirectory", &T::GetDestDirectory, &T::SetDestDirectory);
  b.String(u"SourcePath", &T::GetSourcePath, &T::SetSourcePath);
  b.String(u"Encoding", &T::GetEncoding, &T::SetEncoding);
  b.String(u"JVMOptions", &T::GetJVMOptions, &T::SetJVMOptions);
  b.Bool(u"Verbose", &T::GetVerbose, &T::SetVerbose).Default(false);
  b.Bool(u"Deprecation", &T::GetDeprecation, &T::SetDeprecation).Default(false);
  b.String(u"BootClassPath", &T::GetBootClassPath, &T::SetBootClassPath);
  b.String(u"ExtDirs", &T::GetExtDirs, &T::SetExtDirs);
  b.Set<TJavaDebugOption>(u"DebugOptions", u"TJavaDebugOptions", &T::GetDebugOptions, &T::SetDebugOptions)
      .Default(static_cast<int64_t>(TJavaDebugOptions{doSource, doLines}.ToBits()));
  b.String(u"AdditionalArgs", &T::GetAdditionalArgs, &T::SetAdditionalArgs);
  b.String(u"SourceFiles", &T::GetSourceFiles, &T::SetSourceFiles);
  b.Enum<TJavaTarget>(u"Target", &T::GetTarget, &T::SetTarget).Default(jt14);
  b.String(u"JDK", &T::GetJDK, &T::SetJDK);
  b.String(u"CompilerType", &T::GetCompilerType, &T::SetCompilerType);
  // Not stored as a property: the settings object travels as a child, through GetChildren and
  // AddChildObject.
  b.Object(u"CompilerSettings", u"IQLJavaCompilerSettings", &T::CompilerSettingsObject).NoSerialize();
}

QL_DEFINE_CLASS(TQLJavaCompilerAction, TCustomJavaCompilerAction) { b.SerializeAs(u"action.java.compile"); }

const TQLActionTypeInfo& TQLJavaCompilerAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Java Compiler", u"", false};
  return info;
}

// Asking for the default JDK can mark the first list entry as default, so creating an action may
// change that flag. With no options page or an empty list, the JDK name stays empty, there are no
// settings, and Validate reports the missing JDK.
TCustomJavaCompilerAction::TCustomJavaCompilerAction() {
  SetCanTerminate(true);
  IQLJDKOptionsPtr options = JDKOptions();
  IJDKInfoPtr jdk = options ? options->getDefaultJDK() : nullptr;
  if (!jdk) return;
  FJDK = jdk->getName();
  MakeSettingsFor(jdk->GetCompilerType());
}

// The previous settings object is dropped together with its values, which is why Loaded compares
// the compiler types before calling this.
void TCustomJavaCompilerAction::MakeSettingsFor(const String& compilerType) {
  FCompilerType = compilerType;
  FCompilerSettings = QLJavaCompilerFactory().CreateCompilerSettings(compilerType);
}

// SetAssertions checks the target and this checks the assertions, so the two may be set in either
// order and a target without assertions still ends with FAssertions false. The clearing is
// one-way: going back to a target that allows them does not turn them on again.
void TCustomJavaCompilerAction::SetTarget(TJavaTarget value) {
  FTarget = value;
  if (!TargetAllowsAssertions(value)) FAssertions = false;
}

std::shared_ptr<TObject> TCustomJavaCompilerAction::CompilerSettingsObject() const {
  if (!FCompilerSettings) return nullptr;
  // The aliasing constructor shares ownership with FCompilerSettings while pointing at its
  // TObject. Building a separate shared_ptr from GetImpl() would give the object a second owner
  // and delete it twice.
  return std::shared_ptr<TObject>(FCompilerSettings, FCompilerSettings->GetImpl());
}

void TCustomJavaCompilerAction::GetChildren(const TSerializeChildProc& proc) {
  TQLAction::GetChildren(proc);
  if (FCompilerSettings) proc(FCompilerSettings);
}

// A settings child replaces the object the constructor made, so stored settings win over fresh
// ones; any other child is left to the base class.
void TCustomJavaCompilerAction::AddChildObject(const ISerializablePtr& child) {
  if (auto settings = std::dynamic_pointer_cast<IQLJavaCompilerSettings>(child)) {
    FCompilerSettings = settings;
    return;
  }
  TQLAction::AddChildObject(child);
}

void TCustomJavaCompilerAction::Loaded() {
  TQLAction::Loaded();
  IQLJDKOptionsPtr options = JDKOptions();
  if (!options || options->getJDKCount() == 0) {
    // An empty name makes Validate report that no JDK is specified, instead of leaving a name that
    // cannot be found.
    FJDK.clear();
    FCompilerSettings.reset();
    return;
  }
  // An unknown name borrows the default JDK's compiler type for the settings, but FJDK keeps its
  // text and Execute looks up just that name. Loaded settings survive when the types agree; if
  // FCompilerType is "Sun Javac 1.8" and the JDK says "Oracle Javac 1.8", new ones replace them.
  IJDKInfoPtr jdk = options->getJDKInfoByName(FJDK);
  if (!jdk) jdk = options->getDefaultJDK();
  if (jdk && jdk->GetCompilerType() != FCompilerType) MakeSettingsFor(jdk->GetCompilerType());
}

bool TCustomJavaCompilerAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // Only the presence of a name is checked; whether the list still has such a JDK is found out in
  // Execute.
  if (!FJDK.empty()) return true;
  error->AddError(u"JDK",
                  WithOptionSettingHint<TQLJDKOptions>(u"A JDK has not been specified",
                                                       u"Name0, Home0 and CompilerType0 (one numbered set per JDK)"),
                  nullptr);
  return false;
}

void TCustomJavaCompilerAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  for (const Char* name : {u"CompilerSettings", u"DebugOptions", u"JDK", u"CompilerType"}) props.Add(name);
}

void TCustomJavaCompilerAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  // Order matters: each bracketed heading must stay in front of the Name=Caption lines that belong
  // to it.
  for (const Char* line : {u"[Compiler Options]",
                           u"DisableWarnings=Disable Warnings",
                           u"Deprication=Deprication",
                           u"Assertions=Assertions",
                           u"Verbose=Verbose",
                           u"Encoding=Encoding",
                           u"[Paths]",
                           u"ClassPath=Class Path",
                           u"SourcePath=Source Path",
                           u"[Addtional Options]",
                           u"JVMOptions=JVM Options",
                           u"AdditionalArgs=Additional Arguments",
                           u"[Cross Compiling]",
                           u"BootClassPath=Boot Class Path",
                           u"ExtDirs=Extension Directories",
                           u"Target=Target JVM",
                           u"[Project]",
                           u"SourceFiles=Source Files",
                           u"DestDirectory=Destination Directory",
                           u"BaseDirectory=Base Directory"})
    alias.Add(line);
}

void TCustomJavaCompilerAction::TerminateAction() {
  {
    // The lock keeps Execute from resetting FStop between the test and the call. Outside a run
    // FStop is null and only the base class acts.
    std::lock_guard lock(FStopLock);
    if (FStop) FStop->SetEvent();
  }
  TQLAction::TerminateAction();
}

bool TCustomJavaCompilerAction::Execute() {
  IQLJDKOptionsPtr options = JDKOptions();
  IJDKInfoPtr jdk = options ? options->getJDKInfoByName(FJDK) : nullptr;
  if (!jdk) {
    LogError(
        WithOptionSettingHint<TQLJDKOptions>(u"JDK Configuration : " + FJDK + u" was not found. Check JDK settings",
                                             u"Name0, Home0 and CompilerType0 (one numbered set per JDK)"));
    return false;
  }
  // The adapter follows the compiler type the JDK has now, not the action's own FCompilerType.
  TQLJavaCompilerAdapterPtr adapter = QLJavaCompilerFactory().CreateCompilerAdapter(jdk->GetCompilerType(), *this);
  if (!adapter) {
    LogError(u"Compiler Adapter for : " + jdk->GetCompilerType() + u" was not found. Check JDK settings");
    return false;
  }
  // The compiler type names an adapter, not the JDK: what runs is the JDK's own program.
  LogInfo(u"Using Compiler : " + jdk->GetCompilerType() + u" (" + jdk->getJDKDir() + u"/" + adapter->CompilerExe() +
          u" of " + jdk->getName() + u")");
  // Each run gets a new event, so a signal meant for an earlier run cannot stop this one.
  TQLEventPtr stop = std::make_shared<TQLEvent>();
  {
    std::lock_guard lock(FStopLock);
    FStop = stop;
  }
  // Clears FStop on every way out from here, including the return in the catch block.
  struct TClear {
    TCustomJavaCompilerAction& Self;
    ~TClear() {
      std::lock_guard lock(Self.FStopLock);
      Self.FStop.reset();
    }
  } clear{*this};
  // A request that came before FStop was set had no event to signal, so an action already marked
  // as terminated sets it here.
  if (GetTerminated()) stop->SetEvent();
  TStringList output;
  bool result;
  try {
    result = adapter->Execute(FCompilerSettings, output, stop);
  } catch (const Exception& e) {
    LogError(e.Message());
    return false;
  }
  // One message, as the log keeps it; the compiler's error and warning lines travel with it.
  const String text = output.Text();
  // A named object, so that it still exists while LogInfo runs; it has to be declared before that
  // call.
  const TRecognisedOutputScope recognised(text, RecogniseLines(text, JavacLineStatus));
  LogInfo(text);
  return result;
}

}  // namespace ql::javapack
