// Start-up of the managed-code parts.
#include "core/scripting/CLRHostReg.h"

#include "core/appservices/ioc/Register.h"
#include "core/scripting/CLRHost.h"
#include "core/scripting/DotNetFrameWork.h"
#include "core/scripting/IronPythonEngine.h"
#include "core/scripting/PowerShellEngine.h"

namespace ql::CLRHostReg {

void QLRegister(bool) {
  CLROptions::Register();
  const String version = u"v4.0";
  const IQLDotNetFrameWorkPtr framework = DotNetFrameWorkInfoService()->GetFrameWorkByVersion(version);
  if (!framework)
    throw Exception(u"Unable to load the CLR for .NET Framework version " + version + u" - " + u"Quillon" +
                    u" requires at least version 2.0 of the .NET framework.");
  if (!CLRHost()->Start(framework->GetCLRVersion(), 1, 1))
    throw Exception(u"Unable to start the .NET CLR - Quillon requires at least version 2.0 of the .NET framework.");
  if (!CoreAssemblyCache()->GetAppDomain())
    throw Exception(
        u"Unable to initialise the .NET CLR - Quillon requires at least version 2.0 of the .NET framework.");
  // The .NET custom action and its script method belong to the custom-action services, which a
  // started runtime would register here.
  PowerShellEngine::RegisterScriptEngine();
  IronPythonEngine::RegisterScriptEngine();
}

void RegisterManagedScriptEngines() {
  static TIoCOnceFlag once;
  once.Run([] {
    try {
      QLRegister(false);
    } catch (const Exception&) {
      // No managed runtime: PowerShell stays unknown to the provider.
    }
    // The interpreter is linked in; it starts with the first Python engine, so that a build without
    // Python does not pay for its start. Where it cannot start, that engine's creation says why.
    IronPythonEngine::RegisterScriptEngine();
  });
}

}  // namespace ql::CLRHostReg
