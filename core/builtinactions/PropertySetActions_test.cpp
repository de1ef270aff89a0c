// The property-set actions on a set defined in a project: saving to and loading from an INI file,
// the registry and the project information file; defaults where stored values are missing;
// increment, log, assign and to-variable; the define action's name rules; descriptions.
#include "core/builtinactions/PropertySetActions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/actions/Validation.ErrorList.h"
#include "core/builtinactions/TestSupport.h"
#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "core/variables/propertysets/Registry.h"
#include "platform/rtl/Encoding.h"
#include "core/variables/propertysets/Objects.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/Registry.h"

namespace ql::bitest {
namespace {

// Matches a whole message, not a part of one. The tests use it where other messages may surround
// the one that matters.
bool HasText(const std::vector<String>& texts, const String& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A project in a temporary folder (with its own user and machine folders) holding a define action
// whose set "Ver" is a version-info set, and the actions a test adds after it.
class PropertySetActionsTest : public projtest::TTempDirTest {
 protected:
  // The name is given before the set is attached, and the set still takes it over: the missing-INI
  // test reads "Ver" back through Get_Name. Every later lookup by name in these tests depends on
  // this pair of calls.
  void SetUp() override {
    TTempDirTest::SetUp();
    FProject->SetFileName(Path("p.qlp8"));
    FDefine = Add<TQLPropertySetDefineAction>();
    FDefine->SetPropertySetName(u"Ver");
    FDefine->AddChildObject(FSet);
  }

  // Only actions derived from TPropertySetBaseAction receive setName, the name of the set they
  // work on. A define action also has SetPropertySetName, but there it names its own set, so a
  // second define action would collide with "Ver" if it were included here.
  template <class T>
  std::shared_ptr<T> Add(const String& setName = u"Ver") {
    auto action = std::make_shared<T>();
    // Makes the action a child of the start list's root, in the order of the Add calls. The define
    // action from SetUp therefore comes first, which the stored-project test relies on when it
    // asks for child 0.
    action->SetParent(FRoot);
    if constexpr (std::is_base_of_v<TPropertySetBaseAction, T>) action->SetPropertySetName(setName);
    return action;
  }
  // Clears the messages first, so that Texts() afterwards holds those of this run alone and a test
  // can compare the complete list.
  bool Run(TQLAction& action) {
    FContext->Messages.clear();
    return RunOnce(action, FContext);
  }
  // Drops the status tags; a test that cares whether a message is an error looks at
  // FContext->Messages directly.
  std::vector<String> Texts() const {
    std::vector<String> texts;
    for (const TSent& m : FContext->Messages) texts.push_back(m.Text);
    return texts;
  }
  // Changes the shared set directly, without an action. FileFlagDebug becomes True on each call,
  // so a test that wants it False must set it after Fill.
  void Fill(const String& company, int major) {
    FSet->SetPropertyAsString(u"CompanyName", company, true);
    FSet->SetPropertyAsString(u"MajorVersion", IntToStr(major), true);
    FSet->SetPropertyAsString(u"FileFlagDebug", u"True", true);
  }
  String Value(const String& name) const { return FSet->GetPropertyAsString(name, true); }

  // Must stay above FRoot: members are initialised in the order of their declaration, and FRoot is
  // read from the project.
  std::shared_ptr<TQLProject> FProject = TQLProject::Create();
  IQLActionPtr FRoot = FProject->GetActionLists()->GetStartActionList()->GetRootAction();
  // The define action in SetUp is given this same object, so a test can prepare values here and
  // see here what an action did to them.
  std::shared_ptr<TQLWin32VersionInfoPropertySet> FSet = std::make_shared<TQLWin32VersionInfoPropertySet>();
  std::shared_ptr<TQLPropertySetDefineAction> FDefine;
  std::shared_ptr<TRecordingContext> FContext = std::make_shared<TRecordingContext>();
};

// Round trip: save, check the file, overwrite the values in memory, load, then compare each listed
// property with its value from before.
TEST_F(PropertySetActionsTest, SavedToINIAndLoadedBackGivesTheSameValues) {
  const String ini = Path("f.ini");
  // A key left from an earlier save goes: the section is erased first.
  ASSERT_TRUE(win::WritePrivateProfileString(u"Version", u"Stale", u"1", ini));
  Fill(u"Maker & Sons", 3);
  auto save = Add<TQLPropertySetSaveToINIAction>();
  save->SetINIFilename(Path("f.ini"));
  save->SetSection(u"Version");
  ASSERT_TRUE(Run(*save));
  EXPECT_EQ(Texts().back(), u"PropertySet saved.");

  TIniFile file(ini);
  TStringList keys;
  file.ReadSection(u"Version", keys);
  // Name and ObjectID identify the set and are not among its values, so ValueNames leaves them out
  // and they must not reach the file.
  EXPECT_EQ(keys.IndexOf(u"Name"), -1);
  EXPECT_EQ(keys.IndexOf(u"ObjectID"), -1);
  EXPECT_EQ(keys.IndexOf(u"Stale"), -1);
  EXPECT_EQ(file.ReadString(u"Version", u"CompanyName", u""), u"Maker & Sons");
  EXPECT_EQ(file.ReadString(u"Version", u"MajorVersion", u""), u"3");

  // Copies the values by position: saved[i] belongs to before[i]. The copy has to be taken before
  // the next Fill, which changes the same set.
  TStringList before;
  before.SetCommaText(FSet->GetPropertyList());
  std::vector<String> saved;
  for (int i = 0; i < before.Count(); ++i) saved.push_back(Value(before[i]));
  // All three filled properties now differ from what was saved (9 against 3, for example), so a
  // load that did nothing could not pass.
  Fill(u"Other", 9);
  FSet->SetPropertyAsString(u"FileFlagDebug", u"False", true);

  auto load = Add<TQLPropertySetLoadFromINIAction>();
  load->SetINIFilename(ini);
  load->SetSection(u"Version");
  ASSERT_TRUE(Run(*load));
  for (int i = 0; i < before.Count(); ++i)
    EXPECT_EQ(Value(before[i]), saved[static_cast<size_t>(i)]) << ToUtf8(before[i]);
  EXPECT_TRUE(HasText(Texts(), u"[CompanyName]"));
  EXPECT_EQ(Texts().back(), u"PropertySet loaded");
}

// One load action meets three situations in turn: no file with the flag on, no file with the flag
// off, and a file that lacks the section.
TEST_F(PropertySetActionsTest, AMissingINIOrSectionFailsOrLoadsTheDefaults) {
  const String ini = Path("none.ini");
  auto load = Add<TQLPropertySetLoadFromINIAction>();
  load->SetINIFilename(ini);
  load->SetSection(u"Version");
  // The two lists pair up by line: CompanyName gets %DEFAULT_CO%, MajorVersion would get 5, Name
  // "renamed" and NoSuch "x". Only the first has an effect: the second is marked false, the third
  // is the set's name, and the fourth is no property of the set.
  load->GetValuesToSet().SetText(u"CompanyName=True\r\nMajorVersion=False\r\nName=True\r\nNoSuch=True\r\n");
  load->GetSetValuesTo().SetText(u"%DEFAULT_CO%\r\n5\r\nrenamed\r\nx\r\n");
  // Gives the first default something to expand to. The result "Acme" then shows that lines of
  // SetValuesTo are expanded and not assigned as written.
  FProject->GetVariables()->AddVariable(u"DEFAULT_CO", String(), btString, String(), u"Acme", false, false, false,
                                        String(), String());
  FProject->GetVariables()->SetVariableValue(u"DEFAULT_CO", Variant(u"Acme"));

  // FFailIfFileMissing starts as true, so this run stops at the missing file and CompanyName stays
  // empty: a failing load applies no defaults.
  EXPECT_FALSE(Run(*load));
  EXPECT_EQ(Texts(), std::vector<String>{u"INI file not found: " + ini});
  EXPECT_EQ(FContext->Messages.back().Tag, TStatusTag::Error);
  EXPECT_EQ(Value(u"CompanyName"), u"");

  load->SetFailIfFileMissing(false);
  EXPECT_TRUE(Run(*load));
  // The missing file is still reported although the run succeeds. Comparing the complete list also
  // shows that the skipped lines, NoSuch among them, neither log anything nor fail the action.
  EXPECT_EQ(Texts(), (std::vector<String>{u"INI file not found: " + ini, u"Loading default values",
                                          u"Property CompanyName set to Acme"}));
  EXPECT_EQ(Value(u"CompanyName"), u"Acme");
  EXPECT_EQ(Value(u"MajorVersion"), u"0") << "a line marked false gives no default";
  EXPECT_EQ(FSet->Get_Name(), u"Ver") << "the name is never assigned";

  // The file exists from here on, but without the section "Version". The same flag decides this
  // case too, despite being named after the file.
  ASSERT_TRUE(win::WritePrivateProfileString(u"Other", u"CompanyName", u"x", ini));
  load->SetFailIfFileMissing(true);
  EXPECT_FALSE(Run(*load));
  EXPECT_EQ(Texts(), std::vector<String>{u"Section not found: Version"});
}

TEST_F(PropertySetActionsTest, RegistrySaveAndLoad) {
  Fill(u"Reg Co", 4);
  auto save = Add<TQLPropertySetSaveToRegAction>();
  // The root is left at its default, HKEY_CURRENT_USER, which is why the checks below read from
  // there.
  save->SetRegKey(u"Software\\Tests\\Ver");
  ASSERT_TRUE(Run(*save));
  // The registry save ends its message without a full stop, unlike the INI and project information
  // saves; the comparison is exact.
  EXPECT_EQ(Texts().back(), u"PropertySet saved");
  EXPECT_EQ(win::TRegistry::GetString(win::HKEY_CURRENT_USER, u"Software\\Tests\\Ver", u"CompanyName"), u"Reg Co");
  EXPECT_FALSE(win::TRegistry::GetString(win::HKEY_CURRENT_USER, u"Software\\Tests\\Ver", u"Name"));

  Fill(u"Changed", 1);
  auto load = Add<TQLPropertySetLoadFromRegAction>();
  load->SetRegKey(u"Software\\Tests\\Ver");
  // This default is marked true and must still lose to the stored "Reg Co": defaults stand in for
  // a missing key and do not overlay an existing one.
  load->GetValuesToSet().SetText(u"CompanyName=True\r\n");
  load->GetSetValuesTo().SetText(u"default\r\n");
  ASSERT_TRUE(Run(*load));
  EXPECT_EQ(Value(u"CompanyName"), u"Reg Co") << "an existing key applies no defaults";
  EXPECT_EQ(Value(u"MajorVersion"), u"4");
  EXPECT_FALSE(HasText(Texts(), u"Loading default values"));

  // The action keeps its default line, so the missing key first fails the run and then, with the
  // flag off, yields "default".
  load->SetRegKey(u"Software\\Tests\\Missing");
  EXPECT_FALSE(Run(*load));
  EXPECT_EQ(Texts(), std::vector<String>{u"Registry key not found: Software\\Tests\\Missing"});
  load->SetFailIfRegKeyMissing(false);
  EXPECT_TRUE(Run(*load));
  EXPECT_EQ(Value(u"CompanyName"), u"default");
}

TEST_F(PropertySetActionsTest, ARegistryKeyThatCannotBeOpenedFailsTheSave) {
  struct TCase {
    uint32_t Root;
    const char16_t* Key;
  } cases[] = {
      {0x12345678u, u"Software\\Tests"},               // no such root
      {win::HKEY_CURRENT_USER, u"Software\\\\Tests"},  // an empty part
  };
  for (const TCase& c : cases) {
    auto save = Add<TQLPropertySetSaveToRegAction>();
    save->SetRegRoot(c.Root);
    save->SetRegKey(c.Key);
    EXPECT_FALSE(Run(*save)) << ToUtf8(c.Key);
    ASSERT_EQ(FContext->Messages.size(), 1u);
    EXPECT_EQ(FContext->Messages[0].Tag, TStatusTag::Error);
    // Finding the text with rfind from position 0 at index 0 means "starts with". What follows the
    // prefix is left open, as it depends on the key.
    EXPECT_EQ(
        Texts()[0].rfind(u"An error occurred trying to save to the registry : Unable to open the registry key ", 0), 0u)
        << ToUtf8(Texts()[0]);
  }
  // A hive file that cannot be replaced: the user folder is read-only.
  const std::string user = dir_ + "/user";
  std::filesystem::create_directories(user);
  std::filesystem::permissions(user, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (access(user.c_str(), W_OK) != 0) {  // root may write anyway
    auto save = Add<TQLPropertySetSaveToRegAction>();
    save->SetRegKey(u"Software\\Tests");
    EXPECT_FALSE(Run(*save));
    // Just the absence of the success message is checked, since the text of this failure is not
    // fixed here.
    EXPECT_FALSE(HasText(Texts(), u"PropertySet saved"));
  }
  // Gives the owner full rights again. The checks above are EXPECT and not ASSERT, so a failed one
  // still reaches this line.
  std::filesystem::permissions(user, std::filesystem::perms::owner_all);
}

// These actions take no file or section: the values are kept in the project information under the
// name of the set, here "Ver".
TEST_F(PropertySetActionsTest, ProjectInfoSaveAndLoad) {
  Fill(u"Info Co", 6);
  auto save = Add<TQLPropertySetSaveToQLDAction>();
  ASSERT_TRUE(Run(*save));
  EXPECT_EQ(Texts().back(), u"PropertySet saved.");
  EXPECT_TRUE(FProject->ProjectInfoPropertySetSectionExists(u"Ver"));
  EXPECT_EQ(FProject->ProjectInfoPropertySetRetrieveValue(u"Ver", u"CompanyName"), u"Info Co");
  TStringList names;
  FProject->ProjectInfoPropertySetGetNames(u"Ver", names);
  EXPECT_EQ(names.IndexOf(u"Name"), -1);

  Fill(u"Changed", 1);
  auto load = Add<TQLPropertySetLoadFromQLDAction>();
  ASSERT_TRUE(Run(*load));
  EXPECT_EQ(Value(u"CompanyName"), u"Info Co");
  EXPECT_EQ(Value(u"MajorVersion"), u"6");

  // Clearing the values removes the section as well, so the next load takes the path for missing
  // values.
  FProject->ProjectInfoPropertySetClearValues(u"Ver");
  EXPECT_TRUE(Run(*load)) << "FailIfFileMissing is off by default";
  // With no lines in ValuesToSet the defaults step announces itself, assigns nothing and counts as
  // a success.
  EXPECT_EQ(Texts(), (std::vector<String>{u"Section not found: Ver", u"Loading default values"}));
  load->SetFailIfFileMissing(true);
  EXPECT_FALSE(Run(*load));
}

// CompanyName serves for the increment because it holds any text, so it can start as "7" as well
// as "abc". The first case gives 7 + 5 = 12; the last cannot be converted, so the run fails and
// the value stays as it was.
TEST_F(PropertySetActionsTest, IncrementLogAndAssign) {
  struct TCase {
    const char16_t* Start;
    int By;
    bool Result;
    const char16_t* After;
    const char16_t* Message;
  } cases[] = {
      {u"7", 5, true, u"12", u"Property CompanyName is now 12"},
      {u"-1", 1, true, u"0", u"Property CompanyName is now 0"},
      {u"abc", 1, false, u"abc",
       u"Error converting property value \"abc\" to integer: 'abc' is not a valid integer value"},
  };
  auto inc = Add<TQLPropertySetIncAction>();
  inc->SetTheProperty(u"CompanyName");
  for (const TCase& c : cases) {
    FSet->SetPropertyAsString(u"CompanyName", c.Start, true);
    inc->SetIncrementBy(c.By);
    EXPECT_EQ(Run(*inc), c.Result) << ToUtf8(c.Start);
    EXPECT_EQ(Value(u"CompanyName"), c.After);
    EXPECT_EQ(Texts(), std::vector<String>{c.Message});
  }
  inc->SetTheProperty(u"NoSuchProperty");
  EXPECT_TRUE(Run(*inc)) << "a property the set does not have is left alone";

  auto assign = Add<TQLPropertySetSetValuesAction>();
  // "True" and "1" mark a line, "no" does not. MajorVersion, ObjectID and CompanyName are
  // therefore marked, and the first message counts 3, but ObjectID is passed over, leaving two
  // assignments.
  assign->GetValuesToSet().SetText(u"MajorVersion=True\r\nMinorVersion=no\r\nObjectID=True\r\nCompanyName=1\r\n");
  assign->GetSetValuesTo().SetText(u"8\r\n9\r\n{x}\r\nNew Co\r\n");
  ASSERT_TRUE(Run(*assign));
  EXPECT_EQ(Texts(), (std::vector<String>{u"Setting 3 property values on PropertySet Ver",
                                          u"Property MajorVersion set to 8", u"Property CompanyName set to New Co"}));
  EXPECT_EQ(Value(u"MinorVersion"), u"0");

  auto log = Add<TQLPropertySetLogAction>();
  ASSERT_TRUE(Run(*log));
  EXPECT_TRUE(HasText(Texts(), u"Property MajorVersion is set to 8"));
  // The space after "Name" keeps the search from hitting a property whose name merely begins with
  // those letters.
  for (const String& text : Texts()) EXPECT_EQ(text.find(u"Property Name "), String::npos);
}

// Each value is padded on the left to three characters, giving 001, 002 and 010. They are joined
// with the separator, and the prefix goes once before the whole: v001.002.010.
TEST_F(PropertySetActionsTest, ToVariablePadsAndJoinsTheChosenValues) {
  FProject->GetVariables()->AddVariable(u"OUT", String(), btString, String(), String(), false, false, false, String(),
                                        String());
  FSet->SetPropertyAsString(u"MajorVersion", u"1", true);
  FSet->SetPropertyAsString(u"MinorVersion", u"2", true);
  FSet->SetPropertyAsString(u"ReleaseVersion", u"10", true);
  auto join = Add<TQLPropertySetToVariableAction>();
  join->GetChosenProperties().SetText(u"MajorVersion\r\nMinorVersion\r\nReleaseVersion\r\n");
  join->SetQLVariable(u"OUT");
  join->SetSeparator(u".");
  join->SetPadLength(u"3");
  join->SetPadCharacter(u"0");
  join->SetPrefix(u"v");
  ASSERT_TRUE(Run(*join));
  EXPECT_EQ(VarToStr(FProject->GetVariables()->GetVariableValue(u"OUT")), u"v001.002.010");
  EXPECT_EQ(Texts(), std::vector<String>{u"OUT set to v001.002.010"});

  join->SetPadLength(u"none");  // no number: no padding
  ASSERT_TRUE(Run(*join));
  EXPECT_EQ(VarToStr(FProject->GetVariables()->GetVariableValue(u"OUT")), u"v1.2.10");

  // The pad length is still "none" here, so an empty pad character is refused even when the length
  // is no number.
  join->SetPadCharacter(u"");
  TQLActionValidationError error(String(), String(), String(), String(), 0);
  // The error object lives on the stack, so the shared pointer gets a deleter that does nothing;
  // it must not be used after this test returns.
  auto errorPtr = std::shared_ptr<IQLActionValidationError>(&error, [](IQLActionValidationError*) {});
  EXPECT_FALSE(join->Validate(errorPtr));
  EXPECT_EQ(error.GetErrors().Text(), u"Pad Character=A Pad Character must be specified\r\n");

  join->SetQLVariable(u"");
  EXPECT_FALSE(Run(*join));
  EXPECT_EQ(Texts(), std::vector<String>{u"QL Variable has not been set"});
}

TEST_F(PropertySetActionsTest, SetsAreFoundByName) {
  auto log = Add<TQLPropertySetLogAction>(u"Missing");
  EXPECT_FALSE(Run(*log));
  EXPECT_EQ(Texts(), std::vector<String>{u"Property set object not found: Missing"});
  log->SetPropertySetName(u"");
  EXPECT_FALSE(Run(*log));
  EXPECT_EQ(Texts(), std::vector<String>{u"Property set name is not set"});
  log->SetPropertySetName(u"ver");  // names ignore case
  EXPECT_TRUE(Run(*log));

  // A lock left behind would keep the set from later actions, so the project object list is asked
  // directly.
  EXPECT_FALSE(FProject->GetProjectObjectList()->HasLockObject(FSet)) << "released after the operation";
}

// An operation that raises: the set is released all the same, a failure of the action passes
// through and any other error is reported.
class TRaisingOperation : public TQLPropertySetLogAction {
 public:
  // False raises a plain Exception, true an EFailAction.
  bool FailAction = false;

 protected:
  // Called by the base class's Execute while it holds the set, so either exception has to pass the
  // point of release on its way out.
  bool DoPropertySetOperation(const IPropertySetPtr&) override {
    if (FailAction) throw EFailAction(u"failed on purpose");
    throw Exception(u"broken");
  }
};

// A plain exception turns into a false result with a message, whereas EFailAction leaves Execute
// and reaches the caller. The lock is checked after each.
TEST_F(PropertySetActionsTest, TheSetIsReleasedWhateverTheOperationDoes) {
  auto raising = Add<TRaisingOperation>();
  EXPECT_FALSE(Run(*raising));
  EXPECT_EQ(Texts(), std::vector<String>{u"An error occured : broken"});
  EXPECT_FALSE(FProject->GetProjectObjectList()->HasLockObject(FSet));

  raising->FailAction = true;
  EXPECT_THROW(Run(*raising), EFailAction);
  EXPECT_FALSE(FProject->GetProjectObjectList()->HasLockObject(FSet));
}

TEST_F(PropertySetActionsTest, DefineNamesAndExclusions) {
  auto second = Add<TQLPropertySetDefineAction>();
  second->SetPropertySetName(u"Other");
  auto otherSet = std::make_shared<TQLWin32VersionNumberPropertySetObject>();
  second->AddChildObject(otherSet);
  // "VER" clashes with "Ver" because names ignore case. The new name keeps the spelling given, and
  // the attached set is renamed along with the action.
  second->SetPropertySetName(u"VER");
  EXPECT_EQ(second->GetPropertySetName(), u"Copy_of_VER");
  EXPECT_EQ(otherSet->Get_Name(), u"Copy_of_VER");
  auto service = FProject->GetProjectObjectService();
  // Renaming moves the registration: the set is found under the new name, "Other" finds nothing,
  // and "Ver" still leads to the first set.
  EXPECT_EQ(service->GetRegisteredObject(u"Copy_of_VER", kPropertySetObjectCategory),
            std::dynamic_pointer_cast<IProjectObject>(otherSet));
  EXPECT_EQ(service->GetRegisteredObject(u"Ver", kPropertySetObjectCategory),
            std::dynamic_pointer_cast<IProjectObject>(FSet));
  EXPECT_FALSE(service->GetRegisteredObject(u"Other", kPropertySetObjectCategory));

  // Filling the list alone is not what removes the property from this set; running the define
  // action applies it, and a successful run logs nothing.
  FDefine->GetExcludedProperties().SetText(u"CompanyName\r\n");
  ASSERT_TRUE(Run(*FDefine));
  EXPECT_TRUE(Texts().empty());
  EXPECT_FALSE(FSet->HasProperty(u"CompanyName"));

  struct TCase {
    const char16_t* Name;
    bool WithSet;
    const char16_t* Message;
  } cases[] = {
      {u"", true, u"Property set name is blank"},
      {u"My Set", true, u"PropertySet names cannot contain spaces."},
      {u"Lone", false, u"Property set object is nil - have you set the property set name?"},
  };
  // These define actions have no parent, so no project is there to compare names with. RunOnce is
  // called directly and does not go through Run, so messages pile up over the cases and only the
  // last one is compared.
  for (const TCase& c : cases) {
    auto define = std::make_shared<TQLPropertySetDefineAction>();  // outside the project
    if (c.WithSet) define->AddChildObject(std::make_shared<TQLWin32VersionNumberPropertySetObject>());
    define->SetPropertySetName(c.Name);
    EXPECT_FALSE(RunOnce(*define, FContext));
    EXPECT_EQ(FContext->Messages.back().Text, c.Message);
  }
}

TEST_F(PropertySetActionsTest, TheDefinedSetIsStoredWithItsActionAndRegisteredWhenRead) {
  PropertySetsRegistry::RegisterTypes();
  Fill(u"Stored Co", 2);
  // The define action is not run in this test, neither before writing nor after reading. That the
  // read set lacks FileFlagDebug is thus the work of loading alone.
  FDefine->GetExcludedProperties().SetText(u"FileFlagDebug\r\n");
  const String file = Path("p.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(FProject, file, TEncoding::UTF8()));

  TDSLProjectReader reader(cCurrentProjectFileVersion);
  auto loaded = std::dynamic_pointer_cast<TQLProject>(reader.LoadFromFile(file));
  ASSERT_NE(loaded, nullptr);
  IProjectObjectPtr object = loaded->GetProjectObjectService()->GetRegisteredObject(u"Ver", kPropertySetObjectCategory);
  auto set = std::dynamic_pointer_cast<IPropertySet>(object);
  ASSERT_NE(set, nullptr);
  // Proves that reading made a new object; otherwise the value checks below would merely read the
  // original set again.
  EXPECT_NE(set, std::dynamic_pointer_cast<IPropertySet>(FSet));
  EXPECT_EQ(set->GetPropertyAsString(u"CompanyName", true), u"Stored Co");
  EXPECT_EQ(set->GetPropertyAsString(u"MajorVersion", true), u"2");
  EXPECT_FALSE(set->HasProperty(u"FileFlagDebug")) << "the exclusions apply once the project is read";
  auto define = std::dynamic_pointer_cast<TQLPropertySetDefineAction>(
      loaded->GetActionLists()->GetStartActionList()->GetRootAction()->GetChildAction(0));
  ASSERT_NE(define, nullptr);
  // The set registered with the project and the one the define action holds must be one object, or
  // changes made by name would miss the define action's set.
  EXPECT_EQ(define->GetPropertySet(), set);
}

TEST_F(PropertySetActionsTest, Descriptions) {
  // A generic lambda, so that each call uses the concrete action type; it names the set first
  // because every description contains that name.
  auto text = [&](auto action) {
    action->SetPropertySetName(u"Ver");
    return action->GetDescription();
  };
  auto saveIni = Add<TQLPropertySetSaveToINIAction>();
  saveIni->SetINIFilename(u"f.ini");
  auto loadIni = Add<TQLPropertySetLoadFromINIAction>();
  loadIni->SetINIFilename(u"f.ini");
  auto saveReg = Add<TQLPropertySetSaveToRegAction>();
  saveReg->SetRegKey(u"K");
  auto loadReg = Add<TQLPropertySetLoadFromRegAction>();
  loadReg->SetRegKey(u"K");
  auto inc = Add<TQLPropertySetIncAction>();
  inc->SetTheProperty(u"MajorVersion");
  auto toVar = Add<TQLPropertySetToVariableAction>();
  toVar->SetQLVariable(u"V");
  // Spacing counts in these comparisons: the save, load and to-variable texts have two spaces
  // after "PropertySet", the others one.
  EXPECT_EQ(text(saveIni), u"PropertySet  [ Ver ] Save To [ f.ini ]");
  EXPECT_EQ(text(loadIni), u"PropertySet  [ Ver ] Load From [ f.ini ]");
  EXPECT_EQ(text(saveReg), u"PropertySet  [ Ver ] Save To [ K ]");
  EXPECT_EQ(text(loadReg), u"PropertySet  [ Ver ] Load From [ K ]");
  EXPECT_EQ(text(Add<TQLPropertySetSaveToQLDAction>()), u"PropertySet  [ Ver ] Save to Proj Info");
  EXPECT_EQ(text(Add<TQLPropertySetLoadFromQLDAction>()), u"PropertySet  [ Ver ] Load From Proj Info");
  EXPECT_EQ(text(inc), u"PropertySet [ Ver ] increment [ MajorVersion ]");
  EXPECT_EQ(text(toVar), u"PropertySet  [ Ver ] To Variable [ V ]");
  // The log and assign actions have no GetFormattedDescription of their own; both use the base
  // class's, and the texts still differ by action.
  EXPECT_EQ(text(Add<TQLPropertySetLogAction>()), u"PropertySet log current values [ Ver ]");
  EXPECT_EQ(text(Add<TQLPropertySetSetValuesAction>()), u"PropertySet assign properties [ Ver ]");
  EXPECT_EQ(FDefine->GetDescription(), u"PropertySet define [ Ver ]");
}

}  // namespace
}  // namespace ql::bitest
