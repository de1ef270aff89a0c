// The project descriptor and the project's root members.
#include "core/project/ProjectDescriptors.h"

#include <functional>
#include <mutex>

#include "core/project/Project.h"
#include "core/variables/TriggerFiles.h"
#include "core/variables/expressions/RootDescriptors.h"
#include "core/variables/expressions/SetDescriptors.h"
#include "core/variables/expressions/TriggerFileDescriptors.h"
#include "core/variables/expressions/ValueDescriptors.h"
#include "core/variables/filesets/Objects.h"
#include "core/variables/propertysets/Interfaces.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

bool TProjectDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  if (!FProject) return false;
  if (SameText(name, u"Name")) {
    descriptor = std::make_shared<TTextDescriptor>(FProject->GetName());
  } else if (SameText(name, u"Path")) {
    // Names written on Windows use '\' and drive colons; ours use '/'.
    const String n = FProject->GetName();
    const size_t last = n.find_last_of(u"\\/:");
    descriptor = std::make_shared<TTextDescriptor>(last == String::npos ? String() : n.substr(0, last + 1));
  } else {
    return false;
  }
  return true;
}

TTypedValue TProjectDescriptor::GetValue() const {
  return FProject ? TTypedValue::OfString(FProject->GetName()) : TTypedValue();
}

namespace {

// The project behind an expansion's object. A cast through the project's deep class tree costs
// more than a member lookup and every reference asks, so each thread keeps its last answer. The
// weak pointers keep the control blocks, so an answer never outlives the object it was for.
struct TProjectCast {
  std::shared_ptr<IQLProject> Project;
  bool IsOwnClass = false;  // a TQLProject, whose services list its own objects
};

TProjectCast AsProject(const ISerializablePtr& object) {
  thread_local std::weak_ptr<ISerializable> lastObject;
  thread_local std::weak_ptr<IQLProject> lastProject;
  thread_local bool lastIsOwnClass = false;
  if (!object) return {};
  if (!lastObject.owner_before(object) && !object.owner_before(lastObject) && !lastObject.expired())
    return {lastProject.lock(), lastIsOwnClass};
  TProjectCast cast{std::dynamic_pointer_cast<IQLProject>(object), false};
  cast.IsOwnClass = cast.Project && dynamic_cast<TQLProject*>(cast.Project.get());
  lastObject = object;
  lastProject = cast.Project;
  lastIsOwnClass = cast.IsOwnClass;
  return cast;
}

// Offers the project's root members in registration order: the project as "QL", its property
// sets, its file sets, then the trigger files. `offer` (name, make) returns false to stop.
template <class F>
void ForEachProjectRootMember(const std::shared_ptr<IQLProject>& project, F&& offer) {
  using TMake = std::function<IDescriptorPtr()>;
  if (!offer(String(u"QL"), TMake([&] { return std::make_shared<TProjectDescriptor>(project); }))) return;
  if (const auto service = project->GetPropertySetService())
    if (const auto sets = service->GetPropertySetList(String()))
      for (int i = 0; i < sets->Get_Count(); ++i)
        if (const IPropertySetPtr set = sets->PropertySets(i))
          if (!offer(set->Get_Name(), TMake([&] { return std::make_shared<TPropertySetDescriptor>(set); }))) return;
  if (const auto service = project->GetFileSetAPI())
    if (const auto sets = service->GetFileSetList())
      for (int i = 0; i < sets->GetCount(); ++i)
        if (const IQLFileSetPtr fs = sets->GetFileSet(i))
          if (!offer(fs->Get_Name(), TMake([&] { return std::make_shared<TFileSetDescriptor>(fs); }))) return;
  offer(String(u"QLTriggerFiles"), TMake([] { return std::make_shared<TTriggerFilesDescriptor>(TriggerFiles()); }));
}

}  // namespace

void AddProjectRootMembers(const ISerializablePtr& object, IRootDescriptor& root) {
  const auto project = std::dynamic_pointer_cast<IQLProject>(object);
  if (!project) return;
  ForEachProjectRootMember(project, [&root](const String& name, const std::function<IDescriptorPtr()>& make) {
    if (!name.empty() && !root.HasMember(name)) root.RegisterMember(name, make());
    return true;
  });
}

bool FindProjectRootMember(const ISerializablePtr& object, StringView name, IDescriptorPtr& member) {
  const TProjectCast cast = AsProject(object);
  const std::shared_ptr<IQLProject>& project = cast.Project;
  if (!project || name.empty()) return false;
  if (SameText(name, u"QL")) {
    member = std::make_shared<TProjectDescriptor>(project);
    return true;
  }
  if (cast.IsOwnClass) {
    // The project's own services list its own objects in list order: property sets, then file
    // sets. Names are compared before any type is asked.
    const auto objects = project->GetProjectObjectList();
    const int count = objects ? objects->GetCount() : 0;
    for (int i = 0; i < count; ++i)
      if (const IProjectObjectPtr o = objects->GetObject(i); o && SameText(o->Get_Name(), name))
        if (auto set = std::dynamic_pointer_cast<IPropertySet>(o)) {
          member = std::make_shared<TPropertySetDescriptor>(std::move(set));
          return true;
        }
    for (int i = 0; i < count; ++i)
      if (const IProjectObjectPtr o = objects->GetObject(i);
          o && SameText(o->Get_Name(), name) && SameText(o->Get_Category(), kFileSetObjectCategory))
        if (auto fs = std::dynamic_pointer_cast<IQLFileSet>(o)) {
          member = std::make_shared<TFileSetDescriptor>(std::move(fs));
          return true;
        }
    if (SameText(name, u"QLTriggerFiles")) member = std::make_shared<TTriggerFilesDescriptor>(TriggerFiles());
    return member != nullptr;
  }
  // The first offer of a name is the one the root keeps.
  ForEachProjectRootMember(project, [&](const String& offered, const std::function<IDescriptorPtr()>& make) {
    if (!SameText(offered, name)) return true;
    member = make();
    return false;
  });
  return member != nullptr;
}

bool MayBeProjectRootMember(const ISerializablePtr& object, StringView name) {
  const auto project = AsProject(object).Project;
  if (!project) return false;
  if (SameText(name, u"QL") || SameText(name, u"QLTriggerFiles")) return true;
  // Property sets and file sets are project objects: any object of that name may be one.
  const auto objects = project->GetProjectObjectList();
  return objects && objects->FindObjectByName(String(name)) != nullptr;
}

void RegisterProjectRootMembers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TRootDescriptorFactory::RegisterRootMemberProvider(&AddProjectRootMembers, &MayBeProjectRootMember,
                                                       &FindProjectRootMember);
  });
}

}  // namespace ql
