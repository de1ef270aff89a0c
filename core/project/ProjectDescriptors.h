// The project as expressions see it ("QL") and the root members a project contributes to every
// expansion: "QL", its property sets and file sets by name, and "QLTriggerFiles".
#pragma once

#include <memory>

#include "core/variables/expressions/Descriptors.h"

namespace ql {

class IQLProject;

class IProjectDescriptor : public virtual IDescriptor {
 public:
  virtual std::shared_ptr<IQLProject> GetProject() const = 0;
};

// Members Name and Path (the folder part of the name); its own value is the name.
// Thread-safety: none; one expansion uses it.
class TProjectDescriptor final : public TBaseDescriptor, public IProjectDescriptor {
 public:
  explicit TProjectDescriptor(std::shared_ptr<IQLProject> project) : FProject(std::move(project)) {}
  String ClassName() const override { return u"TProjectDescriptor"; }
  String GetObjectTypeName() const override { return u"project"; }
  std::vector<String> GetMemberNames() const override { return {u"Name", u"Path"}; }
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  TTypedValue GetValue() const override;
  std::shared_ptr<IQLProject> GetProject() const override { return FProject; }

 private:
  std::shared_ptr<IQLProject> FProject;
};

// Fills the root of an expansion for an IQLProject (nothing for any other object). A name
// already in the root keeps its first owner: a property set named "QL" or a file set named like
// a property set is not reachable.
void AddProjectRootMembers(const ISerializablePtr& project, IRootDescriptor& root);

// The member of that name AddProjectRootMembers would add, made alone; false when none.
bool FindProjectRootMember(const ISerializablePtr& project, StringView name, IDescriptorPtr& member);

// Whether AddProjectRootMembers may add a member of that name, without building anything.
bool MayBeProjectRootMember(const ISerializablePtr& project, StringView name);

// Installs AddProjectRootMembers and its probe with the root descriptor factory; a second call
// does nothing.
void RegisterProjectRootMembers();

}  // namespace ql
