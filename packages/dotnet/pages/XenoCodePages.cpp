// The XenoCode page models.
#include "packages/dotnet/pages/XenoCodePages.h"

#include <algorithm>

#include "forms/Hooks.h"
#include "packages/dotnet/ToolSupport.h"
#include "packages/dotnet/sdktools/PageControls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {

// Three page models move settings between controls and an action or options object. Reading fills
// the controls, browsing changes one edit, and writing stores the controls back, so nothing typed
// reaches the action or options before the write call. A version is known by one number
// throughout: the position in the button, caption and location arrays is also the numeric value of
// TXenoCodeVersion. The watermark page works the same way but keeps its names in a vector, with
// the selection as row numbers into it, so changes to the vector have to keep the selection in
// step.
QL_DEFINE_CLASS(TXenoCodeFrame, TFrame) {}
QL_DEFINE_CLASS(TXenoCodeOptFrame, TFrame) {}
QL_DEFINE_CLASS(TXenoCodeOptionsFrame, TFrame) {}

namespace {

// Indexed by the numeric value of TXenoCodeVersion and shared by the action page and the option
// page. Reordering the captions alone would put the wrong name beside a stored version.
constexpr const Char* kVersionCaptions[] = {u"XenoCode 2004", u"XenoCode 2005", u"XenoCode 2006", u"XenoCode 2007",
                                            u"XenoCode 2008"};
// The presets in the drop-down's order.
constexpr TXenoCodePreset kPresets[] = {xcpUseDefault, xcpAgressive, xcpConservative, xpcSize, xpcMeta, xcpNull};
// Parallel to kPresets: same count, same order. Item 3 shows the "Size" text and is stored as
// xpcSize, so a preset has to be added to both arrays at the same position.
constexpr const Char* kPresetTexts[] = {u"Default",
                                        u"Aggressive",
                                        u"Conservative",
                                        u"Size (only for XenoCode 2005)",
                                        u"Metadata-only (only for XenoCode 2005)",
                                        u"Null"};

// An expression that cannot be expanded comes back as typed instead of raising, so a browse dialog
// can still open while the path in the edit is half written.
String Expanded(TQLAction& action, const String& text) {
  try {
    return action.ExpandExpression(text, false);
  } catch (const Exception&) {
    return text;
  }
}

}  // namespace

// ---- "Settings" -------------------------------------------------------------------------------

TXenoCodeFrame::TXenoCodeFrame()
    : lblConfigFile(PageControl<TCaptionLabel>(*this, u"lblConfigFile", u"Configuration file:")),
      edtConfigFile(PageControl<TEdit>(*this, u"edtConfigFile")),
      edtOutputFolder(PageControl<TEdit>(*this, u"edtOutputFolder")),
      edtMapFile(PageControl<TEdit>(*this, u"edtMapFile")),
      edtMSIPath(PageControl<TEdit>(*this, u"edtMSIPath")),
      edtPathPrefix(PageControl<TEdit>(*this, u"edtPathPrefix")),
      edtPathReplacement(PageControl<TEdit>(*this, u"edtPathReplacement")) {
  // The names run from rbVersion0 to rbVersion4. The loop has to finish before the bindings below,
  // because one of them dereferences rbVersions[0].
  for (size_t i = 0; i < rbVersions.size(); ++i)
    rbVersions[i] =
        PageControl<TCaptionedCheckBox>(*this, u"rbVersion" + IntToStr(static_cast<int>(i)), kVersionCaptions[i]);
  LabelBound(edtConfigFile, u"Configuration file:", u"ConfigFile");
  LabelBound(edtOutputFolder, u"Output folder:", u"OutputFolder");
  LabelBound(edtMapFile, u"Map file:", u"MapFile");
  LabelBound(edtMSIPath, u"Path to source MSI package (XenoCode 2007 only):", u"MSIPath");
  // Five buttons stand for the one property XenoCodeVersion; the binding hangs on the first of
  // them.
  LabelBound(rbVersions[0], kVersionCaptions[0], u"XenoCodeVersion",
             u"XenoCode version (XenoCode 2004 to XenoCode 2008)");
  LabelBound(edtPathPrefix, u"Path prefix pattern", u"PathPrefix");
  LabelBound(edtPathReplacement, u"Path replacement pattern", u"PathReplacement");
}

void TXenoCodeFrame::ReadActionData(TQLXenoCodeAction& action) {
  edtConfigFile->SetText(action.GetConfigFile());
  edtOutputFolder->SetText(action.GetOutputFolder());
  edtMapFile->SetText(action.GetMapFile());
  edtMSIPath->SetText(action.GetMSIPath());
  edtPathPrefix->SetText(action.GetPathPrefix());
  edtPathReplacement->SetText(action.GetPathReplacement());
  // Goes through SelectVersion rather than ticking a button directly, so that the label of the
  // first edit also fits the version just loaded.
  SelectVersion(action.GetXenoCodeVersion());
}

// The texts are stored as typed, neither expanded nor checked, so expressions in a path survive a
// read followed by a write.
void TXenoCodeFrame::WriteActionData(TQLXenoCodeAction& action) const {
  action.SetConfigFile(edtConfigFile->GetText());
  action.SetOutputFolder(edtOutputFolder->GetText());
  action.SetMapFile(edtMapFile->GetText());
  action.SetMSIPath(edtMSIPath->GetText());
  action.SetPathPrefix(edtPathPrefix->GetText());
  action.SetPathReplacement(edtPathReplacement->GetText());
  action.SetXenoCodeVersion(CheckedVersion());
}

void TXenoCodeFrame::SelectVersion(TXenoCodeVersion version) {
  // Each button is set or cleared, so at most one stays checked. A value outside 0 to 4 clears all
  // five, and CheckedVersion then answers with its fallback.
  for (size_t i = 0; i < rbVersions.size(); ++i) rbVersions[i]->SetChecked(static_cast<int>(i) == version);
  // The two versions labelled as project files are the same two for which ConfigFilter offers
  // *.postbuild; keep both places in step.
  lblConfigFile->SetCaption(version == XenoCode2006 || version == XenoCode2007 ? u"Project File:"
                                                                               : u"Configuration File:");
}

TXenoCodeVersion TXenoCodeFrame::CheckedVersion() const {
  // The first checked button wins, and its position is cast straight to the enum.
  for (size_t i = 0; i < rbVersions.size(); ++i)
    if (rbVersions[i]->GetChecked()) return static_cast<TXenoCodeVersion>(i);
  // With no button checked the page counts as XenoCode2007, which WriteActionData then stores and
  // the filters follow.
  return XenoCode2007;
}

String TXenoCodeFrame::ConfigFilter() const {
  switch (CheckedVersion()) {
    case XenoCode2004: return u"XenoCode Configurations (*.xcConfig)|*.xcConfig|All files|*.*";
    case XenoCode2005: return u"XenoCode Configurations (*.xcproj)|*.xcproj|All files|*.*";
    case XenoCode2006:
    case XenoCode2007: return u"XenoCode Project (*.postbuild)|*.postbuild|All files|*.*";
    default: return String();
  }
}

// The default branch serves 2005, 2006 and 2007, which share *.xcmap. 2008 needs its own case,
// since without it that filter would be offered there too.
String TXenoCodeFrame::MapFilter() const {
  switch (CheckedVersion()) {
    case XenoCode2004: return u"XenoCode Map Files (*.map)|*.map|All files|*.*";
    case XenoCode2008: return String();
    default: return u"XenoCode Map Files (*.xcmap)|*.xcmap|All files|*.*";
  }
}

// The dialog starts from the edit's raw text; the two browsers below expand the configuration file
// first when they fall back to it.
bool TXenoCodeFrame::BrowseConfig() { return SelectFileInto(*edtConfigFile, ConfigFilter(), edtConfigFile->GetText()); }

bool TXenoCodeFrame::BrowseOutputFolder(TQLXenoCodeAction& action) {
  TBrowseForFolderDialog dialog;
  dialog.Caption = u"Select Assembly Output Folder";
  dialog.Title = dialog.Caption;
  // With an empty output edit and a configuration file of C:\Build\app.postbuild, the dialog
  // starts in the C:\Build folder. Text already in the output edit is used unexpanded.
  dialog.Selection = !edtOutputFolder->GetText().empty() ? edtOutputFolder->GetText()
                                                         : FolderOf(Expanded(action, edtConfigFile->GetText()));
  // Cancelling, or confirming without a folder, leaves the edit as it was and reports false.
  if (!dialog.Execute() || dialog.Selection.empty()) return false;
  edtOutputFolder->SetText(dialog.Selection);
  return true;
}

bool TXenoCodeFrame::BrowseMapFile(TQLXenoCodeAction& action) {
  // With an empty map edit, C:\Build\app.postbuild gives the start name C:\Build\app.map.
  const String start = !edtMapFile->GetText().empty()
                           ? edtMapFile->GetText()
                           : WithoutExtension(Expanded(action, edtConfigFile->GetText())) + u".map";
  return SelectFileInto(*edtMapFile, MapFilter(), start);
}

bool TXenoCodeFrame::BrowseMSI() { return SelectFileInto(*edtMSIPath, String(), edtMSIPath->GetText()); }

// ---- the action's options page ----------------------------------------------------------------

TXenoCodeOptFrame::TXenoCodeOptFrame()
    : cbPreset(PageControl<TComboBox>(*this, u"cbPreset")),
      edtPassPhrase(PageControl<TEdit>(*this, u"edtPassPhrase")),
      chkEncryptStrings(PageControl<TCaptionedCheckBox>(*this, u"chkEncryptStrings", u"Encrypt all strings")),
      chkSuppressMarker(
          PageControl<TCaptionedCheckBox>(*this, u"chkSuppressMarker", u"Suppress marker (XenoCode 2007 only)")),
      lblWatermarks(PageControl<TCaptionLabel>(*this, u"lblWatermarks")) {
  LabelBound(lblWatermarks, u"Watermarks", u"Watermarks");
  // The items are added in table order, which lets the item index serve directly as an index into
  // kPresets.
  for (const Char* text : kPresetTexts) cbPreset->GetItems().Add(text);
  LabelBound(cbPreset, u"Presets:", u"Preset");
  LabelBound(edtPassPhrase, u"Passphrase:", u"PassPhrase");
  chkEncryptStrings->Bind(u"EncryptStrings");
  chkSuppressMarker->Bind(u"SuppressMarker");
}

void TXenoCodeOptFrame::ReadActionData(TQLXenoCodeAction& action) {
  // The pointer distance from the start of the table is the item index: xcpConservative is found
  // at 2. A preset that the table lacks gives -1, which leaves the drop-down without a selection.
  const auto* at = std::find(std::begin(kPresets), std::end(kPresets), action.GetPreset());
  cbPreset->SetItemIndex(at == std::end(kPresets) ? -1 : static_cast<int>(at - std::begin(kPresets)));
  edtPassPhrase->SetText(action.GetPassPhrase());
  chkEncryptStrings->SetChecked(action.GetEncryptStrings());
  chkSuppressMarker->SetChecked(action.GetSuppressMarker());
  // Both are emptied together because Selected holds row numbers into Watermarks; old numbers
  // would point at rows of the newly loaded list.
  Watermarks.clear();
  Selected.clear();
  const TStringList& marks = action.GetWatermarks();
  // The list is taken over whole. The limit of three applies to adding, so a longer stored list is
  // shown and written back uncut.
  for (int i = 0; i < marks.Count(); ++i) Watermarks.push_back(marks[i]);
}

void TXenoCodeOptFrame::WriteActionData(TQLXenoCodeAction& action) const {
  const int index = cbPreset->GetItemIndex();
  // Without a selection the action keeps its preset, so a value that the table lacks survives
  // opening and saving the page.
  if (index >= 0 && index < static_cast<int>(std::size(kPresets))) action.SetPreset(kPresets[index]);
  action.SetPassPhrase(edtPassPhrase->GetText());
  action.SetEncryptStrings(chkEncryptStrings->GetChecked());
  action.SetSuppressMarker(chkSuppressMarker->GetChecked());
  // The action's list is emptied and refilled through the reference, which keeps the page's order
  // and drops the names deleted there.
  TStringList& marks = action.GetWatermarks();
  marks.Clear();
  for (const String& mark : Watermarks) marks.Add(mark);
}

void TXenoCodeOptFrame::Add() {
  // The limit is tested here as well as by whoever enables the button, so a direct call cannot add
  // a fourth name.
  if (!CanAdd()) return;
  String text;
  if (!forms::InputQuery(u"Watermarks", u"Name:", text) || text.empty()) return;
  // A name already in the list is dropped without a message, and the selection stays as it was.
  if (std::find(Watermarks.begin(), Watermarks.end(), text) != Watermarks.end()) return;
  Watermarks.push_back(text);
  // Selects the new last row: with two names before, the size is now 3 and the selection becomes
  // row 2.
  Selected = {static_cast<int>(Watermarks.size()) - 1};
}

void TXenoCodeOptFrame::EditSelected() {
  if (!CanEditOrDelete()) return;
  // With several rows selected, the first entry of the selection is the one edited.
  const int index = Selected.front();
  String text = Watermarks[index];
  if (!forms::InputQuery(u"Watermarks", u"Name:", text) || text.empty()) return;
  // The search includes the edited row itself, so confirming an unchanged name also ends here,
  // with the list as it was.
  if (std::find(Watermarks.begin(), Watermarks.end(), text) != Watermarks.end()) return;
  Watermarks[index] = text;
}

void TXenoCodeOptFrame::DeleteSelected() {
  std::vector<int> doomed = Selected;
  // Sorting through reverse iterators gives descending order, so an erase never shifts a row still
  // to be removed. From a, b, c with rows 0 and 2 selected, row 2 goes first, then row 0, and b
  // remains. In ascending order, row 2 would no longer exist after the first erase.
  std::sort(doomed.rbegin(), doomed.rend());
  for (int index : doomed)
    if (index >= 0 && index < static_cast<int>(Watermarks.size())) Watermarks.erase(Watermarks.begin() + index);
  // The remaining names have moved up, so the old row numbers no longer mean the same names.
  Selected.clear();
}

// ---- the option page --------------------------------------------------------------------------

TXenoCodeOptionsFrame::TXenoCodeOptionsFrame() {
  // Button i and edit i belong to the same version; the read, write and browse methods rely on
  // that pairing.
  for (size_t i = 0; i < rbDefault.size(); ++i) {
    rbDefault[i] =
        PageControl<TCaptionedCheckBox>(*this, u"rbDefault" + IntToStr(static_cast<int>(i)), kVersionCaptions[i]);
    edtLocations[i] = PageControl<TEdit>(*this, u"edtLocation" + IntToStr(static_cast<int>(i)));
  }
}

void TXenoCodeOptionsFrame::ReadOptions(IQLXenoCodeOptions& options) {
  const TXenoCodeVersion version = options.GetXenoCodeVersion();
  for (size_t i = 0; i < rbDefault.size(); ++i) {
    rbDefault[i]->SetChecked(static_cast<int>(i) == version);
    edtLocations[i]->SetText(options.GetExe(static_cast<TXenoCodeVersion>(i)));
  }
}

// All five paths are stored, whichever version is the default. With no button checked the stored
// default version stays, unlike the action page, which falls back to XenoCode2007.
void TXenoCodeOptionsFrame::WriteOptions(IQLXenoCodeOptions& options) const {
  for (size_t i = 0; i < rbDefault.size(); ++i) {
    options.SetExe(static_cast<TXenoCodeVersion>(i), edtLocations[i]->GetText());
    if (rbDefault[i]->GetChecked()) options.SetXenoCodeVersion(static_cast<TXenoCodeVersion>(i));
  }
}

bool TXenoCodeOptionsFrame::Browse(TXenoCodeVersion version) {
  TOpenDialog dialog;
  dialog.Title = u"Select the XenoCode executable";
  // The last branch covers 2006, 2007 and 2008, which share xbuild.exe.
  dialog.Filter = version == XenoCode2004   ? u"XenoCode Executable(xc.exe)|xc.exe|All files|*.*"
                  : version == XenoCode2005 ? u"XenoCode Command Line Exe(xcc.exe)|xcc.exe|All files|*.*"
                                            : u"XenoCode Command Line Exe(xbuild.exe)|xbuild.exe|All files|*.*";
  // The version is used as an array index, so it has to lie between 0 and 4.
  TEdit& edit = *edtLocations[static_cast<size_t>(version)];
  dialog.FileName = edit.GetText();
  // A cancelled dialog leaves the edit alone. A chosen file goes into the edit and reaches the
  // options with the next WriteOptions.
  if (!dialog.Execute()) return false;
  edit.SetText(dialog.FileName);
  return true;
}

}  // namespace ql::dotnetpack
