/*
 * Checks that a reference travels with its text through inserting, moving, sorting and removal,
 * that it is released with the list, and that Delete alone tolerates a bad index.
 */
#include "core/foundation/InterfacedStringList.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql {
namespace {

struct Thing {
  int id;
};

TEST(InterfacedStringList, ObjectsFollowTheirEntriesAndAreReleased) {
  auto a = std::make_shared<Thing>(Thing{1});
  auto b = std::make_shared<Thing>(Thing{2});
  // A weak pointer observes the object without keeping it alive.
  std::weak_ptr<Thing> watchA = a;
  {
    TInterfacedStringList list;
    list.AddObject(u"a", a);
    list.Add(u"plain");
    list.InsertObject(0, u"b", b);
    EXPECT_EQ(list.GetObject(2), nullptr);
    EXPECT_EQ(list.IndexOfObject(a), 1);
    EXPECT_EQ(list.IndexOfObject(std::make_shared<Thing>(Thing{1})), -1);  // identity, not value
    EXPECT_EQ(list.IndexOfObject(nullptr), -1);

    // Now both "a" and "plain" hold the reference; Remove takes index 1, and "plain" moves up with
    // its own.
    list.SetObject(2, a);
    list.Remove(a);  // the first entry holding it
    EXPECT_EQ(list.GetText(), u"b\r\nplain\r\n");
    EXPECT_EQ(list.GetObject(1), a);

    list.Move(1, 0);
    list.Sort();
    EXPECT_EQ(list.GetString(0), u"b");
    EXPECT_EQ(std::static_pointer_cast<Thing>(list.GetObject(1))->id, 1);
    // From here the list holds the only owning reference.
    a.reset();
    EXPECT_FALSE(watchA.expired());
  }
  EXPECT_TRUE(watchA.expired());
}

TEST(InterfacedStringList, DeleteOutsideTheListDoesNothingOtherIndexErrorsPass) {
  TInterfacedStringList list;
  list.Add(u"x");
  list.Delete(-1);
  // The count is 1, so this is the first index past the end.
  list.Delete(list.GetCount());
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_THROW(list.GetString(1), EStringListError);
  EXPECT_THROW(list.SetObject(-1, nullptr), EStringListError);
  list.Delete(0);
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
}  // namespace ql
