// The DUnit, DUnitX, group-file iterator and Pascal Analyzer page models.
#include "packages/delphi/pages/DelphiToolPages.h"

#include "packages/delphi/pages/DelphiPages.h"

namespace ql::delphipack {

// The second argument names the parent, so the base is listed ahead of the two runner pages built
// on it. Both share its controls and its ReadActionData, UpdateControls and WriteActionData, so a
// change to any of these reaches both pages.
QL_DEFINE_CLASS(TDUnitFrameBase, TFrame) {}
QL_DEFINE_CLASS(TDUnitFrame, TDUnitFrameBase) {}
QL_DEFINE_CLASS(TDUnitXFrame, TDUnitFrameBase) {}
QL_DEFINE_CLASS(TBPGFileIteratorFrame, TFrame) {}
QL_DEFINE_CLASS(TPALActionFrame, TFrame) {}

namespace {

// The page creates the control under the given name, and the caption, property name and hint are
// then bound to it. The typed pointer is returned so that the constructors can set their members
// straight from the initialiser list. Nothing here frees the control.
template <class T>
T* Labelled(TFrame& page, const Char* name, const Char* caption, const String& property,
            const String& hint = String()) {
  T* control = page.Create<T>(name);
  LabelBoundAccel(control, caption, property, hint);
  return control;
}

// The stored name selected when listed, else `none`.
void SelectName(TComboBox& list, const TStringList& names, const String& stored, int none) {
  // The items are replaced before the index is set, so that the index applies to the new list. The
  // position is looked up in names but used in the list, so both must keep the same order.
  list.GetItems().Assign(names);
  const int index = names.IndexOf(stored);
  // IndexOf gives -1 for a name that isn't listed. With names A and B, a stored B selects 1, while
  // a stored C selects whatever the caller passed as none: -1 for no selection, 0 for the first
  // item.
  list.SetItemIndex(index >= 0 ? index : none);
}

}  // namespace

// ---- the test runner pages ----

TDUnitFrameBase::TDUnitFrameBase()
    : txtTestExecutable(Labelled<TEdit>(*this, u"txtTestExecutable", u"Test executable", u"TestExecutable",
                                        u"The test executable must be a console application that uses the XML test "
                                        u"runner unit")),
      txtReportFile(Labelled<TEdit>(*this, u"txtReportFile", u"Report file", u"XMLReportFile",
                                    u"The report file is passed to the test executable as its first command-line "
                                    u"parameter")),
      chkFailIfTestsFail(
          Labelled<TCheckBox>(*this, u"chkFailIfTestsFail", u"Fail action if tests fails", u"FailIfTestFailures")),
      cboPassed(Labelled<TComboBox>(*this, u"cboPassed", u"Store passed count in variable :", u"PassedVariableName")),
      cboFailed(Labelled<TComboBox>(*this, u"cboFailed", u"Store failed count in variable :", u"FailedVariableName")),
      cboTestTime(Labelled<TComboBox>(*this, u"cboTestTime", u"Store test time in variable :", u"TestTimeVariable")),
      cboLoggerType(Labelled<TComboBox>(*this, u"cboLoggerType", u"Logger Type :", u"XMLLoggerType",
                                        u"Logger Type : nunit or junit")),
      chkRegister(Labelled<TCheckBox>(*this, u"chkRegister", u"Register Test results with Halyard CI",
                                      u"HalyardRegisterResults")),
      chkCIFailIfTestsFail(Labelled<TCheckBox>(*this, u"chkCIFailIfTestsFail", u"Fail CI Action if tests fail",
                                               u"HalyardFailIfTestsFail")),
      chkCIFailIfTestsError(Labelled<TCheckBox>(*this, u"chkCIFailIfTestsError", u"Fail CI Action if tests error",
                                                u"HalyardFailIfTestsError")),
      chkQuiet(Labelled<TCheckBox>(*this, u"chkQuiet", u"Quiet", u"HalyardQuiet")),
      chkVerbose(Labelled<TCheckBox>(*this, u"chkVerbose", u"Verbose", u"HalyardVerbose")) {
  // ReadActionData finds the logger type by its text, so these spellings must match the values the
  // action stores; their order doesn't matter.
  for (const Char* item : {u"nunit", u"junit"}) cboLoggerType->GetItems().Add(item);
}

// Switches only the controls that depend on registering the results. Their values stay as they
// are, so clearing the box and ticking it again brings the earlier choices back.
void TDUnitFrameBase::UpdateControls() {
  const bool on = chkRegister->GetChecked();
  // The element type is spelled out because the list mixes check boxes with a combo box, and a
  // plain braced list of different pointer types would not compile.
  for (TControl* control : std::initializer_list<TControl*>{chkCIFailIfTestsFail, chkCIFailIfTestsError, chkQuiet,
                                                            chkVerbose, cboLoggerType})
    control->SetEnabled(on);
}

// Variables must be filled before this call, since the three variable lists are copied from it. A
// stored variable that is not among them leaves its list without a selection.
void TDUnitFrameBase::ReadActionData(const TDUnitBaseAction& action) {
  txtTestExecutable->SetText(action.GetTestExecutable());
  txtReportFile->SetText(action.GetXMLReportFile());
  chkFailIfTestsFail->SetChecked(action.GetFailIfTestFailures());
  SelectName(*cboPassed, Variables, action.GetPassedVariableName(), -1);
  SelectName(*cboFailed, Variables, action.GetFailedVariableName(), -1);
  SelectName(*cboTestTime, Variables, action.GetTestTimeVariable(), -1);
  // A logger type that isn't listed gives -1, which clears the selection; WriteActionData then
  // leaves the action's own value alone.
  cboLoggerType->SetItemIndex(cboLoggerType->GetItems().IndexOf(action.GetXMLLoggerType()));
  chkRegister->SetChecked(action.GetHalyardRegisterResults());
  chkCIFailIfTestsFail->SetChecked(action.GetHalyardFailIfTestsFail());
  chkCIFailIfTestsError->SetChecked(action.GetHalyardFailIfTestsError());
  chkQuiet->SetChecked(action.GetHalyardQuiet());
  chkVerbose->SetChecked(action.GetHalyardVerbose());
  // Has to come after chkRegister is set, because the enabled state is taken from that box.
  UpdateControls();
}

// Disabled controls are written as well, so the registration options survive in the action while
// registering is switched off.
void TDUnitFrameBase::WriteActionData(TDUnitBaseAction& action) const {
  action.SetTestExecutable(txtTestExecutable->GetText());
  action.SetXMLReportFile(txtReportFile->GetText());
  action.SetFailIfTestFailures(chkFailIfTestsFail->GetChecked());
  // Variables are stored by name and not by position, so a reordered variable list still finds the
  // right one on the next read.
  action.SetPassedVariableName(cboPassed->GetText());
  action.SetFailedVariableName(cboFailed->GetText());
  action.SetTestTimeVariable(cboTestTime->GetText());
  // Index -1 means that nothing is selected, and the logger type already in the action is kept.
  if (cboLoggerType->GetItemIndex() >= 0) action.SetXMLLoggerType(cboLoggerType->GetText());
  action.SetHalyardRegisterResults(chkRegister->GetChecked());
  action.SetHalyardFailIfTestsFail(chkCIFailIfTestsFail->GetChecked());
  action.SetHalyardFailIfTestsError(chkCIFailIfTestsError->GetChecked());
  action.SetHalyardQuiet(chkQuiet->GetChecked());
  action.SetHalyardVerbose(chkVerbose->GetChecked());
}

// ---- "Details" ----

TBPGFileIteratorFrame::TBPGFileIteratorFrame()
    : txtBPGFile(Labelled<TEdit>(*this, u"txtBPGFile", u"BPG file :", u"BPGFile")),
      cboVariable(Labelled<TComboBox>(*this, u"cboVariable", u"Variable :", u"Variable")) {}

void TBPGFileIteratorFrame::ReadActionData(TBPGFileIterator& action) {
  txtBPGFile->SetText(action.GetBPGFile());
  // Unlike the test runner pages, this falls back to the first variable when the stored one isn't
  // listed. An empty list has no item 0, so -1 is passed then.
  SelectName(*cboVariable, Variables, action.GetQLVariable(), Variables.Count() > 0 ? 0 : -1);
}

void TBPGFileIteratorFrame::WriteActionData(TBPGFileIterator& action) const {
  action.SetBPGFile(txtBPGFile->GetText());
  action.SetQLVariable(cboVariable->GetText());
}

// ---- "Command Options" ----

TPALActionFrame::TPALActionFrame()
    : txtProjectFile(Labelled<TEdit>(*this, u"txtProjectFile", u"Project/Source file :", u"ProjectFile")),
      cboCompiler(Labelled<TComboBox>(*this, u"cboCompiler", u"Target compiler :", u"Compiler")),
      cboReportFormat(Labelled<TComboBox>(*this, u"cboReportFormat", u"Report Format :", u"ReportFormat",
                                          u"Report Format : Default, Text, HTML or XML")),
      rbAll(Labelled<TCheckBox>(*this, u"rbAll", u"All files", u"ParseFiles",
                                u"Parse files : All files (poAll), Main file & used units (poUsed) or Main file only "
                                u"(poMain)")),
      rbUsed(Labelled<TCheckBox>(*this, u"rbUsed", u"Main file && used units", String())),
      rbMain(Labelled<TCheckBox>(*this, u"rbMain", u"Main file only", String())),
      chkIncludeForms(Labelled<TCheckBox>(*this, u"chkIncludeForms", u"Include DFM files :", u"IncludeFormFiles")),
      chkQuiet(Labelled<TCheckBox>(*this, u"chkQuiet", u"Quiet mode :", u"Quiet")),
      txtConditionals(Labelled<TEdit>(*this, u"txtConditionals", u"Conditionals :", u"Conditionals")),
      txtLimitsFile(Labelled<TEdit>(*this, u"txtLimitsFile", u"Limits file :", u"LimitsFile")),
      txtReportRoot(Labelled<TEdit>(*this, u"txtReportRoot", u"Reports folder :", u"ReportRoot")),
      txtSearchFolders(Labelled<TEdit>(*this, u"txtSearchFolders", u"Search folders :", u"SearchFolders")),
      txtExcludeFolders(Labelled<TEdit>(*this, u"txtExcludeFolders", u"Exclude folders :", u"ExcludeFolders")) {
  // The order must follow the values of TPALReportFormat, because the item index is cast to and
  // from that type. Picking HTML, index 2, stores the format whose value is 2.
  for (const Char* item : {u"Default", u"Text", u"HTML", u"XML"}) cboReportFormat->GetItems().Add(item);
}

void TPALActionFrame::ReadActionData(const TQLPALAction& action) {
  // The list is rebuilt on each read; without the clearing, a second read would append every
  // compiler again.
  cboCompiler->GetItems().Clear();
  // Item i has to be the compiler with enum value i, since the index is cast both ways.
  for (int i = 0; i < kPALCompilerCount; ++i) cboCompiler->GetItems().Add(PalCompilerDisplayName(i));
  txtProjectFile->SetText(action.GetProjectFile());
  cboCompiler->SetItemIndex(static_cast<int>(action.GetCompiler()));
  // The three boxes work as one choice: each is compared with the same value, so setting one
  // clears the other two.
  rbAll->SetChecked(action.GetParseFiles() == poAll);
  rbUsed->SetChecked(action.GetParseFiles() == poUsed);
  rbMain->SetChecked(action.GetParseFiles() == poMain);
  chkIncludeForms->SetChecked(action.GetIncludeFormFiles());
  chkQuiet->SetChecked(action.GetQuiet());
  txtConditionals->SetText(action.GetConditionals());
  txtLimitsFile->SetText(action.GetLimitsFile());
  txtReportRoot->SetText(action.GetReportRoot());
  cboReportFormat->SetItemIndex(static_cast<int>(action.GetReportFormat()));
  txtSearchFolders->SetText(action.GetSearchFolders());
  txtExcludeFolders->SetText(action.GetExcludeFolders());
}

void TPALActionFrame::WriteActionData(TQLPALAction& action) const {
  action.SetProjectFile(txtProjectFile->GetText());
  // With no selection the index is -1, which must not be cast to a compiler version, so the action
  // keeps its current one.
  if (cboCompiler->GetItemIndex() >= 0)
    action.SetCompiler(static_cast<TPALCompilerVersion>(cboCompiler->GetItemIndex()));
  // rbUsed is tested first and wins if rbMain is ticked too. rbAll is not consulted: poAll is the
  // result whenever neither of the others is ticked.
  action.SetParseFiles(rbUsed->GetChecked() ? poUsed : rbMain->GetChecked() ? poMain : poAll);
  action.SetIncludeFormFiles(chkIncludeForms->GetChecked());
  action.SetQuiet(chkQuiet->GetChecked());
  action.SetConditionals(txtConditionals->GetText());
  action.SetLimitsFile(txtLimitsFile->GetText());
  action.SetReportRoot(txtReportRoot->GetText());
  // The same guard as for the compiler: without a selected format the action's value stays.
  if (cboReportFormat->GetItemIndex() >= 0)
    action.SetReportFormat(static_cast<TPALReportFormat>(cboReportFormat->GetItemIndex()));
  action.SetSearchFolders(txtSearchFolders->GetText());
  action.SetExcludeFolders(txtExcludeFolders->GetText());
}

}  // namespace ql::delphipack
