// The PDF actions: merge two files, insert HTML-formatted text on a range of pages, convert RTF to
// PDF and convert a PDF page by page into another format. The PDF work is the kit's
// (packages/pdf/kit), loaded when an action first needs it.
#pragma once

#include <cstdint>

#include "core/actions/Base.h"

namespace ql::pdfpack {

enum class TPDFOutputType : uint8_t {
  otUnknown,
  otHTML,
  otBMP,
  otEMF,
  otExcel,
  otJPEG,
  otRTF,
  otText,
  otTIFF,
  otXHTML
};
QL_ENUM_INFO(TPDFOutputType, otUnknown, otHTML, otBMP, otEMF, otExcel, otJPEG, otRTF, otText, otTIFF, otXHTML)

// The display text of an output type: "Unknown", "HTML", "BMP", "EMF", "Excel", "JPEG", "RTF",
// "Text", "TIFF", "XHTML".
String OutputTypeToText(TPDFOutputType type);

// A position of the insert-text action: a number with "." or "," as its decimal separator,
// whatever the locale. False for anything else.
bool ParsePosition(const String& text, double& value);

// What every PDF action shares: the run is DoPDFOperation, which each type overrides. A running
// kit operation is not interrupted.
class TQLPDFBaseAction : public TQLAction {
  QL_ACTION_CLASS(TQLPDFBaseAction)

 public:
  TQLPDFBaseAction();

 protected:
  bool Execute() override;
  virtual bool DoPDFOperation() = 0;
};

class TQLPDFMergeAction final : public TQLPDFBaseAction {
  QL_ACTION_CLASS(TQLPDFMergeAction)

 public:
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 7960; }
  String GetQuickHelpFilename() const override { return u"Plugins\\PDFMerge.html"; }

  String GetPDFFile1() const { return FPDFFile1; }
  void SetPDFFile1(const String& value) { FPDFFile1 = value; }
  String GetPDFFile2() const { return FPDFFile2; }
  void SetPDFFile2(const String& value) { FPDFFile2 = value; }
  String GetOutputPDFFile() const { return FOutputPDFFile; }
  void SetOutputPDFFile(const String& value) { FOutputPDFFile = value; }
  bool GetIncludeOutlines() const { return FIncludeOutlines; }
  void SetIncludeOutlines(bool value) { FIncludeOutlines = value; }
  bool GetIncludeFormFields() const { return FIncludeFormFields; }
  void SetIncludeFormFields(bool value) { FIncludeFormFields = value; }
  bool GetRenameLikeNameFields() const { return FRenameLikeNameFields; }
  void SetRenameLikeNameFields(bool value) { FRenameLikeNameFields = value; }

 protected:
  bool DoPDFOperation() override;

 private:
  String FPDFFile1, FPDFFile2, FOutputPDFFile;
  bool FIncludeOutlines = false, FIncludeFormFields = false, FRenameLikeNameFields = false;
};

class TQLPDFEditAction final : public TQLPDFBaseAction {
  QL_ACTION_CLASS(TQLPDFEditAction)

 public:
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 7980; }
  String GetQuickHelpFilename() const override { return u"Plugins\\PDFInsertText.html"; }

  String GetInputPDFFile() const { return FInputPDFFile; }
  void SetInputPDFFile(const String& value) { FInputPDFFile = value; }
  String GetOutputPDFFile() const { return FOutputPDFFile; }
  void SetOutputPDFFile(const String& value) { FOutputPDFFile = value; }
  String GetHTMLTextOut() const { return FHTMLTextOut; }
  void SetHTMLTextOut(const String& value) { FHTMLTextOut = value; }
  String GetTextOutX() const { return FTextOutX; }
  void SetTextOutX(const String& value) { FTextOutX = value; }
  String GetTextOutY() const { return FTextOutY; }
  void SetTextOutY(const String& value) { FTextOutY = value; }
  String GetPageRange() const { return FPageRange; }
  void SetPageRange(const String& value) { FPageRange = value; }
  bool GetEditInputFile() const { return FEditInputFile; }
  void SetEditInputFile(bool value) { FEditInputFile = value; }

 protected:
  bool DoPDFOperation() override;

 private:
  String FInputPDFFile, FOutputPDFFile, FHTMLTextOut, FTextOutX, FTextOutY, FPageRange;
  bool FEditInputFile = false;
};

class TQLPDFConvertToPDFAction final : public TQLPDFBaseAction {
  QL_ACTION_CLASS(TQLPDFConvertToPDFAction)

 public:
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 7970; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ConvertToPDF.html"; }
  void GetPropertyHelp(TStringList& desc) override;

  String GetOutputPDFFile() const { return FOutputPDFFile; }
  void SetOutputPDFFile(const String& value) { FOutputPDFFile = value; }
  String GetSourceFile() const { return FSourceFile; }
  void SetSourceFile(const String& value) { FSourceFile = value; }

 protected:
  bool DoPDFOperation() override;

 private:
  String FOutputPDFFile, FSourceFile;
};

class TQLPDFConvertPDFToOtherAction final : public TQLPDFBaseAction {
  QL_ACTION_CLASS(TQLPDFConvertPDFToOtherAction)

 public:
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 7990; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ConvertPDF.html"; }

  String GetOutputFile() const { return FOutputFile; }
  void SetOutputFile(const String& value) { FOutputFile = value; }
  String GetSourcePDFFile() const { return FSourcePDFFile; }
  void SetSourcePDFFile(const String& value) { FSourcePDFFile = value; }
  TPDFOutputType GetOutputType() const { return FOutputType; }
  void SetOutputType(TPDFOutputType value) { FOutputType = value; }

 protected:
  bool DoPDFOperation() override;

 private:
  String FOutputFile, FSourcePDFFile;
  TPDFOutputType FOutputType = TPDFOutputType::otUnknown;
};

}  // namespace ql::pdfpack
