// The "Save Quillon Project" action: saves the running project to its own file, or a copy of it
// to another path.
#pragma once

#include "core/actions/Base.h"

namespace ql {

// Thread-safety: that of an action; it never runs inside a parallel group.
class TQLSaveProjectAction : public TQLAction {
  QL_ACTION_CLASS(TQLSaveProjectAction)

 public:
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 5200; }
  String GetQuickHelpFilename() const override { return u"SaveProject.html"; }
  bool CanRunUnderAsync() const override { return false; }

  bool FSaveAs = false;
  String FTargetPath;

 protected:
  bool Execute() override;
};

namespace SaveProjectAction {
// The action with the action type registry. Once per process.
void RegisterAction();
}  // namespace SaveProjectAction

}  // namespace ql
