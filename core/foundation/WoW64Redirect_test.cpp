// Tests of the redirection scope, which has nothing to switch on Linux.
#include "core/foundation/WoW64Redirect.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

TEST(Wow64Redirect, NeverAvailableAndChangesNothing) {
  auto r = NewWow64Redirect();
  EXPECT_FALSE(r->IsRedirectionAvailable());
  r->DisableRedirection();
  r->RevertRedirection();
  EXPECT_FALSE(NewWow64Redirect()->IsRedirectionAvailable());
}

}  // namespace
}  // namespace ql
