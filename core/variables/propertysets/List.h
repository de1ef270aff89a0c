// Property-set lists: the sets a service found, in the order it found them.
#pragma once

#include <vector>

#include "core/reflection/InterfacedDispatchWrapper.h"
#include "core/variables/propertysets/Interfaces.h"

namespace ql {

// Holds references to its sets. Thread-safety: built and read by one caller at a time.
class TQLPropertySetList final : public TQLInterfacedDispatchWrapper,
                                 public IPropertySetList,
                                 public IQLPropertySetListPrivate {
 public:
  int Get_Count() const override { return static_cast<int>(FList.size()); }
  // The first set with that name (without ASCII case); nullptr when absent.
  IPropertySetPtr FindPropertySetByName(const String& name) const override;
  IPropertySetPtr PropertySets(int index) const override;
  void Add(const IPropertySetPtr& propertySet) override { FList.push_back(propertySet); }

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  std::vector<IPropertySetPtr> FList;
};

// Registers the property-set list type; a second call does nothing.
void RegisterPropertySetListTypes();

}  // namespace ql
