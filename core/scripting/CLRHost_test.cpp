// The assembly cache on the hosted runtime (Mono, started by the first test that needs it): keys,
// the search of the private path, the other-version message, unload with its listeners, managed
// exceptions and calls on an object of the test assembly (tests/fixtures/dotnet/TestActions.cs).
#include "core/scripting/CLRHost.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempFolder.h"

namespace ql {
namespace {

// Runs the assembly cache against real files. The fixture copies the test assembly to a path below
// its temporary folder, and a test then opens a cache with that folder as base, asks it for
// assemblies and makes calls on the objects they create. Files must be placed before the cache is
// asked for them, because the search is what is under test. The key test needs neither folder nor
// runtime object, as it calls a static function.
class CLRHostTest : public ::testing::Test {
 protected:
  // The test assembly copied below the cache's application base, under the given file name.
  void Place(const std::string& relative) {
    // The relative path may name folders that do not exist yet, and copy_file does not create
    // them. The file name is free too: the same assembly serves as Other.dll where only the search
    // matters.
    const std::filesystem::path target = folder.Path() / relative;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(std::filesystem::path(QL_TEST_PACKAGES) / "TestActions.dll", target,
                               std::filesystem::copy_options::overwrite_existing);
  }
  String Base() const { return FromUtf8(folder.Path().string()); }

  testsupport::TTempFolder folder;
};

// Counts the calls instead of setting a flag, so that a listener told twice by one unload fails
// the test as well.
struct TUnloadCountingListener : IAppDomainUnloadNotify {
  int Told = 0;
  void NotifyUnloadPending() override { ++Told; }
};

TEST(CLRHostKeys, AFileNameAndItsStemShareAKeyAFullNameIsItsOwn) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"Tools.dll", u"Tools"},
      {u"Tools", u"Tools"},
      {u"/opt/lib/Tools.dll", u"/opt/lib/Tools"},
      {u"/opt/lib.d/Tools", u"/opt/lib.d/Tools"},
      {u"Tools, Version=1.0.0.0, Culture=neutral", u"Tools, Version=1.0.0.0, Culture=neutral"},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(TQLAssemblyCache::AssemblyKey(name), key) << ToUtf8(name);
}

TEST_F(CLRHostTest, AnAssemblyOfThePrivatePathLoadsOnceAndMakesItsClassesByNameWithoutCase) {
  Place("ActionDefs/Assemblies/4.0/TestActions.dll");
  TQLAssemblyCache cache(true, Base());
  const IManagedAssemblyPtr assembly = cache.GetAssembly(u"TestActions.dll");
  ASSERT_NE(assembly, nullptr);
  // Both spellings lead to the key TestActions, and the equal pointer shows that the second
  // request was answered from the cache.
  EXPECT_EQ(cache.GetAssembly(u"TestActions"), assembly);
  // An unknown class gives null, not an exception. The second argument says whether case is
  // ignored: tests.greeter is not found with false but is found with true, and the object then
  // reports the declared spelling, Tests.Greeter.
  EXPECT_EQ(assembly->CreateInstance(u"Tests.NoSuchClass", true), nullptr);
  EXPECT_EQ(assembly->CreateInstance(u"tests.greeter", false), nullptr);
  const IManagedObjectPtr greeter = assembly->CreateInstance(u"tests.greeter", true);
  ASSERT_NE(greeter, nullptr);
  EXPECT_EQ(greeter->GetTypeName(), u"Tests.Greeter");
  EXPECT_TRUE(greeter->Implements(u"ICustomAction"));
  EXPECT_FALSE(greeter->Implements(u"ICustomExecuteAction"));
  EXPECT_EQ(greeter->InvokeMember(u"Shout", Variant(u"hey")).AsString(), u"HEY!");
  // The class's PropertyDefinition attributes, one line per property.
  const IManagedObjectPtr backed = assembly->CreateInstance(u"Tests.Backed", true);
  ASSERT_NE(backed, nullptr);
  // Both lines have ten tab-separated fields. Empty fields keep their tabs, so a field is known by
  // its position.
  EXPECT_EQ(backed->PropertyDefinitions(),
            u"Target\t0\tmoon\tWhere to\t\t\t\t0\t0\t0\nCount\t2\t2\tHow often\tSettings\t\t\t0\t0\t0\n");
}

TEST_F(CLRHostTest, AManagedExceptionCarriesItsTextSourceStackAndInnerException) {
  Place("TestActions.dll");  // the application base itself
  TQLAssemblyCache cache(true, Base());
  const IManagedObjectPtr greeter = cache.GetAssembly(u"TestActions")->CreateInstance(u"Tests.Greeter", false);
  ASSERT_NE(greeter, nullptr);
  try {
    greeter->InvokeMember(u"Fail", Variant(u"boom"));
    FAIL() << "no exception";
  } catch (const ECLRException& e) {
    // rfind with position 0 tests for a prefix. The message goes on after it with the inner
    // exception on a line of its own, which is checked below.
    EXPECT_EQ(e.Message().rfind(u"System.InvalidOperationException: boom", 0), 0u) << ToUtf8(e.Message());
    EXPECT_EQ(e.Source(), u"TestActions");
    EXPECT_NE(e.StackTrace().find(u"Tests.Greeter.Fail"), String::npos) << ToUtf8(e.StackTrace());
    ASSERT_NE(e.Get_InnerException(), nullptr);
    EXPECT_EQ(e.Get_InnerException()->ToString(), u"System.ArgumentException: inner boom");
    EXPECT_NE(e.Message().find(u"\nSystem.ArgumentException: inner boom"), String::npos);
    EXPECT_EQ(e.Clone(u"more").Message(), e.Message() + u" more");
  }
  // A member that does not exist raises the same exception type as managed code that throws.
  EXPECT_THROW(greeter->InvokeMember(u"NoSuchMethod", Variant(u"x")), ECLRException);
}

TEST_F(CLRHostTest, AnAssemblyOnlyBelowOtherVersionsSaysWhichOnes) {
  Place("ActionDefs/Assemblies/2.0/Other.dll");
  Place("ActionDefs/Assemblies/3.5/Other.dll");
  Place("ActionDefs/Assemblies/1.0/Other.dll");  // never named
  TQLAssemblyCache cache(true, Base());
  try {
    cache.GetAssembly(u"Other.dll");
    FAIL() << "loaded";
  } catch (const ECLRException& e) {
    EXPECT_EQ(e.Message(),
              u"File or assembly name Other, or one of its dependencies, was not found. Assembly Other is "
              u"only available under CLR version(s) 2.0, 3.5. To change your CLR version, go to "
              u"Tools->Options->Dot Net Tools->CLR Hosting.");
  }
  try {
    // With no copy below any version folder the message ends after its first sentence, and no
    // version hint follows.
    cache.GetAssembly(u"Nowhere");
    FAIL() << "loaded";
  } catch (const ECLRException& e) {
    EXPECT_EQ(e.Message(), u"File or assembly name Nowhere, or one of its dependencies, was not found.");
  }
}

TEST_F(CLRHostTest, AnUnloadTellsTheListenersAndTheNextUseMakesANewDomainOnlyForACustomDomain) {
  Place("TestActions.dll");
  for (const bool custom : {true, false}) {
    SCOPED_TRACE(custom ? "custom domain" : "default domain");
    TQLAssemblyCache cache(custom, Base());
    TUnloadCountingListener listener, removed;
    cache.AddUnloadNotify(&listener);
    cache.AddUnloadNotify(&removed);
    cache.RemoveUnloadNotify(&removed);
    // By its path: the default domain looks beside the program, not in the case's folder.
    const String file = Base() + u"/TestActions.dll";
    const IManagedAssemblyPtr first = cache.GetAssembly(file);
    const IManagedObjectPtr object = first->CreateInstance(u"Tests.Greeter", false);
    cache.UnloadAppDomain();
    // Only the custom domain is really unloaded, so only there is the listener told. In the
    // default domain the call changes nothing, and the second request returns the first assembly
    // again.
    EXPECT_EQ(listener.Told, custom ? 1 : 0);
    EXPECT_EQ(removed.Told, 0);
    const IManagedAssemblyPtr second = cache.GetAssembly(file);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second != first, custom);
    // An object of an unloaded domain refuses calls rather than touching freed memory.
    if (custom) {
      EXPECT_THROW(object->Implements(u"ICustomAction"), Exception);
    }
    // The cache was given the address of a local that is destroyed before the cache itself, so the
    // listener is taken off while it still exists.
    cache.RemoveUnloadNotify(&listener);
  }
}

}  // namespace
}  // namespace ql
