// The file-set log-files action: logs the set's paths, one per line.
#pragma once

#include "core/builtinactions/FileSetBaseAction.h"

namespace ql {

class TQLFileSetLogFilesAction : public TFileSetBaseAction {
  QL_ACTION_CLASS(TQLFileSetLogFilesAction)

 public:
  int GetHelpTopicID() const override { return 6250; }
  bool DoFileSetOperation(const IQLFileSetPtr& fileSet) override;
};

namespace FileSetLogFilesAction {
void RegisterAction();
}  // namespace FileSetLogFilesAction

}  // namespace ql
