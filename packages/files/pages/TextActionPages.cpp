/*
 * Carries the settings of the text find, replace, variable replacement, sort and get-line actions
 * between the action objects and the controls that edit them. A constructor makes the controls and
 * their fixed lists; the variable and file-set lists must be filled before ReadActionData, which
 * loads an action; WriteActionData stores the controls back, disabled ones included.
 * UpdateControls derives the enabling from the current checks and has to run after they change.
 * The find action is spread over three pages, and two of them look up the find page in the page
 * list passed to their UpdateControls. Radio and list positions double as enumeration ordinals, so
 * both orders must stay in step.
 */
#include "packages/files/pages/TextActionPages.h"

namespace ql::filepack {

QL_DEFINE_CLASS(TTextFindFrame, TFrame) {}
QL_DEFINE_CLASS(TTextFindReplaceFrame, TFrame) {}
QL_DEFINE_CLASS(TTextFindBehaviourFrame, TFrame) {}
QL_DEFINE_CLASS(TfrmTextReplace, TFrame) {}
QL_DEFINE_CLASS(TReplaceVariablesFrame, TFrame) {}
QL_DEFINE_CLASS(TSortFrame, TFrame) {}
QL_DEFINE_CLASS(TQLTextGetLineFrame, TFrame) {}

// Gives the other pages of the action the find page through its interface. The result is nullptr
// when the list holds no such page, as with the empty list the constructors pass, so callers test
// it before use.
const IQLTextFindFrame* FindTextFindFrame(const TPropertyPages& pages) { return FindPage<TTextFindFrame>(pages); }

// ---- find string ----

TTextFindFrame::TTextFindFrame()
    : rbFile(Create<TCheckBox>(u"rbFile")),
      txtSourcePath(Create<TEdit>(u"txtSourcePath")),
      rbVariable(Create<TCheckBox>(u"rbVariable")),
      cboVariable(Create<TComboBox>(u"cboVariable")),
      rbFileSet(Create<TCheckBox>(u"rbFileSet")),
      cboFileSet(Create<TComboBox>(u"cboFileSet")),
      memSearch(Create<TEdit>(u"memSearch")),
      chkCaseSensitive(Create<TCheckBox>(u"chkCaseSensitive")),
      chkWholeWords(Create<TCheckBox>(u"chkWholeWords")),
      chkRegExpr(Create<TCheckBox>(u"chkRegExpr")),
      chkWildcards(Create<TCheckBox>(u"chkWildcards")),
      chkWholeLines(Create<TCheckBox>(u"chkWholeLines")),
      cboMatchType(Create<TComboBox>(u"cboMatchType")) {
  // One radio has to be checked from the start; UpdateControls would otherwise disable all three
  // source boxes.
  rbFile->SetChecked(true);
  // ReadActionData selects by the ordinal of the match type, while WriteActionData compares these
  // texts, so a change of order or wording here has to be followed there.
  FillList(*cboMatchType, {u"All", u"First Only", u"Last Only"}, 0);
  UpdateControls();
}

// Enables the box that belongs to the checked source and settles which match options can be
// combined. A regular expression disables the other four options but, whole words beside whole
// lines apart, leaves their checks alone, so they return when it is unchecked.
void TTextFindFrame::UpdateControls() {
  txtSourcePath->SetEnabled(rbFile->GetChecked());
  cboVariable->SetEnabled(rbVariable->GetChecked());
  cboFileSet->SetEnabled(rbFileSet->GetChecked());
  const bool plain = !chkRegExpr->GetChecked();
  chkCaseSensitive->SetEnabled(plain);
  // Whole lines wins over whole words. Clearing the check must come before the last statement:
  // with both checked, each box would otherwise disable the other and neither could be unchecked.
  // An action stored with both is thus written back with whole lines only.
  if (chkWholeLines->GetChecked()) chkWholeWords->SetChecked(false);
  chkWholeWords->SetEnabled(plain && !chkWholeLines->GetChecked());
  chkWildcards->SetEnabled(plain);
  chkWholeLines->SetEnabled(plain && !chkWholeWords->GetChecked());
}

// Passing the file radio, or anything but the other two, selects the file.
void TTextFindFrame::ClickSource(TCheckBox* radio) {
  SelectRadio({rbFile, rbVariable, rbFileSet}, radio == rbVariable ? 1 : radio == rbFileSet ? 2 : 0);
  UpdateControls();
}

// The check is set before the update, because the enabling is worked out from the checks.
void TTextFindFrame::ClickCheck(TCheckBox* box, bool checked) {
  box->SetChecked(checked);
  UpdateControls();
}

// Loads the values of all three sources, not just the active one, so switching the radio later
// shows what was stored. The update comes last since it depends on the radios and checks set
// before it.
void TTextFindFrame::ReadActionData(const TQLTextFindAction& action) {
  txtSourcePath->SetText(action.GetSourcePath());
  // A stored name that is not among Variables selects the empty entry, and the next
  // WriteActionData then stores an empty name.
  FillVariableList(*cboVariable, Variables, action.GetQLVariable());
  cboFileSet->GetItems().Assign(FileSets);
  cboFileSet->SetText(action.GetFileSetName());
  // The two flags are not exclusive in the action: if both are set, the variable wins. After a
  // write at most one of them is set, as they come from one radio group.
  SelectRadio({rbFile, rbVariable, rbFileSet}, action.GetUseVariable() ? 1 : action.GetUseFileSet() ? 2 : 0);
  memSearch->SetText(action.GetSearchString());
  chkCaseSensitive->SetChecked(action.GetCaseSensitive());
  chkWholeWords->SetChecked(action.GetWholeWords());
  chkRegExpr->SetChecked(action.GetMatchRegExpr());
  chkWildcards->SetChecked(action.GetMatchWildcards());
  chkWholeLines->SetChecked(action.GetWholeLinesOnly());
  cboMatchType->SetItemIndex(static_cast<int>(action.GetMatchType()));
  UpdateControls();
}

// Nothing here looks at the enabled state: the path, variable and file set of the sources not
// chosen are stored as well.
void TTextFindFrame::WriteActionData(TQLTextFindAction& action) const {
  action.SetUseVariable(rbVariable->GetChecked());
  action.SetUseFileSet(rbFileSet->GetChecked());
  action.SetSourcePath(txtSourcePath->GetText());
  action.SetQLVariable(cboVariable->GetText());
  action.SetFileSetName(cboFileSet->GetText());
  action.SetSearchString(memSearch->GetText());
  action.SetCaseSensitive(chkCaseSensitive->GetChecked());
  action.SetWholeWords(chkWholeWords->GetChecked());
  action.SetMatchRegExpr(chkRegExpr->GetChecked());
  action.SetMatchWildcards(chkWildcards->GetChecked());
  action.SetWholeLinesOnly(chkWholeLines->GetChecked());
  // Goes by the text shown and not by position; a text that is neither of the two names below
  // counts as mtAll.
  const String shown = cboMatchType->GetText();
  action.SetMatchType(shown == u"First Only" ? mtFirstOnly : shown == u"Last Only" ? mtLastOnly : mtAll);
}

bool TTextFindFrame::BrowseSourcePath() {
  return BrowseForFile(*txtSourcePath, u"Select File to Find In", u"All Files|*.*");
}

// ---- replace ----

TTextFindReplaceFrame::TTextFindReplaceFrame()
    : rbNone(Create<TCheckBox>(u"rbNone")),
      rbOriginal(Create<TCheckBox>(u"rbOriginal")),
      rbOtherFile(Create<TCheckBox>(u"rbOtherFile")),
      rbVariable(Create<TCheckBox>(u"rbVariable")),
      txtDestinationFile(Create<TEdit>(u"txtDestinationFile")),
      cboDestinationVariable(Create<TComboBox>(u"cboDestinationVariable")),
      memReplacement(Create<TEdit>(u"memReplacement")),
      chkExpand(Create<TCheckBox>(u"chkExpand")),
      chkSubstitute(Create<TCheckBox>(u"chkSubstitute")),
      chkWriteBOM(Create<TCheckBox>(u"chkWriteBOM")) {
  rbNone->SetChecked(true);
  // No page list exists yet, so this first pass runs without a find page. Whatever depends on it
  // takes its default until the method is called again with the pages.
  UpdateControls({});
}

// Combines this page's mode with the state of the find page: source kind, regular expression and
// wildcards. It therefore has to run again when those change over there, not only after a click
// here. Without a find page the flags count as false.
void TTextFindReplaceFrame::UpdateControls(const TPropertyPages& pages) {
  const IQLTextFindFrame* find = FindTextFindFrame(pages);
  const bool regex = find && find->RegExpEnabled();
  const bool fileSet = find && find->UsingFileSet();
  const bool variable = find && find->UsingVariable();
  // Set first, because the next two statements take its new enabled state as their condition.
  memReplacement->SetEnabled(!rbNone->GetChecked());
  chkExpand->SetEnabled(memReplacement->GetEnabled());
  // Substitution needs something to refer to, so it is offered only with a regular expression or
  // wildcards.
  chkSubstitute->SetEnabled(memReplacement->GetEnabled() && (regex || (find && find->WildCardsEnabled())));
  // In a caption a single ampersand marks the shortcut key, so the doubled one is displayed as
  // "$&". Without a regular expression the wildcard text is used, even while the box is disabled.
  SubstituteCaption = regex ? u"Substitute regular expression matches (syntax is $&&, $0, $1, $2, etc.)"
                            : u"Substitute wildcard matches (syntax is $1, $2, etc.)";
  // With a file set as the source, only "none" and "original" can be chosen. A radio that was
  // already checked stays checked: with rbOtherFile selected its file box is disabled, but
  // WriteActionData still stores that mode.
  rbOtherFile->SetEnabled(!fileSet);
  rbVariable->SetEnabled(!fileSet);
  txtDestinationFile->SetEnabled(rbOtherFile->GetEnabled() && rbOtherFile->GetChecked());
  cboDestinationVariable->SetEnabled(rbVariable->GetEnabled() && rbVariable->GetChecked());
  chkWriteBOM->SetEnabled(rbOriginal->GetChecked() || rbOtherFile->GetChecked());
  // The captions follow the source: when a variable is searched, "original" means that variable,
  // and the variable choice becomes another variable.
  OriginalCaption =
      variable ? u"Replace text and write back to variable" : u"Replace text and write back to source file";
  OtherFileCaption = variable ? u"Replace text and write to file:" : u"Replace text and write to other file:";
  VariableCaption = variable ? u"Replace text and write to other variable:" : u"Replace text and write to variable:";
}

// The mode's ordinal is the position in this radio list. ReadActionData and WriteActionData repeat
// the same list, so the three must keep the same order.
void TTextFindReplaceFrame::ClickMode(TQLReplaceMode mode, const TPropertyPages& pages) {
  SelectRadio({rbNone, rbOriginal, rbOtherFile, rbVariable}, static_cast<int>(mode));
  UpdateControls(pages);
}

// Ends without UpdateControls, which needs the page list that is not passed here. Enabling and
// captions stay as they were until the caller runs it with the pages.
void TTextFindReplaceFrame::ReadActionData(const TQLTextFindAction& action) {
  SelectRadio({rbNone, rbOriginal, rbOtherFile, rbVariable}, static_cast<int>(action.GetReplacementMode()));
  txtDestinationFile->SetText(action.GetDestinationFile());
  FillVariableList(*cboDestinationVariable, Variables, action.GetDestinationVariable());
  memReplacement->SetText(action.GetReplacementText());
  chkExpand->SetChecked(action.GetExpandVarsWhenReplacing());
  chkSubstitute->SetChecked(action.GetSubstitute());
  chkWriteBOM->SetChecked(action.GetWriteBOM());
}

void TTextFindReplaceFrame::WriteActionData(TQLTextFindAction& action) const {
  // Position back to mode, the reverse of ReadActionData; trNone is the answer when no radio is
  // checked.
  action.SetReplacementMode(
      static_cast<TQLReplaceMode>(SelectedRadio({rbNone, rbOriginal, rbOtherFile, rbVariable}, trNone)));
  action.SetDestinationFile(txtDestinationFile->GetText());
  action.SetDestinationVariable(cboDestinationVariable->GetText());
  action.SetReplacementText(memReplacement->GetText());
  action.SetExpandVarsWhenReplacing(chkExpand->GetChecked());
  action.SetSubstitute(chkSubstitute->GetChecked());
  action.SetWriteBOM(chkWriteBOM->GetChecked());
}

bool TTextFindReplaceFrame::BrowseDestinationFile() {
  return BrowseForFile(*txtDestinationFile, u"Select Destination File", u"All Files (*.*)|*.*");
}

// ---- behaviour ----

TTextFindBehaviourFrame::TTextFindBehaviourFrame()
    : rbDontFail(Create<TCheckBox>(u"rbDontFail")),
      rbFailLess(Create<TCheckBox>(u"rbFailLess")),
      spinLess(Create<TSpinEdit>(u"spinLess")),
      rbFailMore(Create<TCheckBox>(u"rbFailMore")),
      spinMore(Create<TSpinEdit>(u"spinMore")),
      rbPutIntoVar(Create<TCheckBox>(u"rbPutIntoVar")),
      cboCountVariable(Create<TComboBox>(u"cboCountVariable")),
      rbCountAll(Create<TCheckBox>(u"rbCountAll")),
      rbCountEach(Create<TCheckBox>(u"rbCountEach")) {
  // The page has two separate radio groups, what to do with the count and how to count over a file
  // set, and each needs its own initial choice.
  rbDontFail->SetChecked(true);
  rbCountEach->SetChecked(true);
  UpdateControls({});
}

// Enables the box of the chosen behaviour and words the captions to fit the numbers. Because the
// wording depends on the spin values, it has to run after they change as well as after a click.
void TTextFindBehaviourFrame::UpdateControls(const TPropertyPages& pages) {
  spinLess->SetEnabled(rbFailLess->GetChecked());
  spinMore->SetEnabled(rbFailMore->GetChecked());
  cboCountVariable->SetEnabled(rbPutIntoVar->GetChecked());
  const IQLTextFindFrame* find = FindTextFindFrame(pages);
  // How matches are counted across files matters only for a file set, so both radios follow this
  // flag and are disabled without a find page.
  MatchesPanelEnabled = find && find->UsingFileSet();
  rbCountAll->SetEnabled(MatchesPanelEnabled);
  rbCountEach->SetEnabled(MatchesPanelEnabled);
  // Only exactly 1 takes the singular: 1 gives "there is LESS than ... match.", while 0 and 2 give
  // "there are LESS than ... matches."
  const bool oneLess = spinLess->GetValue() == 1, oneMore = spinMore->GetValue() == 1;
  LessCaption = oneLess ? u"Fail if there is LESS than" : u"Fail if there are LESS than";
  LessLabel = oneLess ? u"match." : u"matches.";
  MoreCaption = oneMore ? u"Fail if there is MORE than" : u"Fail if there are MORE than";
  MoreLabel = oneMore ? u"match." : u"matches.";
}

// As on the replace page, the caller has to run UpdateControls with the pages afterwards; until
// then the singular or plural wording may belong to the previous numbers.
void TTextFindBehaviourFrame::ReadActionData(const TQLTextFindAction& action) {
  SelectRadio({rbDontFail, rbFailLess, rbFailMore, rbPutIntoVar}, static_cast<int>(action.GetTextFindBehaviour()));
  spinLess->SetValue(action.GetFailMatchCount());
  spinMore->SetValue(action.GetFailOnMoreMatchCount());
  FillVariableList(*cboCountVariable, Variables, action.GetPutCountIntoVar());
  // One flag drives both radios, set as opposites so that exactly one is checked.
  rbCountAll->SetChecked(action.GetFileSetCountAllMatches());
  rbCountEach->SetChecked(!action.GetFileSetCountAllMatches());
}

void TTextFindBehaviourFrame::WriteActionData(TQLTextFindAction& action) const {
  // Falls back to tfDontFail when no radio is checked. The list order must match the one in
  // ReadActionData.
  action.SetTextFindBehaviour(
      static_cast<TTextFindBehaviour>(SelectedRadio({rbDontFail, rbFailLess, rbFailMore, rbPutIntoVar}, tfDontFail)));
  action.SetFailMatchCount(spinLess->GetValue());
  action.SetFailOnMoreMatchCount(spinMore->GetValue());
  action.SetPutCountIntoVar(cboCountVariable->GetText());
  // Reading one radio is enough; with neither checked the flag becomes false, which ReadActionData
  // shows as counting each file.
  action.SetFileSetCountAllMatches(rbCountAll->GetChecked());
}

// ---- text replace (older) ----

TfrmTextReplace::TfrmTextReplace()
    : txtFilename(Create<TEdit>(u"txtFilename")),
      txtNewFilename(Create<TEdit>(u"txtNewFilename")),
      chkReplaceVariables(Create<TCheckBox>(u"chkReplaceVariables")),
      chkReplaceText(Create<TCheckBox>(u"chkReplaceText")),
      chkWriteBOM(Create<TCheckBox>(u"chkWriteBOM")),
      memSearch(Create<TEdit>(u"memSearch")),
      memReplace(Create<TEdit>(u"memReplace")),
      spinMaxReplacements(Create<TSpinEdit>(u"spinMaxReplacements")),
      chkCaseSensitive(Create<TCheckBox>(u"chkCaseSensitive")),
      chkWholeWords(Create<TCheckBox>(u"chkWholeWords")),
      chkRegExpr(Create<TCheckBox>(u"chkRegExpr")),
      chkFailLess(Create<TCheckBox>(u"chkFailLess")),
      spinFailMinimum(Create<TSpinEdit>(u"spinFailMinimum")) {
  // Each entry pairs a control with its caption and the name of the action property it edits. The
  // names are those of the getters and setters used below, which may differ from the control's:
  // spinMaxReplacements edits DoRepeat.
  LabelControls({{txtFilename, u"Filename:", u"Filename"},
                 {txtNewFilename, u"New filename (leave blank to overwrite original file):", u"NewFileName"},
                 {chkReplaceVariables, u"Replace variables", u"DoReplaceVariables"},
                 {chkReplaceText, u"Replace text", u"DoReplaceText"},
                 {chkWriteBOM, u"Write byte order mark", u"WriteBOM"},
                 {memSearch, u"Search text:", u"SearchText"},
                 {memReplace, u"Replace text:", u"ReplaceText"},
                 {spinMaxReplacements, u"Max replacements: (0 = Unlimited)", u"DoRepeat"},
                 {chkCaseSensitive, u"Case sensitive", u"CaseSensitive"},
                 {chkWholeWords, u"Replace whole words only", u"WholeWordsOnly"},
                 {chkRegExpr, u"Match search string as regular expression", u"MatchRegularExpression"},
                 {chkFailLess, u"Fail if less than", u"FailOnFewReplacements"}});
  UpdateControls();
}

// Everything about searching hangs on chkReplaceText; the file names, variable replacement and the
// byte order mark stay available without it.
void TfrmTextReplace::UpdateControls() {
  const bool text = chkReplaceText->GetChecked();
  // The element type is spelled out because the controls are of different classes, and a plain
  // braced list of their pointers would not deduce a common type.
  for (TControl* control : std::initializer_list<TControl*>{memSearch, memReplace, spinMaxReplacements, chkRegExpr,
                                                            chkFailLess, spinFailMinimum})
    control->SetEnabled(text);
  // Case and whole words apply to plain searching only, so each needs text replacement on and the
  // regular expression off. Their checks are kept while disabled.
  chkCaseSensitive->SetEnabled(text && !chkRegExpr->GetChecked());
  chkWholeWords->SetEnabled(text && !chkRegExpr->GetChecked());
}

void TfrmTextReplace::ReadActionData(const TCustomTextReplaceAction& action) {
  txtFilename->SetText(action.GetFilename());
  txtNewFilename->SetText(action.GetNewFileName());
  chkReplaceVariables->SetChecked(action.GetDoReplaceVariables());
  chkReplaceText->SetChecked(action.GetDoReplaceText());
  chkWriteBOM->SetChecked(action.GetWriteBOM());
  memSearch->SetText(action.GetSearchText());
  memReplace->SetText(action.GetReplaceText());
  // DoRepeat is a number in spite of its name; as the caption says, 0 means unlimited.
  spinMaxReplacements->SetValue(action.GetDoRepeat());
  chkCaseSensitive->SetChecked(action.GetCaseSensitive());
  chkWholeWords->SetChecked(action.GetWholeWordsOnly());
  chkRegExpr->SetChecked(action.GetMatchRegularExpression());
  chkFailLess->SetChecked(action.GetFailOnFewReplacements());
  spinFailMinimum->SetValue(action.GetFailMinimumCount());
  UpdateControls();
}

// The search settings are stored even with chkReplaceText off, so they are still there when it is
// turned on again.
void TfrmTextReplace::WriteActionData(TCustomTextReplaceAction& action) const {
  action.SetFilename(txtFilename->GetText());
  action.SetNewFileName(txtNewFilename->GetText());
  action.SetDoReplaceVariables(chkReplaceVariables->GetChecked());
  action.SetDoReplaceText(chkReplaceText->GetChecked());
  action.SetWriteBOM(chkWriteBOM->GetChecked());
  action.SetSearchText(memSearch->GetText());
  action.SetReplaceText(memReplace->GetText());
  action.SetDoRepeat(spinMaxReplacements->GetValue());
  action.SetCaseSensitive(chkCaseSensitive->GetChecked());
  action.SetWholeWordsOnly(chkWholeWords->GetChecked());
  action.SetMatchRegularExpression(chkRegExpr->GetChecked());
  action.SetFailOnFewReplacements(chkFailLess->GetChecked());
  action.SetFailMinimumCount(spinFailMinimum->GetValue());
}

namespace {

// A filter is a row of caption and pattern pairs separated by bars; an odd number of parts would
// shift the patterns against their captions.
constexpr const Char* kReplaceFilter = u"Text Files (*.txt)|*.txt|INI Files (*.ini)|*.ini|All Files (*.*)|*.*";
// Shared by the sort and get-line pages further down.
constexpr const Char* kTextListFilter = u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*";

}  // namespace

// The dialog kind equals the default and is written out only because the default extension comes
// after it in the parameter list.
bool TfrmTextReplace::BrowseFilename() {
  return BrowseForFile(*txtFilename, u"Select File", kReplaceFilter, TFileDialogKind::Open, u"*.*");
}

bool TfrmTextReplace::BrowseNewFilename() {
  return BrowseForFile(*txtNewFilename, u"Select File", kReplaceFilter, TFileDialogKind::Open, u"*.*");
}

// ---- replace variables ----

TReplaceVariablesFrame::TReplaceVariablesFrame()
    : rbSourceFile(Create<TCheckBox>(u"rbSourceFile")),
      txtSourceFile(Create<TEdit>(u"txtSourceFile")),
      rbSourceVariable(Create<TCheckBox>(u"rbSourceVariable")),
      cboSourceVariable(Create<TComboBox>(u"cboSourceVariable")),
      chkFailOnErrors(Create<TCheckBox>(u"chkFailOnErrors")),
      chkIgnoreDollar(Create<TCheckBox>(u"chkIgnoreDollar")),
      chkIgnorePercent(Create<TCheckBox>(u"chkIgnorePercent")),
      chkWriteBack(Create<TCheckBox>(u"chkWriteBack")),
      rbDestFile(Create<TCheckBox>(u"rbDestFile")),
      txtDestFile(Create<TEdit>(u"txtDestFile")),
      rbDestVariable(Create<TCheckBox>(u"rbDestVariable")),
      cboDestVariable(Create<TComboBox>(u"cboDestVariable")),
      chkWriteToLog(Create<TCheckBox>(u"chkWriteToLog")) {
  // The radios carry no property name: each file and variable pair together stands for one type
  // value, which the helpers below translate. The boxes beside them edit a property of their own
  // and are named.
  LabelControls({{rbSourceFile, u"Load From File", nullptr},
                 {txtSourceFile, u"Load From File", u"SourceFile"},
                 {rbSourceVariable, u"Load From Variable", nullptr},
                 {cboSourceVariable, u"Load From Variable", u"SourceVariable"},
                 {chkFailOnErrors, u"Fail if any variables do not exist", u"FailOnVariableErrors"},
                 {chkIgnoreDollar, u"Ignore $(Variable) expressions", u"IgnoreDollarExpressions"},
                 {chkIgnorePercent, u"Ignore %Variable% expressions", u"IgnorePercentExpressions"},
                 {chkWriteBack, u"Write back to source", u"WriteBackToSource"},
                 {rbDestFile, u"Save To File", nullptr},
                 {txtDestFile, u"Save To File", u"DestFile"},
                 {rbDestVariable, u"Save To Variable", nullptr},
                 {cboDestVariable, u"Save To Variable", u"DestVariable"},
                 {chkWriteToLog, u"Write the replaced data to the log", u"WriteToLog"}});
  // This constructor checks no radio, so the source and destination boxes stay disabled until an
  // action is read or a radio is checked.
  UpdateControls();
}

// Each box needs its own radio checked; the destination side also needs writing back to be off.
void TReplaceVariablesFrame::UpdateControls() {
  txtSourceFile->SetEnabled(rbSourceFile->GetChecked());
  cboSourceVariable->SetEnabled(rbSourceVariable->GetChecked());
  // Writing back makes the source the destination, so the whole panel is switched off. Its radios
  // and texts are left as they are and reappear when the box is unchecked.
  DestinationPanelEnabled = !chkWriteBack->GetChecked();
  rbDestFile->SetEnabled(DestinationPanelEnabled);
  rbDestVariable->SetEnabled(DestinationPanelEnabled);
  txtDestFile->SetEnabled(DestinationPanelEnabled && rbDestFile->GetChecked());
  cboDestVariable->SetEnabled(DestinationPanelEnabled && rbDestVariable->GetChecked());
}

namespace {

// rfVariable is ordinal 0, rfFile 1; the radios are file first.
void ReadDataType(TCheckBox* file, TCheckBox* variable, TQLReplaceDataType type) {
  // Both radios are compared separately, so a type that is neither of the two leaves both
  // unchecked; WriteDataType relies on that.
  file->SetChecked(type == rfFile);
  variable->SetChecked(type == rfVariable);
}

// The file radio is asked first, then the variable. With neither checked the stored type is
// returned, so a value the radios cannot show passes through a read and a write unchanged.
TQLReplaceDataType WriteDataType(const TCheckBox* file, const TCheckBox* variable, TQLReplaceDataType stored) {
  return file->GetChecked() ? rfFile : variable->GetChecked() ? rfVariable : stored;
}

}  // namespace

// The source and destination pairs are loaded the same way. A variable name that is not offered
// turns into the empty entry, and the closing update needs the radios and chkWriteBack to be set
// already.
void TReplaceVariablesFrame::ReadActionData(const TQLReplaceVariablesAction& action) {
  ReadDataType(rbSourceFile, rbSourceVariable, action.GetSourceType());
  txtSourceFile->SetText(action.GetSourceFile());
  FillVariableList(*cboSourceVariable, Variables, action.GetSourceVariable());
  chkFailOnErrors->SetChecked(action.GetFailOnVariableErrors());
  chkIgnoreDollar->SetChecked(action.GetIgnoreDollarExpressions());
  chkIgnorePercent->SetChecked(action.GetIgnorePercentExpressions());
  chkWriteBack->SetChecked(action.GetWriteBackToSource());
  ReadDataType(rbDestFile, rbDestVariable, action.GetDestType());
  txtDestFile->SetText(action.GetDestFile());
  FillVariableList(*cboDestVariable, Variables, action.GetDestVariable());
  chkWriteToLog->SetChecked(action.GetWriteToLog());
  UpdateControls();
}

void TReplaceVariablesFrame::WriteActionData(TQLReplaceVariablesAction& action) const {
  // The type the action still holds is passed as the fallback, so it has to be fetched before the
  // setter replaces it, as the nested call does.
  action.SetSourceType(WriteDataType(rbSourceFile, rbSourceVariable, action.GetSourceType()));
  action.SetSourceFile(txtSourceFile->GetText());
  action.SetSourceVariable(cboSourceVariable->GetText());
  action.SetFailOnVariableErrors(chkFailOnErrors->GetChecked());
  action.SetIgnoreDollarExpressions(chkIgnoreDollar->GetChecked());
  action.SetIgnorePercentExpressions(chkIgnorePercent->GetChecked());
  action.SetWriteBackToSource(chkWriteBack->GetChecked());
  // Stored even when writing back to the source, which leaves the destination choice intact for
  // later.
  action.SetDestType(WriteDataType(rbDestFile, rbDestVariable, action.GetDestType()));
  action.SetDestFile(txtDestFile->GetText());
  action.SetDestVariable(cboDestVariable->GetText());
  action.SetWriteToLog(chkWriteToLog->GetChecked());
}

bool TReplaceVariablesFrame::BrowseSourceFile() {
  return BrowseForFile(*txtSourceFile, u"Select File", u"All Files (*.*)|*.*");
}

bool TReplaceVariablesFrame::BrowseDestFile() {
  return BrowseForFile(*txtDestFile, u"Select File", u"All Files (*.*)|*.*");
}

// ---- sort ----

TSortFrame::TSortFrame()
    : rbFile(Create<TCheckBox>(u"rbFile")),
      txtFileName(Create<TEdit>(u"txtFileName")),
      rbTextList(Create<TCheckBox>(u"rbTextList")),
      memText(Create<TEdit>(u"memText")),
      chkExpand(Create<TCheckBox>(u"chkExpand")),
      cboSortType(Create<TComboBox>(u"cboSortType")),
      rbAscending(Create<TCheckBox>(u"rbAscending")),
      rbDescending(Create<TCheckBox>(u"rbDescending")),
      cboOutVariable(Create<TComboBox>(u"cboOutVariable")) {
  rbTextList->SetChecked(true);
  rbAscending->SetChecked(true);
  // The position is used as the ordinal of TQLSortType when reading, writing and testing for
  // stRandom, so entries cannot be reordered alone.
  FillList(*cboSortType, {u"Natural sort", u"ASCII sort", u"ASCII case sensitive sort", u"Random"}, 0);
  // UseFile and Ascending are single flags edited by two radios each. The radio that stands for
  // true carries the name, and its opposite has none.
  LabelControls({{rbFile, u"File", u"UseFile"},
                 {rbTextList, u"Text list", nullptr},
                 {memText, u"Text list", u"SourceText"},
                 {chkExpand, u"Expand variables", u"ExpandVars"},
                 {rbAscending, u"Ascending", u"Ascending"},
                 {rbDescending, u"Descending", nullptr},
                 {cboOutVariable, u"Output variable", u"OutVariable"}});
  UpdateControls();
}

void TSortFrame::UpdateControls() {
  txtFileName->SetEnabled(rbFile->GetChecked());
  memText->SetEnabled(rbTextList->GetChecked());
  // A random order has no direction, so both direction radios are disabled for it. With nothing
  // selected the index is not that of stRandom, and they stay enabled.
  const bool ordered = cboSortType->GetItemIndex() != static_cast<int>(stRandom);
  rbAscending->SetEnabled(ordered);
  rbDescending->SetEnabled(ordered);
}

void TSortFrame::ReadActionData(const TQLSortAction& action) {
  // The text list comes first in this call so that the flag can serve as the index: false is 0,
  // the text list, and true is 1, the file.
  SelectRadio({rbTextList, rbFile}, action.GetUseFile() ? 1 : 0);
  txtFileName->SetText(action.GetFileName());
  memText->SetText(action.GetSourceText());
  chkExpand->SetChecked(action.GetExpandVars());
  cboSortType->SetItemIndex(static_cast<int>(action.GetSortType()));
  // Descending is listed first for the same reason: true gives 1, which checks rbAscending.
  SelectRadio({rbDescending, rbAscending}, action.GetAscending() ? 1 : 0);
  FillVariableList(*cboOutVariable, Variables, action.GetOutVariable());
  UpdateControls();
}

void TSortFrame::WriteActionData(TQLSortAction& action) const {
  action.SetUseFile(rbFile->GetChecked());
  action.SetFileName(txtFileName->GetText());
  action.SetSourceText(memText->GetText());
  action.SetExpandVars(chkExpand->GetChecked());
  // With no entry selected the index is negative and names no sort type, so the action keeps the
  // one it has.
  if (cboSortType->GetItemIndex() >= 0) action.SetSortType(static_cast<TQLSortType>(cboSortType->GetItemIndex()));
  // Asks the descending radio and negates it, so ascending is the result when neither is checked.
  action.SetAscending(!rbDescending->GetChecked());
  action.SetOutVariable(cboOutVariable->GetText());
}

bool TSortFrame::BrowseFileName() { return BrowseForFile(*txtFileName, u"Select File", kTextListFilter); }

// ---- get text at index ----

namespace {

// Fills the separator box of a new page only; ReadActionData replaces it with the action's own
// character.
constexpr Char kSeparatorBoxDefault = u',';

}  // namespace

TQLTextGetLineFrame::TQLTextGetLineFrame()
    : rbFile(Create<TCheckBox>(u"rbFile")),
      txtFileName(Create<TEdit>(u"txtFileName")),
      rbTextList(Create<TCheckBox>(u"rbTextList")),
      memText(Create<TEdit>(u"memText")),
      chkExpand(Create<TCheckBox>(u"chkExpand")),
      cboItem(Create<TComboBox>(u"cboItem")),
      spinIndex(Create<TSpinEdit>(u"spinIndex")),
      cboSeparator(Create<TComboBox>(u"cboSeparator")),
      txtSeparator(Create<TEdit>(u"txtSeparator")),
      cboOutVariable(Create<TComboBox>(u"cboOutVariable")) {
  rbTextList->SetChecked(true);
  // Position 1 has to be tlIndex and, in the separator list below, the last position tlsCustom:
  // UpdateControls compares the positions with these two to decide which extra box to show.
  FillList(*cboItem, {u"First", u"Index", u"Last"}, 0);
  // The range is set before a value arrives from an action, so the box already has its limits when
  // ReadActionData fills it.
  spinIndex->SetRange(0, 100);
  FillList(*cboSeparator, {u"CRLF", u"CR", u"LF", u"Tab", u"Custom"}, 0);
  txtSeparator->SetText(String(1, kSeparatorBoxDefault));
  LabelControls({{rbFile, u"File", u"UseFile"},
                 {rbTextList, u"Text list", nullptr},
                 {memText, u"Text list", u"SourceText"},
                 {chkExpand, u"Expand variables", u"ExpandVars"},
                 {cboItem, u"Item to get :", u"LineToGet"},
                 {cboSeparator, u"Seperator :", u"LineSepType"},
                 {cboOutVariable, u"Output variable", u"OutVariable"}});
  UpdateControls();
}

// The source boxes are disabled when not in use, but the index and the custom separator are hidden
// altogether, as they mean nothing for the other list entries.
void TQLTextGetLineFrame::UpdateControls() {
  txtFileName->SetEnabled(rbFile->GetChecked());
  memText->SetEnabled(rbTextList->GetChecked());
  spinIndex->SetVisible(cboItem->GetItemIndex() == static_cast<int>(tlIndex));
  txtSeparator->SetVisible(cboSeparator->GetItemIndex() == static_cast<int>(tlsCustom));
}

// The index and the separator character are loaded even when their boxes will be hidden, so
// choosing "Index" or "Custom" later shows the stored values. The update at the end needs both
// list positions.
void TQLTextGetLineFrame::ReadActionData(const TQLTextGetLineAction& action) {
  SelectRadio({rbTextList, rbFile}, action.GetUseFile() ? 1 : 0);
  txtFileName->SetText(action.GetFileName());
  memText->SetText(action.GetSourceText());
  chkExpand->SetChecked(action.GetExpandVars());
  cboItem->SetItemIndex(static_cast<int>(action.GetLineToGet()));
  spinIndex->SetValue(action.GetLineIndex());
  cboSeparator->SetItemIndex(static_cast<int>(action.GetLineSepType()));
  // Builds a text of exactly one character, since the action holds a single character and the box
  // a string.
  txtSeparator->SetText(String(1, action.GetCustomLineSepChar()));
  FillVariableList(*cboOutVariable, Variables, action.GetOutVariable());
  UpdateControls();
}

// Hidden and disabled boxes are written too; only choices that cannot be expressed leave the
// action's value alone.
void TQLTextGetLineFrame::WriteActionData(TQLTextGetLineAction& action) const {
  action.SetUseFile(rbFile->GetChecked());
  action.SetFileName(txtFileName->GetText());
  action.SetSourceText(memText->GetText());
  action.SetExpandVars(chkExpand->GetChecked());
  // Without a selection the index is below 0 and would be cast to a value outside the enumeration,
  // so the stored choice is kept. The separator type is guarded in the same way.
  if (cboItem->GetItemIndex() >= 0) action.SetLineToGet(static_cast<TQLLine>(cboItem->GetItemIndex()));
  action.SetLineIndex(spinIndex->GetValue());
  if (cboSeparator->GetItemIndex() >= 0) action.SetLineSepType(static_cast<TQLLineSep>(cboSeparator->GetItemIndex()));
  // Only the first character counts: "ab" stores 'a'. An empty box has no character to take, so
  // the stored one stays.
  if (!txtSeparator->GetText().empty()) action.SetCustomLineSepChar(txtSeparator->GetText()[0]);
  action.SetOutVariable(cboOutVariable->GetText());
}

bool TQLTextGetLineFrame::BrowseFileName() { return BrowseForFile(*txtFileName, u"Select File", kTextListFilter); }

}  // namespace ql::filepack
