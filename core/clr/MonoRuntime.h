// The runtime host's library on Mono's embedding API: the runtime, its domains, assemblies and
// objects (MonoRuntime.cpp), and the native side of the interop assembly's classes, reached
// through internal calls (MonoBridge.cpp). Only this library maps Mono.
#pragma once

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstdint>
#include <memory>

#include "core/scripting/CLRHost.h"

namespace ql::clr {

inline constexpr const char* kInteropNamespace = "QL80CustomActionInterfaces";
inline constexpr const char* kInteropAssemblyFile = "QL80CustomActionInterfaces.dll";

String FromMono(MonoString* text);
MonoString* ToMono(const String& text);

// The managed exception as the native side reports it.
ECLRException ExceptionFromManaged(MonoObject* exception);

// Attaches the calling thread to the runtime (once; it is detached when the thread ends) and
// makes the domain its current one; the root domain is current again afterwards, so that an
// unload finds no thread inside the domain.
class TDomainScope {
 public:
  explicit TDomainScope(MonoDomain* domain);
  ~TDomainScope();
  TDomainScope(const TDomainScope&) = delete;
  TDomainScope& operator=(const TDomainScope&) = delete;
};

// The native objects handed to managed code for one call: each gets a handle of the call's group,
// and so does each object reached from it; the group goes when the call returns.
namespace bridge {
// Registers the internal calls; once, at the runtime's start.
void RegisterInternalCalls();
int64_t NewGroup();
void ReleaseGroup(int64_t group);
// A handle of the group for the object, as the interop class of that kind wraps it.
int64_t Add(int64_t group, TManagedArg::TWrap kind, std::shared_ptr<IDispatch> object);
}  // namespace bridge

}  // namespace ql::clr
