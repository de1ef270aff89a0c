// The INI file actions.
#include "packages/files/iniregistry/IniActions.h"

#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/PrivateProfile.h"
#include "packages/files/FileCommon.h"

namespace ql::filepack {

// Each Execute expands its stored properties into locals before it opens the file, then does one
// operation through a TIniFile. The base class supplies what the steps share: Validate, which
// looks at the raw property text, and the expansion helpers, which log a failure and return false
// so that Execute can stop at once. An exception raised while the file is open ends up as two log
// lines and a false result. The properties registered here are the only state the classes declare,
// so the expanded texts never replace the stored expressions.
QL_DEFINE_CLASS(TCustomIniFileAction, TQLAction) { b.NoFactory(); }

// The defaults given here repeat the field initialisers in the header (vtString and false); change
// both together, or a new object and its registered default will disagree.
QL_DEFINE_CLASS(TReadIniFileAction, TCustomIniFileAction) {
  using T = TReadIniFileAction;
  b.SerializeAs(u"action.ini.read");
  b.String(u"IniFile", &T::GetIniFile, &T::SetIniFile);
  b.String(u"Section", &T::GetSection, &T::SetSection);
  b.String(u"ValueName", &T::GetValueName, &T::SetValueName);
  b.String(u"VariableName", &T::GetVariableName, &T::SetVariableName).TypeName(u"TVariableName");
  b.String(u"DefaultValue", &T::GetDefaultValue, &T::SetDefaultValue);
  b.Enum<TIniValueType>(u"ValueType", &T::GetValueType, &T::SetValueType).Default(vtString);
  b.Bool(u"ExpandVariablesInValue", &T::GetExpandVariablesInValue, &T::SetExpandVariablesInValue).Default(false);
}

QL_DEFINE_CLASS(TWriteIniFileAction, TCustomIniFileAction) {
  using T = TWriteIniFileAction;
  b.SerializeAs(u"action.ini.write");
  b.String(u"IniFile", &T::GetIniFile, &T::SetIniFile);
  b.String(u"Section", &T::GetSection, &T::SetSection);
  b.String(u"ValueName", &T::GetValueName, &T::SetValueName);
  b.String(u"NewValue", &T::GetNewValue, &T::SetNewValue);
  b.Bool(u"AllowCreate", &T::GetAllowCreate, &T::SetAllowCreate).Default(false);
  b.Enum<TIniValueType>(u"ValueType", &T::GetValueType, &T::SetValueType).Default(vtString);
  b.Bool(u"DeleteIfBlank", &T::GetDeleteIfBlank, &T::SetDeleteIfBlank).Default(false);
}

// Registers no value name, in step with NeedsValueName() returning false for this class; otherwise
// the base Validate would ask for a property that the user cannot set here.
QL_DEFINE_CLASS(TEraseIniFileSectionAction, TCustomIniFileAction) {
  using T = TEraseIniFileSectionAction;
  b.SerializeAs(u"action.ini.section.erase");
  b.String(u"IniFile", &T::GetIniFile, &T::SetIniFile);
  b.String(u"Section", &T::GetSection, &T::SetSection);
}

// The function-local static is built on the first call and lives until the program ends, so
// callers may keep the reference.
const TQLActionTypeInfo& TReadIniFileAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Read Ini File", String(), false};
  return info;
}

const TQLActionTypeInfo& TWriteIniFileAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Write Ini File", String(), false};
  return info;
}

const TQLActionTypeInfo& TEraseIniFileSectionAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Erase Ini File Section", String(), false};
  return info;
}

namespace {

// StrToIntDef hands these back when a text is not an integer, which lets one call both parse and
// test. The price is that each number is reserved: a default value of -99098700 is refused just
// like the text "abc", and so is a new value of -990234 when writing.
constexpr int32_t kNoReadInteger = -99098700;
constexpr int32_t kNoWriteInteger = -990234;

// A path whose attributes cannot be obtained, such as a missing file, counts as not read-only. The
// invalid marker has to be ruled out first, because testing the read-only bit on it would give a
// meaningless answer.
bool IsReadOnly(const std::string& path) {
  const uint32_t attributes = winfiles::FileGetAttr(path);
  return attributes != winfiles::kInvalidAttributes && (attributes & winfiles::faReadOnly) != 0;
}

String BoolText(bool value) { return value ? u"True" : u"False"; }

}  // namespace

// ---- the base ---------------------------------------------------------------------------------

String TCustomIniFileAction::GetFormattedDescription() const { return GetActionName() + u" [ " + FIniFile + u" ]"; }

// Entries take the form property=label, under a bracketed heading. The read and write overrides
// call this first and then repeat the heading before adding their own labels.
void TCustomIniFileAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[Ini File]", u"IniFile=Ini File", u"Section=Section", u"ValueName=Value Name", u"ValueType=Value Type"})
    alias.Add(line);
}

void TCustomIniFileAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"IniFile=The fully qualified path to the ini file.", u"Section=The ini file section to read or write",
        u"ValueName=The name of the value to read/write", u"ValueType=The type of the value to read/write"})
    desc.Add(line);
}

// Goes through all the checks instead of stopping at the first, so the user sees every missing
// property at once. Only the stored text is tested: a section of "%Name%" passes here even if the
// variable turns out blank, and that case is left to ExpandSection at run time.
bool TCustomIniFileAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  if (FIniFile.empty()) {
    error->AddError(u"Ini File", u"Ini file has not been set", nullptr);
    ok = false;
  }
  if (FSection.empty()) {
    error->AddError(u"Section", u"The section has not been set", nullptr);
    ok = false;
  }
  if (NeedsValueName() && FValueName.empty()) {
    error->AddError(u"Value Name", u"The value name has not been set", nullptr);
    ok = false;
  }
  return ok;
}

void TCustomIniFileAction::LogFailure(const String& text, const std::exception& e) {
  LogError(text);
  LogError(MessageOf(e));
}

bool TCustomIniFileAction::ExpandIniFile(const String& failText, String& fileName) {
  // The message carries the unexpanded property, since no expanded name exists when the expansion
  // itself has failed.
  if (!Expanded([&] { return ExpandExpression(FIniFile, true); }, failText + FIniFile, fileName)) return false;
  // A bare "settings.ini" is refused because the Windows private-profile calls look for a name
  // without a folder in the Windows directory, not in the current one. The test must follow the
  // expansion, as the folder may come from a variable.
  if (winfiles::ExtractDir(ToUtf8(fileName)).empty()) {
    LogError(u"No path to the Ini File specified!");
    return false;
  }
  return true;
}

// Reports an empty result by throwing, so it is meant to run inside Expanded(), which turns the
// exception into log lines and a false return. A section of "  General " becomes "General", while
// one of blanks only fails.
String TCustomIniFileAction::ExpandSection() {
  String section = Trim(ExpandExpression(FSection, true));
  if (section.empty()) throw Exception(u"Section Name not specified");
  return section;
}

// ---- read -------------------------------------------------------------------------------------

void TReadIniFileAction::SetValueType(TIniValueType value) {
  TCustomIniFileAction::SetValueType(value);
  // Expansion applies to string values only, so picking another type switches the option off.
  // Going back to vtString does not switch it on again.
  if (value != vtString) FExpandVariablesInValue = false;
}

void TReadIniFileAction::GetPropertyAlias(TStringList& alias) {
  TCustomIniFileAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[Ini File]", u"VariableName=Variable Name", u"DefaultValue=Default Value"})
    alias.Add(line);
}

void TReadIniFileAction::GetPropertyHelp(TStringList& desc) {
  TCustomIniFileAction::GetPropertyHelp(desc);
  desc.Add(u"VariableName=Name of the Variable which will store the ini file value");
  desc.Add(u"DefaultValue=The default value to apply if the value is not present in the ini file.");
  desc.Add(
      u"ExpandVariablesInValue=Expand variables in the value read. Off by default: when on, %-expressions in "
      u"the file are run with the build's rights and may read any variable, so only turn it on for files you "
      u"trust.");
}

// Runs the base checks first and keeps their result in ok, so a missing variable name is reported
// along with the base errors and cannot hide them.
bool TReadIniFileAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = TCustomIniFileAction::Validate(error);
  if (FVariableName.empty()) {
    error->AddError(u"Variable", u"The variable name has not been set", nullptr);
    ok = false;
  }
  return ok;
}

// Works in the order expand, check the default against the type, read, set the variable. The
// variable is assigned last, so a failure in an earlier step leaves it with its previous value.
bool TReadIniFileAction::Execute() {
  String fileName, valueName, section, def;
  if (!ExpandIniFile(u"Unable to Read from Ini File : ", fileName)) return false;
  if (!Expanded([&] { return ExpandExpression(FValueName, true); },
                u"Unable to Read Value from Ini File : " + FValueName, valueName))
    return false;
  if (!Expanded([&] { return ExpandSection(); }, u"Unable to Read from Section : " + FSection, section)) return false;
  if (!Expanded([&] { return ExpandExpression(FDefaultValue, true); },
                u"Unable to use default Value  : " + FDefaultValue, def))
    return false;
  // The default is checked even when the file may well hold the value, so a bad default fails on
  // every run and not just on those where the value is missing. For a boolean, " TRUE " is
  // accepted after trimming and lowercasing, but "1" or an empty default is not.
  bool defBool = false;
  int32_t defInt = 0;
  if (FValueType == vtBool) {
    const String text = LowerCase(Trim(def));
    if (text != u"true" && text != u"false") {
      LogError(u"Default Value is not True or False and the Value Type is Boolean");
      return false;
    }
    defBool = text == u"true";
  } else if (FValueType == vtInteger) {
    defInt = StrToIntDef(def, kNoReadInteger);
    if (defInt == kNoReadInteger) {
      LogError(u"Default Value : " + def + u" : is not an integer and the Value Type is Integer");
      return false;
    }
  }
  LogInfo(u"Reading from IniFile: " + fileName + u" Section : " + section + u" ValueName: " + valueName +
          u" Default Value : " + def);
  // The try also covers expanding the value and setting the variable, so a failure in either is
  // logged under the same "Unable to Read" text.
  try {
    TIniFile ini(fileName);
    Variant value;
    String shown;
    switch (FValueType) {
      case vtBool: {
        const bool b = ini.ReadBool(section, valueName, defBool);
        value = Variant(b);
        shown = BoolText(b);
        break;
      }
      case vtInteger: {
        const int32_t n = ini.ReadInteger(section, valueName, defInt);
        value = Variant(n);
        shown = IntToStr(n);
        break;
      }
      default: {
        shown = ini.ReadString(section, valueName, def);
        // This is a second expansion, on text that came from the file. When the value is absent,
        // the text is the default, already expanded once above, and it goes through again.
        if (FExpandVariablesInValue) shown = ExpandExpression(shown, true);
        value = Variant(shown);
        break;
      }
    }
    LogInfo(u"New Value : " + shown);
    SetVariable(FVariableName, value);
  } catch (const std::exception& e) {
    LogFailure(u"Unable to Read from Ini File : " + fileName, e);
    return false;
  }
  return true;
}

// ---- write ------------------------------------------------------------------------------------

void TWriteIniFileAction::GetPropertyAlias(TStringList& alias) {
  TCustomIniFileAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[Ini File]", u"NewValue=New Value", u"AllowCreate=AllowCreate"}) alias.Add(line);
}

void TWriteIniFileAction::GetPropertyHelp(TStringList& desc) {
  TCustomIniFileAction::GetPropertyHelp(desc);
  desc.Add(u"NewValue=New Value to write to the ini file. Can include qiullon variables");
  desc.Add(u"AllowCreate=Allow the Ini File to be created if it does not exist.");
}

// The existence and read-only checks come before the TIniFile is created, so the usual obstacles
// get a message of their own instead of a general write error.
bool TWriteIniFileAction::Execute() {
  String fileName, value, valueName, section;
  if (!ExpandIniFile(u"Unable to Write to Ini File : ", fileName)) return false;
  if (!Expanded([&] { return ExpandExpression(FNewValue, true); }, u"Unable to Write Value to Ini File : " + FNewValue,
                value))
    return false;
  if (!Expanded([&] { return ExpandExpression(FValueName, true); },
                u"Unable to Write Value to Ini File : " + FValueName, valueName))
    return false;
  if (!Expanded([&] { return ExpandSection(); }, u"Unable to Write to Section : " + FSection, section)) return false;
  const std::string path = ToPath(fileName);
  if (!winfiles::FileExists(path) && !FAllowCreate) {
    LogError(u"Unable to Write to Ini File : " + fileName);
    LogError(u"File does not Exist!");
    return false;
  }
  // Existence is tested again because AllowCreate lets a missing file get this far, and such a
  // file has no attributes to look at.
  if (winfiles::FileExists(path) && IsReadOnly(path)) {
    LogError(u"File : " + fileName + u" is marked as Read Only!");
    return false;
  }
  const String head =
      u"Writing to IniFile: " + fileName + u"Section : " + section + u" ValueName: " + valueName + u" Value: ";
  try {
    TIniFile ini(fileName);
    switch (FValueType) {
      case vtBool: {
        // If StrToBool throws on the text, control goes to the catch below before WriteBool is
        // reached, so the old value stays in the file.
        const bool b = StrToBool(value);
        LogInfo(head + BoolText(b));
        ini.WriteBool(section, valueName, b);
        break;
      }
      case vtInteger: {
        const int32_t n = StrToIntDef(value, kNoWriteInteger);
        // Leaves before WriteInteger, so a text such as "12a" changes nothing in the file.
        if (n == kNoWriteInteger) {
          LogError(u"New Value is not an integer : " + value);
          return false;
        }
        LogInfo(head + IntToStr(n));
        ini.WriteInteger(section, valueName, n);
        break;
      }
      default:
        LogInfo(head + value);
        // Deletion applies to string values only and needs a truly empty text: the expanded value
        // is not trimmed, so a single space is written as it is. With the option off, an empty
        // value is stored and the key stays.
        if (FDeleteIfBlank && value.empty())
          ini.DeleteKey(section, valueName);
        else
          ini.WriteString(section, valueName, value);
        break;
    }
  } catch (const std::exception& e) {
    LogFailure(u"Unable to Write to Ini File : " + fileName, e);
    return false;
  }
  return true;
}

// ---- erase section ----------------------------------------------------------------------------

bool TEraseIniFileSectionAction::Execute() {
  String fileName, section;
  if (!ExpandIniFile(u"Unable to Write to Ini File : ", fileName)) return false;
  if (!Expanded([&] { return ExpandSection(); }, u"Unable to Write to Section : " + FSection, section)) return false;
  const std::string path = ToPath(fileName);
  // Unlike a write, erasing has no option to create the file, so a missing file is a failure here
  // and not a section that is already gone.
  if (!winfiles::FileExists(path)) {
    LogError(u"File does not Exist!");
    return false;
  }
  if (IsReadOnly(path)) {
    LogError(u"File : " + fileName + u" is marked as Read Only!");
    return false;
  }
  LogInfo(u"Writing to IniFile: " + fileName + u" - Erasing Section : " + section);
  try {
    TIniFile ini(fileName);
    ini.EraseSection(section);
  } catch (const std::exception& e) {
    LogFailure(u"Unable to Write to Ini File : " + fileName, e);
    return false;
  }
  return true;
}

}  // namespace ql::filepack
