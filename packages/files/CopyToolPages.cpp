/*
 * Configures the list pages of the xcopy and robocopy actions and converts stored option values
 * into control states and back. A list page gets its captions, permissions and file filter in its
 * constructor; ReadListPage then fills it from the stored list, and WriteListPage copies the
 * edited rows back. The attribute and radio functions work in such read and write pairs too,
 * keeping no state of their own. The click handlers change one flag and then correct its partner,
 * so they must be used in place of setting the flag directly wherever two boxes depend on each
 * other.
 */
#include "packages/files/CopyToolPages.h"

#include "forms/Hooks.h"

namespace ql::filepack {

namespace {

// The three flags are neighbouring bools in the order files, other, folders, so a swapped pair at
// a call still compiles and only shows up as wrong menu entries.
void Configure(forms::TFilesAndDirListFrame& page, const Char* name, const Char* heading, bool files, bool other,
               bool folders) {
  page.SetName(name);
  page.SetHeading(heading);
  page.AllowFiles = files;
  page.AllowOther = other;
  page.AllowFolders = folders;
}

}  // namespace

QL_DEFINE_CLASS(TQLXcopyExcludeFilesFrame, forms::TFilesAndDirListFrame) {}
QL_DEFINE_CLASS(TQLRobocopyIncludeFilesFrame, forms::TFilesAndDirListFrame) {}
QL_DEFINE_CLASS(TQLRobocopyExcludeFilesFrame, forms::TFilesAndDirListFrame) {}
QL_DEFINE_CLASS(TQLRobocopyExcludeDirFrame, forms::TFilesAndDirListFrame) {}
QL_DEFINE_CLASS(TRobocopyJobsFrame, forms::TFilesAndDirListFrame) {}

TQLXcopyExcludeFilesFrame::TQLXcopyExcludeFilesFrame() {
  Configure(*this, u"ExcludeFiles", u"Exclude Files", true, true, true);
  // The base frame starts with *.* here, a text that CheckFileName would question, so this page
  // starts with no default.
  DefOtherWld.clear();
  DefFolderWld.clear();
}

// Returns whether the entry may be kept, and may rewrite name in place. For src\*.obj, Yes turns
// it into src\.obj, No keeps it as typed, and Cancel returns false so that the entry is not added.
bool TQLXcopyExcludeFilesFrame::CheckFileName(String& name) {
  if (name.find(u'*') == String::npos) return true;
  const size_t slash = name.find_last_of(u"\\/");
  // Without a separator the whole text counts as the file name; slash + 1 must not be reached with
  // npos, as it would wrap to 0.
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
    case forms::TQuestionAnswer::qaNo: return true;
    case forms::TQuestionAnswer::qaCancel: break;
  }
  return false;
}

TQLRobocopyIncludeFilesFrame::TQLRobocopyIncludeFilesFrame() {
  Configure(*this, u"IncludeFiles", u"Include Files", true, true, false);
  SetFileSpec(u"*.*");
  SetFileMultiSel(true);
  DefOtherWld = u"*.*";
  DefFolderWld.clear();
}

TQLRobocopyExcludeFilesFrame::TQLRobocopyExcludeFilesFrame() {
  Configure(*this, u"ExcludeFiles", u"Exclude Files", true, true, false);
  SetFileSpec(u"*.*");
  SetFileMultiSel(true);
  DefOtherWld = u"*.*";
  DefFolderWld.clear();
}

TQLRobocopyExcludeDirFrame::TQLRobocopyExcludeDirFrame() {
  Configure(*this, u"ExcludeDirs", u"Exclude Directories", false, true, true);
  // Files are not allowed on this page, so there is no file filter to offer.
  SetFileSpec(String());
  SetFileMultiSel(true);
  DefOtherWld = u"*.*";
  DefFolderWld.clear();
}

TRobocopyJobsFrame::TRobocopyJobsFrame() {
  Configure(*this, u"RobocopyJobFilesFrame", u"Job Files", true, false, false);
  SetFileSpec(u"Job Files (*.rcj)|*.rcj");
  SetFileMultiSel(true);
}

void ReadListPage(forms::TFilesAndDirListFrame& page, const TStringList& stored) {
  page.Files.Assign(stored);
  // Selected indices refer to the previous rows. Left in place, a following Delete would remove
  // rows of the newly loaded list.
  page.Selection.clear();
  page.ItemIndex = -1;
}

void WriteListPage(const forms::TFilesAndDirListFrame& page, TStringList& stored) { stored.Assign(page.Files); }

// The ordinal must be 0 to 31 to be a valid shift. With setAttribs 9 (bits 0 and 3) and
// turnOffAttribs 10 (bits 1 and 3), ordinal 0 is checked, 1 unchecked, and 3 and 4 are grayed.
TCheckState ReadAttribState(uint32_t setAttribs, uint32_t turnOffAttribs, int ordinal) {
  const uint32_t bit = 1u << ordinal;
  const bool on = setAttribs & bit, off = turnOffAttribs & bit;
  if (on && !off) return TCheckState::csChecked;
  if (off && !on) return TCheckState::csUnchecked;
  return TCheckState::csGrayed;
}

void WriteAttribStates(const TCheckState* boxes, int count, uint32_t& setAttribs, uint32_t& turnOffAttribs) {
  // Starting from zero drops bits at or above count, as well as those of grayed boxes. A bit that
  // was stored in both sets therefore ends up in neither after a save.
  setAttribs = 0;
  turnOffAttribs = 0;
  for (int i = 0; i < count; ++i) {
    if (boxes[i] == TCheckState::csChecked) setAttribs |= 1u << i;
    if (boxes[i] == TCheckState::csUnchecked) turnOffAttribs |= 1u << i;
  }
}

int ReadRadioGroup(int stored, int count) { return stored >= 0 && stored < count ? stored : -1; }

void WriteRadioGroup(int itemIndex, int& stored) {
  // Index -1 means no choice. A stored 7 in a group of 4 is shown as -1 and so survives a save
  // unchanged.
  if (itemIndex >= 0) stored = itemIndex;
}

void TXCopyOptionsPageModel::ClickNewer(bool checked) {
  CopyNewerFiles = checked;
  // Only checking affects the partner; unchecking leaves it alone, so both boxes can be off.
  if (checked) CopyFilesChangedAfter = false;
}

void TXCopyOptionsPageModel::ClickChangedAfter(bool checked) {
  CopyFilesChangedAfter = checked;
  if (checked) CopyNewerFiles = false;
}

void TXCopyAttribPageModel::ClickAudit(bool checked) {
  CopyFileAuditSettings = checked;
  // Unchecking the audit box leaves ownership as it is.
  if (checked) CopyOwnershipAndACL = true;
}

void TRobocopySubDirsModel::ClickSubDirs(bool checked) {
  IncludeSubDirs = checked;
  // Together with ClickEmptyDirs this keeps the rule that IncludeEmptyDirs is never on while
  // IncludeSubDirs is off.
  if (!checked) IncludeEmptyDirs = false;
}

void TRobocopySubDirsModel::ClickEmptyDirs(bool checked) {
  IncludeEmptyDirs = checked;
  if (checked) IncludeSubDirs = true;
}

bool ReadMirrorPage(bool includeEmptyDirs) { return includeEmptyDirs; }

QL_DEFINE_CLASS(TRobocopyOptionsFrame, TFrame) {}

TRobocopyOptionsFrame::TRobocopyOptionsFrame() : txtRobocopyLocation(Create<TEdit>(u"txtRobocopyLocation")) {}

void TRobocopyOptionsFrame::ReadOptions(const IQLRobocopyOptions& options) {
  txtRobocopyLocation->SetText(options.GetRobocopyPath());
}

void TRobocopyOptionsFrame::WriteOptions(IQLRobocopyOptions& options) const {
  options.SetRobocopyPath(txtRobocopyLocation->GetText());
}

// An unchecked box clears includeSubDirs as well, even when it had been on without
// includeEmptyDirs.
void WriteMirrorPage(bool box, bool& includeSubDirs, bool& includeEmptyDirs) {
  includeSubDirs = box;
  includeEmptyDirs = box;
}

}  // namespace ql::filepack
