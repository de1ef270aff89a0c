// The registration cache of a package library: what the package registers when it opens, written
// beside the library when it is built or installed, so that the loader can leave a package closed
// until the project first uses one of its types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Text.h"

namespace ql {

// What identifies a library file: its size, its modification time and its GNU build id (which
// the linker makes anew from the linked bytes, so a rebuilt library has another one even when its
// size and time match).
struct TPackageLibraryIdentity {
  int64_t Size = 0;
  int64_t ModifySec = 0;
  int32_t ModifyNsec = 0;
  std::string BuildId;  // hex; empty when the file has none

  bool operator==(const TPackageLibraryIdentity&) const = default;
};

// False when the file cannot be read, is no ELF file or carries no build id.
bool ReadPackageLibraryIdentity(const String& library, TPackageLibraryIdentity& identity);

// The names a package registers, lower-cased, by the lookup that finds them.
struct TPackageRegistration {
  TPackageLibraryIdentity Library;
  std::vector<String> StoredTypes;  // stored type names (project files)
  std::vector<String> ClassNames;   // class names and old class names
  std::vector<String> ActionNames;  // action display names
  std::vector<String> OptionNames;  // option keys and script names of the option pages
  // It registers constants, global functions or global objects scripts see.
  bool ScriptGlobals = false;
  // Its registration adds system variables: it opens at start.
  bool SystemVariables = false;
  // Registry keys under HKEY_LOCAL_MACHINE whose presence means it opens at start.
  std::vector<String> StartKeys;
  // "section\\key" entries of the machine INI whose absence means it opens at start.
  std::vector<String> StartIniKeys;

  bool operator==(const TPackageRegistration&) const = default;
};

// "<library>.qlcache".
String PackageCacheFileName(const String& library);

// Whether the cache beside the library may be believed: a regular file that neither its group nor
// others may write, owned by the library's owner or by root.
bool IsPackageCacheTrusted(const String& library);

// The cache of the library when it is there, trusted, readable and made for the library as it is
// now (size, time and build id); false otherwise, and the package is then opened as without one.
// Given `text`, only the identity, the flags and the start keys are parsed, and the cache's text
// goes there for the names to be parsed when they are first needed.
bool ReadPackageCache(const String& library, TPackageRegistration& registration, std::string* text = nullptr);

// The cache's text, and the reverse (false for a text that is not a cache; without names, what
// comes before them).
std::string FormatPackageCache(const TPackageRegistration& registration);
bool ParsePackageCache(std::string_view text, TPackageRegistration& registration, bool withNames = true);

// Writes the cache beside the library (through a temporary file and a rename, mode 0644; a cache
// that would not be trusted is removed first), with the library's identity as it is now. Raises EPackageError when the
// library has none, or the file errors.
void WritePackageCache(const String& library, TPackageRegistration registration);

}  // namespace ql
