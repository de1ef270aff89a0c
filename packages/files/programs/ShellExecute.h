// "Shell Execute": hands one existing file to the desktop's opener (xdg-open unless
// QL_SHELL_OPENER names another program), optionally waiting up to a minute for it to end.
#pragma once

#include "core/actions/Base.h"

namespace ql::filepack {

class TQLShellExecute final : public TQLAction {
  QL_ACTION_CLASS(TQLShellExecute)

 public:
  TQLShellExecute() { FAction = u"print"; }

  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3200; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ShellExecute.html"; }

  static bool ValidateFileSpec(const String& text);

  String GetFileSpec() const { return FFileSpec; }
  // A spec with wild cards is refused: the previous value stays, and the refusal is the action's
  // error (no dialog can show it in a console run).
  void SetFileSpec(const String& value) {
    if (value == FFileSpec) return;
    FWildcardsRefused = !ValidateFileSpec(value);
    if (!FWildcardsRefused) FFileSpec = value;
  }
  String GetAction() const { return FAction; }
  void SetAction(const String& value) { FAction = value; }
  String GetParameters() const { return FParameters; }
  void SetParameters(const String& value) { FParameters = value; }
  String GetWorkingDir() const { return FWorkingDir; }
  void SetWorkingDir(const String& value) { FWorkingDir = value; }
  bool GetWaitForCompletion() const { return FWaitForCompletion; }
  void SetWaitForCompletion(bool value) { FWaitForCompletion = value; }

 protected:
  bool Execute() override;

 private:
  String FFileSpec, FAction, FParameters, FWorkingDir;
  bool FWaitForCompletion = false;
  bool FWildcardsRefused = false;  // the last spec set held wild cards
};

}  // namespace ql::filepack
