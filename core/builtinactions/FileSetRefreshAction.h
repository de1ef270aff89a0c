// The file-set refresh action: scans the set again.
#pragma once

#include "core/builtinactions/FileSetBaseAction.h"

namespace ql {

class TQLFileSetRefreshAction : public TFileSetBaseAction {
  QL_ACTION_CLASS(TQLFileSetRefreshAction)

 public:
  int GetHelpTopicID() const override { return 6260; }
  bool DoFileSetOperation(const IQLFileSetPtr& fileSet) override;
};

namespace FileSetRefreshAction {
void RegisterAction();
}  // namespace FileSetRefreshAction

}  // namespace ql
