// The PDF actions.
#include "packages/pdf/actions/PDFActions.h"

#include <unistd.h>

#include "base/Format.h"
#include "packages/pdf/actions/RtfReader.h"
#include "packages/pdf/kit/HtmlMarkup.h"
#include "packages/pdf/kit/PageRange.h"
#include "packages/pdf/kit/PdfKit.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::pdfpack {

// The base publishes no properties of its own; each action type below declares its full set.
QL_DEFINE_CLASS(TQLPDFBaseAction, TQLAction) {}

QL_DEFINE_CLASS(TQLPDFMergeAction, TQLPDFBaseAction) {
  using T = TQLPDFMergeAction;
  b.SerializeAs(u"action.pdf.merge");
  b.String(u"PDFFile1", &T::GetPDFFile1, &T::SetPDFFile1);
  b.String(u"PDFFile2", &T::GetPDFFile2, &T::SetPDFFile2);
  b.String(u"OutputPDFFile", &T::GetOutputPDFFile, &T::SetOutputPDFFile);
  // The declared defaults repeat the initial values of the members in the class, and the two must
  // be kept equal.
  b.Bool(u"IncludeOutlines", &T::GetIncludeOutlines, &T::SetIncludeOutlines).Default(false);
  b.Bool(u"IncludeFormFields", &T::GetIncludeFormFields, &T::SetIncludeFormFields).Default(false);
  b.Bool(u"RenameLikeNameFields", &T::GetRenameLikeNameFields, &T::SetRenameLikeNameFields).Default(false);
}

// The positions and the page range are strings, not numbers, because they may hold expressions
// that get their value only when the action runs. DoPDFOperation expands and then parses them.
QL_DEFINE_CLASS(TQLPDFEditAction, TQLPDFBaseAction) {
  using T = TQLPDFEditAction;
  b.SerializeAs(u"action.pdf.edit");
  b.String(u"InputPDFFile", &T::GetInputPDFFile, &T::SetInputPDFFile);
  b.String(u"OutputPDFFile", &T::GetOutputPDFFile, &T::SetOutputPDFFile);
  b.String(u"HTMLTextOut", &T::GetHTMLTextOut, &T::SetHTMLTextOut);
  b.String(u"TextOutX", &T::GetTextOutX, &T::SetTextOutX);
  b.String(u"TextOutY", &T::GetTextOutY, &T::SetTextOutY);
  b.String(u"PageRange", &T::GetPageRange, &T::SetPageRange);
  b.Bool(u"EditInputFile", &T::GetEditInputFile, &T::SetEditInputFile).Default(false);
}

QL_DEFINE_CLASS(TQLPDFConvertToPDFAction, TQLPDFBaseAction) {
  using T = TQLPDFConvertToPDFAction;
  b.SerializeAs(u"action.pdf.convert.to");
  b.String(u"OutputPDFFile", &T::GetOutputPDFFile, &T::SetOutputPDFFile);
  b.String(u"SourceFile", &T::GetSourceFile, &T::SetSourceFile);
}

QL_DEFINE_CLASS(TQLPDFConvertPDFToOtherAction, TQLPDFBaseAction) {
  using T = TQLPDFConvertPDFToOtherAction;
  b.SerializeAs(u"action.pdf.convert.from");
  b.String(u"OutputFile", &T::GetOutputFile, &T::SetOutputFile);
  b.String(u"SourcePDFFile", &T::GetSourcePDFFile, &T::SetSourcePDFFile);
  // A new action starts as otUnknown, which the run refuses, so a type has to be chosen before it
  // can convert anything.
  b.Enum<TPDFOutputType>(u"OutputType", &T::GetOutputType, &T::SetOutputType).Default(TPDFOutputType::otUnknown);
}

const TQLActionTypeInfo& TQLPDFBaseAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PDF Action", u"", false};
  return info;
}
// The first text is the name that opens the action's description, as in "PDF Merge Files [ ... ]".
// The static object is created on the first call and the same reference is returned from then on.
const TQLActionTypeInfo& TQLPDFMergeAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PDF Merge Files", u"", false};
  return info;
}
const TQLActionTypeInfo& TQLPDFEditAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"PDF Insert Text", u"", false};
  return info;
}
const TQLActionTypeInfo& TQLPDFConvertToPDFAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Convert to PDF", u"", false};
  return info;
}
const TQLActionTypeInfo& TQLPDFConvertPDFToOtherAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Convert PDF", u"", false};
  return info;
}

namespace {

// Paths go through here before they reach the file checks or the kit, while log messages show the
// expanded text as it was.
std::string PathOf(const String& text) { return winfiles::NormaliseSeparators(ToUtf8(text)); }

bool FileThere(const String& path) { return winfiles::FileExists(PathOf(path)); }

// The library's own exceptions give their message as a String directly; for the others what() is
// read as UTF-8.
String MessageOf(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

// Whether a file can be written at the path: its folder is there and takes new files.
bool CanCreate(const std::string& path) {
  // Creating a file needs write and search permission on its folder, hence both flags. A path that
  // names no folder is tested against the current directory, and a path that is itself a directory
  // is refused.
  const std::string dir = winfiles::ExtractDir(path);
  return access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0 && !winfiles::DirectoryExists(path);
}

// The kit works in points; the action's positions count pixels of a 96 dots-per-inch screen.
constexpr double kPointsPerPixel = 72.0 / 96.0;

// The page and the text box the RTF text is laid out in: US Letter, an inch in from the left
// and the top, seven inches wide and eight high.
constexpr double kLetterWidth = 612, kLetterHeight = 792;
// Left, top, width and height in points, 72 to the inch. The box ends at 72 + 504 = 576 of 612
// across and 72 + 576 = 648 of 792 down, leaving half an inch at the right and two inches at the
// bottom.
constexpr double kRtfBox[4] = {72, 72, 504, 576};

}  // namespace

String OutputTypeToText(TPDFOutputType type) {
  // Indexed by the enum's numeric value, so the texts must stay in the order of TPDFOutputType. A
  // value past the end gives "Unknown" instead of reading outside the array.
  static const Char* const kTexts[] = {u"Unknown", u"HTML", u"BMP",  u"EMF",  u"Excel",
                                       u"JPEG",    u"RTF",  u"Text", u"TIFF", u"XHTML"};
  const auto index = static_cast<size_t>(type);
  return index < std::size(kTexts) ? kTexts[index] : kTexts[0];
}

// Each comma becomes a point before parsing, so "12,5" gives 12.5 while "1,5,6" turns into "1.5.6"
// and is refused. Surrounding blanks are dropped and an empty text fails. Use the value only when
// the result is true.
bool ParsePosition(const String& text, double& value) {
  String t = Trim(text);
  for (Char& c : t)
    if (c == u',') c = u'.';
  return !t.empty() && TryStrToFloat(t, value);
}

// Set in the base constructor so that it holds for all four action types.
TQLPDFBaseAction::TQLPDFBaseAction() { SetCanTerminate(true); }

// Last stop for exceptions that DoPDFOperation does not catch itself, for instance one thrown
// while a property is expanded. They are logged and become a failed run rather than leaving the
// action.
bool TQLPDFBaseAction::Execute() {
  try {
    return DoPDFOperation();
  } catch (const std::exception& e) {
    LogError(MessageOf(e));
    return false;
  }
}

// ---- merge ------------------------------------------------------------------------------------

String TQLPDFMergeAction::GetFormattedDescription() const {
  // Shows the properties as stored, with variables unexpanded, since a description is wanted
  // without running the action.
  return GetActionName() + u" [ " + FPDFFile1 + u" + " + FPDFFile2 + u" => " + FOutputPDFFile + u" ]";
}

// Expands and checks both inputs, then expands the output, and only then calls the kit. A missing
// input is thus reported before any PDF work begins.
bool TQLPDFMergeAction::DoPDFOperation() {
  std::vector<std::string> files;
  String path;
  // The order here is the order in which the files are handed to the kit. The caption goes with
  // each value into the expansion call, and path is reused between rounds, so it is copied into
  // files before the next one.
  for (const auto& [caption, value] : {std::pair{u"PDF File 1", &FPDFFile1}, std::pair{u"PDF File 2", &FPDFFile2}}) {
    if (!TryExpandExpression(caption, *value, path, true)) return false;
    if (!FileThere(path)) {
      LogError(u"PDF File not found: " + path);
      return false;
    }
    files.push_back(PathOf(path));
  }
  String output;
  if (!TryExpandExpression(u"Output PDF File", FOutputPDFFile, output, true)) return false;
  // Each option is a separate bit, so any combination of the three can be passed in one value.
  unsigned options = 0;
  if (FIncludeOutlines) options |= kit::kMergeOutlines;
  if (FRenameLikeNameFields) options |= kit::kMergeRenameLikeNames;
  if (FIncludeFormFields) options |= kit::kMergeFormFields;
  // Caught here, not left to Execute, so that the log line says which operation failed.
  try {
    kit::Kit().Merge(files, PathOf(output), options);
  } catch (const std::exception& e) {
    LogError(u"Error merging PDF files: " + MessageOf(e));
    return false;
  }
  LogSuccess(u"Merged documents");
  return true;
}

// ---- insert text ------------------------------------------------------------------------------

String TQLPDFEditAction::GetFormattedDescription() const {
  return GetActionName() + u" [ Add text at " + FTextOutX + u"," + FTextOutY + u" to " + FInputPDFFile +
         (FEditInputFile ? String() : u" => " + FOutputPDFFile) + u" ]";
}

// Resolves properties one at a time and stops at the first that fails. The kit is not called until
// the paths, positions, range and text are all ready.
bool TQLPDFEditAction::DoPDFOperation() {
  String input;
  if (!TryExpandExpression(u"Input PDF File", FInputPDFFile, input, true)) return false;
  if (!FileThere(input)) {
    LogError(u"Input File not found: " + input);
    return false;
  }
  // Starting from the input path covers EditInputFile: the condition below then skips the output
  // property, and the kit is given the same path for reading and writing.
  String output = input;
  if (!FEditInputFile && !TryExpandExpression(u"Output PDF File", FOutputPDFFile, output, true)) return false;
  String text;
  double x = 0, y = 0;
  if (!TryExpandExpression(u"X Location", FTextOutX, text, true)) return false;
  if (!ParsePosition(text, x)) {
    LogError(u"X location is not a valid integer: " + text);
    return false;
  }
  if (!TryExpandExpression(u"Y Location", FTextOutY, text, true)) return false;
  if (!ParsePosition(text, y)) {
    LogError(u"Y location is not a valid integer: " + text);
    return false;
  }
  String range;
  if (!TryExpandExpression(u"Page Range", FPageRange, range, false)) return false;
  // A range that is empty or blank after expansion means the first page, not the whole document.
  if (Trim(range).empty()) range = u"1";
  // The result is written whole once it is drawn, so that a failure leaves no output behind: here
  // the output is only checked to be creatable.
  if (!FEditInputFile && !CanCreate(PathOf(output))) {
    LogError(u"Error creating output file: " + output);
    return false;
  }
  String html;
  if (!TryExpandExpression(u"HTML Text", FHTMLTextOut, html, false)) return false;
  try {
    // The local variable has the namespace's name. This compiles because a name before :: is
    // looked up among namespaces and types only, so kit::ParsePageRange still means the namespace
    // while kit.PageCount means the object.
    kit::IPdfKitPart& kit = kit::Kit();
    // The page count comes first because the range is resolved against the length of this
    // document.
    const std::vector<int> pages = kit::ParsePageRange(range, kit.PageCount(PathOf(input)));
    // Positions are scaled from pixels to points here: an X of 100 is drawn at 100 * 0.75 = 75
    // points.
    kit.DrawMarkup(PathOf(input), PathOf(output), kit::HtmlToMarkup(html), pages, x * kPointsPerPixel,
                   y * kPointsPerPixel);
  } catch (const std::exception& e) {
    LogError(u"Error inserting text: " + MessageOf(e));
    return false;
  }
  LogSuccess(u"Added text to " + output);
  return true;
}

// ---- convert to PDF ---------------------------------------------------------------------------

String TQLPDFConvertToPDFAction::GetFormattedDescription() const {
  return GetActionName() + u" [ Convert " + FSourceFile + u" to " + FOutputPDFFile + u" ]";
}

// Adds "Name=text" lines after whatever the base class supplies.
void TQLPDFConvertToPDFAction::GetPropertyHelp(TStringList& desc) {
  TQLPDFBaseAction::GetPropertyHelp(desc);
  desc.Add(
      u"SourceFile=The document to convert: an RTF file (extension .rtf, any case); any other type fails with "
      u"\"Source type unknown\"");
  desc.Add(u"OutputPDFFile=The PDF file to create");
}

// Accepts a source by its extension alone, then converts in steps: RTF to HTML, HTML to the kit's
// markup, markup to a PDF laid out in the fixed box.
bool TQLPDFConvertToPDFAction::DoPDFOperation() {
  String output, source;
  if (!TryExpandExpression(u"PDF File", FOutputPDFFile, output, true)) return false;
  if (!TryExpandExpression(u"Source File", FSourceFile, source, true)) return false;
  if (!FileThere(source)) {
    LogError(u"Source File not found: " + source);
    return false;
  }
  const std::string sourcePath = PathOf(source);
  // The extension is sought in the file name, not the full path, so a dot in a folder name cannot
  // be taken for one.
  const std::string name = winfiles::ExtractName(sourcePath);
  const size_t dot = name.rfind('.');
  // The test for npos must come first, as substr would throw on it. The last dot counts and case
  // is ignored: "notes.v2.Rtf" passes, while "notes.rtf.txt" and "notes" are refused.
  if (dot == std::string::npos || !SameText(FromUtf8(name.substr(dot)), u".RTF")) {
    LogError(u"Source type unknown: " + FromUtf8(name));
    return false;
  }
  try {
    const std::string markup = kit::HtmlToMarkup(RtfToHtml(sourcePath));
    kit::Kit().MarkupToPdf(markup, PathOf(output), kLetterWidth, kLetterHeight, kRtfBox);
    LogSuccess(u"Converted RTF file to PDF");
  } catch (const std::exception& e) {
    LogError(u"Error converting to PDF: " + MessageOf(e));
    return false;
  }
  return true;
}

// ---- convert PDF ------------------------------------------------------------------------------

String TQLPDFConvertPDFToOtherAction::GetFormattedDescription() const {
  return GetActionName() + u" [ Converting " + FSourcePDFFile + u" to " + OutputTypeToText(FOutputType) + u" => " +
         FOutputFile + u" ]";
}

// Checks the source, expands the output path, maps the chosen type to the kit's format and lets
// the kit export all pages in one call.
bool TQLPDFConvertPDFToOtherAction::DoPDFOperation() {
  String source, output;
  if (!TryExpandExpression(u"Source PDF File", FSourcePDFFile, source, true)) return false;
  if (!FileThere(source)) {
    LogError(u"Source File not found: " + source);
    return false;
  }
  if (!TryExpandExpression(u"Output File", FOutputFile, output, true)) return false;
  try {
    kit::IPdfKitPart& kit = kit::Kit();
    // The count is not used. The call is there for its failure: if the kit throws on the source,
    // the run ends here with "Error converting", ahead of the check for an unset type.
    kit.PageCount(PathOf(source));
    if (FOutputType == TPDFOutputType::otUnknown) {
      LogError(u"Unknown output type");
      return false;
    }
    LogInfo(u"Converting to " + OutputTypeToText(FOutputType));
    // The starting value only keeps the variable initialised; every type that gets this far sets
    // its own format below.
    kit::TExportFormat format = kit::TExportFormat::Html;
    // Lists every enumerator and has no default, so compilers that warn about unhandled enum
    // values will point here when a type is added.
    switch (FOutputType) {
      case TPDFOutputType::otHTML: format = kit::TExportFormat::Html; break;
      case TPDFOutputType::otBMP: format = kit::TExportFormat::Bmp; break;
      case TPDFOutputType::otJPEG: format = kit::TExportFormat::Jpeg; break;
      case TPDFOutputType::otText: format = kit::TExportFormat::Text; break;
      case TPDFOutputType::otTIFF: format = kit::TExportFormat::Tiff; break;
      case TPDFOutputType::otXHTML: format = kit::TExportFormat::Xhtml; break;
      case TPDFOutputType::otEMF: format = kit::TExportFormat::Emf; break;
      case TPDFOutputType::otExcel: format = kit::TExportFormat::Excel; break;
      case TPDFOutputType::otRTF: format = kit::TExportFormat::Rtf; break;
      // Already turned away above; the case is present to keep the switch complete.
      case TPDFOutputType::otUnknown: break;
    }
    LogInfo(u"Output to " + output);
    const int pages = kit.Export(PathOf(source), PathOf(output), format);
    LogSuccess(Format(u"Processed %d pages", pages));
  } catch (const std::exception& e) {
    LogError(u"Error converting: " + MessageOf(e));
    return false;
  }
  return true;
}

}  // namespace ql::pdfpack
