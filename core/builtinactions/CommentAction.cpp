// The comment action.
#include "core/builtinactions/CommentAction.h"

#include <mutex>

#include "core/actions/Service.h"

namespace ql {

namespace {

// Colours an action whose run has no effect and trims its properties: the base class sets teal
// text and hides three properties, and the class derived from it adds the serialized name and is
// the type that RegisterAction gives to the service.
constexpr uint32_t kTeal = 8421376;  // red 0, green 128, blue 128

}  // namespace

QL_DEFINE_CLASS(TCustomCommentAction, TQLAction) {}

const TQLActionTypeInfo& TCustomCommentAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Comment", String(), true};
  return info;
}

TCustomCommentAction::TCustomCommentAction() { SetActionTextColor(kTeal); }

void TCustomCommentAction::GetHiddenProperties(TStringList& props) {
  // Keeps whatever names the parent class hides; the three below are added to them.
  TQLAction::GetHiddenProperties(props);
  for (const Char* name : {u"IgnoreFailure", u"PauseInterval", u"Enabled"}) props.Add(name);
}

QL_DEFINE_CLASS(TCommentAction, TCustomCommentAction) { b.SerializeAs(u"action.comment"); }

namespace CommentAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once,
                 [] { ActionService()->RegisterActionType(u"Misc", ActionClassOf<TCommentAction>(), u"HCOMMENT"); });
}

}  // namespace CommentAction

}  // namespace ql
