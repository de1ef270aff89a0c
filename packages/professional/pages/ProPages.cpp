// The encryption, "Files to check" and spell check page models.
#include "packages/professional/pages/ProPages.h"

namespace ql::propack {

// Copies the settings of the encryption, file dependency and spell check actions into controls and
// back. Each constructor builds its controls through Labelled, which ties a control to its caption
// and property. ReadActionData then loads the controls from an action, and WriteActionData stores
// them into the same or another action. Between the two calls the controls hold the edited state,
// and the two Add methods work on that text alone. Pages with a list of file sets need it filled
// before reading.
QL_DEFINE_CLASS(TRigwrightEncryptPkgFrame, TFrame) {}
QL_DEFINE_CLASS(TDependencyFileFrame, TFrame) {}
QL_DEFINE_CLASS(TSpellCheckSourceFrame, TFrame) {}
QL_DEFINE_CLASS(TSpellCheckOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TSpellCheckDictionaryFrame, TFrame) {}

namespace {

// A control with its caption, bound to the property it edits (the action reference's help).
template <class T>
T* Labelled(TFrame& page, const Char* name, const Char* caption, const Char* property, const Char* hint = u"") {
  // T appears in no parameter, so each caller names the control type explicitly.
  T* control = page.Create<T>(name);
  // Callers pass an empty property for a control with no property of its own, such as the second
  // radio box of a pair, whose value is stored through the first.
  LabelBound(control, caption, property, hint);
  return control;
}

}  // namespace

// ---- "Export Options" ----

TRigwrightEncryptPkgFrame::TRigwrightEncryptPkgFrame()
    : txtPackageFile(Labelled<TEdit>(*this, u"txtPackageFile", u"ActionPackage file:", u"ActionPackageFile",
                                     u"The package definition (.qlap) to read")),
      txtOutputFile(Labelled<TEdit>(*this, u"txtOutputFile", u"Encrypted file:", u"OutputEncryptedFile",
                                    u"The encrypted package (.qlapx) to write")),
      txtPassword(Labelled<TEdit>(*this, u"txtPassword", u"Password:", u"")) {}

void TRigwrightEncryptPkgFrame::ReadActionData(TQLRigwrightEncryptPkgAction& action) {
  txtPackageFile->SetText(action.GetActionPackageFile());
  txtOutputFile->SetText(action.GetOutputEncryptedFile());
  // The action hands over the password in plain form, so from here on the edit holds the real
  // text, not the stored cookie.
  txtPassword->SetText(action.GetPassword());
}

// EncryptForKestrune and PackageVersion have no control on this page, so the target action keeps
// its own values for them.
void TRigwrightEncryptPkgFrame::WriteActionData(TQLRigwrightEncryptPkgAction& action) const {
  action.SetActionPackageFile(txtPackageFile->GetText());
  action.SetOutputEncryptedFile(txtOutputFile->GetText());
  action.SetPassword(txtPassword->GetText());
}

// ---- "Files to check" ----

TDependencyFileFrame::TDependencyFileFrame()
    : memFileNames(Labelled<TEdit>(*this, u"memFileNames", u"File and Directory List", u"FileNames",
                                   u"Files, folders and wildcard specifications to check, one per line")),
      rbFail(Labelled<TCheckBox>(*this, u"rbFail",
                                 u"Action fails if no files or folders are newer than the specified date", u"Fail")),
      rbSkip(Labelled<TCheckBox>(
          *this, u"rbSkip", u"Do not execute child actions if no files or folders are newer than the specified date",
          u"")),
      chkRecurse(Labelled<TCheckBox>(*this, u"chkRecurse", u"Recurse into subdirectories", u"RecurseFolders")),
      chkLogMatches(Labelled<TCheckBox>(*this, u"chkLogMatches",
                                        u"Log the names of files which are newer than the specified date/time",
                                        u"LogMatches")),
      chkFailIfNonExistent(Labelled<TCheckBox>(*this, u"chkFailIfNonExistent",
                                               u"Fail if one or more files do not exist", u"FailIfFilesNonExistent")) {}

void TDependencyFileFrame::ReadActionData(TFileDependencyAction& action) {
  memFileNames->SetText(action.GetFileNames());
  rbFail->SetChecked(action.GetFail());
  // Fail is one Boolean shown as two boxes, so the second is always loaded as the opposite of the
  // first.
  rbSkip->SetChecked(!action.GetFail());
  chkRecurse->SetChecked(action.GetRecurseFolders());
  chkLogMatches->SetChecked(action.GetLogMatches());
  chkFailIfNonExistent->SetChecked(action.GetFailIfFilesNonExistent());
}

void TDependencyFileFrame::WriteActionData(TFileDependencyAction& action) const {
  action.SetFileNames(memFileNames->GetText());
  // Only rbFail decides what is stored. Code that checks rbSkip must also clear rbFail, or the
  // action still gets Fail as true.
  action.SetFail(rbFail->GetChecked());
  action.SetRecurseFolders(chkRecurse->GetChecked());
  action.SetLogMatches(chkLogMatches->GetChecked());
  action.SetFailIfFilesNonExistent(chkFailIfNonExistent->GetChecked());
}

void TDependencyFileFrame::AddFile(const String& file) {
  String text = memFileNames->GetText();
  // A break is added only where the last line is still open: "/a" plus "/c" gives "/a", a break
  // and "/c", while a text already ending in a break gets no blank line. The empty test must come
  // first, since back() needs at least one character.
  if (!text.empty() && text.back() != u'\n') text += u"\r\n";
  // No break follows the new file, so the next call adds the one it needs.
  memFileNames->SetText(text + file);
}

// ---- "Source" ----

TSpellCheckSourceFrame::TSpellCheckSourceFrame()
    : rbFile(Labelled<TCheckBox>(*this, u"rbFile", u"Text file", u"Source",
                                 u"Text file (scFile), FileSet (scFileSet) or Text (scText)")),
      rbFileSet(Labelled<TCheckBox>(*this, u"rbFileSet", u"FileSet", u"")),
      rbText(Labelled<TCheckBox>(*this, u"rbText", u"Text", u"")),
      txtSourceFile(
          Labelled<TEdit>(*this, u"txtSourceFile", u"Text file", u"SourceFile", u"The text file (for scFile)")),
      cboFileSet(Labelled<TComboBox>(*this, u"cboFileSet", u"FileSet", u"SourceFileSet",
                                     u"The name of a project file set (for scFileSet)")),
      memSourceText(Labelled<TEdit>(*this, u"memSourceText", u"Text", u"SourceText", u"The text itself (for scText)")) {
}

void TSpellCheckSourceFrame::ReadActionData(TQLSpellCheckAction& action) {
  const TSpellCheckSource source = action.GetSource();
  rbFile->SetChecked(source == TSpellCheckSource::scFile);
  rbFileSet->SetChecked(source == TSpellCheckSource::scFileSet);
  rbText->SetChecked(source == TSpellCheckSource::scText);
  txtSourceFile->SetText(action.GetSourceFile());
  cboFileSet->GetItems().Assign(FileSets);
  // The items must be in place before an index can select one. A name missing from FileSets gives
  // -1, meaning no selection; there is no fallback to the first entry.
  cboFileSet->SetItemIndex(FileSets.IndexOf(action.GetSourceFileSet()));
  memSourceText->SetText(action.GetSourceText());
}

void TSpellCheckSourceFrame::WriteActionData(TQLSpellCheckAction& action) const {
  // Exactly one source results whatever the boxes hold: text is tested first, then the file set,
  // and the file is the default when neither is checked.
  action.SetSource(rbText->GetChecked()      ? TSpellCheckSource::scText
                   : rbFileSet->GetChecked() ? TSpellCheckSource::scFileSet
                                             : TSpellCheckSource::scFile);
  // All three source values are stored, not just the chosen one, so switching the choice later
  // finds the others as they were.
  action.SetSourceFile(txtSourceFile->GetText());
  action.SetSourceFileSet(cboFileSet->GetText());
  action.SetSourceText(memSourceText->GetText());
}

// ---- "Options" ----

TSpellCheckOptionsFrame::TSpellCheckOptionsFrame()
    : chkIgnoreWordsInFile(
          Labelled<TCheckBox>(*this, u"chkIgnoreWordsInFile", u"Ignore words from text file", u"IgnoreWordsInFile")),
      chkIgnoreWordsInText(
          Labelled<TCheckBox>(*this, u"chkIgnoreWordsInText", u"Ignore specified words", u"IgnoreWordsInText")),
      chkFailIfUnknown(Labelled<TCheckBox>(*this, u"chkFailIfUnknown", u"Fail action if unknown words found",
                                           u"FailIfUnknownWordsFound")),
      chkWriteUnknown(
          Labelled<TCheckBox>(*this, u"chkWriteUnknown", u"Write unknown words to file", u"WriteUnknownWordsToFile")),
      chkLogUnknown(Labelled<TCheckBox>(*this, u"chkLogUnknown", u"Log unknown words", u"LogUnknownWords")),
      chkIgnoreHTML(Labelled<TCheckBox>(*this, u"chkIgnoreHTML", u"Ignore HTML/XML tags", u"IgnoreHTML")),
      chkIgnoreURL(Labelled<TCheckBox>(*this, u"chkIgnoreURL", u"Ignore URLs and e-mail addresses", u"IgnoreURL")),
      chkIgnoreUppercase(
          Labelled<TCheckBox>(*this, u"chkIgnoreUppercase", u"Ignore fully uppercase words", u"IgnoreUppercase")),
      chkIgnoreNumbers(
          Labelled<TCheckBox>(*this, u"chkIgnoreNumbers", u"Ignore words containing numbers", u"IgnoreNumbers")),
      // The fields take the caption of the box that switches them on.
      txtIgnoreWordsFile(Labelled<TEdit>(*this, u"txtIgnoreWordsFile", u"Ignore words from text file",
                                         u"IgnoreWordsFile", u"File of words to ignore, one per line")),
      memIgnoreWordsText(Labelled<TEdit>(*this, u"memIgnoreWordsText", u"Ignore specified words", u"IgnoreWordsText",
                                         u"Words to ignore, one per line")),
      txtUnknownWordFile(Labelled<TEdit>(*this, u"txtUnknownWordFile", u"Write unknown words to file",
                                         u"UnknownWordFile", u"The words file the unknown words are merged into")) {}

// Boxes and their fields are loaded independently: a file name or word list is shown even when the
// box that switches it on is clear.
void TSpellCheckOptionsFrame::ReadActionData(TQLSpellCheckAction& action) {
  chkIgnoreWordsInFile->SetChecked(action.GetIgnoreWordsInFile());
  txtIgnoreWordsFile->SetText(action.GetIgnoreWordsFile());
  chkIgnoreWordsInText->SetChecked(action.GetIgnoreWordsInText());
  memIgnoreWordsText->SetText(action.GetIgnoreWordsText());
  chkFailIfUnknown->SetChecked(action.GetFailIfUnknownWordsFound());
  chkWriteUnknown->SetChecked(action.GetWriteUnknownWordsToFile());
  txtUnknownWordFile->SetText(action.GetUnknownWordFile());
  chkLogUnknown->SetChecked(action.GetLogUnknownWords());
  chkIgnoreHTML->SetChecked(action.GetIgnoreHTML());
  chkIgnoreURL->SetChecked(action.GetIgnoreURL());
  chkIgnoreUppercase->SetChecked(action.GetIgnoreUppercase());
  chkIgnoreNumbers->SetChecked(action.GetIgnoreNumbers());
}

// The mirror of ReadActionData, setter for getter. A new option needs a line in both, or the page
// either shows a stale value or drops the user's edit.
void TSpellCheckOptionsFrame::WriteActionData(TQLSpellCheckAction& action) const {
  action.SetIgnoreWordsInFile(chkIgnoreWordsInFile->GetChecked());
  // Stored even when its box is clear, so turning an option off does not lose the file name. The
  // word list and the unknown word file are treated the same way.
  action.SetIgnoreWordsFile(txtIgnoreWordsFile->GetText());
  action.SetIgnoreWordsInText(chkIgnoreWordsInText->GetChecked());
  // The words travel as one text with its line breaks; this page does not split them.
  action.SetIgnoreWordsText(memIgnoreWordsText->GetText());
  action.SetFailIfUnknownWordsFound(chkFailIfUnknown->GetChecked());
  action.SetWriteUnknownWordsToFile(chkWriteUnknown->GetChecked());
  action.SetUnknownWordFile(txtUnknownWordFile->GetText());
  action.SetLogUnknownWords(chkLogUnknown->GetChecked());
  action.SetIgnoreHTML(chkIgnoreHTML->GetChecked());
  action.SetIgnoreURL(chkIgnoreURL->GetChecked());
  action.SetIgnoreUppercase(chkIgnoreUppercase->GetChecked());
  action.SetIgnoreNumbers(chkIgnoreNumbers->GetChecked());
}

// ---- "Dictionaries" ----

TSpellCheckDictionaryFrame::TSpellCheckDictionaryFrame()
    : memDictionaries(Labelled<TEdit>(*this, u"memDictionaries", u"Dictionaries", u"Dictionaries",
                                      u"Dictionary files, one per line")),
      txtDictionary(Labelled<TEdit>(*this, u"txtDictionary", u"Dictionary file", u"")) {}

void TSpellCheckDictionaryFrame::ReadActionData(TQLSpellCheckAction& action) {
  // The action's list is flattened into one text, one dictionary per line, for editing.
  memDictionaries->SetText(action.GetDictionaries().Text());
}

void TSpellCheckDictionaryFrame::WriteActionData(TQLSpellCheckAction& action) const {
  TStringList lines;
  // Splits the edited text back into one entry per line. The break that AddDictionary leaves at
  // the end makes no extra empty entry.
  lines.SetText(memDictionaries->GetText());
  // Replaces the action's list with what the memo holds. A name still waiting in txtDictionary is
  // not part of it until AddDictionary runs.
  action.SetDictionaries(lines);
}

// Moves the file edit's text to the end of the list and notes it for BrowseStart. Duplicates are
// not looked for, so adding the same file twice lists it twice.
void TSpellCheckDictionaryFrame::AddDictionary() {
  const String file = txtDictionary->GetText();
  // Returning before anything changes keeps FLastAdded, so an Add on an empty edit does not reset
  // where browsing starts.
  if (file.empty()) return;
  String text = memDictionaries->GetText();
  // Text typed by hand may lack a final break; without one here the new name would run on from the
  // last line.
  if (!text.empty() && text.back() != u'\n') text += u"\r\n";
  // Unlike AddFile, this closes the new line: "English.adm" plus "Team.adu" ends as two lines,
  // each with its break.
  memDictionaries->SetText(text + file + u"\r\n");
  FLastAdded = file;
  // Cleared last, after its text has been copied, so that a repeated Add meets the empty check
  // above.
  txtDictionary->SetText(String());
}

}  // namespace ql::propack
