// "Run Script": runs its own "OnExecute" script, in whichever registered language it is written,
// and takes the script's "ActionResult" as its result.
#pragma once

#include "core/actions/Base.h"

namespace ql::filepack {

class TQLCustomScriptAction : public TQLAction {
  QL_CLASS(TQLCustomScriptAction)

 public:
  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;

 protected:
  bool Execute() override;
};

// "action.script.run".
class TQLScriptAction final : public TQLCustomScriptAction {
  QL_ACTION_CLASS(TQLScriptAction)

 public:
  int GetHelpTopicID() const override { return 1590; }
  String GetQuickHelpFilename() const override { return u"Plugins\\RunScript.html"; }
};

}  // namespace ql::filepack
