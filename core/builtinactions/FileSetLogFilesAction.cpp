// The file-set log-files action.
#include "core/builtinactions/FileSetLogFilesAction.h"

#include <mutex>

#include "core/actions/Service.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Joins the paths of a file set into one text, logs it as a single message and then reports how
// many there were.
QL_DEFINE_CLASS(TQLFileSetLogFilesAction, TFileSetBaseAction) { b.SerializeAs(u"action.fileset.logfiles"); }

const TQLActionTypeInfo& TQLFileSetLogFilesAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"FileSet log files", String(), false};
  return info;
}

bool TQLFileSetLogFilesAction::DoFileSetOperation(const IQLFileSetPtr& fileSet) {
  const std::vector<TFileSetItem>& files = fileSet->GetFileList();
  String text;
  // The line break goes before each path except the first, so a and b give two lines with no empty
  // line at the end. An empty set logs an empty text and a count of 0, and still succeeds.
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0) text += u"\r\n";
    text += files[i].FileName;
  }
  LogInfo(text);
  LogSuccess(u"Logged " + IntToStr(static_cast<int64_t>(files.size())) + u" files");
  return true;
}

namespace FileSetLogFilesAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"File Sets", ActionClassOf<TQLFileSetLogFilesAction>(), u"FILESETLOG");
  });
}

}  // namespace FileSetLogFilesAction

}  // namespace ql
