/*
 * Checks environment blocks through their text form and through the envp array handed to a child.
 * The first two tests clear the inherited variables so that exact contents can be compared; the
 * last keeps them and checks that a list is applied on top.
 */
#include "core/process/Environment.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ql {
namespace {

// Splits the block's text back into lines, so that tests can compare both content and order.
std::vector<String> Lines(const TEnvBlock& block) {
  TStringList list;
  list.SetText(block.GetEnvironmentBlockText());
  std::vector<String> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

TEST(EnvironmentBlock, SetsReplacesAndRemovesByCaseSensitiveName) {
  TEnvBlock block(nullptr);
  block.Clear();
  block.AddOrSet(u"Path", u"/a");
  block.AddOrSet(u"PATH", u"/b");  // another variable here: names keep their case
  // Replaces the first entry in place, which is why Path still precedes PATH below.
  block.AddOrSet(u"Path", u"/c");
  block.AddOrSet(u"EMPTY", u"");
  EXPECT_EQ(Lines(block), (std::vector<String>{u"Path=/c", u"PATH=/b", u"EMPTY="}));
  block.AddOrSet(u"PATH", u"");
  block.RemoveVariable(u"missing");
  EXPECT_EQ(Lines(block), (std::vector<String>{u"Path=/c", u"EMPTY="}));

  TStringList values;
  values.Add(u"no equals sign");
  values.Add(u"K=v=w");
  block.ApplyValues(&values);
  EXPECT_EQ(Lines(block), (std::vector<String>{u"Path=/c", u"EMPTY=", u"K=v=w"}));
}

TEST(EnvironmentBlock, BuildsAnEnvpArrayOnceUntilItChanges) {
  TEnvBlock block(nullptr);
  block.Clear();
  char* const* empty = block.GetEnvironmentBlock();
  // An empty block still gives a valid array holding only the closing null.
  EXPECT_EQ(empty[0], nullptr);
  block.AddOrSet(u"A", u"\u00e9");
  char* const* first = block.GetEnvironmentBlock();
  // Entries are stored as UTF-8, so the single character U+00E9 becomes two bytes.
  EXPECT_STREQ(first[0], "A=\xc3\xa9");
  EXPECT_EQ(first[1], nullptr);
  // The same address shows that an unchanged block is not built again.
  EXPECT_EQ(block.GetEnvironmentBlock(), first);
}

TEST(EnvironmentBlock, StartsFromThisProcessWithTheListApplied) {
  TStringList values;
  values.Add(u"QL_ENV_BLOCK_TEST=1");
  auto block = TEnvironmentBlockFactory::Create(&values);
  const String text = block->GetEnvironmentBlockText();
  EXPECT_NE(text.find(u"QL_ENV_BLOCK_TEST=1\r\n"), String::npos);
  // Relies on the test process having at least one variable of its own besides the one added.
  EXPECT_GT(block->Count(), 1);
}

}  // namespace
}  // namespace ql
