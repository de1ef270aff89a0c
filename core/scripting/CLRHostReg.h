// Start-up of the managed-code parts: the managed runtime and what depends on it, and on Linux the
// Python engine, which runs on the embedded interpreter instead.
#pragma once

namespace ql {

namespace CLRHostReg {
// Registers the CLR option page, starts the managed runtime and then registers the .NET
// custom-action class and the PowerShell and Python engines. The runtime never starts on Linux:
// raises "Unable to load the CLR for .NET Framework version v4.0 - ..." after the option page.
void QLRegister(bool flag);

// What start-up runs: QLRegister (its failure leaves PowerShell and the .NET custom actions
// unregistered), then the Python engine, whose interpreter starts with its first engine. A second
// call does nothing.
void RegisterManagedScriptEngines();
}  // namespace CLRHostReg

}  // namespace ql
