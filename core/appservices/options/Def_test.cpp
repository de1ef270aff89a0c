/*
 * Tests the options service from registration through loading and saving to script access, with
 * real INI files written into a test directory. Small user and machine pages are registered with
 * the service; OptionsList() then builds live pages that read seeded sections, and SaveOptions
 * writes them back for the tests to read raw. The global gFailingPage lets one page throw in the
 * middle of its save, which shows what reaches the file and which pages are still saved. Several
 * expectations rest on registration order, since it fixes the index of a page and its place in the
 * error text.
 */
#include "core/appservices/options/Def.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/appservices/options/Crypto.h"
#include "core/appservices/options/General.h"
#include "core/appservices/options/SettingHint.h"
#include "core/appservices/options/TestSupport.h"
#include "core/foundation/Utils.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "platform/com/Dispatch.h"

namespace ql {

// The name of the page whose save fails half-way; empty for none.
String gFailingPage;

// Base of the test pages, with the kind of INI file as template argument. FValue is public so that
// a test can change it without a setter, as an unsaved edit.
template <TQLOptionType Type>
class TTestPage : public TQLOptionsObject {
 public:
  TQLOptionType GetOptionType() const override { return Type; }
  static String GetCategory() { return u"Test"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override {
    TQLOptionsObject::LoadOptions(reader);
    // A missing key loads as "none", so a later save writes "none" and thereby proves that the
    // page was written.
    FValue = reader->ReadString(u"Value", u"none");
  }
  void SaveOptions(const IQLOptionsWriterPtr& writer) override {
    TQLOptionsObject::SaveOptions(writer);
    writer->WriteString(u"Value", FValue);
    // Thrown between the two writes, so the writer has "Value" but not "After" when the save
    // fails. An empty gFailingPage matches no page, as each test page has a name.
    if (GetOptionsName() == gFailingPage) throw Exception(u"cannot save " + GetOptionsName());
    writer->WriteString(u"After", u"yes");
  }
  String FValue;
};

class TUserPage final : public TTestPage<ktUser> {
  QL_CLASS(TUserPage)
 public:
  static String GetName() { return u"User Page"; }
  String GetOptionKey() const override { return u"TestUser"; }
  // Names a second section to fall back on; the tests for old sections seed it.
  String GetOldVersionOptionKey() const override { return u"TestUserOld"; }
  TQLOptionsObjectClassRef GetClass() const override { return OptionsClassOf<TUserPage>(); }
};
// The parent named here is TQLOptionsObject and not the template, which has no QL_CLASS of its
// own. The empty body gives scripts no properties.
QL_DEFINE_CLASS(TUserPage, TQLOptionsObject) {}

class TMachinePage final : public TTestPage<ktMachine> {
  QL_CLASS(TMachinePage)
 public:
  static String GetName() { return u"Machine Page"; }
  String GetOptionKey() const override { return u"TestMachine"; }
  TQLOptionsObjectClassRef GetClass() const override { return OptionsClassOf<TMachinePage>(); }
};
QL_DEFINE_CLASS(TMachinePage, TQLOptionsObject) {}

// A second page in the machine INI, needed to show that an error lists more than one page and that
// a failing page stops those behind it.
class TOtherMachinePage final : public TTestPage<ktMachine> {
  QL_CLASS(TOtherMachinePage)
 public:
  static String GetName() { return u"Other Machine Page"; }
  String GetOptionKey() const override { return u"TestMachine2"; }
  TQLOptionsObjectClassRef GetClass() const override { return OptionsClassOf<TOtherMachinePage>(); }
};
QL_DEFINE_CLASS(TOtherMachinePage, TQLOptionsObject) {}

// Adds nothing to TFrame but a class info of its own, so that two page classes can be told apart.
class TTestFrame final : public TFrame {
  QL_CLASS(TTestFrame)
};
QL_DEFINE_CLASS(TTestFrame, TFrame) {}

namespace {

class OptionsListTest : public testsupport::TOptionsTest {
 protected:
  void SetUp() override {
    TOptionsTest::SetUp();
    // Asked once per process: while the machine INI is missing, so that it stays unwritable.
    IsQuillonINIWritable();
    // The name is a global and outlives a test; left set, it would make the same page fail in the
    // next one.
    gFailingPage.clear();
  }
  void TearDown() override {
    gFailingPage.clear();
    TOptionsTest::TearDown();
  }
  // The order matters: user page at index 0, machine page at 1, other machine page at 2. The
  // expected error texts and GetItem(1) depend on it.
  static void RegisterTestPages() {
    OptionsService()->RegisterOptionsClass(OptionsClassOf<TUserPage>(), u"");
    OptionsService()->RegisterOptionsClass(OptionsClassOf<TMachinePage>(), u"");
    OptionsService()->RegisterOptionsClass(OptionsClassOf<TOtherMachinePage>(), u"");
  }
  static String SaveFailure(bool force) {
    try {
      OptionsList()->SaveOptions(force, false);
    } catch (const Exception& e) {
      return e.Message();
    }
    return u"<none>";
  }
};

// The key is category, backslash and name. The second registration finds it taken and is dropped
// whole, so the bitmap stays "BMP" and does not become "OTHER".
TEST_F(OptionsListTest, RegistrationKeepsOneEntryPerKeyAndALateOneJoinsTheLiveList) {
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TUserPage>(), u"BMP");
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TUserPage>(), u"OTHER");
  ASSERT_EQ(OptionsDef()->GetOptionInfoCount(), 1);
  TOptionInfoPtr info = OptionsDef()->GetOptionInfo(0);
  EXPECT_EQ(info->Name, u"Test\\User Page");
  EXPECT_EQ(info->Bitmap, u"BMP");
  EXPECT_EQ(OptionsDef()->GetOptionInfo(1), nullptr);

  // The first call builds the list and the next must return the same object. An entry can also be
  // found back from its live page.
  IQLOptionsListPtr first = OptionsList();
  EXPECT_EQ(first->GetCount(), 1);
  EXPECT_EQ(OptionsList(), first);
  EXPECT_EQ(OptionsDef()->FindOptionInfo(first->GetItem(0)), info);
  // Lower case still finds the page, as keys ignore ASCII case. Category and name must both fit:
  // one right half is not enough.
  EXPECT_EQ(OptionsService()->GetOptionsObject(u"test", u"user page"), first->GetItem(0));
  EXPECT_EQ(OptionsService()->GetOptionsObject(u"Test", u"Nothing"), nullptr);
  EXPECT_EQ(OptionsService()->GetOptionsObject(u"Nothing", u"User Page"), nullptr);

  // A registration after the list was built (a package opened on demand): the pages there keep
  // their objects and an unsaved change; the new page joins them, loaded from its INI.
  const IQLOptionsObjectPtr userPage = first->GetItem(0);
  dynamic_cast<TUserPage&>(*userPage->GetImplementation()).FValue = u"unsaved";
  // Seeded before the registration, so that the value is in the file by the time the new page is
  // loaded.
  Seed(ktMachine, u"TestMachine", {{u"Value", u"stored"}});
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TMachinePage>(), u"");
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TMachinePage>(), u"");  // again: nothing changes
  IQLOptionsListPtr second = OptionsList();
  EXPECT_EQ(second, first);
  ASSERT_EQ(second->GetCount(), 2);
  EXPECT_EQ(second->GetItem(0), userPage);
  EXPECT_EQ(dynamic_cast<TUserPage&>(*userPage->GetImplementation()).FValue, u"unsaved");
  EXPECT_EQ(dynamic_cast<TMachinePage&>(*second->GetItem(1)->GetImplementation()).FValue, u"stored");
  EXPECT_EQ(OptionsService()->GetOptionsObject(u"Test", u"Machine Page"), second->GetItem(1));
}

// The hint names the INI file the page is kept in; off, or for an unknown page, the message stays as it is.
TEST_F(OptionsListTest, SettingHintNamesTheIniSectionAndKey) {
  RegisterTestPages();
  const String message = u"Path not set, please check Tools->Options";
  // Hints are off at this point, so even a registered page leaves the message as it is.
  EXPECT_EQ(WithOptionSettingHint<TMachinePage>(message, u"Value"), message);
  SetOptionSettingHintsShown(true);
  const String machine = WithOptionSettingHint<TMachinePage>(message, u"Value");
  const String user = WithOptionSettingHint<TUserPage>(message, u"Value");
  const String unknown = WithOptionSettingHint(message, u"Test", u"No Such Page", u"Value");
  // Turned off again before the checks, because the switch is set by a free function and this
  // fixture's own SetUp and TearDown do not reset it.
  SetOptionSettingHintsShown(false);
  EXPECT_EQ(machine, message + u" -- set it in " + GetProductIniFileName() + u", section [TestMachine], key Value");
  EXPECT_EQ(user, message + u" -- set it in " + GetProductUserIniFileName() + u", section [TestUser], key Value");
  EXPECT_EQ(unknown, message);
}

// Page classes can be added through the option class or through its live page, and both reach the
// same entry in call order. The machine page was never registered, so its call is ignored and
// creates no entry: the count stays 1.
TEST_F(OptionsListTest, PageClassesAppendToTheirEntry) {
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TUserPage>(), u"");
  OptionsService()->RegisterOptionPages(OptionsClassOf<TUserPage>(), {&TFrame::StaticClassInfo()});
  OptionsService()->RegisterOptionPages(OptionsList()->GetItem(0), {&TTestFrame::StaticClassInfo()});
  OptionsService()->RegisterOptionPages(OptionsClassOf<TMachinePage>(), {&TTestFrame::StaticClassInfo()});
  EXPECT_EQ(OptionsDef()->GetOptionInfo(0)->PageClasses,
            (TFrameClasses{&TFrame::StaticClassInfo(), &TTestFrame::StaticClassInfo()}));
  EXPECT_EQ(OptionsDef()->GetOptionInfoCount(), 1);
}

// With only the old section in the file, the page loads from it and reports an upgrade. The save
// writes "old" under TestUser and removes TestUserOld, so the next load no longer needs the
// fallback.
TEST_F(OptionsListTest, OldSectionLoadsAndMovesOnSave) {
  Seed(ktUser, u"TestUserOld", {{u"Value", u"old"}});
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TUserPage>(), u"");
  IQLOptionsObjectPtr page = OptionsList()->GetItem(0);
  EXPECT_TRUE(page->GetWasUpgraded());
  EXPECT_EQ(dynamic_cast<TUserPage&>(*page->GetImplementation()).FValue, u"old");

  OptionsList()->SaveOptions(false, false);
  EXPECT_FALSE(HasSection(ktUser, u"TestUserOld"));
  EXPECT_EQ(Raw(ktUser, u"TestUser", u"Value"), u"old");
}

// When both sections exist the old one is not consulted, and the page does not count as upgraded.
TEST_F(OptionsListTest, NewSectionWinsOverOldOne) {
  Seed(ktUser, u"TestUserOld", {{u"Value", u"old"}});
  Seed(ktUser, u"TestUser", {{u"Value", u"new"}});
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TUserPage>(), u"");
  IQLOptionsObjectPtr page = OptionsList()->GetItem(0);
  EXPECT_FALSE(page->GetWasUpgraded());
  EXPECT_EQ(dynamic_cast<TUserPage&>(*page->GetImplementation()).FValue, u"new");
}

// Without force, a machine INI held to be unwritable blocks its pages, and the error names both.
// The user page is saved all the same, and the machine file is not even created. With force the
// same pages are written and nothing is raised. The unforced save has to come first, as the forced
// one creates the file.
TEST_F(OptionsListTest, MachineIniNotWritableListsEveryMachinePage) {
  ASSERT_FALSE(IsQuillonINIWritable());
  RegisterTestPages();
  EXPECT_EQ(SaveFailure(false),
            u"\r\nThe following options could not be saved: "
            u"\r\nMachine Page (failed writing to Quillon INI)"
            u"\r\nOther Machine Page (failed writing to Quillon INI)");
  EXPECT_EQ(Raw(ktUser, u"TestUser", u"Value"), u"none");
  EXPECT_FALSE(HasSection(ktMachine, u"TestMachine"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/machine/Quillon8.ini"));

  EXPECT_EQ(SaveFailure(true), u"<none>");
  EXPECT_EQ(Raw(ktMachine, u"TestMachine", u"Value"), u"none");
  EXPECT_EQ(Raw(ktMachine, u"TestMachine2", u"Value"), u"none");
}

TEST_F(OptionsListTest, FailingUserPageIsListedAndTheOthersSaved) {
  ASSERT_FALSE(IsQuillonINIWritable());
  RegisterTestPages();
  gFailingPage = u"User Page";
  // With force nothing is raised, and the machine pages are saved although a user page failed.
  EXPECT_EQ(SaveFailure(true), u"<none>");
  // "none" is the load default written back, so the machine page was saved after the user page had
  // failed.
  EXPECT_EQ(Raw(ktMachine, u"TestMachine", u"Value"), u"none");
  // The machine pages are refused again although the forced save has just written them: the answer
  // about writability was settled in SetUp. The user page comes first in the text and names the
  // user INI.
  EXPECT_EQ(SaveFailure(false),
            u"\r\nThe following options could not be saved: "
            u"\r\nUser Page (failed writing to Quillon User INI)"
            u"\r\nMachine Page (failed writing to Quillon INI)"
            u"\r\nOther Machine Page (failed writing to Quillon INI)");
}

// A machine page that fails under force raises its own message, not the collected list. "changed"
// had already gone to the writer when the exception came, yet the file still holds "old" for both
// keys, so no half-written section is left.
TEST_F(OptionsListTest, FailingMachinePageKeepsItsOldSection) {
  Seed(ktMachine, u"TestMachine", {{u"Value", u"old"}, {u"After", u"old"}});
  RegisterTestPages();
  dynamic_cast<TMachinePage&>(*OptionsList()->GetItem(1)->GetImplementation()).FValue = u"changed";
  gFailingPage = u"Machine Page";
  EXPECT_EQ(SaveFailure(true), u"cannot save Machine Page");
  EXPECT_EQ(Raw(ktMachine, u"TestMachine", u"Value"), u"old");
  EXPECT_EQ(Raw(ktMachine, u"TestMachine", u"After"), u"old");
  // The pages after it are not saved.
  EXPECT_FALSE(HasSection(ktMachine, u"TestMachine2"));
}

// No page is registered, which shows that the stamp does not depend on one. Force is needed
// because the machine INI counts as unwritable here.
TEST_F(OptionsListTest, VersionStampGoesToTheMachineIni) {
  OptionsList()->SaveOptions(true, true);
  EXPECT_EQ(Raw(ktMachine, u"Quillon", u"QLVersion"), u"7.0.0.2101");
}

// Checks the bytes on disk, not values read back through the INI code.
TEST_F(OptionsListTest, BuiltInPagesAndTheStampReachTheFiles) {
  RegisterGeneralOptions();
  RegisterOptionsCrypto();
  OptionsList()->SaveOptions(true, true);
  auto text = [](const String& file) {
    // Binary mode keeps the CR LF pairs as they are; text mode could turn them into LF on Windows
    // and the searches below would fail.
    std::ifstream in(ToUtf8(file), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  const std::string user = text(GetProductUserIniFileName());
  // A result of 0 from rfind with start 0 means that the text begins with the pattern: a UTF-8
  // byte order mark directly followed by the first section.
  EXPECT_EQ(user.rfind("\xEF\xBB\xBF[", 0), 0u) << user;
  for (const char* section : {"[Variables]\r\n", "[Validation]\r\n", "[Scripting]\r\n", "[Quillon\\Encryption]\r\n"})
    EXPECT_NE(user.find(section), std::string::npos) << section << "\n" << user;
  EXPECT_NE(text(GetProductIniFileName()).find("[Quillon]\r\nQLVersion=7.0.0.2101\r\n"), std::string::npos);
}

TEST_F(OptionsListTest, FindOptionsObjectByScriptNameOrKey) {
  RegisterGeneralOptions();
  RegisterTestPages();
  // A page is found by name or by INI key, ignoring case, and a leading part such as "Vari" is
  // enough. "Var.ables" and "V.*" would match Variables as regular expressions, so they show that
  // the text is taken literally. Empty text finds nothing.
  const struct {
    const char16_t* name;
    const char16_t* page;  // nullptr: none
  } cases[] = {
      {u"variables", u"Variables"},
      {u"Vari", u"Variables"},
      {u"script options", u"Script Options"},
      {u"SCRIPTING", u"Script Options"},
      {u"Script", u"Script Options"},
      {u"Machine Page", u"Machine Page"},
      {u"TestMachine2", u"Other Machine Page"},
      {u"Var.ables", nullptr},
      {u"V.*", nullptr},
      {u"", nullptr},
      {u"Nothing", nullptr},
  };
  for (const auto& c : cases) {
    IQLOptionsObjectPtr page = OptionsService()->FindOptionsObject(c.name);
    if (!c.page) {
      EXPECT_EQ(page, nullptr) << ToUtf8(c.name);
    } else {
      ASSERT_NE(page, nullptr) << ToUtf8(c.name);
      EXPECT_EQ(page->GetOptionsName(), c.page) << ToUtf8(c.name);
    }
  }
}

// Calls the wrapper directly, without running a script; that its class is registered as a global
// is checked apart. False differs from the loaded default of true, so the write through dispatch
// must show up in the typed accessor and set the modified state.
TEST_F(OptionsListTest, ScriptsGetPagesThroughTheGlobalFunction) {
  InitOptionsService();
  auto scripting = std::dynamic_pointer_cast<TCoreScriptingService>(CoreScriptingService());
  ASSERT_NE(scripting, nullptr);
  EXPECT_TRUE(scripting->IsGlobalWrapper(TOptionsAPIGlobalWrapper::StaticClassInfo()));

  RegisterGeneralOptions();
  TOptionsAPIGlobalWrapper wrapper;
  Variant found = wrapper.GetOptionsObject(u"Variables");
  EXPECT_EQ(found.VarType(), varDispatch);
  ASSERT_NE(found.AsDispatch(), nullptr);
  // The wrapper reaches the live page, not a copy.
  DispatchPut(*found.AsDispatch(), u"EnableQuillsight", Variant(false));
  EXPECT_FALSE(VariableOptions()->GetEnableQuillsight());
  EXPECT_TRUE(OptionsList()->IsModified());
  EXPECT_TRUE(wrapper.GetOptionsObject(u"Nothing").IsNull());
}

}  // namespace
}  // namespace ql
