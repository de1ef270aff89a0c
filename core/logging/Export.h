// Writing one recorded build's log, whole, for one target or for one action, as XML or as text;
// and turning such an XML export into an HTML page through a stylesheet.
#pragma once

#include <memory>

#include "core/logging/HistoryItem.h"

namespace ql {

class IQLApplicationInstance;
class IStringExpand;
class TStringList;

enum class TExportScope { Build, Target, Action };

// Exports the rows of `build` under the scope (`id`: the target's or action's id). An empty
// outputFileName becomes a new temporary file for XML and is given back. Raises Exception "HTML
// not supported at this level!" for efHTML, "Unable to delete existing build history file: <name>"
// when the output file cannot be removed, and database and file errors as they come.
bool ExportLog(TSqliteDatabase& db, const TLogArchiveTables& tables, const TBuildHistoryRow& build,
               TExportFormat format, TExportScope scope, const String& id, bool recurse, const String& logTitle,
               const String& projectFileName, String& outputFileName, TQLLogExportOptions options);

// "Running", "Skipped", "Error", "Error Ignored" or "Completed" for an action status number.
String StatusText(int status);
// "Information" ... "Debug", "Unknown" for any other tag number.
String TagText(int tag);

// ---- HTML export

// A file of an HTML export that is missing, unreadable, no stylesheet, or cannot be written: the
// export-log action reports it and fails instead of passing it on.
QL_DECLARE_EXCEPTION(ExportIOException, Exception);

class IQLLogTransformer {
 public:
  virtual ~IQLLogTransformer() = default;
  // Transforms the XML export in xmlFileName into outputFileName with templateFile, or when that
  // is empty with the stylesheet of the style (BuiltInStylesheet). The stylesheet's parameters:
  // each name=value line of otherXMLParameters (both halves expanded, errors ignored, when an
  // expander is given; a line without a name is skipped), then "ErrorsOnly" ... "IncludeSearch"
  // as "1" or "0" from the options, then "Theme" ("Dark" or "Light"; none when Unset). A later
  // parameter of a name replaces an earlier one. Raises Exception for any format but efHTML and
  // ExportIOException for the files; a missing stylesheet is reported before the output is made.
  virtual bool Transform(const std::shared_ptr<IStringExpand>& expander, const String& outputFileName,
                         const String& templateFile, const TStringList& otherXMLParameters, TQLLogExportOptions options,
                         TLogExportHtmlTheme theme, TLogExportHTMLStyle style, TExportFormat format,
                         const String& xmlFileName) = 0;
};
using IQLLogTransformerPtr = std::shared_ptr<IQLLogTransformer>;

// A new transformer for one export, on the caller's thread.
IQLLogTransformerPtr CreateLogTransformer(const std::shared_ptr<IQLApplicationInstance>& applicationInstance);

// The folder "Stylesheets" beside the program: beside the core library, else the installed
// share/quillon8/Stylesheets, else beside the running executable; the first of these when none
// exists. No trailing '/'.
String GetStylesheetsFolder();
// The stylesheet file of a style: Flat and Tree their built-in files; Custom the configured
// template, where the built-in flat name stands for its file and an empty one for the tree file.
String BuiltInStylesheet(TLogExportHTMLStyle style, const String& configuredTemplate);

// Style and theme as actions and hosts hand them over: a text ending in a member's name ("Tree",
// "hsTree"; ASCII case ignored) or the member's number. Anything else gives Flat and Unset.
TLogExportHTMLStyle LogExportHTMLStyleFromText(const String& text);
TLogExportHtmlTheme LogExportHtmlThemeFromText(const String& text);

// An application instance's HTML export: transforms the XML export in xmlFile with a new
// transformer, deletes xmlFile in every case and answers the transformer's result.
// otherXMLParameters holds name=value lines.
bool TransformXMLLog(const std::shared_ptr<IQLApplicationInstance>& applicationInstance,
                     const std::shared_ptr<IStringExpand>& expander, const String& xmlFile, const String& fileName,
                     TExportFormat format, const String& htmlStyle, const String& htmlTheme,
                     TQLLogExportOptions options, const String& otherXMLParameters, const String& templateFile);

}  // namespace ql
