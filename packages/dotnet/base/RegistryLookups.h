// Where the machine's .NET and COM pieces are, read from the registry layer and the Windows
// folder: a registered type library, the assembly cache, an assembly folder key's folder and a
// program file the installer registered. Every lookup reads only and answers empty when a key,
// value or folder is missing; none raises.
// The Windows folder is $QL_WINDIR when set, else the platform's stand-in; its parent folder
// stands for the system drive.
#pragma once

#include "base/Text.h"
#include "platform/win/Registry.h"

namespace ql::dotnetpack {

// The path registered for the 32-bit type library (its default value), version keys first in
// shortened hexadecimal, then in decimal.
String FindTypLib(const String& guid, int major, int minor, int locale);
String GetGACFolder();
String FindAssemblyKeyFolder(const String& key);
// The first subkey of root\keyPath whose name holds fileName (case ignored), "|" read as a
// path separator.
String FindAssemblyPath(const String& fileName, win::HKEY root, const String& keyPath);

// Upper-case hexadecimal without leading zeros ("A" for 10, "0" for 0).
String ShortHex(int value);

}  // namespace ql::dotnetpack
