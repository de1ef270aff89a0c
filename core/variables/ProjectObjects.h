// Project objects: the list of named run-time objects a running project keeps, with a lock per
// object, the project-object service actions and scripts use, the design-time service editors
// use, and the global accessor through which the host installs the latter.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "base/Text.h"
#include "core/interfaces/ProjectObjects.h"
#include "core/reflection/InterfacedDispatchWrapper.h"

namespace ql {

class TCriticalSection;
class TQLProjectObjectList;
class IProjectObjectService;

// Project objects in insertion order, each with a lock taken by AquireObject.
// Thread-safety: safe from any thread. FListLock guards the entries and their lock bookkeeping and
// is never held while waiting for an object's lock; objects are called (Reset) outside it.
class TQLProjectObjectList final : public TQLInterfacedDispatchWrapper,
                                   public IProjectObjectList,
                                   public IQLProjectObjectListPrvIntf {
 public:
  TQLProjectObjectList();
  ~TQLProjectObjectList() override;

  void AddObject(const IProjectObjectPtr& object) override;
  void DeleteObject(const String& name, const String& category) override;
  IProjectObjectPtr GetObjectByName(const String& name, const String& category) const override;
  void Clear() override;
  void ResetObjects() override;
  bool IsDuplicateObject(const String& name, const String& category) const override;
  IProjectObjectPtr AquireObject(const String& name, const String& category) override;
  void ReleaseObject(const IProjectObjectPtr& object) override;
  int GetCount() const override;

  int Get_Count() const override { return GetCount(); }
  IProjectObjectPtr FindObjectByName(const String& name) const override;
  IProjectObjectPtr ProjectObjects(int index) const override;

  // nullptr out of range.
  IProjectObjectPtr GetObject(int index) const;
  // -1 when absent.
  int GetIndexOfObject(const String& name, const String& category, int startIndex = 0) const;
  int GetIndexOfObject(const IProjectObjectPtr& object, int startIndex = 0) const;

  // Whether an entry has a lock object now (for tests of the lock's lifetime).
  bool HasLockObject(const IProjectObjectPtr& object) const;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  struct TListItem;
  int IndexOfKey(const String& name, const String& category) const;  // FListLock held
  void Retire(std::unique_ptr<TListItem> item);                      // FListLock held

  mutable std::mutex FListLock;
  std::vector<std::unique_ptr<TListItem>> FList;
  // Entries removed while callers still held or awaited their lock, kept until the last release.
  std::vector<std::unique_ptr<TListItem>> FRetired;
};

// Over the project's list and, for an included project, the root project (held weakly).
// Thread-safety: that of the lists.
class TQLProjectObjectServiceImpl final : public TQLInterfacedDispatchWrapper, public IProjectObjectService {
 public:
  TQLProjectObjectServiceImpl(std::shared_ptr<TQLProjectObjectList> list,
                              std::weak_ptr<IQLProjectObjectHost> rootProject = {});

  void RegisterObject(const IProjectObjectPtr& object) override;
  void UnRegisterObject(const IProjectObjectPtr& object) override;
  IProjectObjectPtr GetRegisteredObject(const String& name, const String& category) override;
  bool IsDuplicateObject(const String& name, const String& category) override;
  IProjectObjectPtr AquireProjectObject(const String& name, const String& category) override;
  void ReleaseObject(const IProjectObjectPtr& object) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  std::shared_ptr<IProjectObjectService> RootService() const;

  std::shared_ptr<TQLProjectObjectList> FProjObjList;
  std::weak_ptr<IQLProjectObjectHost> FRootProject;
};

// Thread-safety: SetProject and the queries may be called from any thread.
class TQLProjectObjectDesignServiceImpl final : public TQLInterfacedDispatchWrapper,
                                                public IProjectObjectDesignService {
 public:
  std::shared_ptr<IProjectObjectList> GetObjectList(const String& category) override;
  IProjectObjectPtr GetRegisteredObject(const String& name, const String& category) override;
  void SetProject(std::weak_ptr<IQLProjectObjectHost> project) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  std::shared_ptr<IQLProjectObjectHost> Project() const;

  mutable std::mutex FLock;
  std::weak_ptr<IQLProjectObjectHost> FProject;
};

// The design-time service the host installed; nullptr until then. Safe from any thread.
std::shared_ptr<IProjectObjectDesignService> QLProjectObjectDesignServices();
void SetQLProjectObjectDesignServices(std::shared_ptr<IProjectObjectDesignService> service);

// A project object as a script value: the object itself when it is an automation object, else a
// wrapper from the scripting service that does not own it. Empty for nullptr.
Variant ProjectObjectToVariant(const IProjectObjectPtr& object);
// The project object a script value carries, or nullptr.
IProjectObjectPtr ProjectObjectFromVariant(const Variant& value);

}  // namespace ql
