// Tests of the wizard service facade with and without a host.
#include "core/appservices/WizardService.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

// Drives the static calls of TCoreWizardService in two situations: with no host installed, where
// neutral results are expected, and with a recording fake passed to TWizardServiceImpl::SetFSvc.
// The fake logs some calls and keeps the wizard it creates, so the test can check the order and
// the type afterwards. The installed host outlives a single test body, which is why the fixture
// resets it.
class TSampleWizard : public TObject, public IWizard {
  QL_CLASS(TSampleWizard)
 public:
  void Execute() override {}
};
QL_DEFINE_CLASS(TSampleWizard, TObject) {}

class TFakeHost : public IWizardService {
 public:
  TClassRef GetActionClass(const String&) override { return &TSampleWizard::StaticClassInfo(); }
  bool InsertActionsInCurrentList(const TObjectArray& list, int count) override {
    return static_cast<int>(list.size()) == count;
  }
  void DefineProjectVariable(const String& name, const String&, const String&) override {
    log.push_back(u"var " + name);
  }
  void RegisterWizardClass(const TWizardClass& wizard, const String& menu, const String&, const String&,
                           bool) override {
    log.push_back(u"wizard " + menu);
    // Creating through the received class reference proves that it still yields a TSampleWizard
    // after the trip through the facade.
    created = wizard.Create();
  }
  TObjectArray GetActionsOfType(TClassRef) override { return {std::make_shared<int>(1)}; }
  void MarkSelectedProjectAsModified() override { log.push_back(u"modified"); }

  std::vector<String> log;
  std::shared_ptr<IWizard> created;
};

class WizardServiceTest : public ::testing::Test {
 protected:
  // Runs even when an expectation failed, so the test without a host does not depend on the order
  // of the tests.
  void TearDown() override { TWizardServiceImpl::SetFSvc(nullptr); }
};

TEST_F(WizardServiceTest, WithoutHostEveryCallIsEmpty) {
  EXPECT_NO_THROW(
      TCoreWizardService::RegisterWizardClass(WizardClassOf<TSampleWizard>(), u"Change version", u"", u"", true));
  EXPECT_EQ(TCoreWizardService::GetActionClass(u"Compile"), BaseObjectClass());
  // The fake would answer true for an empty list and count 0, so false shows that no host was
  // asked.
  EXPECT_FALSE(TCoreWizardService::InsertActionsInCurrentList({}, 0));
  EXPECT_TRUE(TCoreWizardService::GetActionsOfType(&TSampleWizard::StaticClassInfo()).empty());
  EXPECT_NO_THROW(TCoreWizardService::DefineProjectVariable(u"V", u"G", u"1"));
  EXPECT_NO_THROW(TCoreWizardService::MarkSelectedProjectAsModified());
}

TEST_F(WizardServiceTest, CallsReachTheInstalledHost) {
  auto host = std::make_shared<TFakeHost>();
  TWizardServiceImpl::SetFSvc(host);
  TCoreWizardService::RegisterWizardClass(WizardClassOf<TSampleWizard>(), u"Change version", u"hint", u"IMG", true);
  TCoreWizardService::DefineProjectVariable(u"V", u"G", u"1");
  TCoreWizardService::MarkSelectedProjectAsModified();
  EXPECT_EQ(host->log, (std::vector<String>{u"wizard Change version", u"var V", u"modified"}));
  EXPECT_NE(std::dynamic_pointer_cast<TSampleWizard>(host->created), nullptr);
  EXPECT_EQ(TCoreWizardService::GetActionClass(u"x"), &TSampleWizard::StaticClassInfo());
  // The fake compares only the size with the count, 2 == 2, so null entries are enough here.
  EXPECT_TRUE(TCoreWizardService::InsertActionsInCurrentList({nullptr, nullptr}, 2));
  EXPECT_EQ(TCoreWizardService::GetActionsOfType(BaseObjectClass()).size(), 1u);
}

}  // namespace
}  // namespace ql
