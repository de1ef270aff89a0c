// Version information from property sets and for running actions.
#include "core/variables/propertysets/VersionInfoLoader.h"

#include "base/Exception.h"
#include "core/variables/propertysets/Interfaces.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Names compare exactly here: a set's property list spells them as its class does.
void ApplyProperty(IVersionInformation& info, const String& name, const String& text) {
  // Text that is not a number counts as 0.
  const auto number = [&] { return StrToIntDef(text, 0); };
  // The two boolean readers differ only in their fallback: unreadable text leaves a flag off but
  // an option on.
  const auto flag = [&] { return StrToBoolDef(text, false); };
  const auto option = [&] { return StrToBoolDef(text, true); };
  // The build-kind flags also carry their text as a key while set.
  const auto keyWhileSet = [&](bool set) {
    // For example, PrivateBuild with "True" stores a PrivateBuild key holding that text, and
    // "False" removes the key.
    if (set)
      info.SetVersionInfoKey(name, text);
    else
      info.RemoveVersionInfoKey(name);
  };

  if (name == u"MajorVersion") {
    info.SetMajorVersion(number());
  } else if (name == u"MinorVersion") {
    info.SetMinorVersion(number());
  } else if (name == u"ReleaseVersion") {
    info.SetReleaseVersion(number());
  } else if (name == u"BuildVersion") {
    info.SetBuildVersion(number());
  } else if (name == u"ProductVersion") {
    // This goes to the product version's own setter as text; ProductVersionString, further down,
    // writes the key named ProductVersion instead.
    info.SetProductVersion(text);
  } else if (name == u"DLL" || name == u"FileTypeDLL") {
    info.SetIsDLLFileType(flag());
  } else if (name == u"FileTypeDRV") {
    info.SetIsDriverFileType(flag());
  } else if (name == u"FileTypeVXD") {
    info.SetIsVXDFileType(flag());
  } else if (name == u"FileSubType") {
    info.SetFileSubType(static_cast<uint32_t>(number()));
  } else if (name == u"SpecialBuild" || name == u"FileFlagSpecial") {
    info.SetIsSpecialFlag(flag());
  } else if (name == u"PrivateBuild" || name == u"FileFlagPrivate") {
    info.SetIsPrivateFlag(flag());
    // Reads the flag back from info after setting it, so the key follows the state info really
    // holds.
    keyWhileSet(info.GetIsPrivateFlag());
  } else if (name == u"PreReleaseBuild" || name == u"FileFlagPreRelease") {
    info.SetIsPreReleaseFlag(flag());
    keyWhileSet(info.GetIsPreReleaseFlag());
  } else if (name == u"FileFlagDebug" || name == u"DebugBuild") {
    info.SetIsDebugFlag(flag());
  } else if (name == u"Locale") {
    info.SetLocale(number());
  } else if (name == u"CodePage") {
    info.SetCodePage(number());
  } else if (name == u"AutoUpdateFileVersionString") {
    info.SetAutoUpdateFileVersionString(option());
  } else if (name == u"AutoUpdateProductVersionString") {
    info.SetAutoUpdateProductVersionString(option());
  } else if (name == u"LinkProductVersion") {
    info.SetLinkFileAndProductVersion(option());
  } else if (name == u"IncludeCompileDate") {
    info.SetIncludeCompileDate(option());
  } else if (name == u"FileVersionString") {
    // This name and ProductVersionString are stored under shorter keys, so they cannot fall
    // through to the last branch, which keeps the name unchanged.
    info.SetVersionInfoKey(u"FileVersion", text);
  } else if (name == u"ProductVersionString") {
    info.SetVersionInfoKey(u"ProductVersion", text);
  } else {
    // Any name not handled above becomes a key of its own with the text as its value.
    info.SetVersionInfoKey(name, text);
  }
}

}  // namespace

void TVersionInfoLoader::LoadFromPropertySet(const std::shared_ptr<IPropertySet>& propertySet,
                                             IVersionInformation& versionInfo) {
  // A null set gives an empty type name and so meets the same assertion as a set of the wrong
  // type. The comparison is exact, unlike the registry's lookup.
  const String typeName = propertySet ? propertySet->TypeName() : String();
  const bool isInfo = typeName == u"Win32 Version Info";
  if (!isInfo && typeName != u"Win32 Version Numbers")
    AssertionFailed("Invalid property set passed to TVersionInfo.LoadFromPropertySet!", __FILE__, __LINE__);
  // Must run before the loop, which adds the keys again. A numbers set skips this step and works
  // on top of the keys already present.
  if (isInfo) versionInfo.SetVersionInfoKeys(String());

  const String list = propertySet->GetPropertyList();
  size_t start = 0;
  while (start < list.size()) {
    size_t stop = list.find(u',', start);
    // The last name has no comma after it, so it ends at the end of the list. For "A,B" the stops
    // are 1 and 3, and start then becomes 4, which ends the loop.
    if (stop == String::npos) stop = list.size();
    const String name = list.substr(start, stop - start);
    start = stop + 1;
    // ObjectID and Name belong to the set itself; without this check they would be stored as
    // version keys.
    if (name.empty() || name == u"ObjectID" || name == u"Name") continue;
    ApplyProperty(versionInfo, name, propertySet->GetPropertyAsString(name, false));
  }
  // Done after the loop because the details may come before or after the flag in the property
  // list; only now is the flag final.
  if (!versionInfo.GetIsSpecialFlag()) versionInfo.RemoveVersionInfoKey(u"SpecialBuildDetails");
}

TVersionRec TVersionInfoLoader::GetVersion(const String& sFileName, IQLActionInternal* aAction, TStatusTag InfoTag) {
  TVersionInfoMessageProc onMessage;
  // Without an action the callback stays empty. The lambda holds the plain pointer, so the action
  // must outlive every use of the callback.
  if (aAction) onMessage = [aAction, InfoTag](const String& text) { aAction->SendMessage(text, InfoTag); };
  return TVersionInfo::GetVersion(sFileName, onMessage);
}

}  // namespace ql
