// The compiler actions' pages.
#include "packages/dotnet/pages/CompilerPages.h"

#include "packages/dotnet/pages/BuildToolPages.h"
#include "packages/dotnet/sdktools/PageControls.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

// Pages made on TBoundPage consist of bound rows alone. Those on TBoundToolPage also carry the
// TDotNetToolBaseFrame part, which is read and written before their rows.
QL_DEFINE_CLASS(TBoundPage, TFrame) {}
QL_DEFINE_CLASS(TBoundToolPage, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TCSharpCompilerMainFrame, TBoundToolPage) {}
QL_DEFINE_CLASS(TCSharpCompilerOptionsFrame, TBoundPage) {}
QL_DEFINE_CLASS(TCSharpCompilerDebuggingFrame, TBoundPage) {}
QL_DEFINE_CLASS(TCSharpCompilerAssembliesFrame, TBoundPage) {}
QL_DEFINE_CLASS(TCSharpCompilerResourcesFrame, TBoundPage) {}
QL_DEFINE_CLASS(TVBDOTNETCompilerMainFrame, TBoundToolPage) {}
QL_DEFINE_CLASS(TVBDotNetCompilerOptionsFrame, TBoundPage) {}
QL_DEFINE_CLASS(TVBDotNetDebuggingFrame, TBoundPage) {}
QL_DEFINE_CLASS(TVBDotNetCompilerAssembliesFrame, TBoundPage) {}
QL_DEFINE_CLASS(TVBDotNetCompilerResourcesFrame, TBoundPage) {}
QL_DEFINE_CLASS(TJSharpCompilerMainFrame, TBoundToolPage) {}
QL_DEFINE_CLASS(TJSharpCompilerOptionsFrame, TBoundPage) {}
QL_DEFINE_CLASS(TJSharpCompilerDebuggingFrame, TBoundPage) {}
QL_DEFINE_CLASS(TJSharpCompilerAssembliesFrame, TBoundPage) {}
QL_DEFINE_CLASS(TJSharpCompilerResourcesFrame, TBoundPage) {}
// The three project pages below share everything from TProjectCompilerFrame, including the
// configuration box that is refilled from the project file.
QL_DEFINE_CLASS(TProjectCompilerFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TVBProjPropertyPage, TProjectCompilerFrame) {}
QL_DEFINE_CLASS(TJSharpPropertyPage, TProjectCompilerFrame) {}
QL_DEFINE_CLASS(TCSharpBuilderPropertyPage, TProjectCompilerFrame) {}

// ---- bound controls ---------------------------------------------------------------------------

std::vector<TControl*> MakeBoundControls(TFrame& page, std::initializer_list<TBoundRow> rows) {
  // The controls are returned in row order, and callers may depend on it:
  // TProjectCompilerFrame::Reload takes the first one as the project file edit.
  std::vector<TControl*> controls;
  for (const TBoundRow& row : rows) {
    TControl* control = nullptr;
    // Every kind has to set the control, since the pointer is used right after the switch. A new
    // TBoundKind value needs a case here and a branch in both ReadBoundControls and
    // WriteBoundControls.
    switch (row.Kind) {
      case TBoundKind::Edit: control = PageControl<TEdit>(page, row.Name, row.Caption); break;
      case TBoundKind::Box: control = PageControl<TCaptionedCheckBox>(page, row.Name, row.Caption); break;
      case TBoundKind::List: {
        auto* list = PageControl<TComboBox>(page, row.Name, row.Caption);
        // For an enumeration property the items are only display texts. Reading and writing go by
        // position, so the items must stand in the same order as the enumeration's names.
        for (const Char* item : row.Items) list->GetItems().Add(item);
        control = list;
        break;
      }
      case TBoundKind::Grid: control = PageControl<TNameValueEditor>(page, row.Name, row.Caption); break;
    }
    // The property name stored here is the only link between control and action. ReadBoundControls
    // and WriteBoundControls look it up again in the action's class.
    control->Bind(row.Property, row.Hint);
    controls.push_back(control);
  }
  return controls;
}

String BoundText(const TObject& action, const TPropInfo* prop) {
  // A null property reads as empty text, which lets callers pass the result of FindProperty
  // straight in.
  if (!prop) return String();
  switch (prop->Kind()) {
    case TPropKind::Enumeration:
      // Enumerations travel as their value's name, not as a number. SetBoundText turns the same
      // name back into the ordinal.
      return prop->EnumType() ? prop->EnumType()->NameOf(prop->GetOrdinal(action)) : String();
    case TPropKind::Integer:
    case TPropKind::Int64: return IntToStr(prop->GetOrdinal(action));
    case TPropKind::String: return prop->GetString(action);
    case TPropKind::Strings: {
      // A string list is flattened into one text with its line breaks. A missing list reads like
      // an empty one.
      const TStringList* lines = prop->GetStrings(action);
      return lines ? lines->Text() : String();
    }
    default: return String();
  }
}

void SetBoundText(TObject& action, const TPropInfo* prop, const String& value) {
  // This is the counterpart of BoundText, and an unknown property is ignored in the same way.
  if (!prop) return;
  switch (prop->Kind()) {
    case TPropKind::Enumeration: {
      const int ordinal = prop->EnumType() ? prop->EnumType()->ValueOf(value) : -1;
      // A name the enumeration does not know leaves the property at its present value instead of
      // forcing some default.
      if (ordinal >= 0) prop->SetOrdinal(action, ordinal);
      break;
    }
    case TPropKind::Integer:
    case TPropKind::Int64: {
      int64_t number = 0;
      // Text that is not a number is stored as 0, so an emptied edit clears the property. " 12 "
      // is trimmed and gives 12, while "12x" gives 0.
      if (!TryStrToInt64(Trim(value), number)) number = 0;
      prop->SetOrdinal(action, number);
      break;
    }
    case TPropKind::String: prop->SetString(action, value); break;
    case TPropKind::Strings:
      // The text replaces the contents of the list the action already holds; the list object
      // itself stays the same.
      if (TStringList* lines = prop->GetStrings(action)) lines->SetText(value);
      break;
    default: break;
  }
}

void ReadBoundControls(const std::vector<TControl*>& controls, const TObject& action) {
  for (TControl* control : controls) {
    const TPropInfo* prop = action.ClassInfo().FindProperty(control->GetBoundProperty());
    // A control whose property the action's class does not have keeps what it shows. A mistyped
    // property name in a row therefore raises no error, and the control simply never follows the
    // action.
    if (!prop) continue;
    if (auto* box = dynamic_cast<TCheckBox*>(control)) {
      // Boolean properties arrive as the name of their value, so the box is ticked for "True" in
      // any case and cleared for anything else.
      box->SetChecked(SameText(BoundText(action, prop), u"True"));
    } else if (auto* list = dynamic_cast<TComboBox*>(control)) {
      const TEnumInfo* values = prop->EnumType();
      const String name = BoundText(action, prop);
      // Without enumeration names the list is plain text, and whatever the property holds is shown
      // even if it is not among the items.
      if (!values) {
        list->SetText(name);
        continue;
      }
      // The selection is the position of the value's name within Names(). If the third name is the
      // current value, index 2 is selected, whatever the display text there says. With no match -1
      // leaves nothing selected.
      int index = -1;
      if (values)
        for (size_t i = 0; i < values->Names().size(); ++i)
          if (values->Names()[i] == name) index = static_cast<int>(i);
      list->SetItemIndex(index);
    } else if (auto* grid = dynamic_cast<TNameValueEditor*>(control)) {
      // The grid works on lines, so the property's text goes through a temporary list.
      TStringList lines;
      lines.SetText(BoundText(action, prop));
      grid->ReadLines(lines);
    } else if (auto* edit = dynamic_cast<TEdit*>(control)) {
      edit->SetText(BoundText(action, prop));
    }
  }
}

void WriteBoundControls(const std::vector<TControl*>& controls, TObject& action) {
  for (TControl* control : controls) {
    const TPropInfo* prop = action.ClassInfo().FindProperty(control->GetBoundProperty());
    // Skipping here mirrors ReadBoundControls, so a control that was never filled is not written
    // either.
    if (!prop) continue;
    if (auto* box = dynamic_cast<TCheckBox*>(control)) {
      SetBoundText(action, prop, box->GetChecked() ? u"True" : u"False");
    } else if (auto* list = dynamic_cast<TComboBox*>(control)) {
      const TEnumInfo* values = prop->EnumType();
      // Nothing selected, or an index beyond the names, writes nothing, and the action keeps its
      // value. Otherwise the name at that position is stored: index 2 writes the third name of the
      // enumeration, not the text the user saw.
      const int index = list->GetItemIndex();
      if (!values)
        SetBoundText(action, prop, list->GetText());
      else if (index >= 0 && index < static_cast<int>(values->Names().size()))
        SetBoundText(action, prop, values->Names()[static_cast<size_t>(index)]);
    } else if (auto* grid = dynamic_cast<TNameValueEditor*>(control)) {
      TStringList lines;
      grid->WriteLines(lines);
      SetBoundText(action, prop, lines.Text());
    } else if (auto* edit = dynamic_cast<TEdit*>(control)) {
      SetBoundText(action, prop, edit->GetText());
    }
  }
}

TBoundPage::TBoundPage(const Char* pageName, std::initializer_list<TBoundRow> rows)
    : Controls(MakeBoundControls(*this, rows)), FPageName(pageName) {
  // The rows are already built when the body runs, so finding the edit means this page has a code
  // page row. Only then is the label beside it created, and ShowCodePage fills it later.
  if (FindComponent(u"txtCodePage")) PageControl<TCaptionLabel>(*this, u"lblCodePage");
}

void TBoundPage::ShowCodePage() {
  // Both lookups give null on a page without a code page row, and the method then does nothing.
  // The caption comes from the edit's present text, not from the action, so it also suits text
  // that has been typed but not yet written.
  auto* box = dynamic_cast<TEdit*>(FindComponent(u"txtCodePage"));
  if (auto* label = dynamic_cast<TControl*>(FindComponent(u"lblCodePage")); box && label)
    label->SetCaption(CodePageLabel(box->GetText()));
}

void TBoundPage::ReadActionData(TQLAction& action) {
  ReadBoundControls(Controls, action);
  // The label is derived from the edit, so it has to be refreshed after the controls are filled.
  ShowCodePage();
}

void TBoundPage::WriteActionData(TQLAction& action) { WriteBoundControls(Controls, action); }

TBoundToolPage::TBoundToolPage(std::initializer_list<TBoundRow> rows, const Char* pageName)
    : Controls(MakeBoundControls(*this, rows)), FPageName(pageName) {
  // The label belongs to the tool base frame, which is constructed before this body runs, so it
  // can be hidden here.
  lblMain->SetVisible(false);
}

void TBoundToolPage::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  ReadBoundControls(Controls, action);
}

void TBoundToolPage::WriteActionData(TQLDotNetAction& action) {
  // The base part writes first, so a bound row has the last word should both set the same
  // property.
  TDotNetToolBaseFrame::WriteActionData(action);
  WriteBoundControls(Controls, action);
}

// ---- the rows of the pages ---------------------------------------------------------------------

namespace {

using K = TBoundKind;

constexpr const Char* kTargetHint =
    u"Executable (Exe), Library (Lib), Module (Module) or Windows Executable (WindowsExe)";
constexpr const Char* kDebugHint = u"Debug Off (DebugOff), Full Debug (DebugFull) or Debug PDB Only (DebugPDBOnly)";
constexpr const Char* kWarningHint =
    u"0 - Turns off emission of all warning messages. (WarnOff) to 4 - Displays all level 3 warnings plus "
    u"informational warnings. (WarnLevel4)";

// These rows are shared by the pages of several compilers. Changing a control name, property or
// item here changes each page that lists the row, and the property must exist in the action class
// of each of them.
const TBoundRow kProjectDir{K::Edit, u"txtProjectDirectory", u"", u"ProjectDir", u"Select the working folder"};
const TBoundRow kFiles{K::Edit, u"txtFilesToCompile", u"Files to compile", u"Files"};
const TBoundRow kOutputFile{K::Edit, u"txtOutputfile", u"", u"OutputFile"};
// The items are in the same order as kTargets in CompilerPageModels.cpp. Moving one would store a
// different target from the one shown, since only the position counts.
const TBoundRow kTarget{K::List,   u"cbTarget", u"",
                        u"Target", kTargetHint, {u"Executable", u"Library", u"Module", u"Windows Executable"}};
// The two search edits have short captions, so their hints carry the full phrase that tells them
// apart from the list of files to compile.
const TBoundRow kRecurseDir{K::Edit, u"txtSearchSubDir", u"Sub-directory", u"RecurseDir",
                            u"Find source files in subdirectories: Sub-directory"};
const TBoundRow kRecurseFiles{K::Edit, u"txtSearchFile", u"Files", u"RecurseFiles",
                              u"Find source files in subdirectories: Files"};

const TBoundRow kOptimize{K::Box, u"chkOptimize", u"Optimize", u"Optimize"};
const TBoundRow kDefines{K::Edit, u"txtDefine", u"Define Preprocessor Symbols", u"Defines"};
const TBoundRow kBaseAddress{K::Edit, u"txtBaseAddress", u"", u"BaseAddress"};
// The control name is more than a label here: the TBoundPage constructor and ShowCodePage both
// search for "txtCodePage", and another name would leave the page without the code page's name.
const TBoundRow kCodePage{K::Edit, u"txtCodePage", u"", u"CodePage"};
const TBoundRow kMainClass{K::Edit, u"txtMainMethod", u"", u"MainClass"};
const TBoundRow kNoLogo{K::Box, u"chkNoLogo", u"Suppress compiler banner information", u"NoLogo"};
const TBoundRow kUTF8{K::Box, u"chkUTF8", u"Display compiler output using UTF-8 encoding", u"OutputInUTF8"};

// The selected position picks the debug value, so the three items have to keep the order of the
// enumeration behind the property.
const TBoundRow kDebug{K::List,  u"cbDebug", u"",
                       u"Debug", kDebugHint, {u"Debug Off", u"Full Debug", u"Debug PDB Only"}};
// The property name is a lookup key and must match the action's spelling letter for letter. A
// change on one side alone would disconnect the edit without any error.
const TBoundRow kSupressWarnings{K::Edit, u"txtSupressWarnings", u"", u"SupressWarnings",
                                 u"Separate multiple warning numbers with a comma"};
// The position of each item equals the level its text begins with: index 0 is level 0 and index 4
// is level 4.
const TBoundRow kWarningLevel{K::List,
                              u"cbWarningLevel",
                              u"",
                              u"WarningLevel",
                              kWarningHint,
                              {u"0 - Turns off emission of all warning messages.", u"1", u"2", u"3",
                               u"4 - Displays all level 3 warnings plus informational warnings."}};
const TBoundRow kWarnAsError{K::Box, u"chkWarnAsError", u"Promote warnings to errors", u"WarnAsError"};

const TBoundRow kModules{K::Edit, u"txtAddModules", u"Modules to be part of the assembly", u"Modules"};
const TBoundRow kLibLocations{K::Edit, u"txtAssemblyLocation", u"Location of Assemblies", u"LibLocations"};
const TBoundRow kReferences{K::Edit, u"txtReferences", u"Import metadata from files that contain assemblies",
                            u"References"};

const TBoundRow kLinkResources{K::Edit, u"txtResource", u"Create links to a managed resources", u"LinkResources"};
const TBoundRow kResources{K::Edit, u"txtEmbedResrouce", u"Embed .NET Framework resources into the output file",
                           u"Resources"};

}  // namespace

// Only the documentation file is specific to this page; the other rows are shared. No page name is
// passed, so the constructor's default applies.
TCSharpCompilerMainFrame::TCSharpCompilerMainFrame()
    : TBoundToolPage({kProjectDir,
                      kFiles,
                      {K::Edit, u"txtDoco", u"", u"DocFile"},
                      kOutputFile,
                      kTarget,
                      kRecurseDir,
                      kRecurseFiles}) {}

// "Default" takes position 0 and the sizes follow, so "2048" is at index 3, the same value
// FileAlignFromText returns for it. The code page row makes the base constructor add the label
// that shows the code page's name.
TCSharpCompilerOptionsFrame::TCSharpCompilerOptionsFrame()
    : TBoundPage(u"Options",
                 {{K::List,
                   u"cbFileAlign",
                   u"",
                   u"FileAlign",
                   u"Default (faDefault), 512 (fa512), 1024 (fa1024), 2048 (fa2048), 4096 (fa4096) or 8192 (fa8192)",
                   {u"Default", u"512", u"1024", u"2048", u"4096", u"8192"}},
                  kOptimize,
                  kDefines,
                  kBaseAddress,
                  kCodePage,
                  {K::Box, u"chkIncremental", u"Enable incremental compilation", u"Incremental"},
                  kMainClass,
                  {K::Box, u"chkNoConfig", u"Do not compile with the csc.rsp file (/noconfig)", u"NoConfig"},
                  kNoLogo,
                  {K::Box, u"chkUnsafe", u"Enable unsafe mode", u"CompileUnsafe"},
                  kUTF8}) {}

// The overflow check and full path boxes are found on this page alone, while the debug and warning
// rows come from the shared set.
TCSharpCompilerDebuggingFrame::TCSharpCompilerDebuggingFrame()
    : TBoundPage(u"Debugging",
                 {{K::Box, u"chkChecked", u"Check integer arithmetic at run time", u"Checked"},
                  kDebug,
                  {K::Box, u"chkFullPath", u"Specify the absolute path to the file in compiler output", u"FullPaths"},
                  kSupressWarnings,
                  kWarningLevel,
                  kWarnAsError}) {}

// The standard library switch is offered only here; the remaining rows are the ones the Visual
// Basic page uses too.
TCSharpCompilerAssembliesFrame::TCSharpCompilerAssembliesFrame()
    : TBoundPage(u"Assemblies",
                 {{K::Box, u"chkDoNotImport", u"Do not import standard library (mscorlib.dll)", u"NoSTDLib"},
                  kModules,
                  kLibLocations,
                  kReferences}) {}

TCSharpCompilerResourcesFrame::TCSharpCompilerResourcesFrame()
    : TBoundPage(u"Resources",
                 {kLinkResources,
                  kResources,
                  {K::Edit, u"txtICOFile", u"Insert ico file into output file", u"Icon"},
                  {K::Edit, u"txtWin32Res", u"Insert Resource Files into output file", u"Win32Resources"}}) {}

// Compared with the C# page there is no documentation file, and the Compact Framework box is
// added.
TVBDOTNETCompilerMainFrame::TVBDOTNETCompilerMainFrame()
    : TBoundToolPage({kProjectDir,
                      kFiles,
                      kOutputFile,
                      kTarget,
                      kRecurseDir,
                      kRecurseFiles,
                      {K::Box, u"chkTargetCF", u"Target the .NET Compact Framework", u"TargetCF"}}) {}

// There is no code page row, so no label is created and ShowCodePage has nothing to do on this
// page. SDKPath is the property name the project page also uses, there for the Compact Framework
// path.
TVBDotNetCompilerOptionsFrame::TVBDotNetCompilerOptionsFrame()
    : TBoundPage(u"Options", {kOptimize,
                              kDefines,
                              kBaseAddress,
                              kMainClass,
                              kNoLogo,
                              kUTF8,
                              {K::Box, u"chkVerbose", u"Output extra information during compilation", u"Verbose"},
                              {K::Edit, u"txtSDKPath",
                               u"SDK path (location of mscorlib.dll and microsoft.visualbasic.dll)", u"SDKPath"},
                              {K::Edit, u"txtRootNamespace", u"Root namespace", u"RootNameSpace"}}) {}

// This page has no warning level row, unlike the C# and J# ones. The box about displaying code is
// bound to Quiet, so ticking it sets that property to True.
TVBDotNetDebuggingFrame::TVBDotNetDebuggingFrame()
    : TBoundPage(u"Debugging",
                 {{K::Box, u"chkNoCode",
                   u"Prevent compiler from displaying code for syntax-related errors and warnings", u"Quiet"},
                  kDebug,
                  {K::Box, u"chkRemoveIntChecks", u"Disable interger overflow checking", u"RemoveIntChecks"},
                  kSupressWarnings,
                  kWarnAsError}) {}

// Signing is spread over three separate rows. Each is written on its own, with no check here that
// a key accompanies the delayed signing box.
TVBDotNetCompilerAssembliesFrame::TVBDotNetCompilerAssembliesFrame()
    : TBoundPage(u"Assemblies", {kModules,
                                 kLibLocations,
                                 kReferences,
                                 {K::Box, u"chkdelaysign", u"Partially sign the assembly (/delaysign)", u"DelaySign"},
                                 {K::Edit, u"txtImports", u"Edit Namespaces Import", u"Imports"},
                                 {K::Edit, u"txtKeyContainer", u"", u"KeyContainer"},
                                 {K::Edit, u"txtKeyfile", u"", u"KeyFile"}}) {}

// The doubled ampersand is the VCL notation for a single visible one; a lone "&" would mark the
// next letter as a shortcut. The comparison list is matched by position, so "Binary (default)"
// must stay first if its value is the enumeration's first name.
TVBDotNetCompilerResourcesFrame::TVBDotNetCompilerResourcesFrame()
    : TBoundPage(u"Resources && Language",
                 {kLinkResources,
                  kResources,
                  {K::Edit, u"txtICOFile", u"", u"Icon"},
                  {K::Edit, u"txtWin32Res", u"", u"Win32Resources"},
                  {K::Box, u"chkExplicit", u"Require explicit declaration of variables", u"OptionExplicit"},
                  {K::Box, u"chkStrict", u"Enforce strict type sematics", u"OptionStrict"},
                  {K::List,
                   u"cbStringCompare",
                   u"",
                   u"OptionCompare",
                   u"Binary (default) (OptCompareBinary) or Use Locale-specific text semantics (OptCompareText)",
                   {u"Binary (default)", u"Use Locale-specific text semantics"}}}) {}

TJSharpCompilerMainFrame::TJSharpCompilerMainFrame()
    : TBoundToolPage({kProjectDir, kFiles, kOutputFile, kTarget, kRecurseDir, kRecurseFiles}) {}

// The association is the one row shown as a grid. Its property is handled as lines such as
// "Package=Namespace", which ReadLines spreads over the rows and WriteLines collects again.
TJSharpCompilerOptionsFrame::TJSharpCompilerOptionsFrame()
    : TBoundPage(u"Options", {kOptimize,
                              kDefines,
                              kBaseAddress,
                              kCodePage,
                              kMainClass,
                              kNoLogo,
                              kUTF8,
                              {K::Box, u"chkDisableLang", u"Disable language extensions", u"DisableLangExt"},
                              {K::Grid, u"vleJCPA", u"Java/COM package association", u"JCPA",
                               u"Java/COM package association: Package=Namespace lines"}}) {}

// All four rows are shared, so a change made for another compiler's debugging page shows up here
// as well.
TJSharpCompilerDebuggingFrame::TJSharpCompilerDebuggingFrame()
    : TBoundPage(u"Debugging", {kDebug, kWarningLevel, kSupressWarnings, kWarnAsError}) {}

// There is no modules row here, although the C# and Visual Basic pages have one.
TJSharpCompilerAssembliesFrame::TJSharpCompilerAssembliesFrame()
    : TBoundPage(u"Assemblies", {{K::Box, u"chkSecureScoping", u"Make package-scoped members internal to the assembly",
                                  u"SecureScoping"},
                                 kLibLocations,
                                 kReferences}) {}

TJSharpCompilerResourcesFrame::TJSharpCompilerResourcesFrame()
    : TBoundPage(u"Resources", {kLinkResources, kResources, {K::Edit, u"txtWin32Res", u"", u"Win32Resources"}}) {}

// ---- the project page ---------------------------------------------------------------------------

TProjectCompilerFrame::TProjectCompilerFrame()
    : Controls(
          MakeBoundControls(*this, {{K::Edit, u"txtProjectFile", u"Project file", u"ProjectFile"},
                                    {K::Edit, u"txtAssemblySearchPaths", u"Assembly Search Paths", u"LibLocations"},
                                    {K::Edit, u"txtCFResCompiler", u"Compact framework resource compiler", u"CFResGen"},
                                    {K::Edit, u"txtCFPath", u"Compact framework path", u"SDKPath"}})),
      cbConfigs(PageControl<TComboBox>(*this, u"cbConfigs", u"Configuration")) {
  // The box is bound but kept out of Controls, because its items come from the project file and
  // not from a row. ReadActionData and WriteActionData therefore have to handle ConfigName
  // themselves.
  cbConfigs->Bind(u"ConfigName");
  lblMain->SetVisible(false);
  PageControl<TCaptionLabel>(*this, u"lblNote",
                             u"(Use the MSBuild action for Visual Studio 2005/.NET Framework 2.0 and newer.)");
}

void TProjectCompilerFrame::Reload() {
  // Without an action, or with one that is not a managed compiler action, there is nothing to
  // expand the path or load the configurations with, so the box stays as it is.
  auto* action = dynamic_cast<TQLManagedCompilerAction*>(FAction);
  if (!action) return;
  TConfigurationList list;
  // The current choice must be saved before the items are cleared below, as it decides what is
  // selected again afterwards.
  list.Text = cbConfigs->GetText();
  // The front control is the project file edit only because its row is listed first in the
  // constructor. If a control that is not an edit came first, the reference cast would throw.
  LoadConfigurations(*action, dynamic_cast<TEdit&>(*Controls.front()).GetText(), list);
  cbConfigs->GetItems().Clear();
  for (const String& item : list.Items) cbConfigs->GetItems().Add(item);
  cbConfigs->SetItemIndex(list.ItemIndex);
  // A configuration the project does not list is put back as plain text. With "Release" remembered
  // and only "Debug" found, the box still shows "Release", and WriteActionData stores it instead
  // of losing it.
  if (list.ItemIndex < 0) cbConfigs->SetText(list.Text);
}

void TProjectCompilerFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  ReadBoundControls(Controls, action);
  // The stored name goes into the box before Reload, which reads both this text and the project
  // file edit. Calling Reload earlier would load the list for the old project and remember the old
  // name.
  cbConfigs->SetText(BoundText(action, action.ClassInfo().FindProperty(u"ConfigName")));
  Reload();
}

void TProjectCompilerFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  WriteBoundControls(Controls, action);
  // The text is written rather than the index, so a name that is not among the loaded items is
  // stored too.
  SetBoundText(action, action.ClassInfo().FindProperty(u"ConfigName"), cbConfigs->GetText());
}

}  // namespace ql::dotnetpack
