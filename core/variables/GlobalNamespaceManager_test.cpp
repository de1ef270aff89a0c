// Tests of the global namespaces: what the environment capture keeps, the system variables with
// their values and types, the reloads, the singleton, and the protected and reserved names.
#include "core/variables/GlobalNamespaceManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/appservices/ioc/IoC.h"
#include "core/foundation/OSInfo.h"
#include "core/foundation/WindowsUtils.h"
#include "core/variables/TestSupport.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/ShellFolders.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

// Keeps the namespace's own order, so comparing two results checks order and number as well as the
// names.
std::vector<String> Names(const IVariableNameSpacePtr& ns) {
  std::vector<String> names;
  for (const auto& v : ns->Variables()) names.push_back(v->GetName());
  return names;
}

class GlobalNamespaceManagerTest : public ::testing::Test {
 protected:
  // The manager resolves its namespaces from the container while it is constructed, so the types
  // must be registered before a test body creates one.
  void SetUp() override { vartest::EnsureVariableTypes(); }
  testsupport::TEnvironmentOverride env;
};

TEST_F(GlobalNamespaceManagerTest, EnvironmentKeepsNamedEntriesOnly) {
  // Both names are removed first because the manager writes its entries to the process
  // environment; the value of Path read at the end can then come only from the list below.
  env.Unset("Path");
  env.Unset("QL_GNS_PAIR");
  // Of the six entries, the empty one, the blank one and "=::=::\" are dropped at capture. Three
  // remain as start values, and "=C:=C:\work" is then skipped for its empty name, which leaves two
  // variables.
  TGlobalVariablesNamespaceManager manager(
      {u"Path=/opt/tools:/usr/bin", u"=C:=C:\\work", u"", u"   ", u"=::=::\\", u"QL_GNS_PAIR=a=b"});
  const IVariableNameSpacePtr ns = manager.GetEnvironmentVariableNamespace();
  EXPECT_EQ(Names(ns), (std::vector<String>{u"Path", u"QL_GNS_PAIR"}));
  EXPECT_EQ(manager.EnvironmentStartValues(),
            (std::vector<String>{u"Path=/opt/tools:/usr/bin", u"=C:=C:\\work", u"QL_GNS_PAIR=a=b"}));
  EXPECT_EQ(ns->GetName(), u"Environment");
  EXPECT_EQ(ns->GetNameSpaceScope(), vtEnvironment);
  EXPECT_EQ(ns->GetParentNamespace(), nullptr);
  // Asks for "path" although the entry is spelled "Path", so this also relies on lookup ignoring
  // case.
  const IVariablePtr path = ns->GetVariable(u"path");
  EXPECT_EQ(path->GetGroupName(), u"Environment");
  EXPECT_EQ(path->GetVariableType(), btString);
  // The second '=' stays in the value.
  EXPECT_EQ(ns->GetVariable(u"QL_GNS_PAIR")->GetAsString(), u"a=b");
  // The captured values are written to the process environment.
  EXPECT_EQ(TEnvironment::GetValue(u"Path"), u"/opt/tools:/usr/bin");
}

TEST_F(GlobalNamespaceManagerTest, ReloadEnvironmentRestoresTheCapturedValues) {
  // Must be set before the manager is created, because that is when the start values are captured.
  env.Set("QL_GNS_CAPTURED", "one");
  TGlobalVariablesNamespaceManager manager;
  const IVariableNameSpacePtr global = manager.GetEnvironmentVariableNamespace();
  ASSERT_TRUE(global->ContainsVariable(u"QL_GNS_CAPTURED"));

  // Changes the process directly, bypassing the namespace. The global variable then shows "two",
  // so a reload has to write the process environment back as well as rebuild the variables.
  TEnvironment::Set(u"QL_GNS_CAPTURED", u"two");
  EXPECT_EQ(global->GetVariable(u"QL_GNS_CAPTURED")->GetAsString(), u"two");  // read from the process

  auto target = vartest::NewNamespace(u"Environment", vtEnvironment);
  // A variable that is not among the start values; it must be gone after the reload, which shows
  // that the target is cleared and not merely added to.
  target->AddVariable(u"QL_GNS_STALE", u"", btString, u"", u"", false, false, false, u"", u"");
  manager.ReloadEnvironmentVariables(target);
  EXPECT_FALSE(target->ContainsVariable(u"QL_GNS_STALE"));
  EXPECT_EQ(TEnvironment::GetValue(u"QL_GNS_CAPTURED"), u"one");
  const IVariablePtr copy = target->GetVariable(u"QL_GNS_CAPTURED");
  ASSERT_NE(copy, nullptr);
  // Compares pointers: the target must hold a clone, not share the global variable.
  EXPECT_NE(copy, global->GetVariable(u"QL_GNS_CAPTURED"));
  EXPECT_EQ(copy->GetAsString(), u"one");
  EXPECT_EQ(target->GetCount(), global->GetCount());
}

TEST_F(GlobalNamespaceManagerTest, SystemVariablesHoldTheirValuesAndTypes) {
  // The explicit empty vector selects the constructor that takes entries. Bare braces would call
  // the default constructor and capture the real environment.
  TGlobalVariablesNamespaceManager manager{std::vector<String>()};
  const IVariableNameSpacePtr ns = manager.GetSystemVariableNamespace();
  EXPECT_EQ(ns->GetName(), u"Application");
  EXPECT_EQ(ns->GetNameSpaceScope(), vtSystem);
  EXPECT_EQ(ns->GetParentNamespace(), nullptr);

  std::error_code ec;
  // The expected directory is obtained independently through the standard library. The error_code
  // overload reports failure without throwing.
  const String startingDir = FromUtf8(std::filesystem::current_path(ec).string());
  // Each row's text is checked as both the current value and the default, and varType is the type
  // of the Variant the value is read as.
  struct Case {
    const char16_t* name;
    String text;
    uint16_t varType;
  } cases[] = {
      {u"SYSDIR", u"/usr/bin", varUString},
      {u"DOSCMD", u"/bin/sh", varUString},
      {u"DOSCMDSWITCH", u"-c", varUString},
      {u"IS64BITOS", TOSInfo::IsWOW64() ? u"True" : u"False", varBoolean},
      {u"PROGRAMFILESX64", u"/usr", varUString},
      {u"PROGRAMFILESX86", ns->GetVariable(u"PROGRAMFILESX86")->GetAsString(), varUString},
      {u"ISINCLUDEDPROJECT", u"False", varBoolean},
      {u"QLCALLINGPROJECT", u"", varUString},
      {u"QLCALLINGTARGETID", u"", varUString},
      {u"ISAUTOBUILD", u"False", varBoolean},
      {u"ISCONSOLEBUILD", u"False", varBoolean},
      {u"ISINTERACTIVEBUILD", u"True", varBoolean},
      {u"QLBUILDTYPE", u"0", varInteger},
      {u"QLDIR", win::GetExecutableFolder() + u"/", varUString},
      {u"QLPROJECTDIR", u"", varUString},
      {u"QLPROJECTEXT", u"", varUString},
      {u"QLPROJECT", u"", varUString},
      {u"QLIGNOREDERRORS", u"0", varInteger},
      {u"QLERRORCOUNT", u"0", varInteger},
      {u"QLIGNOREDBUILDERRORS", u"0", varInteger},
      {u"QLBUILDERRORS", u"0", varInteger},
      {u"QLPROJECTFILE", u"", varUString},
      {u"QLPROJECTFILENAME", u"", varUString},
      {u"QLISELEVATED", TWindowsUtils::IsElevated() ? u"-1" : u"0", varInteger},
      {u"QLSTARTINGDIR", startingDir, varUString},
      {u"QLVERSION", u"8.0.0.0", varUString},
  };
  // Ties the table to the namespace: a system variable added without a row here, or a missing
  // SYSDIR, fails the count.
  EXPECT_EQ(ns->GetCount(), static_cast<int>(std::size(cases)));
  for (const Case& c : cases) {
    // Adds the variable's name to any failure message, since all rows share the same checks.
    SCOPED_TRACE(ToUtf8(c.name));
    const IVariablePtr v = ns->GetVariable(c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetAsString(), c.text);
    EXPECT_EQ(v->GetDefaultValue(), c.text);
    // Two types are checked: the Variant takes the type its text suggests, such as varInteger for
    // "0", while the declared type on the next line remains btVariant for each row.
    EXPECT_EQ(v->GetAsVariant().VarType(), c.varType);
    EXPECT_EQ(v->GetVariableType(), btVariant);
    EXPECT_EQ(v->GetVariableScope(), vtSystem);
    // SYSDIR is the one variable added with a group; the rest have an empty one.
    EXPECT_EQ(v->GetGroupName(), SameText(c.name, u"SYSDIR") ? u"System" : u"");
  }
  // The install prefix depends on the build, so its row in the table takes the expected text from
  // the variable itself. This line adds that it is an absolute path.
  EXPECT_TRUE(StartsStr(u"/", ns->GetVariable(u"PROGRAMFILESX86")->GetAsString()));
  EXPECT_EQ(ns->GetVariable(u"SYSDIR")->GetComment(), uR"(The Windows System Directory, eg. "D:\WINNT\System32")");
  EXPECT_EQ(ns->GetVariable(u"ISINCLUDEDPROJECT")->GetComment(),
            u"Boolean - True if the current project is being run as a child project via the \"Include Quillon "
            u"Project\" action");
  EXPECT_EQ(ns->GetVariable(u"QLVERSION")->GetComment(), u"The version of Quillon this project is running under");
}

TEST_F(GlobalNamespaceManagerTest, ReloadSystemVariablesReplacesWithClones) {
  TGlobalVariablesNamespaceManager manager{std::vector<String>()};
  const IVariableNameSpacePtr global = manager.GetSystemVariableNamespace();
  auto target = vartest::NewNamespace(u"Application", vtSystem);
  target->AddSystemVariable(u"QL_GNS_STALE", u"1", u"");
  manager.ReloadSystemVariables(target);
  // Equal lists show that QL_GNS_STALE was removed and that the clones keep the global order.
  EXPECT_EQ(Names(target), Names(global));
  // Writing 3 to the clone must leave the global variable at its initial "0"; a shared object
  // would show 3 in both places.
  target->SetVariableValue(u"QLBUILDERRORS", Variant(3));
  EXPECT_EQ(global->GetVariable(u"QLBUILDERRORS")->GetAsString(), u"0");
  EXPECT_EQ(target->GetVariable(u"QLBUILDERRORS")->GetAsString(), u"3");
}

TEST_F(GlobalNamespaceManagerTest, ServiceIsOneManagerCreatedOnFirstUse) {
  env.Set("QL_GNS_LATE", "late");
  // A manager made earlier in the process would hold an environment captured without QL_GNS_LATE.
  // Dropping it makes the next Service call create one, after the variable has been set.
  TCoreIoC::ReleaseSingleton<IGlobalVariableNameSpaceManager>();
  const IGlobalVariableNameSpaceManagerPtr manager = TCoreGlobalVariableNamespaceManager::Service();
  // Compares pointers, so the second call must return the same manager and not a new equal one.
  EXPECT_EQ(TCoreGlobalVariableNamespaceManager::Service(), manager);
  EXPECT_TRUE(manager->GetEnvironmentVariableNamespace()->ContainsVariable(u"QL_GNS_LATE"));
  // Later users get a manager that captures the environment without this test's change.
  TCoreIoC::ReleaseSingleton<IGlobalVariableNameSpaceManager>();
}

TEST(GlobalNamespaceNames, ProtectedAndReservedWords) {
  // The rows mix upper and lower case to cover the caseless comparison. They also include built-in
  // variables that are not protected, the near miss "QLDIRX", an ordinary word and the empty name.
  // In this table no name is both protected and reserved.
  struct Case {
    const char16_t* name;
    bool isProtected;
    bool isReserved;
  } cases[] = {
      {u"qlerrorcount", true, false},
      {u"QLBUILDTYPE", true, false},
      {u"QlDir", true, false},
      {u"QLPROJECTDIR", true, false},
      {u"QLPROJECT", true, false},
      {u"QLPROJECTFILE", true, false},
      {u"QLPROJECTFILENAME", true, false},
      {u"QLIGNOREDERRORS", true, false},
      {u"QLPROJECTEXT", true, false},
      {u"QLBUILDERRORS", true, false},
      {u"QLIGNOREDBUILDERRORS", true, false},
      {u"SYSDIR", false, false},
      {u"QLVERSION", false, false},
      {u"QLCALLINGPROJECT", false, false},
      {u"QLDIRX", false, false},
      {u"project", false, true},
      {u"ENVIRONMENT", false, true},
      {u"Application", false, true},
      {u"local", false, true},
      {u"User", false, false},
      {u"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    EXPECT_EQ(IsProtectedVariable(c.name), c.isProtected);
    EXPECT_EQ(IsReservedWord(c.name), c.isReserved);
  }
}

}  // namespace
}  // namespace ql
