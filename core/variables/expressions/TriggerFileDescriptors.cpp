// The trigger-file descriptors.
#include "core/variables/expressions/TriggerFileDescriptors.h"

#include "base/Exception.h"
#include "base/Format.h"
#include "core/variables/TriggerFiles.h"
#include "core/variables/expressions/ValueDescriptors.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

bool TTriggerFilesDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  if (!FTriggerFiles) return false;
  // The order of the tests matters: FileName also begins with "File" and would be taken for an
  // entry if the prefix came first. The prefix is case-sensitive, so "file" matches nothing,
  // whereas "FILENAME" is still caught by the comparison before it. Each File lookup creates a new
  // entry descriptor with its own selection.
  if (SameText(name, u"Count"))
    descriptor = std::make_shared<TIntegerDescriptor>(FTriggerFiles->GetCount());
  else if (SameText(name, u"FileName"))
    descriptor = std::make_shared<TTextDescriptor>(FTriggerFiles->GetFileName());
  else if (name.starts_with(u"File"))
    descriptor = std::make_shared<TTriggerFileInfoDescriptor>(FTriggerFiles);
  else
    return false;
  return true;
}

TTypedValue TTriggerFilesDescriptor::GetValue() const {
  // Without a list the value is an empty string, not an error.
  return TTypedValue::OfString(FTriggerFiles ? FTriggerFiles->GetFileName() : String());
}

// The four text descriptors exist from the start, since TryGetMember may hand them out before
// SetParameters has chosen an entry.
TTriggerFileInfoDescriptor::TTriggerFileInfoDescriptor(std::shared_ptr<IQLTriggerFiles> triggerFiles)
    : FTriggerFiles(std::move(triggerFiles)),
      FFileName(std::make_shared<TTextDescriptor>(String())),
      FUserName(std::make_shared<TTextDescriptor>(String())),
      FAction(std::make_shared<TTextDescriptor>(String())),
      FComment(std::make_shared<TTextDescriptor>(String())) {}

bool TTriggerFileInfoDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  // Hands out the shared descriptor itself, so a holder sees the text of whichever entry is
  // selected later.
  if (SameText(name, u"FileName"))
    descriptor = FFileName;
  else if (SameText(name, u"UserName"))
    descriptor = FUserName;
  else if (SameText(name, u"Action"))
    descriptor = FAction;
  else if (SameText(name, u"Comment"))
    descriptor = FComment;
  else
    return false;
  return true;
}

TTypedValue TTriggerFileInfoDescriptor::GetValue() const { return TTypedValue::OfString(FFileName->TextValue()); }

void TTriggerFileInfoDescriptor::SetParameters(const std::vector<String>& params) {
  if (params.size() != 1)
    throw Exception(
        Format(u"No known definition of File takes [%d] argument(s). File function is defined as "
               u"File(index : integer).",
               static_cast<int>(params.size())));
  // Clears the earlier selection first, so that an empty list, a null entry or the exception below
  // leaves no stale texts behind. The list copies pointers, not descriptors, so the members
  // already handed out are the ones cleared.
  for (const auto& member : {FFileName, FUserName, FAction, FComment}) member->SetTextValue(String());
  int32_t index = 0;
  // Text that is no number counts as 0 and still goes through the range test below.
  if (!TryStrToInt(params[0], index)) index = 0;
  const int count = FTriggerFiles ? FTriggerFiles->GetCount() : 0;
  if (index >= 0 && index < count) {
    // A null entry within the range leaves the four texts empty and raises nothing.
    if (const IQLTriggerFileInfoPtr item = FTriggerFiles->GetItem(index)) {
      FFileName->SetTextValue(item->GetFileName());
      FUserName->SetTextValue(item->GetUserName());
      FAction->SetTextValue(item->GetAction());
      FComment->SetTextValue(item->GetComment());
    }
    return;
  }
  // Any index is accepted while there are no entries; with 2 entries, 2 and -1 go on to the
  // exception.
  if (count == 0) return;
  throw Exception(
      Format(u"Invalid File index. The trigger files contains [%d] items, the requested index [%s] is invalid.", count,
             params[0]));
}

}  // namespace ql
