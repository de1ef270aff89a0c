// What a user can write of each registered action type: its stored type id, name, category and
// package, and its properties with type, default and help text. Hosts build reference pages from it.
#pragma once

#include <vector>

#include "base/Text.h"

namespace ql {

struct TActionPropertyReference {
  String Name;     // as the project text writes it (lower case)
  String Type;     // the property's type name
  String Default;  // the value of a new action, as the project text would write it
  String Help;     // the type's help text for it; empty when it has none
  // What an enumeration (True and False for a Boolean) or a set takes; empty for other types.
  std::vector<String> Values;
};

struct TActionTypeReference {
  String TypeID;  // the stored type id, as project files name the block
  String Name;
  String Category;
  String Package;
  std::vector<TActionPropertyReference> Properties;  // by name
};

// Every action type registered so far (the core's and the loaded packages'), by type id; hidden
// properties and those never stored are left out. Needs InitCore.
std::vector<TActionTypeReference> DescribeActionTypes();

}  // namespace ql
