// The descriptors through which expressions read the trigger files of the current CI run:
// %QLTriggerFiles.Count%, %QLTriggerFiles.FileName%, %QLTriggerFiles.File(0).UserName%.
#pragma once

#include <memory>

#include "core/variables/expressions/Descriptors.h"

namespace ql {

class IQLTriggerFiles;
class ITextDescriptor;

// The trigger-file list. Members Count and FileName (any case), and any name beginning with
// "File" (case as written) selects one entry. Its own value is the file the list came from.
// Thread-safety: none; the list locks itself.
class TTriggerFilesDescriptor final : public TBaseDescriptor {
 public:
  explicit TTriggerFilesDescriptor(std::shared_ptr<IQLTriggerFiles> triggerFiles)
      : FTriggerFiles(std::move(triggerFiles)) {}
  String ClassName() const override { return u"TTriggerFilesDescriptor"; }
  String GetObjectTypeName() const override { return u"TriggerFiles"; }
  std::vector<String> GetMemberNames() const override { return {u"Count", u"FileName", u"File"}; }
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  TTypedValue GetValue() const override;

 private:
  std::shared_ptr<IQLTriggerFiles> FTriggerFiles;
};

// One entry, chosen by the call's index argument. Its member descriptors are handed out before
// the call is evaluated, so selecting an entry rewrites their texts in place.
// Thread-safety: none.
class TTriggerFileInfoDescriptor final : public TBaseDescriptor, public IFunctionDescriptor {
 public:
  explicit TTriggerFileInfoDescriptor(std::shared_ptr<IQLTriggerFiles> triggerFiles);
  String ClassName() const override { return u"TTriggerFileInfoDescriptor"; }
  String GetObjectTypeName() const override { return String(); }
  std::vector<String> GetMemberNames() const override { return {u"FileName", u"UserName", u"Action", u"Comment"}; }
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  // The selected entry's file name; the empty text when none is selected.
  TTypedValue GetValue() const override;
  // Exactly one index argument; a text that is no number selects entry 0. An index outside a
  // non-empty list raises; on an empty list nothing is selected.
  void SetParameters(const std::vector<String>& params) override;

 private:
  std::shared_ptr<IQLTriggerFiles> FTriggerFiles;
  std::shared_ptr<ITextDescriptor> FFileName, FUserName, FAction, FComment;
};

}  // namespace ql
