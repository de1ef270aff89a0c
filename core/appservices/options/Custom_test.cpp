/*
 * Tests custom option pages from package definition to INI and back. Declare builds a package,
 * saves it to a stream and loads it, which registers its options; Page and Prop then go through
 * OptionsList, which creates and loads the pages on first use. INI values a test wants to be read
 * must therefore be seeded before the first such call. Raw and HasSection look at what was stored,
 * without going through the page.
 */
#include "core/appservices/options/Custom.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "core/appservices/ioc/IoC.h"
#include "core/appservices/options/TestSupport.h"
#include "core/actions/TestSupport.h"
#include "core/customactions/Service.h"
#include "core/customactions/Types.h"
#include "core/variables/propertysets/Registry.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

class CustomOptionsTest : public testsupport::TOptionsTest {
 protected:
  // The script action type needs a class before a package using it is loaded. The table outlives
  // the fixture, so TearDown clears the entry again.
  void SetUp() override {
    TOptionsTest::SetUp();
    CustomActionTypes::RegisterTypes();
    PropertySetsRegistry::RegisterTypes();
    // Options register with a package that registered an action type.
    CustomActionClasses[atScript] = ActionClassOf<acttest::TTestCommentAction>();
  }
  void TearDown() override {
    CustomActionClasses[atScript] = nullptr;
    TOptionsTest::TearDown();
  }

  // Declares a package's options under the id and loads the package, which registers them.
  static void Declare(const String& id, const String& name, TQLOptionsSaveLocation location,
                      std::vector<IQLUserActionPropertyDefPtr> props) {
    // Gives each declared package its own serialization name and file name within the process. The
    // first call uses "custom.options1" and "options1.qlap"; the increment happens once, before
    // both are complete.
    static int packages = 0;
    TQLUserActionPackageDef package;
    package.SetName(u"Options");
    IQLUserActionDefPtr action = package.AddAction(u"Tool action");
    action->SetActionImplType(atScript);
    action->SetSerializeAs(u"custom.options" + IntToStr(++packages));
    IQLUserOptionsDefPtr def = package.GetOptions();
    def->SetOptionGUID(id);
    def->SetOptionTitle(name);
    def->SetCategory(u"Packages");
    def->SetOptionsLocation(location);
    def->SetSearchKeyWords(u"words");
    def->SetIconString(u"PKGBMP");
    for (const auto& p : props) def->AddPropertyDef(p);
    TMemoryStream stream;
    package.SaveToXMLStream(stream, String());
    IQLUserActionPackageDefPtr loaded;
    TCoreCustomActions::Services()->LoadPackageFromStream(stream, u"options" + IntToStr(packages) + u".qlap", loaded,
                                                          false);
    // A failed ASSERT returns from this helper only, not from the test that called it.
    ASSERT_NE(loaded, nullptr);
  }
  static IQLOptionsObjectPtr Page(const String& name) { return OptionsList()->GetOptionsObject(u"Packages", name); }
  // Yields nullptr when the page is missing or is not a custom page, since the cast of a null
  // pointer is null as well.
  static IPropertyPtr Prop(const String& page, const String& name) {
    auto custom = std::dynamic_pointer_cast<IQLCustomOptionsObject>(Page(page));
    return custom ? custom->GetPropertyStore()->FindProperty(name) : nullptr;
  }
  // A new option list, loaded from the INI documents as they stand.
  static void Reload() { ShutDownOptionsService(); }
};

// Builds one property definition; the default is given as text whatever the type, as in "True" or
// "1.5".
IQLUserActionPropertyDefPtr P(const char16_t* name, int type, const char16_t* def, bool password = false) {
  auto p = std::make_shared<TQLUserActionPropertyDef>();
  p->SetName(name);
  p->SetPropertyType(static_cast<TQLUserActionPropertyType>(type));
  p->SetDefaultValue(def);
  p->SetEncrypted(password);
  return p;
}

TEST_F(CustomOptionsTest, RegistrationTakesTheDefinition) {
  Declare(u"pkg.one", u"Tool", olMachine, {P(u"Path", pstString, u"/opt/tool")});
  // An id without a definition is dropped without an error, which is why the count below stays at
  // 1.
  CustomOptionsService()->RegisterCustomOptions(u"pkg.unknown", u"", u"");  // no package declares it
  ASSERT_EQ(OptionsDef()->GetOptionInfoCount(), 1);
  TOptionInfoPtr info = OptionsDef()->GetOptionInfo(0);
  EXPECT_EQ(info->Name, u"Packages\\Tool");
  EXPECT_EQ(info->OptionType, ktMachine);
  EXPECT_EQ(info->OptionTypeID, u"pkg.one");
  EXPECT_EQ(info->SearchKeywords, u"words");

  IQLOptionsObjectPtr page = Page(u"Tool");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetOptionKey(), u"Tool");
  EXPECT_EQ(page->GetScriptOptionsName(), u"|Tool|");
  EXPECT_EQ(std::dynamic_pointer_cast<IQLCustomOptionsObject>(page)->GetOptionTypeID(), u"pkg.one");
  EXPECT_EQ(OptionsDef()->FindOptionInfo(page), info);
}

TEST_F(CustomOptionsTest, MissingValuesKeepTheDefaultsUntilSaved) {
  // Only Flag2 and Count are in the INI. Flag2 must override its default of True, and Count must
  // be read as hexadecimal, 0x10 giving 16.
  Seed(ktUser, u"Tool", {{u"Flag2", u"0"}, {u"Count", u"0x10"}});
  Declare(u"pkg.one", u"Tool", olUser,
          {P(u"Path", pstString, u"/opt/tool"), P(u"Flag1", pstBoolean, u"True"), P(u"Flag2", pstBoolean, u"True"),
           P(u"Count", pstInteger, u"3"), P(u"Ratio", pstDouble, u"1.5")});
  EXPECT_EQ(Prop(u"Tool", u"Path")->Get_AsString(), u"/opt/tool");
  EXPECT_TRUE(Prop(u"Tool", u"Flag1")->Get_AsBoolean());
  EXPECT_FALSE(Prop(u"Tool", u"Flag2")->Get_AsBoolean());
  EXPECT_EQ(Prop(u"Tool", u"Count")->Get_AsInteger(), 16);
  EXPECT_EQ(Prop(u"Tool", u"Ratio")->Get_AsFloat(), 1.5);
  // Path, Flag1 and Ratio are not stored yet, and a missing value counts as modified.
  EXPECT_TRUE(OptionsList()->IsModified());

  OptionsList()->SaveOptions(false, false);
  EXPECT_FALSE(Page(u"Tool")->IsModified());
  EXPECT_EQ(Raw(ktUser, u"Tool", u"Path"), u"/opt/tool");
  EXPECT_EQ(Raw(ktUser, u"Tool", u"Flag1"), u"1");
  // The save writes the number in decimal, not in the form in which it was seeded.
  EXPECT_EQ(Raw(ktUser, u"Tool", u"Count"), u"16");
  // Differs from the saved text in the case of one letter, so the comparison has to be
  // case-sensitive.
  Prop(u"Tool", u"Path")->Set_AsString(u"/opt/Tool");
  EXPECT_TRUE(Page(u"Tool")->IsModified());
}

TEST_F(CustomOptionsTest, TextLinesAndPasswordsRoundTrip) {
  Declare(u"pkg.one", u"Tool", olUser,
          {P(u"Notes", pstStrings, u""), P(u"Secret", pstString, u"", true), P(u"Plain", pstString, u"")});
  Prop(u"Tool", u"Notes")->Set_AsString(u"first\r\nsecond");
  Prop(u"Tool", u"Secret")->Set_AsString(u"pass\r\nword");
  Prop(u"Tool", u"Plain")->Set_AsString(u"{[CRLF]}");
  OptionsList()->SaveOptions(false, false);

  EXPECT_EQ(Raw(ktUser, u"Tool", u"Notes"), u"first##_1310_##second");
  const String cipher = Raw(ktUser, u"Tool", u"Secret");
  EXPECT_EQ(cipher.find(u"pass"), String::npos);
  // Decrypting the raw value shows the marker still in place, so line breaks are escaped before
  // encryption and not after it.
  EXPECT_EQ(TCryptoUtils::DecryptString(TCryptoAlgorithm::Blowfish, cipher), u"pass##_1310_##word");

  // Drops the live pages, so the values checked next come from the INI and not from the objects
  // set above.
  Reload();
  EXPECT_EQ(Prop(u"Tool", u"Notes")->Get_AsString(), u"first\r\nsecond");
  EXPECT_EQ(Prop(u"Tool", u"Secret")->Get_AsString(), u"pass\r\nword");
  EXPECT_FALSE(Page(u"Tool")->IsModified());
}

TEST_F(CustomOptionsTest, InvalidStoredPasswordStopsTheLoad) {
  // Blowfish takes any Base64 text; AES checks what it decrypts.
  TQLOptionsObject::SetDefaultCryptoAlgorithm(TCryptoAlgorithm::AES256);
  Seed(ktUser, u"Tool", {{u"Secret", u"not cipher text"}});
  Declare(u"pkg.one", u"Tool", olUser, {P(u"Secret", pstString, u"", true)});
  // Declaring the package loads no page yet, as no list is live. The error comes from building the
  // list, and passes through OptionsList to the caller.
  EXPECT_THROW(OptionsList(), ECryptoError);
}

TEST_F(CustomOptionsTest, LocationChoosesTheIni) {
  const struct {
    TQLOptionsSaveLocation location;
    TQLOptionType saved, other;
  } cases[] = {{olUser, ktUser, ktMachine}, {olMachine, ktMachine, ktUser}};
  for (const auto& c : cases) {
    Declare(u"pkg.loc", u"Located", c.location, {P(u"Path", pstString, u"x")});
    EXPECT_EQ(Page(u"Located")->GetOptionType(), c.saved);
    // Forced, so that the machine page is written without asking whether its INI is writable; the
    // version stamp is left out.
    OptionsList()->SaveOptions(true, false);
    EXPECT_TRUE(HasSection(c.saved, u"Located"));
    EXPECT_FALSE(HasSection(c.other, u"Located"));
    // Start over for the next case.
    ShutDownOptionsService();
    // Both cases register the same page name, and a second registration under a known name is
    // ignored. The service must go with its registrations, or the olMachine case would still see
    // the olUser page. The list is discarded before that, while the old service can still be
    // resolved.
    TCoreIoC::ReleaseSingleton<IOptionsService>();
    ReleaseOptionDocuments();
    std::filesystem::remove_all(dir_ + "/user");
    std::filesystem::remove_all(dir_ + "/machine");
  }
}

}  // namespace
}  // namespace ql
