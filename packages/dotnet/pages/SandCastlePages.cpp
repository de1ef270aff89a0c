// The Sandcastle page models.
#include "packages/dotnet/pages/SandCastlePages.h"

#include "core/variables/filesets/Objects.h"
#include "packages/dotnet/sdktools/PageControls.h"
#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {

// Implements the Sandcastle pages, which copy values through the typed getters and setters of
// their action or options object. Captions and property names are attached to the controls in the
// constructors, apart from that copying, so a new field needs both. The two MRefBuilder pages
// share one control for choosing between listed assemblies and a file set. Where a page edits a
// list, an edit collects one entry, an accept step moves it into a string list, and the write
// copies that list to the action. The browse methods all go through SandCastleBrowse and fill only
// an edit.
QL_DEFINE_CLASS(TSandCastleAssemblyChoice, TControl) {}
QL_DEFINE_CLASS(TSandCastleMRefBuilderFrame, TFrame) {}
QL_DEFINE_CLASS(TSandCastleMRefBuilderOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TSandCastleBuildAssemblerFrame, TFrame) {}
QL_DEFINE_CLASS(TSandCastleXslTransformFrame, TFrame) {}
QL_DEFINE_CLASS(TSandCastleXslTransformArgumentsFrame, TFrame) {}
QL_DEFINE_CLASS(TSandCastleOptionsFrame, TFrame) {}

namespace {

// Descriptions and patterns alternate, separated by bars, as file dialogs expect; here that makes
// two choices, *.xml and *.*. Shared by the input and the output file of the XslTransform page.
constexpr const Char* kXmlFilter = u"Xml Files (*.xml)|*.xml|All Files (*.*)|*.*";

}  // namespace

// Pages of an action pass it; the option page has none and passes nullptr, so its current text
// goes to the dialog as the starting value unexpanded. The result is that of the dialog helper in
// both cases.
bool SandCastleBrowse(TQLAction* action, TEdit& edit, const String& filter) {
  if (action) return GetFile(*action, edit, filter);
  return SelectFileInto(edit, filter, edit.GetText());
}

// ---- MRefBuilder ------------------------------------------------------------------------------

TSandCastleAssemblyChoice::TSandCastleAssemblyChoice()
    : rbSpecify(PageControl<TCaptionedCheckBox>(*this, u"rbSpecify")),
      rbUseFileSet(PageControl<TCaptionedCheckBox>(*this, u"rbUseFileSet", u"Use FileSet")),
      edtAssembly(PageControl<TEdit>(*this, u"edtAssembly")),
      cbFileSets(PageControl<TComboBox>(*this, u"cbFileSets")) {
  // Gives a page that has not been read yet the state UpdateEnabled would produce for listed
  // assemblies: the first radio ticked and the file-set list disabled.
  rbSpecify->SetChecked(true);
  cbFileSets->SetEnabled(false);
}

// Can be called repeatedly: both radios, the assembly list and the file-set items are replaced on
// each call. Text waiting in edtAssembly is left alone.
void TSandCastleAssemblyChoice::Read(bool useFileSet, const String& fileSetName, const TStringList& assemblies) {
  rbSpecify->SetChecked(!useFileSet);
  rbUseFileSet->SetChecked(useFileSet);
  lstAssemblies.Assign(assemblies);
  // A reference to the combo box's own items, so the changes below show in the control directly.
  TStringList& items = cbFileSets->GetItems();
  items.Clear();
  // This entry sits at index 0 and matches an empty stored name, so an action without a file set
  // selects it instead of ending with no selection.
  items.Add(String());
  // A missing design service, list or single file set is skipped. Without the service the combo
  // box holds just the empty entry, and a stored name then finds no match.
  if (auto service = TCoreFileSets::DesignService())
    if (const IQLFileSetListPtr sets = service->GetFileSets())
      for (int i = 0; i < sets->GetCount(); ++i)
        if (const IQLFileSetPtr set = sets->GetFileSet(i)) items.Add(set->Get_Name());
  // Clearing the selection first is what leaves none when the loop finds no match. With the items
  // "", "Src" and "Docs", the stored name "Docs" selects index 2, while "Old" stays at -1.
  cbFileSets->SetItemIndex(-1);
  for (int i = 0; i < items.Count(); ++i)
    if (items[i] == fileSetName) {
      cbFileSets->SetItemIndex(i);
      // Stops at the first match, so of two file sets with the same name the earlier one is
      // selected.
      break;
    }
  // Has to come after the radios are set, because the enabled states are taken from them.
  UpdateEnabled();
}

// Each input follows its own radio; the radios themselves are not changed here.
void TSandCastleAssemblyChoice::UpdateEnabled() {
  edtAssembly->SetEnabled(rbSpecify->GetChecked());
  cbFileSets->SetEnabled(rbUseFileSet->GetChecked());
}

// Adds the text as typed, at the end of the list and with no check for duplicates. Emptying the
// edit makes a second click harmless. The pages write lstAssemblies and not the edit, so a name
// counts only once it has been accepted.
void TSandCastleAssemblyChoice::Accept() {
  if (edtAssembly->GetText().empty()) return;
  lstAssemblies.Add(edtAssembly->GetText());
  edtAssembly->SetText(String());
}

TSandCastleMRefBuilderFrame::TSandCastleMRefBuilderFrame()
    : Input(PageControl<TSandCastleAssemblyChoice>(*this, u"Input")),
      edtOutputFile(PageControl<TEdit>(*this, u"edtOutputFile")) {
  // The shared control leaves this radio without a caption, because its wording differs between
  // the two pages that use it.
  Input->rbSpecify->SetCaption(u"Specify assemblies");
  // One Boolean property stands for both radios, so only this one is bound, and its description
  // spells out what False and True mean.
  Input->rbUseFileSet->Bind(u"UseInputFileSet", u"Specify assemblies (False) or Use FileSet (True)");
  // The edit carries the label and name of the Assemblies property, but the values travel through
  // lstAssemblies in the read and write methods.
  LabelBound(Input->edtAssembly, u"Specify assemblies", u"Assemblies");
  LabelBound(Input->cbFileSets, u"Use FileSet", u"InputFileSetName");
  LabelBound(edtOutputFile, u"Output file", u"OutputFile");
}

void TSandCastleMRefBuilderFrame::ReadActionData(TQLSandCastleMRefBuilderAction& action) {
  Input->Read(action.GetUseInputFileSet(), action.GetInputFileSetName(), action.GetAssemblies());
  edtOutputFile->SetText(action.GetOutputFile());
}

// The assemblies and the file-set name are both written whichever radio is ticked, so switching
// the choice does not discard the other side. UseInputFileSet records which of them was chosen.
void TSandCastleMRefBuilderFrame::WriteActionData(TQLSandCastleMRefBuilderAction& action) const {
  action.SetUseInputFileSet(Input->rbUseFileSet->GetChecked());
  // The getter hands out the action's own list, which is replaced as a whole; entries missing from
  // the page's list disappear from the action.
  action.GetAssemblies().Assign(Input->lstAssemblies);
  action.SetInputFileSetName(Input->cbFileSets->GetText());
  action.SetOutputFile(edtOutputFile->GetText());
}

// The chosen file lands in the edit only; Accept still has to move it into the list.
bool TSandCastleMRefBuilderFrame::BrowseAssembly(TQLAction& action) {
  return SandCastleBrowse(&action, *Input->edtAssembly,
                          u".Net Assemblies (*.dll, *.exe)|*.dll;*.exe|All Files (*.*)|*.*");
}

bool TSandCastleMRefBuilderFrame::BrowseOutput(TQLAction& action) {
  return SandCastleBrowse(&action, *edtOutputFile, u"All Files (*.*)|*.*");
}

TSandCastleMRefBuilderOptionsFrame::TSandCastleMRefBuilderOptionsFrame()
    : Dependencies(PageControl<TSandCastleAssemblyChoice>(*this, u"Dependencies")),
      chkIncludeInternal(
          PageControl<TCaptionedCheckBox>(*this, u"chkIncludeInternal", u"Include internal APIs in output")),
      chkIncludeNamespace(
          PageControl<TCaptionedCheckBox>(*this, u"chkIncludeNamespace", u"Include namespaces in output")) {
  // Same wiring as on the input page, with the dependency properties in place of the input ones.
  Dependencies->rbSpecify->SetCaption(u"Specify dependency assemblies");
  Dependencies->rbUseFileSet->Bind(u"UseDependencyFileSet",
                                   u"Specify dependency assemblies (False) or Use FileSet (True)");
  LabelBound(Dependencies->edtAssembly, u"Specify dependency assemblies", u"DependencyAssemblies");
  LabelBound(Dependencies->cbFileSets, u"Use FileSet", u"DependencyFileSetName");
  chkIncludeInternal->Bind(u"IncludeInternal");
  chkIncludeNamespace->Bind(u"IncludeNamespace");
}

// Fills this page from the same kind of action as the input page, but from the dependency
// properties and the two include switches only.
void TSandCastleMRefBuilderOptionsFrame::ReadActionData(TQLSandCastleMRefBuilderAction& action) {
  Dependencies->Read(action.GetUseDependencyFileSet(), action.GetDependencyFileSetName(),
                     action.GetDependencyAssemblies());
  chkIncludeInternal->SetChecked(action.GetIncludeInternal());
  chkIncludeNamespace->SetChecked(action.GetIncludeNamespace());
}

// Mirrors the read. The properties set here are separate from those of the input page, so both
// pages can write to one action without replacing each other's values.
void TSandCastleMRefBuilderOptionsFrame::WriteActionData(TQLSandCastleMRefBuilderAction& action) const {
  action.SetUseDependencyFileSet(Dependencies->rbUseFileSet->GetChecked());
  action.GetDependencyAssemblies().Assign(Dependencies->lstAssemblies);
  action.SetDependencyFileSetName(Dependencies->cbFileSets->GetText());
  action.SetIncludeInternal(chkIncludeInternal->GetChecked());
  action.SetIncludeNamespace(chkIncludeNamespace->GetChecked());
}

// As with the input assemblies, the chosen file is a candidate in the edit until it is accepted.
bool TSandCastleMRefBuilderOptionsFrame::BrowseDependency(TQLAction& action) {
  return SandCastleBrowse(&action, *Dependencies->edtAssembly, u".Net Assemblies|*.dll;*.exe|All Files|*.*");
}

// ---- "BuildAssembler Options" -----------------------------------------------------------------

TSandCastleBuildAssemblerFrame::TSandCastleBuildAssemblerFrame()
    : edtManifestFile(PageControl<TEdit>(*this, u"edtManifestFile")),
      edtConfigFile(PageControl<TEdit>(*this, u"edtConfigFile")),
      lblNote(PageControl<TCaptionLabel>(
          *this, u"lblNote",
          u"Note: The working directory will be set to the directory that contains the configuration file.")) {
  LabelBound(edtManifestFile, u"Manifest location", u"ManifestFile");
  // The description joins the field's name and the note, giving "Configuration file location.
  // Note: The working directory will be set to ...". Taking the text from lblNote keeps the label
  // and the description the same when the note is reworded.
  LabelBound(edtConfigFile, u"Configuration file location", u"ConfigFile",
             u"Configuration file location. " + lblNote->GetCaption());
}

void TSandCastleBuildAssemblerFrame::ReadActionData(TQLSandCastleBuildAssemblerAction& action) {
  edtManifestFile->SetText(action.GetManifestFile());
  edtConfigFile->SetText(action.GetConfigFile());
}

// Both paths are written as typed; nothing is trimmed or expanded at this point.
void TSandCastleBuildAssemblerFrame::WriteActionData(TQLSandCastleBuildAssemblerAction& action) const {
  action.SetManifestFile(edtManifestFile->GetText());
  action.SetConfigFile(edtConfigFile->GetText());
}

bool TSandCastleBuildAssemblerFrame::BrowseManifest(TQLAction& action) {
  return SandCastleBrowse(&action, *edtManifestFile, u"XML Manifest (*.xml)|*.xml|All Files (*.*)|*.*");
}

bool TSandCastleBuildAssemblerFrame::BrowseConfig(TQLAction& action) {
  return SandCastleBrowse(&action, *edtConfigFile, u"Configuration File (*.config)|*.config|All Files (*.*)|*.*");
}

// ---- "XslTransform Options" -------------------------------------------------------------------

TSandCastleXslTransformFrame::TSandCastleXslTransformFrame()
    : edtInputFile(PageControl<TEdit>(*this, u"edtInputFile")),
      edtOutputFile(PageControl<TEdit>(*this, u"edtOutputFile")),
      edtTransform(PageControl<TEdit>(*this, u"edtTransform")) {
  LabelBound(edtInputFile, u"Input file", u"InputFile");
  LabelBound(edtOutputFile, u"Output file", u"OutputFile");
  // Labels the edit with the list property, although the edit holds just one candidate;
  // lstTransformFiles holds the value that is read and written.
  LabelBound(edtTransform, u"Transform files", u"TransformFiles");
}

void TSandCastleXslTransformFrame::ReadActionData(TQLSandCastleXslTransformAction& action) {
  edtInputFile->SetText(action.GetInputFile());
  edtOutputFile->SetText(action.GetOutputFile());
  // Replaces the page's list with the action's entries; text waiting in edtTransform stays.
  lstTransformFiles.Assign(action.GetTransformFiles());
}

void TSandCastleXslTransformFrame::WriteActionData(TQLSandCastleXslTransformAction& action) const {
  action.SetInputFile(edtInputFile->GetText());
  action.SetOutputFile(edtOutputFile->GetText());
  // Text in edtTransform that has not been accepted is not part of this list and so does not reach
  // the action.
  action.GetTransformFiles().Assign(lstTransformFiles);
}

// New files go to the end, so the list keeps the order in which they were accepted. Emptying the
// edit prevents a second click from adding the same file again.
void TSandCastleXslTransformFrame::AcceptTransform() {
  if (edtTransform->GetText().empty()) return;
  lstTransformFiles.Add(edtTransform->GetText());
  edtTransform->SetText(String());
}

bool TSandCastleXslTransformFrame::BrowseInput(TQLAction& action) {
  return SandCastleBrowse(&action, *edtInputFile, kXmlFilter);
}
bool TSandCastleXslTransformFrame::BrowseOutput(TQLAction& action) {
  return SandCastleBrowse(&action, *edtOutputFile, kXmlFilter);
}
// Fills the edit only; AcceptTransform then adds the file to the list.
bool TSandCastleXslTransformFrame::BrowseTransform(TQLAction& action) {
  return SandCastleBrowse(&action, *edtTransform, u"Xsl Files (*.xsl)|*.xsl|All Files (*.*)|*.*");
}

// ---- "Arguments" ------------------------------------------------------------------------------

TSandCastleXslTransformArgumentsFrame::TSandCastleXslTransformArgumentsFrame()
    : lblArguments(PageControl<TCaptionLabel>(*this, u"lblArguments")) {
  // The grid is a model held as a member and not a control of the page, so the heading label
  // carries the property name in its place.
  LabelBound(lblArguments, u"Arguments", u"Arguments");
}

// The model takes its lines as a vector, so the action's string list is copied across in order
// first.
void TSandCastleXslTransformArgumentsFrame::ReadActionData(TQLSandCastleXslTransformAction& action) {
  std::vector<String> lines;
  const TStringList& stored = action.GetArguments();
  for (int i = 0; i < stored.Count(); ++i) lines.push_back(stored[i]);
  Arguments.ReadLines(lines);
}

void TSandCastleXslTransformArgumentsFrame::WriteActionData(TQLSandCastleXslTransformAction& action) const {
  TStringList& stored = action.GetArguments();
  // The list belongs to the action and still holds the lines from before. Without clearing it, two
  // stored lines written back unchanged would become four.
  stored.Clear();
  for (const String& line : Arguments.WriteLines()) stored.Add(line);
}

// ---- the option page --------------------------------------------------------------------------

TSandCastleOptionsFrame::TSandCastleOptionsFrame()
    : edtMRefBuilder(PageControl<TEdit>(*this, u"edtMRefBuilder")),
      edtBuildAssembler(PageControl<TEdit>(*this, u"edtBuildAssembler")),
      edtXslTransform(PageControl<TEdit>(*this, u"edtXslTransform")) {}

// Works on the options object instead of an action, so the edits get no property binding and the
// values pass through these two methods alone.
void TSandCastleOptionsFrame::ReadOptions(IQLSandCastleOptions& options) {
  edtMRefBuilder->SetText(options.GetMRefBuilderPath());
  edtBuildAssembler->SetText(options.GetBuildAssemblerPath());
  edtXslTransform->SetText(options.GetXslTransformPath());
}

// Stores the three paths as typed, with no check here that the programs exist; an empty edit
// stores an empty path.
void TSandCastleOptionsFrame::WriteOptions(IQLSandCastleOptions& options) const {
  options.SetMRefBuilderPath(edtMRefBuilder->GetText());
  options.SetBuildAssemblerPath(edtBuildAssembler->GetText());
  options.SetXslTransformPath(edtXslTransform->GetText());
}

}  // namespace ql::dotnetpack
