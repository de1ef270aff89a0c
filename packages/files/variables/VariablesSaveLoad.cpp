// The variable save, load and log actions, and their page models.
#include "packages/files/variables/VariablesSaveLoad.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "packages/files/FileCommon.h"
#include "platform/com/Variant.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/PrivateProfile.h"

namespace ql::filepack {

namespace {

// A password variable that would be written in the clear.
QL_DECLARE_EXCEPTION(EPasswordInClear, Exception);

// Shared by Validate and Stored, so the user reads the same wording whether the problem is found
// before the run or during it.
String PasswordInClearText(const String& name) {
  return u"Password variable \"" + name + u"\" is not written to the INI file without an encryption key";
}

// An INI file edited on a copy beside it, which replaces the file in one step when the edits are
// done: a failure on the way (a full disk, a value that does not expand) leaves the file as it
// was. The copy is made and replaced through the file-system seam, as every rewrite is.
class TIniDraft {
 public:
  // Copies the current file into the draft at once, so edits start from the existing content and
  // the sections that are not touched survive the later replacement.
  explicit TIniDraft(const std::string& path) : FPath(path) {
    // Named for this process and this draft, so that no other writer's draft is taken.
    static std::atomic<unsigned> drafts{0};
    FDraft = path + ".qldraft" + std::to_string(::getpid()) + "-" + std::to_string(++drafts);
    try {
      TReadOptions options;
      // A first save has no INI file yet; it then starts from an empty draft, and Commit creates
      // the file.
      options.MissingIsEmpty = true;
      TReplaceOptions privately;
      privately.NewMode = 0600;  // only its owner can read it
      CurrentFileSystem().ReplaceFile(FDraft, CurrentFileSystem().ReadFile(FPath, options), privately);
    } catch (const std::exception&) {
      // The destructor does not run for an object whose constructor throws, so a partly written
      // draft has to be removed here.
      Discard();
      throw EIniFileException(u"Unable to write to " + Shown(path));
    }
  }
  ~TIniDraft() { Discard(); }
  TIniDraft(const TIniDraft&) = delete;
  TIniDraft& operator=(const TIniDraft&) = delete;

  String FileName() const { return Shown(FDraft); }
  // Must be called after the last write, since it copies the draft's content as it stands at that
  // moment. The draft stays on disk afterwards and is removed by the destructor, on success as on
  // failure.
  void Commit() {
    try {
      CurrentFileSystem().ReplaceFile(FPath, CurrentFileSystem().ReadFile(FDraft));
    } catch (const std::exception&) {
      throw EIniFileException(u"Unable to write to " + Shown(FPath));
    }
  }

 private:
  // Clearing the path at the end makes a second call do nothing. Exceptions are swallowed because
  // this runs from the destructor, where one that escaped would end the process.
  void Discard() {
    if (FDraft.empty()) return;
    try {
      CurrentFileSystem().RemoveFile(FDraft);
    } catch (const std::exception&) {
      // a draft that cannot be removed is left; the file itself is as it was
    }
    FDraft.clear();
  }
  std::string FPath, FDraft;
};

// The INI file of the actions: values of any length are read whole.
class TVariablesIniFile final : public TIniFile {
 public:
  using TIniFile::TIniFile;
  String ReadString(StringView section, StringView ident, StringView def) override {
    const String s(section), k(ident), d(def);
    std::vector<Char> buffer(2048);
    for (;;) {
      const uint32_t size = static_cast<uint32_t>(buffer.size());
      const uint32_t n = win::GetPrivateProfileString(s.c_str(), k.c_str(), d.c_str(), buffer.data(), size, FileName());
      // GetPrivateProfileString signals truncation only by filling the buffer, so a result within
      // two characters of its size is taken as cut off and read again with twice the room. With
      // 2048 characters, a value of 2045 is returned at once, while a longer one goes on to 4096,
      // then 8192, until it fits.
      if (n < size - 2) return String(buffer.data(), n);
      buffer.assign(buffer.size() * 2, 0);
    }
  }
};

// Decides which variables TQLVariablesSaveAction encrypts when a key is set. btPassword has to
// stay in this list: without it, Stored would refuse password variables even with a key.
bool IsTextType(TVariableType type) { return type == btVariant || type == btString || type == btPassword; }

// Every variable the action sees, each name once, sorted without case.
std::vector<String> AllVisibleVariables(TQLAction& action) {
  TStringList list;
  action.GetVariablesList(list, false, TVariableScopes(), false, TVariableTypes());
  std::vector<String> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return CompareText(a, b) < 0; });
  // std::unique drops only neighbours, so the sort before it must ignore case as well. "Path" and
  // "PATH" then end up side by side and one of them remains; which spelling survives is not fixed,
  // as std::sort does not keep the order of equal items.
  names.erase(std::unique(names.begin(), names.end(), [](const String& a, const String& b) { return SameText(a, b); }),
              names.end());
  return names;
}

// Gives the first match, or -1 when the name is not listed. The page model uses this index to look
// up the type at the same position.
int IndexOfIgnoringCase(const TStringList& list, const String& name) {
  for (int i = 0; i < list.Count(); ++i)
    if (SameText(list[i], name)) return i;
  return -1;
}

// Replaces each entry that equals the old name, duplicates included, and keeps its position, so a
// list of types matched by index still lines up.
void RenameIn(TStringList& list, const String& oldName, const String& newName) {
  for (int i = 0; i < list.Count(); ++i)
    if (SameText(list[i], oldName)) list.Put(i, newName);
}

String Quoted(const String& text) { return u"\"" + text + u"\""; }

}  // namespace

// ---- save and load -------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLVariablesSaveLoadAction, TQLAction) {
  using T = TQLVariablesSaveLoadAction;
  b.Implements<IActionRenameVariableReferences>();
  b.Implements<IQLCustomUnusedVariableSearch>();
  b.String(u"INIFile", &T::GetINIFile, &T::SetINIFile);
  b.Strings(u"Variables", &T::GetVariables);
  b.String(u"SectionName", &T::GetSectionName, &T::SetSectionName);
  // EncryptionKey and Cookie are two names for one field. The readable name is not stored with the
  // project; the key is kept under Cookie, which is marked as encrypted and hidden by
  // GetHiddenProperties.
  b.String(u"EncryptionKey", &T::GetEncryptionKey, &T::SetEncryptionKey).Stored(false);
  b.String(u"Cookie", &T::GetEncryptionKey, &T::SetEncryptionKey).Encrypted();
}

// A new action already has a section name, so Validate complains about the section only after the
// user has cleared it.
TQLVariablesSaveLoadAction::TQLVariablesSaveLoadAction() : FSectionName(u"QLVariables") {}

String TQLVariablesSaveLoadAction::GetFormattedDescription() const {
  String text = GetActionName() + u" [" + FINIFile + u", Variables: " + FVariables.CommaText() + u"]";
  // Only a long description loses the folder of the INI file, so that the file name and variables
  // stay readable. For C:\Data\app.ini the text "C:\Data\" is cut and app.ini remains. The
  // variable list is not shortened, so the result may still exceed 100 characters.
  if (text.size() > 100) {
    const size_t slash = FINIFile.find_last_of(u"\\/");
    if (slash != String::npos) {
      const String folder = FINIFile.substr(0, slash + 1);
      const size_t at = text.find(folder);
      if (at != String::npos) text.erase(at, folder.size());
    }
  }
  return text;
}

void TQLVariablesSaveLoadAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[INI File]", u"INIFile=INI filename", u"Variables=Variables", u"SectionName=Section Name"})
    alias.Add(line);
}

void TQLVariablesSaveLoadAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line : {u"INIFile=The name/path of the INI file", u"Variables=Listing of the variables to load/save",
                           u"SectionName=The INI file section name"})
    desc.Add(line);
}

void TQLVariablesSaveLoadAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  props.Add(u"Cookie");
}

// Both checks run before returning, so the user sees both errors at once. They look at the text as
// typed, before any variable reference in it is expanded.
bool TQLVariablesSaveLoadAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  if (FINIFile.empty()) {
    error->AddError(u"IniFile", u"IniFile has not been set", nullptr);
    ok = false;
  }
  if (FSectionName.empty()) {
    error->AddError(u"SectionName", u"SectionName has not been set", nullptr);
    ok = false;
  }
  return ok;
}

void TQLVariablesSaveLoadAction::RenameVariableReference(const String& oldName, const String& newName) {
  RenameIn(FVariables, oldName, newName);
}

bool TQLVariablesSaveLoadAction::IsVariableUsed(const String& variableName) {
  return IndexOfIgnoringCase(FVariables, variableName) >= 0;
}

// Fills both outputs only when it returns true; a file name that fails to expand leaves the
// section untouched. Callers must therefore stop on false.
bool TQLVariablesSaveLoadAction::ExpandTargets(String& file, String& section) {
  return TryExpandExpression(u"IniFile", FINIFile, file, true) &&
         TryExpandExpression(u"SectionName", FSectionName, section, true);
}

// The one gate through which values pass on their way to the INI file. With encrypt set and a key
// present the value is encrypted; otherwise a password variable throws, and other types go through
// as plain text. The password test comes second so that a password with a key is accepted.
String TQLVariablesSaveLoadAction::Stored(const String& name, const String& value, bool encrypt) {
  if (encrypt && !FEncryptionKey.empty()) return EncryptStringWithKey(value, FEncryptionKey);
  if (GetVariableType(name) == btPassword) throw EPasswordInClear(PasswordInClearText(name));
  return value;
}

QL_DEFINE_CLASS(TQLVariablesSaveAction, TQLVariablesSaveLoadAction) {
  using T = TQLVariablesSaveAction;
  b.SerializeAs(u"action.variables.savetoini");
  b.Bool(u"EraseSection", &T::GetEraseSection, &T::SetEraseSection).Default(true);
  b.Bool(u"SaveAll", &T::GetSaveAll, &T::SetSaveAll).Default(false);
}

const TQLActionTypeInfo& TQLVariablesSaveAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Save Variables to INI", String(), false};
  return info;
}

TQLVariablesSaveAction::TQLVariablesSaveAction() = default;

void TQLVariablesSaveAction::GetPropertyAlias(TStringList& alias) {
  TQLVariablesSaveLoadAction::GetPropertyAlias(alias);
  alias.Add(u"EraseSection=Erase Section");
}

void TQLVariablesSaveAction::GetPropertyHelp(TStringList& desc) {
  TQLVariablesSaveLoadAction::GetPropertyHelp(desc);
  desc.Add(
      u"EraseSection=Erase section in INI file before saving values - a good way to clean out the section of other "
      u"variables");
}

bool TQLVariablesSaveAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = TQLVariablesSaveLoadAction::Validate(error);
  // With a key, password variables count as text and are encrypted on saving, so there is nothing
  // left to check for them.
  if (!FEncryptionKey.empty()) return ok;
  std::vector<String> names = FSaveAll ? AllVisibleVariables(*this) : std::vector<String>();
  // Runs only when SaveAll is off. The names checked are thus the ones Execute would save, and
  // each password variable among them gets its own error.
  for (int i = 0; !FSaveAll && i < FVariables.Count(); ++i) names.push_back(FVariables[i]);
  for (const String& name : names) {
    if (GetVariableType(name) != btPassword) continue;
    error->AddError(u"EncryptionKey", PasswordInClearText(name), nullptr);
    ok = false;
  }
  return ok;
}

// Works on a draft and replaces the INI file only at the end. Each early return and each exception
// before Commit leaves the user's file as it was, and the draft's destructor clears up.
bool TQLVariablesSaveAction::Execute() {
  String file, section;
  if (!ExpandTargets(file, section)) return false;
  LogInfo(u"Saving variables to INI file: " + file);
  try {
    TIniDraft draft(ToPath(file));
    // Opened on the draft, not on the user's file. It is declared after the draft and so is
    // destroyed before the draft is removed.
    TVariablesIniFile ini(draft.FileName());
    // Must come before the first write, or it would wipe the new values. Since it acts on the
    // draft, a later failure does not cost the user the old section. When the option is off, keys
    // that are not being saved stay in the section.
    if (FEraseSection) ini.EraseSection(section);
    // Encryption follows the variable's own type: with a key set, a string is stored encrypted
    // while an integer stays readable. The log line gives the name only, so no value reaches the
    // log from here.
    auto save = [&](const String& name, const String& value) {
      ini.WriteString(section, name, Stored(name, value, IsTextType(GetVariableType(name))));
      LogInfo(u"Variable " + Quoted(name) + u" value saved");
    };
    if (FSaveAll) {
      for (const String& name : AllVisibleVariables(*this)) {
        String value;
        try {
          // A variable that cannot be read as a string is saved with an empty value, so one such
          // variable does not stop a save of all of them. The listed variables below are stricter:
          // one that fails to expand ends the action.
          value = GetVariableAsString(name);
        } catch (const std::exception&) {
        }
        save(name, value);
      }
    } else {
      for (int i = 0; i < FVariables.Count(); ++i) {
        const String name = FVariables[i];
        String value;
        try {
          value = ExpandExpression(u"%" + name + u"%", true);
        } catch (const std::exception&) {
          LogError(u"Error expanding variable: " + name);
          return false;
        }
        save(name, value);
      }
    }
    draft.Commit();
    LogInfo(u"Variables successfully saved");
    return true;
  } catch (const EPasswordInClear& e) {
    // This handler and the next stand before the one for std::exception because handlers are tried
    // in order, and the general one would otherwise take their exceptions and log its own text.
    LogError(e.Message());
    return false;
  } catch (const EIniFileException&) {
    // The draft's own name means nothing to the user.
    LogError(u"Error Opening Ini File : Unable to write to " + file);
    return false;
  } catch (const std::exception& e) {
    LogError(u"Error Opening Ini File : " + MessageOf(e));
    return false;
  }
}

QL_DEFINE_CLASS(TQLVariablesLoadAction, TQLVariablesSaveLoadAction) {
  using T = TQLVariablesLoadAction;
  b.SerializeAs(u"action.variables.loadfromini");
  b.Bool(u"FailIfVariableNotDefined", &T::GetFailIfVariableNotDefined, &T::SetFailIfVariableNotDefined).Default(true);
  b.Bool(u"FailIfVariableNotInIniFile", &T::GetFailIfVariableNotInIniFile, &T::SetFailIfVariableNotInIniFile)
      .Default(true);
  b.Strings(u"VariableTypes", &T::GetVariableTypes);
  b.Bool(u"CreateVarInINIifNotExists", &T::GetCreateVarInINIifNotExists, &T::SetCreateVarInINIifNotExists)
      .Default(false);
  b.Bool(u"IgnoreFileNotFound", &T::GetIgnoreFileNotFound, &T::SetIgnoreFileNotFound).Default(false);
}

const TQLActionTypeInfo& TQLVariablesLoadAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Load Variables from INI", String(), false};
  return info;
}

void TQLVariablesLoadAction::GetPropertyAlias(TStringList& alias) {
  TQLVariablesSaveLoadAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"FailIfVariableNotDefined=Fail if Variable not defined",
        u"FailIfVariableNotInIniFile=Fail if Variable not in INI file", u"VariableTypes=Variable Types",
        u"CreateVarInINIifNotExists=Create Var in INI if not exists", u"IgnoreFileNotFound=Ignore INI file missing"})
    alias.Add(line);
}

void TQLVariablesLoadAction::GetPropertyHelp(TStringList& desc) {
  TQLVariablesSaveLoadAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"FailIfVariableNotDefined=Fail the action if the specified variable is not defined in the project or as a "
        u"user variable",
        u"FailIfVariableNotInIniFile=Fail the action if the specified Variable is not in the INI file",
        u"VariableTypes=List of the variable types (string, integer, or boolean) that match up to the variable names",
        u"CreateVarInINIifNotExists=Create the variable in the INI file if it's not found",
        u"IgnoreFileNotFound=Do not fail the action if the INI file can't be found"})
    desc.Add(line);
}

// Goes through the variables in list order and sets each one as soon as it is read. A failure part
// way ends the action, and the variables set before it keep their new values.
bool TQLVariablesLoadAction::Execute() {
  String file, section;
  if (!ExpandTargets(file, section)) return false;
  const std::string path = ToPath(file);
  if (winfiles::FileExists(path)) {
    LogInfo(u"Loading variables from INI file: " + file);
  } else if (!FIgnoreFileNotFound) {
    LogError(u"File " + file + u" does not exist.");
    return false;
  } else {
    // The loop still runs after this warning. With the file absent, the options for variables
    // missing from the INI file decide the outcome, so FailIfVariableNotInIniFile can still fail
    // the action.
    LogWarning(u"File " + file + u" does not exist.");
  }
  try {
    // Opened on the file itself, not on a draft, so a key created below is written straight to it.
    TVariablesIniFile ini(FromUtf8(path));
    for (int i = 0; i < FVariables.Count(); ++i) {
      const String name = FVariables[i];
      try {
        // Tested before the INI file is consulted, so an undefined variable is either an error or
        // skipped, and is never created by loading.
        if (!IsVariableDefined(name)) {
          if (FFailIfVariableNotDefined) {
            LogError(u"Variable not defined: " + name);
            return false;
          }
          LogWarning(u"Variable not defined: " + name);
          continue;
        }
        if (!ini.ValueExists(section, name)) {
          // Failing takes precedence over creating when both options are on, the same order that
          // ReadMissingInIni uses for the page.
          if (FFailIfVariableNotInIniFile) {
            LogError(u"Variable not found in INI: " + name);
            return false;
          }
          if (FCreateVarInINIifNotExists) {
            // Unlike the save action, this goes by the listed type, not the variable's own. A
            // missing entry counts as not a string, so the value is written unencrypted, and a
            // password variable is refused by Stored.
            const bool isString = i < FVariableTypes.Count() && UpperCase(FVariableTypes[i]) == u"STRING";
            ini.WriteString(section, name, Stored(name, GetVariableAsString(name), isString));
            LogInfo(u"Variable not found in INI, created: " + name);
          } else {
            LogWarning(u"Variable not found in INI: " + name);
          }
          continue;
        }
        // Types are matched to variables by position. With three variables and two types, index 2
        // throws here, and the handler below logs the error and returns false. A variable skipped
        // earlier does not need a type.
        if (i >= FVariableTypes.Count()) throw Exception(u"List index out of bounds (" + IntToStr(i) + u")");
        const String type = UpperCase(FVariableTypes[i]);
        const String current = GetVariableAsString(name);
        if (type == u"STRING") {
          String value = ini.ReadString(section, name, current);
          // Only this branch decrypts; the boolean and integer branches read the text as it stands
          // in the file.
          if (!FEncryptionKey.empty()) value = DecryptStringWithKey(value, FEncryptionKey);
          SetVariable(name, Variant(value));
          // Asks for the variable's own type, as the listed type is just STRING for a password
          // too. The mask has a fixed length and so does not give away how long the value is.
          const bool password = GetVariableType(name) == btPassword;
          LogInfo(u"Set string variable " + Quoted(name) + u" to: " + Quoted(password ? String(u"****") : value));
        } else if (type == u"BOOLEAN") {
          bool value = false;
          // Tries the INI text, then the variable's current value, then settles on false. If the
          // file holds "maybe" and the variable is True, the result is True; if neither can be
          // read as a boolean, it is False.
          if (!TryStrToBool(ini.ReadString(section, name, current), value) && !TryStrToBool(current, value))
            value = false;
          SetVariable(name, Variant(value));
          LogInfo(u"Set boolean variable " + Quoted(name) + u" to: " + (value ? u"True" : u"False"));
        } else if (type == u"INTEGER") {
          // The current value is the fallback, and 0 stands in when that is not a number either: a
          // variable holding "abc" passes 0 as the default.
          const int32_t value = ini.ReadInteger(section, name, StrToIntDef(current, 0));
          SetVariable(name, Variant(static_cast<int>(value)));
          LogInfo(u"Set integer variable " + Quoted(name) + u" to: " + IntToStr(value));
        } else {
          LogError(u"Invalid value for variable type: " + FVariableTypes[i]);
          return false;
        }
      } catch (const EPasswordInClear& e) {
        LogError(e.Message());
        return false;
      } catch (const std::exception& e) {
        // Caught inside the loop so that the message can name the variable. The outer handler
        // deals with what happens before the loop, such as a failure to open the file.
        LogError(u"Error setting variable " + name + u" " + MessageOf(e));
        return false;
      }
    }
    LogSuccess(u"Variables successfully loaded");
    return true;
  } catch (const std::exception& e) {
    LogError(u"Error Opening Ini File : " + MessageOf(e));
    return false;
  }
}

// ---- log -----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLLogVariablesAction, TQLAction) {
  using T = TQLLogVariablesAction;
  b.SerializeAs(u"action.variables.logvalues");
  b.Implements<IActionRenameVariableReferences>();
  b.Strings(u"VariablesToLog", &T::GetVariablesToLog);
  b.String(u"VariableStorageString", &T::GetVariableStorageString, &T::SetVariableStorageString).Stored(false);
  b.Bool(u"FailIfNotDefined", &T::GetFailIfNotDefined, &T::SetFailIfNotDefined).Default(true);
  b.Bool(u"LogAllVariables", &T::GetLogAllVariables, &T::SetLogAllVariables).Default(false);
}

const TQLActionTypeInfo& TQLLogVariablesAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Log Variable Values", String(), false};
  return info;
}

String TQLLogVariablesAction::GetFormattedDescription() const {
  if (FLogAllVariables) return GetActionName() + u" [All Variables]";
  return GetActionName() + u" [Variables: " + FVariablesToLog.CommaText() + u"]";
}

void TQLLogVariablesAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[Log Variable Values]", u"VariablesToLog=Variables To Log",
                           u"FailIfNotDefined=Fail If Not Defined", u"LogAllVariables=Log All Variables"})
    alias.Add(line);
}

void TQLLogVariablesAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"VariablesToLog=A list of all the variables to log",
        u"FailIfNotDefined=Fail the action if a selected variable isn't defined when the action runs",
        u"LogAllVariables=Log all variables that exist when the action runs"})
    desc.Add(line);
}

void TQLLogVariablesAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  props.Add(u"VariableStorageString");
}

void TQLLogVariablesAction::RenameVariableReference(const String& oldName, const String& newName) {
  RenameIn(FVariablesToLog, oldName, newName);
}

// Has two modes. Logging everything cannot fail because of a single value, while the chosen list
// can end the action on a name that does not expand or is not defined.
bool TQLLogVariablesAction::Execute() {
  auto shown = [this](const String& name, const Char* unrepresentable) -> String {
    // Checked before the value is read, so a password never enters the text that is logged. A
    // value that cannot be turned into a string becomes a note in the log, not a failure.
    if (GetVariableType(name) == btPassword) return u"****";
    try {
      return GetVariableAsString(name);
    } catch (const std::exception&) {
      return unrepresentable;
    }
  };
  if (FLogAllVariables) {
    LogInfo(u"All variable values : ");
    for (const String& name : AllVisibleVariables(*this))
      LogInfo(name + u" = " + shown(name, u"(Cannot be represented as a string)"));
    LogSuccess(u"Success");
    return true;
  }
  LogInfo(u"Current variable values : ");
  for (int i = 0; i < FVariablesToLog.Count(); ++i) {
    String name;
    // The entry is expanded first, so it may hold a reference that yields the name of the variable
    // to log. An entry that comes out empty is skipped without a message.
    if (!TryExpandExpression(u"Variable to Log", FVariablesToLog[i], name, false)) return false;
    if (name.empty()) continue;
    if (IsVariableDefined(name)) {
      LogInfo(name + u" = " + shown(name, u"(Cannot be represented as string)"));
    } else if (FFailIfNotDefined) {
      LogError(u"Variable " + name + u" not defined.");
      // Stops at the first undefined name; the values before it are already in the log, and the
      // ones after it are not reached.
      return false;
    } else {
      LogWarning(u"Variable " + name + u" not defined.");
    }
  }
  LogSuccess(u"Success");
  return true;
}

// ---- page models ---------------------------------------------------------------------------

void TVariablesSaveLoadPageModel::Read(const std::vector<String>& offered, const TStringList& variables,
                                       const TStringList* variableTypes) {
  // Rebuilds the grid from scratch in the order of the offered names. A listed variable that is
  // not offered gets no row, so a later Write does not put it back in the list.
  Rows.clear();
  for (const String& name : offered) {
    TVariableGridRow row;
    row.Name = name;
    const int at = IndexOfIgnoringCase(variables, name);
    if (at >= 0) {
      row.Checked = true;
      // The type is found by the variable's position in its own list, not by the row number. A
      // type list shorter than the variable list is accepted, and the row then keeps its default
      // type.
      if (variableTypes && at < variableTypes->Count()) row.Type = (*variableTypes)[at];
    }
    Rows.push_back(row);
  }
  // The count starts as the size of the stored list; Check later replaces it with the number of
  // ticked rows.
  FLabelCount = variables.Count();
}

// Adds name and type together for each ticked row, so the two lists stay equal in length and
// aligned by index, as loading requires. The order becomes that of the rows.
void TVariablesSaveLoadPageModel::Write(TStringList& variables, TStringList* variableTypes) const {
  variables.Clear();
  if (variableTypes) variableTypes->Clear();
  for (const TVariableGridRow& row : Rows) {
    if (!row.Checked) continue;
    variables.Add(row.Name);
    if (variableTypes) variableTypes->Add(row.Type);
  }
}

void TVariablesSaveLoadPageModel::Check(int row, bool checked) {
  // at() throws std::out_of_range for a row that does not exist. A negative row is caught too, as
  // the cast turns it into a very large index.
  Rows.at(static_cast<size_t>(row)).Checked = checked;
  FLabelCount = static_cast<int>(std::count_if(Rows.begin(), Rows.end(), [](const auto& r) { return r.Checked; }));
}

String TVariablesSaveLoadPageModel::SelectedLabel() const { return IntToStr(FLabelCount) + u" variables selected"; }

// Folds two options into one choice. Fail wins when both are set, so true and true read as Fail.
TMissingInIni ReadMissingInIni(bool failIfNotInIni, bool createIfNotExists) {
  if (failIfNotInIni) return TMissingInIni::Fail;
  return createIfNotExists ? TMissingInIni::Write : TMissingInIni::Ignore;
}

// Sets both options on each call, and at most one of them to true. A pair of true and true that
// was read as Fail is therefore written back as true and false.
void WriteMissingInIni(TMissingInIni choice, bool& failIfNotInIni, bool& createIfNotExists) {
  failIfNotInIni = choice == TMissingInIni::Fail;
  createIfNotExists = choice == TMissingInIni::Write;
}

}  // namespace ql::filepack
