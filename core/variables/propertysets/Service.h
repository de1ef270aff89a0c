// The property-set service of a running project and the design-time property-set service.
#pragma once

#include <memory>
#include <vector>

#include "core/reflection/InterfacedDispatchWrapper.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/propertysets/Interfaces.h"

namespace ql {

// The property sets of a project-object list, in list order, whose type name is one of the
// comma text's entries (every set for an empty text).
std::vector<IPropertySetPtr> FilterPropertySets(const IProjectObjectList& list, const String& typeNames);

// Over the project's list and, for an included project, the root project (held weakly).
// Thread-safety: that of the lists.
class TQLPropertySetServiceImpl final : public TQLInterfacedDispatchWrapper, public IPropertySetService {
 public:
  TQLPropertySetServiceImpl(std::shared_ptr<TQLProjectObjectList> list,
                            std::weak_ptr<IQLProjectObjectHost> rootProject = {});

  std::shared_ptr<IPropertySetList> GetPropertySetList(const String& typeNames) override;
  IPropertySetPtr GetPropertySetByName(const String& name) override;
  int GetPropertySetIndex(const String& name) override;
  IPropertySetPtr GetPropertySetByIndex(int index) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  // The project's sets followed by the root project's, built anew for every call.
  std::vector<IPropertySetPtr> CombinedList() const;

  std::shared_ptr<TQLProjectObjectList> FProjObjList;
  std::weak_ptr<IQLProjectObjectHost> FRootProject;
};

// Thread-safety: stateless.
class TPropertySetDesignService final : public TQLInterfacedDispatchWrapper, public IPropertySetDesignService {
 public:
  std::shared_ptr<IPropertySetList> GetPropertySetList(const String& typeNames) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;
};

namespace PropertySetsDesign {
// The design service as a singleton of the IoC container. Once per process.
void RegisterTypes();
}  // namespace PropertySetsDesign

}  // namespace ql
