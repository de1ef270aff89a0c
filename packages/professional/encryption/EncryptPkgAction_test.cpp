// The package encryption action's validation, version rule and password.
#include "packages/professional/encryption/EncryptPkgAction.h"

#include <gtest/gtest.h>

#include "tests/support/ValidationErrors.h"

namespace ql::propack {
namespace {

// Exercises the action's properties without running Execute: one test gathers validation errors
// before and after the three required properties are set, and the other checks the package version
// setter and the hidden property list.
TEST(EncryptPkgAction, ValidationNamesEachMissingProperty) {
  TQLRigwrightEncryptPkgAction action;
  EXPECT_EQ(ValidationErrors(action),
            u"ActionPackageFile=ActionPackageFile has not been set; Password=Password has not been set; "
            u"OutputEncryptedFile=OutputEncryptedFile has not been set");
  action.SetActionPackageFile(u"a.qlap");
  action.SetPassword(u"s3cret");
  action.SetOutputEncryptedFile(u"a.qlapx");
  EXPECT_EQ(ValidationErrors(action), u"");
  EXPECT_EQ(action.GetPassword(), u"s3cret");
}

TEST(EncryptPkgAction, VersionZeroMeansTheDefaultAndTheCookieIsHidden) {
  TQLRigwrightEncryptPkgAction action;
  EXPECT_EQ(action.GetPackageVersion(), 80);
  // The setter itself replaces 0, so the getter reports 80; other values such as the 70 below are
  // kept as given.
  action.SetPackageVersion(0);
  EXPECT_EQ(action.GetPackageVersion(), 80);
  action.SetPackageVersion(70);
  EXPECT_EQ(action.GetPackageVersion(), 70);
  TStringList hidden;
  action.GetHiddenProperties(hidden);
  // IndexOf gives -1 for an absent name, so any result from 0 up proves the name is listed.
  EXPECT_GE(hidden.IndexOf(u"PWDCookie"), 0);
  EXPECT_GE(hidden.IndexOf(u"PackageVersion"), 0);
}

}  // namespace
}  // namespace ql::propack
