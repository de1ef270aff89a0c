// The variables collection an engine hands to scripts ("QLVariables"): its action's variables by
// name, with GetVariable, SetVariable, GetVariableByIndex and GetCount.
#pragma once

#include <memory>
#include <unordered_map>

#include "core/actions/Interfaces.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/Classes.h"

namespace ql {

class IVariablesScriptObject {
 public:
  virtual ~IVariablesScriptObject() = default;
  virtual void SetAction(const IQLActionPtr& action) = 0;
};

// Ids: GetVariable 1, GetVariableByIndex 2, GetCount 3, SetVariable 4; a defined variable's name 1000 + n, given
// in the order names are first asked for. Thread-safety: the thread that runs the engine's script.
class TQLVariablesScriptObject final : public IDispatch, public IVariablesScriptObject {
 public:
  void SetAction(const IQLActionPtr& action) override;
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override;
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* excepInfo,
                 unsigned* argErr) override;

 private:
  void RebuildNames();

  IQLActionPtr FAction;
  IVariableNameSpacePtr FNameSpace;
  std::unordered_map<DISPID, String> FIdToName;
  std::unordered_map<String, DISPID> FNameToId;
  int32_t FCounter = 0;
  TStringList FNames;
};

namespace ScriptingVariables {
// Registers the variables object with the IoC container, a new one per resolve; a second call does nothing.
void RegisterTypes();
}  // namespace ScriptingVariables

}  // namespace ql
