// A system library loaded at its first use rather than at process start, for the few features
// whose libraries (and all they pull in) most runs never need: a program that does not use them
// does not pay for mapping and relocating them.
//
// A wrapper lists the functions it calls in an X-macro, declares their table with QL_LAZY_API and
// fills it with LoadLazyApi inside a function-local static (thread-safe by the language). The
// library stays loaded for the life of the process.
//
// A part of our own that links such libraries (a script engine on its interpreter, the HTTP client
// on libcurl, the image actions of a package on their image libraries) is a library of its own,
// lying in the folder of the library that uses it: LoadModuleBeside opens it on first use and
// answers its one entry, an extern "C" function declared with QL_MODULE_ENTRY.
#pragma once

#include <string>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql {

// The library's handle, or null with the loader's reason in `error`.
void* LoadLazyLibrary(const char* soName, std::string& error);

// The address of `name` in the library (or the libraries it depends on), or null with the reason
// in `error`.
void* LazySymbol(void* library, const char* name, std::string& error);

// The text that says why a library could not be had, for the wrapper's own message.
String LazyLibraryProblem(const char* soName, const std::string& error);

// The file of the loaded library (or program) that holds `address`, as it was loaded (a link is
// not resolved); empty when none does. Cheaper than dladdr, which also looks for the symbol.
std::string LibraryFileOf(const void* address);

// The entry of a part library, or null with why it could not be had in `Problem`.
struct TLazyModule {
  void* Entry = nullptr;
  String Problem;
};

// Opens the library `fileName` in the folder of the library that holds `anchor` (a function of
// the caller's own library) and looks up its entry `entry`. `global` makes the symbols of the part
// and of what it links visible to libraries loaded later (an interpreter whose extension modules
// do not link it needs that); otherwise they stay its own.
TLazyModule LoadModuleBeside(const void* anchor, const char* fileName, const char* entry, bool global = false);

// The object a part library hands out through its entry (an extern "C" `T* entry()`), asked once
// when the part is opened. A caller keeps it in a function-local static, which opens the part once
// and thread-safely.
template <class T>
class TLazyPart {
 public:
  TLazyPart(const void* anchor, const char* fileName, const char* entry) {
    const TLazyModule module = LoadModuleBeside(anchor, fileName, entry);
    if (module.Entry)
      FObject = reinterpret_cast<T* (*)()>(module.Entry)();
    else
      FProblem = module.Problem;
  }

  // The object; raises TError("<what> cannot run: <why>", args...) when the part could not be had.
  template <class TError = Exception, class... TArgs>
  T& Required(const String& what, TArgs... args) const {
    if (!FObject) throw TError(what + u" cannot run: " + FProblem, args...);
    return *FObject;
  }

 private:
  T* FObject = nullptr;
  String FProblem;
};

// A table of a library's functions, and why it could not be filled (empty once it was).
template <class TApi>
struct TLazyApi {
  TApi Api{};
  String Problem;
};

// Loads the library and fills the table with resolve(api, library, error).
template <class TApi, class TResolve>
TLazyApi<TApi> LoadLazyApi(const char* soName, TResolve resolve) {
  TLazyApi<TApi> result;
  std::string error;
  if (void* library = LoadLazyLibrary(soName, error)) resolve(result.Api, library, error);
  if (!error.empty()) result.Problem = LazyLibraryProblem(soName, error);
  return result;
}

// Loads the library into a table declared with QL_LAZY_API.
template <class TApi>
TLazyApi<TApi> LoadLazyApi(const char* soName) {
  return LoadLazyApi<TApi>(soName, &TApi::Resolve);
}

// The table of a library the caller cannot work without, loaded on the first call; raises
// Exception "<what> is not available: <why>" on every call when it cannot be.
template <class TApi>
const TApi& RequiredLazyApi(const char* soName, const Char* what) {
  static const TLazyApi<TApi> loaded = LoadLazyApi<TApi>(soName);
  if (!loaded.Problem.empty()) throw Exception(String(what) + u" is not available: " + loaded.Problem);
  return loaded.Api;
}

}  // namespace ql

// The entry of a part library: found by name, whatever the visibility the part is built with.
#define QL_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

// One member per function, typed from the library's own header.
#define QL_LAZY_FIELD(name) decltype(&::name) name = nullptr;

// The table `TApi` of the functions an X-macro lists, with the resolver that fills it.
#define QL_LAZY_API(TApi, FUNCTIONS)                                                                 \
  struct TApi {                                                                                      \
    FUNCTIONS(QL_LAZY_FIELD)                                                                         \
    static void Resolve(TApi& api, void* library, std::string& error) { FUNCTIONS(QL_LAZY_RESOLVE) } \
  };

// Fills the member of the table `api` from `library`; leaves `error` set on the first miss.
#define QL_LAZY_RESOLVE(name)                                                                 \
  if (error.empty()) {                                                                        \
    api.name = reinterpret_cast<decltype(api.name)>(::ql::LazySymbol(library, #name, error)); \
  }
