// Registry functions addressed by a root and a name "key path\value name". Each answers true on
// success and false on any failure (a name without a backslash included); none raises.
#pragma once

#include <cstdint>

#include "base/Text.h"
#include "platform/win/Registry.h"

namespace ql {

using win::HKEY;
using win::HKEY_CLASSES_ROOT;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;
using win::REG_BINARY;
using win::REG_DWORD;
using win::REG_EXPAND_SZ;
using win::REG_MULTI_SZ;
using win::REG_NONE;
using win::REG_QWORD;
using win::REG_SZ;

bool RegSetString(HKEY root, StringView name, StringView value);
bool RegSetExpandString(HKEY root, StringView name, StringView value);
// value: the entries already separated by NUL characters.
bool RegSetMultiString(HKEY root, StringView name, StringView value);
bool RegSetDWORD(HKEY root, StringView name, uint32_t value);

// The reading functions need the stored type to match.
bool RegGetString(HKEY root, StringView name, String& value);        // up to the first NUL
bool RegGetExpandString(HKEY root, StringView name, String& value);  // without its final NUL, unexpanded
bool RegGetMultiString(HKEY root, StringView name, String& value);   // each entry followed by a NUL
bool RegGetDWORD(HKEY root, StringView name, uint32_t& value);

bool RegValueExists(HKEY root, StringView name);
// 0 and false when missing.
bool RegGetValueType(HKEY root, StringView name, uint32_t& valueType);
// The key before the last backslash ("Software\" tests "Software").
bool RegKeyExists(HKEY root, StringView name);
bool RegDelValue(HKEY root, StringView name);
// Deletes the key named after the last backslash; it must have no sub-keys.
bool RegDelKey(HKEY root, StringView name);

// name is a key path; the names of its values / sub-keys joined by CR LF.
bool RegEnumValues(HKEY root, StringView name, String& names);
bool RegEnumKeys(HKEY root, StringView name, String& names);

}  // namespace ql
