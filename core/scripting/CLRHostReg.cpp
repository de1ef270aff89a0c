// Start-up of the managed-code parts.
#include "core/scripting/CLRHostReg.h"

#include "core/appservices/ioc/Register.h"
#include "core/scripting/CLRHost.h"
#include "core/scripting/DotNetFrameWork.h"
#include "core/scripting/IronPythonEngine.h"

namespace ql::CLRHostReg {

void QLRegister(bool) {
  CLROptions::Register();
  const String version = u"v4.0";
  const IQLDotNetFrameWorkPtr framework = DotNetFrameWorkInfoService()->GetFrameWorkByVersion(version);
  if (!framework)
    throw Exception(u"Unable to load the CLR for .NET Framework version " + version + u" - " + u"Quillon" +
                    u" requires at least version 2.0 of the .NET framework.");
  // The runtime starts, and its domain is made, when .NET code first needs them (the assembly
  // cache's Initialize, with the texts of this start-up): a build without .NET code does not pay
  // for it. The .NET custom action and its script method are the custom-action services' part,
  // registered by InitCore once this succeeded. PowerShell has no engine here.
  IronPythonEngine::RegisterScriptEngine();
}

namespace {
bool gRegistered = false;
}

bool GetRegistered() { return gRegistered; }

void RegisterManagedScriptEngines() {
  static TIoCOnceFlag once;
  once.Run([] {
    try {
      QLRegister(false);
      gRegistered = true;
    } catch (const Exception&) {
      // No framework for the runtime: .NET custom actions stay unoffered.
    }
    // The interpreter is linked in; it starts with the first Python engine, so that a build without
    // Python does not pay for its start. Where it cannot start, that engine's creation says why.
    IronPythonEngine::RegisterScriptEngine();
  });
}

}  // namespace ql::CLRHostReg
