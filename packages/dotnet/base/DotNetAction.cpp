// The .NET tool action base.
#include "packages/dotnet/base/DotNetAction.h"

#include "core/appservices/options/SettingHint.h"
#include "core/interfaces/Validation.h"
#include "core/scripting/CLRHost.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::dotnetpack {

namespace {

// Resolves which .NET version an action works with and turns it into tool paths, checks and error
// texts. The version is the action's own FSDKVersion while FOverrideSDKDefault is set, otherwise a
// default found through the hosted version of the CLR options. Framework() looks that version up
// in the list for the path getters and GetExecutable, so an unknown version reaches them as null
// and leaves them as an empty string. BeforeGetCommandLine relies on that: an empty folder means
// not installed. "None" stands for a default that could not be found.
const Char kNone[] = u"None";
const Char kChangeHint[] =
    u") is not installed. Change the version in the action properties or the default in the Quillon Options.";

// The options keep "v4.0"; a page never saved may still hold the bare "4.0" it was made with.
IQLDotNetFrameWorkPtr HostedFramework() {
  const std::shared_ptr<IQLCLROptions> options = GetCLROptions();
  // Without an options object the lookup still goes on, with v4.0.
  const String hosted = options ? options->GetHostedFrameworkVersion() : String(u"v4.0");
  const IDotNetFrameWorkInfoServicePtr service = FrameworkList();
  if (!service) return nullptr;
  IQLDotNetFrameWorkPtr framework = service->GetFrameWorkByVersion(hosted);
  // The bare form is retried only after the exact one fails: "4.0" becomes "v4.0", while an
  // unlisted "v9.0" is not turned into "vv9.0". The empty test must come before hosted[0].
  if (!framework && !hosted.empty() && hosted[0] != u'v' && hosted[0] != u'V')
    framework = service->GetFrameWorkByVersion(u"v" + hosted);
  return framework;
}

}  // namespace

IDotNetFrameWorkInfoServicePtr FrameworkList(String* error) {
  try {
    // An exception raised while the list is read ends here as null, which each caller in this code
    // tests for.
    return DotNetFrameWorkInfoService();
  } catch (const Exception& e) {
    if (error) *error = e.Message();
    return nullptr;
  }
}

String GetDefaultFrameworkVersion() {
  const IQLDotNetFrameWorkPtr framework = HostedFramework();
  return framework ? framework->GetFrameWorkVersion() : String(kNone);
}

String ListDescription(const String& name, const TStringList& items, StringView label) {
  if (items.Count() == 0) return name;
  if (items.Count() == 1) return name + u" [ " + items[0] + u" ]";
  // With the label "Files" and three items, "Compile" becomes "Compile [ Files: 3 ]".
  return name + u" [ " + String(label) + u": " + IntToStr(items.Count()) + u" ]";
}

String GetDefaultSDKVersion() {
  if (const IQLDotNetFrameWorkPtr framework = HostedFramework(); framework && !framework->GetSDKLocation().empty())
    return framework->GetFrameWorkVersion();
  const IDotNetFrameWorkInfoServicePtr service = FrameworkList();
  // Runs from the end of the list, by position and not by comparing versions. A null service
  // starts at -1, which skips the loop.
  for (int i = service ? service->GetInstalledFrameWorkCount() - 1 : -1; i >= 0; --i)
    if (const IQLDotNetFrameWorkPtr framework = service->GetFrameWork(i); !framework->GetSDKLocation().empty())
      return framework->GetFrameWorkVersion();
  return kNone;
}

QL_DEFINE_CLASS(TQLDotNetAction, TQLExecuteAbstractAction) {
  using T = TQLDotNetAction;
  // SetSDKVersion drops its value while the override is off, so code that sets both must set
  // OverrideSDKDefault first.
  b.Bool(u"OverrideSDKDefault", &T::GetOverrideSDKDefault, &T::SetOverrideSDKDefault).Default(false);
  b.Enum<TQLDotNetArchitectureVer>(u"Architecture", &T::GetArchitecture, &T::SetArchitecture).Default(ta32);
  b.String(u"SDKVersion", &T::GetSDKVersion, &T::SetSDKVersion);
}

TQLDotNetAction::TQLDotNetAction() {
  FLiveCapture = true;
  FRedirectStdErr = true;
}

void TQLDotNetAction::InitDefaultVersion() {
  // Cleared first so that GetSDKVersion answers with the default and not with FSDKVersion.
  FOverrideSDKDefault = false;
  const String version = GetSDKVersion();
  if (IsValidSDKVersion(version)) {
    FSDKVersion = version;
  } else {
    // A default of v4.0 under a minimum of v4.5 pins the action to v4.5; a default of "None" is
    // handled the same way.
    FOverrideSDKDefault = true;
    FSDKVersion = GetMinimumSDKVersion();
  }
}

String TQLDotNetAction::GetSDKVersion() const {
  if (FOverrideSDKDefault) return FSDKVersion;
  // ttNone and ttBoth take the framework default too; only ttSDK asks for a version with an SDK.
  return GetDotNetToolType() == ttSDK ? GetDefaultSDKVersion() : GetDefaultFrameworkVersion();
}

void TQLDotNetAction::SetSDKVersion(const String& value) {
  if (FOverrideSDKDefault) FSDKVersion = value;
}

bool TQLDotNetAction::IsValidSDKVersion(const String& version) const {
  // A version equal to the minimum is accepted.
  return VersionToBigInt(version) >= VersionToBigInt(GetMinimumSDKVersion());
}

IQLDotNetFrameWorkPtr TQLDotNetAction::Framework() const {
  const IDotNetFrameWorkInfoServicePtr service = FrameworkList();
  return service ? service->GetFrameWorkByVersion(GetSDKVersion()) : nullptr;
}

String TQLDotNetAction::GetFrameWorkPath() const {
  const IQLDotNetFrameWorkPtr framework = Framework();
  if (!framework) return String();
  // The 64-bit folder has no fallback to the 32-bit one, so it can be empty for a version that is
  // otherwise installed.
  return FArchitecture == ta64 ? framework->GetFrameWork64Location() : framework->GetFrameWorkLocation();
}

String TQLDotNetAction::GetSDKPath() const {
  const IQLDotNetFrameWorkPtr framework = Framework();
  if (!framework) return String();
  return FArchitecture == ta64 ? framework->GetSDK64Location() : framework->GetSDKLocation();
}

bool TQLDotNetAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TQLExecuteAbstractAction::Validate(error);
  // "None" comes back only when no listed framework has an SDK folder or the list cannot be read,
  // so this asks for any SDK, whichever version the action uses.
  if (GetDotNetToolType() == ttSDK && GetDefaultSDKVersion() == kNone) {
    error->AddError(u".NET SDK",
                    u"No .NET SDKs are currently installed. You will need to install at least one .NET Framework SDK "
                    u"in order to use this action.",
                    nullptr);
    result = false;
  }
  return result;
}

void TQLDotNetAction::GetHiddenProperties(TStringList& props) {
  TQLExecuteAbstractAction::GetHiddenProperties(props);
  props.Add(u"SDKVersion");
}

String TQLDotNetAction::GetExecutable() {
  const IQLDotNetFrameWorkPtr framework = Framework();
  if (!framework) return String();
  const TQLDotNetToolType kind = GetDotNetToolType();
  if (kind == ttNone) return GetDotNetTool();
  String path;
  if (kind == ttBoth) {
    framework->GetToolPath(GetDotNetTool(), ttFramework, path, FArchitecture);
    // Only the framework's file is looked for on disk. The SDK path is returned unchecked, so when
    // both are missing the caller gets the SDK's path.
    if (winfiles::FileExists(ToUtf8(path))) return path;
    framework->GetToolPath(GetDotNetTool(), ttSDK, path, FArchitecture);
    return path;
  }
  framework->GetToolPath(GetDotNetTool(), kind, path, FArchitecture);
  return path;
}

bool TQLDotNetAction::BeforeGetCommandLine() {
  String error;
  // Comes first because an unreadable list would otherwise turn the default into "None" and be
  // reported as a version that is too old.
  if (!FrameworkList(&error)) {
    LogError(error);
    return false;
  }
  const String version = GetSDKVersion();
  if (!IsValidSDKVersion(version)) {
    LogError(u"The current SDK version (" + version + u") is less than the minimum version required (" +
             GetMinimumSDKVersion() + u")");
    return false;
  }
  const TQLDotNetToolType kind = GetDotNetToolType();
  if (kind == ttNone) return true;
  String folder = kind == ttSDK ? GetSDKPath() : GetFrameWorkPath();
  // ttBoth is satisfied by either folder; the other kinds need their own.
  if (folder.empty() && kind == ttBoth) folder = GetSDKPath();
  if (!folder.empty()) return true;
  const String shown = version + (FArchitecture == ta64 ? u" 64-bit" : u"");
  const Char* what = kind == ttFramework ? u"The .NET Framework version"
                     : kind == ttSDK     ? u"The .NET SDK version"
                                         : u"The .NET Framework or SDK version";
  // kChangeHint starts with the ")" that closes the bracket opened here.
  LogError(WithOptionSettingHint<TQLCLROptions>(String(what) + u" you are trying to use (" + shown + kChangeHint,
                                                u"HostedFrameworkVersion (the action's own: sdkversion)"));
  return false;
}

}  // namespace ql::dotnetpack
