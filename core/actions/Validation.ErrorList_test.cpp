/*
 * Tests the validation error list from both sides. The first test resolves a list from the
 * container and checks how entries are stamped with their action and target, looked up, removed
 * and cleared; it relies on the list type having been registered before the tests run. The second
 * builds one entry directly, without a list or container, and checks that its error lines and
 * option pages keep matching indexes.
 */
#include "core/actions/Validation.ErrorList.h"

#include <gtest/gtest.h>

#include "core/appservices/ioc/IoC.h"
#include "core/builtinactions/ExportLogAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/appservices/options/General.h"

namespace ql {
namespace {

// Sets only the ID and the description, the two action properties that the entries are checked
// against.
std::shared_ptr<TGroupAction> NewAction(const String& id, const String& description) {
  auto action = std::make_shared<TGroupAction>();
  action->SetObjectID(id);
  action->SetDescription(description);
  return action;
}

TEST(ValidationErrorList, EntriesKeepTheActionAndTheTargetOfTheirCreation) {
  auto list = TCoreIoC::Resolve<IQLActionValidateErrorList>();
  ASSERT_EQ(list->GetErrorCount(), 0);
  EXPECT_NE(list, TCoreIoC::Resolve<IQLActionValidateErrorList>());  // a new list per resolve

  list->SetActionList(u"{T1}", u"Build");
  IQLActionValidationErrorPtr first = list->AddActionValidationError(NewAction(u"{A1}", u"Compile it"));
  // Switching the target affects only entries added from here on; the first must still report {T1}
  // and Build below.
  list->SetActionList(u"{T2}", u"Deploy");
  // A null action is accepted: the entry has an empty action ID but still takes the current
  // target.
  IQLActionValidationErrorPtr second = list->AddActionValidationError(nullptr);

  EXPECT_EQ(first->GetActionID(), u"{A1}");
  EXPECT_EQ(first->GetActionDesc(), u"Compile it");
  EXPECT_EQ(first->GetActionListID(), u"{T1}");
  EXPECT_EQ(first->GetActionListName(), u"Build");
  EXPECT_EQ(second->GetActionID(), u"");
  EXPECT_EQ(second->GetActionListID(), u"{T2}");
  EXPECT_EQ(second->GetActionListName(), u"Deploy");
  EXPECT_EQ(first->GetImageIndex(), -1);

  // Out of range answers none; the count is of entries, not of lines.
  first->AddError(u"A", u"one", nullptr);
  first->AddError(u"B", u"two", nullptr);
  ASSERT_EQ(list->GetErrorCount(), 2);
  EXPECT_EQ(list->GetValidationErrors(0), first);
  EXPECT_EQ(list->GetValidationErrors(1), second);
  EXPECT_EQ(list->GetValidationErrors(-1), nullptr);
  EXPECT_EQ(list->GetValidationErrors(2), nullptr);

  // After the removal the second entry moves from index 1 to 0, so indexes held across a Remove
  // are no longer valid.
  list->Remove(first);
  list->Remove(first);  // no longer there: nothing happens
  ASSERT_EQ(list->GetErrorCount(), 1);
  EXPECT_EQ(list->GetValidationErrors(0), second);
  list->Clear();
  EXPECT_EQ(list->GetErrorCount(), 0);
}

TEST(ValidationErrorList, ErrorLinesAndTheirOptionPagesStayParallel) {
  TQLActionValidationError entry(u"{A}", u"desc", u"{T}", u"Default", 3);
  entry.AddError(u"Source File", u"No file given", nullptr);
  entry.AddError(u"", u"Access violation", nullptr);  // an exception while checking: no property name
  entry.AddError(u"Path", u"a=b", std::make_shared<TQLValidateOptions>());
  ASSERT_EQ(entry.GetErrors().Count(), 3);
  EXPECT_EQ(entry.GetErrors()[0], u"Source File=No file given");
  EXPECT_EQ(entry.GetErrors()[1], u"=Access violation");
  // The message has an equals sign of its own. The name ends at the first one, so Names(2) gives
  // Path and not Path=a.
  EXPECT_EQ(entry.GetErrors()[2], u"Path=a=b");
  EXPECT_EQ(entry.GetErrors().Names(2), u"Path");
  // An error without an options object still stores an empty page name; otherwise the page of the
  // third error would end up at index 0.
  EXPECT_EQ(entry.GetErrorOptions(0), u"");
  EXPECT_EQ(entry.GetErrorOptions(1), u"");
  EXPECT_EQ(entry.GetErrorOptions(2), u"Validation");
  EXPECT_EQ(entry.GetImageIndex(), 3);

  entry.ClearErrors();
  EXPECT_EQ(entry.GetErrors().Count(), 0);
  EXPECT_THROW(entry.GetErrorOptions(0), Exception);  // the page names went with the lines
  entry.AddError(u"X", u"y", nullptr);
  EXPECT_EQ(entry.GetErrorOptions(0), u"");
}

}  // namespace
}  // namespace ql
