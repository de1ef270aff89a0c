// The NDoc page models.
#include "packages/dotnet/pages/NDocPages.h"

#include <algorithm>

#include "forms/Hooks.h"
#include "packages/dotnet/ToolSupport.h"
#include "packages/dotnet/sdktools/PageControls.h"
#include "packages/dotnet/pages/DotNetToolPages.h"
#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {

// Page logic for setting up an NDoc run: which input to document, which documenter to use with
// which properties, and where the consoles are. ReadActionData copies the action into the controls
// and WriteActionData copies it back, so edits in between live in the pages alone. Assemblies
// travel as "assembly=XML" lines that the dialog splits and joins. A version change goes from the
// options page through OnVersionChanged to whoever set it. The documenter page refills its combo
// on SetVersion and parks each documenter's rows in FEdits, so switching documenter or version
// loses none of them.
QL_DEFINE_CLASS(TNDocAssemblyForm, TForm) {}
QL_DEFINE_CLASS(TNDOCFrame, TFrame) {}
QL_DEFINE_CLASS(TNDocDocumenterFrame, TFrame) {}
QL_DEFINE_CLASS(TNDocOptionsFrame, TFrame) {}

namespace {

constexpr const Char* kUnspecified = u"<unspecified>";

struct TDocumenterItem {
  TDocumenter Documenter;
  const Char* Text;
};
constexpr TDocumenterItem kNDoc12[] = {{docHtmlHelp2, u"HTML Help 2"}, {docJavaDoc, u"JavaDoc"}, {docLaTeX, u"LaTeX"},
                                       {docLinearHtml, u"LinearHtml"}, {docMSDN, u"MSDN"},       {docXML, u"XML"},
                                       {docDefault, kUnspecified}};
constexpr TDocumenterItem kNDoc13[] = {
    {docJavaDoc, u"JavaDoc"},    {docLaTeX, u"LaTeX"}, {docLinearHtml, u"LinearHtml"},    {docMSDN, u"MSDN"},
    {docMSDN2003, u"MSDN 2003"}, {docXML, u"XML"},     {docVSDotNet2003, u"VS.NET 2003"}, {docDefault, kUnspecified}};

const Char* const kPropertiesHeading = u"Documenter properties (these have no effect if using an NDoc project file)";

}  // namespace

// ---- the assembly dialog ----------------------------------------------------------------------

TNDocAssemblyForm::TNDocAssemblyForm()
    : edtAssembly(PageControl<TEdit>(*this, u"edtAssembly")), edtXML(PageControl<TEdit>(*this, u"edtXML")) {
  SetCaption(u"Add Assembly Filename and  XML Documentaion Filename");
}

// The first "=" splits the line, so a later one stays in the XML path. A line without "=" is taken
// as an assembly with no documentation file, and the XML box is then emptied, so nothing from an
// earlier line remains.
void TNDocAssemblyForm::SetLine(const String& line) {
  const size_t eq = line.find(u'=');
  edtAssembly->SetText(eq == String::npos ? line : line.substr(0, eq));
  edtXML->SetText(eq == String::npos ? String() : line.substr(eq + 1));
}

void TNDocAssemblyForm::AssemblyChosen() {
  // An XML path already given is kept, even when another assembly is chosen afterwards.
  if (!edtXML->GetText().empty() || edtAssembly->GetText().empty()) return;
  // The extension is replaced, not appended: "b.dll" looks for "b.xml" in the same folder. The box
  // stays empty when that file is not there.
  const String xml = WithoutExtension(edtAssembly->GetText()) + u".xml";
  if (FileExistsAt(xml)) edtXML->SetText(xml);
}

bool TNDocAssemblyForm::BrowseAssembly(TQLAction& action) {
  if (!GetFile(action, *edtAssembly, u"Assemblies (*.dll, *.exe)|*.dll;*.exe")) return false;
  AssemblyChosen();
  return true;
}

bool TNDocAssemblyForm::BrowseXML(TQLAction& action) {
  return GetFile(action, *edtXML, u"/doc Output files (*.xml)|*.xml|All Files|*.*");
}

// ---- "NDoc Options" ---------------------------------------------------------------------------

TNDOCFrame::TNDOCFrame()
    : rbProjectFile(PageControl<TCaptionedCheckBox>(*this, u"rbProjectFile", u"Use NDoc project file")),
      rbAssemblies(PageControl<TCaptionedCheckBox>(*this, u"rbAssemblies", u"Specify assemblies")),
      rbFind(
          PageControl<TCaptionedCheckBox>(*this, u"rbFind", u"Search for assembiles (specify a starting directory)")),
      chkVerbose(PageControl<TCaptionedCheckBox>(*this, u"chkVerbose", u"Verbose output")),
      rb12(PageControl<TCaptionedCheckBox>(*this, u"rb12", u"1.2")),
      rb13(PageControl<TCaptionedCheckBox>(*this, u"rb13", u"1.3")),
      edtProjectFile(PageControl<TEdit>(*this, u"edtProjectFile")),
      edtFindDirectory(PageControl<TEdit>(*this, u"edtFindDirectory")),
      edtMaximumDepth(PageControl<TEdit>(*this, u"edtMaximumDepth")),
      edtNamespaceSumm(PageControl<TEdit>(*this, u"edtNamespaceSumm")) {
  // Three radios share the one property NDocMode, so it is bound once, on the first radio, with a
  // text that names all three values. rbAssemblies carries the binding of the assembly list
  // instead, and the search directory is bound through its edit box. NDocVersion is handled the
  // same way below, on rb12 for both version radios.
  rbProjectFile->Bind(u"NDocMode",
                      u"Use NDoc project file (ndocUseProjectFile), Specify assemblies (ndocAssemblies) "
                      u"or Search for assembiles (specify a starting directory) (ndocFindAssemblies)");
  LabelBound(edtProjectFile, u"Use NDoc project file", u"ProjectFile");
  rbAssemblies->Bind(u"Assemblies");
  LabelBound(edtFindDirectory, u"Search for assembiles (specify a starting directory)", u"FindDirectory");
  LabelBound(edtMaximumDepth, u"Maximum depth", u"MaximumDepth");
  chkVerbose->Bind(u"Verbose");
  LabelBound(edtNamespaceSumm, u"Namespace summaries file:", u"NamespaceSummFile");
  rb12->Bind(u"NDocVersion", u"NDoc version: 1.2 (NDoc12) or 1.3 (NDoc13)");
}

void TNDOCFrame::ReadActionData(TQLNDocAction& action) {
  rbProjectFile->SetChecked(action.FNDocMode == ndocUseProjectFile);
  rbAssemblies->SetChecked(action.FNDocMode == ndocAssemblies);
  rbFind->SetChecked(action.FNDocMode == ndocFindAssemblies);
  edtProjectFile->SetText(action.FProjectFile);
  Assemblies.Assign(action.FAssemblies);
  // The list was just replaced, so an old selection could point at a different line or past the
  // end. With -1, editing and removing do nothing until a line is selected.
  ItemIndex = -1;
  edtFindDirectory->SetText(action.FFindDirectory);
  edtMaximumDepth->SetText(action.FMaximumDepth);
  chkVerbose->SetChecked(action.FVerbose);
  edtNamespaceSumm->SetText(action.FNamespaceSummFile);
  // OnVersionChanged is not called from here; the documenter page takes the version from the
  // action in its own ReadActionData.
  rb12->SetChecked(action.FNDocVersion == NDoc12);
  rb13->SetChecked(action.FNDocVersion == NDoc13);
  UpdateEnabled();
}

void TNDOCFrame::WriteActionData(TQLNDocAction& action) const {
  // The checks run in a fixed order: assemblies first, then search, and the project file when
  // neither is checked. A mode is therefore written even if no radio is set. The version below
  // follows the same pattern, with 1.2 as the fallback.
  action.FNDocMode = rbAssemblies->GetChecked() ? ndocAssemblies
                     : rbFind->GetChecked()     ? ndocFindAssemblies
                                                : ndocUseProjectFile;
  action.FProjectFile = edtProjectFile->GetText();
  action.FAssemblies.Assign(Assemblies);
  action.FFindDirectory = edtFindDirectory->GetText();
  action.FMaximumDepth = edtMaximumDepth->GetText();
  action.FVerbose = chkVerbose->GetChecked();
  action.FNamespaceSummFile = edtNamespaceSumm->GetText();
  action.FNDocVersion = rb13->GetChecked() ? NDoc13 : NDoc12;
}

// Has to run again after each change of the mode radios, since the enabled states are computed
// from them here. Verbose and the namespace summaries apply to both modes without a project file,
// while directory and depth belong to the search mode alone.
void TNDOCFrame::UpdateEnabled() {
  const bool project = rbProjectFile->GetChecked();
  chkVerbose->SetEnabled(!project);
  edtNamespaceSumm->SetEnabled(!project);
  edtProjectFile->SetEnabled(project);
  edtFindDirectory->SetEnabled(rbFind->GetChecked());
  edtMaximumDepth->SetEnabled(rbFind->GetChecked());
}

// Shortens the XML path to its file name: "/x/a.dll=/x/doc/a.xml" is shown as "/x/a.dll (a.xml)",
// and "/x/c.dll=" as "/x/c.dll". The stored line is not changed, so DisplayedAssemblies keeps the
// indexes of Assemblies.
String TNDOCFrame::DisplayText(const String& line) {
  const size_t eq = line.find(u'=');
  if (eq == String::npos) return line;
  const String xml = line.substr(eq + 1);
  return line.substr(0, eq) + (xml.empty() ? String() : u" (" + FileNameOf(xml) + u")");
}

std::vector<String> TNDOCFrame::DisplayedAssemblies() const {
  std::vector<String> shown;
  for (int i = 0; i < Assemblies.Count(); ++i) shown.push_back(DisplayText(Assemblies[i]));
  return shown;
}

void TNDOCFrame::AddAssembly(const TNDocAssemblyForm& form) {
  if (!form.CanConfirm()) return;
  Assemblies.Add(form.Line());
  ItemIndex = Assemblies.Count() - 1;
}

void TNDOCFrame::BeginEdit(TNDocAssemblyForm& form) const {
  if (CanEditOrRemove()) form.SetLine(Assemblies[ItemIndex]);
}

// Deleting and inserting at the same index keeps the order of the list and leaves ItemIndex on the
// edited line. Without a valid selection or without an assembly in the form, the list stays as it
// was.
void TNDOCFrame::EndEdit(const TNDocAssemblyForm& form) {
  if (!CanEditOrRemove() || !form.CanConfirm()) return;
  Assemblies.Delete(ItemIndex);
  Assemblies.Insert(ItemIndex, form.Line());
}

void TNDOCFrame::RemoveAssembly() {
  if (!CanEditOrRemove()) return;
  if (forms::AskYesNoCancel(u"Confirm", u"Are you sure you want to delete the selected assembly reference?") !=
      forms::TQuestionAnswer::qaYes)
    return;
  Assemblies.Delete(ItemIndex);
  // The selection moves to the line that took the deleted one's place, or to the new last line.
  // Deleting index 1 of three lines keeps 1, deleting index 2 gives 1, and deleting the sole line
  // gives -1, which means no selection.
  ItemIndex = std::min(ItemIndex, Assemblies.Count() - 1);
}

bool TNDOCFrame::BrowseFindDirectory(TQLAction& action) {
  TBrowseForFolderDialog dialog;
  dialog.Caption = u"Select the base directory";
  dialog.Title = dialog.Caption;
  // The box may hold an expression, so the dialog starts from its expanded value. If expanding
  // raises an exception, the raw text is used and the dialog still opens.
  try {
    dialog.Selection = action.ExpandExpression(edtFindDirectory->GetText(), false);
  } catch (const Exception&) {
    dialog.Selection = edtFindDirectory->GetText();
  }
  // Cancelling or an empty selection leaves the box alone. Otherwise the chosen path replaces the
  // text, including any expression that was in it.
  if (!dialog.Execute() || dialog.Selection.empty()) return false;
  edtFindDirectory->SetText(dialog.Selection);
  return true;
}

bool TNDOCFrame::BrowseProject(TQLAction& action) {
  return GetFile(action, *edtProjectFile, u"NDoc Project Files (*.ndoc)|*.ndoc");
}

bool TNDOCFrame::BrowseNamespaceSumm(TQLAction& action) {
  return GetFile(action, *edtNamespaceSumm, u"Text Files (*.txt)|*.txt|All Files|*.*");
}

void TNDOCFrame::SetVersion(TNDocVersion version) {
  rb12->SetChecked(version == NDoc12);
  rb13->SetChecked(version == NDoc13);
  if (OnVersionChanged) OnVersionChanged(version);
}

// ---- "Documenter" -----------------------------------------------------------------------------

TNDocDocumenterFrame::TNDocDocumenterFrame()
    : cbDocumenter(PageControl<TComboBox>(*this, u"cbDocumenter")),
      vleProperties(PageControl<TNameValueEditor>(*this, u"vleProperties")) {
  LabelBound(cbDocumenter, u"Documenter", u"Documenter");
  const std::pair<TDocumenter, const Char*> lists[] = {{docHtmlHelp2, u"HtmlHelp2Props"},
                                                       {docJavaDoc, u"JavaDocProps"},
                                                       {docLaTeX, u"LaTeXProps"},
                                                       {docLinearHtml, u"LinearHtmlProps"},
                                                       {docMSDN, u"MSDNProps"},
                                                       {docMSDN2003, u"MSDN2003Props"},
                                                       {docXML, u"XMLProps"},
                                                       {docVSDotNet2003, u"VSDotNet2003Props"}};
  for (const auto& [documenter, property] : lists) {
    // Neither table names all the documenters: HTML Help 2 is in the 1.2 table alone, MSDN 2003
    // and VS.NET 2003 in the 1.3 table alone. Both are searched, and those found in both have the
    // same text in each.
    String text;
    for (const TDocumenterItem& item : kNDoc12)
      if (item.Documenter == documenter) text = item.Text;
    for (const TDocumenterItem& item : kNDoc13)
      if (item.Documenter == documenter) text = item.Text;
    TCaptionLabel* label = PageControl<TCaptionLabel>(*this, u"lbl" + String(property));
    LabelBound(label, kPropertiesHeading, property, String(kPropertiesHeading) + u", documenter " + text);
    lblProperties[documenter] = label;
  }
}

void TNDocDocumenterFrame::ReadActionData(TQLNDocAction& action) {
  FEdits.clear();
  // Walks the enumerators by value, so a documenter added to the enumeration is loaded here only
  // if it lies between these two. Documenters without a list of their own give null and get no
  // entry.
  for (int d = docHtmlHelp2; d <= docVSDotNet2003; ++d)
    if (TStringList* props = action.DocumenterProps(static_cast<TDocumenter>(d)))
      FEdits[static_cast<TDocumenter>(d)].Assign(*props);
  // Must come before the two calls below. Both reach KeepEdits, which would otherwise write the
  // rows still in the editor over the list just loaded from the action.
  FShown = docDefault;
  SetVersion(action.FNDocVersion);
  SelectDocumenter(action.FDocumenter);
}

void TNDocDocumenterFrame::WriteActionData(TQLNDocAction& action) {
  // The rows on screen are not in FEdits until this call, so without it the last edits of the
  // shown documenter would be missing from the action. The loop then writes back the lists of all
  // documenters held, not just the chosen one.
  KeepEdits();
  const TDocumenter chosen = Chosen();
  action.FDocumenter = chosen;
  for (auto& [documenter, lines] : FEdits)
    if (TStringList* props = action.DocumenterProps(documenter)) props->Assign(lines);
}

void TNDocDocumenterFrame::SetVersion(TNDocVersion version) {
  // Read before FOffered is emptied, because Chosen looks the combo index up there and would
  // answer docDefault afterwards.
  const TDocumenter before = Chosen();
  FOffered.clear();
  cbDocumenter->GetItems().Clear();
  auto fill = [&](const auto& items) {
    for (const TDocumenterItem& item : items) {
      // FOffered and the combo are filled in step, so entry i of one belongs to item i of the
      // other. Chosen and SelectDocumenter rely on this.
      FOffered.push_back(item.Documenter);
      cbDocumenter->GetItems().Add(item.Text);
    }
  };
  if (version == NDoc13)
    fill(kNDoc13);
  else
    fill(kNDoc12);
  SelectDocumenter(std::find(FOffered.begin(), FOffered.end(), before) != FOffered.end() ? before : docDefault);
}

void TNDocDocumenterFrame::SelectDocumenter(TDocumenter documenter) {
  // Saves the rows under FShown, the documenter they belong to, so it has to happen before FShown
  // changes and the editor is refilled.
  KeepEdits();
  auto at = std::find(FOffered.begin(), FOffered.end(), documenter);
  if (at == FOffered.end()) at = std::find(FOffered.begin(), FOffered.end(), docDefault);
  cbDocumenter->SetItemIndex(static_cast<int>(at - FOffered.begin()));
  FShown = Chosen();
  // The unspecified documenter has no property list, so the editor is emptied and disabled.
  // KeepEdits skips this state, so the empty rows are not stored over any list.
  if (FShown == docDefault) {
    vleProperties->Rows.clear();
    vleProperties->SetEnabled(false);
    return;
  }
  vleProperties->SetEnabled(true);
  vleProperties->ReadLines(FEdits[FShown]);
}

TDocumenter TNDocDocumenterFrame::Chosen() const {
  const int index = cbDocumenter->GetItemIndex();
  // An index outside the list, such as -1 for no selection or any index before the first
  // SetVersion, counts as unspecified.
  return index >= 0 && index < static_cast<int>(FOffered.size()) ? FOffered[index] : docDefault;
}

void TNDocDocumenterFrame::KeepEdits() {
  if (FShown != docDefault) vleProperties->WriteLines(FEdits[FShown]);
}

// ---- the option page --------------------------------------------------------------------------

TNDocOptionsFrame::TNDocOptionsFrame()
    : edtNDoc12(PageControl<TEdit>(*this, u"edtNDoc12")),
      edtNDoc13(PageControl<TEdit>(*this, u"edtNDoc13")),
      rbDefault12(PageControl<TCaptionedCheckBox>(*this, u"rbDefault12", u"NDoc 1.2")),
      rbDefault13(PageControl<TCaptionedCheckBox>(*this, u"rbDefault13", u"NDoc 1.3")) {}

void TNDocOptionsFrame::ReadOptions(IQLNDocOptions& options) {
  edtNDoc12->SetText(options.GetNDocLocation());
  edtNDoc13->SetText(options.GetNDoc13Location());
  // Any stored value other than NDoc13 shows as 1.2, so one of the two radios is checked even for
  // an unknown number. WriteOptions then stores NDoc12 for it.
  rbDefault12->SetChecked(options.GetDefaultNDocVer() != static_cast<int>(NDoc13));
  rbDefault13->SetChecked(options.GetDefaultNDocVer() == static_cast<int>(NDoc13));
}

void TNDocOptionsFrame::WriteOptions(IQLNDocOptions& options) const {
  options.SetNDocLocation(edtNDoc12->GetText());
  options.SetNDoc13Location(edtNDoc13->GetText());
  options.SetDefaultNDocVer(rbDefault13->GetChecked() ? static_cast<int>(NDoc13) : static_cast<int>(NDoc12));
}

constexpr const Char* kNDocConsoleFilter = u"NDoc Console (NDocConsole.exe)|ndocconsole.exe";
bool TNDocOptionsFrame::Browse12() { return BrowseInFolderOf(*edtNDoc12, kNDocConsoleFilter); }
bool TNDocOptionsFrame::Browse13() { return BrowseInFolderOf(*edtNDoc13, kNDocConsoleFilter); }

}  // namespace ql::dotnetpack
