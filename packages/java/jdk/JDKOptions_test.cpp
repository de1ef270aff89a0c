/*
 * These tests check how the JDK list is loaded, saved, searched and discovered. The fixture seeds
 * an options store, loads it into a page of JDK records and builds fake JDK folders under the
 * test's own directory. The load and save test sends a page through the store and reads it back
 * with a second page, so both directions must agree on the value names. The discovery tests look
 * at the found records first, and the registry test then checks what gets written to the store.
 */
#include "packages/java/jdk/JDKOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/appservices/options/TestSupport.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/Registry.h"

namespace ql::javapack {
namespace {

namespace fs = std::filesystem;

class JDKOptionsTest : public testsupport::TOptionsTest {
 protected:
  // Makes a new page on each call, so a second Load after a commit shows what reached the store
  // and not what an earlier page still holds in memory.
  std::shared_ptr<TQLJDKOptions> Load() {
    auto page = std::make_shared<TQLJDKOptions>();
    IQLOptionsReaderPtr reader = NewOptionsReader(ktMachine);
    reader->SetKey(u"JDK", false);
    page->LoadOptions(reader);
    return page;
  }
  // A folder that looks like a JDK home.
  fs::path MakeJDK(const std::string& name, bool withToolsJar = false) {
    const fs::path home = fs::path(dir_) / "jvm" / name;
    fs::create_directories(home / "bin");
    // The folder must exist by now because a file stream creates no directories. An empty file is
    // enough, as the discovery test expects this folder to be found.
    std::ofstream(home / "bin" / "javac") << "";
    if (withToolsJar) {
      fs::create_directories(home / "lib");
      std::ofstream(home / "lib" / "tools.jar") << "";
    }
    return home;
  }
};

TEST_F(JDKOptionsTest, LoadingStopsAtTheFirstGapAndSavingWritesTheListInOrder) {
  // Name1 is left out, so the load takes entry 0 and never reaches Name2. That gives a count of 1,
  // although two names are stored.
  Seed(ktMachine, u"JDK",
       {{u"Name0", u"A"}, {u"Home0", u"/a"}, {u"CompilerType0", u"Jikes"}, {u"IsDefault0", u"0"}, {u"Name2", u"C"}});
  auto page = Load();
  ASSERT_EQ(page->getJDKCount(), 1);
  EXPECT_EQ(page->getJDKInfo(0)->getJDKDir(), u"/a");
  EXPECT_EQ(page->getJDKInfo(1), nullptr);
  EXPECT_EQ(page->getJDKInfo(-1), nullptr);

  page->AddJDK(std::make_shared<TJDKInfo>(u"B", u"/b", u"/b/x.jar", u"Oracle Javac 1.8", true));
  EXPECT_TRUE(page->IsModified());
  IQLOptionsWriterPtr writer = NewOptionsWriter(ktMachine);
  writer->SetKey(u"JDK", true);
  page->SaveOptions(writer);
  writer->Commit();
  // The page now holds two entries, saved under indexes 0 and 1. The old Name2 must be gone, or a
  // later third entry would meet stale values.
  EXPECT_EQ(Raw(ktMachine, u"JDK", u"Name2"), u"<missing>");
  auto again = Load();
  ASSERT_EQ(again->getJDKCount(), 2);
  EXPECT_EQ(again->getJDKInfo(1)->getClassPath(), u"/b/x.jar");
  EXPECT_TRUE(again->getJDKInfo(1)->GetIsDefault());
  EXPECT_EQ(again->getDefaultJDK()->getName(), u"B");
}

TEST_F(JDKOptionsTest, DefaultAndLookupRules) {
  TQLJDKOptions page;
  EXPECT_EQ(page.getDefaultJDK(), nullptr);
  auto a = std::make_shared<TJDKInfo>(u"JDK A", u"/a", u"", u"", false);
  auto b = std::make_shared<TJDKInfo>(u"JDK B", u"/b", u"", u"", false);
  page.AddJDK(a);
  page.AddJDK(b);
  // No default: the first becomes it, and stays marked.
  EXPECT_EQ(page.getDefaultJDK(), a);
  EXPECT_TRUE(a->GetIsDefault());
  page.setDefaultJDK(b);
  EXPECT_FALSE(a->GetIsDefault());
  EXPECT_EQ(page.getDefaultJDK(), b);
  EXPECT_EQ(page.getJDKInfoByName(u"JDK B"), b);
  // Lookup by name is case-sensitive.
  EXPECT_EQ(page.getJDKInfoByName(u"jdk b"), nullptr);
  TStringList names;
  names.Add(u"first");
  page.GetJDKList(names);
  // GetJDKList appends to the list it is given, so "first" stays in front. The quotes come from
  // CommaText, which quotes items that contain spaces.
  EXPECT_EQ(names.CommaText(), u"first,\"JDK A\",\"JDK B\"");
  TJDKInfo copy(*b);
  EXPECT_EQ(copy.getJDKDir(), u"/b");
  EXPECT_TRUE(copy.GetIsDefault());
}

TEST_F(JDKOptionsTest, InstalledJDKsComeOnceEachWithJavaHomeFirst) {
  const fs::path old = MakeJDK("jdk-8", true);
  const fs::path current = MakeJDK("jdk-17");
  fs::create_directories(fs::path(dir_) / "jvm" / "not-a-jdk");
  // Both links lead to jdk-17, so the jvm folder offers that JDK three times, and jdk-8 is also
  // passed as the Java home. Only two results may remain, and not-a-jdk drops out because it has
  // no bin/javac.
  fs::create_directory_symlink(current, fs::path(dir_) / "jvm" / "default-java");
  fs::create_directory_symlink(current, fs::path(dir_) / "jvm" / "jdk-17-link");

  auto found = InstalledJDKs(FromUtf8(old.string()), FromUtf8((fs::path(dir_) / "jvm").string()));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Home, FromUtf8(old.string()));
  EXPECT_EQ(found[0].Name, u"JDK jdk-8");
  EXPECT_EQ(found[0].ClassPath, FromUtf8((old / "lib" / "tools.jar").string()));
  EXPECT_TRUE(found[0].IsDefault);
  // The result carries the real folder's path, not that of a link to it.
  EXPECT_EQ(found[1].Home, FromUtf8(current.string()));
  EXPECT_EQ(found[1].ClassPath, u"");
  EXPECT_FALSE(found[1].IsDefault);
  for (const TFoundJDK& jdk : found) EXPECT_EQ(jdk.CompilerType, u"Oracle Javac 1.8");

  // Without JAVA_HOME the folder's default-java leads.
  found = InstalledJDKs(String(), FromUtf8((fs::path(dir_) / "jvm").string()));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Home, FromUtf8(current.string()));
}

TEST_F(JDKOptionsTest, RegistryJDKsFollowTheRegistryRule) {
  const String key = u"SOFTWARE\\JavaSoft\\Java Development Kit";
  win::TRegistry::SetString(win::HKEY_LOCAL_MACHINE, key, u"CurrentVersion", u"1.8");
  win::TRegistry::SetString(win::HKEY_LOCAL_MACHINE, key + u"\\1.6", u"JavaHome", u"/opt/j6");
  // This version key has no JavaHome value and therefore yields no entry, which leaves two results
  // from three version keys.
  win::TRegistry::SetString(win::HKEY_LOCAL_MACHINE, key + u"\\1.6.0_45", u"Other", u"x");
  // The trailing backslash must not show up in the class path expected below. CurrentVersion names
  // this key, which makes it the default.
  win::TRegistry::SetString(win::HKEY_LOCAL_MACHINE, key + u"\\1.8", u"JavaHome", u"/opt/j8\\");
  const auto found = RegistryJDKs();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Name, u"JDK 1.6");
  // A class path of this platform: '/' inside each entry, ':' between them.
  EXPECT_EQ(found[0].ClassPath, u"/opt/j6/lib/tools.jar:/opt/j6/jre/lib/rt.jar");
  EXPECT_EQ(found[1].ClassPath, u"/opt/j8/lib/tools.jar:/opt/j8/jre/lib/rt.jar");
  EXPECT_EQ(found[0].CompilerType, u"Sun Javac 1.6");
  EXPECT_FALSE(found[0].IsDefault);
  EXPECT_EQ(found[1].CompilerType, u"Sun Javac 1.8");  // names no adapter: the user picks one
  EXPECT_TRUE(found[1].IsDefault);

  // Discovery writes them (installed JDKs follow), and leaves a configured section alone.
  DiscoverJDKs();
  EXPECT_EQ(Raw(ktMachine, u"JDK", u"Name0"), u"JDK 1.6");
  EXPECT_EQ(Raw(ktMachine, u"JDK", u"Name1"), u"JDK 1.8");
  EXPECT_EQ(Raw(ktMachine, u"JDK", u"ClassPath0"), u"/opt/j6/lib/tools.jar:/opt/j6/jre/lib/rt.jar");
  // With a name already stored, the second discovery must keep "Mine" and not put "JDK 1.6" back.
  Seed(ktMachine, u"JDK", {{u"Name0", u"Mine"}});
  DiscoverJDKs();
  EXPECT_EQ(Raw(ktMachine, u"JDK", u"Name0"), u"Mine");
}

}  // namespace
}  // namespace ql::javapack
