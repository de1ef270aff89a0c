// The comment: does nothing, documents the action list, and is passed over by the flow-control
// actions when they look at their neighbours.
#pragma once

#include "core/actions/Base.h"

namespace ql {

class TCustomCommentAction : public TQLAction {
  QL_ACTION_CLASS(TCustomCommentAction)

 public:
  TCustomCommentAction();
  TQLActionType GetActionType() const override { return atCommentAction; }
  bool GetCanHaveScripts() const override { return false; }
  bool GetCanIgnoreFailure() const override { return false; }
  void GetHiddenProperties(TStringList& props) override;
  int GetHelpTopicID() const override { return 1580; }
  String GetQuickHelpFilename() const override { return u"Comment.html"; }

 protected:
  bool Execute() override { return true; }
};

class TCommentAction : public TCustomCommentAction {
  QL_CLASS(TCommentAction)
};

namespace CommentAction {
// The comment with the action type registry. Once per process.
void RegisterAction();
}  // namespace CommentAction

}  // namespace ql
