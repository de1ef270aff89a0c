// The breakpoint side file.
#include "core/engine/DebuggingInfo.h"

#include "base/Format.h"
#include "core/engine/BreakPoint.h"
#include "core/foundation/FileMutex.h"
#include "core/foundation/XML.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Keeps a project's breakpoints in an XML file whose name is derived from the project's file name.
// Load reads and parses under the file's mutex, checks each entry for the elements named here, and
// replaces the list only once all entries are read. Save builds the document in memory and takes
// the mutex just for the write. Without a file name both do nothing. SetBreakpoints sets the
// modified flag and a completed Load or Save clears it; edits made directly on the list do not
// touch it.
constexpr const Char* kElements[] = {u"actionid", u"enabled", u"condition", u"language", u"passcount"};

// A dot counts as the start of an extension only after the first character of the last path part.
// "/work/demo.qlp8" gives "/work/demo.qlpbrk", while "/work.d/demo" and "/work/.demo" keep their
// whole name and get the suffix appended.
String SideFileName(const String& projectFileName) {
  if (projectFileName.empty()) return String();
  const size_t sep = projectFileName.find_last_of(u"/\\");
  const size_t dot = projectFileName.find_last_of(u'.');
  const size_t base = sep == String::npos ? 0 : sep + 1;
  const bool hasExt = dot != String::npos && dot > base;
  return (hasExt ? projectFileName.substr(0, dot) : projectFileName) + u".qlpbrk";
}

// A directory of that name counts as no file, so Load returns quietly instead of trying to read
// it.
bool FileExists(const String& fileName) {
  TFileStatus st;
  return CurrentFileSystem().Stat(ToUtf8(fileName), st) && st.IsRegular();
}

// The file's mutex for one scope, released however the scope ends.
class TFileLockScope {
 public:
  explicit TFileLockScope(const String& fileName) { FMutex.Acquire(fileName); }
  ~TFileLockScope() { FMutex.Release(); }
  // A copy would release the same mutex a second time.
  TFileLockScope(const TFileLockScope&) = delete;
  TFileLockScope& operator=(const TFileLockScope&) = delete;

 private:
  TFileMutex FMutex;
};

// Looks at direct children only; the first match wins, so a repeated element is ignored. Gives an
// empty node, which tests false, when there is none.
TXMLNode ChildElement(TXMLNode parent, StringView name) {
  for (TXMLNode child = parent.FirstChild(); child; child = child.NextSibling())
    if (child.NodeType() == TXMLNodeType::Element && child.NodeName() == name) return child;
  return TXMLNode();
}

void AddTextElement(TXMLDocument& doc, TXMLNode parent, StringView name, StringView text) {
  TXMLNode element = parent.AppendChild(doc.CreateElement(name));
  element.SetText(text);
}

}  // namespace

TProjectDebuggingInfo::TProjectDebuggingInfo() : FBreakPoints(std::make_shared<TActionBreakPointList>()) {}

TProjectDebuggingInfo::TProjectDebuggingInfo(const String& projectFileName) : TProjectDebuggingInfo() {
  SetProjectFilename(projectFileName);
}

void TProjectDebuggingInfo::SetProjectFilename(const String& fileName) { FFilename = SideFileName(fileName); }

void TProjectDebuggingInfo::SetBreakpoints(const IActionBreakPointListPtr& list) {
  // Clearing first would empty the caller's list too if it is this very object. Otherwise the list
  // object stays and only its entries change, so a pointer from GetBreakpoints shows the new ones.
  if (list != FBreakPoints) {
    FBreakPoints->Clear();
    FBreakPoints->AddList(list);
  }
  FModified = true;
}

void TProjectDebuggingInfo::Load() {
  if (FFilename.empty() || !FileExists(FFilename)) return;
  TXMLDocument doc;
  {
    TFileLockScope lock(FFilename);
    const std::string bytes = CurrentFileSystem().ReadFile(ToUtf8(FFilename));
    if (!doc.LoadBytes(bytes))
      throw Exception(u"Error loading project debugging information file (" + FFilename + u"): " +
                      doc.ParseError().Reason);
  }
  std::vector<String> problems;
  std::vector<IActionBreakPointPtr> read;
  int position = 0;
  for (TXMLNode element : doc.AsNode().SelectNodes(u"/project/breakpoints/breakpoint")) {
    // Counts dropped entries as well, so the number in a problem text is the entry's place in the
    // file, from 1.
    ++position;
    // Filled in the order of kElements, and the indexes 0 to 4 below rely on that order.
    TXMLNode values[std::size(kElements)];
    String missing;
    for (size_t i = 0; i < std::size(kElements); ++i) {
      values[i] = ChildElement(element, kElements[i]);
      if (!values[i] && missing.empty()) missing = kElements[i];
    }
    // Only the action ID must have text; an empty condition or language is accepted.
    if (missing.empty() && Trim(values[0].Text()).empty()) missing = u"actionid";
    if (!missing.empty()) {
      problems.push_back(Format(u"Breakpoint %d dropped: it has no %s.", position, missing));
      continue;
    }
    auto breakPoint = std::make_shared<TActionBreakPoint>();
    breakPoint->SetActionID(values[0].Text());
    bool enabled = true;
    // Text that is no Boolean leaves the breakpoint enabled, whatever the failed conversion put
    // into the variable.
    if (!TryStrToBool(Trim(values[1].Text()), enabled)) enabled = true;
    breakPoint->SetEnabled(enabled);
    // Text() has already undone the document's own escaping, and this undoes the inner level that
    // Save added: a&amp;lt;b in the file reads as a&lt;b and ends as a<b.
    breakPoint->SetCondition(UnEscapeForXML(values[2].Text()));
    breakPoint->SetConditionLang(UnEscapeForXML(values[3].Text()));
    breakPoint->SetPassCount(StrToIntDef(Trim(values[4].Text()), 0));
    read.push_back(breakPoint);
  }
  // A parse error has thrown before this point, so the former list survives a malformed file.
  FBreakPoints->Clear();
  for (const IActionBreakPointPtr& breakPoint : read) FBreakPoints->Add(breakPoint);
  FLoadProblems = std::move(problems);
  FModified = false;
}

void TProjectDebuggingInfo::Save() {
  if (FFilename.empty()) return;
  TXMLDocument doc;
  doc.SetDeclaration(false);
  TXMLNode project = doc.AsNode().AppendChild(doc.CreateElement(u"project"));
  TXMLNode list = project.AppendChild(doc.CreateElement(u"breakpoints"));
  for (int i = 0; i < FBreakPoints->GetCount(); ++i) {
    const IActionBreakPointPtr breakPoint = FBreakPoints->GetByIndex(i);
    TXMLNode element = list.AppendChild(doc.CreateElement(u"breakpoint"));
    AddTextElement(doc, element, u"actionid", breakPoint->GetActionID());
    AddTextElement(doc, element, u"enabled", breakPoint->GetEnabled() ? u"-1" : u"0");
    AddTextElement(doc, element, u"condition", EscapeForXML(breakPoint->GetCondition(), true, false));
    AddTextElement(doc, element, u"language", EscapeForXML(breakPoint->GetConditionLang(), true, false));
    AddTextElement(doc, element, u"passcount", IntToStr(breakPoint->GetPassCount()));
  }
  int level = 0;
  PrettyFormatXML(project, 2, level);
  try {
    // Inside the try, so an Exception from taking the lock is also reported with the file name;
    // the lock is released before the handler runs.
    TFileLockScope lock(FFilename);
    CurrentFileSystem().ReplaceFile(ToUtf8(FFilename), doc.SaveToBytes());
  } catch (const Exception& e) {
    throw Exception(u"Error saving project debugging info file : " + FFilename + u"\r\n" + e.Message());
  }
  // Reached only after a successful write, so a failed save leaves the flag as it was.
  FModified = false;
}

}  // namespace ql
