// The file-set action base.
#include "core/builtinactions/FileSetBaseAction.h"

namespace ql {

// Runs an operation on a file set found by name, leaving the operation to derived classes. Execute
// logs an error for an empty or unknown name, passes the acquired set to DoFileSetOperation and
// turns an Exception from it into logged errors and a false result.
QL_DEFINE_CLASS(TFileSetBaseAction, TQLAction) {
  b.String(u"FileSetName", &TFileSetBaseAction::GetFileSetName, &TFileSetBaseAction::SetFileSetName);
}

String TFileSetBaseAction::GetFormattedDescription() const { return GetActionName() + u" [ " + FFileSetName + u" ]"; }

IQLFileSetPtr TFileSetBaseAction::GetFileSet() const {
  if (FFileSetName.empty()) return nullptr;
  auto service = GetProjectObjectService();
  return service
             ? std::dynamic_pointer_cast<IQLFileSet>(service->GetRegisteredObject(FFileSetName, kFileSetObjectCategory))
             : nullptr;
}

bool TFileSetBaseAction::DoFileSetOperation(const IQLFileSetPtr&) { return true; }

bool TFileSetBaseAction::Execute() {
  if (FFileSetName.empty()) {
    LogError(u"File set name is not set");
    return false;
  }
  // Lives until Execute returns, so the set is held throughout the operation, even when that
  // throws.
  const TAcquiredFileSet fileSet(GetProjectObjectService(), FFileSetName);
  if (!fileSet) {
    LogError(u"File set object not found: " + FFileSetName);
    return false;
  }
  LogInfo(u"Using FileSet: " + FFileSetName);
  try {
    return DoFileSetOperation(fileSet.Get());
  } catch (const Exception& e) {
    LogError(u"File set operation failed:");
    LogError(e.Message());
    return false;
  }
}

}  // namespace ql
