// The run-time and design-time property-set services.
#include "core/variables/propertysets/Service.h"
#include "core/variables/ProjectObjects.h"

#include <mutex>

#include "core/appservices/ioc/IoC.h"
#include "core/variables/propertysets/List.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

std::shared_ptr<IPropertySetList> NewList(const std::vector<IPropertySetPtr>& sets) {
  std::shared_ptr<IPropertySetList> list = TCoreIoC::Resolve<IPropertySetList>();
  // Adding goes through a second interface of the same object, so the class registered for
  // IPropertySetList must implement IQLPropertySetListPrivate as well.
  auto add = std::dynamic_pointer_cast<IQLPropertySetListPrivate>(list);
  for (const auto& set : sets) add->Add(set);
  return list;
}

Variant ListToVariant(const std::shared_ptr<IPropertySetList>& list) {
  return Variant(std::dynamic_pointer_cast<IDispatch>(list));
}

}  // namespace

std::vector<IPropertySetPtr> FilterPropertySets(const IProjectObjectList& list, const String& typeNames) {
  TStringList names;
  // Type names that contain blanks are passed in quotes: "\"Win32 Version Numbers\",\"Win32
  // Version Info\"" gives two entries.
  names.SetCommaText(typeNames);
  std::vector<IPropertySetPtr> sets;
  for (int i = 0; i < list.Get_Count(); ++i) {
    auto set = std::dynamic_pointer_cast<IPropertySet>(list.ProjectObjects(i));
    // The list may hold other kinds of project object; the cast gives null for them.
    if (!set) continue;
    // With no names given this starts true, the inner loop never runs and every property set is
    // taken.
    bool wanted = names.Count() == 0;
    for (int n = 0; !wanted && n < names.Count(); ++n) wanted = SameText(set->TypeName(), names[n]);
    if (wanted) sets.push_back(set);
  }
  return sets;
}

TQLPropertySetServiceImpl::TQLPropertySetServiceImpl(std::shared_ptr<TQLProjectObjectList> list,
                                                     std::weak_ptr<IQLProjectObjectHost> rootProject)
    : FProjObjList(std::move(list)), FRootProject(std::move(rootProject)) {}

std::shared_ptr<IPropertySetList> TQLPropertySetServiceImpl::GetPropertySetList(const String& typeNames) {
  return NewList(FilterPropertySets(*FProjObjList, typeNames));
}

IPropertySetPtr TQLPropertySetServiceImpl::GetPropertySetByName(const String& name) {
  // The project's own list is asked first, so its set hides one of the same name in the root
  // project.
  if (auto found =
          std::dynamic_pointer_cast<IPropertySet>(FProjObjList->GetObjectByName(name, kPropertySetObjectCategory)))
    return found;
  // The root is held weakly; the lock keeps it alive for this call. If it is gone or was never
  // given, the lookup ends with null.
  std::shared_ptr<IQLProjectObjectHost> root = FRootProject.lock();
  std::shared_ptr<IProjectObjectService> service = root ? root->GetProjectObjectService() : nullptr;
  if (!service) return nullptr;
  return std::dynamic_pointer_cast<IPropertySet>(service->GetRegisteredObject(name, kPropertySetObjectCategory));
}

std::vector<IPropertySetPtr> TQLPropertySetServiceImpl::CombinedList() const {
  // Own sets first, then the root's, with other objects left out. Two own sets and two root sets
  // give indexes 0 and 1, then 2 and 3. The index methods both build on this order and must keep
  // sharing it.
  std::vector<IPropertySetPtr> sets = FilterPropertySets(*FProjObjList, String());
  if (std::shared_ptr<IQLProjectObjectHost> root = FRootProject.lock())
    if (std::shared_ptr<TQLProjectObjectList> rootList = root->GetProjectObjectList()) {
      std::vector<IPropertySetPtr> more = FilterPropertySets(*rootList, String());
      sets.insert(sets.end(), more.begin(), more.end());
    }
  return sets;
}

int TQLPropertySetServiceImpl::GetPropertySetIndex(const String& name) {
  const std::vector<IPropertySetPtr> sets = CombinedList();
  // The first match wins, so an own set comes before a root set of the same name. The index holds
  // only while neither list changes, because the next call builds the sequence again.
  for (size_t i = 0; i < sets.size(); ++i)
    if (SameText(sets[i]->Get_Name(), name)) return static_cast<int>(i);
  return -1;
}

IPropertySetPtr TQLPropertySetServiceImpl::GetPropertySetByIndex(int index) {
  const std::vector<IPropertySetPtr> sets = CombinedList();
  if (index < 0 || index >= static_cast<int>(sets.size())) return nullptr;
  return sets[index];
}

DISPID TQLPropertySetServiceImpl::GetIDOfName(const String& name) {
  static const char16_t* const kNames[] = {u"GetPropertySetList", u"GetPropertySetByName", u"GetPropertySetIndex",
                                           u"GetPropertySetByIndex"};
  // The id is 101 plus the position in kNames, so GetPropertySetIndex at position 2 gets 103.
  // Reordering the names means reordering the cases in InvokeMethodOrGet.
  for (int i = 0; i < 4; ++i)
    if (SameText(name, kNames[i])) return 101 + i;
  return DISPID_UNKNOWN;
}

bool TQLPropertySetServiceImpl::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  if (id < 101 || id > 104) return false;
  // Checked before the switch because every case reads args[0].
  CheckArgCount(args, 1);
  switch (id) {
    case 101: result = ListToVariant(GetPropertySetList(args[0].AsString())); break;
    case 102: result = ProjectObjectToVariant(GetPropertySetByName(args[0].AsString())); break;
    case 103: result = Variant(GetPropertySetIndex(args[0].AsString())); break;
    // Only 104 can arrive here, as the range check has already turned away ids outside 101 to 104.
    default: result = ProjectObjectToVariant(GetPropertySetByIndex(args[0].AsInteger())); break;
  }
  return true;
}

std::shared_ptr<IPropertySetList> TPropertySetDesignService::GetPropertySetList(const String& typeNames) {
  std::vector<IPropertySetPtr> sets;
  // Looked up on every call, so a design service installed later is picked up. If it or its object
  // list is missing, sets stays empty and the caller still gets a list.
  if (std::shared_ptr<IProjectObjectDesignService> design = QLProjectObjectDesignServices())
    if (std::shared_ptr<IProjectObjectList> objects = design->GetObjectList(kPropertySetObjectCategory))
      sets = FilterPropertySets(*objects, typeNames);
  return NewList(sets);
}

DISPID TPropertySetDesignService::GetIDOfName(const String& name) {
  return SameText(name, u"GetPropertySetList") ? 200 : DISPID_UNKNOWN;
}

bool TPropertySetDesignService::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  // False tells the caller that the id does not belong to this object; 200 is the one GetIDOfName
  // hands out.
  if (id != 200) return false;
  CheckArgCount(args, 1);
  result = ListToVariant(GetPropertySetList(args[0].AsString()));
  return true;
}

namespace PropertySetsDesign {
void RegisterTypes() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<IPropertySetDesignService, TPropertySetDesignService>(true); });
}
}  // namespace PropertySetsDesign

}  // namespace ql
