// The registry actions.
#include "packages/files/iniregistry/RegistryActions.h"

#include "core/actions/Service.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/Registry.h"

namespace ql::filepack {

namespace {

// Runs the registry actions through one shared sequence: the base Execute expands the key and
// value names, opens the key in a TQLRegistry and passes it to the InternalDoRegAction of the
// concrete action. The TQLRegistry is a local made afresh for each run and holds only a root and a
// path, which later calls hand to the static win::TRegistry functions. RootKey must therefore be
// set before OpenKey, and OpenKey must succeed before anything uses CurrentPath. Failures come
// back as logged errors and a false result, or as exceptions that the read and delete steps turn
// into log lines.
win::HKEY Root(uint32_t value) { return static_cast<win::HKEY>(value); }

// The layer's paths have no leading separator; the one a user may write means the root.
String KeyPath(const String& key) {
  // Removes one leading separator and no more: "\Software\App" becomes "Software\App", and "\"
  // alone becomes the empty path.
  if (!key.empty() && (key.front() == u'\\' || key.front() == u'/')) return key.substr(1);
  return key;
}

// Used for the description text only. A root outside the predefined handles gives an empty name,
// so the description then starts its path with a bare backslash.
String ShortRootName(uint32_t root) {
  switch (root) {
    case 0x80000000u: return u"HKCR";
    case 0x80000001u: return u"HKCU";
    case 0x80000002u: return u"HKLM";
    case 0x80000003u: return u"HKU";
    case 0x80000004u: return u"HKPD";
    case 0x80000005u: return u"HKCC";
    case 0x80000006u: return u"HKD";
    default: return String();
  }
}

// Neither this function nor NoData returns, so code after a call to them can rely on the value
// being present and of the right type.
[[noreturn]] void InvalidType(const String& name) {
  throw win::ERegistryError(u"Invalid data type for '" + name + u"'");
}

[[noreturn]] void NoData(const String& name) { throw win::ERegistryError(u"Failed to get data for '" + name + u"'"); }

}  // namespace

// ---- the opened key ---------------------------------------------------------------------------

bool TQLRegistry::OpenKey(const String& key, bool canCreate) {
  const String path = KeyPath(key);
  win::SplitKeyPath(path);
  // A missing key is created only when canCreate is set; otherwise false tells the caller that it
  // does not exist, without an exception.
  if (!win::TRegistry::KeyExists(Root(RootKey), path)) {
    if (!canCreate) return false;
    win::TRegistry::CreateKey(Root(RootKey), path);
  }
  // Assigned only once the key is known to exist, so a failed open leaves the earlier path in
  // place.
  CurrentPath = path;
  return true;
}

// Accepts nothing but a REG_DWORD of exactly four bytes; a missing value and a wrong type raise
// different errors. The bytes are stored lowest first, so 78 56 34 12 gives 0x12345678. Each byte
// is widened to uint32_t before its shift, which keeps a high top byte out of the sign bit of an
// int.
uint32_t TQLRegistry::ReadDWord(const String& name) const {
  auto value = win::TRegistry::GetValue(Root(RootKey), CurrentPath, name);
  if (!value) NoData(name);
  if (value->Type != win::REG_DWORD || value->Data.size() != 4) InvalidType(name);
  const auto& d = value->Data;
  return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
}

void TQLRegistry::WriteDWord(const String& name, uint32_t value) const {
  win::TRegistry::SetDWORD(Root(RootKey), CurrentPath, name, value);
}

// ---- the base ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TCustomRegAction, TQLAction) {
  using T = TCustomRegAction;
  b.NoFactory();
  // Registered as a 64-bit integer because 0x80000002, the handle of HKEY_LOCAL_MACHINE, does not
  // fit in a signed 32-bit one.
  b.Int64(u"RegRoot", &T::GetRegRoot, &T::SetRegRoot).TypeName(u"HKEY").Default(int64_t{0x80000002});
  b.String(u"RegKey", &T::GetRegKey, &T::SetRegKey);
  b.Enum<TRegValueType>(u"RegValType", &T::GetRegValType, &T::SetRegValType).Default(rtString);
  b.String(u"RegValueName", &T::GetRegValueName, &T::SetRegValueName);
  b.Bool(u"Read64BitKey", &T::GetRead64BitKey, &T::SetRead64BitKey).Default(false);
}

QL_DEFINE_CLASS(TReadRegValueAction, TCustomRegAction) {
  using T = TReadRegValueAction;
  b.SerializeAs(u"action.registry.read");
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
}

QL_DEFINE_CLASS(TSetRegValueAction, TCustomRegAction) {
  using T = TSetRegValueAction;
  b.SerializeAs(u"action.registry.write");
  b.String(u"RegValue", &T::GetRegValue, &T::SetRegValue);
  b.Bool(u"AllowCreateKey", &T::GetAllowCreateKey, &T::SetAllowCreateKey).Default(false);
}

// DeleteKey selects between removing the whole key and removing one value. Recursive is consulted
// only in the first case.
QL_DEFINE_CLASS(TDeleteRegValueAction, TCustomRegAction) {
  using T = TDeleteRegValueAction;
  b.SerializeAs(u"action.registry.delete");
  b.Bool(u"DeleteKey", &T::GetDeleteKey, &T::SetDeleteKey).Default(false);
  b.Bool(u"Recursive", &T::GetRecursive, &T::SetRecursive).Default(false);
}

const TQLActionTypeInfo& TReadRegValueAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Read Registry Value", String(), false};
  return info;
}

const TQLActionTypeInfo& TSetRegValueAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Set Registry Value", String(), false};
  return info;
}

const TQLActionTypeInfo& TDeleteRegValueAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Delete Registry Key/Value", String(), false};
  return info;
}

// Each action adds its own tail through GetExtraDescription(). Reading Version into Ver under
// Software\App gives "[ HKLM\Software\App Version into Ver ]" after the action name. The
// properties are shown unexpanded.
String TCustomRegAction::GetFormattedDescription() const {
  return GetActionName() + u" [ " + ShortRootName(FRegRoot) + u"\\" + FRegKey + GetExtraDescription() + u" ]";
}

// The list is shared by all the registry actions, so it also labels AllowCreateKey, which only the
// set action registers.
void TCustomRegAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[Registry]", u"RegRoot=Root", u"RegKey=Key Name", u"RegValueName=Value Name",
                           u"RegValType=Value Type", u"AllowCreateKey=AllowCreate", u"Read64BitKey=Read 64-bit Key"})
    alias.Add(line);
}

void TCustomRegAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line : {u"RegRoot=The root value in the registry", u"RegKey=Registry Key containing the value",
                           u"RegValue=Registry Value to read", u"RegValType=The Value Type, ie integer or string",
                           u"AllowCreateKey=Allow the Registry Key to be Created if it does not already Exist",
                           u"Read64BitKey=Read the 64-bit key if running a 64-bit operating system"})
    desc.Add(line);
}

// Only the key is required. An empty value name passes, as in Windows it stands for the default
// value of a key; the delete action adds its own stricter check.
bool TCustomRegAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (FRegKey.empty()) {
    error->AddError(u"Registry Key", u"Registry Key has not been set", nullptr);
    return false;
  }
  return true;
}

uint32_t TCustomRegAction::GetRegAccess() const { return kKeyRead | (FRead64BitKey ? kKeyWow64_64Key : 0); }

bool TCustomRegAction::Execute() {
  String key, valueName;
  // Both names are expanded before the registry is touched, so a bad expression cannot leave a
  // newly created key behind.
  try {
    key = ExpandExpression(FRegKey, true);
    valueName = ExpandExpression(FRegValueName, true);
  } catch (const Exception& e) {
    LogError(u"Error Expanding String property : " + e.Message());
    return false;
  }
  TQLRegistry registry;
  registry.Access = GetRegAccess();
  registry.RootKey = FRegRoot;
  bool opened = false;
  String why;
  try {
    // CanCreateKey() decides whether a missing key is an error or gets created at this point,
    // before the concrete action runs.
    opened = registry.OpenKey(key, CanCreateKey());
  } catch (const Exception& e) {
    why = e.Message();
  }
  // Two cases meet here: OpenKey returned false, which leaves why empty, or it threw, and its
  // message is then logged as a second line.
  if (!opened) {
    LogError(u"Key does not exist : [" + key + u"]");
    if (!why.empty()) LogError(why);
    return false;
  }
  return InternalDoRegAction(registry, valueName);
}

// ---- read -------------------------------------------------------------------------------------

void TReadRegValueAction::GetPropertyAlias(TStringList& alias) {
  TCustomRegAction::GetPropertyAlias(alias);
  alias.Add(u"QLVariable=Variable");
}

void TReadRegValueAction::GetPropertyHelp(TStringList& desc) {
  TCustomRegAction::GetPropertyHelp(desc);
  desc.Add(u"QLVariable=Variable to set");
}

String TReadRegValueAction::GetExtraDescription() const { return u" " + FRegValueName + u" into " + FQLVariable; }

bool TReadRegValueAction::InternalDoRegAction(TQLRegistry& registry, const String& valueName) {
  // Checked before the registry is read, so an undefined variable gets a clear message of its own
  // and the read is not attempted.
  if (!IsVariableDefined(FQLVariable)) {
    LogError(u"Variable : " + FQLVariable + u" is not defined");
    return false;
  }
  const win::HKEY root = Root(registry.RootKey);
  String text;
  try {
    switch (FRegValType) {
      case rtInteger:
      case rtBoolean: {
        // The same four bytes serve three types. 0xFFFFFFFF becomes -1 as rtInteger, True as
        // rtBoolean, since anything but zero counts as true, and 4294967295 as rtDWord further
        // down.
        const int32_t n = static_cast<int32_t>(registry.ReadDWord(valueName));
        if (FRegValType == rtInteger) {
          SetVariable(FQLVariable, Variant(n));
          text = IntToStr(n);
        } else {
          SetVariable(FQLVariable, Variant(n != 0));
          text = n != 0 ? u"True" : u"False";
        }
        break;
      }
      case rtString:
      case rtExpandString: {
        auto value = win::TRegistry::GetValue(root, registry.CurrentPath, valueName);
        // Either string type in the registry is accepted for either string setting. A missing
        // value is no error here: the variable is set to an empty string and the action succeeds,
        // whereas the numeric types fail through NoData.
        if (value && value->Type != win::REG_SZ && value->Type != win::REG_EXPAND_SZ) InvalidType(valueName);
        text = value ? win::RegDataText(value->Data) : String();
        SetVariable(FQLVariable, Variant(text));
        break;
      }
      case rtDWord: {
        const uint32_t n = registry.ReadDWord(valueName);
        // The variant is given an explicit unsigned type so that values above 2147483647 do not
        // turn negative.
        SetVariable(FQLVariable, Variant::OfType(varLongWord, n));
        text = UIntToStr(n);
        break;
      }
      default: LogError(u"Invalid value type"); return false;
    }
  } catch (const Exception& e) {
    LogError(e.Message());
    return false;
  }
  LogInfo(u"Read Value : " + text);
  return true;
}

// ---- set --------------------------------------------------------------------------------------

void TSetRegValueAction::GetPropertyAlias(TStringList& alias) {
  TCustomRegAction::GetPropertyAlias(alias);
  alias.Add(u"RegValue=Value");
}

void TSetRegValueAction::GetPropertyHelp(TStringList& desc) {
  TCustomRegAction::GetPropertyHelp(desc);
  desc.Add(u"RegValue=The new value");
}

uint32_t TSetRegValueAction::GetRegAccess() const { return kKeyAllAccess | (FRead64BitKey ? kKeyWow64_64Key : 0); }

String TSetRegValueAction::GetExtraDescription() const { return u" " + FRegValueName + u" => " + FRegValue; }

bool TSetRegValueAction::InternalDoRegAction(TQLRegistry& registry, const String& valueName) {
  String value;
  int32_t integer = 0;
  int64_t dword = 0;
  bool boolean = false;
  // The value is expanded and converted in full before any write, so a text that does not fit the
  // type leaves the registry as it was. Only the conversion for the chosen type runs; the other
  // locals keep their zero values and are not used.
  try {
    value = ExpandExpression(FRegValue, true);
    if (FRegValType == rtInteger) integer = StrToInt(value);
    if (FRegValType == rtDWord) dword = StrToInt64(value);
    if (FRegValType == rtBoolean) boolean = StrToBool(value);
  } catch (const Exception& e) {
    LogError(u"Error expanding Value : " + e.Message());
    return false;
  }
  const win::HKEY root = Root(registry.RootKey);
  switch (FRegValType) {
    // The registry has no signed or boolean type, so all three numeric kinds are stored as a
    // REG_DWORD. The cast keeps the bit pattern: -1 is written as 0xFFFFFFFF, and the read action
    // returns it as -1 under rtInteger.
    case rtInteger: registry.WriteDWord(valueName, static_cast<uint32_t>(integer)); break;
    // Parsed as 64 bits because the upper half of the DWORD range, such as 4294967295, overflows a
    // signed 32-bit integer. The mask keeps the low 32 bits.
    case rtDWord: registry.WriteDWord(valueName, static_cast<uint32_t>(dword & 0xFFFFFFFF)); break;
    case rtBoolean: registry.WriteDWord(valueName, boolean ? 1 : 0); break;
    case rtExpandString: win::TRegistry::SetExpandString(root, registry.CurrentPath, valueName, value); break;
    // Plain strings take this branch; rtExpandString has its own above, so that the stored type
    // tells Windows programs that the text holds environment references.
    default: win::TRegistry::SetString(root, registry.CurrentPath, valueName, value); break;
  }
  SendMessage(u"Set Value " + valueName + u" to : " + value, TStatusTag::Success);
  return true;
}

// ---- delete -----------------------------------------------------------------------------------

bool TDeleteRegValueAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // The value name matters only when a single value is to go, so deleting a whole key is valid
  // without one.
  bool ok = TCustomRegAction::Validate(error);
  if (!FDeleteKey && FRegValueName.empty()) {
    error->AddError(u"Registry Value", u"Registry Value name has not been set", nullptr);
    ok = false;
  }
  return ok;
}

uint32_t TDeleteRegValueAction::GetRegAccess() const { return kKeyAllAccess | (FRead64BitKey ? kKeyWow64_64Key : 0); }

String TDeleteRegValueAction::GetExtraDescription() const { return FDeleteKey ? String() : u" - " + FRegValueName; }

bool TDeleteRegValueAction::DoDeleteKey(TQLRegistry& registry) {
  const win::HKEY root = Root(registry.RootKey);
  const String path = registry.CurrentPath;
  LogInfo(u"Deleting key " + path + u"...");
  // Subkeys are looked up first so that a key with children is refused, with nothing removed,
  // unless Recursive is on. Values alone do not block the deletion.
  auto subKeys = win::TRegistry::GetKeyNames(root, path);
  if (subKeys && !subKeys->empty() && !FRecursive) {
    LogError(
        u"The key cannot be deleted as it contains subkeys. Enable recursion to delete all child keys and values.");
    return false;
  }
  try {
    if (win::TRegistry::DeleteKey(root, path, true)) {
      LogSuccess(u"Key deleted");
      return true;
    }
    LogError(u"Failed to delete key. An unknown error occurred.");
  } catch (const Exception& e) {
    LogError(u"Failed to delete key. " + e.Message());
  }
  return false;
}

bool TDeleteRegValueAction::InternalDoRegAction(TQLRegistry& registry, const String& valueName) {
  if (FDeleteKey) return DoDeleteKey(registry);
  const win::HKEY root = Root(registry.RootKey);
  // Looking the value up first gives a missing one its own message. The false result of
  // DeleteValue is still handled below, as another process can remove the value between the two
  // calls.
  if (!win::TRegistry::GetValue(root, registry.CurrentPath, valueName)) {
    LogError(u"Error Deleting Value " + valueName + u" - Value does not exist");
    return false;
  }
  try {
    if (win::TRegistry::DeleteValue(root, registry.CurrentPath, valueName)) {
      LogSuccess(u"Deleted Value " + valueName);
      return true;
    }
    LogError(u"Error Deleting Value " + valueName + u" : The value does not exist");
  } catch (const Exception& e) {
    LogError(u"Error Deleting Value " + valueName + u" : " + e.Message());
  }
  return false;
}

}  // namespace ql::filepack
