// The project descriptor and the project's root members.
#include "core/project/ProjectDescriptors.h"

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

void AddProjectRootMembers(const ISerializablePtr& object, IRootDescriptor& root) {
  const auto project = std::dynamic_pointer_cast<IQLProject>(object);
  if (!project) return;
  root.RegisterMember(u"QL", std::make_shared<TProjectDescriptor>(project));
  auto add = [&root](const String& name, const auto& make) {
    if (!name.empty() && !root.HasMember(name)) root.RegisterMember(name, make());
  };
  if (const auto service = project->GetPropertySetService())
    if (const auto sets = service->GetPropertySetList(String()))
      for (int i = 0; i < sets->Get_Count(); ++i)
        if (const IPropertySetPtr set = sets->PropertySets(i))
          add(set->Get_Name(), [&] { return std::make_shared<TPropertySetDescriptor>(set); });
  if (const auto service = project->GetFileSetAPI())
    if (const auto sets = service->GetFileSetList())
      for (int i = 0; i < sets->GetCount(); ++i)
        if (const IQLFileSetPtr fs = sets->GetFileSet(i))
          add(fs->Get_Name(), [&] { return std::make_shared<TFileSetDescriptor>(fs); });
  add(u"QLTriggerFiles", [] { return std::make_shared<TTriggerFilesDescriptor>(TriggerFiles()); });
}

bool MayBeProjectRootMember(const ISerializablePtr& object, StringView name) {
  const auto project = std::dynamic_pointer_cast<IQLProject>(object);
  if (!project) return false;
  if (SameText(name, u"QL") || SameText(name, u"QLTriggerFiles")) return true;
  // Property sets and file sets are project objects: any object of that name may be one.
  const auto objects = project->GetProjectObjectList();
  return objects && objects->FindObjectByName(String(name)) != nullptr;
}

void RegisterProjectRootMembers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TRootDescriptorFactory::RegisterRootMemberProvider(&AddProjectRootMembers, &MayBeProjectRootMember);
  });
}

}  // namespace ql
