// The compile action's pure pieces: output counting, the compiler and resource-compiler command
// lines, the release number mapping and a new action's defaults.
#include "packages/delphi/actions/DelphiCompilerAction.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/Exception.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/process/Spawn.h"
#include "packages/delphi/actions/DelphiEditors.h"
#include "packages/delphi/discovery/DelphiVariables.h"
#include "platform/com/Dispatch.h"

namespace ql::delphipack {
namespace {

using V = TCompilerVersion;

TEST(DelphiCompilerOutput, MarkersCountWithExactCaseAndLinesTakeTheLeadingNumber) {
  struct {
    const Char* Line;
    int Warnings, Hints, Errors, Lines, Implicit;
  } cases[] = {
      {u"App.dpr(12) Warning: W1000 Symbol 'X' is deprecated", 1, 0, 0, -1, 0},
      {u"App.dpr(12) Warnung: W1000 veraltet", 1, 0, 0, -1, 0},
      {u"App.dpr(12) warning: lower case", 0, 0, 0, -1, 0},
      // Each marker found adds 1: the same marker twice counts once, two markers twice.
      {u"A.pas(1) Warning: x; B.pas(2) Warning: y", 1, 0, 0, -1, 0},
      {u"A.pas(1) Warning: x; B.pas(2) Warnung: y", 2, 0, 0, -1, 0},
      {u"a.pas(1) Hint: x a.pas(2) Hint: y a.pas(3) Conseil: z", 0, 2, 0, -1, 0},
      {u"a.pas(4) Error: E1 a.pas(5) Error: E2 a.pas(6) Fatal: F3", 0, 0, 2, -1, 0},
      {u"a.pas(3) Hint: H2164 unused", 0, 1, 0, -1, 0},
      {u"a.pas(4) Error: E2003 Undeclared", 0, 0, 1, -1, 0},
      {u"a.pas(5) Fatal: F1026 File not found", 0, 0, 1, -1, 0},
      {u"1234 lines, 0.5 seconds, 100 bytes code", 0, 0, 0, 1234, 0},
      {u"Compiled 99 zeilen, 0.5 Sekunden", 0, 0, 0, 0, 0},
      {u"Unit X implicitly imported into package Y", 0, 0, 0, -1, 1},
  };
  for (const auto& c : cases) {
    TCompilerOutputCounts counts;
    counts.Lines = -1;
    CountCompilerLine(c.Line, true, counts);
    EXPECT_EQ(counts.Warnings, c.Warnings) << ToUtf8(c.Line);
    EXPECT_EQ(counts.Hints, c.Hints) << ToUtf8(c.Line);
    EXPECT_EQ(counts.Errors, c.Errors) << ToUtf8(c.Line);
    EXPECT_EQ(counts.Lines, c.Lines) << ToUtf8(c.Line);
    EXPECT_EQ(counts.ImplicitImports, c.Implicit) << ToUtf8(c.Line);
  }
  TCompilerOutputCounts counts;
  CountCompilerLine(u"Unit X implicitly imported into package Y", false, counts);
  EXPECT_EQ(counts.ImplicitImports, 0);
}

TEST(DelphiCompilerCommand, ParametersInTheirOrder) {
  TCompilerCommand c;
  c.Project = u"/src/App.dpr";
  EXPECT_EQ(CompilerParameters(c), u" /B /src/App.dpr /Q");
  c.NoConfig = true;
  c.BuildAll = false;
  c.Project = u"/my src/App.dpr";
  c.Extra = u"-$D-";
  EXPECT_EQ(CompilerParameters(c), u" --no-config /M \"/my src/App.dpr\" -$D- /Q");
  c = {};
  c.Project = u"/src/App.dpr";
  c.Quiet = false;
  c.EurekaLog = c.EurekaLogWin64 = c.EurekaLogVerbose = true;
  c.DelphiCompiler = u"/d/bin/dcc64.exe";
  EXPECT_EQ(CompilerParameters(c), u" /B /src/App.dpr --el_compiler=\"/d/bin/dcc64.exe\" --el_verbose");
  c = {};
  c.Project = u"/src/App.dpr";
  c.FastDCC = true;
  EXPECT_EQ(CompilerParameters(c), u" /B /src/App.dpr /Q ");
  // The project is one argument whatever it holds, and never a switch.
  for (const auto& [project, passed] :
       {std::pair{u"-App.dpr", u"./-App.dpr"}, {u"x\" /O \"y.dpr", u"x\" /O \"y.dpr"}}) {
    c.Project = project;
    const std::vector<String> argv = SplitCommandLine(CompilerParameters(c));
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[1], passed);
  }
}

TEST(DelphiResourceCommand, BorlandMicrosoftAndOther) {
  EXPECT_EQ(BorlandResourceParameters(V::Delphi7, 1252, 3081, u"App.rc", u""), u"-v -c1252 -l0C09 App.rc");
  EXPECT_EQ(BorlandResourceParameters(V::Delphi13, 1252, 1033, u"my app.rc", u"/w/App.dres"),
            u"-v -c1252 -l0409  -= ..\\bin64\\resinator.exe \"my app.rc\" -foApp.dres");
  EXPECT_EQ(TemplateResourceParameters(true, u"/r %1%", 1252, 1033, u"App.rc", u""), u"-c1252 -l0409 -v /r App.rc");
  EXPECT_EQ(TemplateResourceParameters(true, u"/r %1%", 1252, 1033, u"App.rc", u"/w/App.dres"),
            u"-c1252 -l0409 -foApp.dres  -v /r App.rc");
  EXPECT_EQ(TemplateResourceParameters(false, u"%1% -fo%2%", 1252, 1033, u"App.rc", u""), u"App.rc");
  EXPECT_EQ(TemplateResourceParameters(false, u"%1% -o %2%", 1252, 1033, u"App.rc", u"/w/App.res"),
            u"App.rc -o App.res");
}

TEST(DelphiCompilerAction, DefaultsAndTheReleaseNumber) {
  auto action = std::make_shared<TDelphiCompilerAction>();
  EXPECT_TRUE(action->GetBuildAll());
  EXPECT_TRUE(action->GetRegenerateResource());
  EXPECT_TRUE(action->GetAllowImplicitImport());
  EXPECT_EQ(action->GetConfigName(), u"Release");
  EXPECT_EQ(action->GetTimeoutMinutes(), 1u);
  EXPECT_EQ(action->GetVersionInfoKey(u"fileversion"), u"0.0.0.0");
  EXPECT_EQ(action->GetFormattedDescription().substr(0, 12), u"Build Delphi");
  action->SetDelphiVersion(V::Delphi12);
  EXPECT_EQ(action->GetCompilerVersion(), 29);
  action->SetDelphiVersion(V::Delphi13);
  EXPECT_EQ(action->GetCompilerVersion(), 37);
  for (auto [value, release] : {std::pair{37, V::Delphi13}, {40, V::Delphi13}, {31, V::Delphi10Berlin}}) {
    action->SetCompilerVersion(value);
    EXPECT_EQ(action->GetDelphiVersion(), release) << value;
  }
  EXPECT_THROW(action->SetCompilerVersion(-1), Exception);
  action->SetUpdateVersionInfoKeys(true);
  EXPECT_FALSE(action->GetUpdateVersionInfoKeys());
  action->SetResourceCompilerType(rcMicrosoft);
  EXPECT_EQ(action->GetResourceCompilerOptions(), u"%1%");
}

TEST(DelphiCompilerAction, ScriptsReachItsMethods) {
  RegisterCompileActionScriptMethods();
  auto action = std::make_shared<TDelphiCompilerAction>();
  const std::shared_ptr<IDispatch> d = CoreScriptingService()->GetDispatchWrapper(action, false).AsDispatch();
  ASSERT_NE(d, nullptr);
  DispatchCall(*d, u"SetVersionInfoKey", {u"CompanyName", u"Acme"});
  EXPECT_EQ(DispatchCall(*d, u"GetVersionInfoKey", {u"companyNAME"}).AsString(), u"Acme");
  EXPECT_EQ(DispatchCall(*d, u"GetVersionInfoKey", {u"Missing"}).AsString(), u"");
  DispatchCall(*d, u"SetDelphiVariable", {static_cast<int32_t>(V::Delphi11), u"MYLIB", u"/opt/lib"});
  EXPECT_EQ(TDelphiVariables::GetVariable(V::Delphi11, u"MYLIB"), u"/opt/lib");
  DispatchCall(*d, u"SetDelphiVariable", {99, u"MYLIB", u"ignored"});  // no such release: nothing is set
  // Without a project file the reload only reports it and keeps the list.
  action->Options().SetPackages(u"kept");
  DispatchCall(*d, u"ReloadPackageList");
  EXPECT_EQ(action->Options().GetPackages(), u"kept");
  TDelphiVariables::Clear();
}

TEST(DelphiEditors, TextsAndTheValuesTheyStore) {
  const std::vector<String> versions = CompilerVersionEditorValues();
  EXPECT_EQ(versions.size(), 30u);
  EXPECT_EQ(std::count(versions.begin(), versions.end(), String(u"C++ Builder 7")), 0);
  EXPECT_EQ(CompilerVersionEditorText(Ord(V::Delphi12)), u"Delphi 12");
  EXPECT_EQ(CompilerVersionFromEditorText(u"delphi 7"), V::Delphi7);
  EXPECT_EQ(CompilerVersionFromEditorText(u"C++ Builder 7"), V::BCB7);
  EXPECT_EQ(CompilerVersionFromEditorText(u"Delphi 99"), V::Delphi13);
  EXPECT_EQ(MapFileFromEditorText(u"Detailed"), 3);
  EXPECT_EQ(MapFileFromEditorText(u"off"), 0);
  EXPECT_EQ(LinkerOutputFromEditorText(u"Generate C++ Object Files"), 2);
  EXPECT_EQ(LinkerOutputFromEditorText(u"generate dcus"), 0);
  EXPECT_EQ(LocaleEditorText(3081, u"English (Australia)"), u"[$0C09] English (Australia)");
  EXPECT_EQ(LocaleFromEditorText(u"[$0C09] English (Australia)"), 3081);
  EXPECT_EQ(LocaleFromEditorText(u"[$zzzz] x"), 0);
}

}  // namespace
}  // namespace ql::delphipack
