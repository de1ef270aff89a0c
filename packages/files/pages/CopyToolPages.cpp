/*
 * Builds the property pages for the XCopy and Robocopy actions and moves settings between controls
 * and actions. ReadActionData fills a page from an action, the user edits it, and WriteActionData
 * stores the result; the Click methods keep dependent boxes consistent in between. The list pages
 * receive an interface pointer and cast it through Own, while the other frames take a typed
 * action. Radios, flag boxes and date panels are matched to enumeration values or table rows by
 * index, so the order of creation, captions and tables has to agree.
 */
#include "packages/files/pages/CopyToolPages.h"

#include <algorithm>
#include <iterator>

#include "base/Exception.h"
#include "forms/Hooks.h"
#include "packages/files/pages/PagesCommon.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

namespace {

// Shared setup of the list pages. The three flags say which kinds of entry a page accepts, and
// property names the action's list that the page edits.
void Configure(forms::TFilesAndDirListFrame& page, const Char* name, const Char* heading, bool files, bool other,
               bool folders, const Char* property) {
  page.SetName(name);
  page.SetHeading(heading);
  page.SetCaption(heading);
  page.Bind(property);
  page.AllowFiles = files;
  page.AllowOther = other;
  page.AllowFolders = folders;
}

// The action behind a page as its own class; EInvalidCast for another type.
template <class A>
A& Own(const IQLActionPtr& action) {
  // A null action gives a null pointer here and so ends in the same exception as an action of the
  // wrong class.
  auto* own = action ? dynamic_cast<A*>(TQLAction::AsOwnAction(*action)) : nullptr;
  if (!own) throw EInvalidCast(u"Invalid class typecast");
  return *own;
}

// The selection and current index refer to the rows of the list shown before, so they are reset
// along with the new contents.
void ReadList(forms::TFilesAndDirListFrame& page, const TStringList& stored) {
  page.Files.Assign(stored);
  page.Selection.clear();
  page.ItemIndex = -1;
}

// One radio per value of an enumeration: a stored value outside it checks none.
template <size_t N>
void ReadRadios(const std::array<TCheckBox*, N>& radios, int stored) {
  // Radio i stands for the enumeration value i, so the array must be in the order of the
  // enumeration. With three radios a stored 2 checks the last one, and a stored 7 clears all
  // three. Setting every radio also unchecks the choice of a previously shown action.
  for (size_t i = 0; i < N; ++i) radios[i]->SetChecked(static_cast<int>(i) == stored);
}

// The index of the checked radio, or -1 when none is.
template <size_t N>
int CheckedRadio(const std::array<TCheckBox*, N>& radios) {
  // The search stops at the first checked radio, so the lowest index wins if more than one is
  // checked.
  for (size_t i = 0; i < N; ++i)
    if (radios[i]->GetChecked()) return static_cast<int>(i);
  return -1;
}

// Box i shows whether the set contains the enumeration value i. Values of N or above have no box
// and are not shown.
template <class E, size_t N>
void ReadSet(const std::array<TCheckBox*, N>& boxes, TEnumSet<E> set) {
  for (size_t i = 0; i < N; ++i) boxes[i]->SetChecked(set.Contains(static_cast<E>(i)));
}

// The reverse of ReadSet. The set is built from empty, so its contents come from the boxes alone
// and not from what the action held before.
template <class E, size_t N>
TEnumSet<E> WrittenSet(const std::array<TCheckBox*, N>& boxes) {
  TEnumSet<E> set;
  for (size_t i = 0; i < N; ++i)
    if (boxes[i]->GetChecked()) set.Include(static_cast<E>(i));
  return set;
}

// Names the boxes by prefix and index, so the prefix chkCopyFlag gives chkCopyFlag0, chkCopyFlag1
// and so on. The array slots hold nothing usable until this has run.
template <size_t N>
void CreateBoxes(TComponent& owner, std::array<TCheckBox*, N>& boxes, const Char* prefix) {
  for (size_t i = 0; i < N; ++i) boxes[i] = owner.Create<TCheckBox>(prefix + IntToStr(static_cast<int64_t>(i)));
}

// The nine attribute boxes of the include and exclude pages.
template <size_t N>
void LabelAttributes(const std::array<TCheckBox*, N>& boxes) {
  // The order has to match TRobocopyAttribs, because ReadSet and WrittenSet pair box i with value
  // i; moving a caption alone would make a box set a different attribute.
  const Char* const names[] = {u"Read only",  u"System",  u"Not content indexed",
                               u"Archive",    u"Hidden",  u"Temporary",
                               u"Compressed", u"Offline", u"Encrypted"};
  // Both limits are checked, so an array of another size neither reads past the nine names nor
  // past its own boxes.
  for (size_t i = 0; i < N && i < std::size(names); ++i) boxes[i]->SetCaption(names[i]);
}

// The upper limit of 10000000 is the same one SpinValue clamps to; the two have to change
// together.
TSpinEdit* Spin(TComponent& owner, const String& name, int minValue) {
  TSpinEdit* spin = owner.Create<TSpinEdit>(name);
  spin->SetRange(minValue, 10000000);
  return spin;
}

// Clamps before the conversion to int. A stored 4294967295 becomes 10000000, where a bare cast
// would give -1; 500 passes unchanged.
int SpinValue(uint32_t value) { return static_cast<int>(std::min<uint32_t>(value, 10000000)); }

}  // namespace

// The empty bodies describe no properties: these pages have no settings of their own and edit
// those of the action.
QL_DEFINE_CLASS(TQLXcopyExcludeFilesFrame, forms::TFilesAndDirListFrame) {}
QL_DEFINE_CLASS(TQLRobocopyIncludeFilesFrame, forms::TFilesAndDirListFrame) {}
QL_DEFINE_CLASS(TQLRobocopyExcludeFilesFrame, forms::TFilesAndDirListFrame) {}
QL_DEFINE_CLASS(TQLRobocopyExcludeDirFrame, forms::TFilesAndDirListFrame) {}
QL_DEFINE_CLASS(TRobocopyJobsFrame, forms::TFilesAndDirListFrame) {}

// Files, other entries and folders are all accepted. The default wildcards are emptied because
// XCopy matches exclusions as substrings, so a pattern such as *.* would not work as one.
TQLXcopyExcludeFilesFrame::TQLXcopyExcludeFilesFrame() {
  Configure(*this, u"ExcludeFiles", u"Exclude Files", true, true, true, u"ExcludeFiles");
  DefOtherWld.clear();
  DefFolderWld.clear();
}

// Decides whether an entry may go into the list and may rewrite it in place. For C:\src\*.obj the
// last part is *.obj and the offered replacement .obj, so the answer yes turns the entry into
// C:\src\.obj. An entry without a star is accepted with no question.
bool TQLXcopyExcludeFilesFrame::CheckFileName(String& name) {
  if (name.find(u'*') == String::npos) return true;
  // Either kind of slash ends the folder part; without one the entire entry is taken as the file
  // name.
  const size_t slash = name.find_last_of(u"\\/");
  const String fileName = slash == String::npos ? name : name.substr(slash + 1);
  String bare;
  for (Char c : fileName)
    if (c != u'*') bare += c;
  const String text = u"Filename " + fileName +
                      u" contains wildcard character *. \r\n\r\nXCopy does not support wildcards, only substring "
                      u"matching. \r\n\r\nChange " +
                      fileName + u" to " + bare + u"?";
  switch (forms::AskYesNoCancel(u"Invalid Wildcard", text)) {
    case forms::TQuestionAnswer::qaYes: {
      const size_t at = name.find(fileName);
      if (at != String::npos) name.replace(at, fileName.size(), bare);
      return true;
    }
    // The answer no accepts the entry as it was typed, star included.
    case forms::TQuestionAnswer::qaNo: return true;
    // Cancel leaves the switch and returns false, which rejects the entry.
    case forms::TQuestionAnswer::qaCancel: break;
  }
  return false;
}

// Unlike the XCopy page, this one keeps *.* as the default for other entries, since Robocopy does
// accept wildcards in file names. Folders are not allowed here.
TQLRobocopyIncludeFilesFrame::TQLRobocopyIncludeFilesFrame() {
  Configure(*this, u"IncludeFiles", u"Include Files", true, true, false, u"IncludeFiles");
  SetFileSpec(u"*.*");
  SetFileMultiSel(true);
  DefOtherWld = u"*.*";
  DefFolderWld.clear();
}

// Set up like the include page; directories to leave out have a page of their own,
// TQLRobocopyExcludeDirFrame.
TQLRobocopyExcludeFilesFrame::TQLRobocopyExcludeFilesFrame() {
  Configure(*this, u"ExcludeFiles", u"Exclude Files", true, true, false, u"ExcludeFiles");
  SetFileSpec(u"*.*");
  SetFileMultiSel(true);
  DefOtherWld = u"*.*";
  DefFolderWld.clear();
}

// The mirror image of the file pages: folders are allowed and files are not, so the file filter is
// left empty.
TQLRobocopyExcludeDirFrame::TQLRobocopyExcludeDirFrame() {
  Configure(*this, u"ExcludeDirs", u"Exclude Directories", false, true, true, u"ExcludeDirs");
  SetFileSpec(String());
  SetFileMultiSel(true);
  DefOtherWld = u"*.*";
  DefFolderWld.clear();
}

TRobocopyJobsFrame::TRobocopyJobsFrame() {
  Configure(*this, u"RobocopyJobFilesFrame", u"Job Files", true, false, false, u"JobFiles");
  // The filter has the usual dialog form, with the shown text before the bar and the pattern after
  // it.
  SetFileSpec(u"Job Files (*.rcj)|*.rcj");
  SetFileMultiSel(true);
}

// The base class reads first, then ReadList fills the rows from the action's own list. Own throws
// for an action that is not a TQLXCopyAction, before the rows are touched.
void TQLXcopyExcludeFilesFrame::ReadActionData(const IQLActionPtr& action) {
  TFilesAndDirListFrame::ReadActionData(action);
  ReadList(*this, Own<TQLXCopyAction>(action).GetExcludeFiles());
}

// GetExcludeFiles hands out the action's list itself, so Assign replaces its contents and no
// setter call follows. The other list pages write in the same way.
void TQLXcopyExcludeFilesFrame::WriteActionData(const IQLActionPtr& action) {
  Own<TQLXCopyAction>(action).GetExcludeFiles().Assign(Files);
}

// Own asks for TQLRobocopyMainAction, so this page serves any action class derived from it, not
// just one kind of Robocopy action.
void TQLRobocopyIncludeFilesFrame::ReadActionData(const IQLActionPtr& action) {
  TFilesAndDirListFrame::ReadActionData(action);
  ReadList(*this, Own<TQLRobocopyMainAction>(action).GetIncludeFiles());
}

void TQLRobocopyIncludeFilesFrame::WriteActionData(const IQLActionPtr& action) {
  Own<TQLRobocopyMainAction>(action).GetIncludeFiles().Assign(Files);
}

void TQLRobocopyExcludeFilesFrame::ReadActionData(const IQLActionPtr& action) {
  TFilesAndDirListFrame::ReadActionData(action);
  ReadList(*this, Own<TQLRobocopyMainAction>(action).GetExcludeFiles());
}

// Works on the same action class as the include page but on a separate list; the two pages do not
// compare their entries.
void TQLRobocopyExcludeFilesFrame::WriteActionData(const IQLActionPtr& action) {
  Own<TQLRobocopyMainAction>(action).GetExcludeFiles().Assign(Files);
}

void TQLRobocopyExcludeDirFrame::ReadActionData(const IQLActionPtr& action) {
  TFilesAndDirListFrame::ReadActionData(action);
  ReadList(*this, Own<TQLRobocopyMainAction>(action).GetExcludeDirs());
}

void TQLRobocopyExcludeDirFrame::WriteActionData(const IQLActionPtr& action) {
  Own<TQLRobocopyMainAction>(action).GetExcludeDirs().Assign(Files);
}

// Job files belong to TQLRobocopyJobAction, so unlike the other Robocopy list pages this one
// rejects an action that is just a TQLRobocopyMainAction.
void TRobocopyJobsFrame::ReadActionData(const IQLActionPtr& action) {
  TFilesAndDirListFrame::ReadActionData(action);
  ReadList(*this, Own<TQLRobocopyJobAction>(action).GetJobFiles());
}

void TRobocopyJobsFrame::WriteActionData(const IQLActionPtr& action) {
  Own<TQLRobocopyJobAction>(action).GetJobFiles().Assign(Files);
}

// ---- xcopy ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TXCopyMainFrame, TFrame) {}
QL_DEFINE_CLASS(TXCopyOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TXCopyAttribFrame, TFrame) {}

// The order of the radios in rbLog and rbMode is the order of the values in TQLXCopyLogMode and
// TQLXCopyMode, since reading and writing go by index.
TXCopyMainFrame::TXCopyMainFrame()
    : txtFileOrDir(Create<TEdit>(u"txtFileOrDir")),
      txtDest(Create<TEdit>(u"txtDest")),
      rbLog{Create<TCheckBox>(u"rbLogNormal"), Create<TCheckBox>(u"rbLogQuiet"), Create<TCheckBox>(u"rbLogVerbose")},
      rbMode{Create<TCheckBox>(u"rbNormal"), Create<TCheckBox>(u"rbRecursive"), Create<TCheckBox>(u"rbTest"),
             Create<TCheckBox>(u"rbDirStruct")} {
  // The third item of a row names the action property behind the control. The radios pass null,
  // because one radio is a single value of a property and not a property itself.
  LabelControls({{txtFileOrDir, u"Source (file, directory, or directory with filespec)", u"Source"},
                 {txtDest, u"Destination directory (existing destination files will be overwritten)", u"Destination"},
                 {rbLog[0], u"Normal", nullptr},
                 {rbLog[1], u"Quiet", nullptr},
                 {rbLog[2], u"Verbose", nullptr},
                 {rbMode[0], u"Normal file/directory copy mode", nullptr},
                 {rbMode[1], u"Recursive file/directory copy mode", nullptr},
                 {rbMode[2], u"Test mode (displays files that would be copied)", nullptr},
                 {rbMode[3], u"Create directory structure (does not copy files)", nullptr}});
}

void TXCopyMainFrame::ReadActionData(const TQLXCopyAction& action) {
  txtFileOrDir->SetText(action.GetSource());
  txtDest->SetText(action.GetDestination());
  ReadRadios(rbLog, static_cast<int>(action.GetXCopyLogMode()));
  ReadRadios(rbMode, static_cast<int>(action.GetXCopyMode()));
}

void TXCopyMainFrame::WriteActionData(TQLXCopyAction& action) const {
  action.SetSource(txtFileOrDir->GetText());
  action.SetDestination(txtDest->GetText());
  // When no radio is checked, as after reading a value outside the enumeration, the action keeps
  // its stored mode; without the test, -1 would be cast and stored.
  if (const int log = CheckedRadio(rbLog); log >= 0) action.SetXCopyLogMode(static_cast<TQLXCopyLogMode>(log));
  if (const int mode = CheckedRadio(rbMode); mode >= 0) action.SetXCopyMode(static_cast<TQLXCopyMode>(mode));
}

TXCopyOptionsFrame::TXCopyOptionsFrame()
    : chkOnlyExisting(Create<TCheckBox>(u"chkOnlyExisting")),
      chkShortNames(Create<TCheckBox>(u"chkShortNames")),
      chkNetworked(Create<TCheckBox>(u"chkNetworked")),
      chkNewer(Create<TCheckBox>(u"chkNewer")),
      chkChangedAfter(Create<TCheckBox>(u"chkChangedAfter")),
      chkVerify(Create<TCheckBox>(u"chkVerify")),
      chkIgnoreErrors(Create<TCheckBox>(u"chkIgnoreErrors")),
      chkEmptyDirs(Create<TCheckBox>(u"chkEmptyDirs")) {
  // The property names follow the action's accessors letter for letter, including
  // CopyFilesChnagedAfter, so a spelling changed here alone would no longer match them.
  LabelControls({{chkOnlyExisting, u"Only copy files which already exist in destination", u"OnlyFilesThatAlreadyExist"},
                 {chkShortNames, u"Copy using short names", u"CopyUsingShortNames"},
                 {chkNetworked, u"Copy networked files in restartable mode", u"CopyNetworkedFiles"},
                 {chkNewer, u"Only copy newer files", u"CopyNewerFiles"},
                 {chkChangedAfter, u"Copy files changed after:", u"CopyFilesChnagedAfter"},
                 {chkVerify, u"Verify files after copying", u"Verify"},
                 {chkIgnoreErrors, u"Continue copying if error occurs", u"IgnoreErrors"},
                 {chkEmptyDirs, u"Copy empty directories (recursive copies only)", u"CopyEmptyDirectories"}});
}

void TXCopyOptionsFrame::ReadActionData(const TQLXCopyAction& action) {
  chkOnlyExisting->SetChecked(action.GetOnlyFilesThatAlreadyExist());
  chkShortNames->SetChecked(action.GetCopyUsingShortNames());
  chkNetworked->SetChecked(action.GetCopyNetworkedFiles());
  chkNewer->SetChecked(action.GetCopyNewerFiles());
  chkChangedAfter->SetChecked(action.GetCopyFilesChnagedAfter());
  // The date is loaded whether or not its box is checked, and WriteActionData stores it in the
  // same way, so switching the option off does not lose the date.
  dteFilesChangedAfterDate = action.GetChangedAfterDate();
  chkVerify->SetChecked(action.GetVerify());
  chkIgnoreErrors->SetChecked(action.GetIgnoreErrors());
  chkEmptyDirs->SetChecked(action.GetCopyEmptyDirectories());
}

void TXCopyOptionsFrame::WriteActionData(TQLXCopyAction& action) const {
  action.SetOnlyFilesThatAlreadyExist(chkOnlyExisting->GetChecked());
  action.SetCopyUsingShortNames(chkShortNames->GetChecked());
  action.SetCopyNetworkedFiles(chkNetworked->GetChecked());
  action.SetCopyNewerFiles(chkNewer->GetChecked());
  action.SetCopyFilesChnagedAfter(chkChangedAfter->GetChecked());
  action.SetChangedAfterDate(dteFilesChangedAfterDate);
  action.SetVerify(chkVerify->GetChecked());
  action.SetIgnoreErrors(chkIgnoreErrors->GetChecked());
  action.SetCopyEmptyDirectories(chkEmptyDirs->GetChecked());
}

// Newer and changed-after exclude one another: checking one clears the other. Unchecking does
// nothing further, so both may be off. XCopy has a single date switch, with or without a date,
// which is why both cannot apply.
void TXCopyOptionsFrame::ClickNewer() {
  if (chkNewer->GetChecked()) chkChangedAfter->SetChecked(false);
}

// The counterpart of ClickNewer. Each handler acts when its own box is checked and then clears the
// other, so the two cannot undo one another in a loop.
void TXCopyOptionsFrame::ClickChangedAfter() {
  if (chkChangedAfter->GetChecked()) chkNewer->SetChecked(false);
}

TXCopyAttribFrame::TXCopyAttribFrame()
    : chkOnlyArchive(Create<TCheckBox>(u"chkOnlyArchive")),
      chkTurnOffArchive(Create<TCheckBox>(u"chkTurnOffArchive")),
      chkHiddenSys(Create<TCheckBox>(u"chkHiddenSys")),
      chkOverwriteReadOnly(Create<TCheckBox>(u"chkOverwriteReadOnly")),
      chkAttributes(Create<TCheckBox>(u"chkAttributes")),
      chkOwnership(Create<TCheckBox>(u"chkOwnership")),
      chkAudit(Create<TCheckBox>(u"chkAudit")),
      chkEncrypted(Create<TCheckBox>(u"chkEncrypted")) {
  // The second caption continues the first: turning the archive bit off is offered as an addition
  // to copying files with that bit set, and ClickArchive ties the two boxes together.
  LabelControls({{chkOnlyArchive, u"Only copy files with the archive bit set", u"OnlyArchiveFiles"},
                 {chkTurnOffArchive, u"and turn off archive bit of files copied", u"TurnOffArchiveBit"},
                 {chkHiddenSys, u"Copy hidden and system files also", u"CopyHiddenAndSys"},
                 {chkOverwriteReadOnly, u"Overwrite readOnly files", u"OverwriteReadOnly"},
                 {chkAttributes, u"Copy attributes (normally read-only attributes will be reset)", u"CopyAttributes"},
                 {chkOwnership, u"Copy file ownership and ACL information", u"CopyOwnershipAndACL"},
                 {chkAudit, u"Copy file audit settings", u"CopyFileAuditSettings"},
                 {chkEncrypted, u"Allow copying of encrypted files to destination that does not support encryption",
                  u"CopyEncryptedIfNotSupportedInDest"}});
}

void TXCopyAttribFrame::ReadActionData(const TQLXCopyAction& action) {
  chkOnlyArchive->SetChecked(action.GetOnlyArchiveFiles());
  chkTurnOffArchive->SetChecked(action.GetTurnOffArchiveBit());
  chkHiddenSys->SetChecked(action.GetCopyHiddenAndSys());
  chkOverwriteReadOnly->SetChecked(action.GetOverwriteReadOnly());
  chkAttributes->SetChecked(action.GetCopyAttributes());
  chkOwnership->SetChecked(action.GetCopyOwnershipAndACL());
  chkAudit->SetChecked(action.GetCopyFileAuditSettings());
  chkEncrypted->SetChecked(action.GetCopyEncryptedIfNotSupportedInDest());
  // Brings the dependent box into the right enabled state for the values just loaded, without
  // relying on SetChecked to raise a click.
  ClickArchive();
}

void TXCopyAttribFrame::WriteActionData(TQLXCopyAction& action) const {
  action.SetOnlyArchiveFiles(chkOnlyArchive->GetChecked());
  // The stored value is the check mark, even if the box is disabled at that moment.
  action.SetTurnOffArchiveBit(chkTurnOffArchive->GetChecked());
  action.SetCopyHiddenAndSys(chkHiddenSys->GetChecked());
  action.SetOverwriteReadOnly(chkOverwriteReadOnly->GetChecked());
  action.SetCopyAttributes(chkAttributes->GetChecked());
  action.SetCopyOwnershipAndACL(chkOwnership->GetChecked());
  action.SetCopyFileAuditSettings(chkAudit->GetChecked());
  action.SetCopyEncryptedIfNotSupportedInDest(chkEncrypted->GetChecked());
}

// The box is disabled but keeps its check mark, so checking the archive option again brings back
// the earlier choice.
void TXCopyAttribFrame::ClickArchive() { chkTurnOffArchive->SetEnabled(chkOnlyArchive->GetChecked()); }

// Audit settings imply ownership and ACLs, as XCopy's /X implies /O, so checking audit also checks
// ownership. Unchecking audit leaves ownership as it is.
void TXCopyAttribFrame::ClickAudit() {
  if (chkAudit->GetChecked()) chkOwnership->SetChecked(true);
}

// ---- robocopy ------------------------------------------------------------------------------

QL_DEFINE_CLASS(TTriStateCheckBox, TControl) {}
QL_DEFINE_CLASS(TRobocopyMainFrame, TFrame) {}
QL_DEFINE_CLASS(TRobocopyCopyOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TRobocopyMoveOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TRobocopyMirrorOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TRobocopyIncludeFrame, TFrame) {}
QL_DEFINE_CLASS(TRobocopyExcludeFrame, TFrame) {}
QL_DEFINE_CLASS(TRobocopyLogOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TRobocopyOptionsFrame, TFrame) {}

// Retries and waiting time start at 0, unlike the sizes and ages of the exclude page, which start
// at 1. Zero retries is a valid choice for Robocopy.
TRobocopyMainFrame::TRobocopyMainFrame()
    : txtSource(Create<TEdit>(u"txtSource")),
      txtDest(Create<TEdit>(u"txtDest")),
      spiRetries(Spin(*this, u"spiRetries", 0)),
      spiWait(Spin(*this, u"spiWait", 0)) {
  LabelControls({{txtSource, u"Source directory", u"SourceDir"},
                 {txtDest, u"Destination directory", u"DestDir"},
                 {spiRetries, u"Num of retries: ", u"Retries"},
                 {spiWait, u"Wait time (sec): ", u"RetryWaitSec"}});
}

void TRobocopyMainFrame::ReadActionData(TQLRobocopyAction& action) {
  txtSource->SetText(action.GetSourceDir());
  txtDest->SetText(action.GetDestDir());
  spiRetries->SetValue(action.GetRetries());
  spiWait->SetValue(action.GetRetryWaitSec());
  // The page edits its own list of extra arguments; the action sees the changes when
  // WriteActionData assigns them back.
  rzExtraCmdLine.Assign(action.GetExtraCmdLine());
}

void TRobocopyMainFrame::WriteActionData(TQLRobocopyAction& action) const {
  action.SetSourceDir(txtSource->GetText());
  action.SetDestDir(txtDest->GetText());
  action.SetRetries(spiRetries->GetValue());
  action.SetRetryWaitSec(spiWait->GetValue());
  // Written through the list the action hands out, as on the list pages, while the other four
  // values go through setters.
  action.GetExtraCmdLine().Assign(rzExtraCmdLine);
}

TRobocopyCopyOptionsFrame::TRobocopyCopyOptionsFrame()
    : chkSubDirs(Create<TCheckBox>(u"chkSubDirs")),
      chkEmptyDirs(Create<TCheckBox>(u"chkEmptyDirs")),
      chkListOnly(Create<TCheckBox>(u"chkListOnly")),
      chkWaitForShares(Create<TCheckBox>(u"chkWaitForShares")),
      spiDelay(Spin(*this, u"spiDelay", 0)),
      chkRestartable(Create<TCheckBox>(u"chkRestartable")) {
  // The arrays are filled in the body, before the caption loops below dereference their elements.
  CreateBoxes(*this, chkCopyFlags, u"chkCopyFlag");
  // These boxes have three states because an attribute of the copied files can be set, cleared or
  // left alone, which a plain check box could not show.
  for (size_t i = 0; i < chkAttribs.size(); ++i)
    chkAttribs[i] = Create<TTriStateCheckBox>(u"chkAttrib" + IntToStr(static_cast<int64_t>(i)));
  LabelControls(
      {{chkSubDirs, u"Include subdirectories", u"IncludeSubDirs"},
       {chkEmptyDirs, u"Include empty subdirectories", u"IncludeEmptyDirs"},
       {chkListOnly, u"List files without copying, deleting or applying a time stamp to any files", u"OnlyListFiles"},
       {chkWaitForShares, u"Wait for share names to be defined on a \"Network name not found\" error",
        u"WaitForSharesToBeDefined"},
       {spiDelay, u"Insert delay after each 64k chunk of file data is copied (free up bandwith)",
        u"DelayToFreeUpBandwidth"},
       {chkRestartable, u"Copy files in restart mode", u"RestartableMode"}});
  // The order is that of TRobocopyCopyFlags, on which ReadSet and WrittenSet depend. The loop
  // below runs over the boxes and not over the captions, so the array must not have more than six
  // boxes.
  const Char* const flags[] = {u"Data",
                               u"Attributes",
                               u"Timestamps",
                               u"Security (NTFS ACLs)",
                               u"Ownership information",
                               u"Auditing information"};
  for (size_t i = 0; i < chkCopyFlags.size(); ++i) chkCopyFlags[i]->SetCaption(flags[i]);
  // Six captions for the tri-state boxes, in the order of TRobocopyAttribs; a further box would
  // need its caption here first, or the loop would read past the end.
  const Char* const attribs[] = {u"Read only", u"System", u"Not content indexed", u"Archive", u"Hidden", u"Temporary"};
  for (size_t i = 0; i < chkAttribs.size(); ++i) chkAttribs[i]->SetCaption(attribs[i]);
}

void TRobocopyCopyOptionsFrame::ReadActionData(const TQLRobocopyCopyAction& action) {
  chkSubDirs->SetChecked(action.GetIncludeSubDirs());
  chkEmptyDirs->SetChecked(action.GetIncludeEmptyDirs());
  ReadSet(chkCopyFlags, action.GetCopyFlags());
  for (size_t i = 0; i < chkAttribs.size(); ++i) {
    const auto attrib = static_cast<TRobocopyAttribs>(i);
    const bool on = action.GetSetAttribInCopiedFiles().Contains(attrib);
    const bool off = action.GetTurnOffAttribInCopiedFiles().Contains(attrib);
    // Two sets become one state. In the set-list alone gives checked, in the turn-off list alone
    // gives unchecked. In neither or in both gives grayed, since both lists at once express no
    // usable choice.
    chkAttribs[i]->SetState(on == off ? TCheckState::csGrayed : on ? TCheckState::csChecked : TCheckState::csUnchecked);
  }
  chkListOnly->SetChecked(action.GetOnlyListFiles());
  chkWaitForShares->SetChecked(action.GetWaitForSharesToBeDefined());
  spiDelay->SetValue(SpinValue(action.GetDelayToFreeUpBandwidth()));
  chkRestartable->SetChecked(action.GetRestartableMode());
}

void TRobocopyCopyOptionsFrame::WriteActionData(TQLRobocopyCopyAction& action) const {
  action.SetIncludeSubDirs(chkSubDirs->GetChecked());
  action.SetIncludeEmptyDirs(chkEmptyDirs->GetChecked());
  action.SetCopyFlags(WrittenSet<TRobocopyCopyFlags>(chkCopyFlags));
  // Both sets start empty and a grayed box enters neither, so that attribute is left alone. An
  // attribute the action held in both sets was shown grayed and is therefore stored in neither,
  // which means the written sets do not overlap.
  TRobocopyAttribSet on, off;
  for (size_t i = 0; i < chkAttribs.size(); ++i) {
    const auto attrib = static_cast<TRobocopyAttribs>(i);
    if (chkAttribs[i]->GetState() == TCheckState::csChecked) on.Include(attrib);
    if (chkAttribs[i]->GetState() == TCheckState::csUnchecked) off.Include(attrib);
  }
  action.SetSetAttribInCopiedFiles(on);
  action.SetTurnOffAttribInCopiedFiles(off);
  action.SetOnlyListFiles(chkListOnly->GetChecked());
  action.SetWaitForSharesToBeDefined(chkWaitForShares->GetChecked());
  // The spin edit has a lower limit of 0, so the conversion to unsigned does not meet a negative
  // number.
  action.SetDelayToFreeUpBandwidth(static_cast<uint32_t>(spiDelay->GetValue()));
  action.SetRestartableMode(chkRestartable->GetChecked());
}

// Empty subdirectories are a refinement of copying subdirectories, so clearing the wider option
// clears the narrower one as well.
void TRobocopyCopyOptionsFrame::ClickSubDirs() {
  if (!chkSubDirs->GetChecked()) chkEmptyDirs->SetChecked(false);
}

// The other half of the same rule: asking for empty subdirectories switches on subdirectories.
// Unchecking it leaves subdirectories on, as that is a valid setting by itself.
void TRobocopyCopyOptionsFrame::ClickEmptyDirs() {
  if (chkEmptyDirs->GetChecked()) chkSubDirs->SetChecked(true);
}

// The move page shows just the setting that is specific to moving; nothing else of the action is
// read or written here.
TRobocopyMoveOptionsFrame::TRobocopyMoveOptionsFrame() : chkPreserveTree(Create<TCheckBox>(u"chkPreserveTree")) {
  LabelControls({{chkPreserveTree, u"Preserve source directory tree", u"PreserveSourceDirTree"}});
}

void TRobocopyMoveOptionsFrame::ReadActionData(const TQLRobocopyMoveAction& action) {
  chkPreserveTree->SetChecked(action.GetPreserveSourceDirTree());
}

void TRobocopyMoveOptionsFrame::WriteActionData(TQLRobocopyMoveAction& action) const {
  action.SetPreserveSourceDirTree(chkPreserveTree->GetChecked());
}

TRobocopyMirrorOptionsFrame::TRobocopyMirrorOptionsFrame() : chkEmptyDirs(Create<TCheckBox>(u"chkEmptyDirs")) {
  LabelControls({{chkEmptyDirs, u"Include empty subdirectories", u"IncludeEmptyDirs"}});
}

void TRobocopyMirrorOptionsFrame::ReadActionData(const TQLRobocopyMirrorAction& action) {
  chkEmptyDirs->SetChecked(action.GetIncludeEmptyDirs());
}

// One box supplies two settings, so after a write IncludeSubDirs and IncludeEmptyDirs are equal.
// ReadActionData looks at IncludeEmptyDirs alone.
void TRobocopyMirrorOptionsFrame::WriteActionData(TQLRobocopyMirrorAction& action) const {
  action.SetIncludeSubDirs(chkEmptyDirs->GetChecked());
  action.SetIncludeEmptyDirs(chkEmptyDirs->GetChecked());
}

TRobocopyIncludeFrame::TRobocopyIncludeFrame()
    : chkIncludeUsingAttrib(Create<TCheckBox>(u"chkIncludeUsingAttrib")),
      chkOnlyArchive(Create<TCheckBox>(u"chkOnlyArchive")),
      chkTaggedSame(Create<TCheckBox>(u"chkTaggedSame")),
      chkTaggedTweaked(Create<TCheckBox>(u"chkTaggedTweaked")) {
  // The boxes have to exist before LabelAttributes sets their captions.
  CreateBoxes(*this, chkAttribs, u"chkIncludeAttrib");
  LabelAttributes(chkAttribs);
  LabelControls({{chkIncludeUsingAttrib, u"Only include files with the following attributes", u"DoIncludeUsingAttrib"},
                 {chkOnlyArchive, u"Only include files with archive bit set and reset archive bit on copied files",
                  u"OnlyArchiveFilesAndClearArchiveBit"},
                 {chkTaggedSame, u"Include files tagged as \"Same\"", u"IncludeTaggedSame"},
                 {chkTaggedTweaked, u"Include files tagged as \"Tweaked\"", u"IncludeTaggedTweaked"}});
}

void TRobocopyIncludeFrame::ReadActionData(const TQLRobocopyMainAction& action) {
  chkIncludeUsingAttrib->SetChecked(action.GetDoIncludeUsingAttrib());
  ReadSet(chkAttribs, action.GetIncludeFilesAttrib());
  chkOnlyArchive->SetChecked(action.GetOnlyArchiveFilesAndClearArchiveBit());
  chkTaggedSame->SetChecked(action.GetIncludeTaggedSame());
  chkTaggedTweaked->SetChecked(action.GetIncludeTaggedTweaked());
  // Called after the check marks are loaded, because the enabled state of the attribute boxes is
  // taken from chkIncludeUsingAttrib.
  ClickIncludeUsingAttrib();
}

void TRobocopyIncludeFrame::WriteActionData(TQLRobocopyMainAction& action) const {
  action.SetDoIncludeUsingAttrib(chkIncludeUsingAttrib->GetChecked());
  // The chosen attributes are stored even when the option above is off, so they are still there
  // when it is switched on again.
  action.SetIncludeFilesAttrib(WrittenSet<TRobocopyAttribs>(chkAttribs));
  action.SetOnlyArchiveFilesAndClearArchiveBit(chkOnlyArchive->GetChecked());
  action.SetIncludeTaggedSame(chkTaggedSame->GetChecked());
  action.SetIncludeTaggedTweaked(chkTaggedTweaked->GetChecked());
}

// Only the enabled state changes; the check marks stay, and WriteActionData goes on reading them.
void TRobocopyIncludeFrame::ClickIncludeUsingAttrib() {
  for (TCheckBox* box : chkAttribs) box->SetEnabled(chkIncludeUsingAttrib->GetChecked());
}

// The three controls follow the panel's own exclusion box. Days and date are not disabled against
// each other, so either radio can be picked while the exclusion is on.
void TRobocopyAgePanel::UpdateEnabled() {
  const bool on = chkExclude->GetChecked();
  rbDays->SetEnabled(on);
  spiDays->SetEnabled(on);
  rbDate->SetEnabled(on);
}

TRobocopyExcludeFrame::TRobocopyExcludeFrame()
    : chkJunctions(Create<TCheckBox>(u"chkJunctions")),
      chkChanged(Create<TCheckBox>(u"chkChanged")),
      chkNewer(Create<TCheckBox>(u"chkNewer")),
      chkOlder(Create<TCheckBox>(u"chkOlder")),
      chkExtra(Create<TCheckBox>(u"chkExtra")),
      chkLonely(Create<TCheckBox>(u"chkLonely")),
      chkLarge(Create<TCheckBox>(u"chkLarge")),
      spiLarge(Spin(*this, u"spiLarge", 1)),
      chkSmall(Create<TCheckBox>(u"chkSmall")),
      spiSmall(Spin(*this, u"spiSmall", 1)) {
  CreateBoxes(*this, chkAttribs, u"chkExcludeAttrib");
  // The panel index is part of the control names, chkAge0 to chkAge3 for four panels, and is also
  // the row used in kAgeTexts and kAges. The order is modified older, modified newer, accessed
  // older, accessed newer.
  for (size_t i = 0; i < Ages.size(); ++i) {
    const String n = IntToStr(static_cast<int64_t>(i));
    Ages[i].chkExclude = Create<TCheckBox>(u"chkAge" + n);
    Ages[i].rbDays = Create<TCheckBox>(u"rbAgeDays" + n);
    Ages[i].spiDays = Spin(*this, u"spiAgeDays" + n, 1);
    Ages[i].rbDate = Create<TCheckBox>(u"rbAgeDate" + n);
  }
  LabelAttributes(chkAttribs);
  LabelControls({{chkJunctions, u"Exclude junction points", u"ExcludeJunctionPoints"},
                 {chkChanged, u"Exclude files tagged as \"Changed\"", u"ExcludeTaggedChanged"},
                 {chkNewer, u"Exclude files tagged as \"Newer\"", u"ExcludeTaggedNewer"},
                 {chkOlder, u"Exclude files tagged as \"Older\"", u"ExcludeTaggedOlder"},
                 {chkExtra, u"Exclude files and directories tagged as \"Extra\"", u"ExcludeTaggedExtra"},
                 {chkLonely, u"Exclude files and directories tagged as \"Lonely\"", u"ExcludeTaggedLonely"},
                 {chkLarge, u"Exclude files larger than:", u"ExcludeLargeFiles"},
                 {spiLarge, u"Exclude files larger than: (bytes)", u"MaxFileSizeBytes"},
                 {chkSmall, u"Exclude files smaller than: ", u"ExcludeSmallFiles"},
                 {spiSmall, u"Exclude files smaller than: (bytes)", u"MinFileSizeBytes"}});
  // Each panel: the exclusion, then whether it counts days, the days and the date.
  static const Char* const kAgeTexts[4][5] = {{u"Exclude with last modified date older than:", u"ExcludeOldFiles",
                                               u"UseMaxAgeDays", u"MaxAgeDays", u"MaxAgeDate"},
                                              {u"Exclude with last modified date newer than:", u"ExcludeNewFiles",
                                               u"UseMinAgeDays", u"MinAgeDays", u"MinAgeDate"},
                                              {u"Exclude with last access date older than:", u"ExcludeLADOldFiles",
                                               u"UseMaxLADDays", u"MaxLADDays", u"MaxLADDate"},
                                              {u"Exclude with last access date newer than:", u"ExcludeLADNewFiles",
                                               u"UseMinLADDays", u"MinLADDays", u"MinLADDate"}};
  for (size_t i = 0; i < Ages.size(); ++i) {
    const String caption = kAgeTexts[i][0];
    // The joined captions are temporaries that live until this call ends, so the pointers from
    // c_str are valid during LabelControls and not after it. The first panel's days radio reads
    // "Exclude with last modified date older than: (days)".
    LabelControls({{Ages[i].chkExclude, kAgeTexts[i][0], kAgeTexts[i][1]},
                   {Ages[i].rbDays, (caption + u" (days)").c_str(), kAgeTexts[i][2]},
                   {Ages[i].spiDays, (caption + u" (days)").c_str(), kAgeTexts[i][3]},
                   {Ages[i].rbDate, (caption + u" (date)").c_str(), nullptr}});
  }
}

namespace {

// The four date exclusions of an action, in the page's order, as references to its fields.
struct TAgeFields {
  // Pointers to the action's getters and setters, in pairs. They let one loop serve all four
  // panels, though every exclusion has accessors with different names.
  bool (TQLRobocopyMainAction::*GetOn)() const;
  void (TQLRobocopyMainAction::*SetOn)(bool);
  bool (TQLRobocopyMainAction::*GetUseDays)() const;
  void (TQLRobocopyMainAction::*SetUseDays)(bool);
  uint32_t (TQLRobocopyMainAction::*GetDays)() const;
  void (TQLRobocopyMainAction::*SetDays)(uint32_t);
  TDateTime (TQLRobocopyMainAction::*GetDate)() const;
  void (TQLRobocopyMainAction::*SetDate)(TDateTime);
};

using M = TQLRobocopyMainAction;
// Row i belongs to panel i and to row i of kAgeTexts. The Max accessors go with "older than" and
// the Min accessors with "newer than"; swapping two rows here would store one exclusion under
// another one's caption. A fifth panel needs a fifth row, as the loops run over the panels.
constexpr TAgeFields kAges[] = {
    {&M::GetExcludeOldFiles, &M::SetExcludeOldFiles, &M::GetUseMaxAgeDays, &M::SetUseMaxAgeDays, &M::GetMaxAgeDays,
     &M::SetMaxAgeDays, &M::GetMaxAgeDate, &M::SetMaxAgeDate},
    {&M::GetExcludeNewFiles, &M::SetExcludeNewFiles, &M::GetUseMinAgeDays, &M::SetUseMinAgeDays, &M::GetMinAgeDays,
     &M::SetMinAgeDays, &M::GetMinAgeDate, &M::SetMinAgeDate},
    {&M::GetExcludeLADOldFiles, &M::SetExcludeLADOldFiles, &M::GetUseMaxLADDays, &M::SetUseMaxLADDays,
     &M::GetMaxLADDays, &M::SetMaxLADDays, &M::GetMaxLADDate, &M::SetMaxLADDate},
    {&M::GetExcludeLADNewFiles, &M::SetExcludeLADNewFiles, &M::GetUseMinLADDays, &M::SetUseMinLADDays,
     &M::GetMinLADDays, &M::SetMinLADDays, &M::GetMinLADDate, &M::SetMinLADDate},
};

}  // namespace

void TRobocopyExcludeFrame::ReadActionData(const TQLRobocopyMainAction& action) {
  ReadSet(chkAttribs, action.GetExcludeFilesAttrib());
  chkJunctions->SetChecked(action.GetExcludeJunctionPoints());
  chkChanged->SetChecked(action.GetExcludeTaggedChanged());
  chkNewer->SetChecked(action.GetExcludeTaggedNewer());
  chkOlder->SetChecked(action.GetExcludeTaggedOlder());
  chkExtra->SetChecked(action.GetExcludeTaggedExtra());
  chkLonely->SetChecked(action.GetExcludeTaggedLonely());
  chkLarge->SetChecked(action.GetExcludeLargeFiles());
  // The stored size is unsigned and may exceed the range of the spin edit, so it goes through
  // SpinValue: 20000000 is shown as 10000000.
  spiLarge->SetValue(SpinValue(action.GetMaxFileSizeBytes()));
  chkSmall->SetChecked(action.GetExcludeSmallFiles());
  spiSmall->SetValue(SpinValue(action.GetMinFileSizeBytes()));
  for (size_t i = 0; i < Ages.size(); ++i) {
    const TAgeFields& f = kAges[i];
    TRobocopyAgePanel& panel = Ages[i];
    panel.chkExclude->SetChecked((action.*f.GetOn)());
    panel.rbDays->SetChecked((action.*f.GetUseDays)());
    // The action stores one flag for the choice, and the date radio shows its opposite, so exactly
    // one of the two is checked after loading.
    panel.rbDate->SetChecked(!(action.*f.GetUseDays)());
    panel.spiDays->SetValue(SpinValue((action.*f.GetDays)()));
    // The date is loaded even when the panel counts days, so it is there if the user switches to
    // the date.
    panel.Date = (action.*f.GetDate)();
    // Has to come after chkExclude is set, since it reads that box to enable or disable the rest
    // of the panel.
    panel.UpdateEnabled();
  }
}

void TRobocopyExcludeFrame::WriteActionData(TQLRobocopyMainAction& action) const {
  action.SetExcludeFilesAttrib(WrittenSet<TRobocopyAttribs>(chkAttribs));
  action.SetExcludeJunctionPoints(chkJunctions->GetChecked());
  action.SetExcludeTaggedChanged(chkChanged->GetChecked());
  action.SetExcludeTaggedNewer(chkNewer->GetChecked());
  action.SetExcludeTaggedOlder(chkOlder->GetChecked());
  action.SetExcludeTaggedExtra(chkExtra->GetChecked());
  action.SetExcludeTaggedLonely(chkLonely->GetChecked());
  action.SetExcludeLargeFiles(chkLarge->GetChecked());
  // The lower limit of the spin edit is 1, so the cast does not turn a negative number into a huge
  // size.
  action.SetMaxFileSizeBytes(static_cast<uint32_t>(spiLarge->GetValue()));
  action.SetExcludeSmallFiles(chkSmall->GetChecked());
  action.SetMinFileSizeBytes(static_cast<uint32_t>(spiSmall->GetValue()));
  for (size_t i = 0; i < Ages.size(); ++i) {
    const TAgeFields& f = kAges[i];
    // The days radio alone decides UseDays; the date radio is not consulted. Days and date are
    // both written whichever is in use and even if the exclusion is off, so the unused value
    // survives.
    const TRobocopyAgePanel& panel = Ages[i];
    (action.*f.SetOn)(panel.chkExclude->GetChecked());
    (action.*f.SetUseDays)(panel.rbDays->GetChecked());
    (action.*f.SetDays)(static_cast<uint32_t>(panel.spiDays->GetValue()));
    (action.*f.SetDate)(panel.Date);
  }
}

TRobocopyLogOptionsFrame::TRobocopyLogOptionsFrame()
    : chkReportExtra(Create<TCheckBox>(u"chkReportExtra")),
      chkVerbose(Create<TCheckBox>(u"chkVerbose")),
      chkTimestamps(Create<TCheckBox>(u"chkTimestamps")),
      chkFullPaths(Create<TCheckBox>(u"chkFullPaths")),
      chkNoClasses(Create<TCheckBox>(u"chkNoClasses")),
      chkNoSizes(Create<TCheckBox>(u"chkNoSizes")),
      chkNoDirNames(Create<TCheckBox>(u"chkNoDirNames")),
      chkNoFileNames(Create<TCheckBox>(u"chkNoFileNames")),
      chkNoJobHeader(Create<TCheckBox>(u"chkNoJobHeader")),
      chkNoJobSummary(Create<TCheckBox>(u"chkNoJobSummary")),
      txtLogFile(Create<TEdit>(u"txtLogFile")),
      chkAppend(Create<TCheckBox>(u"chkAppend")) {
  // The captions with "Suppress" or "Disable" belong to settings that are true when output is left
  // out, so the boxes show the stored values without inversion.
  LabelControls({{chkReportExtra, u"Report all files tagged as \"Extra\"", u"ReportExtraFiles"},
                 {chkVerbose, u"Verbose output (including skipped files)", u"VerboseOutput"},
                 {chkTimestamps, u"Display source file timestamps", u"DisplayFileTimestamps"},
                 {chkFullPaths, u"Display full pathnames of files", u"DisplayFullPathnames"},
                 {chkNoClasses, u"Suppress output of Robocopy file classes", u"SuppressFileClasses"},
                 {chkNoSizes, u"Suppress output of file and directory sizes", u"SuppressFileDirSizes"},
                 {chkNoDirNames, u"Disable logging of directory names", u"DisableLoggingDirNames"},
                 {chkNoFileNames, u"Disable logging of file names", u"DisableLoggingFileNames"},
                 {chkNoJobHeader, u"Disable logging of job header", u"DisableLoggingJobHeader"},
                 {chkNoJobSummary, u"Disable logging of job summary", u"DisableLoggingJobSummary"},
                 {txtLogFile, u"Log to file", u"LogFile"},
                 {chkAppend, u"Append to log file", u"AppendToLogFile"}});
}

// Takes TQLRobocopyAction, as the main page does, and not TQLRobocopyMainAction as the include and
// exclude pages do, since logging uses nothing from the latter.
void TRobocopyLogOptionsFrame::ReadActionData(const TQLRobocopyAction& action) {
  chkReportExtra->SetChecked(action.GetReportExtraFiles());
  chkVerbose->SetChecked(action.GetVerboseOutput());
  chkTimestamps->SetChecked(action.GetDisplayFileTimestamps());
  chkFullPaths->SetChecked(action.GetDisplayFullPathnames());
  chkNoClasses->SetChecked(action.GetSuppressFileClasses());
  chkNoSizes->SetChecked(action.GetSuppressFileDirSizes());
  chkNoDirNames->SetChecked(action.GetDisableLoggingDirNames());
  chkNoFileNames->SetChecked(action.GetDisableLoggingFileNames());
  chkNoJobHeader->SetChecked(action.GetDisableLoggingJobHeader());
  chkNoJobSummary->SetChecked(action.GetDisableLoggingJobSummary());
  txtLogFile->SetText(action.GetLogFile());
  chkAppend->SetChecked(action.GetAppendToLogFile());
}

void TRobocopyLogOptionsFrame::WriteActionData(TQLRobocopyAction& action) const {
  action.SetReportExtraFiles(chkReportExtra->GetChecked());
  action.SetVerboseOutput(chkVerbose->GetChecked());
  action.SetDisplayFileTimestamps(chkTimestamps->GetChecked());
  action.SetDisplayFullPathnames(chkFullPaths->GetChecked());
  action.SetSuppressFileClasses(chkNoClasses->GetChecked());
  action.SetSuppressFileDirSizes(chkNoSizes->GetChecked());
  action.SetDisableLoggingDirNames(chkNoDirNames->GetChecked());
  action.SetDisableLoggingFileNames(chkNoFileNames->GetChecked());
  action.SetDisableLoggingJobHeader(chkNoJobHeader->GetChecked());
  action.SetDisableLoggingJobSummary(chkNoJobSummary->GetChecked());
  action.SetLogFile(txtLogFile->GetText());
  // The append choice is stored whether or not a log file is named, so it is kept while the file
  // name is empty.
  action.SetAppendToLogFile(chkAppend->GetChecked());
}

TRobocopyOptionsFrame::TRobocopyOptionsFrame() : txtRobocopyLocation(Create<TEdit>(u"txtRobocopyLocation")) {}

// Reads from the Robocopy options object and not from an action, so the program's location is not
// stored with the settings of a single action.
void TRobocopyOptionsFrame::ReadOptions(const IQLRobocopyOptions& options) {
  txtRobocopyLocation->SetText(options.GetRobocopyPath());
}

// The text is handed over as typed; whether the path exists is not checked on this page.
void TRobocopyOptionsFrame::WriteOptions(IQLRobocopyOptions& options) const {
  options.SetRobocopyPath(txtRobocopyLocation->GetText());
}

}  // namespace ql::filepack
