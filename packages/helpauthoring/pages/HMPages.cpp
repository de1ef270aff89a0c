/*
 * Moves the settings of a help-compiler action into editable page models and back. The settings
 * frame copies files, output check boxes and the version, and hides and clears boxes the chosen
 * version does not offer. The output frames share one base that reaches the action's values by
 * property name, taken from a static page description. Each holds an options list that works on a
 * bit mask for version 3 and on comma-separated names for later ones. Reading must come before
 * writing, because for later versions it is the read that switches the list from mask items to
 * names.
 */
#include "packages/helpauthoring/pages/HMPages.h"

#include "platform/rtl/SysUtils.h"

namespace ql::helpauthpack {

QL_DEFINE_CLASS(THMOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(THM3SettingsFrame, TFrame) {}
QL_DEFINE_CLASS(THM3BaseOutputFrame, TFrame) { b.NoFactory(); }

namespace {

// MaskBit derives the bit from the position, so moving or inserting an entry changes what an
// existing mask means.
const Char* const kMaskItems[] = {
    u"Microsoft Help 2.0", u"HTML Help",      u"WinHelp",       u"Browser Help", u"Print Manual",
    u"PDF Export",         u"EBook",          u"Demo Build",    u"Docx",         u"User Defined 1",
    u"User Defined 2",     u"User Defined 3", u"User Defined 4"};
const Char* const kNameItems[] = {u"Microsoft Help 2.0", u"HTML Help",     u"WinHelp",
                                  u"Browser Help",       u"Print Manual",  u"PDF Export",
                                  u"eWriter Exe",        u"eWriter eBook", u"Docx Help"};
// Runs parallel to kNameItems: entry i is the text written for the item at position i, so "eWriter
// eBook" at position 7 is written as EPUB. The fixed limit of 9 in the loops below relies on both
// tables having nine entries.
const Char* const kBuiltInNames[] = {u"HXS", u"CHM", u"HLP", u"HTML", u"RTF", u"PDF", u"EBOOK", u"EPUB", u"DOCX"};
const Char* const kSkinCaptions[] = {u"3-frame layout",        u"Breadcrumb trail",
                                     u"Feedback button",       u"Print button",
                                     u"Toggle toggles button", u"WebHelp subtitle",
                                     u"URL link display",      u"Auto-TOC",
                                     u"Sortable tables",       u"Show/Hide Navigation Pane button"};

// Item i of the mask list: bits 1 to 9, then 13 to 16.
int MaskBit(int item) { return 1 << (item < 9 ? item + 1 : item + 4); }

// The page descriptions hold property names as plain strings, so a wrong one shows up only here,
// at run time, as an exception.
const TPropInfo& Prop(const TCustomHMAction& action, const Char* name) {
  const TPropInfo* prop = action.ClassInfo().FindProperty(name);
  if (!prop) throw Exception(String(u"No property ") + name);
  return *prop;
}

}  // namespace

// ---- build options ----

THMOptionsFrame::THMOptionsFrame() {
  for (const Char* text : kMaskItems) Items.push_back({text, false});
}

// Every item is set from the mask, so earlier check marks do not survive. Bits without an item,
// such as bit 0 or bits 10 to 12, are dropped and do not come back from GetOptions.
void THMOptionsFrame::SetOptions(int mask) {
  for (size_t i = 0; i < Items.size(); ++i) Items[i].Checked = (mask & MaskBit(static_cast<int>(i))) != 0;
}

int THMOptionsFrame::GetOptions() const {
  // Each mask item has a bit of its own, so adding works like a bitwise or: items 1 and 10 give 4
  // + 16384 = 16388.
  int mask = 0;
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Checked) mask += MaskBit(static_cast<int>(i));
  return mask;
}

void THMOptionsFrame::SetAllowAddRemove(bool value) {
  // An unchanged value keeps the list with its custom builds and check marks. A change rebuilds
  // it, so SetSupportsSkins has to be called first: the skin captions are added only here.
  if (value == FAllowAddRemove) return;
  FAllowAddRemove = value;
  Items.clear();
  for (const Char* text : kNameItems) Items.push_back({text, false});
  if (FSupportsSkins)
    for (const Char* caption : kSkinCaptions) Items.push_back({caption, false});
  Selected = -1;
}

void THMOptionsFrame::SetStringOptions(const String& text) {
  TStringList names;
  names.SetDelimiter(u',');
  names.SetQuoteChar(u'"');
  // Only commas separate names, so one with blanks, such as "Sortable tables", stays whole.
  names.SetStrictDelimiter(true);
  names.SetDelimitedText(text);
  for (int n = 0; n < names.Count(); ++n) {
    // A custom build that is not yet in the list is added in this upper-case form: mybuild becomes
    // MYBUILD.
    const String name = UpperCase(Trim(names[n]));
    if (name.empty()) continue;
    bool found = false;
    // The first nine items are matched by their written code, the rest by caption without regard
    // to case. An appended item is found by the second loop, so an unknown name given twice makes
    // one entry. In a list with skins, CHM checks item 1 and "sortable TABLES" item 17.
    for (int i = 0; i < 9 && !found; ++i)
      if (name == kBuiltInNames[i]) Items[static_cast<size_t>(i)].Checked = found = true;
    for (size_t i = 9; i < Items.size() && !found; ++i)
      if (SameText(Items[i].Text, name)) Items[i].Checked = found = true;
    if (!found) Items.push_back({name, true});
  }
}

String THMOptionsFrame::GetStringOptions() const {
  String text;
  auto add = [&text](const String& name) { text += (text.empty() ? u"" : u",") + name; };
  // Names come out in list order and in the list's spelling, not as they were read: with skins,
  // "MYBUILD,sortable TABLES" is written as "Sortable tables,MYBUILD".
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Checked) add(i < 9 ? String(kBuiltInNames[i]) : Items[i].Text);
  return text;
}

void THMOptionsFrame::AddCustomBuild(const std::function<String(const String&, const String&)>& ask,
                                     const std::function<void(const String&)>& show) {
  String name = ask(u"Custom Build Name", String());
  // An empty answer ends the loop without adding anything. A taken name is reported and offered
  // again as the default.
  while (!name.empty()) {
    bool exists = false;
    for (const TItem& item : Items) exists = exists || SameText(item.Text, name);
    if (!exists) {
      Items.push_back({name, true});
      return;
    }
    show(u"A Custom Build Named : " + name + u" - already exists!");
    name = ask(u"Custom Build Name", name);
  }
}

void THMOptionsFrame::RemoveSelected() {
  // Only positions from 9 on can go, since the first nine must stay aligned with kBuiltInNames.
  if (!CanRemove()) return;
  Items.erase(Items.begin() + Selected);
  // Items behind the erased one have moved up, so the old position would now select a different
  // item.
  Selected = -1;
}

// ---- settings page ----

THM3SettingsFrame::THM3SettingsFrame()
    : txtProjectFile(Create<TEdit>(u"txtProjectFile")),
      txtErrorLogFile(Create<TEdit>(u"txtErrorLogFile")),
      txtVariablesFile(Create<TEdit>(u"txtVariablesFile")),
      chkDontClose(Create<TCheckBox>(u"chkDontClose")),
      chkKeepTemp(Create<TCheckBox>(u"chkKeepTemp")),
      chkFailOnWarnings(Create<TCheckBox>(u"chkFailOnWarnings")),
      chkWinHelp(Create<TCheckBox>(u"chkWinHelp")),
      chkHTMLHelp(Create<TCheckBox>(u"chkHTMLHelp")),
      chkMSHelp2(Create<TCheckBox>(u"chkMSHelp2")),
      chkBrowserHelp(Create<TCheckBox>(u"chkBrowserHelp")),
      chkPDF(Create<TCheckBox>(u"chkPDF")),
      chkRTF(Create<TCheckBox>(u"chkRTF")),
      chkMMH(Create<TCheckBox>(u"chkMMH")),
      chkEPub(Create<TCheckBox>(u"chkEPub")),
      chkMobi(Create<TCheckBox>(u"chkMobi")),
      chkDocx(Create<TCheckBox>(u"chkDocx")),
      cboVersion(Create<TComboBox>(u"cboVersion")) {
  // A position is the version's enum value minus 1, so this order must follow
  // THelpAndManualVersion: position 4, 7.0, is written back as value 5, hm7.
  for (const Char* v : {u"Help & Manual 4", u"Help & Manual 5", u"Help & Manual 5.3", u"Help & Manual 6.0",
                        u"Help & Manual 7.0", u"Help & Manual 8.0", u"Help & Manual 9.0", u"Help & Manual 10.0"})
    cboVersion->GetItems().Add(v);
  chkFailOnWarnings->SetCaption(u"Fail on warnings (error log file must be set for this to work)");
  chkFailOnWarnings->Bind(u"FailOnWarnings");
}

void THM3SettingsFrame::ReadActionData(TCustomHMAction& action) {
  txtProjectFile->SetText(action.GetProjectFile());
  txtErrorLogFile->SetText(action.GetErrorLogFile());
  txtVariablesFile->SetText(action.GetVariablesFile());
  chkDontClose->SetChecked(action.GetDontClose());
  chkKeepTemp->SetChecked(action.GetKeepTemp());
  chkFailOnWarnings->SetChecked(action.GetFailOnWarnings());
  const std::pair<TCheckBox*, bool> boxes[] = {
      {chkWinHelp, action.GetCompileWinHelp()}, {chkHTMLHelp, action.GetCompileHTMLHelp()},
      {chkMSHelp2, action.GetCompileMSHelp2()}, {chkBrowserHelp, action.GetCompileBrowserhlp()},
      {chkPDF, action.GetCompilePDF()},         {chkRTF, action.GetCompileRTF()},
      {chkMMH, action.GetCompileMMH()},         {chkEPub, action.GetCompileEPub()},
      {chkMobi, action.GetCompileMobiHelp()},   {chkDocx, action.GetCompileDocxHelp()}};
  for (const auto& [box, on] : boxes) box->SetChecked(on);
  if (action.GetHMVersion() == hm3) {
    cboVersion->SetVisible(false);
    chkEPub->SetVisible(false);
    cboVersion->SetItemIndex(-1);
    FFilter = u"Help & Manual3 Files(*.hm3)|*.hm3";
  } else {
    cboVersion->SetVisible(true);
    cboVersion->SetItemIndex(static_cast<int>(action.GetHMVersion()) - 1);
  }
  // Has to run last, as it clears boxes just filled from the action that the version does not
  // offer.
  VersionChanged();
}

// Positions 0 to 2 are versions 4 to 5.3, 3 is 6.0 and 4 is 7.0; version 3 counts as -1. EPub
// appears from 6.0 on, Mobi and Docx from 7.0 on, where WinHelp and RTF go away. Hidden boxes are
// also unchecked, because WriteActionData stores every box whether visible or not.
void THM3SettingsFrame::VersionChanged() {
  const int p = cboVersion->GetVisible() ? cboVersion->GetItemIndex() : -1;
  chkEPub->SetVisible(p > 2);
  chkMobi->SetVisible(p > 3);
  chkDocx->SetVisible(p > 3);
  chkWinHelp->SetVisible(p < 4);
  chkRTF->SetVisible(p < 4);
  if (p < 3) chkEPub->SetChecked(false);
  if (p > 3) {
    chkWinHelp->SetChecked(false);
    chkRTF->SetChecked(false);
  } else {
    chkMobi->SetChecked(false);
    chkDocx->SetChecked(false);
  }
}

String THM3SettingsFrame::ProjectFilter() const {
  const int p = cboVersion->GetVisible() ? cboVersion->GetItemIndex() : -1;
  if (p == 0) return u"Help & Manual 4 Files (*.hmx)|*.hmx";
  if (p >= 1 && p <= 4) return u"Help & Manual 5/6/7 Files (*.hmxz, *.hmxp)|*.hmxz;*.hmxp";
  return FFilter;
}

void THM3SettingsFrame::WriteActionData(TCustomHMAction& action) const {
  action.SetProjectFile(txtProjectFile->GetText());
  action.SetErrorLogFile(txtErrorLogFile->GetText());
  action.SetVariablesFile(txtVariablesFile->GetText());
  action.SetDontClose(chkDontClose->GetChecked());
  action.SetKeepTemp(chkKeepTemp->GetChecked());
  action.SetFailOnWarnings(chkFailOnWarnings->GetChecked());
  action.SetCompileWinHelp(chkWinHelp->GetChecked());
  action.SetCompileHTMLHelp(chkHTMLHelp->GetChecked());
  action.SetCompileMSHelp2(chkMSHelp2->GetChecked());
  action.SetCompileBrowserhlp(chkBrowserHelp->GetChecked());
  action.SetCompilePDF(chkPDF->GetChecked());
  action.SetCompileRTF(chkRTF->GetChecked());
  action.SetCompileMMH(chkMMH->GetChecked());
  action.SetCompileEPub(chkEPub->GetChecked());
  action.SetCompileMobiHelp(chkMobi->GetChecked());
  action.SetCompileDocxHelp(chkDocx->GetChecked());
  // A version-3 action has its list hidden and so keeps its version.
  if (cboVersion->GetVisible() && cboVersion->GetItemIndex() >= 0)
    action.SetHMVersion(static_cast<THelpAndManualVersion>(cboVersion->GetItemIndex() + 1));
}

// ---- output pages ----

THM3BaseOutputFrame::THM3BaseOutputFrame(const TPageInfo& info)
    : txtOutput(Create<TEdit>(u"txtOutput")),
      txtSecond(Create<TEdit>(info.SecondIsSkin ? u"Skin File" : u"Template File")),
      Options(Create<THMOptionsFrame>(u"Options")),
      FInfo(info) {}

void THM3BaseOutputFrame::ReadActionData(TCustomHMAction& action) {
  const bool v3 = action.GetHMVersion() == hm3;
  // Leaves before any property lookup, so the action need not have these properties.
  if (v3 && FInfo.Version4Only) return;
  txtOutput->SetText(Prop(action, FInfo.OutputProperty).GetString(action));
  // A skin is left out for version 3, while a template, as on the PDF page, is offered there too.
  const bool second = FInfo.SecondProperty && !(v3 && FInfo.SecondIsSkin);
  txtSecond->SetVisible(second);
  if (second) txtSecond->SetText(Prop(action, FInfo.SecondProperty).GetString(action));
  const TPropInfo& options = Prop(action, FInfo.OptionsProperty);
  if (v3) {
    Options->SetOptions(static_cast<int>(options.GetOrdinal(action)));
  } else {
    // The order matters: the skin flag shapes the rebuilt list, and names can only be matched once
    // that list is in place.
    Options->SetSupportsSkins(FInfo.SecondIsSkin);
    Options->SetAllowAddRemove(true);
    Options->SetStringOptions(options.GetString(action));
  }
}

void THM3BaseOutputFrame::WriteActionData(TCustomHMAction& action) const {
  const bool v3 = action.GetHMVersion() == hm3;
  if (v3 && FInfo.Version4Only) return;
  Prop(action, FInfo.OutputProperty).SetString(action, txtOutput->GetText());
  if (FInfo.SecondProperty && !(v3 && FInfo.SecondIsSkin))
    Prop(action, FInfo.SecondProperty).SetString(action, txtSecond->GetText());
  const TPropInfo& options = Prop(action, FInfo.OptionsProperty);
  if (v3)
    options.SetOrdinal(action, Options->GetOptions());
  else
    options.SetString(action, Options->GetStringOptions());
}

// The base keeps only a reference to the description, which therefore has to outlive the page; the
// static local gives each class one shared instance. The arguments fill TPageInfo in field order.
#define QL_HM_OUTPUT_PAGE(Name, ...)                   \
  QL_DEFINE_CLASS(Name, THM3BaseOutputFrame) {}        \
  Name::Name()                                         \
      : THM3BaseOutputFrame([]() -> const TPageInfo& { \
          static const TPageInfo info{__VA_ARGS__};    \
          return info;                                 \
        }()) {}
QL_HM_OUTPUT_PAGE(THM3WinHelpOutputFrame, u"WinHelp Options", u"WinHelpFile", u"WinHelpOpt", nullptr, false, false,
                  u".hlp", u"WinHelp File (*.hlp)|*.hlp")
QL_HM_OUTPUT_PAGE(THM3HTMLHelpOutputFrame, u"HTMLHelp Options", u"HTMLHelpFile", u"HTMLHelpOpt", u"SkinFileName", true,
                  false, u".chm", u"HTMLHelp File (*.chm)|*.chm")
QL_HM_OUTPUT_PAGE(THM3MSHelp2OutputFrame, u"MS Help 2.0/3.0 Options", u"MSHelp2File", u"MSHelp2Opt", u"VSSkinFileName",
                  true, false, u"", u"MS Help 2 File (*.hxs)|*.hxs")
QL_HM_OUTPUT_PAGE(THM3BrowserHelpOutputFrame, u"Browser Help Options", u"BrowserHelpFile", u"BrowserhlpOpt",
                  u"WebSkinFileName", true, false, u"*.html", u"HTML Files(*.htm;*.html)|*.htm;*.html")
QL_HM_OUTPUT_PAGE(THM3PDFOutputFrame, u"PDF Options", u"PDFFile", u"PDFOpt", u"PDFTemplateFile", false, false, u".pdf",
                  u"PDF Files (*.pdf)|*.pdf")
QL_HM_OUTPUT_PAGE(THM3ManualOutputFrame, u"RTF Manual Options", u"RTFFile", u"RTFOpt", nullptr, false, false, u".rtf",
                  u"RTF Files(*.rtf)|*.rtf")
QL_HM_OUTPUT_PAGE(THM3MMHelpOutputFrame, u"eWriter Exe Options", u"MMHFile", u"MMHOpt", u"MMSkinFileName", true, false,
                  u".exe", u"MM Help(.exe)|*.exe")
QL_HM_OUTPUT_PAGE(THM6EPubOuputFrame, u"eWriter eBook Options", u"EPubFile", u"EPubOpt", nullptr, false, true, u".epub",
                  u"ePub Files (.epub)|*.epub")
QL_HM_OUTPUT_PAGE(THM7MobiOutputFrame, u"Mobi Help Options", u"MobiHelpFile", u"MobiHelpOpt", nullptr, false, true,
                  u".mobi", u"Mobi Files (.mobi)|*.mobi")
QL_HM_OUTPUT_PAGE(THM7DocxOutputFrame, u"Docx Help Options", u"DocxHelpFile", u"DocxHelpOpt", u"DocxTemplateFile",
                  false, true, u".docx", u"Docx Files (.docx)|*.docx")
#undef QL_HM_OUTPUT_PAGE

}  // namespace ql::helpauthpack
