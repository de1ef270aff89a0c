// The vocabulary every part of the system uses about actions, beyond the enumerations that
// core/interfaces/Interfaces.h declares beside the action interface.
#pragma once

#include <array>
#include <cstdint>

#include "base/Exception.h"
#include "core/interfaces/Interfaces.h"
#include "core/variables/filesets/Interfaces.h"

namespace ql {

// Stands for a line break inside a one-line value.
inline constexpr const Char* CRLFToken = u"@@-^-@@";

// Raised by an action's work to fail with its message.
QL_DECLARE_EXCEPTION(EFailAction, Exception);

// TIncludedAttributes itself is declared with the file sets that store it.
inline constexpr std::array<const Char*, 3> TIncludedAttributesVal = {u"Files only", u"Directories only",
                                                                      u"Files & directories"};

// Which action runs after an action, and when that is asked.
enum TQLNextAction : uint8_t { naNone, naFirstChild, naSelf, naDelegateToParent, naParentNextSibling };
QL_ENUM_INFO(TQLNextAction, naNone, naFirstChild, naSelf, naDelegateToParent, naParentNextSibling)
enum TQLNextActionSourceState : uint8_t { nsBeforeChildren, nsAfterChildren };
QL_ENUM_INFO(TQLNextActionSourceState, nsBeforeChildren, nsAfterChildren)

// What an action type tells about itself without an instance.
struct TQLActionTypeInfo {
  String ActionName = u"QuillonAction";  // the display name in the registry
  String ActionKeywords;                 // search keywords
  bool IsComment = false;
};

// The class reference of an action type: its type table and its class-level information.
struct TQLActionClassDesc {
  const TClassInfo& (*ClassInfo)();
  const TQLActionTypeInfo& (*TypeInfo)();
};
using TQLActionClass = const TQLActionClassDesc*;

template <class T>
TQLActionClass ActionClassOf() {
  static const TQLActionClassDesc desc{&T::StaticClassInfo, &T::StaticActionTypeInfo};
  return &desc;
}

// The copyright line of the action types of the system; the year range ends with this year.
String ActionCopyRight();

}  // namespace ql

// In an action class body: its type table and its class-level information.
#define QL_ACTION_CLASS(Name)                                                                       \
  QL_CLASS(Name)                                                                                    \
                                                                                                    \
 public:                                                                                            \
  static const ::ql::TQLActionTypeInfo& StaticActionTypeInfo();                                     \
  const ::ql::TQLActionTypeInfo& ActionTypeInfo() const override { return StaticActionTypeInfo(); } \
                                                                                                    \
 private:
