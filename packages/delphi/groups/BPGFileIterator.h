// "BPG File Iterator": runs its child actions once per project of a legacy project-group make
// file, the loop variable holding the full path of that project's source file.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "core/builtinactions/BaseIterator.h"
#include "platform/rtl/Classes.h"

namespace ql::delphipack {

// Clears the list and adds one entry per project of the group in PROJECTS order: the rule's
// source made absolute against the group file's folder, or the bare target name when no rule
// names it. Raises when the file cannot be read.
void GetGroupItems(const String& fileName, TStringList& items);

class TBPGFileIterator final : public TQLBaseIterator {
  QL_ACTION_CLASS(TBPGFileIterator)

 public:
  void GetHiddenProperties(TStringList& props) override;
  int GetHelpTopicID() const override { return 7580; }
  String GetQuickHelpFilename() const override { return u"Plugins\\BPGIterator.html"; }

  bool BeforeFirstIteration() override;
  Variant GetCurrentValue() override;

  String GetBPGFile() const { return FBPGFile; }
  void SetBPGFile(const String& value) { FBPGFile = value; }

 private:
  String FBPGFile;
  TStringList FProjects;
  String FFolder;  // the group file's folder, with a trailing separator
};

}  // namespace ql::delphipack
