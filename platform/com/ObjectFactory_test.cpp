// Tests of the named object factories: lookup without case, replacement, failures and
// concurrent use.
#include "platform/com/ObjectFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/com/AutoObject.h"

namespace ql {
namespace {

// A dispatch object with no members: every name and every call is refused. Tag alone tells which
// factory made it.
class TNothing final : public IDispatch {
 public:
  explicit TNothing(int tag) : Tag(tag) {}
  HRESULT GetIDsOfNames(const std::vector<String>&, std::vector<DISPID>&) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, uint16_t, const std::vector<Variant>&, Variant*, TExcepInfo*, unsigned*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  int Tag;
};

// The cast is unchecked, so the object must be non-null and come from a factory that makes
// TNothing.
int TagOf(const std::shared_ptr<IDispatch>& object) { return static_cast<TNothing&>(*object).Tag; }

TEST(ObjectFactoryTest, NamesMatchWithoutCaseAndALaterRegistrationReplaces) {
  TObjectFactory::Register(u"Test.Factory.One", [] { return std::make_shared<TNothing>(1); });
  EXPECT_TRUE(TObjectFactory::IsRegistered(u"test.factory.ONE"));
  EXPECT_EQ(TagOf(CreateObjectByName(u"TEST.FACTORY.ONE")), 1);
  TObjectFactory::Register(u"test.factory.one", [] { return std::make_shared<TNothing>(2); });
  EXPECT_EQ(TagOf(TObjectFactory::Create(u"Test.Factory.One")), 2);
  const std::vector<String> names = TObjectFactory::RegisteredNames();
  // The comparison here is exact, so a count of 1 shows that the replaced entry took the later,
  // lower-case spelling.
  EXPECT_EQ(std::count(names.begin(), names.end(), String(u"test.factory.one")), 1);
  EXPECT_TRUE(TObjectFactory::Unregister(u"Test.Factory.One"));
  EXPECT_FALSE(TObjectFactory::Unregister(u"Test.Factory.One"));
  EXPECT_FALSE(TObjectFactory::IsRegistered(u"Test.Factory.One"));
}

TEST(ObjectFactoryTest, WhatCannotBeMadeFailsWithErrorFourTwentyNineNamingTheClass) {
  // One factory answers null and another throws: the first must end like an unknown name, the
  // second must let its own exception through.
  TObjectFactory::Register(u"Test.Factory.Null", [] { return std::shared_ptr<IDispatch>(); });
  TObjectFactory::Register(u"Test.Factory.Throws",
                           []() -> std::shared_ptr<IDispatch> { throw Exception(u"the factory failed"); });
  for (const char16_t* name : {u"No.Such.Class", u"Test.Factory.Null"}) {
    try {
      CreateObjectByName(name);
      ADD_FAILURE() << "no error for " << ToUtf8(name);
    } catch (const EOleSysError& e) {
      EXPECT_EQ(ScriptErrorNumber(e.ErrorCode()), 429);
      EXPECT_EQ(e.Message(), u"ActiveX component can't create object: '" + String(name) + u"'");
    }
  }
  try {
    CreateObjectByName(u"Test.Factory.Throws");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"the factory failed");
  }
  EXPECT_THROW(TObjectFactory::Register(u"", [] { return std::make_shared<TNothing>(0); }), EArgumentException);
  EXPECT_THROW(TObjectFactory::Register(u"Test.Factory.Empty", nullptr), EArgumentException);
  // The table lives as long as the process, so names left behind would still be found by later
  // tests.
  TObjectFactory::Unregister(u"Test.Factory.Null");
  TObjectFactory::Unregister(u"Test.Factory.Throws");
}

TEST(ObjectFactoryTest, RegistrationAndCreationMayRunOnManyThreadsAtOnce) {
  std::atomic<int> made{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &made] {
      // Each thread owns one name, so Create must find the factory that the same thread registered
      // just before, with tag i.
      const String name = u"Test.Factory.Thread" + FromUtf8(std::to_string(t));
      for (int i = 0; i < 200; ++i) {
        TObjectFactory::Register(name, [i] { return std::make_shared<TNothing>(i); });
        if (TagOf(TObjectFactory::Create(name)) == i) ++made;
        // Reads an entry that thread 0 keeps replacing, to mix shared locking with exclusive
        // locking; the result does not matter.
        TObjectFactory::IsRegistered(u"Test.Factory.Thread0");
      }
      TObjectFactory::Unregister(name);
    });
  for (std::thread& t : threads) t.join();
  // Four threads with 200 rounds each give 800 matches only if no round lost or mixed up a
  // registration.
  EXPECT_EQ(made.load(), 800);
}

}  // namespace
}  // namespace ql
