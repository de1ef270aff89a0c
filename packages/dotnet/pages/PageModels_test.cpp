// The page models: the resource list's rows, the choice lists, the code pages, the MSBuild project
// information read from a project and the files it imports, the property grid, and the ASP.NET
// pages read and written back.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "packages/dotnet/assemblyinfo/AssemblyInfoActions.h"
#include "packages/dotnet/compilers/ProjectCompilers.h"
#include "packages/dotnet/pages/AspNetPages.h"
#include "packages/dotnet/pages/BuildToolPages.h"
#include "packages/dotnet/pages/CompilerPageModels.h"
#include "packages/dotnet/pages/CompilerPages.h"
#include "packages/dotnet/pages/ResourcePages.h"
#include "packages/dotnet/pages/MSBuildPageModels.h"
#include "packages/dotnet/tools/ResourceTools.h"
#include "core/foundation/Unicode.h"
#include "core/reflection/Rtti.h"
#include "tests/support/TempFolder.h"

namespace ql::dotnetpack {
namespace {

// Checks the page models and the conversions beneath them by comparing what goes in with what
// comes out. Small text functions come first, then one table-driven test that sends a changed
// value through the bound controls of many compiler pages, then the rules particular to single
// pages. The MSBuild tests write small project files to a temporary folder and read target and
// property names from them. Most page tests read an action into a page and write it back, so a
// value lost on either leg shows up in the action.
TEST(CompilerPages, ResourceListRoundTrip) {
  const std::vector<TResourceRow> rows = ResourceRowsFromText(u"a.resources=Id,b.resources");
  // A row without an identifier keeps an empty second field, and writing it back adds no "=".
  EXPECT_EQ(rows, (std::vector<TResourceRow>{{u"a.resources", u"Id"}, {u"b.resources", u""}}));
  EXPECT_EQ(ResourceTextFromRows(rows), u"a.resources=Id,b.resources");
  EXPECT_TRUE(ResourceRowsFromText(u"").empty());
  // The blank row at the start leaves no comma behind, while the one between a and b still takes
  // its place, hence the two commas. The second "=" belongs to the value and is passed through as
  // it is.
  EXPECT_EQ(ResourceTextFromRows({{}, {u"a", u""}, {}, {u"b", u"x=y"}}), u"a,,b=x=y");
}

TEST(CompilerPages, ChoiceListsAndCodePages) {
  // The second argument is the fallback. It differs from the expected result here, so the match
  // must come from the text; "Other" matches nothing and gives the fallback back.
  EXPECT_EQ(TargetFromText(u"Windows Executable", Exe), WindowsExe);
  EXPECT_EQ(TargetFromText(u"Other", Module), Module);
  EXPECT_EQ(TargetText(Module), u"Module");
  // Matching ignores case, and the fallback fa512 shows that the text was recognised. "300" is no
  // listed alignment, so the third call returns its fallback fa1024.
  EXPECT_EQ(FileAlignFromText(u"dEfAuLt", fa512), faDefault);
  EXPECT_EQ(FileAlignFromText(u"4096", faDefault), fa4096);
  EXPECT_EQ(FileAlignFromText(u"300", fa1024), fa1024);
  EXPECT_EQ(IndexOrCurrent(5, 5, 2), 2);
  EXPECT_EQ(CodePageLabel(u"1252"), TUnicodeUtils::CodePageToString(1252));
  // A text that is not a number is labelled like code page 0, whereas an empty text has an empty
  // label.
  EXPECT_EQ(CodePageLabel(u"abc"), TUnicodeUtils::CodePageToString(0));
  EXPECT_EQ(CodePageLabel(u""), u"");
  const std::vector<String> items = SupportedCodePageItems();
  // An item is the number, " - " and the name; CodePageOfItem takes the number back out and yields
  // 0 when there is none.
  const String western = u"1252 - " + TUnicodeUtils::CodePageToString(1252);
  EXPECT_NE(std::find(items.begin(), items.end(), western), items.end());
  EXPECT_EQ(CodePageOfItem(western), 1252);
  EXPECT_EQ(CodePageOfItem(u"x"), 0);
  TCodePageForm picker;
  String message;
  // Nothing is chosen in a new picker, so Confirm fails and puts the reason into message.
  EXPECT_FALSE(picker.Confirm(message));
  EXPECT_EQ(message, u"Please select a code page.");
  picker.ItemIndex =
      static_cast<int>(std::find(picker.Items.begin(), picker.Items.end(), western) - picker.Items.begin());
  EXPECT_TRUE(picker.Confirm(message));
  EXPECT_EQ(picker.GetCodePage(), 1252);
}

TEST(CompilerPages, ConfigurationListKeepsTheTypedText) {
  testsupport::TTempFolder folder("configs");
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before LoadConfigurations opens it.
  std::ofstream(folder.Path() / "a.csproj")
      << "<VisualStudioProject><CSHARP><Build><Settings><Config Name=\"Debug\"/><Config Name=\"Release\"/>"
         "</Settings></Build></CSHARP></VisualStudioProject>";
  TQLCSProjCompilerAction action;
  TConfigurationList list;
  // The text is set before loading because the index is derived from it: "Release" is the second
  // name found, so ItemIndex becomes 1.
  list.Text = u"Release";
  LoadConfigurations(action, FromUtf8((folder.Path() / "a.csproj").string()), list);
  EXPECT_EQ(list.Items, (std::vector<String>{u"Debug", u"Release"}));
  EXPECT_EQ(list.ItemIndex, 1);
  list.Text = u"Typed";
  // This project file does not exist. Loading then empties the items and sets the index to -1
  // without losing what the user typed.
  LoadConfigurations(action, FromUtf8((folder.Path() / "none.csproj").string()), list);
  EXPECT_TRUE(list.Items.empty());
  EXPECT_EQ(list.ItemIndex, -1);
  EXPECT_EQ(list.Text, u"Typed");
}

// Every page of every compiler: each bound control given a value other than a new action's, read
// into the page and written to a new action, arrives unchanged; a property only shown on the page
// (the version panel) is left to the panel's own test.
TEST(CompilerPages, EveryBoundControlRoundTrips) {
  // Holds factories rather than objects, as each case needs a fresh page and two separate new
  // actions.
  struct Case {
    std::function<std::shared_ptr<TFrame>()> page;
    std::function<std::shared_ptr<TQLAction>()> action;
  };
  auto cs = [] { return std::make_shared<TQLCSharpCompilerAction>(); };
  auto vb = [] { return std::make_shared<TQLVBDotNetCompilerAction>(); };
  auto js = [] { return std::make_shared<TQLJSharpCompilerAction>(); };
  auto csproj = [] { return std::make_shared<TQLCSProjCompilerAction>(); };
  auto jsproj = [] { return std::make_shared<TQLJSProjCompilerAction>(); };
  auto resgen = [] { return std::make_shared<TQLResGenAction>(); };
  auto msil = [] { return std::make_shared<TQLMSILAssemblerAction>(); };
  auto updater = [] { return std::make_shared<TQLAssemblyInfoUpdaterAction>(); };
  auto toPropSet = [] { return std::make_shared<TAssemblyInfoToPropSetAction>(); };
  // Wraps a factory for a concrete page so that it returns the TFrame base, the type the table's
  // page member yields.
  auto page = [](auto make) { return [make] { return std::shared_ptr<TFrame>(make()); }; };
// A macro because the page's type name has to be passed; it is undefined again right after the
// table.
#define QL_PAGE(T) page([] { return std::make_shared<T>(); })
  // Pairs a page with an action that has the properties its controls are bound to. A new bound
  // page is covered by adding its row here.
  const Case cases[] = {{QL_PAGE(TCSharpCompilerMainFrame), cs},
                        {QL_PAGE(TCSharpCompilerOptionsFrame), cs},
                        {QL_PAGE(TCSharpCompilerDebuggingFrame), cs},
                        {QL_PAGE(TCSharpCompilerAssembliesFrame), cs},
                        {QL_PAGE(TCSharpCompilerResourcesFrame), cs},
                        {QL_PAGE(TVBDOTNETCompilerMainFrame), vb},
                        {QL_PAGE(TVBDotNetCompilerOptionsFrame), vb},
                        {QL_PAGE(TVBDotNetDebuggingFrame), vb},
                        {QL_PAGE(TVBDotNetCompilerAssembliesFrame), vb},
                        {QL_PAGE(TVBDotNetCompilerResourcesFrame), vb},
                        {QL_PAGE(TJSharpCompilerMainFrame), js},
                        {QL_PAGE(TJSharpCompilerOptionsFrame), js},
                        {QL_PAGE(TJSharpCompilerDebuggingFrame), js},
                        {QL_PAGE(TJSharpCompilerAssembliesFrame), js},
                        {QL_PAGE(TJSharpCompilerResourcesFrame), js},
                        {QL_PAGE(TProjectCompilerFrame), csproj},
                        {QL_PAGE(TJSharpPropertyPage), jsproj},
                        {QL_PAGE(TResGenFrame), resgen},
                        {QL_PAGE(TResGenInputFrame), resgen},
                        {QL_PAGE(TMSILAssemblerFrame), msil},
                        {QL_PAGE(TAssemblyInfoUpdaterFrame), updater},
                        {QL_PAGE(TAssemblyInfoUpdaterEntriesFrame), updater},
                        {QL_PAGE(TAssemblyInfoToPropSetFrame), toPropSet}};
#undef QL_PAGE
  for (const Case& c : cases) {
    const std::shared_ptr<TFrame> frame = c.page();
    // Adds the page's class name to failures inside this iteration; otherwise a failure in the
    // loop would not tell which row it came from.
    SCOPED_TRACE(ToUtf8(frame->ClassName()));
    // Two separate actions: source is given the changed values and target starts with the
    // defaults, so a changed value can reach target only by way of the page.
    const auto source = c.action(), target = c.action();
    std::vector<std::pair<const TPropInfo*, String>> expected;
    // The control list is a member of different page classes, so the casts below try each kind in
    // turn; a cast that does not fit gives null and is passed over.
    std::vector<TControl*> controls;
    if (auto* plain = dynamic_cast<TBoundPage*>(frame.get())) controls = plain->Controls;
    if (auto* main = dynamic_cast<TBoundToolPage*>(frame.get())) controls = main->Controls;
    if (auto* project = dynamic_cast<TProjectCompilerFrame*>(frame.get())) {
      controls = project->Controls;
      // The configuration box is added by hand because the project page keeps it as a member of
      // its own.
      controls.push_back(project->cbConfigs);
    }
    // With an empty list the loops below would check nothing and the test would pass without
    // meaning.
    ASSERT_FALSE(controls.empty());
    for (TControl* control : controls) {
      // A control without a bound property carries no value of the action, so there is nothing to
      // compare.
      if (control->GetBoundProperty().empty()) continue;
      const TPropInfo* prop = source->ClassInfo().FindProperty(control->GetBoundProperty());
      ASSERT_NE(prop, nullptr) << ToUtf8(control->GetBoundProperty());
      // Text made from the control's name differs from control to control, so two swapped
      // properties would be noticed.
      String value = u"x" + control->GetName();
      // A check box gets the opposite of its present value, because a value equal to the default
      // would look right in target even if the page had dropped it. Enumerations take their last
      // name, and the name and value editor takes two complete lines.
      if (dynamic_cast<TCheckBox*>(control))
        value = GetPropAsString(*source, prop) == u"True" ? u"False" : u"True";
      else if (dynamic_cast<TComboBox*>(control) && prop->EnumType())
        value = prop->EnumType()->Names().back();
      else if (dynamic_cast<TNameValueEditor*>(control))
        value = u"a=b\r\nc=d\r\n";
      SetPropAsString(*source, prop, value);
      // The expected text is read back from source instead of reusing value, since a property may
      // hold it in another form than it was given.
      expected.emplace_back(prop, TValueUtils::ValueToString(*source, prop));
    }
    if (auto* plain = dynamic_cast<TBoundPage*>(frame.get())) {
      plain->ReadActionData(*source);
      plain->WriteActionData(*target);
    } else {
      // Pages that are not a TBoundPage are driven through the tool page base. The casts are to
      // references, so a wrong pairing in the table throws instead of giving a null pointer.
      auto& tool = dynamic_cast<TDotNetToolBaseFrame&>(*frame);
      tool.ReadActionData(dynamic_cast<TQLDotNetAction&>(*source));
      tool.WriteActionData(dynamic_cast<TQLDotNetAction&>(*target));
    }
    // Compared after the complete write, so a control that overwrites another one's property is
    // caught as well.
    for (const auto& [prop, value] : expected)
      EXPECT_EQ(TValueUtils::ValueToString(*target, prop), value) << ToUtf8(prop->Name());
  }
}

// What the resource compiler, IL assembler and AssemblyInfo pages do beyond copying values.
TEST(CompilerPages, ResourceAndAssemblyInfoPageRules) {
  TQLResGenAction resgen;
  TResGenFrame resources;
  resources.ReadActionData(resgen);
  // The language box starts disabled for a new action; writing the page in that state still stores
  // "C#", as checked below.
  EXPECT_FALSE(dynamic_cast<TControl*>(resources.FindComponent(u"cbLanguage"))->GetEnabled());
  resources.WriteActionData(resgen);
  EXPECT_EQ(resgen.GetClassLanguage(), u"C#");  // nothing chosen

  TResGenInputFrame inputs;
  inputs.ReadActionData(resgen);
  inputs.txtFile->SetText(u"a.resx");
  // Moves the text of the box into the list. The second file is never added this way and arrives
  // through the write alone.
  inputs.AddInputFile();
  inputs.txtFile->SetText(u"b.resx");  // left in the box: added on writing
  inputs.WriteActionData(resgen);
  EXPECT_EQ(resgen.GetInputFiles().Text(), u"a.resx\r\nb.resx\r\n");

  TQLMSILAssemblerAction msil;
  const TPropInfo* sourceFile = msil.ClassInfo().FindProperty(u"SourceFile");
  // Spaces around the name and the blank line after it are there to be removed: the page writes
  // back plain "a.il".
  SetPropAsString(msil, sourceFile, u"  a.il\r\n\r\n");
  TMSILAssemblerFrame source;
  source.ReadActionData(msil);
  EXPECT_TRUE(source.rbExe->GetChecked());
  source.WriteActionData(msil);
  EXPECT_EQ(GetPropAsString(msil, sourceFile), u"a.il");

  TQLAssemblyInfoUpdaterAction updater;
  // An empty line and one of spaces stand between the two files; neither survives the trip through
  // the page.
  updater.GetSelection().SetText(u"a.cs\r\n\r\n  \r\nb.cs");
  // The second line has a value but no name, so the attributes page leaves it out when writing.
  updater.GetAttributes().SetText(u"AssemblyTitle=T\r\n=orphan");
  TAssemblyInfoUpdaterFrame options;
  options.ReadActionData(updater);
  EXPECT_FALSE(dynamic_cast<TControl*>(options.FindComponent(u"cbPropertySet"))->GetEnabled());
  options.WriteActionData(updater);
  EXPECT_EQ(updater.GetSelection().Text(), u"a.cs\r\nb.cs\r\n");
  TAssemblyInfoUpdaterEntriesFrame attributes;
  attributes.ReadActionData(updater);
  attributes.WriteActionData(updater);
  EXPECT_EQ(updater.GetAttributes().Text(), u"AssemblyTitle=T\r\n");
}

// The text a bound control reads and writes, kind by kind, against the core's text of the value.
TEST(CompilerPages, BoundTextByKind) {
  TQLCSharpCompilerAction action;
  // Counts the properties tested; the check after the loop keeps the test from passing when the
  // class lists few or none.
  int seen = 0;
  for (const TPropInfo* prop : action.ClassInfo().Properties()) {
    // A property that cannot be written has no way back from a control, so it is left out.
    if (!prop->IsWritable()) continue;
    SCOPED_TRACE(ToUtf8(prop->Name()));
    switch (prop->Kind()) {
      case TPropKind::Enumeration: {
        const String last = prop->EnumType()->Names().back();
        SetBoundText(action, prop, last);
        EXPECT_EQ(BoundText(action, prop), last);
        EXPECT_EQ(GetPropAsString(action, prop), last);
        // An unknown name is ignored and the value set just before stays.
        SetBoundText(action, prop, u"no such name");
        EXPECT_EQ(BoundText(action, prop), last);
        ++seen;
        break;
      }
      case TPropKind::Integer:
        // A leading space is accepted, but a text that is not wholly a number gives 0: "4x" yields
        // neither 4 nor the earlier 42.
        SetBoundText(action, prop, u" 42");
        EXPECT_EQ(BoundText(action, prop), u"42");
        SetBoundText(action, prop, u"4x");
        EXPECT_EQ(BoundText(action, prop), u"0");
        ++seen;
        break;
      case TPropKind::String:
      case TPropKind::Strings:
        SetBoundText(action, prop, u"a\r\nb\r\n");
        // Compared with the core's own text because a string and a string list need not return the
        // line ends in the form they were given.
        EXPECT_EQ(BoundText(action, prop), TValueUtils::ValueToString(action, prop));
        ++seen;
        break;
      default: break;
    }
  }
  EXPECT_GT(seen, 10);
  // Without a property the setter does nothing and the getter returns an empty text, so callers
  // need not test for null first.
  SetBoundText(action, nullptr, u"x");
  EXPECT_EQ(BoundText(action, nullptr), u"");
}

TEST(CompilerPages, CodePageLabelFollowsTheBox) {
  TQLCSharpCompilerAction action;
  action.SetCodePage(u"65001");
  TCSharpCompilerOptionsFrame page;
  page.ReadActionData(action);
  auto* label = dynamic_cast<TCaptionLabel*>(page.FindComponent(u"lblCodePage"));
  // Stops the test here if the label is not found, since the lines below dereference it.
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->GetCaption().empty());
  EXPECT_EQ(label->GetCaption(), CodePageLabel(u"65001"));
}

TEST(MSBuildPages, ProjectInformationFromTheProjectAndItsImports) {
  testsupport::TTempFolder folder("msbinfo");
  // The project has two properties, one target and two imports. The first import is found beside
  // the project file; the second has a property reference in its path and adds no names to the
  // results expected below.
  std::ofstream(folder.Path() / "p.proj")
      << "<Project DefaultTargets=\"Build\" xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">"
         "<PropertyGroup><OutDir>o</OutDir><Config>c</Config></PropertyGroup><Target Name=\"Build\"/>"
         "<Import Project=\"common.targets\"/><Import Project=\"$(MSBuildToolsPath)/x.targets\"/></Project>";
  // Repeats OutDir and adds Shared and Pack. With imports included, OutDir is still listed once
  // and the project's own names come first.
  std::ofstream(folder.Path() / "common.targets")
      << "<Project><PropertyGroup><OutDir>x</OutDir><Shared>s</Shared></PropertyGroup><Target Name=\"Pack\"/>"
         "</Project>";
  const TMSBuildProjectInfo info(u"v4.0", FromUtf8((folder.Path() / "p.proj").string()));
  EXPECT_EQ(info.GetDefaultTargets(), u"Build");
  EXPECT_EQ(info.GetTargetNames(false), u"Build");
  EXPECT_EQ(info.GetTargetNames(true), u"Build\r\nPack");
  EXPECT_EQ(info.GetPropertyNames(false), u"OutDir\r\nConfig");
  EXPECT_EQ(info.GetPropertyNames(true), u"OutDir\r\nConfig\r\nShared");
  // A missing project file makes the constructor throw, so code that builds this object from a
  // typed path must be ready for it.
  EXPECT_THROW(TMSBuildProjectInfo(u"v4.0", FromUtf8((folder.Path() / "none.proj").string())), Exception);
  EXPECT_EQ(FrameworkTextOfVersionItem(2), u"v3.5");
  EXPECT_EQ(FrameworkTextOfVersionItem(4), u"v4.0");
  EXPECT_FALSE(IsReadableBuildFile(FromUtf8((folder.Path() / "p.sln").string())));
}

TEST(MSBuildPages, ProjectPageReadsWritesAndReloads) {
  testsupport::TTempFolder folder("msbpage");
  std::ofstream(folder.Path() / "p.proj")
      << "<Project><PropertyGroup><OutDir>o</OutDir></PropertyGroup><Target Name=\"Build\"/></Project>";
  TMSBuildAction action;
  action.SetMSBuildVersion(v3);
  // Version v3 leaves the processor box disabled, so this 4 must not show up in the page's index.
  action.SetMaxCPUCount(4);
  TMSBuildProjectPageModel page;
  page.ReadActionData(action);
  EXPECT_FALSE(page.MaxCPUsEnabled());
  EXPECT_EQ(page.MaxCPUIndex, 0);  // not read while disabled
  page.MaxCPUIndex = 3;
  page.BuildFile = FromUtf8((folder.Path() / "p.proj").string());
  TMSBuildPropertyListModel properties;
  // One reload feeds both models: the target list of the page and the names offered by the
  // property grid.
  page.ReloadProjectFile(action, &properties);
  EXPECT_EQ(page.TargetList, (std::vector<String>{u"Build"}));
  EXPECT_EQ(properties.Listed(), (std::vector<String>{u"OutDir"}));
  page.BuildFile = u"missing.proj";
  // A file that cannot be found is passed over without an exception, and the lists from the last
  // good load remain.
  page.ReloadProjectFile(action, &properties);
  EXPECT_EQ(page.TargetList, (std::vector<String>{u"Build"}));  // unchanged
  page.WriteActionData(action);
  EXPECT_EQ(action.GetMaxCPUCount(), 3);  // stored whatever its enabled state
  // No version chosen is stored as vUnknown instead of being cast from -1.
  page.VersionIndex = -1;
  page.WriteActionData(action);
  EXPECT_EQ(action.GetMSBuildVersion(), vUnknown);
}

// The two pages' controls carry the model both ways.
TEST(MSBuildPages, FramesCarryTheirModels) {
  TMSBuildAction action, copy;
  // Unlike v3 in the test above, v35 enables the processor box, so the count of 2 is shown and
  // written.
  action.SetMSBuildVersion(v35);
  action.SetArchitecture(ta64);
  action.SetBuildFile(u"b.proj");
  action.SetTargets(u"Build;Test");
  action.SetLogLevel(llDetailed);
  action.SetNoLogo(false);
  action.SetMaxCPUCount(2);
  action.GetProperties().SetText(u"A=1\r\nB=2");
  action.SetDesignTimeShowAllProperties(true);
  TMSBuildProjectFrame project;
  project.ReadActionData(action);
  EXPECT_EQ(project.cboMSBuildVersion->GetText(), u"v3.5");
  EXPECT_TRUE(project.cmbMaxCPUs->GetEnabled());
  EXPECT_EQ(project.cmbMaxCPUs->GetText(), u"2");
  project.WriteActionData(copy);
  EXPECT_EQ(copy.GetMSBuildVersion(), v35);
  EXPECT_EQ(copy.GetArchitecture(), ta64);
  EXPECT_EQ(copy.GetBuildFile(), u"b.proj");
  EXPECT_EQ(copy.GetTargets(), u"Build;Test");
  EXPECT_EQ(copy.GetLogLevel(), llDetailed);
  EXPECT_FALSE(copy.GetNoLogo());
  EXPECT_EQ(copy.GetMaxCPUCount(), 2);
  TMSBuildPropertyFrame properties;
  properties.ReadActionData(action);
  // Both pages write to the same copy, each storing its own share of the settings.
  properties.WriteActionData(copy);
  EXPECT_EQ(copy.GetProperties().Text(), u"A=1\r\nB=2\r\n");
  EXPECT_TRUE(copy.GetDesignTimeShowAllProperties());
}

TEST(MSBuildPages, PropertyGridAndList) {
  TMSBuildPropertyListModel model;
  model.ReadLines({u"OutDir=bin"});
  // The first list holds the project's own names, the second also the imported ones. OutDir is
  // already a row of the grid and is therefore not offered again.
  model.SetPropertyList(u"OutDir\r\nConfig", u"OutDir\r\nConfig\r\nAlpha");
  EXPECT_EQ(model.Listed(), (std::vector<String>{u"Config"}));
  model.SetShowImported(true);
  // Alpha stands after Config in the text passed in, so the list is offered in sorted order.
  EXPECT_EQ(model.Listed(), (std::vector<String>{u"Alpha", u"Config"}));
  // Turns a listed name into a row with an empty value, which removes it from the list and is
  // written as "Config=".
  model.AddFromList(u"Config");
  EXPECT_EQ(model.Listed(), (std::vector<String>{u"Alpha"}));
  EXPECT_TRUE(model.CanAdd());
  model.Add();
  EXPECT_FALSE(model.CanAdd());  // the last row has no name yet
  // The row without a name is skipped when writing, though it still counts as a row of the grid.
  EXPECT_EQ(model.WriteLines(), (std::vector<String>{u"OutDir=bin", u"Config="}));
  model.FocusedRow = 0;
  // Deletes the focused row, here OutDir. Its name is free again and returns to the list.
  model.Delete();
  EXPECT_EQ(model.Rows.size(), 2u);
  EXPECT_EQ(model.Listed(), (std::vector<String>{u"Alpha", u"OutDir"}));
  model.Delete();  // the last data row left is emptied, not removed
  EXPECT_EQ(model.Rows.size(), 1u);
  EXPECT_TRUE(model.Rows[0].Name.empty());
  EXPECT_FALSE(model.CanDelete());
}

TEST(AspNetPages, ReadAndWriteBack) {
  TASPNetCompilerAction action;
  action.SetUsePathSpecifier(apVirtualPhysical);
  action.SetUseTargetDir(true);
  action.SetUseStrongName(snKeyContainer);
  TASPNetCompilerFrame options;
  options.ReadActionData(action);
  EXPECT_TRUE(options.txtPhysical->GetEnabled());
  EXPECT_FALSE(options.txtMetabase->GetEnabled());
  TASPNetTargetFrame target;
  target.ReadActionData(action);
  // The action never asked for a full rebuild; the box is checked and locked because a target
  // folder is in use.
  EXPECT_TRUE(target.chkRebuild->GetChecked());
  EXPECT_FALSE(target.chkRebuild->GetEnabled());
  target.WriteActionData(action);
  EXPECT_TRUE(action.GetFullRebuild());  // a compile into a folder stores the rebuild it shows
  TASPNetStrongNameFrame strong;
  strong.ReadActionData(action);
  // With a key container chosen, delayed signing can be set while the key file box stays locked.
  EXPECT_TRUE(strong.chkDelaySign->GetEnabled());
  EXPECT_FALSE(strong.txtKeyFile->GetEnabled());
  // The old choice is cleared by hand before the new one is set, leaving a single path kind
  // checked for the write.
  options.rbVirtual->SetChecked(false);
  options.rbMetabase->SetChecked(true);
  options.WriteActionData(action);
  EXPECT_EQ(action.GetUsePathSpecifier(), apMetabase);
}

}  // namespace
}  // namespace ql::dotnetpack
