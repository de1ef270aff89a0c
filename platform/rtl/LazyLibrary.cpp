// Loading system libraries at first use.
#include "platform/rtl/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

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

TLazyModule LoadModuleBeside(const void* anchor, const char* fileName, const char* entry, bool global) {
  TLazyModule result;
  std::string error;
  const int mode = RTLD_NOW | RTLD_NODELETE | (global ? RTLD_GLOBAL : RTLD_LOCAL);
  // A program that links the part (the tests do) has it already, wherever it found it.
  if (void* linked = dlopen(fileName, mode | RTLD_NOLOAD)) {
    result.Entry = LazySymbol(linked, entry, error);
    if (!error.empty()) result.Problem = LazyLibraryProblem(fileName, error);
    return result;
  }
  std::string path = fileName;
  Dl_info info{};
  if (dladdr(anchor, &info) != 0 && info.dli_fname != nullptr) {
    // The part lies beside the library's file itself, wherever a link to it was loaded through.
    char* real = realpath(info.dli_fname, nullptr);
    const std::string owner = real != nullptr ? real : info.dli_fname;
    std::free(real);
    const size_t slash = owner.rfind('/');
    if (slash != std::string::npos) path = owner.substr(0, slash + 1) + fileName;
  }
  if (path == fileName) error = "the folder of the library that loads it is unknown";
  void* library = nullptr;
  if (error.empty()) {
    library = dlopen(path.c_str(), mode);
    if (library == nullptr) error = LoaderError(fileName);
  }
  if (library != nullptr) result.Entry = LazySymbol(library, entry, error);
  if (!error.empty()) result.Problem = LazyLibraryProblem(path.c_str(), error);
  return result;
}

String LazyLibraryProblem(const char* soName, const std::string& error) {
  return Format(u"the library %s cannot be loaded (%s)", FromUtf8(soName), FromUtf8(error));
}

}  // namespace ql
