// The resource compiler, IL assembler and AssemblyInfo pages.
#include "packages/dotnet/pages/ResourcePages.h"

#include "packages/dotnet/pages/BuildToolPages.h"
#include "packages/dotnet/sdktools/PageControls.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

// Builds the resource compiler, IL assembler and AssemblyInfo pages from tables, where an entry
// gives a control's kind, name and caption and the action property it edits, with an optional hint
// and list items. The base pages carry the values between controls and action; the overrides here
// add what plain copying cannot do. Work that changes a control's text or rows runs before the
// inherited write, while work that corrects the action's property runs after it. On reading, the
// inherited call comes first, because enabled states and the second radio are derived from boxes
// it has just filled.
QL_DEFINE_CLASS(TResGenFrame, TBoundToolPage) {}
QL_DEFINE_CLASS(TResGenInputFrame, TBoundPage) {}
QL_DEFINE_CLASS(TMSILAssemblerFrame, TBoundPage) {}
QL_DEFINE_CLASS(TAssemblyInfoUpdaterFrame, TBoundPage) {}
QL_DEFINE_CLASS(TAssemblyInfoUpdaterEntriesFrame, TBoundPage) {}
QL_DEFINE_CLASS(TAssemblyInfoToPropSetFrame, TBoundPage) {}

namespace {

using K = TBoundKind;

// Finds a control by the name given in the page's table. The name must exist on the page, and T
// must be the control's class or a base of it: the reference cast throws std::bad_cast otherwise.
// A renamed table entry therefore needs the same change at its callers.
template <class T>
T& Control(const TComponent& page, StringView name) {
  return dynamic_cast<T&>(*page.FindComponent(name));
}

// The text property's lines without the empty ones.
void DropEmptyLines(TQLAction& action, const Char* property) {
  // Works on the action's property and not on a control, so it has to follow the page's write. The
  // property name must be one the action's class declares.
  const TPropInfo* prop = action.ClassInfo().FindProperty(property);
  TStringList lines, kept;
  lines.SetText(BoundText(action, prop));
  // Trim only decides whether a line counts as empty; the line itself is kept as it stands. From
  // the three lines "a.cs", "   " and " b.cs" the result holds "a.cs" and " b.cs", with the
  // leading blank intact.
  for (int i = 0; i < lines.Count(); ++i)
    if (!Trim(lines[i]).empty()) kept.Add(lines[i]);
  SetBoundText(action, prop, kept.Text());
}

}  // namespace

// ---- the resource compiler ----------------------------------------------------------------------

TResGenFrame::TResGenFrame()
    : TBoundToolPage(
          {{K::Edit, u"txtOutputFile", u"Output file", u"OutputFile",
            u"Output file (Ignored if using multiple input files)"},
           {K::Edit, u"txtTypeAssembly", u"Type assembly", u"TypeAssemblyFileName"},
           {K::Box, u"chkCreateClass", u"Create a strongly-typed resource class file", u"CreateClassFile"},
           {K::List,
            u"cbLanguage",
            u"Language",
            u"ClassLanguage",
            u"Language: C# or VisualBasic",
            {u"C#", u"VisualBasic"}},
           {K::Edit, u"txtNamespace", u"Namespace", u"Namespace"},
           {K::Edit, u"txtClass", u"Class", u"StrongClassName"},
           {K::Edit, u"txtClassFile", u"File", u"ClassFileName", u"The file of the strongly-typed resource class"},
           {K::Box, u"chkPublicClass", u"Public Class", u"IsPublicClass"},
           {K::Edit, u"txtWorkingDir", u"Working directory", u"WorkingDirectory"}},
          u"Resources") {}

// Derives the enabled state from the check box alone, so it can be called again at any time. The
// values of the five controls are left alone, and ticking the box again brings them back as they
// were.
void TResGenFrame::UpdateControls() {
  const bool on = Control<TCheckBox>(*this, u"chkCreateClass").GetChecked();
  // The names cover a list, edits and a check box, hence the cast to their common base TControl. A
  // new control that depends on the class file has to be added to this list as well as to the
  // table.
  for (const Char* name : {u"cbLanguage", u"txtNamespace", u"txtClass", u"txtClassFile", u"chkPublicClass"})
    Control<TControl>(*this, name).SetEnabled(on);
}

// The inherited read must come first: UpdateControls looks at chkCreateClass, which would
// otherwise still show the state of the previous read.
void TResGenFrame::ReadActionData(TQLDotNetAction& action) {
  TBoundToolPage::ReadActionData(action);
  UpdateControls();
}

// The default is filled in after the inherited write, which would otherwise overwrite it with the
// list's empty text. It goes into the action only; the list control changes at the next read. A
// language that was chosen, such as "VisualBasic", is not touched.
void TResGenFrame::WriteActionData(TQLDotNetAction& action) {
  TBoundToolPage::WriteActionData(action);
  const TPropInfo* language = action.ClassInfo().FindProperty(u"ClassLanguage");
  if (BoundText(action, language).empty()) SetBoundText(action, language, u"C#");
}

// The table has a single entry, so Controls.front() is the list of input files, and AddInputFile
// relies on that. The file box is created outside the table and has no property of its own; its
// text reaches the action only through the list.
TResGenInputFrame::TResGenInputFrame()
    : TBoundPage(u"Input Files",
                 {{K::Edit, u"lstInputFiles", u"Input Files", u"InputFiles",
                   u"Input Files (Multiple input file support only available when using SDK versions above 2.0.)"}}),
      txtFile(PageControl<TEdit>(*this, u"txtFile")) {}

// Serves both the add button and the write. An empty box leaves the list as it is.
void TResGenInputFrame::AddInputFile() {
  if (txtFile->GetText().empty()) return;
  auto& list = dynamic_cast<TEdit&>(*Controls.front());
  String text = list.GetText();
  // Text typed by hand may lack a final line break, and the new name would then run into the last
  // one. With "a.resx" in the list, adding "b.resx" gives "a.resx", a break, "b.resx" and a break;
  // the next name finds the break in place and gets no second one.
  if (!text.empty() && text.back() != u'\n') text += u"\r\n";
  list.SetText(text + txtFile->GetText() + u"\r\n");
  // Emptying the box keeps the same file from being added again when the page is written after an
  // add.
  txtFile->SetText(String());
}

// Text still in the box has to be in the list before the inherited write copies the list to the
// action.
void TResGenInputFrame::WriteActionData(TQLAction& action) {
  AddInputFile();
  TBoundPage::WriteActionData(action);
}

// ---- the IL assembler ---------------------------------------------------------------------------

TMSILAssemblerFrame::TMSILAssemblerFrame()
    : TBoundPage(
          u"Assembly Source",
          {{K::Edit, u"memSource", u"Source file(s)", u"SourceFile",
            u"Source file(s) (Put each source file on a new line)"},
           {K::Edit, u"txtResourceFile", u"Resource file (optional):", u"ResourceFile"},
           {K::Edit, u"txtOutputFile", u"Output file (optional):", u"OutputFile"},
           {K::Box, u"rbDll", u"Create DLL library file (/dll)", u"BuildDLL",
            u"Create executable file (/exe) (False) or Create DLL library file (/dll) (True)"},
           {K::Box, u"chkDebug", u"Generate debug info (/debug)", u"Debug"},
           {K::Box, u"chkQuiet", u"Suppress assembler progress output (/quiet)", u"Quiet"},
           {K::Box, u"chkUseKey", u"Sign with key (/key):", u"UseKey"},
           {K::Edit, u"txtKey", u"Sign with key (/key):", u"Key",
            u"(Specify a Key File name or a Key Source. If specifying a Key Source use the format @SourceName.)"},
           {K::Box, u"chkImageBase", u"Override image base (/base)", u"OverrideImageBase"},
           {K::Edit, u"txtImageBase", u"Override image base (/base)", u"ImageBase"},
           {K::Box, u"chkAlignment", u"Override alignment (/alignment)", u"OverrideFileAlignment"},
           {K::Edit, u"txtAlignment", u"Override alignment (/alignment)", u"FileAlignment"},
           {K::Box, u"chkFlags", u"Override image flags (/flags)", u"OverrideImageFlags"},
           {K::Edit, u"txtFlags", u"Override image flags (/flags)", u"ImageFlags"},
           {K::Box, u"chkSubsystem", u"Override image subsytem (/subsystem)", u"OverrideImageSubsystem"},
           {K::Edit, u"txtSubsystem", u"Override image subsytem (/subsystem)", u"ImageSubsystem"}}),
      rbExe(PageControl<TCaptionedCheckBox>(*this, u"rbExe", u"Create executable file (/exe)")) {}

// Only rbDll is bound to BuildDLL, so rbExe is set here as its opposite, once the inherited read
// has filled rbDll. BuildDLL True gives rbDll ticked and rbExe clear. Nothing is needed for rbExe
// on writing, as rbDll holds the whole choice.
void TMSILAssemblerFrame::ReadActionData(TQLAction& action) {
  TBoundPage::ReadActionData(action);
  rbExe->SetChecked(!Control<TCheckBox>(*this, u"rbDll").GetChecked());
}

void TMSILAssemblerFrame::WriteActionData(TQLAction& action) {
  auto& source = Control<TEdit>(*this, u"memSource");
  // Trims the text as a whole and not line by line: blank lines before the first and after the
  // last file go, those between two files stay. The control itself is changed, so the page shows
  // the same text the action receives.
  source.SetText(Trim(source.GetText()));
  TBoundPage::WriteActionData(action);
}

// ---- AssemblyInfo --------------------------------------------------------------------------------

TAssemblyInfoUpdaterFrame::TAssemblyInfoUpdaterFrame()
    : TBoundPage(u"Options",
                 {{K::Edit, u"memFiles", u"File(s)", u"Selection", u"(Place each AssemblyInfo file on a new line.)"},
                  {K::Box, u"chkBackup", u"Backup files before modifying", u"BackupFiles"},
                  {K::Box, u"chkRecurse", u"Recurse subdirectories", u"Recurse"},
                  {K::Box, u"chkUpdateOnly", u"Update only (no new attributes)", u"UpdateOnly"},
                  {K::Box, u"chkAssemblyVersion", u"Update AssemblyVersion attribute from property set:",
                   u"UpdateAssemblyVersion"},
                  {K::Box, u"chkFileVersion", u"Update AssemblyFileVersion attribute from property set:",
                   u"UpdateAssemblyFileVersion"},
                  {K::List, u"cbPropertySet", u"", u"PropertySetForVersion",
                   u"The property set (of the types .Net Assembly Numbers and .Net Assembly Info) the versions are "
                   u"updated from"},
                  {K::Box, u"chkFullyQualify", u"Fully Qualify propertyset attributes", u"FullyQualifyPropSet"}}) {}

// Either version box is enough to enable the list, since both take their version from the one
// property set; it is disabled only when both are clear.
void TAssemblyInfoUpdaterFrame::UpdateControls() {
  Control<TControl>(*this, u"cbPropertySet")
      .SetEnabled(Control<TCheckBox>(*this, u"chkAssemblyVersion").GetChecked() ||
                  Control<TCheckBox>(*this, u"chkFileVersion").GetChecked());
}

void TAssemblyInfoUpdaterFrame::ReadActionData(TQLAction& action) {
  TBoundPage::ReadActionData(action);
  UpdateControls();
}

// The empty lines are removed from the action's copy, so this has to follow the inherited write.
// Unlike the IL assembler page, the control keeps the text as typed.
void TAssemblyInfoUpdaterFrame::WriteActionData(TQLAction& action) {
  TBoundPage::WriteActionData(action);
  DropEmptyLines(action, u"Selection");
}

// The grid is the only entry and must stay the first one, because WriteActionData reaches it as
// Controls.front().
TAssemblyInfoUpdaterEntriesFrame::TAssemblyInfoUpdaterEntriesFrame()
    : TBoundPage(u"Attributes",
                 {{K::Grid, u"veAttributes", u"Attributes", u"Attributes", u"Attributes: Attribute=Value lines"}}) {}

void TAssemblyInfoUpdaterEntriesFrame::WriteActionData(TQLAction& action) {
  auto& grid = dynamic_cast<TNameValueEditor&>(*Controls.front());
  // The name alone decides: a row with a blank name goes together with its value, while a named
  // row with an empty value stays. The rows leave the grid itself, before the inherited write
  // turns them into lines.
  std::erase_if(grid.Rows, [](const TNameValueEditor::TRow& row) { return Trim(row.Name).empty(); });
  TBoundPage::WriteActionData(action);
}

// Needs no override: each control maps to one property, and no control depends on another.
TAssemblyInfoToPropSetFrame::TAssemblyInfoToPropSetFrame()
    : TBoundPage(u"PropertySet from AssemblyInfo",
                 {{K::List, u"cbPropertySet", u"Property set", u"PropertySetName"},
                  {K::Edit, u"txtAssemblyInfo", u"AssemblyInfo file", u"AssemblyInfoPath"},
                  {K::Box, u"chkFailIncomplete", u"Fail if a complete AssemblyVersion attribute is not present",
                   u"FailIncompleteVersion"},
                  {K::Box, u"chkFailNoProperties", u"Fail if no properties are assigned", u"FailNoProperties"}}) {}

}  // namespace ql::dotnetpack
