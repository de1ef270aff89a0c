// The generic tree: walk orders, flattening, the repeated-item check and visitor objects.
#include "core/foundation/Tree.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

using TNode = ITreeNodePtr<String>;

// r -> (a -> (a1, a2), b)
struct TSample {
  // Initializers run in declaration order, so a parent must stay declared before its children, and
  // a before b to fix the child order. The members also keep each ancestor alive, which the upward
  // walks need because parent links are weak.
  TNode r = TTreeNode<String>::Create(u"r");
  TNode a = r->AddChild(String(u"a"));
  TNode a1 = a->AddChild(String(u"a1"));
  TNode a2 = a->AddChild(String(u"a2"));
  TNode b = r->AddChild(String(u"b"));
};

// Puts a space between items, so a whole walk can be compared as one string.
String Joined(const std::vector<String>& items) {
  String text;
  for (const String& item : items) text += (text.empty() ? u"" : u" ") + item;
  return text;
}

TEST(TreeNode, WalksInEachDirectionAndOrderAndStopsWhenTold) {
  TSample t;
  const struct {
    TNode from;
    TRecursionMethod method;
    TVisitorDirection direction;
    // An empty text matches none of the sample's items, so such a walk runs to its end.
    String stopAt;  // the visit answering false
    const char16_t* visited;
    bool result;
  } cases[] = {
      {t.r, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitChildren, u"", u"r a a1 a2 b", true},
      {t.r, TRecursionMethod::TailRecursion, TVisitorDirection::VisitChildren, u"", u"a1 a2 a b r", true},
      {t.a2, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitParents, u"", u"a2 a r", true},
      {t.a2, TRecursionMethod::TailRecursion, TVisitorDirection::VisitParents, u"", u"r a a2", true},
      {t.r, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitChildren, u"a", u"r a", false},
      {t.r, TRecursionMethod::TailRecursion, TVisitorDirection::VisitChildren, u"a2", u"a1 a2", false},
  };
  for (const auto& c : cases) {
    std::vector<String> visited;
    const bool result = c.from->Accept(
        [&](const TNode& node) {
          // Recorded before the answer is given, so the node that stops the walk is still the last
          // one listed.
          visited.push_back(node->GetData());
          return node->GetData() != c.stopAt;
        },
        c.method, c.direction);
    EXPECT_EQ(Joined(visited), c.visited);
    EXPECT_EQ(result, c.result) << ToUtf8(c.visited);
  }

  // Children first, the root last; options drop the root and repeated items.
  t.b->AddChild(String(u"a1"));
  EXPECT_EQ(Joined(t.r->Flattern({})), u"a1 a2 a a1 b r");
  // Unique keeps the first a1, the one under a, and drops the later one under b; b itself stays.
  EXPECT_EQ(Joined(t.r->Flattern({TFlatternOption::Unique, TFlatternOption::ExcludeRoot})), u"a1 a2 a b");

  // Negating the comparison sorts in descending order, which brings b ahead of a.
  t.r->SortChildren([](const String& x, const String& y) { return -CompareStr(x, y); });
  EXPECT_EQ(t.r->GetChildren().front(), t.b);

  // The parent link is weak.
  TNode orphan;
  {
    TSample other;
    // Keeps only a1 alive past the block; its parent a goes with the sample, and the weak link
    // then reads as null.
    orphan = other.a1;
  }
  EXPECT_EQ(orphan->GetParent(), nullptr);
}

TEST(TreeNode, AnItemRepeatedOnTheWayUpIsReported) {
  TSample t;
  TNode again = t.a2->AddChild(String(u"A"));  // equal to "a" ignoring case
  // The angle brackets show in the message that the names come from Describe and not from the raw
  // items.
  TTreeItemComparer<String> comparer{[](const String& x, const String& y) { return SameText(x, y); },
                                     [](const String& x) { return u"<" + x + u">"; }};
  // Nothing repeats from a2 up, and the node passed in takes no part.
  EXPECT_NO_THROW(t.a2->CheckForDuplicates(again, comparer, TVisitorDirection::VisitParents));
  try {
    // When a arrives, the items seen are A and a2. It matches the first, so the message names that
    // one and its successor a2.
    again->CheckForDuplicates(nullptr, comparer, TVisitorDirection::VisitParents);
    ADD_FAILURE() << "no duplicate found";
  } catch (const ETreeNodeAlreadyExists& e) {
    // The walk met A, a2, a: the repeated item and the one seen right after it.
    EXPECT_EQ(e.Message(), u"Item [<A>] and [<a2>] reference each other.");
  }
}

// Logs the calls it receives as one line of text, and clears descend at one chosen item to test
// where that is allowed.
class TRecordingVisitor : public ITreeVisitor<String> {
 public:
  explicit TRecordingVisitor(String keepOutOf) : FKeepOutOf(std::move(keepOutOf)) {}
  void BeginWalk(const TNode& node) override { Log += u"begin:" + node->GetData() + u" "; }
  // No trailing space, unlike the other entries: the checks below expect the log to finish exactly
  // with this text.
  void EndWalk(const TNode& node) override { Log += u"end:" + node->GetData(); }
  bool GoOn() override { return true; }
  // Refusing b suppresses only its Visit call; the walk would still go on to any children of b.
  bool ShouldVisit(const TNode& node) override { return node->GetData() != u"b"; }
  void Visit(const TNode& node, bool& descend) override {
    Log += node->GetData() + u" ";
    if (node->GetData() == FKeepOutOf) descend = false;
  }
  bool AcceptNode(const TNode&) override { return true; }

  String Log;

 private:
  String FKeepOutOf;
};

// Clearing descend at a prunes a head walk down, but raises in the other three walks, where the
// way onward does not depend on the visit.
TEST(TreeNode, VisitorObjectsMayKeepOutOfChildrenOnlyInAHeadWalkDown) {
  TSample t;
  TRecordingVisitor head(u"a");
  EXPECT_TRUE(t.r->Accept(head, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitChildren));
  EXPECT_EQ(head.Log, u"begin:r r a end:r");  // a's children skipped, b not visited

  const struct {
    TNode from;
    TRecursionMethod method;
    TVisitorDirection direction;
    const char16_t* error;
  } refused[] = {
      {t.r, TRecursionMethod::TailRecursion, TVisitorDirection::VisitChildren,
       u"Can not stop children call when using tail recursion!"},
      {t.a1, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitParents,
       u"Can not stop children call when recursing parents!"},
      {t.a1, TRecursionMethod::TailRecursion, TVisitorDirection::VisitParents,
       u"Can not stop children call when recursing parents!"},
  };
  for (const auto& c : refused) {
    // A fresh visitor for each case, since the log only grows. Each of these walks reaches a,
    // whose visit clears descend and so raises.
    TRecordingVisitor visitor(u"a");
    try {
      c.from->Accept(visitor, c.method, c.direction);
      ADD_FAILURE() << ToUtf8(c.error);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
    // The end is reported for the node the walk began at, not for a, where it raised. Accept does
    // this from a destructor, so it also happens while the exception unwinds.
    const String end = u"end:" + c.from->GetData();
    // Must stop the test on failure: with a shorter log the unsigned subtraction below would wrap
    // around.
    ASSERT_GE(visitor.Log.size(), end.size());
    EXPECT_EQ(visitor.Log.substr(visitor.Log.size() - end.size()), end) << "the end of the walk is told";
  }
}

}  // namespace
}  // namespace ql
