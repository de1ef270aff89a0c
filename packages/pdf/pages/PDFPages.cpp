// The PDF page models.
#include "packages/pdf/pages/PDFPages.h"

#include "platform/rtl/SysUtils.h"

namespace ql::pdfpack {

QL_DEFINE_CLASS(TPDFMergeFrame, TFrame) {}
QL_DEFINE_CLASS(TPDFEditFrame, TFrame) {}
QL_DEFINE_CLASS(TPDFConvertToPDFFrame, TFrame) {}
QL_DEFINE_CLASS(TPDFConvertPDFToOtherFrame, TFrame) {}

// ---- merge ------------------------------------------------------------------------------------

TPDFMergeFrame::TPDFMergeFrame()
    : txtFile1(Create<TEdit>(u"txtFile1")),
      txtFile2(Create<TEdit>(u"txtFile2")),
      txtOutput(Create<TEdit>(u"txtOutput")),
      chkIncludeOutlines(Create<TCheckBox>(u"chkIncludeOutlines")),
      chkIncludeFormFields(Create<TCheckBox>(u"chkIncludeFormFields")),
      chkRenameLikeNameFields(Create<TCheckBox>(u"chkRenameLikeNameFields")) {}

void TPDFMergeFrame::ReadActionData(const TQLPDFMergeAction& action) {
  txtFile1->SetText(action.GetPDFFile1());
  txtFile2->SetText(action.GetPDFFile2());
  txtOutput->SetText(action.GetOutputPDFFile());
  chkIncludeOutlines->SetChecked(action.GetIncludeOutlines());
  chkIncludeFormFields->SetChecked(action.GetIncludeFormFields());
  chkRenameLikeNameFields->SetChecked(action.GetRenameLikeNameFields());
}

void TPDFMergeFrame::WriteActionData(TQLPDFMergeAction& action) const {
  action.SetPDFFile1(txtFile1->GetText());
  action.SetPDFFile2(txtFile2->GetText());
  action.SetOutputPDFFile(txtOutput->GetText());
  action.SetIncludeOutlines(chkIncludeOutlines->GetChecked());
  action.SetIncludeFormFields(chkIncludeFormFields->GetChecked());
  action.SetRenameLikeNameFields(chkRenameLikeNameFields->GetChecked());
}

// ---- insert text ------------------------------------------------------------------------------

TPDFEditFrame::TPDFEditFrame()
    : txtSource(Create<TEdit>(u"txtSource")),
      txtOutput(Create<TEdit>(u"txtOutput")),
      txtX(Create<TEdit>(u"txtX")),
      txtY(Create<TEdit>(u"txtY")),
      txtPageRange(Create<TEdit>(u"txtPageRange")),
      chkEditSource(Create<TCheckBox>(u"chkEditSource")) {}

void TPDFEditFrame::UpdateControls() { txtOutput->SetEnabled(!chkEditSource->GetChecked()); }

void TPDFEditFrame::ClickEditSource() {
  chkEditSource->SetChecked(!chkEditSource->GetChecked());
  UpdateControls();
}

void TPDFEditFrame::ReadActionData(const TQLPDFEditAction& action) {
  txtSource->SetText(action.GetInputPDFFile());
  txtOutput->SetText(action.GetOutputPDFFile());
  chkEditSource->SetChecked(action.GetEditInputFile());
  txtX->SetText(action.GetTextOutX());
  txtY->SetText(action.GetTextOutY());
  txtPageRange->SetText(action.GetPageRange());
  memHTML.SetText(action.GetHTMLTextOut());
  UpdateControls();
}

void TPDFEditFrame::WriteActionData(TQLPDFEditAction& action) const {
  action.SetInputPDFFile(txtSource->GetText());
  action.SetOutputPDFFile(txtOutput->GetText());
  action.SetEditInputFile(chkEditSource->GetChecked());
  action.SetTextOutX(txtX->GetText());
  action.SetTextOutY(txtY->GetText());
  action.SetPageRange(txtPageRange->GetText());
  String text;
  for (int i = 0; i < memHTML.Count(); ++i) text += memHTML[i] + u"\r\n";
  action.SetHTMLTextOut(text);
}

// ---- convert to PDF ---------------------------------------------------------------------------

TPDFConvertToPDFFrame::TPDFConvertToPDFFrame()
    : txtSource(Create<TEdit>(u"txtSource")), txtOutput(Create<TEdit>(u"txtOutput")) {}

void TPDFConvertToPDFFrame::ReadActionData(const TQLPDFConvertToPDFAction& action) {
  txtSource->SetText(action.GetSourceFile());
  txtOutput->SetText(action.GetOutputPDFFile());
}

void TPDFConvertToPDFFrame::WriteActionData(TQLPDFConvertToPDFAction& action) const {
  action.SetSourceFile(txtSource->GetText());
  action.SetOutputPDFFile(txtOutput->GetText());
}

// ---- convert PDF ------------------------------------------------------------------------------

namespace {

struct TFormatRadio {
  const Char* Caption;
  const Char* Extension;  // what a click gives the output file
  bool HasType;
  TPDFOutputType Type;
};

constexpr TFormatRadio kRadios[TPDFConvertPDFToOtherFrame::kRadioCount] = {
    {u"HTML", u".html", true, TPDFOutputType::otHTML},    {u"Bitmap", u".bmp", true, TPDFOutputType::otBMP},
    {u"XHTML", u".xhtml", true, TPDFOutputType::otXHTML}, {u"EMF", u".emf", true, TPDFOutputType::otEMF},
    {u"TIFF", u".tiff", true, TPDFOutputType::otTIFF},    {u"Excel", u".xls", true, TPDFOutputType::otExcel},
    {u"Jpeg", u".jpg", true, TPDFOutputType::otJPEG},     {u"RTF", u".rtf", true, TPDFOutputType::otRTF},
    {u"Text", u".txt", true, TPDFOutputType::otText},     {u"PNG", u".png", false, TPDFOutputType::otUnknown},
    {u"SVG", u".svg", false, TPDFOutputType::otUnknown},  {u"WMF", u".wmf", false, TPDFOutputType::otUnknown},
};

// A picked file's extension (ignoring case), the button it checks and whether the field's
// extension becomes ".htm".
struct TExtensionRule {
  const Char* Extension;
  const Char* Radio;
  bool ToHtm;
};

constexpr TExtensionRule kExtensions[] = {
    {u".htm", u"HTML", true},    {u".html", u"HTML", true},  {u".aspx", u"HTML", true},   {u".asp", u"HTML", true},
    {u".bmp", u"Bitmap", false}, {u".png", u"PNG", false},   {u".xls", u"Excel", false},  {u".emf", u"EMF", false},
    {u".wmf", u"WMF", false},    {u".tiff", u"TIFF", false}, {u".xhtml", u"XHTML", true}, {u".xhtm", u"XHTML", true},
    {u".svg", u"SVG", false},    {u".rtf", u"RTF", false},   {u".txt", u"Text", false},   {u".jpg", u"Jpeg", false},
};

size_t ExtensionStart(const String& path) {
  const size_t dot = path.rfind(u'.');
  const size_t slash = path.find_last_of(u"/\\");
  return dot == String::npos || (slash != String::npos && dot < slash) ? path.size() : dot;
}

}  // namespace

const Char* TPDFConvertPDFToOtherFrame::RadioCaption(size_t index) {
  return index < kRadioCount ? kRadios[index].Caption : u"";
}

TPDFConvertPDFToOtherFrame::TPDFConvertPDFToOtherFrame()
    : txtSource(Create<TEdit>(u"txtSource")), txtOutput(Create<TEdit>(u"txtOutput")) {
  for (size_t i = 0; i < kRadioCount; ++i) {
    rbFormats[i] = Create<TCheckBox>(u"rb" + String(kRadios[i].Caption));
    rbFormats[i]->SetVisible(kRadios[i].HasType);
  }
}

void TPDFConvertPDFToOtherFrame::ReadActionData(const TQLPDFConvertPDFToOtherAction& action) {
  txtSource->SetText(action.GetSourcePDFFile());
  txtOutput->SetText(action.GetOutputFile());
  TPDFOutputType type = action.GetOutputType();
  if (type == TPDFOutputType::otUnknown) type = TPDFOutputType::otHTML;
  for (size_t i = 0; i < kRadioCount; ++i) rbFormats[i]->SetChecked(kRadios[i].HasType && kRadios[i].Type == type);
}

void TPDFConvertPDFToOtherFrame::WriteActionData(TQLPDFConvertPDFToOtherAction& action) const {
  action.SetSourcePDFFile(txtSource->GetText());
  action.SetOutputFile(txtOutput->GetText());
  for (size_t i = 0; i < kRadioCount; ++i)
    if (kRadios[i].HasType && rbFormats[i]->GetChecked()) {
      action.SetOutputType(kRadios[i].Type);
      return;
    }
}

void TPDFConvertPDFToOtherFrame::OutputFilePicked() {
  const String path = txtOutput->GetText();
  const size_t start = ExtensionStart(path);
  const String extension = path.substr(start);
  for (const TExtensionRule& rule : kExtensions) {
    if (!SameText(extension, rule.Extension)) continue;
    if (rule.ToHtm) txtOutput->SetText(path.substr(0, start) + u".htm");
    for (size_t i = 0; i < kRadioCount; ++i) rbFormats[i]->SetChecked(SameText(kRadios[i].Caption, rule.Radio));
    return;
  }
}

void TPDFConvertPDFToOtherFrame::RadioReleased(size_t index) {
  const String path = txtOutput->GetText();
  if (index >= kRadioCount || path.empty()) return;
  txtOutput->SetText(path.substr(0, ExtensionStart(path)) + kRadios[index].Extension);
}

}  // namespace ql::pdfpack
