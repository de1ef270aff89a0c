// Tests of code page display names.
#include "core/foundation/Unicode.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

TEST(UnicodeUtils, CodePageToString) {
  struct Case {
    unsigned id;
    const Char* name;
  } cases[] = {
      {1252, u"ANSI - Latin I"},
      {437, u"OEM - United States"},
      {65001, u"UTF-8"},
      {1026, u"IBM EBCDIC - Turkish (Latin-5)"},  // first "(" to last ")"
      {37, u"IBM EBCDIC - U.S./Canada"},
      {0, u"unknown"},
      {12345, u"unknown"},
      {99999, u"unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(TUnicodeUtils::CodePageToString(c.id), c.name) << c.id;
}

}  // namespace
}  // namespace ql
