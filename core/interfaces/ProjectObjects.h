// The interfaces of the named run-time objects a running project keeps: an object, the project's
// list of them, the project-object service actions and scripts use and the design-time service
// editors use. The implementations are in core/variables/ProjectObjects.h.
#pragma once

#include <memory>

#include "base/Text.h"

namespace ql {

class TQLProjectObjectList;
class IProjectObjectService;

// A named object of a category that a running project keeps in its project-object list.
class IProjectObject {
 public:
  virtual ~IProjectObject() = default;
  virtual String Get_Category() const = 0;
  virtual String Get_Name() const = 0;
  virtual void Set_Name(const String& value) = 0;
  virtual void Reset() = 0;
};

using IProjectObjectPtr = std::shared_ptr<IProjectObject>;

// The category of every property set.
inline constexpr const Char* kPropertySetObjectCategory = u"PropertySetObject";
// The category of every file set.
inline constexpr const Char* kFileSetObjectCategory = u"FileSetObject";

// What the services need of a project (root or included); the project interface IQLProject
// (core/interfaces/Project.h) extends it, so a project is what the services are handed.
class IQLProjectObjectHost {
 public:
  virtual ~IQLProjectObjectHost() = default;
  virtual std::shared_ptr<TQLProjectObjectList> GetProjectObjectList() = 0;
  virtual std::shared_ptr<IProjectObjectService> GetProjectObjectService() = 0;
};

// The project's own face of the list. Keys are category plus name, both without ASCII case.
class IQLProjectObjectListPrvIntf {
 public:
  virtual ~IQLProjectObjectListPrvIntf() = default;
  virtual void AddObject(const IProjectObjectPtr& object) = 0;
  virtual void DeleteObject(const String& name, const String& category) = 0;
  virtual IProjectObjectPtr GetObjectByName(const String& name, const String& category) const = 0;
  virtual void Clear() = 0;
  virtual void ResetObjects() = 0;
  virtual bool IsDuplicateObject(const String& name, const String& category) const = 0;
  // The object locked for the caller, waiting while another caller holds it; nullptr when absent.
  virtual IProjectObjectPtr AquireObject(const String& name, const String& category) = 0;
  // Gives up one lock of this very object; the thread that acquired it must release it.
  virtual void ReleaseObject(const IProjectObjectPtr& object) = 0;
  virtual int GetCount() const = 0;
};

// What scripts and custom actions see of a list.
class IProjectObjectList {
 public:
  virtual ~IProjectObjectList() = default;
  virtual int Get_Count() const = 0;
  // The first object of any category with that name; nullptr when absent.
  virtual IProjectObjectPtr FindObjectByName(const String& name) const = 0;
  virtual IProjectObjectPtr ProjectObjects(int index) const = 0;  // EListError out of range
};

// The project-object service of a running project.
class IProjectObjectService {
 public:
  virtual ~IProjectObjectService() = default;
  virtual void RegisterObject(const IProjectObjectPtr& object) = 0;
  virtual void UnRegisterObject(const IProjectObjectPtr& object) = 0;
  virtual IProjectObjectPtr GetRegisteredObject(const String& name, const String& category) = 0;
  virtual bool IsDuplicateObject(const String& name, const String& category) = 0;
  virtual IProjectObjectPtr AquireProjectObject(const String& name, const String& category) = 0;
  virtual void ReleaseObject(const IProjectObjectPtr& object) = 0;
};

// What editors use at design time.
class IProjectObjectDesignService {
 public:
  virtual ~IProjectObjectDesignService() = default;
  virtual std::shared_ptr<IProjectObjectList> GetObjectList(const String& category) = 0;
  virtual IProjectObjectPtr GetRegisteredObject(const String& name, const String& category) = 0;
  virtual void SetProject(std::weak_ptr<IQLProjectObjectHost> project) = 0;
};

}  // namespace ql
