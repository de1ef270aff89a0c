// The page models of the PDF actions, one per type. Fields and check boxes map one to one to the
// properties; the insert-text page keeps the output field's enabling rule, the convert-PDF page
// the mapping between the output file's extension and the format's radio buttons.
// Radio buttons are check boxes of which one is checked; a multi-line box is a list of lines.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <array>

#include "packages/pdf/actions/PDFActions.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"

namespace ql::pdfpack {

class TPDFMergeFrame : public TFrame {
  QL_CLASS(TPDFMergeFrame)
 public:
  TPDFMergeFrame();
  String PageName() const { return u"Merge Options"; }
  void ReadActionData(const TQLPDFMergeAction& action);
  void WriteActionData(TQLPDFMergeAction& action) const;
  TEdit *txtFile1, *txtFile2, *txtOutput;
  TCheckBox *chkIncludeOutlines, *chkIncludeFormFields, *chkRenameLikeNameFields;
};

class TPDFEditFrame : public TFrame {
  QL_CLASS(TPDFEditFrame)
 public:
  TPDFEditFrame();
  String PageName() const { return u"Insert Text Options"; }
  void ReadActionData(const TQLPDFEditAction& action);
  void WriteActionData(TQLPDFEditAction& action) const;
  // "Output PDF file" only while "Edit Source File" is clear.
  void UpdateControls();
  void ClickEditSource();
  TEdit *txtSource, *txtOutput, *txtX, *txtY, *txtPageRange;
  TCheckBox* chkEditSource;
  TStringList memHTML;  // "HTML formatted text", one entry per line
};

class TPDFConvertToPDFFrame : public TFrame {
  QL_CLASS(TPDFConvertToPDFFrame)
 public:
  TPDFConvertToPDFFrame();
  String PageName() const { return u"Convert Options"; }
  void ReadActionData(const TQLPDFConvertToPDFAction& action);
  void WriteActionData(TQLPDFConvertToPDFAction& action) const;
  TEdit *txtSource, *txtOutput;
};

class TPDFConvertPDFToOtherFrame : public TFrame {
  QL_CLASS(TPDFConvertPDFToOtherFrame)
 public:
  TPDFConvertPDFToOtherFrame();
  String PageName() const { return u"Convert to Options"; }
  void ReadActionData(const TQLPDFConvertPDFToOtherAction& action);
  void WriteActionData(TQLPDFConvertPDFToOtherAction& action) const;
  // After a file was picked for "Output file": its extension selects the format.
  void OutputFilePicked();
  // A radio button released by the mouse: the output file takes the button's extension.
  void RadioReleased(size_t index);
  TEdit *txtSource, *txtOutput;
  // "HTML", "Bitmap", "XHTML", "EMF", "TIFF", "Excel", "Jpeg", "RTF", "Text", then the hidden
  // "PNG", "SVG" and "WMF", which stand for no format.
  static constexpr size_t kRadioCount = 12;
  std::array<TCheckBox*, kRadioCount> rbFormats;
  static const Char* RadioCaption(size_t index);
};

}  // namespace ql::pdfpack
