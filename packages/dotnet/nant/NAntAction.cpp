// The NAnt build action and its option.
#include "packages/dotnet/nant/NAntAction.h"

#include "core/appservices/options/SettingHint.h"
#include "core/appservices/options/Def.h"
#include "core/foundation/VersionInfo.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::dotnetpack {

// ---- the option -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLNAntOptions, TQLOptionsObject) {
  b.String(u"NAntLocation", &TQLNAntOptions::GetNAntLocation, &TQLNAntOptions::SetNAntLocation);
}

TQLOptionsObjectClassRef TQLNAntOptions::GetClass() const { return OptionsClassOf<TQLNAntOptions>(); }

void TQLNAntOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  // Sets the field directly, so loading does not go through Change as SetNAntLocation does. The
  // key must stay the same as in SaveOptions.
  FNAntLocation = reader->ReadString(u"NAntLocation", String());
}

void TQLNAntOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteString(u"NAntLocation", FNAntLocation);
}

// Null when the object is absent or does not implement the interface; the callers here test for
// that before use.
std::shared_ptr<IQLNAntOptions> NAntOptions() {
  return std::dynamic_pointer_cast<IQLNAntOptions>(
      OptionsService()->GetOptionsObject(TQLNAntOptions::GetCategory(), TQLNAntOptions::GetName()));
}

bool IsNewNAnt(const String& path) {
  const TVersionRec version = TVersionInfo::GetVersion(path);
  if (version.FileVersion.empty()) return false;
  // Major and minor read as one decimal number, as the runner's own releases count (0.85, 0.9).
  double number = 0;
  try {
    // As decimals 0.9 is above 0.85, though its minor number 9 is below 85; comparing the parts
    // separately would call 0.9 older.
    number = std::stod(ToUtf8(IntToStr(version.MajorVersion) + u"." + IntToStr(version.MinorVersion)));
  } catch (const std::exception&) {
    return false;
  }
  return number >= 0.85;
}

// ---- the action -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TNAntAction, TQLExecuteAbstractAction) {
  using T = TNAntAction;
  b.SerializeAs(u"action.nant.execute");
  b.String(u"BuildFile", &T::FBuildFile);
  b.Strings(u"Properties", &T::GetProperties);
  b.String(u"PropFile", &T::FPropFile);
  // The default repeats the field's initial value in the header; change the two together. The same
  // holds for IndentLevel.
  b.Enum<TNAntLogLevel>(u"LogLevel", &T::FLogLevel).Default(nant::llNormal);
  b.Bool(u"OutputToLog", &T::FOutputToLog);
  b.String(u"LogFile", &T::FLogFile);
  b.String(u"Targets", &T::FTargets);
  b.Enum<TNAntIndent>(u"IndentLevel", &T::FIndentLevel).Default(nant::iDefault);
  b.Bool(u"NoLogo", &T::FNoLogo);
  b.String(u"Framework", &T::FFramework);
}

const TQLActionTypeInfo& TNAntAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"NAnt Project", u"", false};
  return info;
}

TNAntAction::TNAntAction() {
  FRedirectStdErr = true;
  FLiveCapture = true;
}

// Goes on after a failure, so that one pass reports every problem. The build file is only tested
// for being set; whether it exists is known after expansion, in GetCommandLine.
bool TNAntAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = TQLExecuteAbstractAction::Validate(error);
  const auto options = NAntOptions();
  if (!options || options->GetNAntLocation().empty()) {
    error->AddError(u"NAnt Options",
                    WithOptionSettingHint<TQLNAntOptions>(u"Path to nant.exe not defined", u"NAntLocation"), nullptr);
    ok = false;
  }
  if (FBuildFile.empty()) {
    error->AddError(u"Build File", u"Build file has not been set", nullptr);
    ok = false;
  }
  return ok;
}

String TNAntAction::GetExecutable() {
  const auto options = NAntOptions();
  return options ? ExpandExpression(options->GetNAntLocation(), true) : String();
}

// The folder of the expanded build file, its final separator kept: "C:\src\app.build" gives
// "C:\src\". If expansion fails, or the result is empty or has no folder part, the base class
// decides.
String TNAntAction::GetStartingDir(const String& executable) {
  String file;
  if (!TryExpandExpression(u"Starting Dir", FBuildFile, file, false) || file.empty())
    return TQLExecuteAbstractAction::GetStartingDir(executable);
  const size_t slash = file.find_last_of(u"/\\");
  return slash == String::npos ? TQLExecuteAbstractAction::GetStartingDir(executable) : file.substr(0, slash + 1);
}

// Returns false at the first value that cannot be expanded or used, by which time the builder may
// already hold some arguments. `value` is reused from step to step, so each one must be added
// before the next expansion.
bool TNAntAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // The switches below carry their own colon, so nothing may come between switch and value.
  builder->SetDefValueSep(String());
  const String nant = GetExecutable();
  if (!winfiles::FileExists(ToUtf8(nant))) {
    LogError(WithOptionSettingHint<TQLNAntOptions>(u"[" + nant + u"] not found, check location in Options",
                                                   u"NAntLocation"));
    return false;
  }
  const bool isNew = IsNewNAnt(nant);
  // Indexed by TNAntLogLevel, so the order must follow the enum. The null entry is llNormal, which
  // needs no switch.
  static const Char* const kLevels[] = {u"-quiet", nullptr, u"-verbose", u"-debug"};
  if (const Char* level = kLevels[FLogLevel]) builder->AddArgument(level, String(), TQuoted::qtNone);
  String value;
  if (!TryExpandExpression(u"Build File", FBuildFile, value, true)) return false;
  if (!winfiles::FileExists(ToUtf8(value))) {
    LogError(u"Build file does not exist : " + value);
    return false;
  }
  builder->AddArgument(u"-buildfile:", value, TQuoted::qtDouble);
  if (!TryExpandExpression(u"Target Framework", FFramework, value, false)) return false;
  // The name of the switch depends on the release: 0.85 and newer get the first, older ones the
  // second.
  if (!value.empty())
    builder->AddArgument(isNew ? u"-targetframework:" : u"-defaultframework:", value, TQuoted::qtDouble);
  for (int i = 0; i < FProperties.Count(); ++i) {
    // Only the first "=" separates, and an entry without one is all name. "Config=Release" becomes
    // -D:Config=Release.
    const size_t equals = FProperties[i].find(u'=');
    const String rawName = equals == String::npos ? FProperties[i] : FProperties[i].substr(0, equals);
    // Skips blank entries and those like "=x", which have no name to define.
    if (Trim(rawName).empty()) continue;
    String name;
    // The value is looked up under the raw name, since the list holds names unexpanded; the
    // expanded name goes only into the argument.
    if (!TryExpandExpression(u"Property", rawName, name, true) ||
        !TryExpandExpression(u"Value", FProperties.Values(rawName), value, true))
      return false;
    // One argument whatever it holds: quoted when a blank or a quote would split it.
    builder->AddArgument(String(), u"-D:" + name + u"=" + value, TQuoted::qtAutoDouble);
  }
  if (FOutputToLog) {
    if (!TryExpandExpression(u"Logfile", FLogFile, value, true)) return false;
    builder->AddArgument(u"-logfile:", value, TQuoted::qtDouble);
  }
  if (FNoLogo) builder->AddArgument(u"-nologo", String(), TQuoted::qtNone);
  // iDefault comes first in the enum and means no switch, so the level is the enum value less one:
  // i3 has value 4 and gives 3.
  if (FIndentLevel != nant::iDefault)
    builder->AddArgument(u"-indent:", IntToStr(static_cast<int>(FIndentLevel) - 1), TQuoted::qtDouble);
  if (!TryExpandExpression(u"Targets", FTargets, value, false)) return false;
  // NAnt has no end of its switches: a target that begins with "-" would be one, and is refused.
  for (const String& target : SplitCommandLine(value))
    if (LooksLikeOption(target)) {
      // The test runs on the expanded text, so a target that comes from a variable is covered too.
      LogError(u"Target \"" + target + u"\" begins with \"-\": NAnt would take it as an option");
      return false;
    }
  // Added unquoted and in one piece, so that blanks separate several targets: "clean build" is
  // two. Quotes would make it one name.
  if (!value.empty()) builder->AddArgument(value, String(), TQuoted::qtNone);
  return true;
}

}  // namespace ql::dotnetpack
