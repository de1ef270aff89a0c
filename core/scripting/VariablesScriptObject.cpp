// The variables collection object.
#include "core/scripting/VariablesScriptObject.h"

#include "core/appservices/ioc/Register.h"
#include "core/interfaces/Variables.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {
// Variable ids start far above the method ids, so Invoke can tell the two apart by comparing with
// kFirstVariable.
constexpr DISPID kGetVariable = 1, kGetVariableByIndex = 2, kGetCount = 3, kSetVariable = 4, kFirstVariable = 1000;
}

// Ids are valid for one action only. The counter starts again, so 1000 may stand for another
// variable after this call, and a caller must ask for its ids anew.
void TQLVariablesScriptObject::SetAction(const IQLActionPtr& action) {
  FAction = action;
  FNameSpace = action ? action->GetVariableNameSpace() : nullptr;
  FIdToName.clear();
  FNameToId.clear();
  FCounter = 0;
}

// A name found in more than one scope is listed once, at its first place, so that count and index
// agree.
void TQLVariablesScriptObject::RebuildNames() {
  FNames.Clear();
  if (!FNameSpace) return;
  for (const IVariablePtr& v : FNameSpace->AllVariables({vtLocal, vtParameters, vtProject}))
    if (FNames.IndexOf(v->GetName()) < 0) FNames.Add(v->GetName());
}

// Method names are tested before variables, so a variable called GetCount can be read only through
// GetVariable. One unknown name fails the whole request.
HRESULT TQLVariablesScriptObject::GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) {
  if (names.empty()) return DISP_E_UNKNOWNNAME;
  ids.assign(names.size(), DISPID_UNKNOWN);
  try {
    for (size_t i = 0; i < names.size(); ++i) {
      const String& name = names[i];
      if (SameText(name, u"GetVariable")) {
        ids[i] = kGetVariable;
      } else if (SameText(name, u"SetVariable")) {
        ids[i] = kSetVariable;
      } else if (SameText(name, u"GetVariableByIndex") || SameText(name, u"GetCount")) {
        ids[i] = SameText(name, u"GetCount") ? kGetCount : kGetVariableByIndex;
        // The list is taken when the name is looked up, not at each Invoke, so the indexes hold
        // still during a loop. A caller that keeps the id goes on seeing the same list.
        RebuildNames();
      } else if (FNameSpace && FNameSpace->IsVariableDefined(name)) {
        // The lower-case key gives "Total" and "TOTAL" one id. The first two variables asked for
        // get 1000 and 1001.
        const String key = LowerCase(name);
        auto it = FNameToId.find(key);
        if (it == FNameToId.end()) {
          it = FNameToId.emplace(key, kFirstVariable + FCounter++).first;
          FIdToName[it->second] = key;
        }
        ids[i] = it->second;
      } else {
        return DISP_E_UNKNOWNNAME;
      }
    }
  } catch (const Exception&) {
    return DISP_E_UNKNOWNNAME;
  }
  return S_OK;
}

HRESULT TQLVariablesScriptObject::Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result,
                                         TExcepInfo* excepInfo, unsigned*) {
  if (id == DISPID_UNKNOWN) return DISP_E_MEMBERNOTFOUND;
  try {
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (id < kFirstVariable || args.empty()) return E_FAIL;
      auto it = FIdToName.find(id);
      // Resolved again because the variable may have gone since its id was given out.
      if (it == FIdToName.end() || !FNameSpace || !FNameSpace->ResolveVariable(it->second)) return E_FAIL;
      FNameSpace->SetVariableValue(it->second, args.back());
      return S_OK;
    }
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    // Stays Null for SetVariable, which has no value to return.
    Variant value = Variant::Null();
    switch (id) {
      case kGetVariable: {
        if (args.empty() || !FNameSpace) return E_INVALIDARG;
        IVariablePtr v = FNameSpace->ResolveVariable(args[0].AsString());
        if (!v) return E_INVALIDARG;
        value = v->GetAsVariant();
        break;
      }
      case kGetVariableByIndex: {
        if (args.empty()) return E_FAIL;
        const int index = args[0].AsInteger();
        // Indexes count from 0: with three names, 0 to 2 are valid.
        if (index < 0 || index >= FNames.Count()) return E_FAIL;
        value = Variant(FNames[index]);
        break;
      }
      case kGetCount: value = Variant(FNames.Count()); break;
      case kSetVariable: {
        // As the managed engines' collection: a name that does not resolve is ignored.
        if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
        if (FNameSpace) FNameSpace->SetVariableValue(args[0].AsString(), args[1]);
        break;
      }
      default: {
        auto it = FIdToName.find(id);
        // Any other id must be one that GetIDsOfNames gave out for the current action.
        if (id < kFirstVariable || it == FIdToName.end() || !FNameSpace) return E_FAIL;
        IVariablePtr v = FNameSpace->ResolveVariable(it->second);
        if (!v) return E_FAIL;
        value = v->GetAsVariant();
      }
    }
    if (result) *result = value;
    return S_OK;
  } catch (const Exception& e) {
    // DISP_E_EXCEPTION tells the engine to read the details from here. No C++ exception leaves
    // this method, since the engine expects result codes.
    if (excepInfo) {
      excepInfo->wCode = 9999;
      excepInfo->Source = FromUtf8(e.ClassName());
      excepInfo->Description = e.Message();
    }
    return DISP_E_EXCEPTION;
  } catch (...) {
    return E_FAIL;
  }
}

namespace ScriptingVariables {
void RegisterTypes() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<IVariablesScriptObject, TQLVariablesScriptObject>(false); });
}
}  // namespace ScriptingVariables

}  // namespace ql
