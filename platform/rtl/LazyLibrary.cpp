// Loading system libraries at first use.
#include "platform/rtl/LazyLibrary.h"

#include <dlfcn.h>

#include "base/Format.h"

namespace ql {

namespace {

std::string LoaderError(const char* fallback) {
  const char* text = dlerror();
  return text ? std::string(text) : std::string(fallback);
}

}  // namespace

void* LoadLazyLibrary(const char* soName, std::string& error) {
  // Never unloaded: their own threads and callbacks may outlive any one use.
  void* library = dlopen(soName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) error = LoaderError(soName);
  return library;
}

void* LazySymbol(void* library, const char* name, std::string& error) {
  dlerror();
  void* address = dlsym(library, name);
  if (address == nullptr) error = LoaderError(name);
  return address;
}

String LazyLibraryProblem(const char* soName, const std::string& error) {
  return Format(u"the library %s cannot be loaded (%s)", FromUtf8(soName), FromUtf8(error));
}

}  // namespace ql
