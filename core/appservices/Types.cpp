// Display names of variable types.
#include "core/appservices/Types.h"

#include "base/Exception.h"

namespace ql {

String TVariableTypeHelper::Name(TVariableType type) {
  // Has no default label, so compilers can warn when a new enumerator lacks a name.
  switch (type) {
    case btVariant: return u"Variant";
    case btString: return u"String";
    case btInteger: return u"Integer";
    case btDouble: return u"Double";
    case btDateTime: return u"DateTime";
    case btBoolean: return u"Boolean";
    case btPassword: return u"Password";
  }
  // Reached only by values outside the enumerators, such as a cast 7.
  throw Exception(u"Invalid Variable Type");
}

}  // namespace ql
