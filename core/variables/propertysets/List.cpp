// Property-set lists, registered with the IoC container when the library loads.
#include "core/variables/propertysets/List.h"

#include <mutex>

#include "core/appservices/ioc/IoC.h"
#include "base/Format.h"
#include "core/variables/ProjectObjects.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Scans in insertion order, so when two sets share a name the one added first is returned and the
// later one can be reached by index.
IPropertySetPtr TQLPropertySetList::FindPropertySetByName(const String& name) const {
  for (const auto& set : FList)
    if (SameText(set->Get_Name(), name)) return set;
  return nullptr;
}

IPropertySetPtr TQLPropertySetList::PropertySets(int index) const {
  // Valid indexes run from 0 to Get_Count() - 1; on an empty list even index 0 raises.
  if (index < 0 || index >= Get_Count()) throw EListError(Format(u"List index out of bounds (%d)", index));
  return FList[index];
}

DISPID TQLPropertySetList::GetIDOfName(const String& name) {
  // These numbers must match the cases in InvokeMethodOrGet, since a name is first turned into its
  // id here and the call then arrives with that id.
  if (SameText(name, u"Count")) return 201;
  if (SameText(name, u"FindPropertySetByName")) return 202;
  if (SameText(name, u"PropertySets")) return 203;
  return DISPID_UNKNOWN;
}

bool TQLPropertySetList::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  switch (id) {
    case 201:
      // The argument count is checked before args[0] is read in the cases below, because
      // operator[] on a vector does no bounds check.
      CheckArgCount(args, 0);
      result = Variant(Get_Count());
      return true;
    case 202:
      CheckArgCount(args, 1);
      result = ProjectObjectToVariant(FindPropertySetByName(args[0].AsString()));
      return true;
    case 203:
      CheckArgCount(args, 1);
      result = ProjectObjectToVariant(PropertySets(args[0].AsInteger()));
      return true;
    default: return false;
  }
}

void RegisterPropertySetListTypes() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<IPropertySetList, TQLPropertySetList>(false); });
}

}  // namespace ql
