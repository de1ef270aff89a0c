/*
 * Checks how the option page for the help compiler fills its program paths and when it marks
 * itself modified. Tests seed the machine options or the current user's registry, have the fixture
 * load a fresh page from the HM3 key, then look at the result. Stored entries win over registry
 * values. The last test carries an edit through the frame and the page's setters to a writer and
 * back into the store.
 */
#include "packages/helpauthoring/options/HM3Options.h"

#include <gtest/gtest.h>

#include "core/appservices/options/TestSupport.h"
#include "platform/win/Registry.h"

namespace ql::helpauthpack {
namespace {

class HM3OptionsTest : public testsupport::TOptionsTest {
 protected:
  std::shared_ptr<TQLHM3Options> Load() {
    auto page = std::make_shared<TQLHM3Options>();
    IQLOptionsReaderPtr reader = NewOptionsReader(ktMachine);
    reader->SetKey(u"HM3", false);
    page->LoadOptions(reader);
    return page;
  }
  static void SetUserValue(const String& key, const String& name, const String& value) {
    win::TRegistry::SetString(win::HKEY_CURRENT_USER, key, name, value);
  }
};

TEST_F(HM3OptionsTest, NothingStoredAndNothingInTheRegistry) {
  auto page = Load();
  for (int major = 3; major <= 10; ++major) EXPECT_EQ(page->Location(major), u"") << major;
  EXPECT_FALSE(page->IsModified());
  EXPECT_EQ(page->GetParametersCodePage(), 65001);
}

// The registry leads to a path in different ways: versions 4 and 10 name the program itself, under
// different value names, while version 6 only names the image editor, whose folder is combined
// with HelpMan.exe.
TEST_F(HM3OptionsTest, RegistryProbesFillEmptyEntries) {
  SetUserValue(u"Software\\ECSOFTWARE\\Help & Manual 4", u"AppPath", u"C:\\HM4\\HelpMan.exe");
  SetUserValue(u"Software\\ECSOFTWARE\\Help & Manual 6", u"DefaultImageEditor", u"C:\\Tools\\HM6\\ImageEd.exe");
  SetUserValue(u"Software\\ECSOFTWARE\\Help+Manual 10", u"APP", u"C:\\HM10\\HelpMan.exe");
  Seed(ktMachine, u"HM3", {{u"HM9Location", u"/stored/9"}});
  auto page = Load();
  EXPECT_EQ(page->Location(4), u"C:\\HM4\\HelpMan.exe");
  EXPECT_EQ(page->Location(6), u"C:\\Tools\\HM6\\HelpMan.exe");
  EXPECT_EQ(page->Location(9), u"/stored/9");
  EXPECT_EQ(page->Location(10), u"C:\\HM10\\HelpMan.exe");
  EXPECT_TRUE(page->IsModified());  // versions 3 to 6 go through the setter

  // The registry values set above are still there, so the stored path for version 4 shows that a
  // filled entry is not replaced.
  Seed(ktMachine, u"HM3", {{u"HM4Location", u"/stored/4"}, {u"HM6Location", u"/stored/6"}});
  page = Load();
  EXPECT_EQ(page->Location(4), u"/stored/4");
  EXPECT_EQ(page->Location(10), u"C:\\HM10\\HelpMan.exe");
  EXPECT_FALSE(page->IsModified());  // only version 10 was probed, without the mark
  EXPECT_EQ(page->LocationOf(hm53), page->Location(5));
  EXPECT_EQ(page->LocationOf(hm10), page->Location(10));
}

TEST_F(HM3OptionsTest, EqualValuesLeaveTheMarkAndTheFrameWritesThroughTheSetters) {
  Seed(ktMachine, u"HM3", {{u"HM3Location", u"/a"}, {u"HM5Location", u"/b"}});
  auto page = Load();
  TQLHM3OptFrame frame;
  frame.ReadOptions(*page);
  frame.WriteOptions(*page);
  EXPECT_FALSE(page->IsModified());
  // Edits starts at version 3, so index 2 is version 5; BrowseFolder below takes the version
  // number itself.
  frame.Edits[2]->SetText(u"/c/HelpMan.exe");
  frame.WriteOptions(*page);
  EXPECT_TRUE(page->IsModified());
  EXPECT_EQ(page->GetHM5Location(), u"/c/HelpMan.exe");
  EXPECT_EQ(frame.BrowseFolder(5), u"/c/");

  IQLOptionsWriterPtr writer = NewOptionsWriter(ktMachine);
  writer->SetKey(u"HM3", true);
  page->SaveOptions(writer);
  writer->Commit();
  EXPECT_EQ(Raw(ktMachine, u"HM3", u"HM5Location"), u"/c/HelpMan.exe");
  EXPECT_EQ(Raw(ktMachine, u"HM3", u"HM10Location"), u"");
}

}  // namespace
}  // namespace ql::helpauthpack
