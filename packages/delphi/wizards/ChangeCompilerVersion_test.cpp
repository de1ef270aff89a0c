// The change-version work over a fake IDE wizard service.
#include "packages/delphi/wizards/ChangeCompilerVersion.h"

#include <gtest/gtest.h>

#include "packages/delphi/resources/ResourceCompiler.h"

namespace ql::delphipack {
namespace {

// Stands in for the compile action: a published DelphiVersion whose setter counts its calls.
class TFakeCompileAction : public TObject {
  QL_CLASS(TFakeCompileAction)

 public:
  TCompilerVersion GetDelphiVersion() const { return FVersion; }
  // Counting the calls lets a test tell a single assignment from a repeated one, which the stored
  // value alone would not show.
  void SetDelphiVersion(TCompilerVersion value) {
    FVersion = value;
    ++Sets;
  }
  int Sets = 0;

 private:
  TCompilerVersion FVersion = TCompilerVersion::Delphi7;
};

}  // namespace

QL_DEFINE_CLASS(TFakeCompileAction, TObject) {
  // With the setter published here, a write by property name goes through SetDelphiVersion and so
  // is counted in Sets.
  b.Enum<TCompilerVersion>(u"DelphiVersion", &TFakeCompileAction::GetDelphiVersion,
                           &TFakeCompileAction::SetDelphiVersion);
}

namespace {

class TFakeWizards final : public IWizardService {
 public:
  // Any name but "TDelphiCompilerAction" gets the base class. A lookup under another name would
  // then be answered with Resources by GetActionsOfType, and the expected sizes would fail.
  TClassRef GetActionClass(const String& name) override {
    return name == u"TDelphiCompilerAction" ? &TFakeCompileAction::StaticClassInfo() : BaseObjectClass();
  }
  bool InsertActionsInCurrentList(const TObjectArray&, int) override { return false; }
  void DefineProjectVariable(const String&, const String&, const String&) override {}
  void RegisterWizardClass(const TWizardClass&, const String&, const String&, const String&, bool) override {}
  // The class reference is compared by address: the fake class selects Compile, every other class
  // gets Resources.
  TObjectArray GetActionsOfType(TClassRef cls) override {
    return cls == &TFakeCompileAction::StaticClassInfo() ? Compile : Resources;
  }
  void MarkSelectedProjectAsModified() override { ++Marked; }
  TObjectArray Compile, Resources;
  int Marked = 0;
};

class ChangeVersionTest : public ::testing::Test {
 protected:
  // The service is shared static state, so it is set before each test and cleared afterwards;
  // otherwise a later test would meet this fake.
  void SetUp() override { TWizardServiceImpl::SetFSvc(FWizards); }
  void TearDown() override { TWizardServiceImpl::SetFSvc(nullptr); }
  // GoogleTest builds a new fixture for each test, so the lists start empty and Marked starts at
  // 0.
  std::shared_ptr<TFakeWizards> FWizards = std::make_shared<TFakeWizards>();
};

TEST_F(ChangeVersionTest, BothKindsChangeAndTheProjectIsMarkedOnce) {
  auto compile = std::make_shared<TFakeCompileAction>();
  auto resources = std::make_shared<TBorlandResourceCompilerAction>();
  auto more = std::make_shared<TBorlandResourceCompilerAction>();
  FWizards->Compile = {compile};
  FWizards->Resources = {std::static_pointer_cast<TObject>(resources), std::static_pointer_cast<TObject>(more)};
  const TChangeVersionTargets targets = CollectVersionTargets();
  // One action against two: lists that were swapped would show here.
  EXPECT_EQ(targets.DelphiActions.size(), 1u);
  EXPECT_EQ(targets.ResourceActions.size(), 2u);
  ApplyCompilerVersion(targets, TCompilerVersion::Delphi12);
  EXPECT_EQ(compile->GetDelphiVersion(), TCompilerVersion::Delphi12);
  EXPECT_EQ(compile->Sets, 1);
  EXPECT_EQ(resources->GetCompilerVersion(), 29);
  EXPECT_EQ(more->GetCompilerVersion(), 29);
  // Three actions were changed, yet the mark is counted once.
  EXPECT_EQ(FWizards->Marked, 1);
}

TEST_F(ChangeVersionTest, NothingFoundChangesAndMarksNothing) {
  const TChangeVersionTargets targets = CollectVersionTargets();
  EXPECT_TRUE(targets.Empty());
  ApplyCompilerVersion(targets, TCompilerVersion::Delphi12);
  TDelphiChangeCompilerVersionWizard().Execute();
  // Still 0 after both the direct call with empty targets and the wizard's own Execute.
  EXPECT_EQ(FWizards->Marked, 0);
}

TEST(ChangeVersionChoices, DelphiReleasesOnlyEndingWithTheLatest) {
  const auto choices = VersionChoices();
  ASSERT_EQ(choices.size(), 26u);
  EXPECT_EQ(choices.front().first, u"Delphi 3");
  // Delphi 3 to 7 take the indexes 0 to 4, so Delphi 2005 is the entry at 5.
  EXPECT_EQ(choices[5].second, TCompilerVersion::Delphi2005);
  EXPECT_EQ(choices.back().second, TCompilerVersion::Delphi13);
}

}  // namespace
}  // namespace ql::delphipack
