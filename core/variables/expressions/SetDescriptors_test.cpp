// Property sets and file sets as expressions read them.
#include "core/variables/expressions/SetDescriptors.h"

#include <gtest/gtest.h>

#include "base/Format.h"
#include "core/variables/expressions/TestEval.h"
#include "core/variables/filesets/FileSetTestSupport.h"
#include "core/variables/propertysets/Objects.h"

namespace ql {
namespace {

using desctest::EvalMember;

// A file set holding <root>/a and <root>/b, with double quotes and commas as its own output form.
class FileSetDescriptorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fstest::RegisterAll();
    // Both files must exist before RefreshFileSet below, which collects what the pattern finds.
    tree.File("a");
    tree.File("b");
    fs = std::make_shared<TQLFileSetObject>();
    fs->SetBaseDirectory(tree.URoot());
    fstest::AddPattern(fs->GetPatternList(), u"*", false, FilesOnly);
    // Ascending order by name fixes a at index 0 and b at index 1; the index cases and the joined
    // lists in the tests depend on it.
    fs->SetSortBy(fsNameASCII);
    fs->SetSortAscending(true);
    fs->RefreshFileSet(nullptr);
    // The expected texts assume two files, double quotes and commas. A fatal assertion in SetUp
    // keeps the test body from running, so a changed default shows up here and not as many failed
    // cases.
    ASSERT_EQ(fs->GetCount(), 2);
    ASSERT_EQ(fs->GetOutputQuoting(), qtDouble);
    ASSERT_EQ(fs->GetOutputSeparator(), spComma);
    d = std::make_shared<TFileSetDescriptor>(fs);
  }
  // "@a" and "@b" stand for the full names.
  String Names(StringView pattern) const {
    String out;
    // A '@' followed by a character becomes the root, a slash and that character; the
    // pre-increment consumes it so that it isn't copied again. "@a,@b" becomes the two full names
    // with a comma between them. A '@' at the very end is copied as it is.
    for (size_t i = 0; i < pattern.size(); ++i)
      if (pattern[i] == u'@' && i + 1 < pattern.size())
        out += tree.URoot() + u"/" + pattern[++i];
      else
        out += pattern[i];
    return out;
  }

  fstest::TTempTree tree;
  std::shared_ptr<TQLFileSetObject> fs;
  IDescriptorPtr d;
};

// The leading "!" is what EvalMember puts before an exception's message; %s takes the index text
// as the case passed it.
const String kIndexMsg =
    u"!Invalid FileSet index. The fileset contains [2] items, the requested index [%s] is invalid.";

// Runs every accepted and rejected form through EvalMember. "<missing>" means that TryGetMember
// returned false, while a text starting with "!" means that the function was found and raised on
// its arguments. The older forms can give the first but not the second for a bad index.
TEST_F(FileSetDescriptorTest, MembersAndFunctions) {
  EXPECT_EQ(d->GetObjectTypeName(), u"fileset");
  EXPECT_EQ(d->GetMemberNames(), (std::vector<String>{u"Count", u"IsEmpty", u"AllFiles", u"File"}));
  EXPECT_EQ(d->ToString(), Names(u"@a\r\n@b\r\n"));
  // Member names vary in case on purpose, since the lookup ignores it, whereas the argument words
  // must be lower case: "Double" is refused.
  const struct {
    const Char* member;
    std::vector<String> params;
    String expected;  // "@x" for a full name
  } cases[] = {
      {u"count", {}, u"2"},
      {u"IsEmpty", {}, u"False"},
      {u"AllFiles", {}, u"\"@a\",\"@b\""},
      {u"allfiles", {u"single", u"semicolon"}, u"'@a';'@b'"},
      {u"AllFiles", {u"none"}, u"@a,@b"},
      {u"AllFiles",
       {u"Double"},
       u"!Invalid FileSet quote type. AllFiles accepts 'double, single, or none', the requested quote type [Double] "
       u"is invalid."},
      {u"AllFiles",
       {u"double", u"pipe"},
       u"!Invalid FileSet seperator type. AllFiles accepts 'CRLF, CR, LF, Comma, Space, Tab, Colon, SemiColon, or "
       u"None', the requested seperator type [pipe] is invalid."},
      {u"AllFiles",
       {u"none", u"none", u"none"},
       u"!No known definition of AllFiles takes [3] argument(s). AllFiles function is defined as AllFiles(quoteChr : "
       u"TFileSetQuoteType = None; sepType: TFileSetSepType = None)."},
      {u"File", {u"0"}, u"@a"},  // bare without a quote argument
      {u"file", {u"1", u"double"}, u"\"@b\""},
      {u"File",
       {u"1", u"Single"},
       u"!Invalid FileSet quote type. Files accepts 'double, single, or none', the requested quote type [Single] is "
       u"invalid."},
      {u"File", {u"2"}, Format(kIndexMsg, u"2")},
      {u"File", {u"-1"}, Format(kIndexMsg, u"-1")},
      {u"File", {u"-2"}, Format(kIndexMsg, u"-2")},
      {u"File", {u"one"}, Format(kIndexMsg, u"one")},
      {u"File",
       {},
       u"!No known definition of File takes [0] argument(s). File function is defined as File(fileIndex : integer; "
       u"quoteChr : TFileSetQuoteType = None)."},
      {u"File",
       {u"0", u"none", u"x"},
       u"!No known definition of File takes [3] argument(s). File function is defined as File(fileIndex : integer; "
       u"quoteChr : TFileSetQuoteType = None)."},
      // The older forms: options in the name, which start from no quote and no separator.
      {u"AllFiles:quote=none:sep=space", {}, u"@a @b"},
      {u"AllFiles:sep=tab", {}, u"@a\t@b"},
      {u"ALLFILES:quote=single", {}, u"'@a''@b'"},
      {u"AllFiles:quote=bogus:sep=semicolon:other=1", {}, u"@a;@b"},
      {u"AllFilesX", {}, u"\"@a\",\"@b\""},
      {u"File1", {}, u"\"@b\""},
      {u"file0:quote=single", {}, u"'@a'"},
      {u"File1:quote=none", {}, u"@b"},
      {u"File7", {}, u"<missing>"},
      {u"File-2", {}, u"<missing>"},
      {u"Filex", {}, u"<missing>"},
      {u"Size", {}, u"<missing>"},
  };
  // Names runs over every expected text, messages included; those contain no '@' and pass through
  // unchanged.
  for (const auto& c : cases) EXPECT_EQ(EvalMember(d, c.member, c.params), Names(c.expected)) << ToUtf8(c.member);
}

// Guards the difference between looking a function up and running it: the list must be built on
// evaluation, with the settings of that moment.
TEST_F(FileSetDescriptorTest, FunctionsReadTheSetWhenEvaluated) {
  IDescriptorPtr count, all;
  ASSERT_TRUE(d->TryGetMember(u"Count", count));
  ASSERT_TRUE(d->TryGetMember(u"AllFiles", all));
  // Changed after the lookup of AllFiles and before its evaluation. The result below has a space
  // between the names, so the separator can't have been read during TryGetMember.
  fs->SetOutputSeparator(spSpace);
  EXPECT_EQ(count->GetObjectTypeName(), u"integer");
  EXPECT_EQ(all->GetObjectTypeName(), u"string");
  EXPECT_EQ(all->ToString(), Names(u"\"@a\" \"@b\""));
}

TEST(FileSetDescriptor, EmptySet) {
  fstest::RegisterAll();
  // The set gets no pattern and no refresh, so it holds nothing. The descriptor must cope with
  // that and not raise.
  auto d = std::make_shared<TFileSetDescriptor>(std::make_shared<TQLFileSetObject>());
  EXPECT_EQ(EvalMember(d, u"Count"), u"0");
  EXPECT_EQ(EvalMember(d, u"IsEmpty"), u"True");
  EXPECT_EQ(EvalMember(d, u"AllFiles"), u"");
  // Index 0 is already out of range when the count is 0, and the older form reports that as a
  // missing member.
  EXPECT_EQ(EvalMember(d, u"File0"), u"<missing>");
  // The kind is checked separately because the empty text alone would not show that the value is
  // still a string.
  EXPECT_EQ(d->GetValue().Kind(), TTypedValue::TKind::String);
  EXPECT_EQ(d->ToString(), u"");
}

// Property names are matched by the set itself, here without regard to case, and each property is
// handed out as text.
TEST(PropertySetDescriptor, PropertiesAsText) {
  auto set = std::make_shared<TQLWin32VersionInfoPropertySet>();
  set->SetPropertyAsString(u"MajorVersion", u"1", true);
  set->SetPropertyAsString(u"MinorVersion", u"2", true);
  set->SetPropertyAsString(u"ReleaseVersion", u"3", true);
  set->SetPropertyAsString(u"BuildVersion", u"4", true);
  auto d = std::make_shared<TPropertySetDescriptor>(set);
  EXPECT_EQ(d->GetObjectTypeName(), u"propertyset");
  EXPECT_EQ(d->ToString(), u"1.2.3.4");
  const auto names = d->GetMemberNames();
  // Only the number of names is compared, with the set's own list, so the test needs no change
  // when the set gains a property.
  EXPECT_EQ(names.size(), static_cast<size_t>(set->Get_GetMemberNames()->Count()));
  EXPECT_TRUE(d->HasMember(u"majorversion"));
  IDescriptorPtr m;
  ASSERT_TRUE(d->TryGetMember(u"majorversion", m));
  EXPECT_EQ(m->GetObjectTypeName(), u"string");  // text whatever the property's type
  EXPECT_EQ(m->ToString(), u"1");
  // This property is not assigned above, so the set's default shows, as the word True.
  EXPECT_EQ(EvalMember(d, u"IncludeCompileDate"), u"True");
  EXPECT_EQ(EvalMember(d, u"NoSuchProperty"), u"<missing>");
}

}  // namespace
}  // namespace ql
