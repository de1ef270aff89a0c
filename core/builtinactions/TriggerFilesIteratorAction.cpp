// The trigger-files iterator.
#include "core/builtinactions/TriggerFilesIteratorAction.h"

#include <mutex>

#include "core/actions/Service.h"
#include "core/variables/TriggerFiles.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Walks the CI server's trigger list, with the base iterator driving the loop.
// BeforeFirstIteration asks the service for the count and hands it to the base; GetCurrentValue
// then fetches the file of the current iteration, fills the variables that have a name and returns
// the file name as the loop value. The file name variable doubles as the base's loop variable, so
// its setter writes both. Errors before the loop are logged and returned as false, while errors
// inside it leave as EIteratorException.
QL_DEFINE_CLASS(TTrigerFilesIteratorAction, TQLBaseIterator) {
  using T = TTrigerFilesIteratorAction;
  b.SerializeAs(u"action.qlserver.triggerfiles.iterate");
  // The loop variable follows FileNameVariable and is not stored of its own.
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName").Stored(false);
  b.String(u"FileNameVariable", &T::GetFileNameVariable, &T::SetFileNameVariable).TypeName(u"TVariableName");
  b.String(u"VersionVariable", &T::GetVersionVariable, &T::SetVersionVariable).TypeName(u"TVariableName");
  b.String(u"UserNameVariable", &T::GetUserNameVariable, &T::SetUserNameVariable).TypeName(u"TVariableName");
  b.String(u"CommentVariable", &T::GetCommentVariable, &T::SetCommentVariable).TypeName(u"TVariableName");
  b.String(u"ActionVariable", &T::GetActionVariable, &T::SetActionVariable).TypeName(u"TVariableName");
}

const TQLActionTypeInfo& TTrigerFilesIteratorAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Trigger Files Iterator", String(), false};
  return info;
}

void TTrigerFilesIteratorAction::GetHiddenProperties(TStringList& props) {
  TQLBaseIterator::GetHiddenProperties(props);
  // Hidden because it repeats FileNameVariable, which is the one to edit.
  props.Add(u"QLVariable");
}

void TTrigerFilesIteratorAction::SetFileNameVariable(const TVariableName& value) {
  FFileNameVariable = value;
  // The loop variable is not stored, so loading a project restores it through this call. Setting
  // the field without it would leave the base iterating over an old name.
  SetQLVariable(value);
}

bool TTrigerFilesIteratorAction::BeforeFirstIteration() {
  try {
    const int count = TriggerFiles()->GetCount();
    // The count is taken once, before the loop. A list that shrinks during the run is met by the
    // null check in GetCurrentValue, if the service gives null there.
    SetIterationCount(count);
    LogInfo(IntToStr(count) + u" items in Trigger Files");
    return true;
  } catch (const Exception& e) {
    LogError(u"Error initialising: " + e.Message());
    return false;
  }
}

Variant TTrigerFilesIteratorAction::GetCurrentValue() {
  try {
    // Iterations count from 1 and items from 0, so the first iteration reads item 0 and, with
    // three files, the third reads item 2.
    IQLTriggerFileInfoPtr file = TriggerFiles()->GetItem(GetCurrentIteration() - 1);
    if (!file) throw Exception(u"No trigger file at " + IntToStr(GetCurrentIteration() - 1));
    // All five values are read while the array is built, before any variable is set, so a getter
    // that throws leaves the variables untouched. The names are references to the fields and last
    // only for this call.
    const struct {
      const TVariableName& Variable;
      String Value;
    } values[] = {{FFileNameVariable, file->GetFileName()},
                  {FVersionVariable, file->GetVersion()},
                  {FUserNameVariable, file->GetUserName()},
                  {FCommentVariable, file->GetComment()},
                  {FActionVariable, file->GetAction()}};
    // An empty name means the value is not wanted. A failure part way leaves the earlier variables
    // already set.
    for (const auto& v : values)
      if (!v.Variable.empty()) SetVariable(v.Variable, Variant(v.Value));
    return Variant(file->GetFileName());
  } catch (const EIteratorException&) {
    // Passed on as it is, so that its message does not get the prefix below a second time.
    throw;
  } catch (const Exception& e) {
    throw EIteratorException(u"Error Setting Variable: " + e.Message());
  }
}

namespace TriggerFilesIteratorAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Misc", ActionClassOf<TTrigerFilesIteratorAction>(), u"TRIGGERFILES");
  });
}

}  // namespace TriggerFilesIteratorAction

}  // namespace ql
