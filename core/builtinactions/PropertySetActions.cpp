// The property-set actions.
#include "core/builtinactions/PropertySetActions.h"

#include <mutex>

#include "core/interfaces/Project.h"
#include "core/interfaces/Validation.h"
#include "core/actions/Service.h"
#include "core/variables/ProjectObjects.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/Registry.h"

namespace ql {

namespace {

// Every set publishes these two; they are the set's identity, never one of its values.
bool IsIdentityName(const String& name) { return SameText(name, u"ObjectID") || SameText(name, u"Name"); }

// Text that is no boolean counts as false, as does empty text; blanks around the word are ignored.
bool IsTrueText(const String& text) {
  bool value = false;
  return TryStrToBool(Trim(text), value) && value;
}

// A path whose status cannot be read and a directory both count as no file.
bool FileExists(const String& fileName) {
  TFileStatus status;
  return CurrentFileSystem().Stat(ToUtf8(fileName), status) && status.Exists() && !status.IsDirectory();
}

// A root without a known name is shown as eight hex digits, so a value of 16 would read
// 0x00000010.
String RootName(uint32_t root) {
  const String name = win::RootKeyName(static_cast<win::HKEY>(root));
  return name.empty() ? u"0x" + IntToHex(root, 8) : name;
}

// Releases an acquired project object when the scope ends, however it ends.
class TObjectRelease {
 public:
  // Holds a share of the service as well as the object, so the service is still there when the
  // destructor calls it.
  TObjectRelease(std::shared_ptr<IProjectObjectService> service, IProjectObjectPtr object)
      : FService(std::move(service)), FObject(std::move(object)) {}
  ~TObjectRelease() { FService->ReleaseObject(FObject); }
  // A copy would release the same object a second time.
  TObjectRelease(const TObjectRelease&) = delete;
  TObjectRelease& operator=(const TObjectRelease&) = delete;

 private:
  std::shared_ptr<IProjectObjectService> FService;
  IProjectObjectPtr FObject;
};

// Removes the set from the service only while it is the object registered under its name: the
// service removes by name, and another set may have taken the name since.
void UnRegisterOwnSet(IProjectObjectService& service, const IPropertySetPtr& set) {
  // The lookup goes by name and the comparison by identity, so a different set under the same name
  // stays registered.
  if (service.GetRegisteredObject(set->Get_Name(), kPropertySetObjectCategory) == set) service.UnRegisterObject(set);
}

}  // namespace

// ---- define -----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLPropertySetDefineAction, TQLAction) {
  using T = TQLPropertySetDefineAction;
  b.SerializeAs(u"action.propertyset.define").Implements<IMadeAtLoad>();
  b.String(u"PropertySetName", &T::GetPropertySetName, &T::SetPropertySetName);
  b.Strings(u"ExcludedProperties", &T::GetExcludedProperties);
}

const TQLActionTypeInfo& TQLPropertySetDefineAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet define", String(), false};
  return info;
}

// Takes the set out of the service, so that its name does not lead to a set whose define action is
// gone. An action that never got a set has nothing to remove, and without a service the step is
// skipped.
TQLPropertySetDefineAction::~TQLPropertySetDefineAction() {
  if (!FPropertySet) return;
  if (std::shared_ptr<IProjectObjectService> service = GetProjectObjectService())
    UnRegisterOwnSet(*service, FPropertySet);
}

String TQLPropertySetDefineAction::GetFormattedDescription() const {
  return GetActionName() + u" [ " + FPropertySetName + u" ]";
}

// Adopts a property set child as the set this action defines. Children of other types get only the
// base class's handling.
void TQLPropertySetDefineAction::AddChildObject(const ISerializablePtr& child) {
  TQLAction::AddChildObject(child);
  auto set = std::dynamic_pointer_cast<IPropertySet>(child);
  if (!set) return;
  FPropertySet = set;
  // The name has to be on the set before it is registered, because the service finds sets by name.
  // Loaded assigns it again once loading is done.
  FPropertySet->Set_Name(FPropertySetName);
  if (std::shared_ptr<IProjectObjectService> service = GetProjectObjectService()) service->RegisterObject(set);
}

// Passes the set on as a child of this action, the counterpart of AddChildObject. With no set the
// cast gives null and nothing is passed on.
void TQLPropertySetDefineAction::GetChildren(const TSerializeChildProc& proc) {
  TQLAction::GetChildren(proc);
  if (auto child = std::dynamic_pointer_cast<ISerializable>(FPropertySet)) proc(child);
}

void TQLPropertySetDefineAction::Loaded() {
  TQLAction::Loaded();
  if (!FPropertySet) return;
  // The set may have been added before the stored name was known, so it gets the name again here.
  FPropertySet->Set_Name(FPropertySetName);
  std::shared_ptr<IProjectObjectService> service = GetProjectObjectService();
  // Registers only when the name is free. A set already found under it, this one or another, keeps
  // its place.
  if (service && !service->GetRegisteredObject(FPropertySet->Get_Name(), kPropertySetObjectCategory))
    service->RegisterObject(FPropertySet);
  std::shared_ptr<IStringsObject> excluded = FPropertySet->Get_ExcludedProperties();
  // Cleared first because Execute fills the same list again; without this the names would pile up.
  excluded->Clear();
  for (int i = 0; i < FExcludedProperties.Count(); ++i) excluded->Add(FExcludedProperties[i]);
}

// Renames the action and its set together and keeps the service in step. An empty name is ignored,
// so the old one stays.
void TQLPropertySetDefineAction::SetPropertySetName(const String& value) {
  if (value.empty()) return;
  std::shared_ptr<IProjectObjectService> service = GetProjectObjectService();
  String name = value;
  // A change of letter case alone skips the duplicate check, since the action's own registered set
  // could be the one found. Otherwise the prefix is added until the name is free: if "Build" and
  // "Copy_of_Build" are both taken, the result is "Copy_of_Copy_of_Build".
  if (service && !SameText(name, FPropertySetName))
    while (service->IsDuplicateObject(name, kPropertySetObjectCategory)) name = u"Copy_of_" + name;
  if (service && FPropertySet) {
    // Must happen while the set still has its old name, because the lookup uses the name the set
    // carries. After Set_Name the old entry would not be found.
    UnRegisterOwnSet(*service, FPropertySet);
    FPropertySetName = name;
    FPropertySet->Set_Name(name);
    service->RegisterObject(FPropertySet);
    return;
  }
  // Without a service or a set there is nothing to register yet. The name is kept, and
  // AddChildObject or Loaded hands it to the set later.
  FPropertySetName = name;
  if (FPropertySet) FPropertySet->Set_Name(name);
}

// Creates no set at run time: it checks that the name and set are usable and brings the set's
// excluded names up to date. The set itself came in through AddChildObject.
bool TQLPropertySetDefineAction::Execute() {
  if (FPropertySetName.empty()) {
    LogError(u"Property set name is blank");
    return false;
  }
  if (!FPropertySet) {
    LogError(u"Property set object is nil - have you set the property set name?");
    return false;
  }
  if (FPropertySetName.find(u' ') != String::npos) {
    LogError(u"PropertySet names cannot contain spaces.");
    return false;
  }
  // Copied again at run time, so changes made to the action's list after loading reach the set.
  std::shared_ptr<IStringsObject> excluded = FPropertySet->Get_ExcludedProperties();
  excluded->Clear();
  for (int i = 0; i < FExcludedProperties.Count(); ++i) excluded->Add(FExcludedProperties[i]);
  return true;
}

// ---- base -------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TPropertySetBaseAction, TQLAction) {
  using T = TPropertySetBaseAction;
  b.String(u"PropertySetName", &T::GetPropertySetName, &T::SetPropertySetName);
}

const TQLActionTypeInfo& TPropertySetBaseAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet action", String(), false};
  return info;
}

String TPropertySetBaseAction::GetFormattedDescription() const {
  return GetActionName() + u" [ " + FPropertySetName + u" ]";
}

// Turns the set's comma-separated property list into names, leaving out blanks and the two
// identity names: "ObjectID,Name,Width" gives just Width. The save and log actions and the
// registry load take their names from here.
std::vector<String> TPropertySetBaseAction::ValueNames(const IPropertySet& set) {
  TStringList list;
  list.SetCommaText(set.GetPropertyList());
  std::vector<String> names;
  for (int i = 0; i < list.Count(); ++i)
    if (!list[i].empty() && !IsIdentityName(list[i])) names.push_back(list[i]);
  return names;
}

// Works through two lists that belong together by line number. valuesToSet holds lines such as
// "Width=True", and the line at the same index in setValuesTo holds the value. With "10" there,
// Width is set to 10; with "Width=False" the line is skipped. The first failure ends the work, and
// properties set before it keep their new values.
bool TPropertySetBaseAction::AssignValues(IPropertySet& set, const TStringList& valuesToSet,
                                          const TStringList& setValuesTo) {
  for (int i = 0; i < valuesToSet.Count(); ++i) {
    if (!IsTrueText(valuesToSet.ValueFromIndex(i))) continue;
    const String name = valuesToSet.Names(i);
    String value;
    // A missing line in the second list counts as an empty value. The expansion comes before the
    // property check, so a bad expression fails the action even for a name the set does not have.
    if (!TryExpandExpression(name, i < setValuesTo.Count() ? setValuesTo[i] : String(), value, false)) return false;
    // Identity names and names unknown to the set are passed over without a message.
    if (IsIdentityName(name) || !set.HasProperty(name)) continue;
    try {
      set.SetPropertyAsString(name, value, true);
    } catch (const Exception& e) {
      LogError(u"Error setting " + name + u" to " + value);
      LogError(e.Message());
      return false;
    }
    LogInfo(u"Property " + name + u" set to " + value);
  }
  return true;
}

// The common frame of the actions that use a set: it acquires the set by name, hands it to
// DoPropertySetOperation of the concrete action and releases it afterwards. A derived action
// therefore neither looks up nor releases the set itself.
bool TPropertySetBaseAction::Execute() {
  if (FPropertySetName.empty()) {
    LogError(u"Property set name is not set");
    return false;
  }
  std::shared_ptr<IProjectObjectService> service = GetProjectObjectService();
  IProjectObjectPtr object =
      service ? service->AquireProjectObject(FPropertySetName, kPropertySetObjectCategory) : nullptr;
  // A missing service ends up here too, since object is then null.
  if (!object) {
    LogError(u"Property set object not found: " + FPropertySetName);
    return false;
  }
  // Created right after the null check, so each way out from here on releases the object,
  // including the failed cast and an exception.
  TObjectRelease release(service, object);
  auto set = std::dynamic_pointer_cast<IPropertySet>(object);
  if (!set) {
    LogError(u"Property set object not found: " + FPropertySetName);
    return false;
  }
  try {
    // Set before the operation runs, because the actions that use the project info take their
    // section name from it. Inside the try, a failing expansion is logged like other errors.
    FExpandedSetName = ExpandExpression(FPropertySetName, true);
    return DoPropertySetOperation(set);
  } catch (const EFailAction&) {
    // This exception has to reach the caller unchanged. Its handler stands before the general one,
    // which would otherwise turn it into a logged error and a false result.
    throw;
  } catch (const Exception& e) {
    LogError(u"An error occured : " + e.Message());
    return false;
  }
}

// ---- save -------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLPropertySetSaveAction, TPropertySetBaseAction) {}

// This level has no description of its own and answers with the one of the base action; the
// concrete save actions below define theirs.
const TQLActionTypeInfo& TQLPropertySetSaveAction::StaticActionTypeInfo() {
  return TPropertySetBaseAction::StaticActionTypeInfo();
}

QL_DEFINE_CLASS(TQLPropertySetSaveToINIBaseAction, TQLPropertySetSaveAction) {}

const TQLActionTypeInfo& TQLPropertySetSaveToINIBaseAction::StaticActionTypeInfo() {
  return TPropertySetBaseAction::StaticActionTypeInfo();
}

QL_DEFINE_CLASS(TQLPropertySetSaveToINIAction, TQLPropertySetSaveToINIBaseAction) {
  using T = TQLPropertySetSaveToINIAction;
  b.SerializeAs(u"action.propertyset.savetoini");
  b.String(u"INIFilename", &T::GetINIFilename, &T::SetINIFilename);
  b.String(u"Section", &T::GetSection, &T::SetSection);
}

const TQLActionTypeInfo& TQLPropertySetSaveToINIAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet save to INI file", String(), false};
  return info;
}

String TQLPropertySetSaveToINIAction::GetFormattedDescription() const {
  return u"PropertySet  [ " + GetPropertySetName() + u" ] Save To [ " + FINIFilename + u" ]";
}

// Replaces one section of the INI file with the current values of the set. Both names are expanded
// before the file is touched, so a bad expression changes nothing.
bool TQLPropertySetSaveToINIAction::DoPropertySetOperation(const IPropertySetPtr& set) {
  String fileName, section;
  if (!TryExpandExpression(u"INI File name", FINIFilename, fileName, true)) return false;
  if (!TryExpandExpression(u"Section", FSection, section, true)) return false;
  try {
    TIniFile ini(fileName);
    // Erasing first removes keys of properties the set no longer has. Other sections are left
    // alone.
    ini.EraseSection(section);
    for (const String& name : ValueNames(*set)) ini.WriteString(section, name, set->GetPropertyAsString(name, false));
  } catch (const Exception& e) {
    LogError(u"An error occured trying to save the property set : " + e.Message());
    return false;
  }
  LogSuccess(u"PropertySet saved.");
  return true;
}

QL_DEFINE_CLASS(TQLPropertySetSaveToRegAction, TQLPropertySetSaveAction) {
  using T = TQLPropertySetSaveToRegAction;
  b.SerializeAs(u"action.propertyset.savetoregistry");
  // A 64-bit property, because predefined roots such as 0x80000001 lie above the signed 32-bit
  // range.
  b.Int64(u"RegRoot", &T::GetRegRoot, &T::SetRegRoot);
  b.String(u"RegKey", &T::GetRegKey, &T::SetRegKey);
}

const TQLActionTypeInfo& TQLPropertySetSaveToRegAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet save to Registry", String(), false};
  return info;
}

String TQLPropertySetSaveToRegAction::GetFormattedDescription() const {
  return u"PropertySet  [ " + GetPropertySetName() + u" ] Save To [ " + FRegKey + u" ]";
}

// A key that cannot be opened or created fails the action: nothing was saved.
bool TQLPropertySetSaveToRegAction::DoPropertySetOperation(const IPropertySetPtr& set) {
  String key;
  if (!TryExpandExpression(u"Key", FRegKey, key, true)) return false;
  try {
    // Reads all values before the registry is opened, so a property that cannot be read leaves the
    // key untouched.
    std::vector<win::TRegistryValue> values;
    for (const String& name : ValueNames(*set))
      values.push_back({name, win::REG_SZ, win::RegTextData(set->GetPropertyAsString(name, false))});
    try {
      win::TRegistry::Update(static_cast<win::HKEY>(FRegRoot), [&](win::TRegistryHive& hive) {
        win::TRegistryKey& opened = hive.Create(key);
        // Only sets values: unlike the INI save, nothing here removes others under the key. The
        // collected values are not needed again, so they are moved.
        for (win::TRegistryValue& value : values) opened.SetValue(std::move(value));
        return true;
      });
    } catch (const win::ERegistryError& e) {
      // Rethrown with the root and the full key in the message. The outer handler then logs it and
      // fails the action, as it does for errors while reading the set.
      throw Exception(u"Unable to open the registry key " + RootName(FRegRoot) + u"\\" + key + u" : " + e.Message());
    }
  } catch (const Exception& e) {
    LogError(u"An error occurred trying to save to the registry : " + e.Message());
    return false;
  }
  LogSuccess(u"PropertySet saved");
  return true;
}

QL_DEFINE_CLASS(TQLPropertySetSaveToQLDAction, TQLPropertySetSaveAction) {
  b.SerializeAs(u"action.propertyset.savetoqld");
}

const TQLActionTypeInfo& TQLPropertySetSaveToQLDAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet save to proj info", String(), false};
  return info;
}

String TQLPropertySetSaveToQLDAction::GetFormattedDescription() const {
  return u"PropertySet  [ " + GetPropertySetName() + u" ] Save to Proj Info";
}

// Stores the values in the project info under the expanded set name: old values are cleared, the
// current ones added and the result saved, in that order.
bool TQLPropertySetSaveToQLDAction::DoPropertySetOperation(const IPropertySetPtr& set) {
  try {
    IQLProjectPtr project = GetProject();
    // Thrown rather than returned, so that a missing project takes the same logging path as the
    // other failures.
    if (!project) throw Exception(u"The action belongs to no project");
    project->ProjectInfoPropertySetClearValues(ExpandedSetName());
    for (const String& name : ValueNames(*set))
      project->ProjectInfoPropertySetPersistValue(ExpandedSetName(), name, set->GetPropertyAsString(name, false));
    // Comes last, so an error while collecting the values skips the save.
    project->SaveProjectInfo();
  } catch (const Exception& e) {
    LogError(u"An error occurred trying to save the property set : " + e.Message());
    return false;
  }
  LogSuccess(u"PropertySet saved.");
  return true;
}

// ---- load -------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLPropertySetLoadAction, TPropertySetBaseAction) {
  using T = TQLPropertySetLoadAction;
  // The defaults use the same pair of lists, matched by line number, as the action that assigns
  // properties.
  b.Strings(u"ValuesToSet", &T::GetValuesToSet);
  b.Strings(u"SetValuesTo", &T::GetSetValuesTo);
}

const TQLActionTypeInfo& TQLPropertySetLoadAction::StaticActionTypeInfo() {
  return TPropertySetBaseAction::StaticActionTypeInfo();
}

// The load actions use this in two ways: the INI load applies the defaults before it reads the
// file, and all three concrete loads fall back on them when the source is missing and that is
// allowed.
bool TQLPropertySetLoadAction::LoadDefaults(const IPropertySetPtr& set) {
  LogInfo(u"Loading default values");
  return SetDefaultValues(set);
}

QL_DEFINE_CLASS(TQLPropertySetLoadFromINIBaseAction, TQLPropertySetLoadAction) {
  using T = TQLPropertySetLoadFromINIBaseAction;
  b.Bool(u"FailIfFileMissing", &T::GetFailIfFileMissing, &T::SetFailIfFileMissing).Default(true);
}

const TQLActionTypeInfo& TQLPropertySetLoadFromINIBaseAction::StaticActionTypeInfo() {
  return TPropertySetBaseAction::StaticActionTypeInfo();
}

QL_DEFINE_CLASS(TQLPropertySetLoadFromINIAction, TQLPropertySetLoadFromINIBaseAction) {
  using T = TQLPropertySetLoadFromINIAction;
  b.SerializeAs(u"action.propertyset.loadfromini");
  b.String(u"INIFilename", &T::GetINIFilename, &T::SetINIFilename);
  b.String(u"Section", &T::GetSection, &T::SetSection);
}

const TQLActionTypeInfo& TQLPropertySetLoadFromINIAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet load from INI file", String(), false};
  return info;
}

String TQLPropertySetLoadFromINIAction::GetFormattedDescription() const {
  return u"PropertySet  [ " + GetPropertySetName() + u" ] Load From [ " + FINIFilename + u" ]";
}

// Loads in two layers: the defaults first, then the values of the section over them. A missing
// file and a missing section are handled alike.
bool TQLPropertySetLoadFromINIAction::DoPropertySetOperation(const IPropertySetPtr& set) {
  String fileName, section;
  if (!TryExpandExpression(u"INI File name", FINIFilename, fileName, true)) return false;
  if (!TryExpandExpression(u"Section", FSection, section, true)) return false;
  TIniFile ini(fileName);
  String missing;
  if (!FileExists(fileName))
    missing = u"INI file not found: " + fileName;
  else if (!ini.SectionExists(section))
    missing = u"Section not found: " + section;
  // The message is logged as an error even when a missing source is allowed. In that case the
  // result is that of loading the defaults, so the action can still succeed.
  if (!missing.empty()) {
    LogError(missing);
    return GetFailIfFileMissing() ? false : LoadDefaults(set);
  }
  // Defaults have to come before the file. A property in both ends with the file's value, and one
  // that is only in the defaults keeps the default.
  if (!LoadDefaults(set)) return false;
  TStringList keys;
  ini.ReadSection(section, keys);
  for (int i = 0; i < keys.Count(); ++i) {
    const String& key = keys[i];
    // The file may hold keys that the set does not know; these are skipped, as are the identity
    // names.
    if (IsIdentityName(key) || !set->HasProperty(key)) continue;
    set->SetPropertyAsString(key, ini.ReadString(section, key, String()), false);
    LogInfo(u"[" + key + u"]");
  }
  LogSuccess(u"PropertySet loaded");
  return true;
}

QL_DEFINE_CLASS(TQLPropertySetLoadFromRegAction, TQLPropertySetLoadAction) {
  using T = TQLPropertySetLoadFromRegAction;
  b.SerializeAs(u"action.propertyset.loadfromreg");
  b.Int64(u"RegRoot", &T::GetRegRoot, &T::SetRegRoot);
  b.String(u"RegKey", &T::GetRegKey, &T::SetRegKey);
  b.Bool(u"FailIfRegKeyMissing", &T::GetFailIfRegKeyMissing, &T::SetFailIfRegKeyMissing).Default(true);
}

const TQLActionTypeInfo& TQLPropertySetLoadFromRegAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet load from registry", String(), false};
  return info;
}

String TQLPropertySetLoadFromRegAction::GetFormattedDescription() const {
  return u"PropertySet  [ " + GetPropertySetName() + u" ] Load From [ " + FRegKey + u" ]";
}

// Loads the properties for which the key has a value. Unlike the INI load, it applies the defaults
// only when the key is missing: with the key there, a property without a value keeps what it had.
bool TQLPropertySetLoadFromRegAction::DoPropertySetOperation(const IPropertySetPtr& set) {
  String key;
  if (!TryExpandExpression(u"Key", FRegKey, key, true)) return false;
  const auto root = static_cast<win::HKEY>(FRegRoot);
  // No list means that the key did not open; an empty list means a key without values. The second
  // case is a successful load that changes nothing.
  std::optional<std::vector<String>> valueNames;
  try {
    valueNames = win::TRegistry::GetValueNames(root, key);
  } catch (const win::ERegistryError&) {
    valueNames.reset();  // a root or key that cannot be read is a key that does not open
  }
  if (!valueNames) {
    LogError(u"Registry key not found: " + key);
    return FFailIfRegKeyMissing ? false : LoadDefaults(set);
  }
  // Goes by the names of the set rather than those of the key, so unknown registry values never
  // reach the set and the identity names are already left out.
  for (const String& name : ValueNames(*set)) {
    bool present = false;
    // Compares without regard to case, so a value stored as "WIDTH" matches the property Width.
    for (const String& valueName : *valueNames) present = present || SameText(valueName, name);
    if (!present) continue;
    // A listed value that gives no string leaves the property unchanged.
    if (std::optional<String> value = win::TRegistry::GetString(root, key, name))
      set->SetPropertyAsString(name, *value, false);
  }
  LogSuccess(u"PropertySet loaded");
  return true;
}

QL_DEFINE_CLASS(TQLPropertySetLoadFromQLDAction, TQLPropertySetLoadAction) {
  using T = TQLPropertySetLoadFromQLDAction;
  b.SerializeAs(u"action.propertyset.loadfromqld");
  // False by default, unlike the INI and registry loads: a project with nothing saved yet gets the
  // default values.
  b.Bool(u"FailIfFileMissing", &T::GetFailIfFileMissing, &T::SetFailIfFileMissing).Default(false);
}

const TQLActionTypeInfo& TQLPropertySetLoadFromQLDAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet load from proj info", String(), false};
  return info;
}

String TQLPropertySetLoadFromQLDAction::GetFormattedDescription() const {
  return u"PropertySet  [ " + GetPropertySetName() + u" ] Load From Proj Info";
}

// Loads what the project info holds under the expanded set name. Defaults are used only when there
// is no such section, not to fill gaps in one that exists.
bool TQLPropertySetLoadFromQLDAction::DoPropertySetOperation(const IPropertySetPtr& set) {
  IQLProjectPtr project = GetProject();
  // An action without a project takes the same path as a missing section.
  if (project && project->ProjectInfoPropertySetSectionExists(ExpandedSetName())) {
    TStringList names;
    project->ProjectInfoPropertySetGetNames(ExpandedSetName(), names);
    for (int i = 0; i < names.Count(); ++i) {
      const String& name = names[i];
      // Stored names may no longer belong to the set, so unknown ones are skipped.
      if (IsIdentityName(name) || !set->HasProperty(name)) continue;
      set->SetPropertyAsString(name, project->ProjectInfoPropertySetRetrieveValue(ExpandedSetName(), name), false);
    }
    LogSuccess(u"PropertySet loaded");
    return true;
  }
  LogError(u"Section not found: " + set->Get_Name());
  return FFailIfFileMissing ? false : LoadDefaults(set);
}

// ---- increment, log, assign, to variable ------------------------------------------------------

QL_DEFINE_CLASS(TQLPropertySetIncAction, TPropertySetBaseAction) {
  using T = TQLPropertySetIncAction;
  b.SerializeAs(u"action.propertyset.incvalue");
  b.String(u"TheProperty", &T::GetTheProperty, &T::SetTheProperty);
  b.Integer(u"IncrementBy", &T::GetIncrementBy, &T::SetIncrementBy).Default(1);
}

const TQLActionTypeInfo& TQLPropertySetIncAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet increment value", String(), false};
  return info;
}

String TQLPropertySetIncAction::GetFormattedDescription() const {
  return u"PropertySet [ " + GetPropertySetName() + u" ] increment [ " + FTheProperty + u" ]";
}

// Reads the property as text, converts it, adds the step and writes it back as text. A negative
// step counts down: "5" with -2 becomes "3".
bool TQLPropertySetIncAction::DoPropertySetOperation(const IPropertySetPtr& set) {
  String name;
  if (!TryExpandExpression(u"The Property", FTheProperty, name, true)) return false;
  // A property the set does not have is no error: the action succeeds and changes nothing.
  if (!set->HasProperty(name)) return true;
  const String text = set->GetPropertyAsString(name, false);
  int32_t value = 0;
  try {
    // Empty or non-numeric text raises an exception here, which fails the action before the
    // property is written.
    value = StrToInt(text);
  } catch (const Exception& e) {
    LogError(u"Error converting property value \"" + text + u"\" to integer: " + e.Message());
    return false;
  }
  // Adds in 64 bits, so 2147483647 plus 1 gives "2147483648" and does not wrap to a negative
  // number.
  const String now = IntToStr(static_cast<int64_t>(value) + FIncrementBy);
  set->SetPropertyAsString(name, now, true);
  LogInfo(u"Property " + name + u" is now " + now);
  return true;
}

QL_DEFINE_CLASS(TQLPropertySetLogAction, TPropertySetBaseAction) { b.SerializeAs(u"action.propertyset.logvalues"); }

const TQLActionTypeInfo& TQLPropertySetLogAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet log current values", String(), false};
  return info;
}

// Writes one line for each name from ValueNames, so the identity names do not appear; the set is
// only read.
bool TQLPropertySetLogAction::DoPropertySetOperation(const IPropertySetPtr& set) {
  for (const String& name : ValueNames(*set))
    LogInfo(u"Property " + name + u" is set to " + set->GetPropertyAsString(name, false));
  return true;
}

QL_DEFINE_CLASS(TQLPropertySetSetValuesAction, TPropertySetBaseAction) {
  using T = TQLPropertySetSetValuesAction;
  b.SerializeAs(u"action.propertyset.setvalues");
  b.Strings(u"ValuesToSet", &T::GetValuesToSet);
  b.Strings(u"SetValuesTo", &T::GetSetValuesTo);
}

const TQLActionTypeInfo& TQLPropertySetSetValuesAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet assign properties", String(), false};
  return info;
}

bool TQLPropertySetSetValuesAction::DoPropertySetOperation(const IPropertySetPtr& set) {
  int count = 0;
  // Counts the lines marked true before anything is assigned. The number can exceed the properties
  // really set, because AssignValues skips unknown and identity names.
  for (int i = 0; i < FValuesToSet.Count(); ++i)
    if (IsTrueText(FValuesToSet.ValueFromIndex(i))) ++count;
  LogInfo(u"Setting " + IntToStr(count) + u" property values on PropertySet " + set->Get_Name());
  return AssignValues(*set, FValuesToSet, FSetValuesTo);
}

QL_DEFINE_CLASS(TQLPropertySetToVariableAction, TPropertySetBaseAction) {
  using T = TQLPropertySetToVariableAction;
  b.SerializeAs(u"action.propertyset.tovariable");
  b.Strings(u"ChosenProperties", &T::GetChosenProperties);
  // Holds the bare name of the variable to write: the operation uses it as it stands, without
  // expanding it.
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
  b.String(u"Prefix", &T::GetPrefix, &T::SetPrefix);
  b.String(u"Suffix", &T::GetSuffix, &T::SetSuffix);
  b.String(u"Separator", &T::GetSeparator, &T::SetSeparator);
  b.String(u"PadLength", &T::GetPadLength, &T::SetPadLength);
  b.String(u"PadCharacter", &T::GetPadCharacter, &T::SetPadCharacter);
}

const TQLActionTypeInfo& TQLPropertySetToVariableAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet to Variable", String(), false};
  return info;
}

String TQLPropertySetToVariableAction::GetFormattedDescription() const {
  return u"PropertySet  [ " + GetPropertySetName() + u" ] To Variable [ " + FQLVariable + u" ]";
}

// A pad character is required only when a pad length is given. This looks at the unexpanded texts;
// an expression that expands to nothing passes here and leads to no padding at run time.
bool TQLPropertySetToVariableAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (FPadLength.empty() || !FPadCharacter.empty()) return true;
  error->AddError(u"Pad Character", u"A Pad Character must be specified", nullptr);
  return false;
}

// Joins the chosen properties in list order into one text and stores it in the variable. Prefix
// "[", separator ",", suffix "]" and the values 1 and 2 give "[1,2]". With no property chosen, the
// result is just prefix and suffix.
bool TQLPropertySetToVariableAction::DoPropertySetOperation(const IPropertySetPtr& set) {
  String prefix, separator, suffix, padLength, padCharacter;
  if (!TryExpandExpression(u"Prefix", FPrefix, prefix, false) ||
      !TryExpandExpression(u"Separator", FSeparator, separator, false) ||
      !TryExpandExpression(u"Suffix", FSuffix, suffix, false) ||
      !TryExpandExpression(u"Pad Length", FPadLength, padLength, false) ||
      !TryExpandExpression(u"Pad Character", FPadCharacter, padCharacter, false))
    return false;
  // Empty text or text that is no number becomes -1, which turns padding off.
  const int pad = StrToIntDef(Trim(padLength), -1);
  if (FQLVariable.empty()) {
    LogError(u"QL Variable has not been set");
    return false;
  }
  String result = prefix;
  for (int i = 0; i < FChosenProperties.Count(); ++i) {
    String text = set->GetPropertyAsString(FChosenProperties[i], false);
    // Pads on the left up to the given length, using only the first character of the pad text:
    // length 5 and "0" turn "42" into "00042". Text already that long is not cut.
    if (pad >= 0 && !padCharacter.empty() && text.size() < static_cast<size_t>(pad))
      text.insert(0, static_cast<size_t>(pad) - text.size(), padCharacter[0]);
    // Placed before each value but the first, so no separator follows the last one.
    if (i > 0) result += separator;
    result += text;
  }
  result += suffix;
  // Written only once the whole text is built, so a failure before this leaves the variable as it
  // was.
  SetVariable(FQLVariable, Variant(result));
  LogInfo(FQLVariable + u" set to " + result);
  return true;
}

// ---- registration -----------------------------------------------------------------------------

namespace PropertySetActions {

// Registers the concrete actions in one category, each with its own identifier. The intermediate
// base classes are left out, and repeated calls do nothing after the first has succeeded.
void RegisterActions() {
  static std::once_flag once;
  std::call_once(once, [] {
    ICoreActionServicePtr service = ActionService();
    const String category = u"Property Sets";
    service->RegisterActionType(category, ActionClassOf<TQLPropertySetDefineAction>(), u"PROPSETDEFINE");
    service->RegisterActionType(category, ActionClassOf<TQLPropertySetLoadFromINIAction>(), u"PROPSETLOADINI");
    service->RegisterActionType(category, ActionClassOf<TQLPropertySetLoadFromRegAction>(), u"PROPSETLOADREG");
    service->RegisterActionType(category, ActionClassOf<TQLPropertySetLoadFromQLDAction>(), u"PROPSETLOADQLD");
    service->RegisterActionType(category, ActionClassOf<TQLPropertySetSaveToINIAction>(), u"PROPSETSAVEINI");
    service->RegisterActionType(category, ActionClassOf<TQLPropertySetSaveToRegAction>(), u"PROPSETSAVEREG");
    service->RegisterActionType(category, ActionClassOf<TQLPropertySetSaveToQLDAction>(), u"PROPSETSAVEQLD");
    service->RegisterActionType(category, ActionClassOf<TQLPropertySetIncAction>(), u"PROPSETINC");
    service->RegisterActionType(category, ActionClassOf<TQLPropertySetLogAction>(), u"PROPSETLOG");
    service->RegisterActionType(category, ActionClassOf<TQLPropertySetSetValuesAction>(), u"PROPSETSETVALS");
    service->RegisterActionType(category, ActionClassOf<TQLPropertySetToVariableAction>(), u"PROPSETTOVAR");
  });
}

}  // namespace PropertySetActions

}  // namespace ql
