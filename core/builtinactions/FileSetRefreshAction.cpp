// The file-set refresh action.
#include "core/builtinactions/FileSetRefreshAction.h"

#include <mutex>

#include "core/actions/Service.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Scans a file set again and reports the new number of files, or turns a failed scan into an error
// message and a failed action.
QL_DEFINE_CLASS(TQLFileSetRefreshAction, TFileSetBaseAction) { b.SerializeAs(u"action.fileset.refresh"); }

const TQLActionTypeInfo& TQLFileSetRefreshAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"FileSet Refresh", String(), false};
  return info;
}

bool TQLFileSetRefreshAction::DoFileSetOperation(const IQLFileSetPtr& fileSet) {
  try {
    fileSet->RefreshFileSet(this);
  } catch (const Exception& e) {
    LogError(u"Failed to refresh FileSet: " + e.Message());
    return false;
  }
  // The count is read after the scan, so it describes the refreshed list and not the earlier one.
  LogInfo(u"Files found: " + IntToStr(fileSet->GetCount()));
  LogSuccess(u"FileSet " + GetFileSetName() + u" refreshed");
  return true;
}

namespace FileSetRefreshAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"File Sets", ActionClassOf<TQLFileSetRefreshAction>(), u"FILESETREFRESH");
  });
}

}  // namespace FileSetRefreshAction

}  // namespace ql
