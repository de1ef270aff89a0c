// The project proxy.
#include "core/project/Proxy.h"
#include "core/variables/ProjectObjects.h"

#include "core/appservices/ioc/IoC.h"
#include "core/project/Project.h"
#include "core/variables/filesets/Service.h"
#include "core/variables/propertysets/Service.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

QL_DEFINE_CLASS(TProjectProxy, TSerializableObject) {}

// Goes through make_shared so that weak_from_this works, which GetFileSetAPI and GetMyRefCount
// depend on.
std::shared_ptr<TProjectProxy> TProjectProxy::CreateProxy(const IQLProjectPtr& project) {
  return std::make_shared<TProjectProxy>(project);
}

// The list is made first because the services are built around it. The body reads FProject, since
// the parameter has been moved from by then.
TProjectProxy::TProjectProxy(IQLProjectPtr project) : FProject(std::move(project)) {
  FProjObjList = std::make_shared<TQLProjectObjectList>();
  FProjectObjectService = std::make_shared<TQLProjectObjectServiceImpl>(FProjObjList, FProject);
  FPropertySetService = std::make_shared<TQLPropertySetServiceImpl>(FProjObjList, FProject);
  FFileSetObjects = NewFileSetObjectBridge(FProjectObjectService);
  // The lambda below holds the project weakly and locks it at each call, so the file-set service
  // does not keep it alive. If the project is gone, the lambda returns no sets.
  std::weak_ptr<IQLProject> real = FProject;
  FFileSetService = std::make_shared<TQLFileSetServiceImpl>([list = FProjObjList] { return FileSetsOf(*list); },
                                                            [real] {
                                                              std::vector<IQLFileSetPtr> sets;
                                                              auto project = real.lock();
                                                              auto api = project ? project->GetFileSetAPI() : nullptr;
                                                              auto list = api ? api->GetFileSetList() : nullptr;
                                                              for (int i = 0; list && i < list->GetCount(); ++i)
                                                                sets.push_back(list->GetFileSet(i));
                                                              return sets;
                                                            },
                                                            FFileSetObjects);
}

// Sets a release order other than the default: members would go in reverse order of declaration,
// with the list first and the project last. Here the three services let go before the project and
// the list they were built on.
TProjectProxy::~TProjectProxy() {
  FProjectObjectService.reset();
  FPropertySetService.reset();
  FFileSetService.reset();
  FProject.reset();
  FProjObjList.reset();
}

// The pointer shares ownership with the proxy itself, so holding the service keeps the proxy
// alive. Null if no shared_ptr owns the proxy.
std::shared_ptr<IQLFileSetService> TProjectProxy::GetFileSetAPI() {
  auto self = weak_from_this().lock();
  return self ? std::shared_ptr<IQLFileSetService>(self, static_cast<IQLFileSetService*>(this)) : nullptr;
}

std::shared_ptr<TQLProjectObjectList> TProjectProxy::GetProjectObjectList() {
  auto merged = std::make_shared<TQLProjectObjectList>();
  for (int i = 0; i < FProjObjList->GetCount(); ++i)
    if (auto object = FProjObjList->GetObject(i)) merged->AddObject(object);
  if (auto real = FProject->GetProjectObjectList()) {
    for (int i = 0; i < real->GetCount(); ++i) {
      auto object = real->GetObject(i);
      // Compared with the merged list, not just the own one, so a real object is also skipped when
      // an earlier real one has its name and category. With own A and real A, B the result is own
      // A, B.
      if (object && !merged->GetObjectByName(object->Get_Name(), object->Get_Category())) merged->AddObject(object);
    }
  }
  return merged;
}

IQLFileSetPtr TProjectProxy::GetFileSetByIndex(int index) {
  auto merged = GetProjectObjectList();
  if (index >= 0 && index < merged->GetCount()) return std::dynamic_pointer_cast<IQLFileSet>(merged->GetObject(index));
  auto api = FProject->GetFileSetAPI();
  // Positions go on after the merged list: with 2 merged entries, index 2 asks the real project
  // for its file set 0.
  return api ? api->GetFileSetByIndex(index - merged->GetCount()) : nullptr;
}

IQLFileSetPtr TProjectProxy::GetFileSetByName(const String& name) {
  if (auto own = std::dynamic_pointer_cast<IQLFileSet>(FProjObjList->GetObjectByName(name, kFileSetObjectCategory)))
    return own;
  auto api = FProject->GetFileSetAPI();
  return api ? api->GetFileSetByName(name) : nullptr;
}

int TProjectProxy::GetFileSetIndex(const String& name) {
  auto merged = GetProjectObjectList();
  for (int i = 0; i < merged->GetCount(); ++i) {
    auto object = merged->GetObject(i);
    // The position counts merged objects of other kinds too, as GetFileSetByIndex does.
    if (object && SameText(object->Get_Name(), name) && std::dynamic_pointer_cast<IQLFileSet>(object)) return i;
  }
  auto api = FProject->GetFileSetAPI();
  const int index = api ? api->GetFileSetIndex(name) : -1;
  // Shifts a real position past the merged list, so 1 becomes 4 with 3 merged entries; -1 must
  // stay -1.
  return index == -1 ? -1 : index + GetProjectObjectList()->GetCount();
}

IQLFileSetListPtr TProjectProxy::GetFileSetList() {
  IQLFileSetListPtr result = TCoreIoC::Resolve<IQLFileSetList>();
  auto add = std::dynamic_pointer_cast<IQLFileSetListPrivate>(result);
  auto merged = GetProjectObjectList();
  for (int i = 0; add && i < merged->GetCount(); ++i) {
    auto object = merged->GetObject(i);
    // Other kinds are left out, so positions in this list have no gaps for them, unlike those of
    // GetFileSetIndex.
    if (object && SameText(object->Get_Category(), kFileSetObjectCategory))
      if (auto fileSet = std::dynamic_pointer_cast<IQLFileSet>(object)) add->Add(fileSet);
  }
  return result;
}

}  // namespace ql
