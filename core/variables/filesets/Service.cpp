// The file-set service and its automation wrappers.
#include "core/variables/filesets/Service.h"

#include "core/variables/filesets/Filters.h"
#include "core/variables/filesets/List.h"
#include "core/variables/filesets/Patterns.h"

#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// One row of a name table: the spelling scripts use and the dispatch id that the owning object's
// switch handles.
struct TMember {
  const Char* Name;
  DISPID Id;
};

// Rows are tried in order with SameText, which ignores case, so "name" finds "Name". A name
// without a row gives DISPID_UNKNOWN, which a caller of GetIDsOfNames sees as DISP_E_UNKNOWNNAME.
DISPID FindMember(std::initializer_list<TMember> members, const String& name) {
  for (const TMember& m : members)
    if (SameText(m.Name, name)) return m.Id;
  return DISPID_UNKNOWN;
}

// Turns a null pointer into an empty Variant, so a script can test a failed lookup with IsEmpty
// instead of receiving a null object.
Variant DispatchOrEmpty(std::shared_ptr<IDispatch> d) { return d ? Variant(std::move(d)) : Variant(); }

}  // namespace

// ---- one file set ----

DISPID TQLFileSetWrapperImpl::GetIDOfName(const String& name) {
  // Each id must match a case in InvokeMethodOrGet, and for 206 and 207 also one in
  // InvokePropertyPut. A new member therefore needs a row here and a case with the same number.
  return FindMember({{u"Refresh", 201},
                     {u"ExpandedBaseDirectory", 202},
                     {u"GetFileListEx", 203},
                     {u"GetTotalSize", 204},
                     {u"GetFileList", 205},
                     {u"OutputSeparatorType", 206},
                     {u"OutputQuoteType", 207},
                     {u"Name", 208},
                     {u"Count", 209},
                     {u"FileName", 210},
                     {u"IsEmpty", 211}},
                    name);
}

// Returns false for an id it does not handle, leaving the answer to the caller. Cases that take
// arguments check their count before touching args, since args[0] on an empty vector would be
// undefined.
bool TQLFileSetWrapperImpl::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  IQLFileSet& fs = *FFileSet;
  switch (id) {
    case 201: fs.Refresh(); return true;
    case 202: result = fs.GetExpandedBaseDirectory(); return true;
    case 203:
      CheckArgCount(args, 2);
      // The quote type comes first and the separator second. For example, (1, 7) lists two files
      // in single quotes with a semicolon between them.
      result = fs.GetFileListAsString(static_cast<TFileSetQuoteType>(args[0].AsInteger()),
                                      static_cast<TFileSetSepType>(args[1].AsInteger()));
      return true;
    // The cast fixes the Variant's type as a signed 64-bit number, so totals above 2 GB fit.
    case 204: result = static_cast<int64_t>(fs.GetTotalSize()); return true;
    case 205: result = fs.GetFileListAsString(); return true;
    case 206: result = static_cast<int>(fs.GetOutputSeparator()); return true;
    case 207: result = static_cast<int>(fs.GetOutputQuoting()); return true;
    case 208: result = fs.Get_Name(); return true;
    case 209: result = fs.GetCount(); return true;
    case 210:
      CheckArgCount(args, 1);
      result = fs.GetFileName(args[0].AsInteger());
      return true;
    case 211: result = fs.GetCount() == 0; return true;
    default: return false;
  }
}

// Only the two output settings can be written; a put to another id, such as Count, returns false.
bool TQLFileSetWrapperImpl::InvokePropertyPut(DISPID id, const Variant& value) {
  switch (id) {
    case 206: FFileSet->SetOutputSeparator(static_cast<TFileSetSepType>(value.AsInteger())); return true;
    case 207: FFileSet->SetOutputQuoting(static_cast<TFileSetQuoteType>(value.AsInteger())); return true;
    default: return false;
  }
}

// ---- a list of file sets ----

DISPID TQLFileSetListImpl::GetIDOfName(const String& name) {
  // Ids are local to each object: 201 is Count here but Refresh on a single file set, so an id
  // must go back to the object that resolved it.
  return FindMember({{u"Count", 201}, {u"FindFileSetByName", 202}, {u"FileSets", 203}}, name);
}

bool TQLFileSetListImpl::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  switch (id) {
    case 201: result = Count(); return true;
    case 202: {
      CheckArgCount(args, 1);
      const String name = args[0].AsString();
      // Cleared before the search, so a name that is not found returns empty and not whatever the
      // caller's Variant held.
      result = Variant();
      for (const auto& item : FItems)
        if (SameText(item->FileSet()->Get_Name(), name)) {
          // Hands out the list's own wrapper, sharing ownership, so it stays valid after the list
          // is released.
          result = Variant(std::static_pointer_cast<IDispatch>(item));
          break;
        }
      return true;
    }
    case 203: {
      CheckArgCount(args, 1);
      const int index = args[0].AsInteger();
      // Valid indexes run from 0 to Count() - 1; with three items, both -1 and 3 give an empty
      // Variant.
      result = index >= 0 && index < Count() ? Variant(std::static_pointer_cast<IDispatch>(FItems[index])) : Variant();
      return true;
    }
    default: return false;
  }
}

// ---- the service ----

TQLFileSetServiceImpl::TQLFileSetServiceImpl(TFileSetSource own, TFileSetSource root,
                                             std::weak_ptr<IFileSetProjectObjectService> projectObjectService)
    : FOwn(std::move(own)), FRoot(std::move(root)), FProjectObjectService(std::move(projectObjectService)) {}

// Own file sets come first, then the root project's, so with three own sets the first root set has
// index 3. Null entries are kept, because dropping them would shift the indexes. The sources are
// asked again on each call, so an index holds only while their lists stay unchanged.
std::vector<IQLFileSetPtr> TQLFileSetServiceImpl::Collected() const {
  std::vector<IQLFileSetPtr> all = FOwn ? FOwn() : std::vector<IQLFileSetPtr>();
  if (FRoot)
    for (auto& fs : FRoot()) all.push_back(fs);
  return all;
}

// Takes only the service's own sets of the file-set category, so positions in this list can differ
// from the indexes used by GetFileSetByIndex.
std::shared_ptr<IDispatch> TQLFileSetServiceImpl::GetFileSetList() {
  auto list = std::make_shared<TQLFileSetListImpl>();
  if (FOwn)
    for (auto& fs : FOwn())
      if (fs && SameText(fs->Get_Category(), kFileSetObjectCategory))
        list->Add(std::make_shared<TQLFileSetWrapperImpl>(fs));
  return list;
}

// The first match wins, so an own file set hides a root one of the same name.
std::shared_ptr<IDispatch> TQLFileSetServiceImpl::GetFileSetByName(const String& name) {
  for (auto& fs : Collected())
    if (fs && SameText(fs->Get_Name(), name)) return std::make_shared<TQLFileSetWrapperImpl>(fs);
  return nullptr;
}

std::shared_ptr<IDispatch> TQLFileSetServiceImpl::GetFileSetByIndex(int index) {
  const auto all = Collected();
  if (index < 0 || index >= static_cast<int>(all.size())) return nullptr;
  return std::make_shared<TQLFileSetWrapperImpl>(all[static_cast<size_t>(index)]);
}

// Returns a position in the combined list, usable with the ByIndex methods, or -1 when no name
// matches.
int TQLFileSetServiceImpl::GetFileSetIndex(const String& name) {
  const auto all = Collected();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] && SameText(all[i]->Get_Name(), name)) return static_cast<int>(i);
  return -1;
}

// The lock() result keeps the project-object service alive for the length of the call. That
// service gets the file set's name and category, not the pointer, and finds the object itself.
std::shared_ptr<IDispatch> TQLFileSetServiceImpl::Acquire(const IQLFileSetPtr& fileSet) {
  if (auto service = FProjectObjectService.lock())
    return service->AcquireProjectObject(fileSet->Get_Name(), kFileSetObjectCategory);
  // Without that service nothing is locked; the caller gets an ordinary wrapper.
  return std::make_shared<TQLFileSetWrapperImpl>(fileSet);
}

std::shared_ptr<IDispatch> TQLFileSetServiceImpl::AquireFileSetByName(const String& name) {
  for (auto& fs : Collected())
    if (fs && SameText(fs->Get_Name(), name)) return Acquire(fs);
  return nullptr;
}

std::shared_ptr<IDispatch> TQLFileSetServiceImpl::AquireFileSetByIndex(int index) {
  const auto all = Collected();
  if (index < 0 || index >= static_cast<int>(all.size())) return nullptr;
  return Acquire(all[static_cast<size_t>(index)]);
}

// Does nothing once the project-object service is gone, which fits the unlocked wrapper Acquire
// returns then.
void TQLFileSetServiceImpl::ReleaseFileSet(const std::shared_ptr<IDispatch>& fileSet) {
  if (auto service = FProjectObjectService.lock()) service->ReleaseProjectObject(fileSet);
}

// The acquire and release methods have no row, so looking them up by name fails.
DISPID TQLFileSetServiceImpl::GetIDOfName(const String& name) {
  return FindMember(
      {{u"GetFileSetList", 200}, {u"GetFileSetByName", 201}, {u"GetFileSetByIndex", 202}, {u"GetFileSetIndex", 203}},
      name);
}

bool TQLFileSetServiceImpl::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  switch (id) {
    case 200: result = DispatchOrEmpty(GetFileSetList()); return true;
    case 201:
      CheckArgCount(args, 1);
      result = DispatchOrEmpty(GetFileSetByName(args[0].AsString()));
      return true;
    case 202:
      CheckArgCount(args, 1);
      result = DispatchOrEmpty(GetFileSetByIndex(args[0].AsInteger()));
      return true;
    case 203:
      CheckArgCount(args, 1);
      // A missing name comes back as the number -1, not as an empty Variant like the object
      // lookups above.
      result = GetFileSetIndex(args[0].AsString());
      return true;
    default: return false;
  }
}

// Holds no flag of its own, so repeated calls are harmless only as long as each of the six
// functions called here tolerates them.
void RegisterFileSetTypes() {
  RegisterFileSetPatternTypes();
  RegisterFilterListTypes();
  RegisterFilterTypes();
  RegisterFileSetObjectTypes();
  RegisterFileSetListTypes();
  RegisterFileSetInterfaceTypes();
}

}  // namespace ql
