// The base of the actions that work on one file set named by their FileSetName: each takes the
// set for itself through the project-object service for the whole of its operation. The action
// packages' file-set actions derive from it too.
#pragma once

#include "core/actions/Base.h"
#include "core/variables/filesets/Objects.h"

namespace ql {

class TFileSetBaseAction : public TQLAction {
  QL_CLASS(TFileSetBaseAction)

 public:
  String GetQuickHelpFilename() const override { return u"FileSets.html"; }
  String GetFormattedDescription() const override;

  String GetFileSetName() const { return FFileSetName; }
  void SetFileSetName(const String& value) { FFileSetName = value; }
  // The registered set of FileSetName without locking it; nullptr when the name is empty or
  // unknown.
  IQLFileSetPtr GetFileSet() const;

  // The work on the set, which is held for this action meanwhile; false fails the action.
  virtual bool DoFileSetOperation(const IQLFileSetPtr& fileSet);

 protected:
  bool Execute() override;

 private:
  String FFileSetName;
};

}  // namespace ql
