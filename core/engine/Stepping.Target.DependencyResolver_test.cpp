// Dependency lists and resolving them into trees: circular references, missing targets, the
// diamond, letter case and disabled dependencies.
#include "core/engine/Stepping.Target.DependencyResolver.h"

#include <gtest/gtest.h>

#include "core/engine/Stepping.Target.Dependency.h"
#include "core/engine/Stepping.Target.h"
#include "core/project/TestSupport.h"
#include "core/variables/TargetParamValues.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

// Tests describe graphs by target name, and the fixture turns the names into targets and ids in
// FTargets. A test that needs a fresh graph replaces the collection.
class DependencyResolverTest : public ::testing::Test {
 protected:
  void SetUp() override { projtest::EnsureProjectTypes(); }

  ITargetPtr Target(const String& name) {
    // Targets are made on first mention, so edges can be listed in any order.
    ITargetPtr t = FTargets->GetListByName(name);
    return t ? t : FTargets->AddNewActionList(name);
  }
  // from depends on each of to, in order.
  void Depend(const String& from, const std::vector<const char16_t*>& to) {
    // The ids are taken from the created targets. With an empty list nothing happens, and from is
    // not created either.
    for (const char16_t* name : to)
      Target(from)->GetDependencies()->Add(Target(name)->GetTargetID(), nullptr, false, true);
  }
  String NameOf(const ITargetDependencyPtr& d) const {
    // The target must be in FTargets, since the lookup result is dereferenced directly.
    return FTargets->GetListByTargetID(d->GetTargetID())->GetListName();
  }
  String CircularMessage(const String& name) {
    try {
      TTargetDependencyResolver::ResolveDependenciesFor(Target(name), FTargets);
    } catch (const EDependencyCircularReference& e) {
      return e.Message();
    }
    // Returned when no cycle was raised, so that a missed cycle shows up as a readable mismatch of
    // messages. Other exceptions leave the helper and fail the test.
    return u"(resolved)";
  }

  ITargetCollectionPtr FTargets = std::make_shared<TTargetCollection>();
};

TEST_F(DependencyResolverTest, ATargetOnItsOwnPathIsCircular) {
  const struct {
    // In the message the first name is the target met again and the second the one whose
    // dependency closes the loop. For A to B to C to A, the child A below C equals the root, which
    // gives [A] and [C].
    std::vector<std::pair<const char16_t*, std::vector<const char16_t*>>> edges;
    const char16_t* message;
  } cases[] = {
      {{{u"A", {u"B"}}, {u"B", {u"A"}}}, u"Item [A] and [B] reference each other."},
      {{{u"A", {u"A"}}}, u"Item [A] and [A] reference each other."},
      {{{u"A", {u"B"}}, {u"B", {u"C"}}, {u"C", {u"A"}}}, u"Item [A] and [C] reference each other."},
      // Below the target asked for: B and C loop; A only leads there.
      {{{u"A", {u"B"}}, {u"B", {u"C"}}, {u"C", {u"B"}}}, u"Item [B] and [C] reference each other."},
  };
  for (const auto& c : cases) {
    // Each case needs an empty collection, because edges left from the case before would add
    // cycles of their own.
    FTargets = std::make_shared<TTargetCollection>();
    for (const auto& [from, to] : c.edges) Depend(from, to);
    EXPECT_EQ(CircularMessage(u"A"), c.message);
    EXPECT_TRUE(TTargetDependencyResolver::TargetHasCircularDependencies(Target(u"A"), FTargets)) << ToUtf8(c.message);
  }

  // A disabled dependency is still part of the tree, and of its cycles.
  FTargets = std::make_shared<TTargetCollection>();
  Depend(u"A", {u"B"});
  // The way back to A is disabled and spells its id in lower case, so one check covers both rules:
  // disabled entries count, and ids match in any case.
  Target(u"B")->GetDependencies()->Add(LowerCase(Target(u"A")->GetTargetID()), nullptr, false, false);
  EXPECT_EQ(CircularMessage(u"A"), u"Item [A] and [B] reference each other.");
}

TEST_F(DependencyResolverTest, TheDiamondFlattensChildrenFirstWithEachDependencyObjectOnce) {
  // A depends on B and C, and both depend on D, so D is reached by two paths without any cycle.
  Depend(u"A", {u"B", u"C"});
  Depend(u"B", {u"D"});
  Depend(u"C", {u"D"});
  ITargetDependencyTree tree = TTargetDependencyResolver::ResolveDependenciesFor(Target(u"A"), FTargets);
  EXPECT_EQ(tree->GetData()->GetTargetID(), Target(u"A")->GetTargetID());
  EXPECT_TRUE(tree->GetData()->GetEnabled());

  std::vector<String> names;
  const std::vector<ITargetDependencyPtr> flat = tree->Flattern({TFlatternOption::Unique});
  for (const ITargetDependencyPtr& d : flat) names.push_back(NameOf(d));
  // Children come before the node that needs them, and the root comes last. D appears twice
  // because Unique drops repeated objects, not repeated targets.
  EXPECT_EQ(names, (std::vector<String>{u"D", u"B", u"D", u"C", u"A"}));
  EXPECT_NE(flat[0], flat[2]);  // the two D entries are the dependencies of B and of C
  // The tree holds the very objects of the target's list, not copies.
  EXPECT_EQ(flat[0], Target(u"B")->GetDependencies()->GetItem(0));

  EXPECT_FALSE(TTargetDependencyResolver::TargetHasCircularDependencies(Target(u"A"), FTargets));
  EXPECT_TRUE(TTargetDependencyResolver::TargetIsDependentOf(Target(u"D"), Target(u"A"), FTargets));
  // A target counts as dependent on itself because the root of the tree is part of the search.
  EXPECT_TRUE(TTargetDependencyResolver::TargetIsDependentOf(Target(u"A"), Target(u"A"), FTargets));
  EXPECT_FALSE(TTargetDependencyResolver::TargetIsDependentOf(Target(u"A"), Target(u"D"), FTargets));
  // Without dependencies: the root alone.
  EXPECT_FALSE(TTargetDependencyResolver::ResolveDependenciesFor(Target(u"D"), FTargets)->HasChildren());
}

TEST_F(DependencyResolverTest, AMissingTargetAtAnyDepthIsNotFound) {
  const String missing = u"{0D7E4C3B-2A19-4F08-B6E5-D4C3B2A19F08}";
  // The first round puts the missing id on A itself, the second on B, one level below the target
  // asked for.
  for (const bool deep : {false, true}) {
    FTargets = std::make_shared<TTargetCollection>();
    Target(u"A");
    if (deep) Depend(u"A", {u"B"});
    Target(deep ? u"B" : u"A")->GetDependencies()->Add(missing, nullptr, false, true);
    try {
      TTargetDependencyResolver::ResolveDependenciesFor(Target(u"A"), FTargets);
      // Reached only when no exception was raised; without it a wrongly resolved tree would pass
      // unnoticed.
      ADD_FAILURE() << "resolved";
    } catch (const EDependencyNotFound& e) {
      EXPECT_EQ(e.Message(), u"Target [" + missing + u"] not found in Target Collection provided");
    }
    // A missing target must come out as an error and not be reported as the answer false.
    EXPECT_THROW(TTargetDependencyResolver::TargetHasCircularDependencies(Target(u"A"), FTargets), EDependencyNotFound);
  }
}

TEST(TargetDependencies, ListOperationsKeepOrCopyTheirObjects) {
  RegisterTargetParamValueTypes();
  auto values = CreateTargetParamValueList();
  values->AddParamValue(u"Config", u"Release");
  auto list = std::make_shared<TTargetDependencies>();
  // Reset is true and enabled false, the opposite of both defaults, so a lost or swapped argument
  // fails the checks below.
  list->Add(u"{AAAAAAAA-0000-0000-0000-000000000001}", values, true, false);
  list->Add(u"{bbbbbbbb-0000-0000-0000-000000000002}", nullptr, false, true);
  ITargetDependencyPtr first = list->GetItem(0);
  EXPECT_TRUE(first->GetResetDependencyChain());
  EXPECT_FALSE(first->GetEnabled());
  EXPECT_NE(first->GetParams(), values) << "the values are copied into a list of its own";
  // The lists differ but hold the same value object.
  EXPECT_EQ(first->GetParams()->GetParameterValueItem(0), values->GetParameterValueItem(0));
  // The id was stored in lower case and is searched in upper case.
  EXPECT_EQ(list->IndexOf(u"{BBBBBBBB-0000-0000-0000-000000000002}"), 1);
  EXPECT_EQ(list->IndexOf(u"{CCCCCCCC-0000-0000-0000-000000000003}"), -1);
  // With two entries, 2 is the first index past the end.
  EXPECT_THROW(list->GetItem(2), EListError);

  // The parameter values are the dependency's children.
  std::vector<ISerializablePtr> children;
  first->GetChildren([&](const ISerializablePtr& c) { children.push_back(c); });
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<ITargetParamValue>(children[0])->GetValue(), u"Release");

  ITargetDependenciesPtr clone = list->Clone();
  ASSERT_EQ(clone->GetCount(), 2);
  // Clone makes new dependency objects with equal content, whereas Assign below takes over the
  // existing ones.
  EXPECT_NE(clone->GetItem(0), first);
  EXPECT_EQ(clone->GetItem(0)->GetTargetID(), first->GetTargetID());
  EXPECT_TRUE(clone->GetItem(0)->GetResetDependencyChain());
  EXPECT_FALSE(clone->GetItem(0)->GetEnabled());
  EXPECT_EQ(clone->GetItem(0)->GetParams()->GetCount(), 1);

  // Assign takes the same objects, each once.
  auto twice = std::make_shared<TTargetDependencies>();
  twice->Add(first);
  twice->Add(first);
  clone->Assign(twice);
  ASSERT_EQ(clone->GetCount(), 1);
  EXPECT_EQ(clone->GetItem(0), first);

  // SetParams of a dependency with its own list keeps the values.
  first->SetParams(first->GetParams());
  // Emptying the list before reading it would leave 0 here.
  EXPECT_EQ(first->GetParams()->GetCount(), 1);
  list->Delete(first);
  EXPECT_EQ(list->GetCount(), 1);
}

}  // namespace
}  // namespace ql
