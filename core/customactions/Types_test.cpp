// The action-definition model: script definitions, the definitions of a package with their
// unique names and standard scripts, the package document and its encrypted form, and validation.
#include "core/customactions/Types.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/appservices/ioc/IoC.h"
#include "core/customactions/Utils.h"
#include "core/foundation/Crypto.h"
#include "core/foundation/XML.h"
#include "core/scripting/Provider.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

// Builds action definitions in memory and checks them at rising levels: single scripts, actions
// and packages, package files on disk, then validation. The fixtures register the model's types
// before a test creates anything, and the two later ones extend the package fixture with a
// temporary folder or with script engines. The file tests send a package through save and load
// into a fresh object, then compare both the values and the bytes written. Many tests run a table
// of cases in one loop, with a new object for each case so that nothing carries over.
class ScriptDefs : public ::testing::Test {
 protected:
  // Must run before NewScript, which resolves the interface from the container. It runs again for
  // each test in the same process, so registering the types repeatedly has to be harmless.
  void SetUp() override { CustomActionTypes::RegisterTypes(); }
  static IQLUserScriptDefPtr NewScript() { return TCoreIoC::Resolve<IQLUserScriptDef>(); }
};

TEST_F(ScriptDefs, AddParamOfAKnownNameChangesItsDirection) {
  IQLUserScriptDefPtr script = NewScript();
  EXPECT_EQ(script->GetScriptType(), TQLScriptType::stFunction);
  IQLUserActionScriptParamsDefPtr params = script->GetParams();
  EXPECT_EQ(params, script->GetParams());  // the list itself
  IQLUserActionScriptParamDefPtr value = params->AddParam(u"Value", ptIn);
  params->AddParam(u"Result", ptInOut);
  // Names are matched without regard to case, so "VALUE" finds "Value": the same object comes back
  // with the new direction, the count stays 2 and the first spelling is kept.
  EXPECT_EQ(params->AddParam(u"VALUE", ptInOut), value);
  EXPECT_EQ(params->Count(), 2);
  EXPECT_EQ(value->GetName(), u"Value");
  EXPECT_EQ(value->GetParamType(), ptInOut);
  EXPECT_EQ(params->FindParam(u"result"), params->GetParam(1));
  // With two parameters, index 2 is one past the end. An index out of range gives null here,
  // whereas the package's GetAction raises EListError.
  EXPECT_EQ(params->GetParam(2), nullptr);
  EXPECT_EQ(params->GetParam(-1), nullptr);
  // RemoveParam goes by object identity: a new parameter with an equal name and direction is not
  // in the list and is refused. Only RemoveParamByName looks at the name, in any case.
  EXPECT_FALSE(params->RemoveParam(std::make_shared<TQLUserActionScriptParamDef>(u"Value", ptIn)));
  params->RemoveParamByName(u"RESULT");
  EXPECT_EQ(params->Count(), 1);
  EXPECT_TRUE(params->RemoveParam(value));
  EXPECT_EQ(params->Count(), 0);
}

TEST_F(ScriptDefs, OnlyDifferentCodeClearsTheValidityFlag) {
  IQLUserScriptDefPtr script = NewScript();
  script->SetScript(u"x = 1");
  // The flag has to be set after the code, because storing different code clears it.
  script->SetScriptIsValid(true);
  // Validation relies on this flag to skip scripts that have already passed, so assigning equal
  // text must count as no change.
  script->SetScript(u"x = 1");
  EXPECT_TRUE(script->GetScriptIsValid());
  script->SetScript(u"x = 2");
  EXPECT_FALSE(script->GetScriptIsValid());
}

TEST_F(ScriptDefs, AClonesChangesStayItsOwn) {
  IQLUserScriptDefPtr script = NewScript();
  script->SetName(u"OnExecute");
  script->SetScript(u"run()");
  script->SetScriptType(TQLScriptType::stProcedure);
  script->SetScriptIsValid(true);
  script->GetParams()->AddParam(u"Value", ptInOut)->SetValue(Variant(1));
  IQLUserScriptDefPtr copy = script->Clone();
  EXPECT_EQ(copy->GetName(), u"OnExecute");
  EXPECT_EQ(copy->GetScript(), u"run()");
  EXPECT_EQ(copy->GetScriptType(), TQLScriptType::stProcedure);
  EXPECT_TRUE(copy->GetScriptIsValid());
  ASSERT_EQ(copy->GetParams()->Count(), 1);
  // The two edits test two depths of the clone. Changing the value shows that the parameter
  // objects are not shared, and adding "Extra" shows that the list is not shared either; the
  // original keeps the value 1 and a count of 1.
  copy->GetParams()->GetParam(0)->SetValue(Variant(2));
  copy->GetParams()->AddParam(u"Extra", ptIn);
  EXPECT_EQ(script->GetParams()->GetParam(0)->GetValue(), Variant(1));
  EXPECT_EQ(script->GetParams()->Count(), 1);
  EXPECT_EQ(copy->GetParams()->GetParam(0)->GetParamType(), ptInOut);
}

TEST(ScriptDefKeywords, InAndInOutInAnyCase) {
  EXPECT_EQ(QLUserEventStringToType(u"in"), ptIn);
  EXPECT_EQ(QLUserEventStringToType(u"InOut"), ptInOut);
  EXPECT_EQ(QLUserEventStringToType(u"INOUT"), ptInOut);
  EXPECT_EQ(QLUserEventTypeToString(ptIn), u"in");
  EXPECT_EQ(QLUserEventTypeToString(ptInOut), u"inout");
  // Near misses: the whole text has to match a keyword, so a leading blank, a trailing digit and
  // the empty text are rejected, and "out" is no direction of its own.
  for (const Char* bad : {u"out", u"", u" in", u"InOut2"}) {
    try {
      QLUserEventStringToType(bad);
      // ADD_FAILURE records the miss and lets the loop go on to the remaining texts; FAIL would
      // leave the test at the first one.
      ADD_FAILURE() << ToUtf8(bad);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Unknown QLEventParamType : " + String(bad));
    }
  }
}

TEST_F(ScriptDefs, TheScriptElementReadsBackByteForByte) {
  IQLUserScriptDefPtr script = NewScript();
  script->SetName(u"OnValidate");
  script->SetScriptType(TQLScriptType::stStandalone);
  // The code holds what XML handles worst: markup characters, a CR LF pair, which a parser turns
  // into a lone LF when it stands literally in the text, and "]]>", which would end a CDATA
  // section early.
  script->SetScript(u"if (a < b && c) {\r\n  say(\"]]>\");\r\n}");
  script->GetParams()->AddParam(u"Action", ptIn);
  script->GetParams()->AddParam(u"Result", ptInOut);
  TXMLDocument document;
  script->SaveToXML(document, TXMLNode());  // the root
  const std::string bytes = document.SaveToBytes();

  auto read = TXMLDocument::Parse(FromUtf8(bytes));
  IQLUserScriptDefPtr loaded = NewScript();
  // Set beforehand so that the check for false below can only pass if loading itself clears the
  // flag.
  loaded->SetScriptIsValid(true);
  loaded->LoadFromXML(read->DocumentElement());
  EXPECT_EQ(loaded->GetName(), u"OnValidate");
  EXPECT_EQ(loaded->GetScriptType(), TQLScriptType::stStandalone);
  EXPECT_EQ(loaded->GetScript(), script->GetScript());
  EXPECT_FALSE(loaded->GetScriptIsValid());
  EXPECT_EQ(loaded->GetParams()->Count(), 0);  // parameters come from the definitions, not the file
  TXMLDocument again;
  // The loaded script has no parameters while the saved one had two, yet the bytes are equal, so
  // the script element leaves its parameters out.
  loaded->SaveToXML(again, TXMLNode());
  EXPECT_EQ(again.SaveToBytes(), bytes);

  // Parameters write themselves as "parameter" elements of their parent.
  TXMLDocument events;
  // CreateElement gives a node that is not yet in the tree; it has to be appended before the
  // parameters are written under it.
  TXMLNode event = events.CreateElement(u"event");
  events.AsNode().AppendChild(event);
  for (int i = 0; i < script->GetParams()->Count(); ++i) script->GetParams()->GetParam(i)->SaveToXML(events, event);
  EXPECT_EQ(event.XML(),
            u"<event><parameter name=\"Action\" type=\"in\"/><parameter name=\"Result\" type=\"inout\"/></event>");
  // A parameter cannot be a document's root, so an empty parent raises, whereas a script takes an
  // empty parent to mean the root.
  EXPECT_THROW(script->GetParams()->GetParam(0)->SaveToXML(events, TXMLNode()), EArgumentNilException);
}

TEST_F(ScriptDefs, AScriptTypeThatIsNoNumberEndsTheRead) {
  IQLUserScriptDefPtr script = NewScript();
  auto document = TXMLDocument::Parse(u"<script name=\"x\" scripttype=\"one\"/>");
  // The number is read strictly and no default steps in. A package's "qlversion" is more lenient:
  // the text 'x' there does not stop the load.
  EXPECT_THROW(script->LoadFromXML(document->DocumentElement()), EConvertError);
  // A code child without CDATA is ignored.
  document = TXMLDocument::Parse(u"<script name=\"y\" scripttype=\"1\"><scriptcode>plain</scriptcode></script>");
  // Gives the script a known text first, to show that the read leaves it alone.
  script->SetScript(u"kept");
  // A read is no reset: code that is not found leaves the old code in place, while the attributes
  // are still applied, scripttype 1 giving stProcedure.
  script->LoadFromXML(document->DocumentElement());
  EXPECT_EQ(script->GetScript(), u"kept");
  EXPECT_EQ(script->GetScriptType(), TQLScriptType::stProcedure);
}

// ---- the definition model ----

class PackageDefs : public ::testing::Test {
 protected:
  void SetUp() override { CustomActionTypes::RegisterTypes(); }
  static std::shared_ptr<TQLUserActionPackageDef> NewPackage() { return std::make_shared<TQLUserActionPackageDef>(); }
  // A script-backed standard action with one property of each kind that matters below.
  static IQLUserActionDefPtr ScriptAction(TQLUserActionPackageDef& package, const String& name) {
    IQLUserActionDefPtr action = package.AddAction(name);
    // Changing the implementation type alone does not bring in the scripts that go with it, so
    // ResetScripts has to follow. Without it the action would still have only its common script,
    // and FindScript would not find "OnExecute" for the tests that edit it.
    action->SetActionImplType(atScript);
    action->ResetScripts();
    // Validation reports an empty serialize name, so tests that expect a valid action depend on
    // this. "Deploy" gives "custom.deploy".
    action->SetSerializeAs(u"custom." + LowerCase(name));
    return action;
  }
};

TEST_F(PackageDefs, NewNamesAreUniqueWithoutRegardToCase) {
  auto package = NewPackage();
  IQLUserActionDefPtr action = package->AddAction(u"Deploy");
  // The clash with "Deploy" is found in spite of the case; the new name keeps the spelling asked
  // for and gets a number.
  EXPECT_EQ(package->AddAction(u"DEPLOY")->GetActionName(), u"DEPLOY1");
  action->AddProperty(u"path", TQLUserActionPropertyType::ptString, false);
  action->AddProperty(u"Path1", TQLUserActionPropertyType::ptString, false);
  // "Path" clashes with "path" and the next candidate, "Path1", is taken as well, so the first
  // free name is "Path2".
  EXPECT_EQ(action->AddProperty(u"Path", TQLUserActionPropertyType::ptString, true)->GetName(), u"Path2");
  EXPECT_EQ(action->AddEvent(u"Go")->GetName(), u"Go");
  EXPECT_EQ(action->AddEvent(u"go")->GetName(), u"go1");
  try {
    // InsertProperty does not look for a free name as AddProperty does: a clash raises. The count
    // of 3 below shows that nothing was inserted before the exception.
    action->InsertProperty(nullptr, u"PATH", TQLUserActionPropertyType::ptString, false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Property : PATH - already exists!");
  }
  EXPECT_EQ(action->PropertyCount(), 3);
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(action->GetActionID().size(), 38u);  // a fresh GUID text
  EXPECT_THROW(package->GetAction(5), EListError);
  // Removing a page that the package does not hold raises instead of being ignored.
  EXPECT_THROW(package->RemoveSharedPage(std::make_shared<TQLUserActionPropertyPageWithScriptDef>()), Exception);
}

TEST_F(PackageDefs, TheScriptListFollowsTheKinds) {
  TQLUserActionDef action;
  // A new definition is .NET-backed: only the common script.
  ASSERT_EQ(action.ScriptCount(), 1);
  EXPECT_EQ(action.GetScript(0)->GetName(), u"CommonScript");
  EXPECT_EQ(action.GetScript(0)->GetScriptType(), TQLScriptType::stStandalone);
  action.SetActionImplType(atScript);
  EXPECT_EQ(action.ScriptCount(), 1);  // until the base kind is set again
  // Setting the base kind rebuilds the list for both kinds together, so the earlier change to
  // atScript takes effect only here.
  action.SetBaseType(IteratorAction);
  EXPECT_EQ(action.ScriptCount(), 8);
  // The lookup ignores case. With false it returns the action's own script, so edits reach the
  // action; with true it returns a copy.
  IQLUserScriptDefPtr current = action.FindScript(u"ongetcurrentvalue", false);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->GetParams()->Count(), 3);
  action.SetBaseType(ExecuteProgramAction);
  IQLUserScriptDefPtr before = action.FindScript(u"BeforeExecute", false);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->GetParams()->FindParam(u"WaitForCompletion")->GetParamType(), ptInOut);
  EXPECT_EQ(before->GetParams()->FindParam(u"CommandLine")->GetParamType(), ptIn);
  action.SetBaseType(DecisionAction);
  EXPECT_EQ(action.ScriptCount(), 6);
  // A copy is its own.
  IQLUserScriptDefPtr copy = action.FindScript(u"OnExecute", true);
  copy->SetScript(u"changed");
  EXPECT_NE(action.FindScript(u"OnExecute", false)->GetScript(), u"changed");
  // Here the change of type shows at once, with no SetBaseType call in between, unlike the change
  // to atScript above.
  action.SetActionImplType(atComObject);
  EXPECT_EQ(action.ScriptCount(), 0);
  EXPECT_EQ(action.GetUIScriptLanguage(), u"JavaScript");  // no UI language of its own
  // The empty text is returned as it is, with no fallback to JavaScript as for atComObject.
  action.SetActionImplType(atRuntimeScript);
  EXPECT_EQ(action.GetUIScriptLanguage(), u"");
}

TEST_F(PackageDefs, CommonScriptsAndEncryptedNames) {
  auto package = NewPackage();
  package->SetCommonScript(u"vbscript", u"Dim x");
  package->SetCommonScript(u"JavaScript", u"var x;");
  EXPECT_EQ(package->CommonScriptCount(), 2);
  package->SetCommonScript(u"VBScript", u"");
  // The language is matched in any case and empty text removes its entry, so "VBScript" with no
  // text drops what was stored under "vbscript".
  EXPECT_EQ(package->CommonScriptCount(), 1);
  EXPECT_EQ(package->GetCommonScript(u"JAVASCRIPT"), u"var x;");
  EXPECT_TRUE(package->GetIsEncrypted());  // no file name yet
  package->SetFileName(u"/p/tools.QLAPX");
  // The extension of the file name decides about encryption, and it is compared without regard to
  // case.
  EXPECT_TRUE(package->GetIsEncrypted());
  package->SetFileName(u"/p/tools.qlap");
  EXPECT_FALSE(package->GetIsEncrypted());
}

TEST_F(PackageDefs, AReferenceToAMissingSharedPageStaysAReference) {
  auto package = NewPackage();
  IQLUserPropPageWithScriptDefPtr shared = package->AddSharedPage(u"Common");
  IQLUserActionDefPtr action = package->AddAction(u"A");
  action->AddSharedPageProxy(u"Common");
  // A proxy holds only the name of a page, so it can be added although the package has no page
  // "Gone".
  action->AddSharedPageProxy(u"Gone");
  action->ResolveSharedPages(*package);
  ASSERT_EQ(action->PropertyPageCount(), 2);
  // Resolving puts the package's own page object in the place of the proxy, not a copy, so a
  // change to the shared page is seen by every action that resolved it.
  EXPECT_EQ(action->GetPropertyPage(0), std::dynamic_pointer_cast<IQLUserActionPropertyPageDef>(shared));
  ASSERT_NE(action->GetPropertyPage(1), nullptr);
  // The unresolved proxy keeps its place and its name instead of being dropped or replaced by
  // null.
  EXPECT_TRUE(action->GetPropertyPage(1)->IsSharedProxy());
  EXPECT_EQ(action->GetPropertyPage(1)->GetName(), u"Gone");
}

TEST_F(PackageDefs, FormattedDescriptionShowsDefaults) {
  TQLUserActionDef action;
  action.SetActionName(u"Zip");
  // Has no default value, so the description shows the type's own empty value: 0 for an integer,
  // and False for the Boolean below.
  action.AddProperty(u"Level", TQLUserActionPropertyType::ptInteger, false);
  action.AddProperty(u"Target", TQLUserActionPropertyType::ptString, false)->SetDefaultValue(u"out.zip");
  action.AddProperty(u"Quiet", TQLUserActionPropertyType::ptBoolean, false);
  // Names in braces are replaced in any case. In the second format "{target}" becomes out.zip,
  // "{LEVEL}" becomes 0 and the line break becomes one space. An empty format falls back to the
  // action name.
  const struct {
    const char16_t* format;
    const char16_t* expected;
  } cases[] = {{u"{Action Name}", u"Zip"},
               {u"{action name} {target} at {LEVEL}\r\nquiet {Quiet}", u"Zip out.zip at 0 quiet False"},
               {u"", u"Zip"}};
  for (const auto& c : cases) {
    action.SetDescriptionFormat(c.format);
    EXPECT_EQ(action.GetFormattedDescription(), c.expected) << ToUtf8(c.format);
  }
}

TEST(PackageKeywords, ParseInAnyCaseAndNameTheRejectedText) {
  // Two keywords are read as atRuntimeScript but only "PowerShell" is written, so a file that says
  // "RuntimeScript" changes its wording once it is saved.
  EXPECT_EQ(QLUserActionStringToType(u"powershell"), atRuntimeScript);
  EXPECT_EQ(QLUserActionStringToType(u"RuntimeScript"), atRuntimeScript);
  EXPECT_EQ(QLUserActionTypeToString(atRuntimeScript), u"PowerShell");
  EXPECT_EQ(QLUserActionStringToBaseType(u"iterator action"), IteratorAction);
  EXPECT_EQ(QLUserPropertyStringToType(u"Strings"), TQLUserActionPropertyType::ptStrings);
  const struct {
    // Wraps each parser in a call without arguments, so that parsers with different result types
    // fit one table.
    std::function<void()> parse;
    const char16_t* message;
  } cases[] = {{[] { QLUserActionStringToType(u"Native"); }, u"Unknown QLUserActionType : Native"},
               {[] { QLUserActionStringToBaseType(u"Loop"); }, u"Unknown QLUserActionBaseType : Loop"},
               {[] { QLUserPropertyStringToType(u"float"); }, u"Unknown QLUserActionPropertyType : float"}};
  for (const auto& c : cases) {
    try {
      c.parse();
      ADD_FAILURE() << ToUtf8(c.message);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// ---- the package document ----

class PackageFiles : public PackageDefs {
 protected:
  // The test framework builds a new fixture object for each test, so tests do not see each other's
  // files.
  testsupport::TTempFolder FTemp;
  String Path(const char* name) const { return FromUtf8(FTemp.Str() + "/" + name); }
  static std::string Bytes(const String& file) { return CurrentFileSystem().ReadFile(ToUtf8(file)); }
  // Writes past the model, for input that the model would not produce. The stream is a temporary,
  // so the file is flushed and closed when the statement ends and can be loaded right after.
  void Write(const char* name, const std::string& text) const { std::ofstream(FTemp.Str() + "/" + name) << text; }

  // A package with something in every element kind.
  std::shared_ptr<TQLUserActionPackageDef> FullPackage() const {
    auto package = NewPackage();
    package->SetName(u"Tools & Co");
    package->SetAuthor(u"A <b>");
    package->SetDescription(u"Line one\r\nline two");
    package->SetCommonScript(u"JavaScript", u"function helper() { return 1; }");
    // A script-backed action is needed here, because "OnExecute" is fetched and edited below
    // without a null check.
    IQLUserActionDefPtr action = ScriptAction(*package, u"Deploy & Run");
    action->SetCategory(u"Deploy");
    // Each save or export then raises the version, also in the package in memory; the tests that
    // expect version 1 afterwards depend on it.
    action->SetAutoIncVer(true);
    // Both kinds of quote are in the value, so whichever one encloses the attribute, the writer
    // has to escape it correctly.
    action->AddProperty(u"Target", TQLUserActionPropertyType::ptString, true)->SetDefaultValue(u"a\"b'c");
    IQLUserActionPropertyDefPtr file = action->AddProperty(u"Source", TQLUserActionPropertyType::ptString, false);
    file->SetStringPropertySubtype(TQLStringPropertySubtype::stFilePath);
    file->SetFileFilter(u"*.txt");
    action->AddEvent(u"Done")->AddParameter(u"Result", ptInOut);
    IQLUserActionPropertyPageDefPtr page = action->AddPropertyPage(u"Main");
    page->SetControlsXMLSource(u"<controls><edit name=\"e1\"/></controls>");
    // The parameter names are one comma-separated text; after loading they count as two.
    page->AddControlEvent(u"e1", u"OnChange", u"Sender,Value");
    package->AddSharedPage(u"Shared");
    // Added after "Main", so the proxy is page 1 when the tests look for it.
    action->AddSharedPageProxy(u"Shared");
    // Asks for the action's own script, since an edit to a copy would not be saved.
    action->FindScript(u"OnExecute", false)->SetScript(u"return x < 1 && y;");
    IQLUserPropertySetDefPtr set = package->AddPropertySet(u"Build Info");
    set->AddProperty(u"Count", TQLUserActionPropertyType::ptInteger, false);
    package->GetOptions()->AddProperty(u"Home", TQLUserActionPropertyType::ptString, false)->SetEncrypted(true);
    package->GetOptions()->SetOptionsLocation(olUser);
    return package;
  }
};

TEST_F(PackageFiles, APackageRoundTripsByteForByte) {
  auto package = FullPackage();
  const String first = Path("first.qlap"), second = Path("second.qlap");
  ASSERT_TRUE(package->SaveToFile(first, false));
  EXPECT_EQ(package->GetAction(0)->GetActionVersion(), 1);  // auto-increment on save

  auto read = NewPackage();
  String error;
  // ASSERT rather than EXPECT, because the lines below use the loaded action and would fail in
  // confusing ways after a failed load.
  ASSERT_TRUE(read->LoadFromFile(first, error)) << ToUtf8(error);
  EXPECT_EQ(read->GetFileName(), first);
  EXPECT_GT(read->GetLastLoaded(), 0);
  EXPECT_EQ(read->GetName(), u"Tools & Co");
  EXPECT_EQ(read->GetDescription(), u"Line one\r\nline two");
  IQLUserActionDefPtr action = read->GetAction(0);
  EXPECT_EQ(action->GetActionName(), u"Deploy & Run");
  EXPECT_EQ(action->GetProperty(0)->GetDefaultValue(), u"a\"b'c");
  EXPECT_TRUE(action->GetProperty(0)->GetRequired());
  EXPECT_EQ(action->GetProperty(1)->GetFileFilter(), u"*.txt");
  EXPECT_EQ(action->FindScript(u"OnExecute", false)->GetScript(), u"return x < 1 && y;");
  EXPECT_EQ(action->GetPropertyPage(0)->GetControlEvent(0)->GetParameters().Count(), 2);
  // The package does hold a page "Shared", yet the proxy is still there: loading does not resolve
  // references, ResolveSharedPages is a separate step.
  EXPECT_TRUE(action->GetPropertyPage(1)->IsSharedProxy());
  EXPECT_EQ(read->GetOptions()->GetOptionsLocation(), olUser);
  EXPECT_TRUE(read->GetOptions()->GetProperty(0)->GetEncrypted());
  // Derived from the set's name "Build Info" by lowering the case and dropping the space.
  EXPECT_EQ(read->GetPropertySet(0)->GetSerializeTypeName(), u"propertyset.buildinfo");

  // Version 2 is written, then read back and written again unchanged.
  read->GetAction(0)->SetAutoIncVer(false);
  // Auto-increment is switched off before this save, because a version raised by the third save
  // would make the two files differ.
  ASSERT_TRUE(read->SaveToFile(second, false));
  const std::string text = Bytes(second);
  auto again = NewPackage();
  ASSERT_TRUE(again->LoadFromFile(second, error));
  const String third = Path("third.qlap");
  ASSERT_TRUE(again->SaveToFile(third, false));
  EXPECT_EQ(Bytes(third), text);
  // Escaped once by the model and once by the writer.
  EXPECT_NE(text.find("name=\"Tools &amp;amp; Co\""), std::string::npos);
  // True and false have no common spelling in the file: -1 here, "False" with a capital for
  // autoincver, "true" in lower case for required. Using one helper for all of them would change
  // the bytes.
  EXPECT_NE(text.find("typeenabled=\"-1\""), std::string::npos);
  EXPECT_NE(text.find("autoincver=\"False\""), std::string::npos);
  EXPECT_NE(text.find("required=\"true\""), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so this means "starts
  // with"; nothing, not even a byte order mark, may come before the declaration.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
}

TEST_F(PackageFiles, TheReaderTakesWhatTheFileSays) {
  // Version 81 is refused, but a version that is no number is let through. In that same case the
  // action with typeenabled '0' is dropped while 'b' stays, which leaves one action.
  const struct {
    const char* root;   // attributes of the root element
    const char* inner;  // its content
    bool ok;
    const char16_t* error;
    // Looks into the loaded package; null where the load is expected to fail.
    std::function<void(TQLUserActionPackageDef&)> check;
  } cases[] = {
      {"", "", false, u"Missing action package name attribute", nullptr},
      {"name='p' qlversion='81'", "", false, u"Invalid Action Package Version: 81", nullptr},
      {"name='p'", "<action name='a'/>", true, u"",
       [](TQLUserActionPackageDef& p) {  // no "qlversion": version 3; no "type": .NET-backed
         EXPECT_EQ(p.GetAction(0)->GetActionImplType(), atDotNet);
         EXPECT_EQ(p.GetAction(0)->GetCategory(), u"Custom");
       }},
      {"name='p' qlversion='x'", "<action name='a' type='runtimescript' typeenabled='0'/><action name='b'/>", true, u"",
       [](TQLUserActionPackageDef& p) { EXPECT_EQ(p.ActionCount(), 1); }},
      {"name='p'", "<description>plain</description><options optionslocation='user'/>", true, u"",
       [](TQLUserActionPackageDef& p) {
         // Text outside CDATA is ignored for the description, as it is for script code. The load
         // still succeeds.
         EXPECT_EQ(p.GetDescription(), u"");
         EXPECT_EQ(p.GetOptions()->GetOptionsLocation(), olMachine);
       }},
      {"name='p'",
       "<action name='a' type='Script'><properties><property name='n' type='integer' stringsubtype='1'/></properties>"
       "<scripts><script name='onexecute' scripttype='0'><scriptcode><![CDATA[x]]></scriptcode></script>"
       "<script name='OnValidate' scripttype='0'><scriptcode><![CDATA[y]]></scriptcode></script></scripts></action>",
       true, u"",
       [](TQLUserActionPackageDef& p) {
         IQLUserActionDefPtr a = p.GetAction(0);
         // The subtype '1' in the file is ignored because the property is an integer.
         EXPECT_EQ(a->GetProperty(0)->GetStringPropertySubtype(), TQLStringPropertySubtype::stDefault);
         // "OnValidate" matches a standard script exactly and fills it. The reader compares case,
         // unlike FindScript, so "onexecute" matches none and is appended behind the six standard
         // scripts, at index 6.
         EXPECT_EQ(a->FindScript(u"OnValidate", false)->GetScript(), u"y");
         EXPECT_EQ(a->ScriptCount(), 7);  // "onexecute" is a script of its own
         EXPECT_EQ(a->GetScript(6)->GetName(), u"onexecute");
       }},
  };
  for (const auto& c : cases) {
    Write("case.qlap", std::string("<qlactionpackage ") + c.root + ">" + c.inner + "</qlactionpackage>");
    auto package = NewPackage();
    String error;
    EXPECT_EQ(package->LoadFromFile(Path("case.qlap"), error), c.ok) << c.root << c.inner;
    EXPECT_EQ(error, c.error) << c.inner;
    // The checks take action 0 without asking for the count, so they run only where the load was
    // meant to succeed.
    if (c.ok && c.check) c.check(*package);
  }
}

TEST_F(PackageFiles, BadFilesFailWithTheirReason) {
  // 10 * 1024 * 1024 is 10,485,760 characters, just above the parser's limit.
  const std::string big(10 * 1024 * 1024, 'x');
  // The nested entities start at 10 characters and grow tenfold at each of seven further levels,
  // so "&h;" would expand to 100,000,000 characters; the load has to give up with an error
  // instead.
  const struct {
    const char* name;
    std::string text;
    bool ok;
    // Tells two kinds of failure apart: text the parser refuses gives false and a reason, while
    // well-formed XML with an unknown keyword raises an exception, which callers of LoadFromFile
    // have to catch.
    bool raises;
  } cases[] = {
      {"cut.qlap", "<qlactionpackage name='p'><action name='a'", false, false},
      {"text.qlap", "just some text", false, false},
      {"bomb.qlap",
       "<!DOCTYPE q [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
       "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
       "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'><!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>"
       "<!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'><!ENTITY h '&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;'>]>"
       "<qlactionpackage name='&h;'/>",
       false, false},
      {"huge.qlap",
       "<qlactionpackage name='p'><action name='a' type='Script'><scripts><script name='OnExecute' scripttype='0'>"
       "<scriptcode><![CDATA[" +
           big + "]]></scriptcode></script></scripts></action></qlactionpackage>",
       false, false},  // past the parser's limit of 10,000,000 characters in one text
      {"keyword.qlap", "<qlactionpackage name='p'><action name='a' base='Loop'/></qlactionpackage>", false, true},
  };
  for (const auto& c : cases) {
    Write(c.name, c.text);
    auto package = NewPackage();
    String error;
    if (c.raises) {
      EXPECT_THROW(package->LoadFromFile(Path(c.name), error), Exception) << c.name;
      continue;
    }
    EXPECT_EQ(package->LoadFromFile(Path(c.name), error), c.ok) << c.name;
    // The reason has to be filled exactly when the load fails, since a caller has nothing else to
    // show.
    EXPECT_EQ(error.empty(), c.ok) << c.name << ": " << ToUtf8(error);
  }
}

TEST_F(PackageFiles, EncryptedExportsKeepTheirPassword) {
  auto package = FullPackage();
  const String file = Path("tools.qlapx");
  // Exporting counts as a save: the version goes up in the package in memory too. The last
  // argument picks the pass phrase, false being the first one.
  ExportActionPackage(*package, u"s3cret", file, false);
  EXPECT_EQ(package->GetAction(0)->GetActionVersion(), 1);

  // The file holds cipher bytes only; decrypted, it is the document with its password.
  const std::string cipher = Bytes(file);
  EXPECT_EQ(cipher.find("qlactionpackage"), std::string::npos);
  // Decrypts by hand, because LoadFromStream takes the plain document together with a password,
  // while LoadFromFile has no parameter for one.
  TBytesStream in(TBytes(cipher.begin(), cipher.end()));
  TMemoryStream plain;
  TCryptoUtils::DecryptStream(in, plain, ActionPackagePassPhrase1());
  // A shortened and a lengthened password are both refused, so the comparison covers the whole
  // text and not just a prefix.
  const struct {
    const char16_t* password;
    bool ok;
  } cases[] = {{u"", false}, {u"s3cre", false}, {u"s3cret!", false}, {u"s3cret", true}};
  for (const auto& c : cases) {
    auto read = NewPackage();
    String error;
    // One stream serves all four loads and is not rewound here, so each load has to read it from
    // the start whatever the one before did.
    EXPECT_EQ(read->LoadFromStream(plain, c.password, error), c.ok) << ToUtf8(c.password);
    EXPECT_EQ(error, c.ok ? u"" : u"Incorrect password");
    if (c.ok) {
      EXPECT_EQ(read->GetAction(0)->GetActionName(), u"Deploy & Run");
    }
  }
  // Loaded for use from its file, the package is read without its password.
  auto fromFile = NewPackage();
  String error;
  EXPECT_TRUE(fromFile->LoadFromFile(file, error)) << ToUtf8(error);
  EXPECT_EQ(error, u"");
  EXPECT_EQ(fromFile->GetAction(0)->GetActionName(), u"Deploy & Run");
  EXPECT_EQ(fromFile->GetFileName(), file);

  // Without a password every reader takes it; with the second pass phrase none here does.
  ExportActionPackage(*package, u"", file, false);
  auto open = NewPackage();
  EXPECT_TRUE(open->LoadFromFile(file, error)) << ToUtf8(error);
  // Writes over the file from the export above. Only the pass phrase differs, so the failed load
  // below can come from nothing else.
  ExportActionPackage(*package, u"", file, true);
  auto other = NewPackage();
  EXPECT_FALSE(other->LoadFromFile(file, error));
  EXPECT_FALSE(error.empty());
  // Plain bytes under the encrypted name, and cipher bytes under the plain one, are parse errors.
  Write("plain.qlap", cipher);
  // The plain extension means that nothing is decrypted, so the cipher bytes reach the XML parser
  // as they are.
  EXPECT_FALSE(NewPackage()->LoadFromFile(Path("plain.qlap"), error));
}

TEST_F(PackageFiles, ExportNeverOverwritesAReadOnlyFile) {
  auto package = FullPackage();
  Write("locked.qlapx", "old");
  const String locked = Path("locked.qlapx");
  ::chmod(ToUtf8(locked).c_str(), 0444);
  try {
    ExportActionPackage(*package, u"", locked, false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Cannot overwrite read only file!");
  }
  // The refusal has to come before the target is opened for writing, or the old content would
  // already be gone.
  EXPECT_EQ(Bytes(locked), "old");
  Write("open.qlapx", "old");
  ExportActionPackage(*package, u"", Path("open.qlapx"), false);
  EXPECT_NE(Bytes(Path("open.qlapx")), "old");
  // Nothing but the target is left in the folder.
  int files = 0;
  // The two targets are expected. A temporary file left behind by either export, the refused one
  // included, would raise the count to 3.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(FTemp.Path())) ++files;
  EXPECT_EQ(files, 2);
}

// ---- validation ----

class PackageValidation : public PackageDefs {
 protected:
  void SetUp() override {
    PackageDefs::SetUp();
    // A language without an engine passes unchecked, so without this step the syntax errors below
    // would give no message.
    RegScriptEngines();
  }
  static TStringList Messages(IQLUserActionPackageDef& package) {
    // A new list for each call, so that the counts of repeated validations do not add up.
    TStringList messages;
    package.Validate(messages);
    return messages;
  }
};

TEST_F(PackageValidation, BrokenDefinitionsGiveTheirMessages) {
  const struct {
    const char* what;
    std::function<void(TQLUserActionPackageDef&, IQLUserActionDef&)> breakIt;
    const char16_t* message;
  } cases[] = {
      {"duplicate property",
       [](auto&, IQLUserActionDef& a) {
         a.AddProperty(u"Path", TQLUserActionPropertyType::ptString, false);
         // AddProperty would rename the second "Path" to a free name, so the duplicate is built by
         // hand and handed in through AddPropertyDef, which keeps the name as it is.
         auto twin = std::make_shared<TQLUserActionPropertyDef>();
         twin->SetName(u"Path");
         a.AddPropertyDef(twin);
       },
       u"Deploy: Duplicate property name: Path"},
      {"blank name", [](auto&, IQLUserActionDef& a) { a.SetActionName(u"  "); }, u"  : Action name is blank"},
      {"spaced property",
       [](auto&, IQLUserActionDef& a) { a.AddProperty(u"Two words", TQLUserActionPropertyType::ptString, false); },
       u"Deploy: Property names cannot contain spaces"},
      {"format", [](auto&, IQLUserActionDef& a) { a.SetDescriptionFormat(u"{Action Name} {?x} {Missing} {Open"); },
       u"Deploy: Property not found from format string : Missing"},
      {"serialize-as", [](auto&, IQLUserActionDef& a) { a.SetSerializeAs(u""); },
       u"Deploy: Serialize A cannot be empty"},
      {"javascript syntax",
       [](auto&, IQLUserActionDef& a) { a.FindScript(u"OnExecute", false)->SetScript(u"return (1 +;"); },
       u"Deploy: OnExecute script error at line "},
      {"option pages",
       [](TQLUserActionPackageDef& p, auto&) {
         p.GetOptions()->AddOptionPage(u"Page");
         p.GetOptions()->SetOptionTitle(u"");
       },
       u"Options title is blank"},
  };
  for (const auto& c : cases) {
    auto package = NewPackage();
    package->SetName(u"p");
    // The starting point passes validation, as the next test shows with the same setup, so the
    // expected message comes from the one thing the case breaks.
    IQLUserActionDefPtr action = ScriptAction(*package, u"Deploy");
    c.breakIt(*package, *action);
    const TStringList messages = Messages(*package);
    bool found = false;
    // Compares only the beginning, because the script error goes on with a line number and further
    // text. Other messages may stand beside the expected one.
    for (int i = 0; i < messages.Count(); ++i) found = found || StartsStr(c.message, messages[i]);
    EXPECT_TRUE(found) << c.what << ":\n" << ToUtf8(messages.Text());
  }
}

TEST_F(PackageValidation, AScriptThatPassedIsNotCheckedAgain) {
  auto package = NewPackage();
  package->SetName(u"p");
  IQLUserActionDefPtr action = ScriptAction(*package, u"Deploy");
  // Validating has a side effect: a script that passes gets its validity flag set, which is
  // checked two lines below.
  EXPECT_TRUE(package->IsValid()) << ToUtf8(Messages(*package).Text());
  IQLUserScriptDefPtr script = action->FindScript(u"OnExecute", false);
  EXPECT_TRUE(script->GetScriptIsValid());
  // New code clears the flag, so the next validation looks at the script again and finds the
  // error.
  script->SetScript(u"if (");
  EXPECT_EQ(Messages(*package).Count(), 1);
  EXPECT_EQ(Messages(*package).Count(), 1);  // tested again while it fails
  script->SetScript(u"return true;");
  EXPECT_TRUE(package->IsValid());
  // A language without an engine passes unchecked; so does a PowerShell control event.
  TQLUserActionControlEventDef event;
  // The same broken text gave a message in the action above, so an empty list here means that the
  // script was not checked. The language comes from the caller; the event does not supply it.
  event.SetScript(u"if (");
  TStringList messages;
  event.Validate(messages, u"PowerShell");
  event.Validate(messages, u"NoSuchLanguage");
  EXPECT_EQ(messages.Count(), 0);
}

}  // namespace
}  // namespace ql
