// Tag parsing, the tag kinds, equality, priority and validity rules.
#include "yaml/TagInfo.h"

#include <gtest/gtest.h>

namespace ql::yaml {
namespace {

// Runs ParseTag over a table of texts, then checks equality, ordering and the validity rules on
// tags that were parsed or made by the Create methods. The table includes near misses such as "!"
// and "!<>", which show where one kind ends and the next begins.
TEST(YAMLTagInfo, ParseTag) {
  const struct {
    const Char* Text;
    TYAMLTagType Type;
    const Char* Resolved;
    const Char* Handle;
    const Char* Suffix;
    // The expected ToString result. It is the trimmed text, so the padded "!!int" row shows no
    // spaces.
    const Char* Shown;
  } cases[] = {
      {u"!!int", ytStandard, u"tag:yaml.org,2002:int", u"!!", u"int", u"!!int"},
      {u"  !!int ", ytStandard, u"tag:yaml.org,2002:int", u"!!", u"int", u"!!int"},
      {u"!foo", ytLocal, u"!foo", u"!", u"foo", u"!foo"},
      {u"!e!bar", ytCustom, u"!e!bar", u"!e!", u"bar", u"!e!bar"},
      {u"!<tag:yaml.org,2002:str>", ytVerbatim, u"tag:yaml.org,2002:str", u"", u"", u"!<tag:yaml.org,2002:str>"},
      {u"tag:yaml.org,2002:int", ytGlobal, u"tag:yaml.org,2002:int", u"", u"", u"tag:yaml.org,2002:int"},
      {u"", ytUnresolved, u"", u"", u"", u""},
      {u"?", ytUnresolved, u"", u"", u"", u"?"},
      {u"!", ytUnresolved, u"", u"", u"", u"!"},
      {u"foo", ytUnresolved, u"", u"", u"", u"foo"},
      {u"!<>", ytLocal, u"!<>", u"!", u"<>", u"!<>"},
  };
  for (const auto& c : cases) {
    const PYAMLTagInfo t = TYAMLTagInfoFactory::ParseTag(c.Text);
    // Adds the tag text to the message of an expectation that fails below, which would otherwise
    // not tell the row.
    SCOPED_TRACE(ToUtf8(c.Text));
    EXPECT_EQ(t->GetTagType(), c.Type);
    EXPECT_EQ(t->GetResolvedTag(), c.Resolved);
    EXPECT_EQ(t->GetHandle(), c.Handle);
    EXPECT_EQ(t->GetSuffix(), c.Suffix);
    EXPECT_EQ(t->ToString(), c.Shown);
  }
  EXPECT_EQ(TYAMLTagInfoFactory::ParseTag(u"!e!bar")->GetPrefix(), u"");
}

TEST(YAMLTagInfo, EqualityPriorityAndValidity) {
  const auto std_ = TYAMLTagInfoFactory::CreateStandardTag(u"int");
  const auto global = TYAMLTagInfoFactory::ParseTag(u"tag:yaml.org,2002:int");
  // Both resolve to the same URI, but their kinds differ.
  EXPECT_FALSE(std_->AreEqual(global));
  EXPECT_TRUE(std_->AreEqual(TYAMLTagInfoFactory::ParseTag(u"!!INT")));
  EXPECT_FALSE(std_->AreEqual(nullptr));
  // The kinds already decide here; the equal URIs are never compared.
  EXPECT_EQ(TYAMLTagInfoFactory::CompareTagsByPriority(std_, global), -1);
  const auto local = TYAMLTagInfoFactory::CreateLocalTag(u"b");
  const auto custom = TYAMLTagInfoFactory::CreateCustomTag(u"!e!", u"x", u"tag:e.com:");
  EXPECT_EQ(custom->GetResolvedTag(), u"tag:e.com:x");
  // Custom is a ranked kind and local is not, so the custom tag goes first whatever the texts are.
  EXPECT_EQ(TYAMLTagInfoFactory::CompareTagsByPriority(local, custom), 1);
  // Two local tags are ordered by text without regard to case: "!A" comes before "!b", and "!B"
  // ties with it.
  EXPECT_LT(TYAMLTagInfoFactory::CompareTagsByPriority(TYAMLTagInfoFactory::CreateLocalTag(u"A"), local), 0);
  EXPECT_EQ(TYAMLTagInfoFactory::CompareTagsByPriority(TYAMLTagInfoFactory::CreateLocalTag(u"B"), local), 0);
  EXPECT_TRUE(TYAMLTagInfoFactory::IsValidTagHandle(u"!!"));
  EXPECT_TRUE(TYAMLTagInfoFactory::IsValidTagHandle(u"!a-b_1!"));
  EXPECT_FALSE(TYAMLTagInfoFactory::IsValidTagHandle(u"!"));
  // A dot may stand in a suffix but not in a handle.
  EXPECT_FALSE(TYAMLTagInfoFactory::IsValidTagHandle(u"!a.b!"));
  EXPECT_TRUE(TYAMLTagInfoFactory::IsValidTagSuffix(u"a/b:c~%20"));
  EXPECT_FALSE(TYAMLTagInfoFactory::IsValidTagSuffix(u"a b"));
  EXPECT_TRUE(TYAMLTagInfoFactory::IsValidTagURI(u"tag:x"));
  EXPECT_EQ(TYAMLTagInfoFactory::GetStandardTagType(u"seq"), u"sequence");
  // Unlike AreEqual, this lookup heeds case, so "Str" is unknown and returned as it is.
  EXPECT_EQ(TYAMLTagInfoFactory::GetStandardTagType(u"Str"), u"Str");
}

}  // namespace
}  // namespace ql::yaml
