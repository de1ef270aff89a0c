/*
 * Exercises the five filters directly, then the registry and the filter list that create them by
 * name. Most cases build a search record in memory, set the filter's properties and call
 * TestMatch; only the content filter needs a real file in a temporary tree. Properties are changed
 * step by step on one filter object, so every expectation depends on the settings left by the
 * lines before it. Filters with text to expand go through Prepare first, with a fake action that
 * supplies a variable value and collects messages.
 */
#include "core/variables/filesets/Filters.h"

#include <gtest/gtest.h>

#include "core/foundation/FileDate.h"
#include "core/variables/filesets/FileSetTestSupport.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace fstest {

namespace {
// Leaves Time at 0 and the creation and access times at -1, so date cases must fill in the time
// they compare.
TFileSearchRec Rec(const String& name, int32_t attr, int64_t size = 0) {
  TFileSearchRec r;
  r.Name = name;
  r.Attr = attr;
  r.Size = size;
  return r;
}
}  // namespace

TEST(FileSetFilters, AttributesPlacedByLetterAndMatchedByCase) {
  TQLFileSetFilterAttribs f;
  f.SetAttribs(u"rH");
  EXPECT_EQ(f.GetAttribs(), u"r.H.");
  f.SetAttribs(u"HA");
  EXPECT_EQ(f.GetAttribs(), u"..HA");
  EXPECT_TRUE(f.TestMatch(Rec(u".a", faHidden | faArchive), u"/"));
  // Hidden is set but archive is missing, so the second demand of "..HA" fails.
  EXPECT_FALSE(f.TestMatch(Rec(u".d", faHidden | faDirectory), u"/"));
  f.SetAttribs(u"..h.");
  EXPECT_TRUE(f.TestMatch(Rec(u"a", faArchive), u"/"));
  EXPECT_FALSE(f.TestMatch(Rec(u".a", faHidden | faArchive), u"/"));
}

TEST(FileSetFilters, SizeInUnits) {
  TQLFileSetFilterSize f;
  f.SetUnits(fsuKBs);
  f.SetCompareBy(scEqual);
  // 1536 bytes lies between 1024 and 2048; rounding down would match 1 and rounding up would match
  // 2.
  for (int kb : {1, 2}) {
    f.SetSize(kb);
    EXPECT_FALSE(f.TestMatch(Rec(u"x", 0, 1536), u"/"));
  }
  f.SetSize(0);
  f.SetCompareBy(scMore);
  EXPECT_TRUE(f.TestMatch(Rec(u"x", 0, 1), u"/"));
  EXPECT_FALSE(f.TestMatch(Rec(u"x", 0, 0), u"/"));
  f.SetCompareBy(scLess);
  f.SetSize(2);
  f.SetUnits(fsuGBs);
  // 2 GB in bytes exceeds the int32_t range, so 32-bit arithmetic would turn the limit negative
  // and reject this 1 GB file.
  EXPECT_TRUE(f.TestMatch(Rec(u"x", 0, int64_t(1) << 30), u"/"));
}

TEST(FileSetFilters, PathAndContentText) {
  TQLFileSetFilterPathContains path;
  // After C++ unescaping this is the expression \\obj\\, that is, obj between two literal
  // backslashes.
  path.SetCompareText(u"\\\\obj\\\\");
  path.SetIsRegExp(true);
  // No action is at hand here; the path filter accepts null for text without variable references.
  ASSERT_TRUE(path.Prepare(nullptr));
  EXPECT_TRUE(path.TestMatch(Rec(u"x.o", 0), u"/b/OBJ/"));
  EXPECT_FALSE(path.TestMatch(Rec(u"x.o", 0), u"/b/objs/"));
  path.SetCaseSensitive(true);
  EXPECT_FALSE(path.TestMatch(Rec(u"x.o", 0), u"/b/OBJ/"));
  path.SetIsRegExp(false);
  path.SetCaseSensitive(false);
  path.SetCompareText(u"\\Obj\\");  // plain text: either delimiter
  // The text changed, so it must be prepared again, unlike the case flag above.
  path.Prepare(nullptr);
  EXPECT_TRUE(path.TestMatch(Rec(u"x.o", 0), u"/b/obj/"));

  TTempTree tree;
  tree.Text("a.txt", "hello World");
  TQLFileSetFilterContains contains;
  // TestMatch expects the folder with its trailing delimiter, as it is joined with the record's
  // name.
  const String dir = tree.URoot() + u"/";
  EXPECT_TRUE(contains.TestMatch(Rec(u"a.txt", 0), dir));  // nothing prepared: empty text passes
  contains.SetCompareText(u"world");
  TFakeAction action;
  ASSERT_TRUE(contains.Prepare(&action));
  EXPECT_TRUE(contains.TestMatch(Rec(u"a.txt", 0), dir));
  contains.SetCaseSensitive(true);
  EXPECT_FALSE(contains.TestMatch(Rec(u"a.txt", 0), dir));
  // A file that cannot be read is an error, not a silent mismatch.
  EXPECT_THROW(contains.TestMatch(Rec(u"missing.txt", 0), dir), Exception);
}

TEST(FileSetFilters, DateWindowsAndVariableReference) {
  // An even number of seconds, so packing to 2-second resolution loses nothing and the offsets 2
  // and 58 stay exact.
  const time_t t = 1700000000;
  const int32_t packed = UnixToPackedDateTime(t);
  // Derived from the packed value rather than from t, so both sides of the equality went through
  // the same local-time conversion.
  const double ref = PackedDateTimeToDateTime(packed);
  TQLFileSetFilterDate f;
  f.SetFileDateAttrib(daModified);
  f.SetWhen(swEqual);
  f.SetTheDateTime(ref);
  TFileSearchRec same = Rec(u"a", 0), later = Rec(u"b", 0), minute = Rec(u"c", 0);
  same.Time = packed;
  later.Time = UnixToPackedDateTime(t + 2);
  minute.Time = UnixToPackedDateTime(t + 58);
  EXPECT_TRUE(f.TestMatch(same, u"/"));
  EXPECT_FALSE(f.TestMatch(later, u"/"));
  f.SetGranularity(60);
  EXPECT_TRUE(f.TestMatch(later, u"/"));
  // The reference falls 20 seconds into a minute, so 58 seconds later is already in the next one.
  // The match shows that distance counts, not the calendar minute.
  EXPECT_TRUE(f.TestMatch(minute, u"/"));
  f.SetGranularity(0);
  f.SetWhen(swBefore);
  EXPECT_TRUE(f.TestMatch(same, u"/"));
  EXPECT_FALSE(f.TestMatch(later, u"/"));
  f.SetWhen(swAfter);
  EXPECT_TRUE(f.TestMatch(later, u"/"));

  // A single variable reference takes the variable's date-time as it is.
  TFakeAction action;
  action.VariableValue = Variant::Date(ref + 1);
  // The blanks around the reference must not stop it from being recognised as a single variable.
  f.SetTheDateTimeAsStr(u" %BuildDate% ");
  ASSERT_TRUE(f.Prepare(&action));
  EXPECT_TRUE(action.Messages.empty());
  f.SetWhen(swBefore);
  EXPECT_TRUE(f.TestMatch(same, u"/"));  // before ref + 1 day
  f.SetWhen(swEqual);
  // The variable's value is a whole day away and granularity is 0 again.
  EXPECT_FALSE(f.TestMatch(same, u"/"));

  f.SetTheDateTimeAsStr(u"not a date");
  EXPECT_FALSE(f.Prepare(&action));
  ASSERT_FALSE(action.Messages.empty());
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(action.Messages.back().rfind(u"Error converting string to date/time: ", 0), 0u);
  f.SetTheDateTimeAsStr(u"");
  EXPECT_TRUE(f.Prepare(&action));  // the stored date-time is used
  // Still swEqual: the match proves that neither the variable nor the failed conversion overwrote
  // the date-time set at the start.
  EXPECT_TRUE(f.TestMatch(same, u"/"));
}

TEST(FileSetFilters, RegistryAndList) {
  RegisterAll();
  auto registry = TCoreFileSets::FilterRegistry();
  TStringList names;
  registry->GetFilterTypeNames(names);
  ASSERT_EQ(names.Count(), 5);
  // CommaText quotes the name with a space in it. The order is that of registration.
  EXPECT_EQ(names.CommaText(), u"Contains,\"Path Contains\",Attributes,Date/Time,Size");
  registry->RegisterFilterClass(TQLFileSetFilterSize::StaticClassInfo());  // already there: nothing
  names.Clear();
  registry->GetFilterTypeNames(names);
  EXPECT_EQ(names.Count(), 5);
  // The cast checks the created class, and the lower-case name checks that lookup ignores case.
  EXPECT_NE(std::dynamic_pointer_cast<IQLFileSetFilterDate>(registry->CreateFilter(u"date/time")), nullptr);
  EXPECT_EQ(registry->CreateFilter(u"Unknown"), nullptr);
  EXPECT_EQ(registry->GetFilterFrameClass(u"Size"), nullptr);
  // Compares addresses, so it must be the very same class information, not an equal copy.
  EXPECT_EQ(TSerializationRegistry::FindClass(u"fileset.filter.pathcontains"),
            &TQLFileSetFilterPathContains::StaticClassInfo());

  auto list = std::make_shared<TQLFileSetFilterList>();
  EXPECT_TRUE(list->AddFilter(u"Unknown").IsEmpty());
  EXPECT_EQ(list->GetCount(), 0);
  list->AddFilter(u"size");
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->GetFileSetFilter(0)->GetTypeName(), u"Size");
  // One past the end gives nullptr instead of failing.
  EXPECT_EQ(list->GetFileSetFilter(1), nullptr);
  list->Delete(5);
  EXPECT_EQ(list->GetCount(), 1);
  list->Delete(0);
  EXPECT_EQ(list->GetCount(), 0);
}

}  // namespace fstest
}  // namespace ql
