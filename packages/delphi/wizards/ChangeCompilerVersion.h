// "Change Delphi Compiler Version": one release set on every Delphi compile action and every
// resource compiler action of the project selected in the IDE, in one step. The IDE's dialog
// chooses the release; this is the work behind it.
#pragma once

#include <utility>
#include <vector>

#include "core/appservices/WizardService.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql::delphipack {

// The actions of the selected project as the wizard service returns them.
struct TChangeVersionTargets {
  TObjectArray DelphiActions;    // of the compile action type "TDelphiCompilerAction"
  TObjectArray ResourceActions;  // of TBorlandResourceCompilerAction
  bool Empty() const { return DelphiActions.empty() && ResourceActions.empty(); }
};

TChangeVersionTargets CollectVersionTargets();

// The releases offered, in list order with their ordinals: Delphi 3 to 7, then Delphi 2005 to 13;
// the C++ Builder releases are not offered. The dialog preselects the last.
std::vector<std::pair<String, TCompilerVersion>> VersionChoices();

// Sets DelphiVersion of each compile action (through its own setter) and CompilerVersion of each
// resource compiler action, then marks the selected project modified, once. Nothing found:
// nothing changes and nothing is marked.
void ApplyCompilerVersion(const TChangeVersionTargets& targets, TCompilerVersion version);

class TDelphiChangeCompilerVersionWizard : public TObject, public IWizard {
  QL_CLASS(TDelphiChangeCompilerVersionWizard)

 public:
  void Execute() override;

 protected:
  // The IDE's dialog: false when the user cancels. Without a dialog nothing is chosen.
  virtual bool ChooseVersion(const TChangeVersionTargets&, TCompilerVersion&) { return false; }
};

}  // namespace ql::delphipack
