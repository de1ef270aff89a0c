// The pages over the compile action's option set: compiler with the warnings model, linker,
// directories and C++Builder output.
#include "base/Exception.h"
#include "packages/delphi/options/DelphiOptions.h"
#include "packages/delphi/pages/DelphiPages.h"
#include "packages/delphi/versions/NamespacePrefix.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/ShellFolders.h"

namespace ql::delphipack {

// The four pages share one cycle: ReadActionData fills the controls from the action, the change
// handlers re-apply version and platform rules, and WriteActionData copies the controls back.
// LoadSettingsFromProject fills the controls from another option set without touching the action,
// so loaded project settings reach the action when WriteActionData runs.
QL_DEFINE_CLASS(TDelphiCompilerFrame, TQLDelphiEditFrame) {}
QL_DEFINE_CLASS(TDelphiLinkerFrame, TQLDelphiEditFrame) {}
QL_DEFINE_CLASS(TDelphiDirFrame, TQLDelphiEditFrame) {}
QL_DEFINE_CLASS(TCBuilderOutputFrame, TQLDelphiEditFrame) {}

namespace {

// The index is the stored digit, so the order of the three texts must not change.
const Char* const kTriState[] = {u"False", u"True", u"Error"};

// Works on the last two characters of a definition value, bar included. Text that is none of the
// three marks comes back as it is and becomes the row's default.
String TriStateText(StringView digits) {
  if (digits == u"|0") return kTriState[0];
  if (digits == u"|1") return kTriState[1];
  if (digits == u"|2") return kTriState[2];
  return String(digits);
}

// Reverse of TriStateText without the bar, ignoring case. Text that is neither True nor Error
// counts as 0.
Char TriStateDigit(StringView text) {
  if (SameText(text, kTriState[1])) return u'1';
  if (SameText(text, kTriState[2])) return u'2';
  return u'0';
}

}  // namespace

// ---- warnings ----

String WarningsDefinitionFile() { return win::GetExecutableFolder() + u"/DelphiCompilerWarnings.txt"; }

// Keeps its own copy of the definitions so that Defaults can rebuild the rows later. Earlier row
// values are lost.
void TCompilerWarningsModel::LoadDefinitions(const TStringList& definitions) {
  FDefinitions.Assign(definitions);
  Defaults();
}

// Rebuilds the rows from the definitions, which drops earlier edits. A line such as X_NAME=Some
// text|1 becomes a row named X_NAME with the text Some text, and both its value and its default
// are True.
void TCompilerWarningsModel::Defaults() {
  Rows.clear();
  for (int i = 0; i < FDefinitions.Count(); ++i) {
    const String name = FDefinitions.Names(i);
    if (name.empty()) continue;
    const String value = FDefinitions.ValueFromIndex(i);
    // The mark is the last two characters: for Some text|1, eleven characters long, cut is 9. A
    // value shorter than two characters gives cut 0, so it goes whole into the default and the
    // descriptive text is empty.
    const size_t cut = value.size() >= 2 ? value.size() - 2 : 0;
    const String def = TriStateText(StringView(value).substr(cut));
    Rows.push_back({name, value.substr(0, cut), def, def});
  }
}

// Overlays stored name=digit lines on the rows. Rows without a line keep their present value, so
// Defaults has to run first if the result should depend on the settings alone. Names without a row
// are ignored, and if a name occurs twice the later line decides.
void TCompilerWarningsModel::ApplySettings(const TStringList& settings) {
  for (int i = 0; i < settings.Count(); ++i) {
    const String name = settings.Names(i);
    for (TRow& row : Rows)
      if (SameText(row.Name, name)) {
        // Text that is not a number reads as 0 and becomes False, while a number outside 0 to 2,
        // such as 3, leaves the row alone. The range check also keeps the index inside kTriState.
        const int digit = StrToIntDef(settings.ValueFromIndex(i), 0);
        if (digit >= 0 && digit <= 2) row.Value = kTriState[digit];
        break;
      }
  }
}

// Compares the shown texts without regard to case, not the digits that Settings compares.
bool TCompilerWarningsModel::IsChanged(const TRow& row) const { return !SameText(row.Value, row.Default); }

// Stores differences from the defaults: a row changed from True to Error yields NAME=2, and an
// untouched model yields an empty list. ApplySettings over fresh defaults brings the changed
// values back.
TStringList TCompilerWarningsModel::Settings() const {
  TStringList lines;
  for (const TRow& row : Rows) {
    const Char digit = TriStateDigit(row.Value);
    if (digit != TriStateDigit(row.Default)) lines.Add(row.Name + u"=" + String(1, digit));
  }
  return lines;
}

// ---- compiler page ----

namespace {

// The boxes of the page by option-set property, in the order of the page.
#define QL_COMPILER_BOXES(X)                                                                                          \
  X(Optimisation)                                                                                                     \
  X(StringChecks)                                                                                                     \
  X(StackFrames)                                                                                                      \
  X(SafeDivide)                                                                                                       \
  X(VarStringChecks)                                                                                                  \
  X(BoolEval)                                                                                                         \
  X(ExtendedSyntax)                                                                                                   \
  X(TypedPointers)                                                                                                    \
  X(OpenStrings)                                                                                                      \
  X(HugeStrings)                                                                                                      \
  X(AssignableConst) X(RangeChecking) X(IOChecking) X(OverflowChecking) X(DebugInfo) X(LocalSymbols) X(ReferenceInfo) \
      X(DefinitionsOnly) X(Assertions) X(UseDebugDCU) X(ShowHints) X(ShowWarnings) X(GenerateDocumentation)

// Decides which control edits the record alignment: ordinals 0 to 2 and 5 to 7 get the check box,
// others, such as 3, 4 or 8, get the list with the exact sizes.
bool UsesAlignCheckBox(TCompilerVersion version) {
  const int ord = Ord(version);
  return ord <= 2 || (ord >= 5 && ord <= 7);
}

}  // namespace

// Creates the special controls as members and the plain option boxes from QL_COMPILER_BOXES. A
// missing definitions file makes the constructor throw, so there is no page without warning
// definitions.
TDelphiCompilerFrame::TDelphiCompilerFrame(const String& definitionsFile)
    : chkAlignedFields(Create<TCheckBox>(u"chkAlignedFields")),
      cboFieldAlign(Create<TComboBox>(u"cboFieldAlign")),
      cboInlining(Create<TComboBox>(u"cboInlining")),
      chkHintsAsError(Create<TCheckBox>(u"chkHintsAsError")),
      chkWarningsAsError(Create<TCheckBox>(u"chkWarningsAsError")),
      chkImplicitImport(Create<TCheckBox>(u"chkImplicitImport")),
      chkKeepCFG(Create<TCheckBox>(u"chkKeepCFG")),
      btnWarnings(Create<TControl>(u"btnWarnings")) {
  if (!winfiles::FileExists(ToUtf8(definitionsFile))) throw Exception(u"Cannot open file \"" + definitionsFile + u"\"");
  WarningDefinitions.LoadFromFile(definitionsFile);
// Creates one check box per listed property: Optimisation becomes chkOptimisation, stored under
// the key Optimisation. The same list drives ReadOptions and WriteActionData, so a name added to
// it needs both a Get and a Set method on IDelphiCompilerOptions.
#define QL_BOX(Name) FBoxes.emplace_back(u## #Name, Create<TCheckBox>(u"chk" u## #Name));
  QL_COMPILER_BOXES(QL_BOX)
#undef QL_BOX
  for (const Char* item : {u"1", u"2", u"4", u"8", u"16"}) cboFieldAlign->GetItems().Add(item);
  // List positions are cast to TQLInlining and back, so this order has to follow that enum. The
  // alignment list above depends on TFieldAlign in the same way.
  for (const Char* item : {u"On", u"Off", u"Auto"}) cboInlining->GetItems().Add(item);
  // The first text of a pair is both the key for Box and the property name of the label. It must
  // be spelled as in QL_COMPILER_BOXES, since Box returns null for an unknown name.
  const std::pair<const Char*, const Char*> boxes[] = {{u"Optimisation", u"&Optimization"},
                                                       {u"StringChecks", u"String checks"},
                                                       {u"StackFrames", u"Stac&k frames"},
                                                       {u"SafeDivide", u"Pentiu&m-safe FDIV"},
                                                       {u"VarStringChecks", u"Strict &var-strings"},
                                                       {u"BoolEval", u"Complete &boolean eval"},
                                                       {u"ExtendedSyntax", u"E&xtended syntax"},
                                                       {u"TypedPointers", u"&Typed @ operator"},
                                                       {u"OpenStrings", u"Open &parameters"},
                                                       {u"HugeStrings", u"Huge &strings"},
                                                       {u"AssignableConst", u"Assignabl&e typed constants"},
                                                       {u"RangeChecking", u"&Range checking"},
                                                       {u"IOChecking", u"&I/O checking"},
                                                       {u"OverflowChecking", u"Overflow checking (&Q)"},
                                                       {u"DebugInfo", u"&Debug information"},
                                                       {u"LocalSymbols", u"&Local symbols"},
                                                       {u"ReferenceInfo", u"Reference info (&Y)"},
                                                       {u"DefinitionsOnly", u"De&finitions only"},
                                                       {u"Assertions", u"Assertions (&C)"},
                                                       {u"UseDebugDCU", u"&Use debug DCUs"},
                                                       {u"ShowHints", u"Show hi&nts"},
                                                       {u"ShowWarnings", u"Show &warnings"}};
  for (const auto& [property, caption] : boxes) LabelBoundAccel(Box(property), caption, property);
  // Kept in the option set only: the action has no property of that name to bind it to.
  Box(u"GenerateDocumentation")->SetCaption(u"Generate documentation");
  LabelBoundAccel(chkAlignedFields, u"&Aligned record fields", u"AlignFields");
  // This box and the next three belong to the action itself, not to its option set, which is why
  // they are missing from QL_COMPILER_BOXES and from ReadOptions.
  LabelBoundAccel(chkHintsAsError, u"Treat hints as errors", u"HintsAsError");
  LabelBoundAccel(chkWarningsAsError, u"Treat warnings as errors", u"WarningsAsError");
  LabelBoundAccel(chkImplicitImport, u"Allow implicit unit import", u"AllowImplicitImport");
  LabelBoundAccel(chkKeepCFG, u"&Keep generated .cfg File", u"KeepCFG");
}

// Linear search with an exact, case-sensitive match. The callers here use the result without a
// null test, so they have to pass names from QL_COMPILER_BOXES.
TCheckBox* TDelphiCompilerFrame::Box(StringView property) const {
  for (const auto& [name, box] : FBoxes)
    if (name == property) return box;
  return nullptr;
}

// Serves both the action and a project file, and so covers just what lives in the option set. It
// ends in DoUpdateState because the boxes just filled decide what is enabled.
void TDelphiCompilerFrame::ReadOptions(IDelphiCompilerOptions& options) {
#define QL_BOX(Name) Box(u## #Name)->SetChecked(options.Get##Name());
  QL_COMPILER_BOXES(QL_BOX)
#undef QL_BOX
  const TFieldAlign align = options.GetRecordFieldAlign();
  // The check box can tell fa1 from the rest and no more; a tick is written back as fa8. The list
  // holds the exact value. Both are filled because a later version change may swap which one is
  // visible.
  chkAlignedFields->SetChecked(align != fa1);
  cboFieldAlign->SetItemIndex(static_cast<int>(align));
  cboInlining->SetItemIndex(static_cast<int>(options.GetInlining()));
  // The warning settings are held as lines, not in controls, and WriteActionData hands them back
  // from here.
  WarningSettings.Assign(options.GetCompilerWarnings());
  DoUpdateState();
}

// The version must be stored first, since ReadOptions finishes with DoUpdateState, which picks the
// alignment control by FVersion.
void TDelphiCompilerFrame::ReadActionData(const TCustomDelphiCompilerAction& action) {
  FVersion = action.GetDelphiVersion();
  ReadOptions(action.Options());
  chkHintsAsError->SetChecked(action.GetHintsAsError());
  chkWarningsAsError->SetChecked(action.GetWarningsAsError());
  chkImplicitImport->SetChecked(action.GetAllowImplicitImport());
  chkKeepCFG->SetChecked(action.GetKeepCFG());
}

// Leaves the version and the four boxes of the action as they are, because ReadOptions does not
// touch them.
void TDelphiCompilerFrame::LoadSettingsFromProject(const String&, IDelphiCompilerOptions& settings) {
  ReadOptions(settings);
}

void TDelphiCompilerFrame::WriteActionData(TCustomDelphiCompilerAction& action) const {
  IDelphiCompilerOptions& options = action.Options();
// Mirrors the getter macro in ReadOptions: ShowHints turns into options.SetShowHints with the tick
// of chkShowHints.
#define QL_BOX(Name) options.Set##Name(Box(u## #Name)->GetChecked());
  QL_COMPILER_BOXES(QL_BOX)
#undef QL_BOX
  // The visible control decides.
  if (chkAlignedFields->GetVisible())
    options.SetRecordFieldAlign(chkAlignedFields->GetChecked() ? fa8 : fa1);
  else if (cboFieldAlign->GetItemIndex() >= 0)
    options.SetRecordFieldAlign(static_cast<TFieldAlign>(cboFieldAlign->GetItemIndex()));
  // An index of -1 means that nothing is selected. Skipping it leaves the option at its former
  // value instead of casting -1 to the enum.
  if (cboInlining->GetItemIndex() >= 0) options.SetInlining(static_cast<TQLInlining>(cboInlining->GetItemIndex()));
  options.SetCompilerWarnings(WarningSettings);
  action.SetHintsAsError(chkHintsAsError->GetChecked());
  action.SetWarningsAsError(chkWarningsAsError->GetChecked());
  action.SetAllowImplicitImport(chkImplicitImport->GetChecked());
  action.SetKeepCFG(chkKeepCFG->GetChecked());
}

// Platform, reload flag and configuration have no bearing on this page; the version alone decides.
void TDelphiCompilerFrame::DelphiVersionChange(TCompilerVersion version, TPlatform, bool, const String&) {
  FVersion = version;
  DoUpdateState();
}

void TDelphiCompilerFrame::DoUpdateState() {
  // Visibility is settled ahead of the early return because WriteActionData goes by it even while
  // the page is disabled.
  const bool check = UsesAlignCheckBox(FVersion);
  chkAlignedFields->SetVisible(check);
  cboFieldAlign->SetVisible(!check);
  const int ord = Ord(FVersion);
  // Enabling controls here would undo the lock set by SettingsSourceChanged, which calls this
  // method again once the lock is lifted.
  if (IsDisabledByProject()) return;
  // Definitions only can be edited while reference info is ticked. Greying the box does not clear
  // its tick.
  Box(u"DefinitionsOnly")->SetEnabled(Box(u"ReferenceInfo")->GetChecked());
  // The warnings button is open for ordinal 4 and from 10 on; for 5 to 9 it is greyed.
  btnWarnings->SetEnabled(ord == 4 || ord >= 10);
}

// ---- linker page ----

String SizeText(uint32_t value) { return u"$" + IntToHex(value, 8); }

// Reads the form SizeText writes, a dollar sign and hex digits, as well as plain decimals.
// $00400000 gives 4194304, while -1 and $100000000 are refused as outside 32 bits. On failure
// value is left untouched, so callers may use it after a true result only.
bool TrySizeValue(const String& text, uint32_t& value) {
  int64_t parsed;
  // Parsing into 64 bits lets values above $7FFFFFFF through and shows an overflow of 32 bits
  // before the cast could cut it off.
  if (!TryStrToInt64(Trim(text), parsed) || parsed < 0 || parsed > 0xFFFFFFFFll) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

// The four map file boxes act as one choice whose index is the stored Mapfile value, so their
// order in rbMap is part of the data.
TDelphiLinkerFrame::TDelphiLinkerFrame()
    : rbMap{Create<TCheckBox>(u"rbMapOff"), Create<TCheckBox>(u"rbMapSegments"), Create<TCheckBox>(u"rbMapPublics"),
            Create<TCheckBox>(u"rbMapDetailed")},
      chkTD32(Create<TCheckBox>(u"chkTD32")),
      chkConsole(Create<TCheckBox>(u"chkConsole")),
      chkRemote(Create<TCheckBox>(u"chkRemote")),
      chkExternalTD32(Create<TCheckBox>(u"chkExternalTD32")),
      txtMinStack(Create<TEdit>(u"txtMinStack")),
      txtMaxStack(Create<TEdit>(u"txtMaxStack")),
      txtImageBase(Create<TEdit>(u"txtImageBase")),
      txtDescription(Create<TEdit>(u"txtDescription")) {
  // The first box carries the property name and the hint for the whole group; the other three get
  // captions.
  LabelBoundAccel(rbMap[0], u"O&ff", u"Mapfile", u"Map file: Off (0), Segments (1), Publics (2) or Detailed (3)");
  const Char* const maps[] = {u"&Segments", u"&Publics", u"&Detailed"};
  // The captions start at the second choice, hence i + 1: maps[0], Segments, belongs to rbMap[1].
  for (size_t i = 0; i < std::size(maps); ++i) LabelBoundAccel(rbMap[i + 1], maps[i], String());
  LabelBoundAccel(chkTD32, u"Include &TD32 debug info", u"IncludeTD32");
  LabelBoundAccel(chkConsole, u"Generate &console application", u"ConsoleApp");
  LabelBoundAccel(chkRemote, u"Include &remote debug symbols", u"IncludeRemoteSymbols");
  LabelBoundAccel(chkExternalTD32, u"Place in separate TDS file.", String());
  LabelBoundAccel(txtMinStack, u"Mi&n stack size:", u"MinStackSize");
  LabelBoundAccel(txtMaxStack, u"Ma&x stacksize:", u"MaxStackSize");
  LabelBoundAccel(txtImageBase, u"&Image base:", u"ImageBase");
  LabelBoundAccel(txtDescription, u"&EXE description:", u"ExeDescription");
}

void TDelphiLinkerFrame::ReadOptions(IDelphiCompilerOptions& options) {
  // Ticks the box whose index equals the stored value. A value outside 0 to 3 ticks none, and
  // WriteActionData then leaves the option alone.
  for (int i = 0; i < 4; ++i) rbMap[i]->SetChecked(options.GetMapfile() == i);
  chkTD32->SetChecked(options.GetIncludeTD32());
  chkConsole->SetChecked(options.GetConsoleApp());
  chkRemote->SetChecked(options.GetIncludeRemoteSymbols());
  chkExternalTD32->SetChecked(options.GetExternalTD32());
  // Sizes are shown with eight hex digits, so 16384 appears as $00004000.
  txtMinStack->SetText(SizeText(options.GetMinStackSize()));
  txtMaxStack->SetText(SizeText(options.GetMaxStackSize()));
  txtImageBase->SetText(SizeText(options.GetImageBase()));
  txtDescription->SetText(options.GetExeDescription());
}

// Unlike on the compiler page, ReadOptions does not refresh the state here, so DoUpdateState is
// called separately.
void TDelphiLinkerFrame::ReadActionData(const TCustomDelphiCompilerAction& action) {
  FVersion = action.GetDelphiVersion();
  ReadOptions(action.Options());
  DoUpdateState();
}

// Needs no state refresh: what this page enables depends on the version, not on the loaded values.
void TDelphiLinkerFrame::LoadSettingsFromProject(const String&, IDelphiCompilerOptions& settings) {
  ReadOptions(settings);
}

// A size that does not parse is skipped and the option keeps its old number. This method reports
// nothing; the messages come from Validate.
void TDelphiLinkerFrame::WriteActionData(TCustomDelphiCompilerAction& action) const {
  IDelphiCompilerOptions& options = action.Options();
  // Should more than one box be ticked, the highest index wins.
  for (int i = 0; i < 4; ++i)
    if (rbMap[i]->GetChecked()) options.SetMapfile(i);
  options.SetIncludeTD32(chkTD32->GetChecked());
  options.SetConsoleApp(chkConsole->GetChecked());
  options.SetIncludeRemoteSymbols(chkRemote->GetChecked());
  options.SetExternalTD32(chkExternalTD32->GetChecked());
  uint32_t value;
  if (TrySizeValue(txtMinStack->GetText(), value)) options.SetMinStackSize(value);
  if (TrySizeValue(txtMaxStack->GetText(), value)) options.SetMaxStackSize(value);
  if (TrySizeValue(txtImageBase->GetText(), value)) options.SetImageBase(value);
  options.SetExeDescription(txtDescription->GetText());
}

// Uses the same parser as WriteActionData, so a number that passes here is also one that gets
// stored. An empty list means that the three numbers are valid.
std::vector<String> TDelphiLinkerFrame::Validate() const {
  std::vector<String> errors;
  uint32_t value;
  if (!TrySizeValue(txtMinStack->GetText(), value))
    errors.push_back(u"Invalid integer value for Stack Size: " + txtMinStack->GetText());
  if (!TrySizeValue(txtMaxStack->GetText(), value))
    errors.push_back(u"Invalid integer value for Max Stack Size: " + txtMaxStack->GetText());
  if (!TrySizeValue(txtImageBase->GetText(), value))
    errors.push_back(u"Invalid integer value for Image Base: " + txtImageBase->GetText());
  return errors;
}

void TDelphiLinkerFrame::DelphiVersionChange(TCompilerVersion version, TPlatform, bool, const String&) {
  FVersion = version;
  DoUpdateState();
}

// The box for a separate TDS file opens from ordinal 15 on. Its tick is kept while it is greyed.
void TDelphiLinkerFrame::DoUpdateState() {
  if (!IsDisabledByProject()) chkExternalTD32->SetEnabled(Ord(FVersion) > 14);
}

// ---- directories page ----

namespace {

// UseRegistryForLibraryPath picks the source. A failed lookup comes back as an empty path, so
// callers need no handler of their own.
String GlobalLibraryPath(TCompilerVersion version, TPlatform platform) {
  try {
    return UseRegistryForLibraryPath() ? GetLibraryPathFromRegistry(version, platform)
                                       : GetDelphiLibraryPath(version, platform);
  } catch (const std::exception&) {
    return String();  // a release without that platform has no path
  }
}

}  // namespace

TDelphiDirFrame::TDelphiDirFrame()
    : txtOutput(Create<TEdit>(u"txtOutput")),
      txtUnitOutput(Create<TEdit>(u"txtUnitOutput")),
      txtBPLOutput(Create<TEdit>(u"txtBPLOutput")),
      txtDCPOutput(Create<TEdit>(u"txtDCPOutput")),
      txtSearchPath(Create<TEdit>(u"txtSearchPath")),
      txtLibraryPath(Create<TEdit>(u"txtLibraryPath")),
      txtConditionals(Create<TEdit>(u"txtConditionals")),
      txtUnitAliases(Create<TEdit>(u"txtUnitAliases")),
      txtNamespaces(Create<TEdit>(u"txtNamespaces")),
      txtDefaultNamespace(Create<TEdit>(u"txtDefaultNamespace")),
      chkDOFSearchPath(Create<TCheckBox>(u"chkDOFSearchPath")),
      chkGlobalLibraryPath(Create<TCheckBox>(u"chkGlobalLibraryPath")),
      chkDOFConditionals(Create<TCheckBox>(u"chkDOFConditionals")),
      cboFramework(Create<TComboBox>(u"cboFramework")) {
  // Positions are cast to TFrameWorkType and back, and DelphiPlatformChange compares the index
  // with VCL and FMX, so the order has to match that enum.
  for (const Char* item : {u"None", u"VCL", u"FMX"}) cboFramework->GetItems().Add(item);
  LabelBoundAccel(txtOutput, u"&Output directory :", u"OutputDir");
  LabelBoundAccel(txtUnitOutput, u"&Unit output directory :", u"UnitOutputDir");
  LabelBoundAccel(txtBPLOutput, u"&BPL output directory :", u"BPLOutputDir");
  LabelBoundAccel(txtDCPOutput, u"DC&P output directory :", u"DCPOutputDir");
  LabelBoundAccel(txtSearchPath, u"&Search path :", u"SearchPath");
  LabelBoundAccel(chkDOFSearchPath, u"Always use search path from project settings File", u"AlwaysUseDOFSearchPath");
  LabelBoundAccel(txtLibraryPath, u"Library path :", u"LibraryPath");
  LabelBoundAccel(chkGlobalLibraryPath, u"Use global delphi library path", u"AlwaysUseDelphiLibraryPath");
  LabelBoundAccel(txtConditionals, u"&Conditional defines :", u"Conditionals");
  LabelBoundAccel(chkDOFConditionals, u"Use conditionals from project settings file", u"AlwaysUseConditionalsFromDOF");
  LabelBoundAccel(txtUnitAliases, u"Unit &aliases :", u"UnitAliases");
  LabelBoundAccel(txtNamespaces, u"Namespace prefixes :", u"NamspacePrefixes");
  LabelBoundAccel(txtDefaultNamespace, u"Default namespace :", String());
  LabelBoundAccel(cboFramework, u"Framework :", u"FrameWorkType", u"Framework : None, VCL, FMX");
}

// Leaves out the library path and its box, which ReadActionData fills by itself.
void TDelphiDirFrame::ReadPaths(IDelphiCompilerOptions& options) {
  txtOutput->SetText(options.GetOutputDir());
  txtUnitOutput->SetText(options.GetUnitOutputDir());
  txtBPLOutput->SetText(options.GetBPLOutputDir());
  txtDCPOutput->SetText(options.GetDCPOutputDir());
  txtSearchPath->SetText(options.GetSearchPath());
  chkDOFSearchPath->SetChecked(options.GetAlwaysUseDOFSearchPath());
  txtConditionals->SetText(options.GetConditionals());
  chkDOFConditionals->SetChecked(options.GetAlwaysUseConditionalsFromDOF());
  txtUnitAliases->SetText(options.GetUnitAliases());
  txtNamespaces->SetText(options.GetNamespacePrefix());
  txtDefaultNamespace->SetText(options.GetDefaultNamespace());
  cboFramework->SetItemIndex(static_cast<int>(options.GetFrameworkType()));
}

void TDelphiDirFrame::ReadActionData(const TCustomDelphiCompilerAction& action) {
  // While this is set ChangeFramework returns at once, so selecting the stored framework cannot
  // replace the stored namespace prefixes.
  FLoading = true;
  FVersion = action.GetDelphiVersion();
  FPlatform = action.GetPlatform();
  ReadPaths(action.Options());
  txtLibraryPath->SetText(action.Options().GetLibraryPath());
  chkGlobalLibraryPath->SetChecked(action.Options().GetAlwaysUseDelphiLibraryPath());
  FLoading = false;
  DoUpdateState();
}

void TDelphiDirFrame::LoadSettingsFromProject(const String&, IDelphiCompilerOptions& settings) {
  FLoading = true;
  ReadPaths(settings);  // the library path and its box stay the user's
  FLoading = false;
  // Loading may have changed the two boxes that grey the search path and the conditionals.
  DoUpdateState();
}

// Greyed fields are written too, so their texts are kept along with the box that greys them.
void TDelphiDirFrame::WriteActionData(TCustomDelphiCompilerAction& action) const {
  IDelphiCompilerOptions& options = action.Options();
  options.SetOutputDir(txtOutput->GetText());
  options.SetUnitOutputDir(txtUnitOutput->GetText());
  options.SetBPLOutputDir(txtBPLOutput->GetText());
  options.SetDCPOutputDir(txtDCPOutput->GetText());
  options.SetSearchPath(txtSearchPath->GetText());
  options.SetAlwaysUseDOFSearchPath(chkDOFSearchPath->GetChecked());
  options.SetLibraryPath(txtLibraryPath->GetText());
  options.SetAlwaysUseDelphiLibraryPath(chkGlobalLibraryPath->GetChecked());
  options.SetConditionals(txtConditionals->GetText());
  options.SetAlwaysUseConditionalsFromDOF(chkDOFConditionals->GetChecked());
  options.SetUnitAliases(txtUnitAliases->GetText());
  options.SetNamespacePrefix(txtNamespaces->GetText());
  options.SetDefaultNameSpace(txtDefaultNamespace->GetText());
  if (cboFramework->GetItemIndex() >= 0)
    options.SetFrameWorkType(static_cast<TFrameWorkType>(cboFramework->GetItemIndex()));
}

// Moves the library path to the new version or platform if it is still the old default. FVersion
// and FPlatform must already hold the new values; the old ones come as parameters. A path the user
// has edited differs from the old default and stays.
void TDelphiDirFrame::SwapLibraryPath(TCompilerVersion oldVersion, TPlatform oldPlatform) {
  const String previous = GlobalLibraryPath(oldVersion, oldPlatform);
  const String current = txtLibraryPath->GetText();
  // An empty box counts as unedited as well. If the new choice has no path the box ends up empty,
  // and a later swap can fill it again.
  if (current.empty() || SameText(current, previous)) txtLibraryPath->SetText(GlobalLibraryPath(FVersion, FPlatform));
}

// Unlike SwapLibraryPath, this replaces the user's text without comparing it first.
void TDelphiDirFrame::ReloadLibraryPath() { txtLibraryPath->SetText(GlobalLibraryPath(FVersion, FPlatform)); }

void TDelphiDirFrame::DelphiVersionChange(TCompilerVersion version, TPlatform platform, bool mustReload,
                                          const String&) {
  // Saved before FVersion is overwritten, since the swap needs the old version to recognise its
  // default path.
  const TCompilerVersion old = FVersion;
  FVersion = version;
  FPlatform = platform;
  if (mustReload) SwapLibraryPath(old, platform);
  // The framework list is shown from XE2 on, and the prefixes are then recomputed. For older
  // versions the prefix text stays as it is.
  const bool frameworks = Ord(version) >= Ord(TCompilerVersion::DelphiXE2);
  cboFramework->SetVisible(frameworks);
  if (frameworks) ChangeFramework();
}

// The order matters: the platform is stored first, then the framework is fitted to it, and
// ChangeFramework comes last so that it computes the prefixes from the final pair.
void TDelphiDirFrame::DelphiPlatformChange(TPlatform newPlatform, TPlatform oldPlatform, bool mustReload) {
  FPlatform = newPlatform;
  if (mustReload) SwapLibraryPath(FVersion, oldPlatform);
  const int ord = static_cast<int>(newPlatform);
  const int fmx = static_cast<int>(TFrameWorkType::FMX);
  // For ordinals 0 to 2 a selected FMX becomes VCL, while None and VCL stay. From 3 on the
  // framework is set to FMX whatever was selected.
  if (ord <= 2) {
    if (cboFramework->GetItemIndex() == fmx) cboFramework->SetItemIndex(static_cast<int>(TFrameWorkType::VCL));
  } else {
    cboFramework->SetItemIndex(fmx);
  }
  ChangeFramework();
}

// Replaces the whole prefix text, manual additions included, by the prefixes for the current
// version, platform and framework. Nothing happens during loading or without a selected framework.
void TDelphiDirFrame::ChangeFramework() {
  if (FLoading || cboFramework->GetItemIndex() < 0) return;
  txtNamespaces->SetText(TNamespacePrefix::GetNamespacePrefixes(
      FVersion, FPlatform, static_cast<TFrameWorkType>(cboFramework->GetItemIndex())));
}

// A field is greyed while its box says that the value comes from elsewhere. The text stays in it,
// so it is back in use once the box is cleared.
void TDelphiDirFrame::DoUpdateState() {
  if (IsDisabledByProject()) return;
  txtSearchPath->SetEnabled(!chkDOFSearchPath->GetChecked());
  txtLibraryPath->SetEnabled(!chkGlobalLibraryPath->GetChecked());
  txtConditionals->SetEnabled(!chkDOFConditionals->GetChecked());
}

// ---- C++Builder output page ----

TCBuilderOutputFrame::TCBuilderOutputFrame()
    : rbOutput{Create<TCheckBox>(u"rbDCU"), Create<TCheckBox>(u"rbCObj"), Create<TCheckBox>(u"rbCPlusObj"),
               Create<TCheckBox>(u"rbAll")},
      chkNamespaces(Create<TCheckBox>(u"chkNamespaces")),
      chkExportAll(Create<TCheckBox>(u"chkExportAll")),
      chkHPP(Create<TCheckBox>(u"chkHPP")),
      txtOBJ(Create<TEdit>(u"txtOBJ")),
      txtBPI(Create<TEdit>(u"txtBPI")),
      txtHPP(Create<TEdit>(u"txtHPP")) {
  // The index of a button is the stored LinkerOutput value. As in the map file group, the first
  // button carries the property name and the hint for the four.
  LabelBoundAccel(rbOutput[0], u"Generate DC&Us", u"LinkerOutput",
                  u"Linker output: Generate DCUs (0), Generate C object files (1), Generate C++ object files (2) or "
                  u"Generate All C++ Builder files (3)");
  const Char* const outputs[] = {u"Generate C &object files", u"&Generate C++ object files",
                                 u"&Generate All C++ Builder files"};
  for (size_t i = 0; i < std::size(outputs); ++i) LabelBoundAccel(rbOutput[i + 1], outputs[i], String());
  LabelBoundAccel(chkNamespaces, u"Include na&mespaces", u"IncludeNamespaces");
  LabelBoundAccel(chkExportAll, u"Export &all symbols", u"ExportAllSymbols");
  LabelBoundAccel(chkHPP, u"Generate .hpp files", u"GenerateHPP");
  LabelBoundAccel(txtOBJ, u"Obj/Lib output directory :", u"OBJOutputDir");
  LabelBoundAccel(txtBPI, u"BPI output directory :", u"BPIOutputDir");
  LabelBoundAccel(txtHPP, u"HPP output directory :", u"HPPOutputDir");
}

// FVersion must be current before this runs, because it decides whether the three folders are
// read.
void TCBuilderOutputFrame::ReadOptions(IDelphiCompilerOptions& options) {
  for (int i = 0; i < 4; ++i) rbOutput[i]->SetChecked(options.GetLinkerOutput() == i);
  chkNamespaces->SetChecked(options.GetIncludeNamespaces());
  chkExportAll->SetChecked(options.GetExportAllSymbols());
  chkHPP->SetChecked(options.GetGenerateHPP());
  // Covers the ordinals for which DoUpdateState opens the folder fields. For older versions the
  // texts stay as they were.
  if (Ord(FVersion) > 12) {
    txtOBJ->SetText(options.GetOBJOutputDir());
    txtBPI->SetText(options.GetBPIOutputDir());
    txtHPP->SetText(options.GetHPPOutputDir());
  }
}

// Version and platform go first: ReadOptions tests the version and DoUpdateState uses both.
void TCBuilderOutputFrame::ReadActionData(const TCustomDelphiCompilerAction& action) {
  FVersion = action.GetDelphiVersion();
  FPlatform = action.GetPlatform();
  ReadOptions(action.Options());
  DoUpdateState();
}

void TCBuilderOutputFrame::LoadSettingsFromProject(const String&, IDelphiCompilerOptions& settings) {
  ReadOptions(settings);
  DoUpdateState();
}

void TCBuilderOutputFrame::WriteActionData(TCustomDelphiCompilerAction& action) const {
  IDelphiCompilerOptions& options = action.Options();
  // With no button ticked, as after reading a value outside 0 to 3, LinkerOutput keeps its former
  // value.
  for (int i = 0; i < 4; ++i)
    if (rbOutput[i]->GetChecked()) options.SetLinkerOutput(i);
  options.SetIncludeNamespaces(chkNamespaces->GetChecked());
  options.SetExportAllSymbols(chkExportAll->GetChecked());
  options.SetGenerateHPP(chkHPP->GetChecked());
  options.SetOBJOutputDir(txtOBJ->GetText());
  options.SetBPIOutputDir(txtBPI->GetText());
  options.SetHPPOutputDir(txtHPP->GetText());
}

// The buttons are plain check boxes, so choosing one has to clear the other three by hand.
void TCBuilderOutputFrame::ClickOutput(int index) {
  for (int i = 0; i < 4; ++i) rbOutput[i]->SetChecked(i == index);
  DoUpdateState();
}

void TCBuilderOutputFrame::DelphiVersionChange(TCompilerVersion version, TPlatform platform, bool, const String&) {
  FVersion = version;
  FPlatform = platform;
  DoUpdateState();
}

// The old platform is not needed, as the rules are worked out again from the present state.
void TCBuilderOutputFrame::DelphiPlatformChange(TPlatform newPlatform, TPlatform, bool) {
  FPlatform = newPlatform;
  DoUpdateState();
}

// Later steps override earlier ones: the chosen output opens or closes the three C++ options, then
// version and platform narrow the result. Changing the order changes what ends up enabled.
void TCBuilderOutputFrame::DoUpdateState() {
  if (IsDisabledByProject()) return;
  // Output 2, C++ object files, opens the three options, and 1 or 3 closes them. With output 0
  // neither branch runs and they stay as they were.
  if (rbOutput[2]->GetChecked())
    for (TCheckBox* box : {chkNamespaces, chkExportAll, chkHPP}) box->SetEnabled(true);
  else if (rbOutput[1]->GetChecked() || rbOutput[3]->GetChecked())
    for (TCheckBox* box : {chkNamespaces, chkExportAll, chkHPP}) box->SetEnabled(false);
  const int ord = Ord(FVersion);
  // Same limit as the test for more than 12 in ReadOptions; the two have to change together.
  const bool folders = ord >= 13;
  for (TEdit* box : {txtOBJ, txtBPI, txtHPP}) box->SetEnabled(folders);
  rbOutput[3]->SetEnabled(ord >= 11);
  // A greyed button must not remain the choice: with ordinal 10 and output 3 selected, the
  // selection falls back to output 0.
  if (ord < 11 && rbOutput[3]->GetChecked()) {
    rbOutput[3]->SetChecked(false);
    rbOutput[0]->SetChecked(true);
  }
  // The platform rule applies from ordinal 13 on. For Win64x both object file outputs are greyed
  // and the three C++ options are closed, even if the first step has just opened them.
  if (folders) {
    const bool objects = FPlatform != TPlatform::Win64x;
    rbOutput[1]->SetEnabled(objects);
    rbOutput[2]->SetEnabled(objects);
    if (!objects)
      for (TCheckBox* box : {chkNamespaces, chkExportAll, chkHPP}) box->SetEnabled(false);
  }
}

}  // namespace ql::delphipack
