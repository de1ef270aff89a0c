// The disc pages' models.
#include "packages/disc/pages/DiscPages.h"

#include "platform/rtl/SysUtils.h"

namespace ql::discpack {

// Moves disc settings between stored form and the controls of the options and action pages. Each
// frame's constructor creates its controls and fills the fixed lists; its read method then copies
// an action or the options into the controls, and its write method copies them back. Small helpers
// shared by the frames handle alias lines, burner lists and verification levels. Several combo
// boxes store their item index as an enum value, so the order of the item texts is part of the
// data format.
String JoinAliasLine(const String& alias, const String& description) { return alias + u" [" + description + u"]"; }

// Reverses JoinAliasLine by cutting at the first bracket: "Main [Drive [1]]" gives "Main" and
// "Drive [1]". The description may therefore hold brackets but the alias may not, which is why
// CheckAliasForm refuses them.
void SplitAliasLine(const String& line, String& alias, String& description) {
  const size_t bracket = line.find(u'[');
  // A line without a bracket is all alias.
  if (bracket == String::npos) {
    alias = line;
    description.clear();
    return;
  }
  // Drops the space before the bracket as well. With the bracket at index 0, bracket - 1 would
  // wrap round to npos and take the whole line as the alias.
  alias = line.substr(0, bracket == 0 ? 0 : bracket - 1);
  description = line.substr(bracket + 1);
  // Removes the closing bracket; the test is needed because pop_back on an empty string is
  // undefined, as for a line that ends in "[".
  if (!description.empty()) description.pop_back();
}

// Returns the message for the first rule broken, or an empty string when the alias is acceptable.
// The missing drive comes first because no alias could help then. Duplicates are not looked for
// here.
String CheckAliasForm(int recorderCount, const String& alias) {
  if (recorderCount == 0) return u"No CD Burners were found on this computer.";
  if (alias.empty()) return u"Please define an alias for the selected drive.";
  if (alias.find_first_of(u"[]") != String::npos) return u"Please don't use the characters [ or ]";
  return String();
}

// The position of each text is the numeric value of its TCheckDiscActionType, since the check disc
// page casts both ways. Inserting or reordering a text without changing the enum would alter the
// meaning of stored steps.
void FillStepItems(TStringList& items) {
  items.Clear();
  for (const Char* text :
       {u"Nothing", u"Eject disc", u"Load disc", u"Pause 5 seconds", u"Pause 10 seconds", u"Pause 30 seconds",
        u"Pause 60 seconds", u"Check disc ready (10 sec timeout) - fail if not ready",
        u"Check disc ready (10 sec timeout) - continue if not ready"})
    items.Add(text);
}

TCheckDiscActionType StepOfItemIndex(int itemIndex) {
  // An index of -1, which a combo box gives without a selection, becomes cdatNothing, and so does
  // one past the last enum value.
  if (itemIndex < 0 || itemIndex > cdatCheckDiscReady_NoFail) return cdatNothing;
  return static_cast<TCheckDiscActionType>(itemIndex);
}

// Finds the alias without regard to case. With "Main" and "Backup" listed, "backup" gives 1 and
// the unknown "Spare" falls back to 0; an empty list gives -1, no selection.
int CheckDiscBurnerIndex(const TStringList& aliases, const String& alias) {
  for (int i = 0; i < aliases.Count(); ++i)
    if (SameText(aliases[i], alias)) return i;
  return aliases.Count() > 0 ? 0 : -1;
}

// The order must follow TIMAPI2BurnVerificationLevel, because ReadVerification and
// WriteVerification cast between the level and the item index.
void FillVerificationItems(TStringList& items) {
  items.Clear();
  for (const Char* text : {u"None", u"Quick", u"Full"}) items.Add(text);
}

QL_DEFINE_CLASS(TCDOptionsFrame, TFrame) {}

TCDOptionsFrame::TCDOptionsFrame()
    : chkCaptureAllDebugMsgs(Create<TCheckBox>(u"chkCaptureAllDebugMsgs")),
      spiDefaultMaxImageSize(Create<TSpinEdit>(u"spiDefaultMaxImageSize")) {
  spiDefaultMaxImageSize->SetRange(1, 10000);
}

void TCDOptionsFrame::ReadOptions(const IQLCDOptions& options) {
  const TStringList& aliases = options.GetBurnerAliases();
  const TStringList& burners = options.GetBurnerList();
  // The two lists run in parallel: entry i of one describes entry i of the other, and the loop
  // below indexes both with the same i.
  QL_ASSERT(aliases.Count() == burners.Count());
  // Emptied first so that reading the options twice does not double the lines.
  lstAliases.Clear();
  for (int i = 0; i < aliases.Count(); ++i) lstAliases.Add(JoinAliasLine(aliases[i], burners[i]));
  chkCaptureAllDebugMsgs->SetChecked(options.GetCaptureAllDebugMsgs());
  spiDefaultMaxImageSize->SetValue(options.GetDefaultMaxImageSize());
}

void TCDOptionsFrame::WriteOptions(IQLCDOptions& options) const {
  TStringList aliases, burners;
  // Each line adds one entry to both lists, which keeps their counts equal as ReadOptions asserts.
  // The new lists replace the stored ones whole, so a line removed from lstAliases disappears from
  // the options too.
  for (const String& line : lstAliases) {
    String alias, description;
    SplitAliasLine(line, alias, description);
    aliases.Add(alias);
    burners.Add(description);
  }
  options.SetCaptureAllDebugMsgs(chkCaptureAllDebugMsgs->GetChecked());
  options.SetBurnerAliases(aliases);
  options.SetBurnerList(burners);
  options.SetDefaultMaxImageSize(spiDefaultMaxImageSize->GetValue());
}

// ---- the property pages -------------------------------------------------------------------------

namespace {

// Gives the image size field of the burn and ISO pages the same limits, 1 to 10000, as the default
// size on the options page.
TSpinEdit* SizeSpin(TComponent& owner) {
  TSpinEdit* spin = owner.Create<TSpinEdit>(u"spiMaxImageSize");
  spin->SetRange(1, 10000);
  return spin;
}

// Fills the items at construction, so the list is ready before ReadVerification selects one by
// index.
TComboBox* VerificationList(TComponent& owner) {
  TComboBox* list = owner.Create<TComboBox>(u"cboVerification");
  FillVerificationItems(list->GetItems());
  return list;
}

// Shows the alias as text instead of selecting an item, so one that is no longer among the burners
// stays visible. The write methods take the text, not the index, and so hand the same alias back.
// The text is set last, after the list is refilled and the selection cleared.
void ReadBurner(TComboBox& list, const String& alias) {
  PopulateCmbWithBurnerAliases(list);
  list.SetItemIndex(-1);
  list.SetText(alias);
}

void ReadVerification(TComboBox& list, TIMAPI2BurnVerificationLevel level) {
  list.SetItemIndex(static_cast<int>(level));
}

// No selection keeps the stored level.
template <class Action>
void WriteVerification(const TComboBox& list, Action& action) {
  // The upper bound keeps the cast inside the enum. The template lets the burn CD and burn ISO
  // actions share this, as it needs nothing but SetBurnVerificationLevel.
  if (list.GetItemIndex() >= 0 && list.GetItemIndex() <= static_cast<int>(TIMAPI2BurnVerificationLevel::Full))
    action.SetBurnVerificationLevel(static_cast<TIMAPI2BurnVerificationLevel>(list.GetItemIndex()));
}

}  // namespace

QL_DEFINE_CLASS(TBurnCDFrame, TFrame) {}
QL_DEFINE_CLASS(TCDFileSelectionFrame, TFrame) {}
QL_DEFINE_CLASS(TCreateISOFrame, TFrame) {}
QL_DEFINE_CLASS(TBurnISOFrame, TFrame) {}
QL_DEFINE_CLASS(TCheckDiscFrame, TFrame) {}
QL_DEFINE_CLASS(TEraseCDRWFrame, TFrame) {}

// The helpers can take *this in the initializer list because the TFrame base is already
// constructed by then.
TBurnCDFrame::TBurnCDFrame()
    : cboBurner(Create<TComboBox>(u"cboBurner")),
      cboVerification(VerificationList(*this)),
      txtVolumeLabel(Create<TEdit>(u"txtVolumeLabel")),
      chkJoliet(Create<TCheckBox>(u"chkJoliet")),
      chkUDF(Create<TCheckBox>(u"chkUDF")),
      chkCloseDisc(Create<TCheckBox>(u"chkCloseDisc")),
      chkTestWrite(Create<TCheckBox>(u"chkTestWrite")),
      chkEject(Create<TCheckBox>(u"chkEject")),
      rbImportSession(Create<TCheckBox>(u"rbImportSession")),
      rbNoImportSession(Create<TCheckBox>(u"rbNoImportSession")),
      txtBootImage(Create<TEdit>(u"txtBootImage")),
      chkFailIfBig(Create<TCheckBox>(u"chkFailIfBig")),
      spiMaxImageSize(SizeSpin(*this)),
      chkPreserveTimes(Create<TCheckBox>(u"chkPreserveTimes")) {
  // Each row holds a control, its caption and the name of the action property it edits, or nullptr
  // where none is named. These names are plain strings, so the compiler does not notice when a
  // property is renamed.
  LabelControls({{cboVerification, u"Burn verification level", u"BurnVerificationLevel"},
                 {txtVolumeLabel, u"Volume label", u"VolumeLabel"},
                 {chkJoliet, u"Joliet file system", u"JolietFS"},
                 {chkUDF, u"UDF file system", u"UDFFS"},
                 {chkCloseDisc, u"Close disc (finalize)", u"CloseDisc"},
                 {chkTestWrite, u"Test write", u"TestWrite"},
                 {chkEject, u"Eject after write", u"EjectAfter"},
                 {rbImportSession, u"Import last session", u"ImportSession"},
                 {rbNoImportSession, u"Do not import last session", nullptr},
                 {txtBootImage, u"Bootable image file", u"BootImage"},
                 {chkFailIfBig, u"Fail if image size greater than:", u"FailIfBigImage"},
                 {spiMaxImageSize, u"MB", nullptr},
                 {chkPreserveTimes, u"Preserve file creation & modification DateTimes", u"PreserveFileDateTime"}});
}

void TBurnCDFrame::ReadActionData(const TQLCDBurnCDAction& action) {
  ReadBurner(*cboBurner, action.GetCDBurner());
  ReadVerification(*cboVerification, action.GetBurnVerificationLevel());
  txtVolumeLabel->SetText(action.GetVolumeLabel());
  chkJoliet->SetChecked(action.GetJolietFS());
  chkUDF->SetChecked(action.GetUDFFS());
  chkCloseDisc->SetChecked(action.GetCloseDisc());
  chkTestWrite->SetChecked(action.GetTestWrite());
  chkEject->SetChecked(action.GetEjectAfter());
  rbImportSession->SetChecked(action.GetImportSession());
  // Set as the opposite of rbImportSession so that one of the pair is checked after a read.
  // WriteActionData looks only at rbImportSession.
  rbNoImportSession->SetChecked(!action.GetImportSession());
  txtBootImage->SetText(action.GetBootImage());
  chkFailIfBig->SetChecked(action.GetFailIfBigImage());
  spiMaxImageSize->SetValue(static_cast<int>(action.GetMaxImageSize()));
  chkPreserveTimes->SetChecked(action.GetPreserveFileDateTime());
}

void TBurnCDFrame::WriteActionData(TQLCDBurnCDAction& action) const {
  action.SetCDBurner(cboBurner->GetText());
  // Unlike the other fields, this may leave the action's value untouched, namely when no level is
  // selected.
  WriteVerification(*cboVerification, action);
  action.SetVolumeLabel(txtVolumeLabel->GetText());
  action.SetJolietFS(chkJoliet->GetChecked());
  action.SetUDFFS(chkUDF->GetChecked());
  action.SetCloseDisc(chkCloseDisc->GetChecked());
  action.SetTestWrite(chkTestWrite->GetChecked());
  action.SetEjectAfter(chkEject->GetChecked());
  action.SetImportSession(rbImportSession->GetChecked());
  action.SetBootImage(txtBootImage->GetText());
  action.SetFailIfBigImage(chkFailIfBig->GetChecked());
  action.SetMaxImageSize(spiMaxImageSize->GetValue());
  action.SetPreserveFileDateTime(chkPreserveTimes->GetChecked());
}

TCDFileSelectionFrame::TCDFileSelectionFrame()
    : lstFiles(Create<TControl>(u"lstFiles")),
      chkFailIfMissing(Create<TCheckBox>(u"chkFailIfMissing")),
      chkReportAdded(Create<TCheckBox>(u"chkReportAdded")),
      rbUseFileSet(Create<TCheckBox>(u"rbUseFileSet")),
      rbSpecifyFiles(Create<TCheckBox>(u"rbSpecifyFiles")),
      cboFileSet(Create<TComboBox>(u"cboFileSet")),
      chkIncludeHidden(Create<TCheckBox>(u"chkIncludeHidden")) {
  // lstFiles is a bare TControl here and carries no entries of its own; the file list it stands
  // for is kept in Selections.
  LabelControls({{lstFiles, u"Specify Files", u"FileListStr"},
                 {chkFailIfMissing, u"Fail if files or folders don't exist", u"FailIfFilesMissing"},
                 {chkReportAdded, u"Report each file or folder added", u"ReportFilesAdded"},
                 {rbUseFileSet, u"Use FileSet", u"UseFileSet"},
                 {rbSpecifyFiles, u"Specify Files", nullptr},
                 {cboFileSet, u"Use FileSet", u"FileSetName"},
                 {chkIncludeHidden, u"Include Hidden Files and Directories", u"IncludeHiddenFiles"}});
}

void TCDFileSelectionFrame::ReadActionData(TQLCDImageAction& action) {
  // Selections carries the file list from here to WriteActionData, so edits to the list must be
  // made there to be stored.
  Selections.Assign(action.GetFileListStr());
  chkFailIfMissing->SetChecked(action.GetFailIfFilesMissing());
  chkReportAdded->SetChecked(action.GetReportFilesAdded());
  rbUseFileSet->SetChecked(action.GetUseFileSet());
  rbSpecifyFiles->SetChecked(!action.GetUseFileSet());
  // FileSets has to be filled before this call, or the drop-down stays empty. The stored name
  // still appears, because it is set as text afterwards, in the same order as in ReadBurner.
  cboFileSet->GetItems().Assign(FileSets);
  cboFileSet->SetItemIndex(-1);
  cboFileSet->SetText(action.GetFileSetName());
  chkIncludeHidden->SetChecked(action.GetIncludeHiddenFiles());
}

// Stores the file list and the file set name whichever of the two is in use, so switching modes
// does not lose the other's setting. UseFileSet alone records the choice, taken from rbUseFileSet.
void TCDFileSelectionFrame::WriteActionData(TQLCDImageAction& action) const {
  action.SetFileListStr(Selections);
  action.SetFailIfFilesMissing(chkFailIfMissing->GetChecked());
  action.SetReportFilesAdded(chkReportAdded->GetChecked());
  action.SetUseFileSet(rbUseFileSet->GetChecked());
  action.SetFileSetName(cboFileSet->GetText());
  action.SetIncludeHiddenFiles(chkIncludeHidden->GetChecked());
}

TCreateISOFrame::TCreateISOFrame()
    : txtISOFile(Create<TEdit>(u"txtISOFile")),
      txtVolumeLabel(Create<TEdit>(u"txtVolumeLabel")),
      chkJoliet(Create<TCheckBox>(u"chkJoliet")),
      chkUDF(Create<TCheckBox>(u"chkUDF")),
      chkFailIfBig(Create<TCheckBox>(u"chkFailIfBig")),
      spiMaxImageSize(SizeSpin(*this)),
      txtBootImage(Create<TEdit>(u"txtBootImage")),
      chkPreserveTimes(Create<TCheckBox>(u"chkPreserveTimes")) {
  // Captions and property names repeat those of TBurnCDFrame for the settings both pages share; a
  // change to one usually belongs in the other.
  LabelControls({{txtISOFile, u"ISO file", u"ISOFile"},
                 {txtVolumeLabel, u"Volume label", u"VolumeLabel"},
                 {chkJoliet, u"Joliet file system", u"JolietFS"},
                 {chkUDF, u"UDF file system", u"UDFFS"},
                 {chkFailIfBig, u"Fail if image size greater than:", u"FailIfBigImage"},
                 {spiMaxImageSize, u"MB", nullptr},
                 {txtBootImage, u"Bootable image file", u"BootImage"},
                 {chkPreserveTimes, u"Preserve file creation & modification DateTimes", u"PreserveFileDateTime"}});
}

void TCreateISOFrame::ReadActionData(const TQLCDCreateISOAction& action) {
  txtISOFile->SetText(action.GetISOFile());
  txtVolumeLabel->SetText(action.GetVolumeLabel());
  chkJoliet->SetChecked(action.GetJolietFS());
  chkUDF->SetChecked(action.GetUDFFS());
  chkFailIfBig->SetChecked(action.GetFailIfBigImage());
  // FailIfBigImage and the limit travel separately, so the size is kept even while the check is
  // switched off.
  spiMaxImageSize->SetValue(action.GetMaxImageSize());
  txtBootImage->SetText(action.GetBootImage());
  chkPreserveTimes->SetChecked(action.GetPreserveFileDateTime());
}

void TCreateISOFrame::WriteActionData(TQLCDCreateISOAction& action) const {
  action.SetISOFile(txtISOFile->GetText());
  action.SetVolumeLabel(txtVolumeLabel->GetText());
  action.SetJolietFS(chkJoliet->GetChecked());
  action.SetUDFFS(chkUDF->GetChecked());
  action.SetFailIfBigImage(chkFailIfBig->GetChecked());
  action.SetMaxImageSize(spiMaxImageSize->GetValue());
  action.SetBootImage(txtBootImage->GetText());
  action.SetPreserveFileDateTime(chkPreserveTimes->GetChecked());
}

TBurnISOFrame::TBurnISOFrame()
    : cboBurner(Create<TComboBox>(u"cboBurner")),
      txtISOFile(Create<TEdit>(u"txtISOFile")),
      chkCloseDisc(Create<TCheckBox>(u"chkCloseDisc")),
      chkTestWrite(Create<TCheckBox>(u"chkTestWrite")),
      chkEject(Create<TCheckBox>(u"chkEject")),
      cboVerification(VerificationList(*this)) {
  // These two controls are bound one at a time because they pass Bind a second text, for which the
  // LabelControls rows have no column.
  cboBurner->Bind(u"CDBurner", u"CD Burner Alias");
  txtISOFile->SetCaption(u"Filename");
  txtISOFile->Bind(u"ISOFile", u"Select an ISO file to be burnt to CDR/RW");
  LabelControls({{chkCloseDisc, u"Close disc (finalize)", u"CloseDisc"},
                 {chkTestWrite, u"Test write", u"TestWrite"},
                 {chkEject, u"Eject after write", u"EjectAfter"},
                 {cboVerification, u"Burn verification level", u"BurnVerificationLevel"}});
}

void TBurnISOFrame::ReadActionData(const TQLCDBurnISOAction& action) {
  ReadBurner(*cboBurner, action.GetCDBurner());
  txtISOFile->SetText(action.GetISOFile());
  chkCloseDisc->SetChecked(action.GetCloseDisc());
  chkTestWrite->SetChecked(action.GetTestWrite());
  chkEject->SetChecked(action.GetEjectAfter());
  ReadVerification(*cboVerification, action.GetBurnVerificationLevel());
}

void TBurnISOFrame::WriteActionData(TQLCDBurnISOAction& action) const {
  action.SetCDBurner(cboBurner->GetText());
  action.SetISOFile(txtISOFile->GetText());
  action.SetCloseDisc(chkCloseDisc->GetChecked());
  action.SetTestWrite(chkTestWrite->GetChecked());
  action.SetEjectAfter(chkEject->GetChecked());
  // Goes through the same helper as the burn CD page, so an empty selection keeps the level
  // already in the action.
  WriteVerification(*cboVerification, action);
}

TCheckDiscFrame::TCheckDiscFrame() : cboBurner(Create<TComboBox>(u"cboBurner")) {
  for (size_t i = 0; i < cboSteps.size(); ++i) {
    // Names and captions count from 1 while the array counts from 0: cboSteps[0] is "cboStep1",
    // captioned "Action 1" and bound to "Action1".
    const String n = IntToStr(static_cast<int64_t>(i + 1));
    cboSteps[i] = Create<TComboBox>(u"cboStep" + n);
    cboSteps[i]->SetCaption(u"Action " + n);
    cboSteps[i]->Bind(u"Action" + n);
    // Every step gets its own copy of the items, and needs it before ReadActionData can select by
    // index.
    FillStepItems(cboSteps[i]->GetItems());
  }
}

void TCheckDiscFrame::ReadActionData(const TQLCDCheckReadyAction& action) {
  PopulateCmbWithBurnerAliases(*cboBurner);
  // The list must be populated first, since the search runs over its items. This page selects an
  // entry instead of setting text as ReadBurner does, so an unlisted alias shows the first burner.
  cboBurner->SetItemIndex(CheckDiscBurnerIndex(cboBurner->GetItems(), action.GetCDBurner()));
  for (size_t i = 0; i < cboSteps.size(); ++i)
    cboSteps[i]->SetItemIndex(static_cast<int>(action.GetAction(static_cast<int>(i))));
}

void TCheckDiscFrame::WriteActionData(TQLCDCheckReadyAction& action) const {
  action.SetCDBurner(cboBurner->GetText());
  // StepOfItemIndex turns a box without a selection into cdatNothing, so a value is stored for
  // every step, with the array index passed unchanged as the action's step number.
  for (size_t i = 0; i < cboSteps.size(); ++i)
    action.SetAction(static_cast<int>(i), StepOfItemIndex(cboSteps[i]->GetItemIndex()));
}

TEraseCDRWFrame::TEraseCDRWFrame()
    : cboBurner(Create<TComboBox>(u"cboBurner")), chkQuickErase(Create<TCheckBox>(u"chkQuickErase")) {
  // Only the check box is labelled here; cboBurner gets neither caption nor binding, as on the
  // burn CD page.
  LabelControls({{chkQuickErase, u"Quick erase", u"QuickErase"}});
}

void TEraseCDRWFrame::ReadActionData(const TQLCDEraseCDRWAction& action) {
  // The burner list is refilled on each read, so it follows changes to the aliases made since the
  // page was created.
  ReadBurner(*cboBurner, action.GetCDBurner());
  chkQuickErase->SetChecked(action.GetQuickErase());
}

void TEraseCDRWFrame::WriteActionData(TQLCDEraseCDRWAction& action) const {
  action.SetCDBurner(cboBurner->GetText());
  action.SetQuickErase(chkQuickErase->GetChecked());
}

}  // namespace ql::discpack
