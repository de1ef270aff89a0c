// The help-compiler action types and their parameters-file lines.
#include "packages/helpauthoring/actions/HMActions.h"

#include "core/foundation/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace ql::helpauthpack {

// The defaults given here repeat the member initialisers in the header. Change both together, or a
// newly made action would no longer hold the values declared as its defaults.
QL_DEFINE_CLASS(THM3Action, TCustomHMAction) {
  using T = THM3Action;
  b.SerializeAs(u"action.helpandmanual.3");
  b.Integer(u"WinHelpOpt", &T::GetWinHelpOpt, &T::SetWinHelpOpt).Default(8);
  b.Integer(u"HTMLHelpOpt", &T::GetHTMLHelpOpt, &T::SetHTMLHelpOpt).Default(4);
  b.Integer(u"MSHelp2Opt", &T::GetMSHelp2Opt, &T::SetMSHelp2Opt).Default(2);
  b.Integer(u"BrowserhlpOpt", &T::GetBrowserhlpOpt, &T::SetBrowserhlpOpt).Default(16);
  b.Integer(u"PDFOpt", &T::GetPDFOpt, &T::SetPDFOpt).Default(64);
  b.Integer(u"RTFOpt", &T::GetRTFOpt, &T::SetRTFOpt).Default(32);
  b.Integer(u"MMHOpt", &T::GetMMHOpt, &T::SetMMHOpt).Default(128);
}

// The same seven option names as in version 3 are strings here, holding comma-separated option
// names instead of a bit mask, so values of the two types are not interchangeable.
QL_DEFINE_CLASS(TQLHM4Action, TCustomHMAction) {
  using T = TQLHM4Action;
  b.SerializeAs(u"action.helpandmanual.4");
  b.String(u"WinHelpOpt", &T::GetWinHelpOpt, &T::SetWinHelpOpt);
  b.String(u"HTMLHelpOpt", &T::GetHTMLHelpOpt, &T::SetHTMLHelpOpt);
  b.String(u"MSHelp2Opt", &T::GetMSHelp2Opt, &T::SetMSHelp2Opt);
  b.String(u"BrowserhlpOpt", &T::GetBrowserhlpOpt, &T::SetBrowserhlpOpt);
  b.String(u"PDFOpt", &T::GetPDFOpt, &T::SetPDFOpt);
  b.String(u"RTFOpt", &T::GetRTFOpt, &T::SetRTFOpt);
  b.String(u"MMHOpt", &T::GetMMHOpt, &T::SetMMHOpt);
  b.String(u"EPubOpt", &T::GetEPubOpt, &T::SetEPubOpt);
  b.String(u"MobiHelpOpt", &T::GetMobiHelpOpt, &T::SetMobiHelpOpt);
  b.String(u"DocxHelpOpt", &T::GetDocxHelpOpt, &T::SetDocxHelpOpt);
  b.String(u"WebSkinFileName", &T::GetWebSkinFileName, &T::SetWebSkinFileName);
  b.String(u"VSSkinFileName", &T::GetVSSkinFileName, &T::SetVSSkinFileName);
  b.String(u"MMSkinFileName", &T::GetMMSkinFileName, &T::SetMMSkinFileName);
}

const TQLActionTypeInfo& THM3Action::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Help and Manual 3", u"", false};
  return info;
}

const TQLActionTypeInfo& TQLHM4Action::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Help and Manual 4+", u"", false};
  return info;
}

// Each pass works on the result of the one before. No caption is contained in another, so the
// order of the table does not matter; a new caption that overlaps an existing one would change
// that. Text that matches no caption passes through unchanged, so "CHM,Auto-TOC" becomes
// "CHM,OPT_ATOC".
String FixupSkinOptions(const String& options) {
  static const std::pair<const Char*, const Char*> kCodes[] = {
      {u"3-frame layout", u"OPT_3FRAME"},        {u"Breadcrumb trail", u"OPT_BREADTRAIL"},
      {u"Feedback button", u"OPT_FB"},           {u"Print button", u"OPT_PRINT"},
      {u"Toggle toggles button", u"OPT_TOGGLE"}, {u"WebHelp subtitle", u"OPT_SUBTITLE"},
      {u"URL link display", u"OPT_URL"},         {u"Auto-TOC", u"OPT_ATOC"},
      {u"Sortable tables", u"OPT_SORTABLE"},     {u"Show/Hide Navigation Pane button", u"OPT_TOGTOC"},
  };
  String text = options;
  for (const auto& [caption, code] : kCodes) text = StringReplace(text, caption, code, {rfIgnoreCase});
  return text;
}

void AddSkinLines(TStringList& lines, const String& skins) {
  // A single skin is written exactly as it came, with no quotes added even when it holds spaces.
  // An empty text gives a bare "O=" line.
  if (skins.find(u';') == String::npos) {
    lines.Add(u"O=" + skins);
    return;
  }
  // Every part is put in quotes before the split: a.hmskin;/my skins/b.hmskin becomes
  // "a.hmskin";"/my skins/b.hmskin". Stripping the outer quotes first keeps a text that was quoted
  // as a whole from ending up with doubled ones.
  const String quoted = u"\"" + StringReplace(StripQuotes(skins), u";", u"\";\"", {rfReplaceAll}) + u"\"";
  TStringList items;
  items.SetDelimiter(u';');
  items.SetQuoteChar(u'"');
  // Without strict mode the list would also treat spaces as separators wherever they stand outside
  // quotes.
  items.SetStrictDelimiter(true);
  items.SetDelimitedText(quoted);
  // The split removed the quotes, so they are put back where an item holds a space: the example
  // gives O=a.hmskin and O="/my skins/b.hmskin".
  for (int i = 0; i < items.Count(); ++i)
    lines.Add(u"O=" + (items[i].find(u' ') != String::npos ? u"\"" + items[i] + u"\"" : items[i]));
}

// ---- version 3 ----

THM3Action::THM3Action() { FHMVersion = hm3; }

// The masks are hidden in addition to what the base class hides, so its list is filled first.
void THM3Action::GetHiddenProperties(TStringList& props) {
  TCustomHMAction::GetHiddenProperties(props);
  for (const Char* name :
       {u"WinHelpOpt", u"HTMLHelpOpt", u"MSHelp2Opt", u"BrowserhlpOpt", u"PDFOpt", u"RTFOpt", u"MMHOpt"})
    props.Add(name);
}

// Writes one block for each format switched on, in table order, then the switches. EPub, Mobi and
// Docx have no row, so switching them on has no effect for this type.
void THM3Action::GenerateHMIni(TStringList& lines, const String& variablesFile) {
  struct TFormat {
    bool On;
    const Char* Key;
    String File, Template;
    int Mask;
  };
  const TFormat formats[] = {
      {GetCompileWinHelp(), u"hlp", GetWinHelpFile(), String(), FWinHelpOpt},
      {GetCompileHTMLHelp(), u"chm", GetHTMLHelpFile(), String(), FHTMLHelpOpt},
      {GetCompileMSHelp2(), u"hxs", GetMSHelp2File(), String(), FMSHelp2Opt},
      {GetCompileBrowserhlp(), u"htm", GetBrowserHelpFile(), String(), FBrowserhlpOpt},
      {GetCompilePDF(), u"pdf", GetPDFFile(), GetPDFTemplateFile(), FPDFOpt},
      {GetCompileRTF(), u"rtf", GetRTFFile(), String(), FRTFOpt},
      {GetCompileMMH(), u"mmh", GetMMHFile(), String(), FMMHOpt},
  };
  // A mask of 4 is passed on as "4"; zero or a negative mask becomes an empty string, for which no
  // "I=" line is written.
  for (const TFormat& f : formats)
    if (f.On) AddFormatLines(lines, f.Key, f.File, f.Template, f.Mask > 0 ? IntToStr(f.Mask) : String(), variablesFile);
  if (GetKeepTemp()) lines.Add(u"/keeptemp");
  if (GetDontClose()) lines.Add(u"/dontclose");
}

// ---- version 4 and later ----

TQLHM4Action::TQLHM4Action() { FHMVersion = hm4; }

void TQLHM4Action::GetHiddenProperties(TStringList& props) {
  TCustomHMAction::GetHiddenProperties(props);
  for (const Char* name : {u"WinHelpOpt", u"HTMLHelpOpt", u"MSHelp2Opt", u"BrowserhlpOpt", u"PDFOpt", u"RTFOpt",
                           u"MMHOpt", u"EPubOpt", u"MobiHelpOpt", u"DocxHelpOpt"})
    props.Add(name);
}

// Works like the version 3 writer, with upper-case keys, option names instead of masks, skin lines
// after a format's block and a choice of formats that depends on FHMVersion.
void TQLHM4Action::GenerateHMIni(TStringList& lines, const String& variablesFile) {
  struct TFormat {
    bool On;
    const Char* Key;
    String File, Template, Options;
    const String* Skin;  // nullptr: the format has no skin
  };
  // These are not opposites: for a version above hm7 both are false, so the HLP, RTF, MOBI and
  // DOCX rows are all off.
  const bool v7 = FHMVersion == hm7, before7 = FHMVersion < hm7;
  // Captions are turned into codes for CHM, HXS and HTML; the other rows pass their options on
  // unchanged. The loop below finds the CHM row by its index 3, so a row inserted or moved above
  // it means changing that index too.
  const TFormat formats[] = {
      {GetCompileWinHelp() && before7, u"HLP", GetWinHelpFile(), String(), FWinHelpOpt, nullptr},
      {GetCompileMobiHelp() && v7, u"MOBI", GetMobiHelpFile(), String(), FMobiHelpOpt, nullptr},
      {GetCompileDocxHelp() && v7, u"DOCX", GetDocxHelpFile(), GetDocxTemplateFile(), FDocxHelpOpt, nullptr},
      {GetCompileHTMLHelp(), u"CHM", GetHTMLHelpFile(), String(), FixupSkinOptions(FHTMLHelpOpt), nullptr},
      {GetCompileMSHelp2(), u"HXS", GetMSHelp2File(), String(), FixupSkinOptions(FMSHelp2Opt), &FVSSkinFileName},
      {GetCompileBrowserhlp(), u"HTML", GetBrowserHelpFile(), String(), FixupSkinOptions(FBrowserhlpOpt),
       &FWebSkinFileName},
      {GetCompilePDF(), u"PDF", GetPDFFile(), GetPDFTemplateFile(), FPDFOpt, nullptr},
      {GetCompileRTF() && before7, u"RTF", GetRTFFile(), String(), FRTFOpt, nullptr},
      {GetCompileMMH(), u"EBOOK", GetMMHFile(), String(), FMMHOpt, &FMMSkinFileName},
      {GetCompileEPub(), u"EPUB", GetEPubFile(), String(), FEPubOpt, nullptr},
  };
  // The HTML Help skin is read through a getter instead of a field of this class, so it is held in
  // a local whose address stays valid throughout the loop.
  const String htmlSkin = GetSkinFileName();
  for (size_t i = 0; i < std::size(formats); ++i) {
    const TFormat& f = formats[i];
    if (!f.On) continue;
    AddFormatLines(lines, f.Key, f.File, f.Template, f.Options, variablesFile);
    const String* skin = i == 3 ? &htmlSkin : f.Skin;
    // Expansion comes before the split, so semicolons that an expression brings in also separate
    // skins. A null pointer means no skin line, whereas an empty skin still writes "O=".
    if (skin) AddSkinLines(lines, ExpandExpression(*skin, true));
  }
  if (GetKeepTemp()) lines.Add(u"/keeptemp");
  // The switch is left out for hm7 alone; earlier and later versions both get it.
  if (GetDontClose() && !v7) lines.Add(u"/dontclose");
}

}  // namespace ql::helpauthpack
