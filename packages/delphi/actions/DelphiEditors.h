// The compile action's design-time editors as text <-> value models: what a drop-down shows for
// a stored value, what it offers, and the value a chosen or typed text stores.
#pragma once

#include <vector>

#include "base/Text.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql::delphipack {

// Release: the display names in enumeration order, without "C++ Builder 7"; a typed text is
// matched without case against every release, an unknown one gives Delphi13.
std::vector<String> CompilerVersionEditorValues();
String CompilerVersionEditorText(int ordinal);
TCompilerVersion CompilerVersionFromEditorText(StringView text);

// Map file and linker output: exact matches; an unknown text gives 0.
std::vector<String> MapFileEditorValues();
int MapFileFromEditorText(StringView text);
std::vector<String> LinkerOutputEditorValues();
int LinkerOutputFromEditorText(StringView text);

// Locale: "[$" + four hexadecimal digits + "] " + the language's name; the value is read from
// the "$" and four digits after the bracket, 0 when they are no number.
String LocaleEditorText(int32_t locale, const String& language);
int32_t LocaleFromEditorText(StringView text);

}  // namespace ql::delphipack
