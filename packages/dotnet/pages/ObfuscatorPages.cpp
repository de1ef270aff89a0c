// The obfuscator page models.
#include "packages/dotnet/pages/ObfuscatorPages.h"

#include <algorithm>

#include "forms/Hooks.h"
#include "packages/dotnet/ToolSupport.h"
#include "packages/dotnet/pages/BuildToolPages.h"
#include "packages/dotnet/sdktools/PageControls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {

QL_DEFINE_CLASS(TDotfuscatorFrame, TFrame) {}
QL_DEFINE_CLASS(TDemeanorPEFrame, TFrame) {}
QL_DEFINE_CLASS(TDemeanorExcludeFrame, TFrame) {}
QL_DEFINE_CLASS(TDotfuscatorOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TDemeanorOptionsFrame, TFrame) {}

namespace {

// Copies the list into a plain vector, in order, so the caller can loop over it or pass it on
// without holding on to the action's own list.
std::vector<String> LinesOf(const TStringList& list) {
  std::vector<String> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

constexpr const Char* kExcludePrompt = u"Type or member:";

}  // namespace

// ---- Dotfuscator "Settings" -------------------------------------------------------------------

TDotfuscatorFrame::TDotfuscatorFrame()
    : edtConfigurationFile(PageControl<TEdit>(*this, u"edtConfigurationFile")),
      cbVerbosity(PageControl<TComboBox>(*this, u"cbVerbosity")),
      chkInvestigateOnly(PageControl<TCaptionedCheckBox>(*this, u"chkInvestigateOnly", u"Investigate only")),
      chkShowWindow(PageControl<TCaptionedCheckBox>(*this, u"chkShowWindow",
                                                    u"Show window (for community edition as it pops up a dialog)")) {
  // The order matters: ReadActionData and WriteActionData cast between the item index and
  // TQLDotfuscatorVerbosity, so the texts must stand in the order of the enum's values. Index 0 is
  // "Quiet" and is stored as dvQuiet.
  for (const Char* item : {u"Quiet", u"Normal", u"Verbose"}) cbVerbosity->GetItems().Add(item);
}

void TDotfuscatorFrame::ReadActionData(TQLDotfuscatorAction& action) {
  edtConfigurationFile->SetText(action.GetConfigurationFile());
  cbVerbosity->SetItemIndex(static_cast<int>(action.GetVerbosity()));
  // The grid takes its rows as lines of the form name=value; a single line "out=bin" gives one
  // row.
  Properties.ReadLines(LinesOf(action.GetProperties()));
  chkInvestigateOnly->SetChecked(action.GetInvestigateOnly());
  chkShowWindow->SetChecked(action.GetShowDotfuscatorWindow());
}

void TDotfuscatorFrame::WriteActionData(TQLDotfuscatorAction& action) const {
  action.SetConfigurationFile(edtConfigurationFile->GetText());
  // With nothing chosen the index is -1, which is no enum value, so the action keeps the verbosity
  // it had.
  if (cbVerbosity->GetItemIndex() >= 0)
    action.SetVerbosity(static_cast<TQLDotfuscatorVerbosity>(cbVerbosity->GetItemIndex()));
  // GetProperties returns a reference to the action's own list, so it is changed in place. Without
  // the Clear, rows deleted in the grid would survive and the remaining ones would be listed
  // twice.
  TStringList& lines = action.GetProperties();
  lines.Clear();
  for (const String& line : Properties.WriteLines()) lines.Add(line);
  action.SetInvestigateOnly(chkInvestigateOnly->GetChecked());
  action.SetShowDotfuscatorWindow(chkShowWindow->GetChecked());
}

// Returns what SelectFileInto reports; the edit's present text is handed over along with the edit
// to be filled.
bool TDotfuscatorFrame::BrowseConfiguration() {
  return SelectFileInto(*edtConfigurationFile, u"Configuration files (*.xml)|*.xml|All files (*.*)|*.*)",
                        edtConfigurationFile->GetText());
}

// ---- Demeanor "Settings" ----------------------------------------------------------------------

TDemeanorPEFrame::TDemeanorPEFrame()
    : edtAssembly(PageControl<TEdit>(*this, u"edtAssembly")),
      edtOutputFolder(PageControl<TEdit>(*this, u"edtOutputFolder")),
      edtReportFile(PageControl<TEdit>(*this, u"edtReportFile")),
      chkObfuscateAll(PageControl<TCaptionedCheckBox>(*this, u"chkObfuscateAll", u"Obfuscate all")),
      chkCompilerControlled(PageControl<TCaptionedCheckBox>(*this, u"chkCompilerControlled", u"Compiler controlled")),
      chkInSitu(PageControl<TCaptionedCheckBox>(*this, u"chkInSitu", u"Obfuscate metadata insitu")),
      chkForceParameters(PageControl<TCaptionedCheckBox>(*this, u"chkForceParameters", u"Force parameters")),
      chkVerbose(PageControl<TCaptionedCheckBox>(*this, u"chkVerbose", u"Verbose")),
      rbNames(PageControl<TCaptionedCheckBox>(*this, u"rbNames", u"Names")),
      rbNumbers(PageControl<TCaptionedCheckBox>(*this, u"rbNumbers", u"Numbers")),
      rbUnicode(PageControl<TCaptionedCheckBox>(*this, u"rbUnicode", u"Unicode")) {
  // A caption's position is the numeric value of its TDemeanorCategory, because reading and
  // writing cast the index. Slot 2 is "Fields" and stands for dcFields, slot 7 is "Resources" and
  // stands for dcResources. Reordering the texts would store the wrong categories.
  static constexpr const Char* kElements[] = {u"Enumerations", u"Events",     u"Fields", u"Method",
                                              u"Parameters",   u"Properties", u"Types",  u"Resources"};
  // The index becomes part of the component name, giving clbElements0 to clbElements7, so each box
  // can be told apart by name.
  for (size_t i = 0; i < clbElements.size(); ++i)
    clbElements[i] =
        PageControl<TCaptionedCheckBox>(*this, u"clbElements" + IntToStr(static_cast<int>(i)), kElements[i]);
}

void TDemeanorPEFrame::ReadActionData(TQLDemeanorAction& action) {
  edtAssembly->SetText(action.GetAssemblyName());
  edtOutputFolder->SetText(action.GetOutputFolder());
  edtReportFile->SetText(action.GetReportFile());
  chkObfuscateAll->SetChecked(action.GetObfuscateAll());
  chkCompilerControlled->SetChecked(action.GetCompilerControlled());
  chkInSitu->SetChecked(action.GetInSitu());
  chkForceParameters->SetChecked(action.GetForceParameters());
  chkVerbose->SetChecked(action.GetVerbose());
  // The three boxes show one value, so at most one of them ends up checked after a read.
  rbNames->SetChecked(action.GetNaming() == dnoName);
  rbNumbers->SetChecked(action.GetNaming() == dnoNumeric);
  rbUnicode->SetChecked(action.GetNaming() == dnoUnicode);
  for (size_t i = 0; i < clbElements.size(); ++i)
    clbElements[i]->SetChecked(action.GetObfuscateCategories().Contains(static_cast<TDemeanorCategory>(i)));
}

void TDemeanorPEFrame::WriteActionData(TQLDemeanorAction& action) const {
  action.SetAssemblyName(edtAssembly->GetText());
  action.SetOutputFolder(edtOutputFolder->GetText());
  action.SetReportFile(edtReportFile->GetText());
  action.SetObfuscateAll(chkObfuscateAll->GetChecked());
  action.SetCompilerControlled(chkCompilerControlled->GetChecked());
  action.SetInSitu(chkInSitu->GetChecked());
  action.SetForceParameters(chkForceParameters->GetChecked());
  action.SetVerbose(chkVerbose->GetChecked());
  // The boxes are asked in a fixed order: numbers first, then Unicode, and names as the fallback.
  // rbNames itself is not consulted, so a page with none of the three checked stores dnoName.
  action.SetNaming(rbNumbers->GetChecked() ? dnoNumeric : rbUnicode->GetChecked() ? dnoUnicode : dnoName);
  // The set is built from empty and then replaces the action's set, so a category whose box was
  // cleared is dropped.
  TDemeanorCategories categories;
  for (size_t i = 0; i < clbElements.size(); ++i)
    if (clbElements[i]->GetChecked()) categories.Include(static_cast<TDemeanorCategory>(i));
  action.SetObfuscateCategories(categories);
}

// Proposes paths without overwriting what is already filled in. For "/src/bin/App.exe" and two
// empty boxes, the folder becomes "/src/bin/Demeanor" and the report
// "/src/bin/Demeanor/AppReport.xml". A later change to "/other/Lib.dll" alters the assembly alone,
// as both boxes now hold text.
void TDemeanorPEFrame::AssemblyChanged(const String& assembly) {
  edtAssembly->SetText(assembly);
  if (edtOutputFolder->GetText().empty() && !assembly.empty())
    edtOutputFolder->SetText(FolderOf(assembly) + u"Demeanor");
  // Must follow the folder step, because the report path is built on the output folder, which may
  // have been filled just above.
  if (edtReportFile->GetText().empty() && !edtOutputFolder->GetText().empty())
    edtReportFile->SetText(WithTrailingSeparator(edtOutputFolder->GetText()) + WithoutExtension(FileNameOf(assembly)) +
                           u"Report.xml");
}

bool TDemeanorPEFrame::BrowseAssembly() {
  TOpenDialog dialog;
  dialog.Title = u"Select File";
  dialog.Filter = u"Assembly files (*.exe;*.dll)|*.exe;*.dll|All files (*.*)|*.*";
  dialog.FileName = edtAssembly->GetText();
  if (!dialog.Execute()) return false;
  // Goes through AssemblyChanged rather than setting the text directly, so a browsed file triggers
  // the same proposals for folder and report.
  AssemblyChanged(dialog.FileName);
  return true;
}

bool TDemeanorPEFrame::BrowseOutputFolder() {
  TBrowseForFolderDialog dialog;
  dialog.Caption = u"Select Directory";
  dialog.Title = dialog.Caption;
  dialog.Selection = edtOutputFolder->GetText();
  // An empty selection counts as a cancel, so browsing cannot blank a folder that was already
  // entered.
  if (!dialog.Execute() || dialog.Selection.empty()) return false;
  edtOutputFolder->SetText(dialog.Selection);
  return true;
}

bool TDemeanorPEFrame::BrowseReport() {
  return SelectFileInto(*edtReportFile, u"Report files (*.xml)|*.xml|All files (*.*)|*.*", edtReportFile->GetText());
}

// ---- Demeanor "Excluded Types and Members" ----------------------------------------------------

void TDemeanorExcludeFrame::ReadActionData(TQLDemeanorAction& action) {
  // Selected holds indexes into Rows, so both are emptied together; old indexes would point at
  // unrelated rows after the reload.
  Rows.clear();
  Selected.clear();
  // Plain names come first and regular expressions after them, each kind in its stored order. The
  // flag on the row is what later tells WriteActionData which list it came from.
  for (const String& line : LinesOf(action.GetExclude())) Rows.push_back({line, false});
  for (const String& line : LinesOf(action.GetRegularExpressions())) Rows.push_back({line, true});
}

// Splits the rows back into the action's two lists. Order is kept within a kind but not between
// kinds: a plain row added below an expression stands above it after the next read.
void TDemeanorExcludeFrame::WriteActionData(TQLDemeanorAction& action) const {
  TStringList& plain = action.GetExclude();
  TStringList& expressions = action.GetRegularExpressions();
  plain.Clear();
  expressions.Clear();
  for (const TRow& row : Rows) (row.RegularExpression ? expressions : plain).Add(row.Text);
}

// Compares without regard to case and refuses a text that an existing row begins with. With
// "N.Type" listed, "n.ty" is refused while "N.Types" passes, since the test runs in one direction.
// An empty text would match the first row compared, which is why callers sort it out beforehand.
// The row at index except is skipped; the default -1 skips none.
String TDemeanorExcludeFrame::Refusal(const String& text, int except) const {
  const String lowered = LowerCase(text);
  for (int i = 0; i < static_cast<int>(Rows.size()); ++i)
    if (i != except && StartsStr(lowered, LowerCase(Rows[i].Text))) return u"\"" + text + u"\" is already in list";
  return String();
}

// The text goes into the input box as the prefill and comes back as the answer. A cancel or an
// empty answer leaves rows, selection and LastMessage as they were.
void TDemeanorExcludeFrame::Add(const String& prefill, bool regularExpression) {
  String text = prefill;
  if (!forms::InputQuery(u"Exclude", kExcludePrompt, text) || text.empty()) return;
  // Assigned on success too, so an accepted text clears the message of an earlier refusal.
  LastMessage = Refusal(text);
  if (!LastMessage.empty()) {
    forms::ShowErrorDialog(LastMessage);
    return;
  }
  Rows.push_back({text, regularExpression});
  // Replaces the whole selection with the new row, which push_back has just put at the last index.
  Selected = {static_cast<int>(Rows.size()) - 1};
}

void TDemeanorExcludeFrame::AddStandard() { Add(u"[Name of type or member]", false); }
void TDemeanorExcludeFrame::AddRegularExpression() { Add(u"[Regular expression for type or member]", true); }

void TDemeanorExcludeFrame::EditSelected() {
  if (Selected.empty()) return;
  // With several rows selected, the first entry of Selected is the one edited.
  const int index = Selected.front();
  String text = Rows[index].Text;
  if (!forms::InputQuery(u"Exclude", kExcludePrompt, text) || text.empty()) return;
  // The row's own index is passed as the exception; otherwise confirming the text unchanged would
  // be refused as a duplicate of itself.
  LastMessage = Refusal(text, index);
  if (!LastMessage.empty()) {
    forms::ShowErrorDialog(LastMessage);
    return;
  }
  Rows[index].Text = text;
}

void TDemeanorExcludeFrame::DeleteSelected() {
  std::vector<int> doomed = Selected;
  // Sorting through reverse iterators gives descending order, so an erase never shifts a row still
  // to be deleted. With Selected {0, 2}, row 2 goes first and then row 0; the other way round, the
  // old row 2 would already have moved to index 1.
  std::sort(doomed.rbegin(), doomed.rend());
  for (int index : doomed)
    if (index >= 0 && index < static_cast<int>(Rows.size())) Rows.erase(Rows.begin() + index);
  // The indexes refer to the rows as they stood before the erasing, so none may be kept.
  Selected.clear();
}

// ---- the option pages -------------------------------------------------------------------------

TDotfuscatorOptionsFrame::TDotfuscatorOptionsFrame() : edtLocation(PageControl<TEdit>(*this, u"edtLocation")) {}
// The dialog starts in the folder of the location now in the edit: "/c/Demeanor.exe" on the sister
// page gives "/c/", and an empty edit gives no starting folder.
bool TDotfuscatorOptionsFrame::Browse() { return BrowseInFolderOf(*edtLocation, u"Dotfuscator.Exe|Dotfuscator.Exe"); }

TDemeanorOptionsFrame::TDemeanorOptionsFrame() : edtLocation(PageControl<TEdit>(*this, u"edtLocation")) {}
bool TDemeanorOptionsFrame::Browse() { return BrowseInFolderOf(*edtLocation, u"Demeanor.Exe|Demeanor.Exe"); }

}  // namespace ql::dotnetpack
