// What a user can write of each registered action type: its stored type id, name, category and
// package, and its properties with type, default and help text. Hosts build reference pages from it.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "base/Text.h"

namespace ql {

class TClassInfo;
class TCoreActionService;

struct TActionPropertyReference {
  String Name;     // as the project text writes it (lower case)
  String Type;     // the property's type name
  String Default;  // the value of a new action, as the project text would write it
  String Help;     // the type's help text, else its page control's hint or caption; may be empty
  // How the value is written: the property's declared format, or what its kind implies (a list
  // takes one entry per line); empty where the type says it all.
  String Format;
  // What an enumeration (True and False for a Boolean) or a set takes; empty for other types.
  std::vector<String> Values;
  // The type's own check refuses the property empty: with every other required property given, a
  // new action whose property is empty gets an error that one with a value does not.
  bool Required = false;
};

struct TActionTypeReference {
  String TypeID;  // the stored type id, as project files name the block
  String Name;
  String Category;
  String Package;
  std::vector<TActionPropertyReference> Properties;  // by name
};

// How a property's value is written where its type does not say (names one per line, entries
// separated by ";"): declared once for the action class that publishes it, beside the type's
// registration, and found for every class derived from it. Thread-safe.
void DeclarePropertyFormat(const TClassInfo& actionClass, StringView property, StringView format);
// The formats of several properties of one class, as (property, format) pairs.
void DeclarePropertyFormats(const TClassInfo& actionClass,
                            std::initializer_list<std::pair<StringView, StringView>> formats);
// The declared format of the property for that class or its nearest ancestor; empty when none.
String DeclaredPropertyFormat(const TClassInfo& actionClass, StringView property);

// A property's description where the type's own help list has none (the designer's list stays as
// it is): declared like a format, and found the same way. Thread-safe.
void DeclarePropertyHelp(const TClassInfo& actionClass, StringView property, StringView help);
void DeclarePropertyHelps(const TClassInfo& actionClass,
                          std::initializer_list<std::pair<StringView, StringView>> helps);
String DeclaredPropertyHelp(const TClassInfo& actionClass, StringView property);

// Every action type registered so far (the core's and the loaded packages'), by type id; hidden
// properties and those never stored are left out. A property's help is the type's own help text
// (its help list, else its declared description), else the hint of the control bound to it on a
// registered page model (platform/vcl), else that control's caption, else the caption of its
// property-list entry. Throws Exception when a page binds a control to a property that none of
// the types it is registered for has. Needs InitCore.
std::vector<TActionTypeReference> DescribeActionTypes();
// The same of the types of that registry.
std::vector<TActionTypeReference> DescribeActionTypes(const TCoreActionService& registry);

}  // namespace ql
