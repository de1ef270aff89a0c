// Loading system libraries at first use.
#include "platform/rtl/LazyLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>

#include "base/Format.h"

namespace ql {

namespace {

// dlerror hands out its text once and clears it, and a later loader call may overwrite the buffer,
// hence the copy. The fallback keeps `error` from ending up empty, which callers would take for
// success.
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
  // Clears a message left by an earlier failure, so that the text read after dlsym belongs to this
  // look-up. On success `error` is left as it was.
  dlerror();
  void* address = dlsym(library, name);
  if (address == nullptr) error = LoaderError(name);
  return address;
}

std::string LibraryFileOf(const void* address) {
  struct TSearch {
    uintptr_t Address;
    std::string File;
  } search{reinterpret_cast<uintptr_t>(address), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<TSearch*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
          // Each loaded segment is a half-open range: its first byte belongs to it, the byte at
          // start + p_memsz does not.
          if (segment.p_type == PT_LOAD && s.Address >= start && s.Address < start + segment.p_memsz) {
            // The main program is reported with an empty name; this link stands in for it, and
            // realpath in LoadModuleBeside turns it into the program's file.
            s.File = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : "/proc/self/exe";
            // A nonzero result ends the walk over the loaded objects.
            return 1;
          }
        }
        return 0;
      },
      &search);
  return search.File;
}

TLazyModule LoadModuleBeside(const void* anchor, const char* fileName, const char* entry, bool global) {
  TLazyModule result;
  std::string error;
  const int mode = RTLD_NOW | RTLD_NODELETE | (global ? RTLD_GLOBAL : RTLD_LOCAL);
  // A program that links the part (the tests do) has it already, wherever it found it.
  if (void* linked = dlopen(fileName, mode | RTLD_NOLOAD)) {
    // A missing entry here is final: the folder beside the anchor is not tried.
    result.Entry = LazySymbol(linked, entry, error);
    if (!error.empty()) result.Problem = LazyLibraryProblem(fileName, error);
    return result;
  }
  std::string path = fileName;
  const std::string loaded = LibraryFileOf(anchor);
  if (!loaded.empty()) {
    // The part lies beside the library's file itself, wherever a link to it was loaded through.
    char* real = realpath(loaded.c_str(), nullptr);
    // Falls back to the path as loaded when realpath fails. The text is copied before the buffer
    // is freed, and freeing null does nothing.
    const std::string owner = real != nullptr ? real : loaded;
    std::free(real);
    const size_t slash = owner.rfind('/');
    // The slash stays with the folder: "/opt/a/libx.so" and "part.so" give "/opt/a/part.so".
    if (slash != std::string::npos) path = owner.substr(0, slash + 1) + fileName;
  }
  // An unchanged path means no folder was found. Opening the bare name would send dlopen along its
  // own search path, so the error set here stops that.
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
