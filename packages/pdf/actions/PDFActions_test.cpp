// The PDF actions' descriptions, output-type texts and the positions of the insert-text action.
#include "packages/pdf/actions/PDFActions.h"

#include <gtest/gtest.h>

namespace ql::pdfpack {
namespace {

// The %A% in the first file name must come out unchanged, which shows that descriptions do not
// expand variables.
TEST(PDFActions, DescriptionsShowThePropertiesAsStored) {
  TQLPDFMergeAction merge;
  merge.SetPDFFile1(u"%A%.pdf");
  merge.SetPDFFile2(u"b.pdf");
  merge.SetOutputPDFFile(u"c.pdf");
  EXPECT_EQ(merge.GetFormattedDescription(), u"PDF Merge Files [ %A%.pdf + b.pdf => c.pdf ]");

  TQLPDFEditAction edit;
  edit.SetTextOutX(u"10");
  edit.SetTextOutY(u"20");
  edit.SetInputPDFFile(u"in.pdf");
  edit.SetOutputPDFFile(u"out.pdf");
  EXPECT_EQ(edit.GetFormattedDescription(), u"PDF Insert Text [ Add text at 10,20 to in.pdf => out.pdf ]");
  // Only the flag changes. The output file is still set, yet the description drops it because the
  // result goes back into the input.
  edit.SetEditInputFile(true);
  EXPECT_EQ(edit.GetFormattedDescription(), u"PDF Insert Text [ Add text at 10,20 to in.pdf ]");

  TQLPDFConvertToPDFAction to;
  to.SetSourceFile(u"a.rtf");
  to.SetOutputPDFFile(u"a.pdf");
  EXPECT_EQ(to.GetFormattedDescription(), u"Convert to PDF [ Convert a.rtf to a.pdf ]");

  TQLPDFConvertPDFToOtherAction from;
  from.SetSourcePDFFile(u"a.pdf");
  from.SetOutputFile(u"a.tiff");
  from.SetOutputType(TPDFOutputType::otTIFF);
  EXPECT_EQ(from.GetFormattedDescription(), u"Convert PDF [ Converting a.pdf to TIFF => a.tiff ]");
  // Comes from the base constructor; this type does not set it itself.
  EXPECT_TRUE(from.GetCanTerminate());
}

TEST(PDFActions, OutputTypeTexts) {
  const char16_t* texts[] = {u"Unknown", u"HTML", u"BMP",  u"EMF",  u"Excel",
                             u"JPEG",    u"RTF",  u"Text", u"TIFF", u"XHTML"};
  // Walks the enum by number, so it also pins the order of the enumerators. A new type needs a
  // text in the array and a higher limit.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(OutputTypeToText(static_cast<TPDFOutputType>(i)), texts[i]);
}

TEST(PDFActions, PositionsTakeEitherDecimalSeparator) {
  struct Case {
    const char16_t* text;
    bool ok;
    double value;
  } cases[] = {{u"12.5", true, 12.5}, {u"12,5", true, 12.5}, {u" 100 ", true, 100}, {u"-3", true, -3},
               {u"abc", false, 0},    {u"", false, 0},       {u"1.2.3", false, 0},  {u"1,5,6", false, 0}};
  for (const Case& c : cases) {
    // Adds the input text to any failure message, since all cases share the same expectations.
    SCOPED_TRACE(ToUtf8(c.text));
    double value = 0;
    EXPECT_EQ(ParsePosition(c.text, value), c.ok);
    // The number is compared only after a successful parse, as a refused text promises nothing
    // about it.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
}

}  // namespace
}  // namespace ql::pdfpack
