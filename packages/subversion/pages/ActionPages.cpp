// The property pages of the Subversion actions.
#include "forms/Hooks.h"
#include "packages/subversion/actions/SubversionCommands.h"
#include "packages/subversion/actions/SubversionInfo.h"
#include "packages/subversion/pages/PageBrowse.h"
#include "packages/subversion/pages/SubversionPages.h"
#include "platform/rtl/SysUtils.h"

namespace ql::svnpack {

// Moves the settings of Subversion actions between the action objects and the controls of their
// editing pages. A detail page hands its base a mask of field bits, which decides what is shown
// and what is copied; ReadActionData fills the controls and WriteActionData carries them back.
// Settings peculiar to one page travel by published property name, or on the status page by typed
// access. Option pages work from one table of control and option pairs, filtered by the command's
// option set. Reading must come before browsing, because the dialogs are given the action pointer
// that the detail pages' ReadActionData stores.
QL_DEFINE_CLASS(TSubversionBaseActionFrame, TFrame) {}
QL_DEFINE_CLASS(TSubversionAddFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionCheckoutFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionExportFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionCleanupFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionCommitFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionCopyFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionDeleteFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionImportFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionInfoFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionMkDirFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionRevertFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionStatusFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionSwitchFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionUpdateFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionGenericFrame, TSubversionBaseActionFrame) {}
QL_DEFINE_CLASS(TSubversionPinExternalsFrame, TFrame) {}
QL_DEFINE_CLASS(TSubversionBaseOptionFrame, TFrame) {}
QL_DEFINE_CLASS(TSubversionAddOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionDeleteOptionsFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionCheckoutOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionCleanupOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionCommitOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionCopyOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionExportOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionImportOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionInfoOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionMkDirOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionUpdateOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionStatusOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionSwitchOptionFrame, TSubversionBaseOptionFrame) {}
QL_DEFINE_CLASS(TSubversionRevertOptionFrame, TSubversionBaseOptionFrame) {}

namespace {

// A dialog's answer replaces the field only when confirmed.
template <class F>
void EditWith(TEdit& box, F dialog) {
  // The dialog edits this copy, so whatever it leaves in the value when it returns false is
  // dropped and the box keeps its text.
  String value = box.GetText();
  if (dialog(value)) box.SetText(value);
}

// The switch each text field of a detail page edits.
struct TTextSwitch {
  // One bit of the page's field mask; the constructor, ReadActionData and WriteActionData each
  // test it with Has before they act on the row.
  unsigned Field;
  // A pointer to member rather than to a control, so one constant table serves all page instances;
  // it is resolved with this->*s.Box.
  TEdit* TSubversionBaseActionFrame::*Box;
  TSVNOption Option;
};
// Three loops run over this table: visibility in the constructor, then reading and writing. A new
// row is therefore covered in all three places. Source and destination are not rows because they
// go through the action's own accessors instead of an argument option.
constexpr TTextSwitch kTextSwitches[] = {
    {sfUser, &TSubversionBaseActionFrame::edtUser, svoUsername},
    {sfPassword, &TSubversionBaseActionFrame::edtPassword, svoPassword},
    {sfRevision, &TSubversionBaseActionFrame::edtRevision, svoRevision},
    {sfMessage, &TSubversionBaseActionFrame::memMessage, svoMessage},
    {sfTargets, &TSubversionBaseActionFrame::edtTargets, svoTargets},
};

// Two bits joined for the pages' masks. The table above still tests user and password one by one,
// so a page may also take just one of them.
constexpr unsigned kCredentials = sfUser | sfPassword;

// A control's value as a switch or a property holds it: a check box's state, an edit's or a
// list's text.
bool ControlFlag(const TControl* control) {
  // The cast gives null for another kind of control, which then counts as unchecked.
  const auto* box = dynamic_cast<const TCheckBox*>(control);
  return box && box->GetChecked();
}
// Tries an edit first, then a list; any other control gives an empty text, so a check box bound to
// a text property would write an empty string.
String ControlText(const TControl* control) {
  if (const auto* edit = dynamic_cast<const TEdit*>(control)) return edit->GetText();
  if (const auto* list = dynamic_cast<const TComboBox*>(control)) return list->GetText();
  return String();
}
// Callers pass both forms of the value and the control's class picks one: a check box ignores the
// text, an edit or list ignores the flag, and other controls are left alone.
void SetControlValue(TControl* control, bool flag, const String& text) {
  if (auto* box = dynamic_cast<TCheckBox*>(control))
    box->SetChecked(flag);
  else if (auto* edit = dynamic_cast<TEdit*>(control))
    edit->SetText(text);
  else if (auto* list = dynamic_cast<TComboBox*>(control))
    list->SetText(text);
}

// A page's own control and the published property of its action it edits (a check box a
// Boolean, the others a text), found by name as the info page finds its variables: a page needs
// no action class of its own. An action without the property leaves the control as it was.
struct TPropertyControl {
  // Must match the published name, since FindProperty looks it up at run time; a misspelt name
  // compiles and is simply treated as a property the action lacks.
  const Char* Property;
  TControl* Control;
};
using TPropertyControls = std::initializer_list<TPropertyControl>;

// False when the action lacks one of the properties.
bool ReadProperties(const TQLSubversionBaseAction& action, TPropertyControls rows) {
  // A missing property does not stop the loop: the remaining rows are still read, and the false
  // result only tells the caller that at least one was absent.
  bool all = true;
  for (const TPropertyControl& row : rows) {
    const TPropInfo* prop = action.ClassInfo().FindProperty(row.Property);
    if (!prop) {
      all = false;
      continue;
    }
    // Any ordinal but 0 counts as checked. For a Boolean, ordinal 1 ticks the box and ordinal 0
    // clears it; for a property of another kind the flag stays false and GetOrdinal is not called.
    const bool flag = prop->Kind() == TPropKind::Enumeration && prop->GetOrdinal(action) != 0;
    // The kind is tested again so that GetString is called only on properties that are not
    // enumerations.
    SetControlValue(row.Control, flag, prop->Kind() == TPropKind::Enumeration ? String() : prop->GetString(action));
  }
  return all;
}

// The reverse of ReadProperties, with the same rows. A property the action lacks is skipped
// without a sign to the caller.
void WriteProperties(TQLSubversionBaseAction& action, TPropertyControls rows) {
  for (const TPropertyControl& row : rows) {
    const TPropInfo* prop = action.ClassInfo().FindProperty(row.Property);
    if (!prop) continue;
    // Only 0 or 1 is ever stored here, so the check box form suits Booleans only: an enumeration
    // at ordinal 3 would be read as checked and written back as 1.
    if (prop->Kind() == TPropKind::Enumeration)
      prop->SetOrdinal(action, ControlFlag(row.Control) ? 1 : 0);
    else
      prop->SetString(action, ControlText(row.Control));
  }
}

}  // namespace

// ---- the detail pages ---------------------------------------------------------------------------

TSubversionBaseActionFrame::TSubversionBaseActionFrame(unsigned fields)
    : edtPath(Create<TEdit>(u"edtPath")),
      edtWorkFolder(Create<TEdit>(u"edtWorkFolder")),
      edtUser(Create<TEdit>(u"edtUser")),
      edtPassword(Create<TEdit>(u"edtPassword")),
      edtRevision(Create<TEdit>(u"edtRevision")),
      memMessage(Create<TEdit>(u"memMessage")),
      edtTargets(Create<TEdit>(u"edtTargets")),
      edtSource(Create<TEdit>(u"edtSource")),
      edtDestination(Create<TEdit>(u"edtDestination")),
      btnPathURLs(Create<TControl>(u"btnPathURLs")),
      btnSourceFolder(Create<TControl>(u"btnSourceFolder")),
      btnSourceURL(Create<TControl>(u"btnSourceURL")),
      btnSourceURLs(Create<TControl>(u"btnSourceURLs")),
      btnDestinationFolder(Create<TControl>(u"btnDestinationFolder")),
      btnDestinationURL(Create<TControl>(u"btnDestinationURL")),
      FFields(fields) {
  // The path and work folder boxes have no bit and are not touched here, as they are read and
  // written on each page built on this base.
  for (const TTextSwitch& s : kTextSwitches) (this->*s.Box)->SetVisible(Has(s.Field));
  edtSource->SetVisible(Has(sfSource));
  edtDestination->SetVisible(Has(sfDestination));
  // The browse buttons have bits apart from those of the boxes they serve, so a page can show the
  // source box with a folder button, a URL button, both or neither.
  const std::pair<TControl*, unsigned> buttons[] = {{btnPathURLs, sfPathURLs},
                                                    {btnSourceFolder, sfSourceFolder},
                                                    {btnSourceURL, sfSourceURL},
                                                    {btnSourceURLs, sfSourceURLs},
                                                    {btnDestinationFolder, sfDestinationFolder},
                                                    {btnDestinationURL, sfDestinationURL}};
  for (const auto& [button, field] : buttons) button->SetVisible(Has(field));
}

// The pointer is kept, not a copy, so the action must stay alive for as long as a browse method
// may use it. Calling this again with another action redirects the dialogs to that one.
void TSubversionBaseActionFrame::ReadActionData(TQLSubversionBaseAction& action) {
  FAction = &action;
  edtPath->SetText(action.GetPath());
  edtWorkFolder->SetText(action.GetWorkFolder());
  // Boxes outside the page's mask are not filled; WriteActionData skips the same ones, so their
  // stale or empty text never reaches the action.
  for (const TTextSwitch& s : kTextSwitches)
    if (Has(s.Field)) (this->*s.Box)->SetText(action.GetArgumentOption(s.Option));
  // Goes through the setter, not straight to the box, so that the state of the browse button
  // follows the loaded text.
  if (Has(sfSource)) SetSourceText(action.GetSource());
  if (Has(sfDestination)) SetDestinationText(action.GetDestination());
}

// Writes to the action it is given, which need not be the one that was read, and leaves FAction as
// it is.
void TSubversionBaseActionFrame::WriteActionData(TQLSubversionBaseAction& action) const {
  action.SetPath(edtPath->GetText());
  action.SetWorkFolder(edtWorkFolder->GetText());
  // The mask guards the action's data: on a page with sfTargets alone, the user, password,
  // revision and message options keep the values they had.
  for (const TTextSwitch& s : kTextSwitches)
    if (Has(s.Field)) action.SetArgumentOption(s.Option, (this->*s.Box)->GetText());
  if (Has(sfSource)) action.SetSource(edtSource->GetText());
  if (Has(sfDestination)) action.SetDestination(edtDestination->GetText());
}

// Sets the text and the URL button together. A text with a variable in it disables the button, and
// a later text without one enables it again; the folder button is not affected.
void TSubversionBaseActionFrame::SetSourceText(const String& text) {
  edtSource->SetText(text);
  const bool reference = QLStringContainsVariable(text);
  btnSourceURL->SetEnabled(!reference);
}

// Unlike the source setter, this one switches both the folder and the URL button by whether the
// text holds a variable.
void TSubversionBaseActionFrame::SetDestinationText(const String& text) {
  edtDestination->SetText(text);
  const bool reference = QLStringContainsVariable(text);
  btnDestinationFolder->SetEnabled(!reference);
  btnDestinationURL->SetEnabled(!reference);
}

// The work folder is taken from the box as it stands now, so an edit not yet written to the action
// already counts for the dialog.
void TSubversionBaseActionFrame::BrowsePath() {
  EditWith(*edtPath,
           [&](String& v) { return GetSubversionPaths(this, v, edtWorkFolder->GetText(), pdtBoth, FAction); });
}
void TSubversionBaseActionFrame::BrowsePathURLs() {
  EditWith(*edtPath, [&](String& v) { return GetSubversionURLs(this, FAction, v); });
}
void TSubversionBaseActionFrame::BrowseWorkFolder() { PickFolder(*edtWorkFolder, u"Select Work Folder"); }
void TSubversionBaseActionFrame::BrowseRevision() {
  // GetRevision returns the text itself and not a yes or no, so an empty result is turned into
  // "not confirmed". The revision box can therefore not be emptied through this dialog.
  EditWith(*edtRevision, [&](String& v) {
    v = GetRevision(this, v);
    return !v.empty();
  });
}
void TSubversionBaseActionFrame::BrowseTargets() { PickFile(*edtTargets, u"Select Targets File", kAllFiles); }
void TSubversionBaseActionFrame::BrowseSourceFolder() {
  EditWith(*edtSource, [&](String& v) { return GetSubversionFolder(this, v, FAction, edtWorkFolder->GetText()); });
}
void TSubversionBaseActionFrame::BrowseSourceURL() {
  EditWith(*edtSource, [&](String& v) { return GetSubversionURL(this, FAction, v); });
}
void TSubversionBaseActionFrame::BrowseSourceURLs() {
  EditWith(*edtSource, [&](String& v) { return GetSubversionURLs(this, FAction, v); });
}
void TSubversionBaseActionFrame::BrowseDestinationFolder() {
  EditWith(*edtDestination, [&](String& v) { return GetSubversionFolder(this, v, FAction, edtWorkFolder->GetText()); });
}
void TSubversionBaseActionFrame::BrowseDestinationURL() {
  EditWith(*edtDestination, [&](String& v) { return GetSubversionURL(this, FAction, v); });
}

// A page whose Read and Write add nothing to the base's.
#define QL_SVN_PLAIN_PAGE(Name, Fields, Caption)                                                                     \
  Name::Name() : TSubversionBaseActionFrame(Fields) {}                                                               \
  String Name::PageName() const { return Caption; }                                                                  \
  void Name::ReadActionData(TQLSubversionBaseAction& action) { TSubversionBaseActionFrame::ReadActionData(action); } \
  void Name::WriteActionData(TQLSubversionBaseAction& action) const {                                                \
    TSubversionBaseActionFrame::WriteActionData(action);                                                             \
  }

// The second argument is the whole difference between these pages. With sfTargets, only the
// targets box of the five table rows is shown and copied; with kCredentials and sfMessage, as on
// the commit page, three rows are; with 0, as on the cleanup page, just the path and work folder
// remain.
QL_SVN_PLAIN_PAGE(TSubversionAddFrame, sfTargets, u"Details")
QL_SVN_PLAIN_PAGE(TSubversionCheckoutFrame,
                  kCredentials | sfRevision | sfSource | sfSourceURLs | sfDestination | sfDestinationFolder, u"Details")
QL_SVN_PLAIN_PAGE(TSubversionExportFrame,
                  kCredentials | sfRevision | sfSource | sfSourceFolder | sfSourceURL | sfDestination |
                      sfDestinationFolder,
                  u"Details")
QL_SVN_PLAIN_PAGE(TSubversionCleanupFrame, 0, u"Command Options")
QL_SVN_PLAIN_PAGE(TSubversionCommitFrame, kCredentials | sfMessage, u"Details")
QL_SVN_PLAIN_PAGE(TSubversionDeleteFrame, sfMessage, u"Delete Options")
QL_SVN_PLAIN_PAGE(TSubversionImportFrame,
                  kCredentials | sfMessage | sfSource | sfSourceFolder | sfDestination | sfDestinationURL, u"Details")
QL_SVN_PLAIN_PAGE(TSubversionRevertFrame, sfTargets, u"Details")
#undef QL_SVN_PLAIN_PAGE

bool TSubversionCommitFrame::ValidatePage() {
  // Only warns: the function returns true in either case, so an empty message does not hold the
  // page back. Trim makes a message of nothing but blanks count as empty.
  if (Trim(memMessage->GetText()).empty()) forms::ShowErrorDialog(u"Warning: the commit message is empty");
  return true;
}

TSubversionCopyFrame::TSubversionCopyFrame()
    : TSubversionBaseActionFrame(kCredentials | sfRevision | sfMessage | sfSource | sfSourceFolder | sfSourceURL |
                                 sfDestination | sfDestinationFolder | sfDestinationURL),
      chkServerSideCopy(Create<TCheckBox>(u"chkServerSideCopy")) {
  // The property name given here is the same one that ReadActionData and WriteActionData look up,
  // so a renamed property has to be changed in all three places.
  LabelBound(chkServerSideCopy, u"Server side copy", u"ServerSideCopy");
}
String TSubversionCopyFrame::PageName() const { return u"Details"; }
// Keeps the box and the work folder in step: checked disables the folder edit, unchecked enables
// it. Setting the check box alone would leave the folder edit in its old state.
void TSubversionCopyFrame::SetServerSideCopy(bool checked) {
  chkServerSideCopy->SetChecked(checked);
  edtWorkFolder->SetEnabled(!checked);
}
void TSubversionCopyFrame::ReadActionData(TQLSubversionBaseAction& action) {
  TSubversionBaseActionFrame::ReadActionData(action);
  // ReadProperties sets the check box directly, so its state is passed through SetServerSideCopy
  // afterwards to bring the work folder edit into line. When the action has no such property, both
  // controls stay as they were.
  if (ReadProperties(action, {{u"ServerSideCopy", chkServerSideCopy}}))
    SetServerSideCopy(chkServerSideCopy->GetChecked());
}
// The work folder is written by the base even while its edit is disabled, so ticking the box does
// not clear the stored folder.
void TSubversionCopyFrame::WriteActionData(TQLSubversionBaseAction& action) const {
  TSubversionBaseActionFrame::WriteActionData(action);
  WriteProperties(action, {{u"ServerSideCopy", chkServerSideCopy}});
}

// The order is a contract: Cells[i] holds the value of kRows[i], and ChooseVariable takes the same
// index. Row 0 is the path variable and row 8 the changed revision. The loops and the bounds check
// repeat the count 9, so a new row means changing them as well.
const Char* const TSubversionInfoFrame::kRows[9] = {
    u"PathTargetVariable",   u"URLTargetVariable",     u"UUIDTargetVariable",
    u"RootTargetVariable",   u"NodeTargetVariable",    u"RevisionTargetVariable",
    u"AuthorTargetVariable", u"ChangedTargetVariable", u"ChangedRevisionTargetVariable"};

TSubversionInfoFrame::TSubversionInfoFrame() : TSubversionBaseActionFrame(kCredentials | sfRevision | sfPathURLs) {}
String TSubversionInfoFrame::PageName() const { return u"Details"; }
// A row outside 0 to 8 is ignored. The check comes before the cast, as a row of -1 would otherwise
// become a huge index.
void TSubversionInfoFrame::ChooseVariable(int row, const String& name) {
  if (row >= 0 && row < 9) Cells[static_cast<size_t>(row)] = name;
}
// The folder and URL dialogs of this page both fill the path box, so choosing in one replaces what
// the other put there.
void TSubversionInfoFrame::BrowseInfoPath() {
  EditWith(*edtPath, [&](String& v) { return GetSubversionFolder(this, v, FAction, edtWorkFolder->GetText()); });
}
void TSubversionInfoFrame::BrowseInfoURL() {
  EditWith(*edtPath, [&](String& v) { return GetSubversionURL(this, FAction, v); });
}
void TSubversionInfoFrame::ReadActionData(TQLSubversionBaseAction& action) {
  TSubversionBaseActionFrame::ReadActionData(action);
  for (size_t i = 0; i < 9; ++i) {
    const TPropInfo* prop = action.ClassInfo().FindProperty(kRows[i]);
    // A missing property empties its cell instead of leaving it, so no variable name from an
    // action read earlier lingers on the page.
    Cells[i] = prop ? prop->GetString(action) : String();
  }
}
void TSubversionInfoFrame::WriteActionData(TQLSubversionBaseAction& action) const {
  TSubversionBaseActionFrame::WriteActionData(action);
  for (size_t i = 0; i < 9; ++i)
    if (const TPropInfo* prop = action.ClassInfo().FindProperty(kRows[i])) prop->SetString(action, Cells[i]);
}

TSubversionMkDirFrame::TSubversionMkDirFrame()
    : TSubversionBaseActionFrame(kCredentials | sfMessage | sfPathURLs),
      chkServerSideDir(Create<TCheckBox>(u"chkServerSideDir")) {
  LabelBound(chkServerSideDir, u"Server side directory", u"ServerSideDir");
}
String TSubversionMkDirFrame::PageName() const { return u"Details"; }
// The same pairing as on the copy page: a server side directory disables the work folder edit.
void TSubversionMkDirFrame::SetServerSideDir(bool checked) {
  chkServerSideDir->SetChecked(checked);
  edtWorkFolder->SetEnabled(!checked);
}
void TSubversionMkDirFrame::ReadActionData(TQLSubversionBaseAction& action) {
  TSubversionBaseActionFrame::ReadActionData(action);
  // The setter runs only when the property was found; it repeats the check to update the work
  // folder edit, which ReadProperties does not touch.
  if (ReadProperties(action, {{u"ServerSideDir", chkServerSideDir}})) SetServerSideDir(chkServerSideDir->GetChecked());
}
void TSubversionMkDirFrame::WriteActionData(TQLSubversionBaseAction& action) const {
  TSubversionBaseActionFrame::WriteActionData(action);
  WriteProperties(action, {{u"ServerSideDir", chkServerSideDir}});
}

TSubversionStatusFrame::TSubversionStatusFrame()
    : TSubversionBaseActionFrame(0),
      chkShowUpdates(Create<TCheckBox>(u"chkShowUpdates")),
      chkVerbose(Create<TCheckBox>(u"chkVerbose")),
      chkNoIgnore(Create<TCheckBox>(u"chkNoIgnore")),
      rbAnd(Create<TCheckBox>(u"rbAnd")),
      rbOr(Create<TCheckBox>(u"rbOr")),
      chkSubversion16(Create<TCheckBox>(u"chkSubversion16")) {
  // The arrays count from 0 but the control and property names from 1: i = 0 makes cboCounter1
  // bound to FailCond1, and i = 3 makes cboCounter4 bound to FailCond4.
  for (size_t i = 0; i < 4; ++i) {
    const String n = IntToStr(static_cast<int64_t>(i + 1));
    cboCounter[i] = Create<TComboBox>(u"cboCounter" + n);
    cboComparison[i] = Create<TComboBox>(u"cboComparison" + n);
    edtCount[i] = Create<TSpinEdit>(u"edtCount" + n);
    edtCount[i]->SetRange(0, 1000000);
    const String condition = u"Fail condition " + n + u": ";
    LabelBound(cboCounter[i], condition + u"the counter (the empty entry for none)", u"FailCond" + n);
    LabelBound(
        cboComparison[i],
        condition + u"the comparison (Less than, Less than or Equal, Equal, Greater than, Greater than or Equal)",
        u"FailLogic" + n);
    LabelBound(edtCount[i], condition + u"the count", u"FailCondCount" + n);
    // The empty entry must come first. Reading and writing use the list index as the TFailCond
    // value itself, so index 0 has to mean no condition and the counters after it must follow the
    // order of that enumeration from 1.
    cboCounter[i]->GetItems().Add(String());
    for (const TStatusCounter& c : kStatusCounters) cboCounter[i]->GetItems().Add(Trim(TrimRight(c.Label)));
    // These entries must stand in the order of TFailLogic, because the index is cast straight to
    // it; reordering them would change the meaning of saved conditions without any error.
    for (const Char* c : {u"Less than", u"Less than or Equal", u"Equal", u"Greater than", u"Greater than or Equal"})
      cboComparison[i]->GetItems().Add(c);
  }
  // Only the AND choice is bound to a property. The OR choice is just its opposite, so it gets a
  // caption and no property name.
  LabelBound(rbAnd, u"AND terms", u"FailComparisonLogicAND");
  rbOr->SetCaption(u"OR terms");
  LabelBound(chkSubversion16, u"Subversion 1.6 or higher", u"SubVersion16OrHigher");
}
String TSubversionStatusFrame::PageName() const { return u"Details"; }
void TSubversionStatusFrame::ReadActionData(TQLSubversionBaseAction& action) {
  TSubversionBaseActionFrame::ReadActionData(action);
  chkShowUpdates->SetChecked(action.GetFlagOption(svoShowUpdates));
  chkVerbose->SetChecked(action.GetFlagOption(svoVerbose));
  chkNoIgnore->SetChecked(action.GetFlagOption(svoNoIgnore));
  // The three flags above work on any action, but the fail conditions belong to
  // TQLSubversionStatus. With another type the rest of the page keeps its present state.
  auto* status = dynamic_cast<TQLSubversionStatus*>(&action);
  if (!status) return;
  for (size_t i = 0; i < 4; ++i) {
    const TStatusCondition& c = status->Conditions()[i];
    cboCounter[i]->SetItemIndex(c.Cond);
    cboComparison[i]->SetItemIndex(c.Logic);
    edtCount[i]->SetValue(c.Count);
  }
  // Both are check box objects, so each is set explicitly, one to the value and the other to its
  // opposite.
  rbAnd->SetChecked(status->GetFailComparisonLogicAND());
  rbOr->SetChecked(!status->GetFailComparisonLogicAND());
  chkSubversion16->SetChecked(status->GetSubVersion16OrHigher());
}
void TSubversionStatusFrame::WriteActionData(TQLSubversionBaseAction& action) const {
  TSubversionBaseActionFrame::WriteActionData(action);
  action.SetFlagOption(svoShowUpdates, chkShowUpdates->GetChecked());
  action.SetFlagOption(svoVerbose, chkVerbose->GetChecked());
  action.SetFlagOption(svoNoIgnore, chkNoIgnore->GetChecked());
  auto* status = dynamic_cast<TQLSubversionStatus*>(&action);
  if (!status) return;
  for (size_t i = 0; i < 4; ++i) {
    // A reference, so the assignments below change the action's own condition and no storing step
    // follows.
    TStatusCondition& c = status->Conditions()[i];
    const int counter = cboCounter[i]->GetItemIndex();
    const int logic = cboComparison[i]->GetItemIndex();
    // Both 0, the empty entry, and a negative index, nothing selected, become fcNone. Index 2
    // becomes the TFailCond of value 2.
    c.Cond = counter > 0 ? static_cast<TFailCond>(counter) : fcNone;
    // The test differs from the counter's because index 0 is a real comparison here, "Less than";
    // only a negative index falls back to flE.
    c.Logic = logic >= 0 ? static_cast<TFailLogic>(logic) : flE;
    c.Count = edtCount[i]->GetValue();
  }
  // The AND box alone decides what is stored; the state of the OR box is not looked at.
  status->SetFailComparisonLogicAND(rbAnd->GetChecked());
  status->SetSubVersion16OrHigher(chkSubversion16->GetChecked());
}

TSubversionSwitchFrame::TSubversionSwitchFrame()
    : TSubversionBaseActionFrame(kCredentials | sfRevision | sfSource | sfSourceURL | sfDestination | sfDestinationURL),
      chkRelocate(Create<TCheckBox>(u"chkRelocate")) {
  LabelBound(chkRelocate, u"Relocate", u"Relocate");
}
String TSubversionSwitchFrame::PageName() const { return u"Details"; }
// Works the other way round from the copy page's setter: checking the box enables an edit, here
// the source, and clearing it disables that edit.
void TSubversionSwitchFrame::SetRelocate(bool checked) {
  chkRelocate->SetChecked(checked);
  edtSource->SetEnabled(checked);
}
// The box is consulted at the moment of browsing: with relocate on, the base's path dialog opens;
// with it off, the one for a single folder does. Both write to the path box.
void TSubversionSwitchFrame::BrowseSwitchPath() {
  if (chkRelocate->GetChecked())
    BrowsePath();
  else
    EditWith(*edtPath, [&](String& v) { return GetSubversionFolder(this, v, FAction, edtWorkFolder->GetText()); });
}
void TSubversionSwitchFrame::ReadActionData(TQLSubversionBaseAction& action) {
  TSubversionBaseActionFrame::ReadActionData(action);
  // Passing the loaded state through SetRelocate is what makes the source edit match it;
  // ReadProperties alone would change only the check box.
  if (ReadProperties(action, {{u"Relocate", chkRelocate}})) SetRelocate(chkRelocate->GetChecked());
}
void TSubversionSwitchFrame::WriteActionData(TQLSubversionBaseAction& action) const {
  TSubversionBaseActionFrame::WriteActionData(action);
  WriteProperties(action, {{u"Relocate", chkRelocate}});
}

TSubversionUpdateFrame::TSubversionUpdateFrame()
    : TSubversionBaseActionFrame(kCredentials | sfRevision),
      chkFailOnConflicts(Create<TCheckBox>(u"chkFailOnConflicts")) {
  LabelBound(chkFailOnConflicts, u"Fail on conflicts", u"FailOnConflicts");
}
String TSubversionUpdateFrame::PageName() const { return u"Details"; }
void TSubversionUpdateFrame::ReadActionData(TQLSubversionBaseAction& action) {
  TSubversionBaseActionFrame::ReadActionData(action);
  // The result can be ignored, as no other control of this page depends on the check box.
  ReadProperties(action, {{u"FailOnConflicts", chkFailOnConflicts}});
}
void TSubversionUpdateFrame::WriteActionData(TQLSubversionBaseAction& action) const {
  TSubversionBaseActionFrame::WriteActionData(action);
  WriteProperties(action, {{u"FailOnConflicts", chkFailOnConflicts}});
}

TSubversionGenericFrame::TSubversionGenericFrame()
    : TSubversionBaseActionFrame(kCredentials),
      cboCommand(Create<TComboBox>(u"cboCommand")),
      memCommandLine(Create<TEdit>(u"memCommandLine")) {
  // The page never uses the index of an entry, only the list's text, so unlike the lists of the
  // status page these may be reordered freely.
  for (const Char* c :
       {u"checkout", u"update",   u"commit",  u"add",      u"rm",      u"import",  u"status",  u"info",
        u"revert",   u"resolved", u"cleanup", u"proplist", u"propget", u"propset", u"propdel", u"propedit",
        u"diff",     u"log",      u"cp",      u"mv",       u"switch",  u"merge",   u"mkdir"})
    cboCommand->GetItems().Add(c);
  LabelBound(cboCommand, u"Subversion Command", u"SubVersionCommand");
  LabelBound(memCommandLine, u"Command line parameters", u"CommandLine");
}
String TSubversionGenericFrame::PageName() const { return u"Details"; }
void TSubversionGenericFrame::ReadActionData(TQLSubversionBaseAction& action) {
  TSubversionBaseActionFrame::ReadActionData(action);
  // The property's kind decides how each row is read; both controls hold text, so both properties
  // are expected to be of a text kind. An enumeration would show as an empty text.
  ReadProperties(action, {{u"SubVersionCommand", cboCommand}, {u"CommandLine", memCommandLine}});
}
void TSubversionGenericFrame::WriteActionData(TQLSubversionBaseAction& action) const {
  TSubversionBaseActionFrame::WriteActionData(action);
  WriteProperties(action, {{u"SubVersionCommand", cboCommand}, {u"CommandLine", memCommandLine}});
}

TSubversionPinExternalsFrame::TSubversionPinExternalsFrame()
    : edtUsername(Create<TEdit>(u"edtUsername")),
      edtPassword(Create<TEdit>(u"edtPassword")),
      edtSource(Create<TEdit>(u"edtSource")),
      edtWorkFolder(Create<TEdit>(u"edtWorkFolder")) {
  LabelBound(edtUsername, u"Username", u"Username");
  LabelBound(edtSource, u"Source", u"Source");
  LabelBound(edtWorkFolder, u"Work Folder", u"WorkFolder");
}
// This action type has its own accessors, so the four values are copied directly, with no field
// mask and no lookup by name. The action is not remembered afterwards.
void TSubversionPinExternalsFrame::ReadActionData(const TQLSubversionPinExternal& action) {
  edtUsername->SetText(action.GetUsername());
  edtPassword->SetText(action.GetPassword());
  edtSource->SetText(action.GetSource());
  edtWorkFolder->SetText(action.GetWorkFolder());
}
void TSubversionPinExternalsFrame::WriteActionData(TQLSubversionPinExternal& action) const {
  action.SetUsername(edtUsername->GetText());
  action.SetPassword(edtPassword->GetText());
  action.SetSource(edtSource->GetText());
  action.SetWorkFolder(edtWorkFolder->GetText());
}
void TSubversionPinExternalsFrame::BrowseSource() {
  // The other pages pass their stored action here; this one keeps none, so the dialog gets a null
  // action.
  EditWith(*edtSource, [&](String& v) { return GetSubversionURLs(this, nullptr, v); });
}
void TSubversionPinExternalsFrame::BrowseWorkFolder() { PickFolder(*edtWorkFolder, u"Select Work Folder"); }

// ---- the option pages of the actions ------------------------------------------------------------

TSubversionBaseOptionFrame::TSubversionBaseOptionFrame(TSVNCommand command)
    : edtConfigDir(Create<TEdit>(u"edtConfigDir")),
      edtEditorCommand(Create<TEdit>(u"edtEditorCommand")),
      edtDiff3Command(Create<TEdit>(u"edtDiff3Command")),
      edtArgsFile(Create<TEdit>(u"edtArgsFile")),
      cboEncoding(Create<TComboBox>(u"cboEncoding")),
      chkAutoProps(Create<TCheckBox>(u"chkAutoProps")),
      chkForce(Create<TCheckBox>(u"chkForce")),
      chkQuiet(Create<TCheckBox>(u"chkQuiet")),
      chkNoAuthCache(Create<TCheckBox>(u"chkNoAuthCache")),
      chkNoAutoProps(Create<TCheckBox>(u"chkNoAutoProps")),
      chkNonInteractive(Create<TCheckBox>(u"chkNonInteractive")),
      chkNonRecursive(Create<TCheckBox>(u"chkNonRecursive")),
      chkRecursive(Create<TCheckBox>(u"chkRecursive")),
      FCommand(command) {
  FillCharsets(*cboEncoding);
  // FCommand indexes svnCommands, whose option set decides what is shown. This has to run in the
  // constructor's body, after the controls exist, because Bindings copies their pointers. The
  // visibility set here later decides what WriteActionData may store.
  for (const TBinding& b : Bindings()) b.Control->SetVisible(svnCommands[FCommand].Options.Contains(b.Option));
}

// The single list behind visibility, reading and writing; a control left out of it would stay
// visible but never be loaded or saved. It is built anew on each call from the member pointers.
std::vector<TSubversionBaseOptionFrame::TBinding> TSubversionBaseOptionFrame::Bindings() const {
  return {{edtConfigDir, svoConfigDir},
          {edtEditorCommand, svoEditorCmd},
          {edtDiff3Command, svoDiff3Cmd},
          {edtArgsFile, svoFile},
          {cboEncoding, svoEncoding},
          {chkAutoProps, svoAutoprops},
          {chkForce, svoForce},
          {chkQuiet, svoQuiet},
          {chkNoAuthCache, svoNoAuthCache},
          {chkNoAutoProps, svoNoAutoprops},
          {chkNonInteractive, svoNonInteractive},
          {chkNonRecursive, svoNonRecursive},
          {chkRecursive, svoRecursive}};
}

void TSubversionBaseOptionFrame::ReadActionData(TQLSubversionBaseAction& action) {
  for (const TBinding& b : Bindings()) {
    // The option's kind, not the control's class, picks the accessor, so a flag option must be
    // bound to a check box and the others to an edit or a list. A flag option bound to an edit
    // would only blank its text.
    if (svnOptions[b.Option].Kind == svkFlag)
      SetControlValue(b.Control, action.GetFlagOption(b.Option), String());
    else
      SetControlValue(b.Control, false, action.GetArgumentOption(b.Option));
  }
}

void TSubversionBaseOptionFrame::WriteActionData(TQLSubversionBaseAction& action) const {
  for (const TBinding& b : Bindings()) {
    // Reading fills hidden controls too, but writing skips them, so an option the command does not
    // take is left in the action as it was.
    if (!b.Control->GetVisible()) continue;
    if (svnOptions[b.Option].Kind == svkFlag)
      action.SetFlagOption(b.Option, ControlFlag(b.Control));
    else
      action.SetArgumentOption(b.Option, ControlText(b.Control));
  }
}

// Checking one of the two opposite boxes clears the other; unchecking leaves the other alone, so
// both may be off. The other box is set directly and not through its own setter. ReadActionData
// bypasses this rule and shows what the action holds.
void TSubversionBaseOptionFrame::SetAutoProps(bool checked) {
  chkAutoProps->SetChecked(checked);
  if (checked) chkNoAutoProps->SetChecked(false);
}

// The mirror image of SetAutoProps, so whichever box was checked last through these setters wins.
void TSubversionBaseOptionFrame::SetNoAutoProps(bool checked) {
  chkNoAutoProps->SetChecked(checked);
  if (checked) chkAutoProps->SetChecked(false);
}

void TSubversionBaseOptionFrame::SetNonInteractive(bool checked) {
  // The question is asked only when the option is being turned off, as the first operand ends the
  // test otherwise. Any answer but yes, cancel included, puts the check back. Loading an action
  // sets the box directly and so never raises the question.
  if (!checked && forms::AskYesNoCancel(u" Usage Warning", kUsageWarning) != forms::TQuestionAnswer::qaYes) {
    chkNonInteractive->SetChecked(true);
    return;
  }
  chkNonInteractive->SetChecked(checked);
}

void TSubversionBaseOptionFrame::BrowseConfigDir() { PickFolder(*edtConfigDir, u"Select SVN Configuration Directory"); }
void TSubversionBaseOptionFrame::BrowseEditorCommand() {
  PickFile(*edtEditorCommand, u"Select Editor Command File", kExecutables);
}
void TSubversionBaseOptionFrame::BrowseDiff3Command() {
  PickFile(*edtDiff3Command, u"Select Diff3 Command File", kAllFiles);
}
void TSubversionBaseOptionFrame::BrowseArgsFile() { PickFile(*edtArgsFile, u"Select ArgsFile", kAllFiles); }

}  // namespace ql::svnpack
