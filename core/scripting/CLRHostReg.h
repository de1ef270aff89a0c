// Start-up of the managed-code parts: the managed runtime and what depends on it, and on Linux the
// Python engine, which runs on the embedded interpreter instead.
#pragma once

namespace ql {

namespace CLRHostReg {
// Registers the CLR option page, looks up the hosted framework (v4.0, Mono's where Mono is
// installed) and registers the Python engine; raises "Unable to load the CLR for .NET Framework
// version v4.0 - ..." without the framework. The runtime itself starts on first use.
void QLRegister(bool flag);

// What start-up runs: QLRegister (its failure leaves the .NET custom actions unregistered), then
// the Python engine, whose interpreter starts with its first engine. A second call does nothing.
void RegisterManagedScriptEngines();
// Whether QLRegister succeeded, so that the .NET custom action is to be registered.
bool GetRegistered();
}  // namespace CLRHostReg

}  // namespace ql
