// The two help-compiler action types: version 3 with bit-mask include options, version 4 and later
// with option names and skins; each writes its own parameters-file lines.
// Thread-safety: as their base.
#pragma once

#include "packages/helpauthoring/actions/HMBaseAction.h"

namespace ql::helpauthpack {

// The skin captions in the text replaced by their codes, ignoring case, first occurrence each.
String FixupSkinOptions(const String& options);
// The "O=" lines of an expanded skin text (one "O=" for a text without semicolons).
void AddSkinLines(TStringList& lines, const String& skins);

class THM3Action final : public TCustomHMAction {
  QL_ACTION_CLASS(THM3Action)
 public:
  THM3Action();
  void GetHiddenProperties(TStringList& props) override;
  void GenerateHMIni(TStringList& lines, const String& variablesFile) override;

#define QL_HM3_MASK(Name)                   \
  int Get##Name() const { return F##Name; } \
  void Set##Name(int value) { F##Name = value; }
  QL_HM3_MASK(WinHelpOpt)
  QL_HM3_MASK(HTMLHelpOpt)
  QL_HM3_MASK(MSHelp2Opt)
  QL_HM3_MASK(BrowserhlpOpt)
  QL_HM3_MASK(PDFOpt)
  QL_HM3_MASK(RTFOpt)
  QL_HM3_MASK(MMHOpt)
#undef QL_HM3_MASK

 private:
  int FWinHelpOpt = 8, FHTMLHelpOpt = 4, FMSHelp2Opt = 2, FBrowserhlpOpt = 16, FPDFOpt = 64, FRTFOpt = 32,
      FMMHOpt = 128;
};

class TQLHM4Action final : public TCustomHMAction {
  QL_ACTION_CLASS(TQLHM4Action)
 public:
  TQLHM4Action();
  void GetHiddenProperties(TStringList& props) override;
  void GenerateHMIni(TStringList& lines, const String& variablesFile) override;

#define QL_HM4_TEXT(Name)                      \
  String Get##Name() const { return F##Name; } \
  void Set##Name(const String& value) { F##Name = value; }
  QL_HM4_TEXT(WinHelpOpt)
  QL_HM4_TEXT(HTMLHelpOpt)
  QL_HM4_TEXT(MSHelp2Opt)
  QL_HM4_TEXT(BrowserhlpOpt)
  QL_HM4_TEXT(PDFOpt)
  QL_HM4_TEXT(RTFOpt)
  QL_HM4_TEXT(MMHOpt)
  QL_HM4_TEXT(EPubOpt)
  QL_HM4_TEXT(MobiHelpOpt)
  QL_HM4_TEXT(DocxHelpOpt)
  QL_HM4_TEXT(WebSkinFileName)
  QL_HM4_TEXT(VSSkinFileName)
  QL_HM4_TEXT(MMSkinFileName)
#undef QL_HM4_TEXT

 private:
  String FWinHelpOpt = u"HLP", FHTMLHelpOpt = u"CHM", FMSHelp2Opt = u"HXS", FBrowserhlpOpt = u"HTML", FPDFOpt = u"PDF",
         FRTFOpt = u"RTF", FMMHOpt = u"EBOOK", FEPubOpt = u"EPUB", FMobiHelpOpt = u"EBOOK", FDocxHelpOpt = u"DOCX";
  String FWebSkinFileName, FVSSkinFileName, FMMSkinFileName;
};

}  // namespace ql::helpauthpack
