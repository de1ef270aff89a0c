/*
 * Checks the variables, validation, script and encryption option pages against the user INI file:
 * how they are registered, loaded, saved and upgraded. A test that needs stored values seeds the
 * INI first, then registers the pages; the first use of an accessor or of OptionsList() loads
 * them, so seeding has to come before that. Setters change the live page objects, and
 * OptionsList()->SaveOptions carries the values to the store, where a new reader or Raw looks at
 * them. The default crypto algorithm differs: it is process-wide state in TQLOptionsObject, not a
 * value of one page.
 */
#include "core/appservices/options/General.h"

#include <gtest/gtest.h>

#include "core/appservices/options/Crypto.h"
#include "core/appservices/options/TestSupport.h"
#include "core/foundation/Sets.h"

namespace ql {
namespace {

using GeneralOptionsTest = testsupport::TOptionsTest;
using TTypes = TQLQuillsightListTypes;

// With nothing registered, these accessors return null and do not raise.
TEST_F(GeneralOptionsTest, AccessorsGiveNoneBeforeRegistration) {
  EXPECT_EQ(VariableOptions(), nullptr);
  EXPECT_EQ(ValidateOptions(), nullptr);
  EXPECT_EQ(ScriptOptions(), nullptr);
  EXPECT_EQ(CryptoOptions(), nullptr);
}

// An entry's name is category, backslash and page name, while the option key is the INI section
// and is chosen separately: Quillon\Variables is kept in section Variables, but Quillon\Encryption
// uses its full name as the section.
TEST_F(GeneralOptionsTest, RegistrationOrderKeysAndBitmaps) {
  RegisterGeneralOptions();
  RegisterOptionsCrypto();
  const struct {
    const char16_t* name;
    const char16_t* bitmap;
    const char16_t* section;
  } expected[] = {
      {u"Quillon\\Variables", u"VARIABLESOPT", u"Variables"},
      {u"Quillon\\Validation", u"VALIDATEOPTS", u"Validation"},
      {u"Quillon\\Script Options", u"SCRIPTDEBUGOPT", u"Scripting"},
      {u"Quillon\\Encryption", u"LOGOPT", u"Quillon\\Encryption"},
  };
  // A wrong count must stop the test here, because GetOptionInfo gives nullptr for an index out of
  // range and the loop dereferences the result.
  ASSERT_EQ(OptionsDef()->GetOptionInfoCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(OptionsDef()->GetOptionInfo(i)->Name, expected[i].name);
    EXPECT_EQ(OptionsDef()->GetOptionInfo(i)->Bitmap, expected[i].bitmap);
    EXPECT_EQ(OptionsList()->GetItem(i)->GetOptionKey(), expected[i].section);
    EXPECT_EQ(OptionsList()->GetItem(i)->GetOptionType(), ktUser);
  }
}

TEST_F(GeneralOptionsTest, MissingSectionsGiveTheLoadDefaults) {
  RegisterGeneralOptions();
  auto vars = VariableOptions();
  ASSERT_NE(vars, nullptr);
  // With no section stored, the values come from the defaults used on loading, here 85; the
  // constructor's own value for this field is 0, as checked below.
  EXPECT_EQ(vars->GetVariablesEditDlgCommentPos(), 85);
  EXPECT_EQ(vars->GetVariablesEditDlgProjectWidth(), 0);
  EXPECT_TRUE(vars->GetResetVarsOnRunSelected());
  EXPECT_TRUE(vars->GetResetVarsOnRunSelectedAndChild());
  EXPECT_TRUE(vars->GetResetVarsOnRunFromCurrent());
  EXPECT_FALSE(vars->GetShowCurrentValueInTooltips());
  EXPECT_TRUE(vars->GetEnableQuillsight());
  EXPECT_EQ(vars->GetQuillsightListTypes(), TQLVariableOptions::kDefaultListTypes);
  EXPECT_FALSE(vars->GetQuillsightListTypes().Contains(vsParameters));

  auto validate = ValidateOptions();
  EXPECT_TRUE(validate->GetAutoValidation() && validate->GetValidateOnRun() && validate->GetValidateOnRunSel() &&
              validate->GetValidateOnRunFrom());
  auto script = ScriptOptions();
  EXPECT_TRUE(script->GetScriptDebugging());
  EXPECT_FALSE(script->GetOptionExplicit());
  EXPECT_TRUE(script->GetAddVariablesToGlobalScope());
  EXPECT_EQ(script->GetPythonLibraryDir(), u"");
  EXPECT_EQ(script->GetPythonMemoryLimit(), 256);
  // Filling in defaults on load does not count as a change.
  EXPECT_FALSE(OptionsList()->IsModified());

  // A new object differs from a loaded one where the two defaults differ.
  TQLVariableOptions fresh;
  EXPECT_FALSE(fresh.GetResetVarsOnRunFromCurrent());
  EXPECT_EQ(fresh.GetVariablesEditDlgCommentPos(), 0);
  TQLScriptDebuggerOptions freshScript;
  EXPECT_FALSE(freshScript.GetScriptDebugging());
}

TEST_F(GeneralOptionsTest, ListTypesText) {
  EXPECT_EQ(QuillsightListTypesToString(TQLVariableOptions::kDefaultListTypes),
            u"[vsLocal,vsProject,vsSystem,vsEnvironment,vsPropertySet,vsFileSet,vsActionListParameters]");
  EXPECT_EQ(QuillsightListTypesToString(TTypes()), u"[]");

  // Loading drops vsUser without an error and accepts a trailing comma or spaces before a member.
  // So [vsLocal,vsUser,vsProject] gives {vsLocal, vsProject}, and [vsUser] alone gives the empty
  // set, not the default one.
  const struct {
    const char16_t* stored;
    TTypes loaded;
  } cases[] = {
      {u"[vsLocal,vsUser,vsProject]", {vsLocal, vsProject}},
      {u"[vsUser]", {}},
      {u"[vsUser,vsFileSet]", {vsFileSet}},
      {u"[vsLocal,]", {vsLocal}},
      {u"[ vsParameters, vsSystem]", {vsParameters, vsSystem}},
      {u"[]", {}},
  };
  for (const auto& c : cases) {
    Seed(ktUser, u"Variables", {{u"QuillsightListTypes", c.stored}});
    TQLVariableOptions page;
    IQLOptionsReaderPtr reader = NewOptionsReader(ktUser);
    // The page is loaded without the option list here, so the section is selected by hand; the
    // store raises on a read while no key is set.
    reader->SetKey(u"Variables", false);
    page.LoadOptions(reader);
    EXPECT_EQ(page.GetQuillsightListTypes(), c.loaded) << ToUtf8(c.stored);
  }

  // An unknown member fails the loading of the options.
  Seed(ktUser, u"Variables", {{u"QuillsightListTypes", u"[vsLocal,vsGlobal]"}});
  RegisterGeneralOptions();
  // Registering the pages did not raise; the error comes out of OptionsList(), which does the
  // loading.
  EXPECT_THROW(OptionsList(), EPropertyConvertError);
}

TEST_F(GeneralOptionsTest, SaveWritesTheKeysInOrder) {
  RegisterGeneralOptions();
  VariableOptions()->SetQuillsightListTypes({vsLocal, vsActionListParameters});
  // The line break tests the escaping: the store's WriteString keeps it as {[CRLF]} on one INI
  // line, and ReadString turns it back.
  ScriptOptions()->SetPythonLibraryDir(u"/opt/py\r\nlib");
  OptionsList()->SaveOptions(false, false);

  const struct {
    const char16_t* section;
    std::vector<String> keys;
  } expected[] = {
      {u"Variables",
       {u"ResetVarsOnRunSelected", u"ResetVarsOnRunSelectedAndChild", u"ResetVarsOnRunFromCurrent",
        u"ShowCurrentValueInToolTips", u"VariablesEditDlgProjectWidth", u"VariablesEditDlgSystemWidth",
        u"VariablesEditDlgCommentPos", u"EnableQuillsight", u"QuillsightListTypes"}},
      {u"Validation", {u"AutoValidation", u"ValidateOnRun", u"ValidateOnRunSel"}},
      {u"Scripting",
       {u"EnableScriptDebugging", u"OptionExplicit", u"PythonLibraryDir", u"AddVariablesToGlobalScope",
        u"PythonMemoryLimit"}},
  };
  // Readers and writers of one option type share an in-memory document, so this new reader sees
  // what was just saved.
  IQLOptionsReaderPtr reader = NewOptionsReader(ktUser);
  for (const auto& e : expected) {
    reader->SetKey(e.section, false);
    TStringList names;
    reader->ReadCurrentSectionNames(&names);
    std::vector<String> got;
    for (int i = 0; i < names.Count(); ++i) got.push_back(names[i]);
    EXPECT_EQ(got, e.keys) << ToUtf8(e.section);
  }
  EXPECT_EQ(Raw(ktUser, u"Variables", u"QuillsightListTypes"), u"[vsLocal,vsActionListParameters]");
  // Neither this value nor the 85 below was set by the test: a save also writes values that still
  // equal their load defaults.
  EXPECT_EQ(Raw(ktUser, u"Variables", u"ResetVarsOnRunFromCurrent"), u"1");
  EXPECT_EQ(Raw(ktUser, u"Variables", u"VariablesEditDlgCommentPos"), u"85");
  EXPECT_EQ(Raw(ktUser, u"Scripting", u"PythonLibraryDir"), u"/opt/py\r\nlib");
}

TEST_F(GeneralOptionsTest, SettersMarkModifiedOnlyOnChange) {
  RegisterGeneralOptions();
  auto vars = VariableOptions();
  // Both setters pass the value already loaded, and Change returns early on equal values, so the
  // flag stays down.
  vars->SetVariablesEditDlgCommentPos(85);
  vars->SetQuillsightListTypes(TQLVariableOptions::kDefaultListTypes);
  EXPECT_FALSE(OptionsList()->IsModified());
  vars->SetVariablesEditDlgCommentPos(90);
  EXPECT_TRUE(OptionsList()->IsModified());
  OptionsList()->SaveOptions(false, false);
  EXPECT_FALSE(OptionsList()->IsModified());
  // The loaded value is true, so false is a real change, and a change on any one of these pages
  // shows in the list's flag.
  ValidateOptions()->SetValidateOnRunFrom(false);
  EXPECT_TRUE(OptionsList()->IsModified());
}

TEST_F(GeneralOptionsTest, OldScriptSectionUpgrades) {
  // The old section holds 0 where the load default is true, so a false result below can only come
  // from the old key.
  Seed(ktUser, u"Quillon_General", {{u"DebugDisplayScriptError", u"0"}});
  RegisterGeneralOptions();
  EXPECT_FALSE(ScriptOptions()->GetScriptDebugging());
  // The save completes the move: the value goes to the new section under its new key name, and the
  // old section is removed.
  OptionsList()->SaveOptions(false, false);
  EXPECT_TRUE(HasSection(ktUser, u"Scripting"));
  EXPECT_FALSE(HasSection(ktUser, u"Quillon_General"));
  EXPECT_EQ(Raw(ktUser, u"Scripting", u"EnableScriptDebugging"), u"0");
  EXPECT_EQ(Raw(ktUser, u"Scripting", u"DebugDisplayScriptError"), u"<missing>");
}

TEST_F(GeneralOptionsTest, DefaultAlgorithmIsSharedByEveryPage) {
  RegisterGeneralOptions();
  RegisterOptionsCrypto();
  auto crypto = CryptoOptions();
  ASSERT_NE(crypto, nullptr);
  EXPECT_EQ(crypto->GetDefaultCryptoAlgorithm(), TCryptoAlgorithm::Blowfish);
  crypto->SetDefaultCryptoAlgorithm(TCryptoAlgorithm::AES256);
  EXPECT_EQ(TQLOptionsObject::GetDefaultCryptoAlgorithm(), TCryptoAlgorithm::AES256);
  const String cipher = TQLOptionsObject::EncryptString(u"secret");
  // Decrypting with AES256 named outright proves which algorithm was used; the next line goes
  // through the shared default instead.
  EXPECT_EQ(TCryptoUtils::DecryptString(TCryptoAlgorithm::AES256, cipher), u"secret");
  EXPECT_EQ(TQLOptionsObject::DecryptString(cipher), u"secret");
  // The algorithm lives in a static of the base class, so setting it does not mark the page
  // modified.
  EXPECT_FALSE(OptionsList()->GetOptionsObject(u"Quillon", u"Encryption")->IsModified());
  EXPECT_FALSE(OptionsList()->IsModified());

  // Saved with every save, and read back on the next load.
  OptionsList()->SaveOptions(false, false);
  EXPECT_EQ(Raw(ktUser, u"Quillon\\Encryption", u"DefaultCryptoAlgorithm"), u"1");
  // The static outlives the options service, so it is set back to Blowfish first; otherwise AES256
  // could be left over and would not prove that the reload read the file.
  TQLOptionsObject::SetDefaultCryptoAlgorithm(TCryptoAlgorithm::Blowfish);
  ShutDownOptionsService();
  OptionsList();
  EXPECT_EQ(TQLOptionsObject::GetDefaultCryptoAlgorithm(), TCryptoAlgorithm::AES256);
}

}  // namespace
}  // namespace ql
