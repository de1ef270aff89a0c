// The global script functions, constants and script members, reached the way a script engine
// reaches them: the registered global-wrapper class instantiated and called by name.
#include "core/scripting/Functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/actions/Base.h"
#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/builtinactions/SetStatusAndProgressActions.h"
#include "core/process/CommandLine.Builder.h"
#include "core/project/TestSupport.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/variables/Namespace.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

// Gives the tests the concrete service class, since they call IsGlobalWrapper, FindConstant and
// FindScriptMethod on it. The cast gives an empty pointer for a service of another class, and the
// callers dereference the result at once, so the active service must be a TCoreScriptingService.
std::shared_ptr<TCoreScriptingService> ScriptingServiceImpl() {
  return std::dynamic_pointer_cast<TCoreScriptingService>(CoreScriptingService());
}

// Fixture for the global functions: every test gets its own wrapper object and works in the
// temporary folder dir_. The helpers go through the dispatch by name, so a test covers the name
// lookup, the argument checks and the translation of errors together with the function itself.
class ScriptFunctions : public testsupport::TTempFolderTest {
 protected:
  void SetUp() override {
    ScriptingFunctions::RegisterScriptFunctions();  // again: nothing changes
    ASSERT_TRUE(ScriptingServiceImpl()->IsGlobalWrapper(TGlobalScriptFunctionsWrapper::StaticClassInfo()));
    FGlobals = CreateGlobalWrapper(TGlobalScriptFunctionsWrapper::StaticClassInfo());
    // A fatal failure in SetUp keeps the test body from running, so Call may dereference FGlobals
    // without a check.
    ASSERT_NE(FGlobals, nullptr);
  }

  // A failing function surfaces here as an EOleException, which ErrorOf relies on.
  Variant Call(const String& name, const std::vector<Variant>& args = {}) {
    return DispatchCall(*FGlobals, name, args);
  }
  String Text(const String& name, const std::vector<Variant>& args) { return Call(name, args).AsString(); }
  // The message of the script error the call raises.
  String ErrorOf(const String& name, const std::vector<Variant>& args = {}) {
    // Only EOleException is caught: an exception of another type escapes and fails the test. A
    // call that succeeds answers "(no error)", which then differs from the expected message in the
    // comparison.
    try {
      Call(name, args);
    } catch (const EOleException& e) {
      return e.Message();
    }
    return u"(no error)";
  }
  // An empty name gives the folder itself with a trailing slash, which FilesAndIniValues uses as
  // its "not a file" case.
  String Path(const std::string& name) const { return FromUtf8(dir_ + "/" + name); }

  std::shared_ptr<IDispatch> FGlobals;
};

TEST_F(ScriptFunctions, VersionAndPathTexts) {
  struct TCase {
    const Char* Function;
    std::vector<Variant> Args;
    const Char* Expected;
  };
  // The major and minor parts count only when a dot follows them: "7" has no major part and "1.2"
  // no minor part. The release part may also end the text, so "1.2.3" gives "3". The build part is
  // everything after the third dot, hence "4.5" from "1.2.3.4.5". The path rows mix slashes and
  // backslashes, and a dot in a folder name is no extension: "/a.b/c" gives an empty one.
  const TCase cases[] = {
      {u"ExtractMajorVer", {u"10.2.3.4"}, u"10"},
      {u"ExtractMajorVer", {u"7"}, u""},
      {u"ExtractMinorVer", {u"1.2"}, u""},
      {u"ExtractMinorVer", {u"1.2.3"}, u"2"},
      {u"ExtractReleaseVer", {u"1.2.3"}, u"3"},
      {u"ExtractReleaseVer", {u"1.2.3.4"}, u"3"},
      {u"ExtractReleaseVer", {u"1.2"}, u""},
      {u"ExtractBuildVer", {u"1.2.3.4"}, u"4"},
      {u"ExtractBuildVer", {u"1.2.3.4.5"}, u"4.5"},
      {u"ExtractBuildVer", {u"1.2.3"}, u""},
      {u"ExtractFilePath", {u"/a/b/c.txt"}, u"/a/b/"},
      {u"ExtractFileName", {u"C:\\dir\\c.txt"}, u"c.txt"},
      {u"ExtractFileExt", {u"/a/c.tar.gz"}, u".gz"},
      {u"ExtractFileExt", {u"/a.b/c"}, u""},
      {u"ExtractFileDrive", {u"C:\\dir\\c.txt"}, u"C:"},
      {u"ExtractFileDrive", {u"\\\\srv\\share\\dir\\c.txt"}, u"\\\\srv\\share"},
      {u"ExtractFileDrive", {u"/a/b"}, u""},
      {u"ChangeFileExt", {u"/a.d/b.txt", u".log"}, u"/a.d/b.log"},
      {u"ChangeFileExt", {u"/a.d/b", u".log"}, u"/a.d/b.log"},
      {u"IncludeTrailingPathDelimiter", {u"/a"}, u"/a/"},
      {u"IncludeTrailingPathDelimiter", {u"/a/"}, u"/a/"},
      {u"ExcludeTrailingPathDelimiter", {u"/a/"}, u"/a"},
      {u"CanonicalizePath", {u"/a/b/../c/./d"}, u"/a/c/d"},
      {u"CanonicalizePathWithBase", {u"/a/b", u"c/../d"}, u"/a/b/d"},
      {u"ExpandRelativePath", {u"x/../y", u"/base"}, u"/base/y"},
      {u"ExtractRelativePath", {u"/base/x/y", u"/base/"}, u"x/y"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ToUtf8(String(c.Function) + u"(" + c.Args[0].AsString() + u")"));
    EXPECT_EQ(Text(c.Function, c.Args), c.Expected);
  }
  // Script names ignore case, as script languages that do not care about it expect.
  EXPECT_EQ(Text(u"extractmajorver", {u"3.1"}), u"3");
}

TEST_F(ScriptFunctions, FilesAndIniValues) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before anything below reads it.
  std::ofstream(dir_ + "/file.txt") << "first\nsecond\n";
  std::filesystem::create_symlink(dir_ + "/file.txt", dir_ + "/link");
  EXPECT_TRUE(Call(u"FileExists", {Path("file.txt")}).AsBoolean());
  EXPECT_TRUE(Call(u"FileExists", {Path("link")}).AsBoolean());  // a link counts as its target
  EXPECT_FALSE(Call(u"FileExists", {Path("")}).AsBoolean());     // a folder is no file
  EXPECT_FALSE(Call(u"FileExists", {Path("missing")}).AsBoolean());

  const String ini = Path("settings.ini");
  EXPECT_EQ(Text(u"GetValueFromIniFile", {ini, u"Build", u"Number", u"none"}), u"none");  // no file yet
  // Writing creates the missing file. The read that follows spells section and key in another case
  // and still finds 42, while an unknown key falls back to the default passed in.
  Call(u"SetValueInIniFile", {ini, u"Build", u"Number", u"42"});
  EXPECT_EQ(Text(u"GetValueFromIniFile", {ini, u"build", u"NUMBER", u"none"}), u"42");
  EXPECT_EQ(Text(u"GetValueFromIniFile", {ini, u"Build", u"Other", u"none"}), u"none");

  // The lines come back as an object, not as text, so its members are read by name through the
  // dispatch. The line break at the end of the file opens no third line, hence a Count of 2.
  Variant strings = Call(u"FileToStringsObject", {Path("file.txt")});
  ASSERT_EQ(strings.VarType(), varDispatch);
  EXPECT_EQ(DispatchGet(*strings.AsDispatch(), u"Count").AsInteger(), 2);
  EXPECT_EQ(ErrorOf(u"FileToStringsObject", {Path("missing")}), u"File [" + Path("missing") + u"] not found");
}

TEST_F(ScriptFunctions, EncryptionRoundTrips) {
  // Letters outside ASCII make a lossy text conversion in either direction show up as a
  // difference.
  const String secret = u"p\u00e4ss w\u00f6rd";
  const String cipher = Text(u"EncryptString", {secret});
  EXPECT_NE(cipher, secret);
  EXPECT_EQ(Text(u"DecryptString", {cipher}), secret);
  // Both algorithm numbers must round-trip with the same key; any change to the numbering has to
  // keep 0 and 1 valid. The number 7 below is refused, and the message repeats it.
  for (int algorithm : {0, 1}) {
    const String keyed = Text(u"_EncryptStringWithKey", {algorithm, secret, u"key"});
    EXPECT_EQ(Text(u"_DecryptStringWithKey", {algorithm, keyed, u"key"}), secret);
  }
  EXPECT_EQ(ErrorOf(u"_EncryptStringWithKey", {7, secret, u"key"}), u"Unknown encryption algorithm: 7");
}

TEST_F(ScriptFunctions, RunProcessHandsBackTheOutputAndFailsOnAnExitCode) {
  // The inner quotes keep the whole shell script as one argument of -c. The shell writes
  // "one\ntwo\n"; the function joins the lines with CR LF and drops the last line break.
  EXPECT_EQ(Text(u"RunProcess", {u"/bin/sh", u"-c \"echo one; echo two\"", true, true, FromUtf8(dir_)}), u"one\r\ntwo");
  // The last argument is the working directory, which pwd prints. The expected path is made
  // canonical because the temporary folder may be reached through a symbolic link.
  EXPECT_EQ(Text(u"ScriptRunProcess", {u"/bin/sh", u"-c pwd", true, true, FromUtf8(dir_)}),
            FromUtf8(std::filesystem::canonical(dir_).string()));
  EXPECT_EQ(ErrorOf(u"ScriptRunProcess", {u"/bin/sh", u"-c \"exit 3\"", true, true, String()}),
            u"Error running process, exit code: 3");
}

TEST_F(ScriptFunctions, HostHooksAndHeadlessDialogs) {
  // A console run: nothing is set.
  EXPECT_EQ(ErrorOf(u"SaveProject"), kNotAvailableFromCommandLine);
  EXPECT_EQ(ErrorOf(u"CopyToClipBoard", {u"x"}), kNotAvailableFromCommandLine);
  EXPECT_EQ(ErrorOf(u"GetClipBoardText"), kNotAvailableFromCommandLine);
  EXPECT_EQ(ErrorOf(u"MessageBox", {u"Go on?", u"Build", 4}), kNotAvailableFromCommandLine);
  EXPECT_EQ(ErrorOf(u"alert", {u"hello"}), kNotAvailableFromCommandLine);
  // Caption and status are mere display, so without a hook these calls do nothing, whereas the
  // functions above must report that they cannot do their work.
  EXPECT_NO_THROW(Call(u"QLSetCaption", {u"ignored"}));
  EXPECT_NO_THROW(Call(u"SetBuildStatusMethodEx", {u"ignored", true, 255, false, false}));
  EXPECT_EQ(Text(u"BrowseForDirectory", {u"/", u"Pick"}), u"");  // as when cancelled
  EXPECT_EQ(Text(u"BrowseForFile", {u"", u"*.txt", u"Pick", u"txt"}), u"");

  // A host with a user interface.
  int saved = 0;
  // The hooks below capture these locals by reference and write into them, so each hook must be
  // cleared before the test returns.
  String caption, status, box;
  int total = 0;
  SaveProjectFromScriptMethod = [&] { ++saved; };
  SetCaptionMethod = [&](const String& v) { caption = v; };
  QLMessageBoxMethod = [&](const String& text, const String& title, int style) {
    box = title + u":" + text + u":" + IntToStr(style);
    // The hook's answer becomes the script's result; 6 is the value of the constant mrYES.
    return 6;
  };
  SetBuildStatusMethodEx([&](const String& m, bool setColour, uint32_t colour, bool, bool isBold) {
    // Packs the arguments into one text: "+" when a colour is set, then the colour, then "B" for
    // bold. The call below therefore gives "Half way+255B".
    status = m + (setColour ? u"+" : u"-") + IntToStr(colour) + (isBold ? u"B" : u"");
  });
  SetEstimatedProgressTotalMethod([&](int value) { total = value; });
  Call(u"SaveProject");
  Call(u"QLSetCaption", {u"Building"});
  Call(u"SetBuildStatusMethodEx", {u"Half way", true, 255, true, true});
  Call(u"SetEstimatedProgressTotal", {250});
  EXPECT_EQ(Call(u"MessageBox", {u"Go on?", u"Build", 4}).AsInteger(), 6);
  EXPECT_EQ(box, u"Build:Go on?:4");
  // The array cannot become text, yet alert does not raise: it shows the conversion message in the
  // box, under its fixed caption and with style 0.
  Call(u"alert", {Variant::Array({Variant(1)})});  // not text: the conversion error is what shows
  EXPECT_EQ(box, u"Quillon:Error converting Variant value to string:0");
  // The hooks are globals that outlive the test. Left set, they would refer to dead locals and
  // hide the console behaviour from tests that expect no host.
  SaveProjectFromScriptMethod = nullptr;
  SetCaptionMethod = nullptr;
  QLMessageBoxMethod = nullptr;
  SetBuildStatusMethodEx(nullptr);
  SetEstimatedProgressTotalMethod(nullptr);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(caption, u"Building");
  EXPECT_EQ(status, u"Half way+255B");
  EXPECT_EQ(total, 250);
}

TEST_F(ScriptFunctions, WrongCallsAnswerWithoutRaisingThroughTheDispatch) {
  // This test calls Invoke directly because it checks the returned codes, which DispatchCall would
  // turn into exceptions.
  std::vector<DISPID> ids;
  EXPECT_EQ(FGlobals->GetIDsOfNames({u"NoSuchFunction"}, ids), DISP_E_UNKNOWNNAME);
  ASSERT_EQ(FGlobals->GetIDsOfNames({u"ExtractMajorVer"}, ids), S_OK);
  Variant result;
  // No arguments at all reach the function and fail in it, as an action member's method does (a
  // script error with the reason); any other wrong count is refused as one.
  TExcepInfo info;
  EXPECT_EQ(FGlobals->Invoke(ids[0], DISPATCH_METHOD, {}, &result, &info, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(info.Description, u"Parameter count mismatch");
  EXPECT_EQ(FGlobals->Invoke(ids[0], DISPATCH_METHOD, {Variant(u"1.2"), Variant(u"x")}, &result, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  // A second list, because GetIDsOfNames fills the one it is given and ids[0] must still mean
  // ExtractMajorVer in the array case further down.
  std::vector<DISPID> twoArgs;
  ASSERT_EQ(FGlobals->GetIDsOfNames({u"ChangeFileExt"}, twoArgs), S_OK);
  EXPECT_EQ(FGlobals->Invoke(twoArgs[0], DISPATCH_METHOD, {Variant(u"a.txt")}, &result, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  // The count is right here, so the call gets past that check and fails on converting an array to
  // text.
  EXPECT_EQ(FGlobals->Invoke(ids[0], DISPATCH_METHOD, {Variant(Variant::Array({}))}, &result, nullptr, nullptr),
            DISP_E_TYPEMISMATCH);
  // The failure comes before the function uses an argument: no hook is reached.
  int shown = 0;
  // Counts the boxes shown. MessageBox takes three arguments, so both the call with one and the
  // call with none must fail while the count stays 0.
  QLMessageBoxMethod = [&](const String&, const String&, int) {
    ++shown;
    return 1;
  };
  ASSERT_EQ(FGlobals->GetIDsOfNames({u"MessageBox"}, ids), S_OK);
  EXPECT_EQ(FGlobals->Invoke(ids[0], DISPATCH_METHOD, {Variant(u"text")}, &result, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(FGlobals->Invoke(ids[0], DISPATCH_METHOD, {}, &result, nullptr, nullptr), DISP_E_EXCEPTION);
  QLMessageBoxMethod = nullptr;
  EXPECT_EQ(shown, 0);
  // A procedure answers Null (`x = QLSetCaption("y")`: VarType 1), whatever the caller's result held.
  ASSERT_EQ(FGlobals->GetIDsOfNames({u"QLSetCaption"}, ids), S_OK);
  // Filled beforehand, so that a procedure which left the result untouched would be noticed.
  result = Variant(u"before");
  EXPECT_EQ(FGlobals->Invoke(ids[0], DISPATCH_METHOD, {Variant(u"y")}, &result, nullptr, nullptr), S_OK);
  EXPECT_TRUE(result.IsNull());
}

TEST(ScriptConstants, KeepTheirValuesAndSmallIntegerKinds) {
  // These tests do not use the fixture, so each registers what it needs itself; repeating the
  // registration is harmless.
  ScriptingFunctions::RegisterScriptFunctions();
  struct TCase {
    const Char* Name;
    int Value;
    uint16_t Type;
  };
  // The variant kind is checked as well as the number, because a script can see it through
  // VarType. Values such as 6 are bytes, 256 needs a word and -1 a signed kind. The value alone
  // does not decide it: stDebug and qtAutoDouble are both 4, but one is a byte and the other an
  // integer.
  const TCase cases[] = {
      {u"mrYES", 6, varByte},
      {u"mrNO", 7, varByte},
      {u"lfHTML", 1, varByte},
      {u"mbDEFBUTTON2", 256, varWord},
      {u"mbDEFBUTTON4", 768, varWord},
      {u"TristateTrue", -1, varShortInt},
      {u"TristateUseDefault", -2, varShortInt},
      {u"ForAppending", 8, varByte},
      {u"btSelectedAndChilren", 3, varByte},
      {u"stDebug", 4, varByte},
      {u"qtAutoDouble", 4, varInteger},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Name));
    Variant v;
    // A missing name ends the whole test here, since v would hold nothing to compare.
    ASSERT_TRUE(ScriptingServiceImpl()->FindConstant(c.Name, v));
    EXPECT_EQ(v.AsInteger(), c.Value);
    EXPECT_EQ(v.VarType(), c.Type);
  }
}

TEST(ScriptMembers, ActionsAndTheCommandLineBuilderAreRegisteredUnderTheirScriptNames) {
  ScriptingFunctions::RegisterScriptFunctions();
  const TClassInfo& action = TQLAction::StaticClassInfo();
  // FindScriptMethod answers the method name behind a script name. The lookup ignores case, as
  // "childactions" shows, and a method may be reachable under two names: RemoveArgumentByName and
  // RemoveArgument2 both lead to RemoveArgument2.
  EXPECT_EQ(ScriptingServiceImpl()->FindScriptMethod(action, u"SendLogMessage"), u"SendMessageFromScript");
  EXPECT_EQ(ScriptingServiceImpl()->FindScriptMethod(action, u"childactions"), u"GetChildAction");
  EXPECT_EQ(ScriptingServiceImpl()->FindScriptMethod(action, u"SendStringMetric"), u"SendMetricString");
  EXPECT_EQ(ScriptingServiceImpl()->FindScriptMethod(action, u"Echo"), u"Echo");
  const TClassInfo& builder = TCommandLine::StaticClassInfo();
  EXPECT_EQ(ScriptingServiceImpl()->FindScriptMethod(builder, u"RemoveArgumentByName"), u"RemoveArgument2");
  EXPECT_EQ(ScriptingServiceImpl()->FindScriptMethod(builder, u"RemoveArgument2"), u"RemoveArgument2");
}

TEST(ScriptMembers, AnActionIsDrivenThroughItsScriptNames) {
  projtest::EnsureProjectTypes();
  acttest::RegisterTestActionTypes();
  ScriptingFunctions::RegisterScriptFunctions();
  auto root = std::make_shared<TRootAction>();
  auto names = std::make_shared<TVariableNamespace>();  // held weakly by the action
  root->SetVariableNameSpace(names);
  auto action = acttest::Make<acttest::TTestCopyAction>();
  action->SetParent(root);
  auto context = std::make_shared<acttest::TRecordingContext>();
  // The context must be in place before the script calls, because Echo and SendLogMessage deliver
  // their messages to it.
  action->StartAction(context);

  const Variant wrapped = CoreScriptingService()->GetDispatchWrapper(action, false);
  // The reference points into the object that wrapped holds, so wrapped has to stay alive as long
  // as d is used.
  IDispatch& d = *wrapped.AsDispatch();
  DispatchCall(d, u"Echo", {u"hello"});
  DispatchCall(d, u"SendLogMessage", {u"careful", 2});  // a script procedure: the whole argument array
  ASSERT_EQ(context->Messages.size(), 2u);
  EXPECT_EQ(context->Messages[0].Text, u"hello");
  EXPECT_EQ(context->Messages[1].Text, u"careful");
  EXPECT_EQ(context->Messages[1].Tag, TStatusTag::Warning);
  EXPECT_EQ(DispatchCall(d, u"ExpandExpression", {u"plain"}), Variant(u"plain"));  // a script function
  const Variant parent = DispatchCall(d, u"Parent");
  // ObjectFromVar leads from the script's wrapper back to the native object, so these comparisons
  // prove identity: the parent is this root, and its child 0 is this action.
  EXPECT_EQ(CoreScriptingService()->ObjectFromVar(parent), root);
  EXPECT_EQ(CoreScriptingService()->ObjectFromVar(DispatchCall(*parent.AsDispatch(), u"ChildActions", {0})), action);
  try {
    DispatchCall(d, u"EncryptString", {u"secret"});  // no project: no key
    // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
    FAIL();
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), u"The action belongs to no project");
  }
}

TEST(ScriptMembers, TheCommandLineBuilderIsCallableByName) {
  auto line = TCommandLine::Create();
  // The builder is itself a dispatch object, so unlike an action it needs no wrapper from the
  // scripting service.
  IDispatch& d = *line;
  // The third argument is the quoting mode. With 4 (qtAutoDouble) the value "a b" is put in double
  // quotes, as the log string below shows.
  Variant arg = DispatchCall(d, u"AddArgument", {u"/p:", u"a b", 4});
  ASSERT_EQ(arg.VarType(), varDispatch);
  DispatchCall(d, u"AddPasswordArgument", {u"-pw", u"secret", 0});
  DispatchCall(d, u"AddArgument", {u"-v", u"", 0});
  // The log string masks the password value as ****, and an argument with an empty value leaves
  // just its name, "-v".
  EXPECT_EQ(line->GetAsLogString(), u"/p: \"a b\" -pw **** -v");
  EXPECT_TRUE(DispatchCall(d, u"GetArgumentByName", {u"-V"}).IsNull());  // case counts
  DispatchCall(d, u"RemoveArgumentByName", {u"-pw"});
  // RemoveArgument takes the argument object, not its index. With -pw already gone the list is /p:
  // and -v, so index 1 is -v and only /p: remains.
  DispatchCall(d, u"RemoveArgument", {DispatchCall(d, u"GetArgument", {1})});
  EXPECT_EQ(line->GetAsString(), u"/p: \"a b\"");
  // An index past the end answers Null, as an unknown name does, rather than raising.
  EXPECT_TRUE(DispatchCall(d, u"GetArgument", {5}).IsNull());
  EXPECT_THROW(DispatchCall(d, u"AddArgument", {u"x", u"y", 9}), EOleException);  // no such quoting mode
  // Still 1: the refused call must not leave a half-made argument in the list.
  EXPECT_EQ(line->GetCount(), 1);
}

}  // namespace
}  // namespace ql
