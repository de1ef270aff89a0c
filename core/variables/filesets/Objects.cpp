// The file set: its stored settings, its refresh over the scanner, sorting and the list's text.
#include "core/variables/filesets/Objects.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/appservices/ioc/IoC.h"
#include "base/Format.h"
#include "core/foundation/NaturalSort.h"
#include "core/reflection/Rtti.h"
#include "core/interfaces/ActionInternal.h"
#include "core/variables/filesets/Filters.h"
#include "core/variables/filesets/Patterns.h"
#include "core/variables/filesets/Registration.h"
#include "core/variables/filesets/Scanner.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Ties the property names to the accessors. The defaults given here repeat the field initialisers
// in the header (comma, double quotes, no sorting, descending), so change both together.
QL_DEFINE_CLASS(TQLFileSetObject, TSerializableObject) {
  b.SerializeAs(u"fileset");
  b.Implements<IQLFileSet>();
  b.String(u"Name", &TQLFileSetObject::Get_Name, &TQLFileSetObject::Set_Name);
  b.String(u"BaseDirectory", &TQLFileSetObject::GetBaseDirectory, &TQLFileSetObject::SetBaseDirectory);
  b.String(u"ExpandedBaseDirectory", &TQLFileSetObject::GetExpandedBaseDirectory).Stored(false);
  b.Object(u"PatternList", u"IQLFileSetPatternList", &TQLFileSetObject::PatternListObject);
  b.Object(u"ExcludePatternList", u"IQLFileSetPatternList", &TQLFileSetObject::ExcludePatternListObject);
  b.Object(u"FilterList", u"IQLFileSetFilterList", &TQLFileSetObject::FilterListObject);
  b.Enum<TFileSetSepType>(u"OutputSeparator", &TQLFileSetObject::GetOutputSeparator,
                          &TQLFileSetObject::SetOutputSeparator)
      .Default(spComma);
  b.Enum<TFileSetQuoteType>(u"OutputQuoting", &TQLFileSetObject::GetOutputQuoting, &TQLFileSetObject::SetOutputQuoting)
      .Default(qtDouble);
  b.Integer(u"Count", &TQLFileSetObject::GetCount).Stored(false);
  b.Bool(u"RecurseHiddenSystem", &TQLFileSetObject::GetRecurseHiddenSystem, &TQLFileSetObject::SetRecurseHiddenSystem)
      .Default(false);
  b.Enum<TFileSetSorting>(u"SortBy", &TQLFileSetObject::GetSortBy, &TQLFileSetObject::SetSortBy).Default(fsNone);
  b.Bool(u"SortAscending", &TQLFileSetObject::GetSortAscending, &TQLFileSetObject::SetSortAscending).Default(false);
  b.Variant<Variant>(u"IncludePatterns", &TQLFileSetObject::IncludePatternsDispatch).NoSerialize().Stored(false);
  b.Variant<Variant>(u"ExcludePatterns", &TQLFileSetObject::ExcludePatternsDispatch).NoSerialize().Stored(false);
  b.Variant<Variant>(u"Filters", &TQLFileSetObject::FiltersDispatch).NoSerialize().Stored(false);
}

// ---- the file set ----

TQLFileSetObject::TQLFileSetObject() {
  FPatternList = TCoreIoC::Resolve<IQLFileSetPatternList>();
  // Both pattern lists have the same interface; AddChildObject tells them apart by this name, so
  // the two texts must stay in step.
  FPatternList->SetName(u"PATTERNLIST");
  FExcludePatternList = TCoreIoC::Resolve<IQLFileSetPatternList>();
  FExcludePatternList->SetName(u"EXCLUDEPATTERNLIST");
  FFilterList = TCoreIoC::Resolve<IQLFileSetFilterList>();
}

TQLFileSetObject::~TQLFileSetObject() = default;

// Drops only the results of a scan. The settings and the expanded base folder stay, which lets
// Refresh call this before it reads them.
void TQLFileSetObject::Reset() {
  FFileList.clear();
  FTotalSize = 0;
  FRecordsPending = false;
}

// Runs the file system reads a scan postponed, when a caller first needs sizes, times or the
// total. The result fields are mutable so that const getters can trigger it.
void TQLFileSetObject::EnsureRecords() const {
  if (!FRecordsPending) return;
  // Cleared before the loop, so the entries are gone through once per scan and later calls return
  // at once.
  FRecordsPending = false;
  IFileSystem& fs = CurrentFileSystem();
  for (TFileSetItem& item : FFileList) {
    // Entries that already have a size are left out of the addition below, which only tops up the
    // total the scan returned.
    if (item.Rec.Size != kPendingSize) continue;
    TFileStatus st;
    if (StatFileSetEntry(fs, ToUtf8(item.FileName), st)) {
      FillRecord(st, false, item.Rec);
    } else {
      // Zero also replaces the pending marker, so the addition below does not count the marker as
      // a size.
      item.Rec.Size = 0;  // gone since the scan
      item.Rec.Time = -1;
    }
    FTotalSize += static_cast<uint64_t>(item.Rec.Size);
  }
}

std::shared_ptr<TObject> TQLFileSetObject::GetObject() {
  // Gives null while no shared_ptr owns the object, as during construction.
  return std::dynamic_pointer_cast<TObject>(weak_from_this().lock());
}

bool TQLFileSetObject::HasProperty(const String& name) const { return ClassInfo().FindProperty(name) != nullptr; }

// With raiseIfMissing false an unknown name gives the empty text, just as an empty property can;
// HasProperty tells the two apart.
String TQLFileSetObject::GetPropertyAsString(const String& name, bool raiseIfMissing) const {
  const TPropInfo* p = ClassInfo().FindProperty(name);
  if (!p) {
    if (raiseIfMissing) throw Exception(u"Object does not have a property named : " + name);
    return String();
  }
  return GetPropAsString(*this, p);
}

// Works through the base folder, filters, include patterns and exclude patterns in that order and
// stops at the first failure. Whatever was expanded before the failure keeps its new value.
bool TQLFileSetObject::Prepare(IQLActionInternal* action) {
  if (action) {
    if (!action->TryExpandExpression(u"BaseDirectory", FBaseDirectory, FExpandedBaseDirectory, true)) return false;
    action->SendMessage(u"Fileset Base directory is : " + FExpandedBaseDirectory, TStatusTag::Information);
  } else {
    // Without an action there is nothing to expand expressions with, so the folder is used as
    // written.
    FExpandedBaseDirectory = FBaseDirectory;
  }
  for (int i = 0; i < FFilterList->GetCount(); ++i)
    if (!FFilterList->GetFileSetFilter(i)->Prepare(action)) return false;
  for (int i = 0; i < FPatternList->GetCount(); ++i)
    if (!FPatternList->GetFileSetPattern(i)->Prepare(action, true)) return false;
  for (int i = 0; i < FExcludePatternList->GetCount(); ++i)
    if (!FExcludePatternList->GetFileSetPattern(i)->Prepare(action, false)) return false;
  return true;
}

// Performs the whole cycle: clear, prepare, scan, sort. Because the list is cleared first, a
// failed preparation leaves it empty rather than showing the previous result.
void TQLFileSetObject::RefreshFileSet(IQLActionInternal* action) {
  Reset();
  // FRunningAction is a plain pointer that does not own the action. This guard sets it back to
  // null on every way out, exceptions included, so it cannot outlive the call.
  struct TRunning {
    IQLActionInternal*& slot;
    ~TRunning() { slot = nullptr; }
  } running{FRunningAction};
  FRunningAction = action;
  if (!Prepare(action)) throw Exception(u"Failed to prepare FileSet.");
  Refresh();
  // After a stop signal the entries found so far are kept in scan order.
  if (!(action && action->IsStopSignalled())) Sort();
}

// Scans with the values the last Prepare expanded and does not sort. Called on its own, it does
// not see a base folder changed since then, and it passes a null action to the scanner.
void TQLFileSetObject::Refresh() {
  Reset();
  TFileSetScanInput input;
  input.BaseDirectory = FExpandedBaseDirectory;
  for (int i = 0; i < FPatternList->GetCount(); ++i) {
    const IQLFileSetPatternPtr p = FPatternList->GetFileSetPattern(i);
    input.Includes.push_back({p->GetExpandedItem(), p->GetRecurse(), p->GetIncludedAttributes()});
  }
  // A missing exclude or filter list counts as an empty one.
  for (int i = 0; FExcludePatternList && i < FExcludePatternList->GetCount(); ++i)
    input.Excludes.push_back(FExcludePatternList->GetFileSetPattern(i)->GetExpandedItem());
  for (int i = 0; FFilterList && i < FFilterList->GetCount(); ++i)
    input.Filters.push_back(FFilterList->GetFileSetFilter(i));
  input.RecurseHiddenSystem = FRecurseHiddenSystem;
  input.RunningAction = FRunningAction;
  TFileSetScanResult found = ScanFileSet(input);
  FFileList = std::move(found.Files);
  // While records are pending this total is incomplete; GetTotalSize calls EnsureRecords before
  // returning it.
  FTotalSize = found.TotalSize;
  FRecordsPending = found.RecordsPending;
}

void TQLFileSetObject::Sort() {
  // Sizes and times must be real before they are compared, otherwise the pending marker would
  // decide the order. Sorting by name avoids this cost.
  if (FSortBy == fsSize || FSortBy == fsDate) EnsureRecords();
  const bool asc = FSortAscending;
  // Turns a three-way result into the "comes before" test std::sort needs. A result of -1 gives
  // true when ascending and false when descending; 0 gives false both ways, as a strict ordering
  // demands. Entries that compare equal may end up in either order, because std::sort is not
  // stable.
  auto order = [asc](int c) { return asc ? c < 0 : c > 0; };
  switch (FSortBy) {
    case fsNone:  // the list is in scan order already
      break;
    case fsNameNatural:
      std::sort(FFileList.begin(), FFileList.end(), [&](const TFileSetItem& a, const TFileSetItem& b) {
        return order(XPSortCompareStrings(a.FileName, b.FileName));
      });
      break;
    case fsNameASCII:
      std::sort(FFileList.begin(), FFileList.end(), [&](const TFileSetItem& a, const TFileSetItem& b) {
        return order(CompareText(a.FileName, b.FileName));
      });
      break;
    case fsSize:
      std::sort(FFileList.begin(), FFileList.end(), [&](const TFileSetItem& a, const TFileSetItem& b) {
        // Compares instead of subtracting, since the difference of two large sizes may not fit the
        // int that order takes.
        return order(a.Rec.Size < b.Rec.Size ? -1 : a.Rec.Size > b.Rec.Size ? 1 : 0);
      });
      break;
    case fsDate:
      std::sort(FFileList.begin(), FFileList.end(), [&](const TFileSetItem& a, const TFileSetItem& b) {
        return order(a.Rec.Time < b.Rec.Time ? -1 : a.Rec.Time > b.Rec.Time ? 1 : 0);
      });
      break;
  }
}

String FileSetSeparatorText(TFileSetSepType separatorType) {
  switch (separatorType) {
    case spCRLF: return u"\r\n";
    case spCR: return u"\r";
    case spLF: return u"\n";
    case spComma: return u",";
    case spSpace: return u" ";
    case spTab: return u"\t";
    case spColon: return u":";
    case spSemiColon: return u";";
    case spOther:
    // Both give no text, so names are joined without a gap; a caller with its own separator uses
    // the overloads that take a text.
    case spNone: return String();
  }
  // Reached only by a value outside the enumeration.
  return String();
}

// The shorter overloads fill in the stored quoting or separator and end in the one that takes a
// quote type and a text, so the output format is decided there alone.
String TQLFileSetObject::GetFileListAsString() const { return GetFileListAsString(FOutputQuoting, FOutputSeparator); }
String TQLFileSetObject::GetFileListAsString(TFileSetQuoteType quote) const {
  return GetFileListAsString(quote, FOutputSeparator);
}
String TQLFileSetObject::GetFileListAsString(TFileSetSepType separatorType) const {
  return GetFileListAsString(FOutputQuoting, separatorType);
}
String TQLFileSetObject::GetFileListAsString(TFileSetQuoteType quote, TFileSetSepType separatorType) const {
  return GetFileListAsString(quote, FileSetSeparatorText(separatorType));
}
String TQLFileSetObject::GetFileListAsString(const String& separatorText) const {
  return GetFileListAsString(FOutputQuoting, separatorText);
}
// Two files a and b with double quotes and a comma give "a","b". Only names are read, so pending
// records are left alone.
String TQLFileSetObject::GetFileListAsString(TFileSetQuoteType quote, const String& separatorText) const {
  const String q = quote == qtDouble ? u"\"" : quote == qtSingle ? u"'" : u"";
  String result;
  for (size_t i = 0; i < FFileList.size(); ++i) {
    // Written before each entry but the first, which leaves no separator at the end; an empty list
    // gives the empty text.
    if (i > 0) result += separatorText;
    result += q;
    result += FFileList[i].FileName;
    result += q;
  }
  return result;
}

String TQLFileSetObject::GetFileName(int index) const {
  if (index < 0 || index >= GetCount()) return String();
  return FFileList[static_cast<size_t>(index)].FileName;
}

String TQLFileSetObject::GetFile(int index) const {
  // Unlike GetFileName, this reports a bad index to the script as an error.
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", index));
  return FFileList[static_cast<size_t>(index)].FileName;
}

Variant TQLFileSetObject::GetAsIDispatch() { return FileSetDispatchOf(GetObject()); }

// This and the next two give null when the list is unset or its class does not derive from
// TObject.
std::shared_ptr<TObject> TQLFileSetObject::PatternListObject() const {
  return std::dynamic_pointer_cast<TObject>(FPatternList);
}
std::shared_ptr<TObject> TQLFileSetObject::ExcludePatternListObject() const {
  return std::dynamic_pointer_cast<TObject>(FExcludePatternList);
}
std::shared_ptr<TObject> TQLFileSetObject::FilterListObject() const {
  return std::dynamic_pointer_cast<TObject>(FFilterList);
}
Variant TQLFileSetObject::IncludePatternsDispatch() const { return FPatternList->GetDispatch(); }
Variant TQLFileSetObject::ExcludePatternsDispatch() const { return FExcludePatternList->GetDispatch(); }
Variant TQLFileSetObject::FiltersDispatch() const { return FFilterList->GetDispatch(); }

void TQLFileSetObject::GetChildren(const TSerializeChildProc& proc) {
  // A list that is unset or not serializable casts to null and is passed over.
  for (const auto& child : {std::dynamic_pointer_cast<ISerializable>(FPatternList),
                            std::dynamic_pointer_cast<ISerializable>(FExcludePatternList),
                            std::dynamic_pointer_cast<ISerializable>(FFilterList)})
    if (child) proc(child);
}

// Replaces the lists made by the constructor with the given ones. The child's name must already be
// set when it arrives here, because it decides which pattern list is replaced.
void TQLFileSetObject::AddChildObject(const ISerializablePtr& child) {
  if (auto list = std::dynamic_pointer_cast<IQLFileSetPatternList>(child)) {
    // Case is ignored. Every other name, the empty one included, goes to the exclude list.
    if (UpperCase(list->GetName()) == u"PATTERNLIST")
      FPatternList = list;
    else
      FExcludePatternList = list;
  } else if (auto filters = std::dynamic_pointer_cast<IQLFileSetFilterList>(child)) {
    FFilterList = filters;
  }
}

void RegisterFileSetObjectTypes() {
  TSerializationRegistry::RegisterClass(TQLFileSetObject::StaticClassInfo());
  filesets_detail::RegisterOnce<IQLFileSet, TQLFileSetObject>(false);
}

TAcquiredFileSet::TAcquiredFileSet(std::shared_ptr<IProjectObjectService> service, const String& name)
    : FService(std::move(service)) {
  // Without a service both pointers stay null, so the object tests false and the destructor has
  // nothing to release.
  if (!FService) return;
  FObject = FService->AquireProjectObject(name, kFileSetObjectCategory);
  // FObject is kept beside the cast result because an object that is not a file set must still be
  // given back.
  FFileSet = std::dynamic_pointer_cast<IQLFileSet>(FObject);
}

TAcquiredFileSet::~TAcquiredFileSet() {
  // Tests FObject rather than FFileSet, so the release happens even when the cast gave null.
  if (FObject) FService->ReleaseObject(FObject);
}

std::optional<std::vector<String>> AcquiredFileSetNames(const std::shared_ptr<IProjectObjectService>& service,
                                                        const String& name) {
  const TAcquiredFileSet fileSet(service, name);
  // No such set gives nullopt, whereas a set that lists no files gives an empty vector.
  if (!fileSet) return std::nullopt;
  std::vector<String> files;
  // The names are copied while the set is held, because it goes back to the service on return and
  // its list may then change.
  for (const TFileSetItem& item : fileSet->GetFileList()) files.push_back(item.FileName);
  return files;
}

}  // namespace ql
