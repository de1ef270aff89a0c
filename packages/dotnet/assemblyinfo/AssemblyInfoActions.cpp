// The AssemblyInfo updater and the property-set loader.
#include "packages/dotnet/assemblyinfo/AssemblyInfoActions.h"

#include <algorithm>

#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/RegularExpression.h"
#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/reflection/MethodTable.h"
#include "core/variables/propertysets/Interfaces.h"
#include "packages/dotnet/base/DotNetAction.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::dotnetpack {

namespace {

// The name and value of a "name=value" line.
std::pair<String, String> NameValue(const String& line) {
  // Splits at the first equals sign, so a value may hold more of them: "Title=a=b" gives "Title"
  // and "a=b". Nothing is trimmed.
  const size_t equals = line.find(u'=');
  if (equals == String::npos) return {line, String()};
  return {line.substr(0, equals), line.substr(equals + 1)};
}

bool IsQuote(Char c) { return c == u'"' || c == u'\''; }

String WithoutEnclosingQuotes(const String& value) {
  // The length test keeps a lone quote from counting as both ends. One matching pair is removed; a
  // value that opens with one kind of quote and closes with the other stays as it is.
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

void RegisterAssemblyInfoScriptMethods() {
  // Gives OnProcessFile scripts the two calls they can make on their AssemblyInfo parameter. A
  // method is declared in the table and then registered with the service by the same name, so a
  // new one needs an entry in both places.
  TRttiMethodTables::Declare<TOrvelAssemblyInfo>([](TMethodTableBuilder<TOrvelAssemblyInfo>& m) {
    m.Method(u"AddEntry", &TOrvelAssemblyInfo::AddEntry, {u"sName", u"sValue", u"bIsQuoted"});
    m.Method(u"RemoveEntry", &TOrvelAssemblyInfo::RemoveEntry, {u"sName"});
  });
  const auto scripting = CoreScriptingService();
  scripting->RegisterMethod(TOrvelAssemblyInfo::StaticClassInfo(), u"AddEntry", String());
  scripting->RegisterMethod(TOrvelAssemblyInfo::StaticClassInfo(), u"RemoveEntry", String());
}

// ---- the updater -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLAssemblyInfoUpdaterAction, TQLAction) {
  using T = TQLAssemblyInfoUpdaterAction;
  b.SerializeAs(u"action.assemblyinfo.update");
  b.Strings(u"Selection", &T::GetSelection);
  b.Bool(u"BackupFiles", &T::GetBackupFiles, &T::SetBackupFiles).Default(true);
  b.Bool(u"Recurse", &T::GetRecurse, &T::SetRecurse);
  b.Strings(u"Attributes", &T::GetAttributes);
  b.Bool(u"FullyQualifyPropSet", &T::GetFullyQualifyPropSet, &T::SetFullyQualifyPropSet);
  b.Bool(u"UpdateOnly", &T::GetUpdateOnly, &T::SetUpdateOnly);
  b.Bool(u"UpdateAssemblyVersion", &T::GetUpdateAssemblyVersion, &T::SetUpdateAssemblyVersion);
  b.Bool(u"UpdateAssemblyFileVersion", &T::GetUpdateAssemblyFileVersion, &T::SetUpdateAssemblyFileVersion);
  b.String(u"PropertySetForVersion", &T::GetPropertySetForVersion, &T::SetPropertySetForVersion);
}

const TQLActionTypeInfo& TQLAssemblyInfoUpdaterAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"AssemblyInfo Updater", u"", false};
  return info;
}

// Termination is honoured by polling GetTerminated between folder entries, selection lines and
// files. A file already being processed is finished first.
TQLAssemblyInfoUpdaterAction::TQLAssemblyInfoUpdaterAction() { SetCanTerminate(true); }

String TQLAssemblyInfoUpdaterAction::GetFormattedDescription() const {
  return ListDescription(GetActionName(), FSelection, u"Files");
}

void TQLAssemblyInfoUpdaterAction::AddActionScripts() {
  TQLAction::AddActionScripts();
  InitialiseScriptParams(AddScript(u"OnProcessFile"));
  InitialiseScriptParams(AddScript(u"OnProcessEntry"));
}

void TQLAssemblyInfoUpdaterAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  if (!script) return;
  const IQLActionScriptParamsPtr params = script->Params();
  const auto add = [&](const String& name, TScriptParamType type, const String& typeName) {
    // Parameters already present are kept, so this can run again on a script that has some or all
    // of them.
    if (params->GetItemByName(name)) return;
    const IQLActionScriptParameterPtr param = params->Add(name, type);
    if (!typeName.empty()) param->SetParamTypeName(typeName);
  };
  if (SameText(script->GetName(), u"OnProcessFile")) {
    add(u"Action", ptConst, String());
    add(u"FileName", ptConst, String());
    add(u"AssemblyInfo", ptConst, u"IOrvelAssemblyInfoUpdater");
  } else if (SameText(script->GetName(), u"OnProcessEntry")) {
    add(u"Action", ptConst, String());
    add(u"FileName", ptConst, String());
    add(u"EntryName", ptConst, String());
    // A variable parameter, because AssemblyInfoProcessEntry reads it back after the script and
    // takes it as the new value.
    add(u"EntryValue", ptVar, String());
  }
}

bool TQLAssemblyInfoUpdaterAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // Collects the problems instead of stopping at the first. Only the presence of a property set
  // name is checked here; whether the set exists is found out by VersionSet during the run.
  bool ok = true;
  if (FSelection.Count() == 0) {
    error->AddError(u"Files", u"No files have been added for updating", nullptr);
    ok = false;
  }
  if (FUpdateAssemblyVersion && FPropertySetForVersion.empty()) {
    error->AddError(u"PropertySet Name", u"No property set has been specified for the AssemblyVersion.", nullptr);
    ok = false;
  }
  if (FUpdateAssemblyFileVersion && FPropertySetForVersion.empty()) {
    error->AddError(u"PropertySet Name", u"No property set has been specified for the AssemblyFileVersion.", nullptr);
    ok = false;
  }
  return ok;
}

// The folder must end in a separator, since entry names are joined straight onto it. The mask is
// tested against file names and not against the folders walked.
void TQLAssemblyInfoUpdaterAction::SearchFolder(const String& folder, const String& mask) {
  winfiles::TFindOptions options;
  // Without recursion folders are filtered out of the listing; with it they must come back, so
  // that the loop can descend into them.
  if (!FRecurse) options.Filter = winfiles::faAnyFile & ~winfiles::faDirectory;
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  // A folder that cannot be listed adds no files and does not fail the run.
  if (!winfiles::FindFiles(ToUtf8(folder) + "*", options, entries, error)) return;
  for (const winfiles::TFindEntry& entry : entries) {
    if (GetTerminated()) return;
    const String path = folder + FromUtf8(entry.Name);
    if ((entry.Attributes & winfiles::faDirectory) != 0) {
      // A link to a folder is not walked: it could lead back up the tree.
      if (FRecurse && (entry.Attributes & winfiles::faSymLink) == 0) SearchFolder(path + u"/", mask);
    } else if (winfiles::MatchesMask(ToUtf8(LowerCase(FromUtf8(entry.Name))), ToUtf8(LowerCase(mask)))) {
      // Both sides were lowered for the match, so "*info.cs" finds "AssemblyInfo.cs", while the
      // path is stored in its real case.
      FFiles.push_back(path);
    }
  }
}

bool TQLAssemblyInfoUpdaterAction::BuildFileList() {
  for (int i = 0; i < FSelection.Count() && !GetTerminated(); ++i) {
    if (Trim(FSelection[i]).empty()) continue;
    String line;
    if (!TryExpandExpression(u"Selection", FSelection[i], line, false)) return false;
    // A plain path is taken without looking for the file. If it is missing, ProcessFile returns
    // false and Execute fails, whereas a wildcard that matches nothing just adds nothing.
    if (line.find_first_of(u"*?") == String::npos) {
      FFiles.push_back(line);
      continue;
    }
    const size_t slash = line.find_last_of(u"/\\");
    const String folder = slash == String::npos ? String() : line.substr(0, slash + 1);
    SearchFolder(folder.empty() ? u"./" : folder, slash == String::npos ? line : line.substr(slash + 1));
  }
  return true;
}

namespace {

// "Major.Minor.Build.Revision" from the set's four numbers named with the prefix; empty unless the
// set has all four.
String AssemblyVersionNumbers(const IPropertySet& set, const String& prefix) {
  static constexpr const Char* kParts[] = {u"Major", u"Minor", u"Build", u"Revision"};
  String version;
  for (size_t i = 0; i < std::size(kParts); ++i) {
    const String name = prefix + kParts[i] + u"Version";
    // One missing number empties the whole result, so callers get either four parts or nothing.
    // With the prefix "File" the first name looked up is "FileMajorVersion".
    if (!set.HasProperty(name)) return String();
    if (i > 0) version += u".";
    version += set.GetPropertyAsString(name, false);
  }
  return version;
}

}  // namespace

IPropertySetPtr TQLAssemblyInfoUpdaterAction::VersionSet() {
  const auto service = GetPropertySetService();
  IPropertySetPtr set = service ? service->GetPropertySetByName(FPropertySetForVersion) : nullptr;
  // The error is logged here, so callers need only stop on null.
  if (!set) LogError(u"PropertySet not found : " + FPropertySetForVersion);
  return set;
}

bool TQLAssemblyInfoUpdaterAction::QueueEntries(IOrvelAssemblyInfoUpdater& updater) {
  // Execute calls this for each file, because the updater drops an entry once it has been applied
  // or appended. The expressions are therefore expanded anew for each file too.
  for (int i = 0; i < FAttributes.Count(); ++i) {
    if (Trim(FAttributes[i]).empty()) continue;
    // The line is split before expansion, so an equals sign inside a variable's value cannot move
    // the boundary between name and value. The name must expand to something, but the value may be
    // empty.
    const auto [rawName, rawValue] = NameValue(FAttributes[i]);
    String name, value;
    if (!TryExpandExpression(u"Attributes", rawName, name, true) ||
        !TryExpandExpression(u"AttributeValue", rawValue, value, false))
      return false;
    if (name == u"AssemblyVersion" && FUpdateAssemblyVersion) {
      LogWarning(
          u"Warning: AssemblyVersion is specified as an attribute to update, and 'Update AssemblyVersion from "
          u"PropertySet' is also enabled. The attribute value will be ignored");
      // Skipping matters most with qualified names: "AssemblyVersion" and
      // "System.Reflection.AssemblyVersion" are different entries to the updater, so both would be
      // queued instead of one replacing the other.
      continue;
    }
    if (name == u"AssemblyFileVersion" && FUpdateAssemblyFileVersion) {
      LogWarning(
          u"Warning: AssemblyFileVersion is specified as an attribute to update, and 'Update AssemblyFileVersion "
          u"from PropertySet' is also enabled. The attribute value will be ignored");
      continue;
    }
    // Quoting is judged on the expanded value before its quotes come off. 'Demo' is queued as Demo
    // with the quoted flag, and the updater writes it with the quote character of the file's
    // language; a bare true is queued unquoted and stays source text.
    const bool quoted = !value.empty() && IsQuote(value.front());
    updater.AddEntry(name, WithoutEnclosingQuotes(value), quoted);
  }
  // Applies to the two property set entries only, not to the attribute list. The updater compares
  // whole names, so the setting has to fit the way the files spell these attributes.
  const String prefix = FFullyQualifyPropSet ? u"System.Reflection." : u"";
  if (FUpdateAssemblyVersion) {
    const IPropertySetPtr set = VersionSet();
    if (!set) return false;
    LogInfo(u"Updating AssemblyVersion from Property Set \"" + FPropertySetForVersion + u"\"");
    updater.AddEntry(prefix + u"AssemblyVersion", set->ToString(), true);
  }
  if (FUpdateAssemblyFileVersion) {
    const IPropertySetPtr set = VersionSet();
    if (!set) return false;
    // A linked file version is built from the assembly's own numbers: "MajorVersion" is read
    // instead of "FileMajorVersion", and likewise for the other three.
    const bool linked = SameText(set->GetPropertyAsString(u"LinkFileVersion", false), u"True");
    String version = AssemblyVersionNumbers(*set, linked ? u"" : u"File");
    // A set without those numbers (a Win32 version set) has one version: the assembly's.
    if (version.empty()) version = set->ToString();
    LogInfo(u"Updating AssemblyFileVersion from Property Set \"" + FPropertySetForVersion + u"\"");
    updater.AddEntry(prefix + u"AssemblyFileVersion", version, true);
  }
  return true;
}

bool TQLAssemblyInfoUpdaterAction::Execute() {
  FFiles.clear();
  // The destructor runs on every way out, exceptions included, so neither the file list nor the
  // updater outlives the run.
  struct TClear {
    TQLAssemblyInfoUpdaterAction& self;
    ~TClear() {
      self.FFiles.clear();
      self.FUpdater.reset();
    }
  } clear{*this};
  if (!BuildFileList()) return false;
  // Kept in a field because OnProcessFile has to hand the updater to the script as a shared
  // object.
  FUpdater = NewAssemblyInfoUpdater();
  FUpdater->SetCallBack(this);
  for (const String& file : FFiles) {
    // Stopping here leaves the files already saved as they are, and the action still returns true.
    if (GetTerminated()) break;
    LogInfo(u"Processing File : " + file);
    // Queued before ProcessFile, which calls OnProcessFile before it reads the file. A script can
    // therefore remove or replace these entries.
    if (!QueueEntries(*FUpdater)) return false;
    try {
      // The first file that is missing or read-only ends the run; files saved before it stay
      // changed.
      if (!FUpdater->ProcessFile(file, FBackupFiles, false, FUpdateOnly)) return false;
    } catch (const EFailAction&) {
      // Passed on as it is, so that the general handler below does not turn it into a logged error
      // and a false result.
      throw;
    } catch (const Exception& e) {
      LogError(u"Could not update AssemblyInfo file.");
      LogError(e.Message());
      return false;
    }
  }
  return true;
}

IQLActionScriptPtr TQLAssemblyInfoUpdaterAction::PrepareScript(const String& name, const String& fileName) {
  const IQLActionScriptPtr script = GetScriptByName(name);
  // Null tells the caller there is nothing to run: the script is missing, has no parameters or
  // holds only blanks.
  if (!script || script->Params()->GetCount() == 0 || Trim(script->GetScript()).empty()) return nullptr;
  const IQLActionScriptParamsPtr params = script->Params();
  // shared_from_this needs the action to be held by a shared_ptr, so these callbacks cannot run on
  // one built on the stack.
  auto self = std::dynamic_pointer_cast<TObject>(shared_from_this());
  if (auto p = params->GetItemByName(u"Action")) p->SetValue(CoreScriptingService()->GetDispatchWrapper(self, false));
  if (auto p = params->GetItemByName(u"FileName")) p->SetValue(Variant(fileName));
  return script;
}

void TQLAssemblyInfoUpdaterAction::OnProcessFile(const String& fileName, IOrvelAssemblyInfoUpdater&) {
  const IQLActionScriptPtr script = PrepareScript(u"OnProcessFile", fileName);
  if (!script) return;
  // The script receives the live updater, so its AddEntry and RemoveEntry calls act on the queue
  // for the file about to be read. The field is used because the wrapper takes a shared pointer,
  // which the reference parameter cannot supply.
  if (auto p = script->Params()->GetItemByName(u"AssemblyInfo"))
    p->SetValue(CoreScriptingService()->GetDispatchWrapper(FUpdater, false));
  Variant result;
  // The script's result is not used; it has its effect through the updater.
  ExecuteScript(script->GetName(), result);
}

void TQLAssemblyInfoUpdaterAction::AssemblyInfoProcessEntry(const String& fileName, const String& entryName,
                                                            String& entryValue) {
  const IQLActionScriptPtr script = PrepareScript(u"OnProcessEntry", fileName);
  if (!script) return;
  const IQLActionScriptParamsPtr params = script->Params();
  if (auto p = params->GetItemByName(u"EntryName")) p->SetValue(Variant(entryName));
  const IQLActionScriptParameterPtr value = params->GetItemByName(u"EntryValue");
  // This is the value after any queued one was applied. An untouched attribute arrives as the
  // source writes it, such as "1.0" with its quotes, while a queued 2.0 arrives without them.
  if (value) value->SetValue(Variant(entryValue));
  Variant result;
  ExecuteScript(script->GetName(), result);
  // A value that differs from the one in the file makes the updater rewrite the line. If the
  // script has no EntryValue parameter, the value stays as it came.
  if (value) entryValue = value->GetValue().AsString();
}

void TQLAssemblyInfoUpdaterAction::RenameVariableReference(const String& oldName, const String& newName) {
  for (int i = 0; i < FAttributes.Count(); ++i) {
    String line = FAttributes[i];
    // Both reference forms are replaced together with their delimiters, so renaming Ver leaves
    // %Version% and $(Version) alone.
    line = FastReplace(line, u"%" + oldName + u"%", u"%" + newName + u"%", true);
    line = FastReplace(line, u"$(" + oldName + u")", u"$(" + newName + u")", true);
    FAttributes.Put(i, line);
  }
}

// ---- the loader --------------------------------------------------------------------------------

QL_DEFINE_CLASS(TAssemblyInfoToPropSetAction, TPropertySetBaseAction) {
  using T = TAssemblyInfoToPropSetAction;
  b.SerializeAs(u"action.propertyset.loadfrom.assemblyinfo");
  b.String(u"AssemblyInfoPath", &T::GetAssemblyInfoPath, &T::SetAssemblyInfoPath);
  b.Bool(u"FailIncompleteVersion", &T::GetFailIncompleteVersion, &T::SetFailIncompleteVersion).Default(true);
  b.Bool(u"FailNoProperties", &T::GetFailNoProperties, &T::SetFailNoProperties).Default(true);
}

const TQLActionTypeInfo& TAssemblyInfoToPropSetAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PropertySet load from AssemblyInfo", u"", false};
  return info;
}

void TAssemblyInfoToPropSetAction::ReadVersion(const String& label, const String& prefix, const String& value) {
  // Major and minor are required, build and revision optional. The pattern is not anchored, so
  // text around the number is tolerated.
  static const std::shared_ptr<IRegularExpression> version =
      RegEx::NewRegularExpression(u"(\\d+)\\.(\\d+)\\.?(\\d+)?\\.?(\\d+)?", RegExOption::IgnoreCase);
  // A trailing wildcard is cut before matching: "1.2.*" is read as "1.2", which leaves build and
  // revision unset.
  const std::shared_ptr<IMatch> match =
      version->Match(FastReplace(WithoutEnclosingQuotes(value), u".*", String(), true));
  if (!match || !match->Success()) throw EFailAction(u"Unable to parse " + label + u" string : " + value);
  const auto groups = match->Groups();
  const auto found = [&](int index) {
    const std::shared_ptr<IGroup> group = groups->Item(index);
    return group && group->Success() ? group->Value() : String();
  };
  const bool complete = !found(3).empty() && !found(4).empty();
  if (FFailIncompleteVersion && !complete)
    throw EFailAction(u"Failing because " + label + u" string is not a complete version number : " + value);
  // Group 0 is the whole match, so the parts start at 1, and their order in the list must follow
  // the groups in the pattern.
  int index = 1;
  for (const Char* part : {u"Major", u"Minor", u"Build", u"Revision"}) {
    const String number = found(index++);
    // The prefix separates the two versions: an empty one gives "MajorVersion", "File" gives
    // "FileMajorVersion".
    FValues.emplace_back(prefix + part + u"Version", number.empty() ? String(u"0") : number);
  }
}

// Collects values and must leave entryValue untouched: the updater saves the file whenever a value
// comes back changed, even when it was asked to treat the file as read-only.
void TAssemblyInfoToPropSetAction::AssemblyInfoProcessEntry(const String&, const String& entryName,
                                                            String& entryValue) {
  // The short match in the middle lets the optional ending take its part, so "AssemblyTitle" and
  // "AssemblyTitleAttribute" both give "Title".
  static const std::shared_ptr<IRegularExpression> attribute =
      RegEx::NewRegularExpression(u"^Assembly(.+?)(?:Attribute)?$");
  if (entryName.find(u"Assembly") == String::npos) return;
  const std::shared_ptr<IMatch> match = attribute->Match(entryName);
  if (!match || !match->Success()) return;
  const String name = match->Groups()->Item(1)->Value();
  if (name == u"Version" || name == u"VersionAttribute")
    ReadVersion(u"AssemblyVersion", String(), entryValue);
  else if (name == u"FileVersion" || name == u"FileVersionAttribute")
    ReadVersion(u"AssemblyFileVersion", u"File", entryValue);
  else if (!name.empty())
    FValues.emplace_back(name, entryValue);
}

bool TAssemblyInfoToPropSetAction::DoPropertySetOperation(const IPropertySetPtr& set) {
  // The list is a field filled by callbacks, so values from an earlier run have to go first.
  FValues.clear();
  String path;
  try {
    path = ExpandExpression(FAssemblyInfoPath, true);
  } catch (const Exception& e) {
    throw EFailAction(u"Could not expand AssemblyInfo Path : " + e.Message());
  }
  // Checked here because ProcessFile answers a missing file with false, and its result is not
  // looked at below.
  if (!winfiles::FileExists(ToUtf8(path))) throw EFailAction(u"AssemblyInfo file not found : " + path);
  LogInfo(u"Scanning AssemblyInfo file " + path);
  const std::shared_ptr<TOrvelAssemblyInfo> updater = NewAssemblyInfoUpdater();
  updater->SetCallBack(this);
  // FValues is filled during this call, through AssemblyInfoProcessEntry. The arguments ask for no
  // backup and for read-only handling, which also keeps new attributes from being appended.
  updater->ProcessFile(path, false, true, false);
  // "MajorVersion" without a prefix can come only from ReadVersion for the assembly version or
  // from an attribute named AssemblyMajorVersion; a file version alone gives "FileMajorVersion".
  const bool hasMajor =
      std::any_of(FValues.begin(), FValues.end(), [](const auto& value) { return value.first == u"MajorVersion"; });
  if (FFailIncompleteVersion && !hasMajor) throw EFailAction(u"No AssemblyVersion attribute was found.");
  LogInfo(u"Assigning values to PropertySet " + set->Get_Name());
  int assigned = 0;
  for (const auto& [name, value] : FValues) {
    // The set decides what is taken: a value it has no property for is passed over, not added. If
    // a name occurs twice in the file, the later value is assigned last and stays.
    if (!set->HasProperty(name)) continue;
    LogInfo(u"Setting " + name + u" to \"" + value + u"\"");
    try {
      set->SetPropertyAsString(name, value, true);
    } catch (const Exception& e) {
      // Values assigned before the failing one remain in the set.
      throw EFailAction(u"Failed to set property : " + e.Message());
    }
    ++assigned;
  }
  // Counts assignments rather than values found, so a file full of attributes that the set does
  // not know still ends here.
  if (assigned == 0) {
    if (FFailNoProperties) throw EFailAction(u"No properties were found to update.");
    LogWarning(u"Warning : No properties were found to update.");
  }
  return true;
}

}  // namespace ql::dotnetpack
