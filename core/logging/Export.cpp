/*
 * Turns a stored build log into plain text or XML, and turns such XML into an HTML report through
 * an XSLT stylesheet. ExportLog finds the starting rows, lets a TExporter walk the log tree from
 * there while it collects the output in memory, and then writes the file in one go. It refuses
 * HTML, which takes a second step: the XML file goes to TransformXMLLog, which picks a stylesheet,
 * hands options and theme over as parameters, and deletes the XML afterwards. Failures are
 * reported by exceptions; the true that comes back carries no further detail.
 */
#include "core/logging/Export.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/interfaces/Actions.h"
#include "core/interfaces/Application.h"
#include "core/appservices/options/Interfaces.h"
#include "core/foundation/Files.h"
#include "core/foundation/Path.h"
#include "core/foundation/Strings.h"
#include "core/foundation/SystemUtils.h"
#include "core/foundation/XML.h"
#include "core/logging/Options.h"
#include "core/logging/Utils.h"
#include "platform/rtl/Classes.h"
#include "platform/win/ShellFolders.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Both skipped states share one text, and a status not listed here reads as "Completed", so a
// newly added status needs its own case to show up differently.
String StatusText(int status) {
  switch (status) {
    case bsRunning: return u"Running";
    case bsSkipped:
    case bsCompletedSkipped: return u"Skipped";
    case bsError: return u"Error";
    case bsErrorIgnored: return u"Error Ignored";
    default: return u"Completed";
  }
}

String TagText(int tag) {
  switch (tag) {
    case static_cast<int>(TStatusTag::Information): return u"Information";
    case static_cast<int>(TStatusTag::Success): return u"Success";
    case static_cast<int>(TStatusTag::Warning): return u"Warning";
    case static_cast<int>(TStatusTag::Error): return u"Error";
    case static_cast<int>(TStatusTag::Debug): return u"Debug";
    default: return u"Unknown";
  }
}

namespace {

constexpr const char16_t* kGroupStart = u"@STARTGROUP@";
constexpr const char16_t* kGroupEnd = u"@ENDGROUP";

// One log row, copied out of the statement so that it outlives the query. In the output LogType 3
// is an action and other types are treated as targets. HasElement is not a column: Level sets it
// to say whether the row itself is written.
struct TRow {
  int64_t LogID = 0, ParentID = 0;
  String ActionID, OriginalActionID, ItemName, ActionName, ActionType;
  int Instance = 0, LogType = 0, Status = 0;
  TDateTime StartTime = 0, EndTime = 0;
  bool Result = false, Hidden = false, HasChildErrors = false;
  bool HasElement = true;
};

// The order must match the column numbers in ReadRow. A column added in the middle shifts every
// index after it.
const char* const kRowColumns =
    "LogID, ParentID, ActionID, OriginalActionID, Instance, LogType, StartTime, EndTime, Result, ItemName,"
    " ActionName, ActionType, Status, Hidden, HasChildErrors";

TRow ReadRow(const TSqliteStatement& q) {
  TRow r;
  r.LogID = q.Int(0);
  r.ParentID = q.Int(1);
  r.ActionID = q.Text(2);
  r.OriginalActionID = q.Text(3);
  r.Instance = static_cast<int>(q.Int(4));
  r.LogType = static_cast<int>(q.Int(5));
  r.StartTime = q.Real(6);
  r.EndTime = q.Real(7);
  r.Result = q.Bool(8);
  r.ItemName = q.Text(9);
  r.ActionName = q.Text(10);
  r.ActionType = q.Text(11);
  r.Status = static_cast<int>(q.Int(12));
  r.Hidden = q.Bool(13);
  r.HasChildErrors = q.Bool(14);
  return r;
}

// In this format "mm" is the month and "nn" the minutes, so the stamp reads year, month, day,
// hour, minute, second without separators.
String Stamp(TDateTime value) { return FormatDateTime(u"yyyymmddhhnnss", value); }
// The value is inserted as it is, so free text has to go through Escaped first. The trailing blank
// separates it from the next attribute.
String Attr(const char16_t* name, const String& value) { return String(name) + u"=\"" + value + u"\" "; }
String Flag(bool value) { return value ? u"1" : u"0"; }
String Escaped(const String& text) { return EscapeForXML(text, true, false); }
// An ignored error counts as failed too, so such rows survive both the hidden filter and the
// errors-only filter in Level.
bool IsFailed(int status) { return status == bsError || status == bsErrorIgnored; }

// Builds the export in Out; the calls must come in the order Root, Level, EndRoot, since each just
// appends. It keeps references to the database and the table names, so both must outlive it.
class TExporter {
 public:
  TExporter(TSqliteDatabase& db, const TLogArchiveTables& tables, TExportFormat format, TQLLogExportOptions options)
      : FDb(db), FTables(tables), FXML(format == efXML), FOptions(options) {}

  std::u16string Out;

  // Writes the heading and, for XML, leaves the ql6log element open for EndRoot to close. The
  // caller passes in the end time so that heading and footer rest on the same moment even while
  // the build has no end time yet.
  void Root(const TBuildHistoryRow& build, const String& logTitle, const String& projectFileName, TDateTime end) {
    const TDateTime span = end - build.StartTime;
    int h, n, s, ms;
    DecodeTime(span, h, n, s, ms);
    if (FXML) {
      Out += u"<?xml version = \"1.0\" encoding=\"UTF-8\"?>";
      Out += kCrLf;
      Out += u"<ql6log ";
      Out += Attr(u"computerName", TSystemUtils::GetComputerName());
      Out += Attr(u"ipAddress", TSystemUtils::GetIPAddress());
      Out += Attr(u"datetime", Stamp(DateOf(build.StartTime)));
      Out += Attr(u"starttime", Stamp(build.StartTime));
      Out += Attr(u"endtime", Stamp(end));
      // The span goes through the same formatter as a point in time, so runtime is a stamp counted
      // from the zero date. The readable form is elapsedtime, such as 01h05m09s.
      Out += Attr(u"runtime", Stamp(span));
      Out += Attr(u"elapsedtime", Format2(h) + u"h" + Format2(n) + u"m" + Format2(s) + u"s");
      Out += Attr(u"result", Flag(build.Result));
      Out += Attr(u"filename", Escaped(projectFileName));
      Out += Attr(u"projectname", Escaped(logTitle.empty() ? build.BuildTitle : logTitle));
      Out += u">";
      Out += kCrLf;
    } else {
      const auto& settings = TFormatSettings::Default();
      Out += u"Quillon Project : " + projectFileName + kCrLf;
      Out += u"Start Time : " + DateToStr(build.StartTime) + u" " +
             FormatDateTime(settings.ShortTimeFormat, build.StartTime) + kCrLf;
    }
  }

  void EndRoot(TDateTime span) {
    if (FXML) {
      Out += u"</ql6log>";
      Out += kCrLf;
    } else {
      // A TDateTime span is in days, and rounding keeps a fraction just under a whole second from
      // losing that second. A span of 0.0625 gives 5400 seconds, printed as 1 hrs, 30 min, 0 sec.
      // Hours are taken modulo 24, so whole days do not show.
      const int64_t totalSeconds = static_cast<int64_t>(std::llround(span * 86400.0));
      Out += kCrLf;
      Out += u"Elapsed Time : " + IntToStr(totalSeconds / 3600 % 24) + u" hrs, " + IntToStr(totalSeconds / 60 % 60) +
             u" min, " + IntToStr(totalSeconds % 60) + u" sec." + kCrLf;
    }
  }

  // Writes the rows found for the given ids and, with recurse, everything below them, depth first
  // in LogID order. Normally an id names a parent whose children are wanted. Only on the first
  // level in action mode does it name the row itself; the nested calls pass firstLevel as false
  // and so go back to children.
  void Level(const std::vector<int64_t>& ids, int indent, bool firstLevel, bool actionMode, bool recurse) {
    // Each level indents by two: the first call gets 0 and writes at 2, its children at 4, which
    // leaves column 0 to the root element.
    const int e = indent + 2;
    for (int64_t id : ids) {
      const bool single = actionMode && firstLevel;
      auto q = FDb.Prepare(std::string("SELECT ") + kRowColumns + " FROM " + FTables.Main +
                           (single ? " WHERE LogID = ?1" : " WHERE ParentID = ?1 ORDER BY LogID"));
      q.Bind(1, id);
      std::vector<TRow> rows;
      while (q.Step()) {
        TRow row = ReadRow(q);
        // Without recursion nested targets are left out, as their contents would not follow.
        if (row.LogType == 2 && !recurse) continue;
        // A hidden row stays when it failed or reports failed children of its own.
        const bool hiddenOut =
            !FOptions.Contains(eoIncludeHiddedActions) && row.Hidden && !IsFailed(row.Status) && !row.HasChildErrors;
        // Leaving the row out here drops its whole subtree as well, because the recursion below
        // only sees rows that were kept.
        if (hiddenOut) continue;
        // With errors only, a row that did not fail loses its own element but stays in the list.
        // Its children are still visited, so a failed action below a completed target is found.
        // The indent grows all the same.
        row.HasElement = !(FOptions.Contains(eoErrorActionsOnly) && !IsFailed(row.Status));
        rows.push_back(std::move(row));
      }
      // The rows are copied by now, so the statement is released before the recursion. Otherwise
      // one open statement would pile up for each level of the tree.
      q = TSqliteStatement();
      for (const TRow& row : rows) {
        // The order matters for XML: opening tag, then the action's messages, then the children,
        // then the closing tag, so that messages and children nest inside their row.
        if (row.HasElement) Element(row, e);
        if (FOptions.Contains(eoIncludeActionOutput) && row.LogType == 3 && row.HasElement) Messages(row, e);
        if (recurse) Level({row.LogID}, e, false, actionMode, recurse);
        // This must test the same HasElement as the opening above, or the tags no longer pair up.
        // Text output has nothing to close.
        if (FXML && row.HasElement) {
          Out += Blanks(e) + (row.LogType == 3 ? u"</action>" : u"</actionlist>");
          Out += kCrLf;
        }
      }
    }
  }

 private:
  // A negative count is raised to zero, since converting it to size_t would ask for an enormous
  // string.
  static String Blanks(int n) { return String(static_cast<size_t>(std::max(n, 0)), u' '); }
  static String Format2(int v) { return v < 10 ? u"0" + IntToStr(v) : IntToStr(v); }
  // A row without an end time is measured up to the present, so its endtime and runtime differ
  // from one export to the next.
  static TDateTime EndOrNow(TDateTime end) { return HasEndTime(end) ? end : Now(); }

  // Writes a complete line for text, but only the opening tag for XML; Level closes it once
  // messages and children are out. The type of row decides the tag here and again there, so both
  // places must agree.
  void Element(const TRow& row, int e) {
    const TDateTime end = EndOrNow(row.EndTime);
    if (!FXML) {
      Out += u"[" + FormatDateTime(u"hh:nn:ss", row.StartTime) + u"]" + Blanks(e);
      Out += row.LogType == 3 ? u"Action : " + row.ItemName + u" [" + StatusText(row.Status) + u"]"
                              : u"Target : " + row.ItemName;
      Out += kCrLf;
      return;
    }
    String line = Blanks(e);
    if (row.LogType == 3) {
      line += u"<action ";
      line += Attr(u"name", Escaped(row.ItemName));
      line += Attr(u"actionname", Escaped(row.ActionName));
      // For actions the type and the start, end and run times depend on the options. Targets
      // further down get their times regardless of them.
      if (FOptions.Contains(eoIncludeActionType)) line += Attr(u"actiontype", Escaped(row.ActionType));
      line += Attr(u"datetime", Stamp(DateOf(row.StartTime)));
      if (FOptions.Contains(eoIncludeActionStartTime)) line += Attr(u"starttime", Stamp(row.StartTime));
      if (FOptions.Contains(eoIncludeActionEndTime)) line += Attr(u"endtime", Stamp(end));
      if (FOptions.Contains(eoIncludeActionRunTime)) line += Attr(u"runtime", Stamp(end - row.StartTime));
      line += Attr(u"status", IntToStr(row.Status));
      line += Attr(u"statusText", StatusText(row.Status));
      line += Attr(u"actionid", row.ActionID);
      line += Attr(u"originalactionid", row.OriginalActionID);
    } else {
      line += u"<actionlist ";
      line += Attr(u"name", Escaped(row.ItemName));
      line += Attr(u"datetime", Stamp(DateOf(row.StartTime)));
      line += Attr(u"starttime", Stamp(row.StartTime));
      line += Attr(u"endtime", Stamp(end));
      line += Attr(u"runtime", Stamp(end - row.StartTime));
    }
    // The id and the run number are joined without a separator: an ActionID of "{A}" with Instance
    // 2 gives "{A}2".
    line += Attr(u"instanceid", row.ActionID + IntToStr(row.Instance));
    line += Attr(u"result", Flag(row.Result));
    line += Attr(u"childerrors", Flag(row.HasChildErrors));
    Out += line + u">" + kCrLf;
  }

  // Writes an action's messages in MessageID order. Text output puts each line on its own row and
  // drops the group markers. XML output turns the markers into nested messagegroup elements and
  // joins neighbouring plain messages into one message element.
  void Messages(const TRow& row, int e) {
    auto q = FDb.Prepare("SELECT Message, Tag FROM " + FTables.Messages + " WHERE ParentID = ?1 ORDER BY MessageID");
    q.Bind(1, row.LogID);
    if (!FXML) {
      while (q.Step()) {
        String text = q.Text(0);
        if (StartsStr(kGroupStart, text))
          text = text.substr(std::min<size_t>(14, text.size()));
        else if (StartsStr(kGroupEnd, text))
          text = text.substr(9);
        ForEachLine(text, [&](StringView line) {
          // The bracketed time in front of an item takes 10 characters, so 12 more blanks put the
          // message two columns to the right of the item's own text.
          Out += Blanks(e + 12);
          Out += line;
          Out += kCrLf;
        });
      }
      return;
    }
    // The current indent. With e at 2, a group opens at 4, a message inside it at 6; closing the
    // message returns to 4, where the group's end tag lines up, and then to 2.
    int c = e;
    int texts = 0;  // of the open message element
    int openGroups = 0;
    // Ends the open message element, or does nothing when there is none, so it can be called
    // before any group marker and at the end. A single text closes on its own line; several get
    // the end tag on a line of its own.
    auto closeMessage = [&] {
      if (texts == 0) return;
      if (texts == 1)
        Out += u"]]></message>" + String(kCrLf);
      else
        Out += u"]]>" + String(kCrLf) + Blanks(c) + u"</message>" + kCrLf;
      texts = 0;
      c -= 2;
    };
    auto statusAttrs = [](int tag) { return Attr(u"status", IntToStr(tag)) + Attr(u"statusText", TagText(tag)); };
    while (q.Step()) {
      const String text = q.Text(0);
      const int tag = static_cast<int>(q.Int(1));
      if (StartsStr(kGroupStart, text)) {
        // The open message has to end before the group starts, or the two elements would overlap
        // instead of nest.
        closeMessage();
        c += 2;
        // The id is made anew for every group, so two exports of the same log differ here even
        // when nothing has changed.
        Out += Blanks(c) + u"<messagegroup title=\"" + Escaped(text.substr(std::min<size_t>(14, text.size()))) +
               u"\" " + statusAttrs(tag) + u" id=\"" + NewGUIDText() + u"\" >" + kCrLf;
        ++openGroups;
      } else if (text == kGroupEnd) {
        closeMessage();
        // An end marker without an open group writes no tag, as a stray end tag would make the XML
        // unreadable.
        if (openGroups > 0) {
          Out += Blanks(c) + u"</messagegroup>" + kCrLf;
          --openGroups;
        }
        c -= 2;
      } else {
        // Only the first text of a run opens the element, so the status shown for the whole
        // element is the tag of that first row. Later texts are added to the same CDATA section on
        // a new line.
        if (texts == 0) {
          c += 2;
          Out += Blanks(c) + u"<message " + statusAttrs(tag) + u" ><![CDATA[";
        } else {
          Out += kCrLf;
        }
        Out += EscapeForXML(text, false, true);
        ++texts;
      }
    }
    closeMessage();
    // A log can stop in the middle of a group. The groups still open are closed from the innermost
    // outwards so that the document stays well formed.
    for (; openGroups > 0; --openGroups) {
      Out += Blanks(c) + u"</messagegroup>" + kCrLf;
      c -= 2;
    }
  }

  TSqliteDatabase& FDb;
  const TLogArchiveTables& FTables;
  bool FXML;
  TQLLogExportOptions FOptions;
};

// Gives the ids that Level starts from. A retired build gives none, which leaves an export with at
// most its heading and footer. For a whole build the id is the build's own row, whose children are
// then written.
std::vector<int64_t> StartingRows(TSqliteDatabase& db, const TLogArchiveTables& t, const TBuildHistoryRow& build,
                                  TExportScope scope, const String& id, bool xml) {
  if (IsBuildRetired(db, t, build.BuildID)) return {};
  if (scope == TExportScope::Build) return {build.LogID};
  // Level looks up children, so a target in XML starts from its parent, which brings out the
  // target's own element along with the other rows under that parent. Text starts from the target
  // itself and thus writes only what lies below it. For actions Level selects the row directly by
  // LogID.
  const char* column = scope == TExportScope::Target && xml ? "ParentID" : "LogID";
  const int logType = scope == TExportScope::Target ? 2 : 3;
  auto q = db.Prepare(std::string("SELECT ") + column + " FROM " + t.Main +
                      " WHERE BuildID = ?1 AND ActionID = ?2 AND LogType = ?3 ORDER BY LogID");
  q.Bind(1, build.BuildID).Bind(2, id).Bind(3, logType);
  std::vector<int64_t> ids;
  while (q.Step()) ids.push_back(q.Int(0));
  return ids;
}

}  // namespace

// Writes the log, or the part chosen by scope and id, to outputFileName. For XML an empty name is
// replaced by a temporary one, which the caller reads back from the same argument.
bool ExportLog(TSqliteDatabase& db, const TLogArchiveTables& tables, const TBuildHistoryRow& build,
               TExportFormat format, TExportScope scope, const String& id, bool recurse, const String& logTitle,
               const String& projectFileName, String& outputFileName, TQLLogExportOptions options) {
  if (format == efHTML) throw Exception(u"HTML not supported at this level!");
  if (format != efXML && format != efText) throw Exception(u"Unexpected export format at this level!");
  if (format == efXML && outputFileName.empty()) outputFileName = TFileInfo::GetTemporaryFileName(u"QL", String());
  IFileSystem& fs = CurrentFileSystem();
  const std::string path = ToUtf8(outputFileName);
  TFileStatus status;
  try {
    // An error here is not decisive, as the file may simply not exist. The Stat that follows
    // settles it: only a file that is still there stops the export.
    fs.RemoveFile(path);
  } catch (const Exception&) {
  }
  if (fs.Stat(path, status)) throw Exception(u"Unable to delete existing build history file: " + outputFileName);

  const TDateTime end = HasEndTime(build.EndTime) ? build.EndTime : Now();
  TExporter exporter(db, tables, format, options);
  // Without this option the XML has neither declaration nor enclosing element, and the text has no
  // heading and no elapsed time.
  const bool withRoot = options.Contains(eoIncludeXMLRoot);
  if (withRoot) exporter.Root(build, logTitle, projectFileName, end);
  const bool actionMode = scope == TExportScope::Action;
  // The recurse argument counts for a single action only; builds and targets are written in full
  // depth.
  exporter.Level(StartingRows(db, tables, build, scope, id, format == efXML), 0, true, actionMode,
                 scope == TExportScope::Action ? recurse : true);
  if (withRoot) exporter.EndRoot(end - build.StartTime);
  // Out is converted to UTF-8 here, which matches the encoding named in the XML declaration. An
  // exception before this point leaves no output file, since the old one is already gone.
  fs.ReplaceFile(path, ToUtf8(exporter.Out));
  return true;
}

// ---- HTML export

#ifndef QL_STYLESHEETS_FROM_LIB
#define QL_STYLESHEETS_FROM_LIB "../share/quillon8/Stylesheets"
#endif

namespace {

constexpr const char16_t* kStylesheetsFolderName = u"Stylesheets";

bool IsFileThere(const String& path) {
  TFileStatus status;
  return !path.empty() && CurrentFileSystem().Stat(ToUtf8(path), status) && !status.IsDirectory();
}

bool IsFolderThere(const String& path) {
  TFileStatus status;
  return !path.empty() && CurrentFileSystem().Stat(ToUtf8(path), status) && status.IsDirectory();
}

// A lone "/" is kept, so the root folder does not become an empty path: "/opt//" gives "/opt".
String WithoutTrailingSlash(String path) {
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  return path;
}

// The member whose name ends the text (so "Tree", "hsTree" and "TLogExportHTMLStyle.Tree" alike,
// ASCII case ignored) or whose number the text is; -1 for none.
int MemberOf(const String& text, std::initializer_list<const char16_t*> names) {
  const String trimmed = Trim(text);
  int index = 0;
  for (const char16_t* name : names) {
    const String member(name);
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the name.
    if (trimmed.size() >= member.size() && SameText(trimmed.substr(trimmed.size() - member.size()), member))
      return index;
    ++index;
  }
  int number = -1;
  if (TryStrToInt(trimmed, number) && number >= 0 && number < static_cast<int>(names.size())) return number;
  return -1;
}

class TQLLogTransformer final : public IQLLogTransformer {
 public:
  explicit TQLLogTransformer(std::shared_ptr<IQLApplicationInstance> applicationInstance)
      : FApplicationInstance(std::move(applicationInstance)) {}

  // Only HTML is accepted. Both input files are checked and loaded before the output is touched,
  // so a missing or broken stylesheet leaves an earlier report as it was.
  bool Transform(const std::shared_ptr<IStringExpand>& expander, const String& outputFileName,
                 const String& templateFile, const TStringList& otherXMLParameters, TQLLogExportOptions options,
                 TLogExportHtmlTheme theme, TLogExportHTMLStyle style, TExportFormat format,
                 const String& xmlFileName) override {
    switch (format) {
      case efHTML: break;
      case efXML: throw Exception(u"XML is no longer transformed!");
      case efText: throw Exception(u"Text is no longer transformed!");
      default:
        throw Exception(u"Invalid Export format in TQLLogTransformer.Transform : " +
                        IntToStr(static_cast<int>(format)));
    }
    String stylesheet = templateFile;
    // A template given by the caller wins over the style. The template from the log options comes
    // into play only for the Custom style; without log options the flat stylesheet's name takes
    // its place.
    if (stylesheet.empty()) {
      IQLLogOptionsPtr logOptions = LogOptions();
      stylesheet = BuiltInStylesheet(
          style, logOptions ? logOptions->GetDefaultHTMLExportTemplate() : String(kFlatStylesheetName));
    }

    if (!IsFileThere(xmlFileName)) throw ExportIOException(u"XML file not found: " + xmlFileName);
    TXMLDocument input;
    if (!input.Load(xmlFileName))
      throw ExportIOException(u"Failed to load XML file  : " + input.ParseError().Reason + u"\r\n File : " +
                              xmlFileName);

    if (!IsFileThere(stylesheet)) throw ExportIOException(u"Stylesheet not found: " + stylesheet);
    TXMLDocument styleDocument;
    if (!styleDocument.Load(stylesheet))
      throw ExportIOException(u"Failed to load stylesheet : " + styleDocument.ParseError().Reason + u"\r\n File : " +
                              stylesheet);
    TXSLTemplate xslt;
    try {
      xslt.SetStylesheet(styleDocument);
    } catch (const EXMLError& e) {
      throw ExportIOException(u"Invalid stylesheet : " + e.Message() + u"\r\n File : " + stylesheet);
    }

    TXSLParameters parameters;
    for (const String& line : otherXMLParameters) {
      // The split is at the first equals sign, so "a=b=c" gives the name "a" and the value "b=c",
      // and a line without one gives an empty value. Expanding after the split keeps an equals
      // sign inside an expanded value from moving the border.
      const size_t eq = line.find(u'=');
      String name = eq == String::npos ? line : line.substr(0, eq);
      String value = eq == String::npos ? String() : line.substr(eq + 1);
      if (expander) {
        name = expander->ExpandString(name, false);
        value = expander->ExpandString(value, false);
      }
      // Checked after expansion, because a name can also turn out empty there.
      if (name.empty()) continue;
      parameters.emplace_back(std::move(name), std::move(value));
    }
    // The names are the stylesheets' parameter names, so renaming one here cuts the link to a
    // stylesheet that reads it. Each is passed as "1" or "0", never left out.
    static const std::pair<const char16_t*, TQLLogExportOption> kFlags[] = {
        {u"ErrorsOnly", eoErrorActionsOnly},
        {u"IncludeOutput", eoIncludeActionOutput},
        {u"IncludeActionRunTime", eoIncludeActionRunTime},
        {u"IncludeActionStartTime", eoIncludeActionStartTime},
        {u"IncludeActionEndTime", eoIncludeActionEndTime},
        {u"IncludeActionType", eoIncludeActionType},
        {u"IncludeHeading", eoIncludeHeading},
        {u"IncludeSummary", eoIncludeSummary},
        {u"LineNumbers", eoIncludeLineNumbers},
        {u"IncludeSearch", eoIncludeSearch},
    };
    for (const auto& [name, option] : kFlags) parameters.emplace_back(name, options.Contains(option) ? u"1" : u"0");
    // For Unset no Theme is added here, which leaves the choice to the caller's own parameters or
    // to the stylesheet's default.
    if (theme == TLogExportHtmlTheme::Dark) parameters.emplace_back(u"Theme", u"Dark");
    if (theme == TLogExportHtmlTheme::Light) parameters.emplace_back(u"Theme", u"Light");

    // The output is made before the transform runs, so that a folder that is not there or not
    // writable is reported as such rather than as a failed transform.
    try {
      CurrentFileSystem().ReplaceFile(ToUtf8(outputFileName), std::string_view());
    } catch (const Exception& e) {
      throw ExportIOException(u"Error createing output file : " + e.Message());
    }
    String message;
    if (!xslt.TransformToFile(input, outputFileName, parameters, message))
      throw ExportIOException(u"Error transforming log : " +
                              (message.empty() ? String(u"the stylesheet gave no reason") : message) + u"\r\n File : " +
                              stylesheet);
    return true;
  }

 private:
  std::shared_ptr<IQLApplicationInstance> FApplicationInstance;
};

}  // namespace

IQLLogTransformerPtr CreateLogTransformer(const std::shared_ptr<IQLApplicationInstance>& applicationInstance) {
  return std::make_shared<TQLLogTransformer>(applicationInstance);
}

// The first folder that exists wins: beside the library, then the path fixed at build time
// relative to it, then beside the executable. If none exists the first candidate is returned
// anyway, so the path turns up in Transform's "Stylesheet not found" message.
String GetStylesheetsFolder() {
  const String library = WithoutTrailingSlash(TPathUtils::GetAppPath());
  const String besideLibrary = library + u"/" + kStylesheetsFolderName;
  const String candidates[] = {
      besideLibrary,
      library + u"/" + FromUtf8(QL_STYLESHEETS_FROM_LIB),
      WithoutTrailingSlash(win::GetExecutableFolder()) + u"/" + kStylesheetsFolderName,
  };
  for (const String& folder : candidates)
    if (IsFolderThere(folder)) return TPathUtils::ExpandRelativePath(folder, String(), false);
  return besideLibrary;
}

// The configured template matters for Custom only. There the flat stylesheet's bare name, in any
// case, means the built-in file, an empty value means the built-in tree, and anything else is used
// as a path unchanged.
String BuiltInStylesheet(TLogExportHTMLStyle style, const String& configuredTemplate) {
  switch (style) {
    case TLogExportHTMLStyle::Tree: return GetStylesheetsFolder() + u"/" + kTreeStylesheetName;
    case TLogExportHTMLStyle::Custom:
      if (SameText(configuredTemplate, kFlatStylesheetName)) return GetStylesheetsFolder() + u"/" + kFlatStylesheetName;
      if (configuredTemplate.empty()) return GetStylesheetsFolder() + u"/" + kTreeStylesheetName;
      return configuredTemplate;
    default: return GetStylesheetsFolder() + u"/" + kFlatStylesheetName;
  }
}

// Text that is not recognised falls back to Flat instead of raising an error.
TLogExportHTMLStyle LogExportHTMLStyleFromText(const String& text) {
  const int member = MemberOf(text, {u"Flat", u"Tree", u"Custom"});
  return member < 0 ? TLogExportHTMLStyle::Flat : static_cast<TLogExportHTMLStyle>(member);
}

TLogExportHtmlTheme LogExportHtmlThemeFromText(const String& text) {
  const int member = MemberOf(text, {u"Dark", u"Light", u"Unset"});
  return member < 0 ? TLogExportHtmlTheme::Unset : static_cast<TLogExportHtmlTheme>(member);
}

// Takes over xmlFile: it is deleted on the way out whether the transform succeeds or throws, so a
// caller who still needs the XML must copy it first.
bool TransformXMLLog(const std::shared_ptr<IQLApplicationInstance>& applicationInstance,
                     const std::shared_ptr<IStringExpand>& expander, const String& xmlFile, const String& fileName,
                     TExportFormat format, const String& htmlStyle, const String& htmlTheme,
                     TQLLogExportOptions options, const String& otherXMLParameters, const String& templateFile) {
  // Deletes the file from its destructor, which also runs while an exception unwinds. A failed
  // delete is swallowed because an exception leaving a destructor would end the program and hide
  // the real error.
  struct TRemoveXML {
    const String& File;
    ~TRemoveXML() {
      try {
        CurrentFileSystem().RemoveFile(ToUtf8(File));
      } catch (const Exception&) {
      }
    }
  } removeXML{xmlFile};
  TStringList parameters;
  parameters.SetText(otherXMLParameters);
  IQLLogTransformerPtr transformer = CreateLogTransformer(applicationInstance);
  return transformer->Transform(expander, fileName, templateFile, parameters, options,
                                LogExportHtmlThemeFromText(htmlTheme), LogExportHTMLStyleFromText(htmlStyle), format,
                                xmlFile);
}

}  // namespace ql
