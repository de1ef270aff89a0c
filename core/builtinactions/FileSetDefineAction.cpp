// The file-set define action.
#include "core/builtinactions/FileSetDefineAction.h"

#include <mutex>

#include "base/Format.h"
#include "core/actions/Service.h"
#include "core/foundation/FileDate.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Owns one file set and keeps it registered with the project's object service under the action's
// name, so that other actions can find it. The set arrives as a child object; naming the action
// and adding the child each bring the set's name and its registration in step, so either may come
// first. A run checks the name and the set, scans anew, lists the files found and reports the sort
// order. Replacing the set and deleting the action share one routine that takes the registration
// out again.
QL_DEFINE_CLASS(TQLFileSetDefineAction, TQLAction) {
  using T = TQLFileSetDefineAction;
  b.SerializeAs(u"action.fileset.define").Implements<IMadeAtLoad>();
  b.String(u"FileSetName", &T::GetFileSetName, &T::SetFileSetName);
  b.Object(u"FileSetObject", u"IQLFileSet", &T::GetFileSetObjectAsObject);
  b.Bool(u"FailIfNoFiles", &T::GetFailIfNoFiles, &T::SetFailIfNoFiles).Default(false);
  // The value lives in the set, so the action does not store it a second time; without a set it
  // reads as empty and setting it does nothing.
  b.String(u"BaseDirectory", &T::GetBaseDirectory, &T::SetBaseDirectory).Stored(false);
  b.Bool(u"IncludeDateSizeInLog", &T::GetIncludeDateSizeInLog, &T::SetIncludeDateSizeInLog).Default(true);
  b.Variant<Variant>(u"FileSet", &T::GetFileSet).NoSerialize().Stored(false);
}

const TQLActionTypeInfo& TQLFileSetDefineAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"FileSet define", String(), false};
  return info;
}

TQLFileSetDefineAction::TQLFileSetDefineAction() { SetCanTerminate(true); }

TQLFileSetDefineAction::~TQLFileSetDefineAction() {
  try {
    DropFileSetObject();
  } catch (...) {
    // Nothing may escape the destructor.
  }
}

// Unregisters by identity, not by name alone: the entry under the set's name is taken out only
// when it is this very object, so another set that holds the name stays registered. The pointer is
// cleared even without a service, and a second call, from BeforeDeletion and then the destructor,
// returns at once.
void TQLFileSetDefineAction::DropFileSetObject() {
  if (!FFileSetObject) return;
  if (auto service = GetProjectObjectService())
    if (service->GetRegisteredObject(FFileSetObject->Get_Name(), kFileSetObjectCategory) == FFileSetObject)
      service->UnRegisterObject(FFileSetObject);
  FFileSetObject.reset();
}

void TQLFileSetDefineAction::BeforeDeletion() {
  TQLAction::BeforeDeletion();
  DropFileSetObject();
}

void TQLFileSetDefineAction::TerminateAction() {
  TQLAction::TerminateAction();
  StopSignalled();
}

std::shared_ptr<TObject> TQLFileSetDefineAction::GetFileSetObjectAsObject() const {
  return std::dynamic_pointer_cast<TObject>(FFileSetObject);
}

String TQLFileSetDefineAction::GetBaseDirectory() const {
  return FFileSetObject ? FFileSetObject->GetBaseDirectory() : String();
}

void TQLFileSetDefineAction::SetBaseDirectory(const String& value) {
  if (FFileSetObject) FFileSetObject->SetBaseDirectory(value);
}

Variant TQLFileSetDefineAction::GetFileSet() const {
  return FFileSetObject ? FileSetDispatchOf(FFileSetObject->GetObject()) : Variant();
}

void TQLFileSetDefineAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  props.Add(u"FileSet");
}

void TQLFileSetDefineAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  alias.Add(u"FileSetName=FileSet Name");
  alias.Add(u"FailIfNoFiles=Fail if no files found");
  alias.Add(u"BaseDirectory=Base Directory");
}

void TQLFileSetDefineAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(u"FileSetName=The name of the FileSet.  Use this name in other actions that refer to the FileSet");
  desc.Add(u"FailIfNoFiles=Fail the action if no files found that match the patterns and filters when the action runs");
}

bool TQLFileSetDefineAction::ShowInCodeCompleteEx(const String& typeName, const String& propertyName) const {
  if (SameText(propertyName, u"FileSetObject") || SameText(propertyName, u"FileSet")) return false;
  return TQLAction::ShowInCodeCompleteEx(typeName, propertyName);
}

// Children that are not file sets are left to the base class. A new set replaces the old one,
// which is unregistered first because both would carry the same name; the new one gets its name
// before it is registered, since the service is asked for sets by name.
void TQLFileSetDefineAction::AddChildObject(const ISerializablePtr& child) {
  TQLAction::AddChildObject(child);
  auto fileSet = std::dynamic_pointer_cast<IQLFileSet>(child);
  if (!fileSet) return;
  DropFileSetObject();
  FFileSetObject = fileSet;
  FFileSetObject->Set_Name(FFileSetName);
  if (auto service = GetProjectObjectService()) service->RegisterObject(FFileSetObject);
}

void TQLFileSetDefineAction::GetChildren(const TSerializeChildProc& proc) {
  TQLAction::GetChildren(proc);
  if (auto child = std::dynamic_pointer_cast<ISerializable>(FFileSetObject)) proc(child);
}

// An empty name is ignored, so the old one stays. Otherwise a name held by another set is prefixed
// until it is free: with src and Copy_of_src both taken, src becomes Copy_of_Copy_of_src. The
// search is skipped when only letter case changes, and an entry that is this action's own set does
// not count as a clash.
void TQLFileSetDefineAction::SetFileSetName(const String& value) {
  if (value.empty()) return;
  auto service = GetProjectObjectService();
  String name = value;
  if (service && !SameText(name, FFileSetName))
    while (service->IsDuplicateObject(name, kFileSetObjectCategory) &&
           (!FFileSetObject || service->GetRegisteredObject(name, kFileSetObjectCategory) != FFileSetObject))
      name = u"Copy_of_" + name;
  FFileSetName = name;
  // Actions that name the set still find the other one: say so, now when a run is on, and
  // whenever this action runs (a project being read has no log yet).
  FRenamedFrom = name == value ? String() : value;
  if (!FRenamedFrom.empty()) LogWarning(RenameWarning());
  if (!FFileSetObject) return;
  // The set is registered again under its new name; only our own entry is taken out.
  const bool registered =
      service && service->GetRegisteredObject(FFileSetObject->Get_Name(), kFileSetObjectCategory) == FFileSetObject;
  // Must come before Set_Name: the entry was made, and is looked up, under the old name.
  if (registered) service->UnRegisterObject(FFileSetObject);
  FFileSetObject->Set_Name(FFileSetName);
  if (service) service->RegisterObject(FFileSetObject);
}

String TQLFileSetDefineAction::RenameWarning() const {
  return Format(
      u"FileSet name \"%s\" is taken by another file set: this one is named \"%s\", and actions that name "
      u"\"%s\" use the other one",
      FRenamedFrom, FFileSetName, FRenamedFrom);
}

String TQLFileSetDefineAction::GetFormattedDescription() const {
  return GetActionName() + u" [ " + FFileSetName + u" ]";
}

String FileSetListingLine(const TFileSetItem& item, bool includeDateSize) {
  if (!includeDateSize) return item.FileName;
  const double date = PackedDateTimeToDateTime(item.Rec.Time);
  return Format(u"%s, Size:%s, Date:%s", item.FileName, IntToStr(item.Rec.Size),
                date < 0 ? String() : DateTimeToStr(date));
}

// Gathers lines and logs them in blocks: 250002 files give one message of 250001 lines and one of
// a single line, and exactly 250001 give one message with no empty one after it. A stop ends the
// loop, but the lines gathered so far are still logged.
void TQLFileSetDefineAction::ListFiles(const std::vector<TFileSetItem>& files) {
  constexpr size_t kLinesPerMessage = 250001;
  size_t index = 0;
  try {
    String chunk;
    size_t lines = 0;
    for (; index < files.size(); ++index) {
      if (GetTerminated() || GetStopSignalled()) break;
      // Put before each line but the first of a block, so no message ends in a line break.
      if (lines > 0) chunk += u"\r\n";
      chunk += FileSetListingLine(files[index], FIncludeDateSizeInLog);
      if (++lines == kLinesPerMessage) {
        LogInfo(chunk);
        chunk.clear();
        lines = 0;
      }
    }
    if (lines > 0) LogInfo(chunk);
  } catch (const Exception&) {
    // The index reached goes to the log before the exception passes on to the caller.
    LogInfo(IntToStr(static_cast<int64_t>(index)));
    throw;
  }
}

bool TQLFileSetDefineAction::Execute() {
  if (FFileSetName.empty()) {
    LogError(u"File set name is blank");
    return false;
  }
  if (!FFileSetObject) {
    LogError(u"File set object is nil - have you set the file set name?");
    return false;
  }
  if (FFileSetName.find(u' ') != String::npos) {
    LogError(u"File Set names cannot contain spaces.");
    return false;
  }
  if (!FRenamedFrom.empty()) LogWarning(RenameWarning());
  try {
    FFileSetObject->RefreshFileSet(this);
  } catch (const Exception& e) {
    LogError(u"Failed to define file set:");
    LogError(e.Message());
    return false;
  }
  // A stop may have cut the scan short, so it is tested before the list is read.
  if (GetTerminated() || GetStopSignalled()) {
    LogError(u"Stop Requested");
    return false;
  }
  const std::vector<TFileSetItem>& files = FFileSetObject->GetFileList();
  if (files.empty()) {
    LogInfo(u"No files found");
  } else {
    StartMessageGroup(u"Found " + IntToStr(static_cast<int64_t>(files.size())) + u" files", gtMessages,
                      TStatusTag::Information);
    // Closes the group on leaving the block, also when ListFiles throws, so later messages do not
    // land inside it.
    struct TEndGroup {
      TQLFileSetDefineAction& self;
      ~TEndGroup() { self.EndMessageGroup(); }
    } endGroup{*this};
    ListFiles(files);
  }
  if (GetStopSignalled()) {
    LogError(u"Stop Requested");
    return true;
  }
  // An empty result is a failure only when asked for; otherwise the set counts as defined with no
  // files.
  if (FFailIfNoFiles && files.empty()) {
    LogError(u"Unable to define fileset, no files found.");
    return false;
  }
  const String descending = FFileSetObject->GetSortAscending() ? String() : String(u" (Descending)");
  switch (FFileSetObject->GetSortBy()) {
    case fsNameNatural: LogInfo(u"Files naturally sorted by name" + descending); break;
    case fsNameASCII: LogInfo(u"Files ASCII sorted by name" + descending); break;
    case fsSize: LogInfo(u"Files sorted by size" + descending); break;
    case fsDate: LogInfo(u"Files sorted by date" + descending); break;
    default: break;
  }
  LogSuccess(u"FileSet " + FFileSetName + u" defined.");
  return true;
}

namespace FileSetDefineAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"File Sets", ActionClassOf<TQLFileSetDefineAction>(), u"FILESET");
  });
}

}  // namespace FileSetDefineAction

}  // namespace ql
