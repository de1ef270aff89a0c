// Keyword forms of the custom-action enumerations, the pass phrases of encrypted packages, and
// the export of a package in encrypted form.
#pragma once

#include <exception>

#include "base/Text.h"
#include "core/customactions/Interfaces.h"

namespace ql {

// The text of an error: the message of our own exceptions, else what() as UTF-8.
String ExceptionText(const std::exception& e);

// "in" or "inout".
String QLUserEventTypeToString(TQLEventParamType value);
// "IN" and "INOUT" in any case; anything else raises "Unknown QLEventParamType : " + the text.
TQLEventParamType QLUserEventStringToType(const String& value);

// "Script", "ComObject", "DotNet", "PowerShell".
String QLUserActionTypeToString(TQLUserActionImplType value);
// Raises "Unknown QLUserActionType : " + the text.
TQLUserActionImplType QLUserActionStringToType(const String& value);
// "Standard Action", "Execute Program Action", "Iterator Action", "Decision Action".
String QLUserActionBaseTypeToString(TQLUserActionBaseType value);
// Raises "Unknown QLUserActionBaseType : " + the text.
TQLUserActionBaseType QLUserActionStringToBaseType(const String& value);
// "string", "strings", "integer", "boolean", "datetime", "double".
String QLUserPropertyTypeToString(TQLUserActionPropertyType value);
// Raises "Unknown QLUserActionPropertyType : " + the text.
TQLUserActionPropertyType QLUserPropertyStringToType(const String& value);
// The enumeration's own name of the base kind ("StandardAction"), as the default scripts key it.
String QLUserActionBaseTypeName(TQLUserActionBaseType value);

// The two pass phrases of encrypted packages: the first is the one every reader uses, the second
// only an export asked for it. Settings, defaulting to the values existing packages were made with;
// never logged. Thread-safety: set at start-up, before packages load.
String ActionPackagePassPhrase1();
String ActionPackagePassPhrase2();
void SetActionPackagePassPhrases(const String& passPhrase1, const String& passPhrase2);

// Writes the package's document, with the password when one is given, encrypted with pass phrase
// 1 (or 2) to the file. Raises "Cannot overwrite read only file!" for a read-only target, and
// "Error exporting action package - unable to save to xml stream"; the target is replaced only
// once the whole file is written.
void ExportActionPackage(IQLUserActionPackageDef& package, const String& password, const String& fileName,
                         bool useSecondPassPhrase);

}  // namespace ql
