// The PDF package's entry points: its four action types and, in the IDE, their pages.
#include <vector>

#include "core/actions/Service.h"
#include "core/appservices/packages/Context.h"
#include "core/startup/ActionReference.h"
#include "packages/pdf/actions/PDFActions.h"
#include "packages/pdf/pages/PDFPages.h"

namespace ql::pdfpack {

namespace {

// Keeps an action class, its image name and its property page together, so that registering types
// and registering pages draw on the same table.
struct TActionRow {
  TQLActionClass Class;
  const Char* Image;
  TPropertyPageClass Page;
};

constexpr const Char* kCategory = u"PDF";

// In the order of registration; the pages go in the order merge, convert to, convert, insert.
std::vector<TActionRow> ActionRows() {
  // Building the table also calls RegisterFrameClass for each page, and this happens in every host
  // because the table is built before the IDE check. The page loop in RegisterPackage picks rows
  // by position, so a row added or moved here means revising the indices there.
  return {
      {ActionClassOf<TQLPDFMergeAction>(), u"PDF_MERGE", RegisterFrameClass(&TPDFMergeFrame::StaticClassInfo())},
      {ActionClassOf<TQLPDFConvertToPDFAction>(), u"PDF_CONVERTTO",
       RegisterFrameClass(&TPDFConvertToPDFFrame::StaticClassInfo())},
      {ActionClassOf<TQLPDFEditAction>(), u"PDF_EDIT", RegisterFrameClass(&TPDFEditFrame::StaticClassInfo())},
      {ActionClassOf<TQLPDFConvertPDFToOtherAction>(), u"PDF_CONVERT",
       RegisterFrameClass(&TPDFConvertPDFToOtherFrame::StaticClassInfo())},
  };
}

// Works in two stages: the action types and property formats are registered for every host, then
// the help texts and pages for the IDE alone. Both stages use the one table built at the start.
void RegisterPackage(bool isIDE) {
  auto actions = ActionService();
  const std::vector<TActionRow> rows = ActionRows();
  for (const TActionRow& row : rows) actions->RegisterActionType(kCategory, row.Class, row.Image);
  DeclarePropertyFormats(
      TQLPDFConvertPDFToOtherAction::StaticClassInfo(),
      {{u"OutputFile",
        u"one file; otBMP, otJPEG and otEMF write one per page, with \"_<page>\" before the extension when there "
        u"are several"},
       {u"OutputType",
        u"otEMF: a metafile per page, the page's picture over its text (libEMF: Debian's libemf-dev); otExcel: a "
        u"workbook in the Office Open XML format whatever the name, a sheet per page, a row per line, a cell per "
        u"column (libxlsxwriter: libxlsxwriter-dev); otRTF: the text, a paragraph per line, a page break between "
        u"pages"}});
  // What Convert to PDF reads (docs/actions.md shows it).
  DeclarePropertyFormat(TQLPDFConvertToPDFAction::StaticClassInfo(), u"SourceFile",
                        u"an RTF file (extension .rtf, any case); no other input format is read");
  // Outside the IDE the work ends here, so anything a plain run needs has to be declared above
  // this line.
  if (!isIDE) return;
  // Help is declared here for merge, insert text and convert; Convert to PDF supplies its own
  // lines through its GetPropertyHelp override.
  DeclarePropertyHelps(TQLPDFMergeAction::StaticClassInfo(),
                       {{u"PDFFile1", u"First PDF file"},
                        {u"PDFFile2", u"Second PDF file"},
                        {u"OutputPDFFile", u"The merged file to write"},
                        {u"IncludeOutlines", u"Keep the outlines (bookmarks) of the inputs"},
                        {u"IncludeFormFields", u"Keep the form fields of the inputs"},
                        {u"RenameLikeNameFields", u"Rename form fields of the same name"}});
  DeclarePropertyHelps(
      TQLPDFEditAction::StaticClassInfo(),
      {{u"InputPDFFile", u"The PDF file to read"},
       {u"OutputPDFFile", u"The PDF file to write (not used when `EditInputFile` is set)"},
       {u"HTMLTextOut", u"The text to insert, HTML-formatted"},
       {u"TextOutX",
        u"Horizontal position, a floating-point number after expansion (measured from the top left hand "
        u"corner)"},
       {u"TextOutY",
        u"Vertical position, a floating-point number after expansion (measured from the top left hand "
        u"corner)"},
       {u"PageRange", u"The pages to write on; empty means \"1\""},
       {u"EditInputFile", u"Write the result back into the input file"}});
  DeclarePropertyHelps(TQLPDFConvertPDFToOtherAction::StaticClassInfo(),
                       {{u"OutputFile", u"The file to create"},
                        {u"SourcePDFFile", u"The PDF file to convert"},
                        {u"OutputType", u"The output format"}});
  // Indices into the table, not a count: 0 is merge, 1 convert to PDF, 3 convert and 2 insert
  // text. The pages therefore go in a different order from the types, which follow the table.
  for (size_t i : {0, 1, 3, 2}) actions->RegisterPropertyPages(rows[i].Class, {rows[i].Page});
}

}  // namespace

}  // namespace ql::pdfpack

extern "C" {

// Nothing to set up, as registration happens in QLRegister. Like the other entry points it has C
// linkage and default visibility, so it is exported under its plain, unmangled name.
__attribute__((visibility("default"))) void Initialize() {}

// Passes on the one thing the package needs from the load context: whether the host is the IDE.
__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::pdfpack::RegisterPackage(context.GetIsIDE());
}

__attribute__((visibility("default"))) void Finalize() {}

// The table is static, so the returned pointer stays valid after the call and the caller must not
// free it.
__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  // The closing null marks the end, as no count is returned; new names go before it.
  static const char* const kUnits[] = {"QLPDFReg",
                                       "QLPDFBaseAction",
                                       "QLPDFMergeAction",
                                       "QLPDFEditAction",
                                       "QLPDFConvertToPDFAction",
                                       "QLPDFConvertPDFToOtherAction",
                                       nullptr};
  return kUnits;
}

}  // extern "C"
