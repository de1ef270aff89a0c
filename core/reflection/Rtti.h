// Published properties as text: reading and writing one property, listing them, and the text of a
// property's value for logs. All of it over the one type table of platform/rtl/TypInfo.h.
// The routines keep no state; an object is read or written by one thread at a time.
#pragma once

#include <memory>

#include "base/Text.h"

namespace ql {

class TEnumInfo;
class TObject;
class TPropInfo;
class TStringList;
struct TFormatSettings;

// True for Boolean, ByteBool, WordBool and LongBool.
bool IsBoolType(const TEnumInfo* typeInfo);

// The value as the project files write it: integers in decimal, characters as themselves (none
// for code 0), enumerations by name, floats with "." as decimal separator, texts as they are
// (never encrypted here), sets as "[a,b]", variants as their text. Empty text for a nil property,
// string lists, objects, interfaces, or when reading fails.
String GetPropAsString(const TObject& object, const TPropInfo* propInfo);

// Sets the property from that text. Integers that do not parse become 0; an enumeration name goes
// through the serialization registry's aliases first and an unknown one leaves the property as it
// is, as does a text that is no boolean; "NAN"/"INF" become 0 for floats, other text that is no
// number raises EConvertError; an unknown set member raises EPropertyConvertError. A string-list
// property declared as TStrings takes the text as its lines. A nil property does nothing.
void SetPropAsString(TObject& object, const TPropInfo* propInfo, StringView value);
// The same, reading floats with the settings' decimal separator (the text may use "." too).
void SetPropAsString(TObject& object, const TPropInfo* propInfo, StringView value, const TFormatSettings& settings);

// One entry per published property: its name, with its TPropInfo as the entry's object (not
// owned: the type tables live as long as the library). Declaration order, or sorted by name.
std::unique_ptr<TStringList> GetPropertyList(const TObject& object, bool sort);

// Text of property values for messages and logs. Stateless, thread-safe.
class TValueUtils {
 public:
  TValueUtils() = delete;
  // Like GetPropAsString, but string lists give their text and variants that cannot be shown give
  // empty text; read errors pass through. Empty text for a nil property.
  static String ValueToString(const TObject& object, const TPropInfo* propInfo);
};

}  // namespace ql
