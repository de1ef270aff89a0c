// The PDF page models: what each reads and writes back, the insert-text page's enabling rule and
// the convert-PDF page's mapping between file extensions and formats.
#include "packages/pdf/pages/PDFPages.h"

#include <gtest/gtest.h>

namespace ql::pdfpack {
namespace {

// Drives the page models without a user: each test fills a page from an action or sets its
// controls directly, calls the handler under test and compares what the controls or the action
// then hold. The two helpers turn radio buttons into indexes, one from the checked state and one
// from the caption, so the format tests compare names, not positions. Both answer kRadioCount, one
// past the last index, when nothing matches, so a caption here must equal RadioCaption's text
// exactly, case included.
size_t Checked(const TPDFConvertPDFToOtherFrame& page) {
  for (size_t i = 0; i < page.kRadioCount; ++i)
    if (page.rbFormats[i]->GetChecked()) return i;
  return page.kRadioCount;
}

size_t Radio(const char16_t* caption) {
  for (size_t i = 0; i < TPDFConvertPDFToOtherFrame::kRadioCount; ++i)
    if (String(TPDFConvertPDFToOtherFrame::RadioCaption(i)) == caption) return i;
  return TPDFConvertPDFToOtherFrame::kRadioCount;
}

TEST(PDFPages, ConvertPageReadsAndWritesTheOutputType) {
  TQLPDFConvertPDFToOtherAction action;
  TPDFConvertPDFToOtherFrame page;
  page.ReadActionData(action);  // otUnknown shows as HTML
  EXPECT_EQ(Checked(page), Radio(u"HTML"));
  // The write stores the button that is shown, so reading otUnknown and writing it back turns it
  // into otHTML.
  page.WriteActionData(action);
  EXPECT_EQ(action.GetOutputType(), TPDFOutputType::otHTML);
  action.SetOutputType(TPDFOutputType::otJPEG);
  page.ReadActionData(action);
  EXPECT_EQ(Checked(page), Radio(u"Jpeg"));
  // A hidden button stands for no format: the stored type stays.
  for (TCheckBox* radio : page.rbFormats) radio->SetChecked(false);
  page.rbFormats[Radio(u"PNG")]->SetChecked(true);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetOutputType(), TPDFOutputType::otJPEG);
  EXPECT_FALSE(page.rbFormats[Radio(u"SVG")]->GetVisible());
}

// Every case starts from RTF, so the .pdf row proves that neither the text nor the button moved.
// The web page extensions are rewritten to .htm, even .xhtml, which still selects XHTML; the other
// rows keep the text with its case.
TEST(PDFPages, PickedExtensionSelectsTheFormat) {
  struct Case {
    const char16_t* picked;
    const char16_t* field;
    const char16_t* radio;
  } cases[] = {
      {u"/out/page.aspx", u"/out/page.htm", u"HTML"},
      {u"a.HTML", u"a.htm", u"HTML"},
      {u"a.xhtml", u"a.htm", u"XHTML"},
      {u"a.Bmp", u"a.Bmp", u"Bitmap"},
      {u"a.TIFF", u"a.TIFF", u"TIFF"},
      {u"a.txt", u"a.txt", u"Text"},
      {u"a.JPG", u"a.JPG", u"Jpeg"},
      {u"a.wmf", u"a.wmf", u"WMF"},
      {u"a.pdf", u"a.pdf", u"RTF"},  // an extension of no format leaves the buttons as they were
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.picked));
    TQLPDFConvertPDFToOtherAction action;
    action.SetOutputType(TPDFOutputType::otRTF);
    TPDFConvertPDFToOtherFrame page;
    page.ReadActionData(action);
    page.txtOutput->SetText(c.picked);
    page.OutputFilePicked();
    EXPECT_EQ(page.txtOutput->GetText(), c.field);
    EXPECT_EQ(Checked(page), Radio(c.radio));
  }
}

TEST(PDFPages, ChosenFormatGivesTheOutputItsExtension) {
  TPDFConvertPDFToOtherFrame page;
  page.RadioReleased(Radio(u"Jpeg"));
  // With no output name there is nothing to give an extension to, so the field must stay empty and
  // not become ".jpg".
  EXPECT_EQ(page.txtOutput->GetText(), u"");
  page.txtOutput->SetText(u"dir.v1/report.html");
  page.RadioReleased(Radio(u"Jpeg"));
  EXPECT_EQ(page.txtOutput->GetText(), u"dir.v1/report.jpg");
  // The dot in "dir.v1" belongs to the folder: with no extension in the last part, the new one is
  // appended, not put in place of ".v1/report".
  page.txtOutput->SetText(u"dir.v1/report");
  page.RadioReleased(Radio(u"XHTML"));
  EXPECT_EQ(page.txtOutput->GetText(), u"dir.v1/report.xhtml");
}

TEST(PDFPages, InsertTextPage) {
  TQLPDFEditAction action;
  action.SetHTMLTextOut(u"<b>a</b>\r\nb");
  action.SetEditInputFile(true);
  TPDFEditFrame page;
  page.ReadActionData(action);
  EXPECT_FALSE(page.txtOutput->GetEnabled());
  // The click clears the box that the action had set, which enables the output field and is what
  // the write then stores.
  page.ClickEditSource();
  EXPECT_TRUE(page.txtOutput->GetEnabled());
  page.WriteActionData(action);
  EXPECT_FALSE(action.GetEditInputFile());
  // The box holds lines, so the text comes back with a line break after the last one too.
  EXPECT_EQ(action.GetHTMLTextOut(), u"<b>a</b>\r\nb\r\n");
}

TEST(PDFPages, MergeAndConvertToPages) {
  TQLPDFMergeAction merge;
  TPDFMergeFrame mergePage;
  mergePage.ReadActionData(merge);
  mergePage.txtFile2->SetText(u"two.pdf");
  mergePage.chkRenameLikeNameFields->SetChecked(true);
  mergePage.WriteActionData(merge);
  EXPECT_EQ(merge.GetPDFFile2(), u"two.pdf");
  EXPECT_TRUE(merge.GetRenameLikeNameFields());
  EXPECT_FALSE(merge.GetIncludeOutlines());
  TQLPDFConvertToPDFAction to;
  to.SetSourceFile(u"a.rtf");
  TPDFConvertToPDFFrame toPage;
  toPage.ReadActionData(to);
  toPage.txtOutput->SetText(u"a.pdf");
  toPage.WriteActionData(to);
  EXPECT_EQ(to.GetSourceFile(), u"a.rtf");
  EXPECT_EQ(to.GetOutputPDFFile(), u"a.pdf");
}

}  // namespace
}  // namespace ql::pdfpack
