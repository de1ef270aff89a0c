// Browsing for files and folders from property pages.
#include "core/design/DesignUtils.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/vcl/Dialogs.h"

namespace ql {

namespace {

// Without an expander the text is used as it stands, so callers need no null check.
String Expanded(const IStringExpandPtr& expander, const String& text) {
  return expander ? expander->ExpandString(text, false) : text;
}

// An empty path, or one that Stat cannot reach, counts as no folder, and BrowseForFile then splits
// it into folder and file name.
bool IsFolder(const String& path) {
  TFileStatus status;
  return !path.empty() && CurrentFileSystem().Stat(ToUtf8(path), status) && status.IsDirectory();
}

size_t LastPathDelimiter(const String& path) { return path.find_last_of(u"/\\"); }

// The extension with its dot; a name ending in a lone dot has none.
String ExtensionOf(const String& name) {
  const size_t sep = LastPathDelimiter(name);
  const size_t dot = name.find_last_of(u'.');
  // A dot before the last delimiter belongs to a folder: in "a.b/c" the dot is at 1 and the
  // delimiter at 3, so there is no extension.
  if (dot == String::npos || (sep != String::npos && dot < sep) || dot + 1 == name.size()) return String();
  return name.substr(dot);
}

// Empty parts are kept, so n separators give n + 1 parts and an empty text gives one empty part.
// BrowseForFile counts on this to find a pattern by its position.
std::vector<String> Split(const String& text, Char separator) {
  std::vector<String> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == String::npos ? String::npos : at - start));
    if (at == String::npos) return parts;
    start = at + 1;
  }
}

// The first pattern of a filter: its text between the first and second "|", with ";" read as "|".
String FirstPattern(const String& filter) {
  if (filter.find(u'|') == String::npos) return u"*.*";
  String f = filter;
  for (Char& c : f)
    if (c == u';') c = u'|';
  const std::vector<String> parts = Split(f, u'|');
  return parts.size() > 1 ? parts[1] : String();
}

// Gives null for a null action or one that does not implement IStringExpand; Expanded then leaves
// the name as it is.
IStringExpandPtr ExpanderOf(const IQLActionPtr& action) { return std::dynamic_pointer_cast<IStringExpand>(action); }

}  // namespace

bool TUIFunctions::BrowseForFile(const IStringExpandPtr& expander, const String& currentfileName, String& newfileName,
                                 const String& filter, const String& title, const String& defaultExt,
                                 uint32_t OpenOptions, uint32_t OpenOptionsEx, int HelpContext) {
  const String current = Expanded(expander, currentfileName);
  TOpenDialog dialog;
  // A folder opens the dialog inside it with no file name; otherwise "/x/sub/a.cfg" splits into
  // "/x/sub" and "a.cfg".
  if (IsFolder(current)) {
    dialog.InitialDir = current;
  } else {
    const size_t sep = LastPathDelimiter(current);
    dialog.InitialDir = sep == String::npos ? String() : current.substr(0, sep);
    dialog.FileName = sep == String::npos ? current : current.substr(sep + 1);
  }
  const String ext = defaultExt.empty() ? ExtensionOf(FirstPattern(filter)) : defaultExt;
  dialog.Filter = filter;
  dialog.Title = title;
  if (OpenOptions != 0) dialog.Options = OpenOptions;
  if (OpenOptionsEx != 0) dialog.OptionsEx = OpenOptionsEx;
  if (!ext.empty()) dialog.DefaultExt = ext;
  if (HelpContext != 0) dialog.HelpContext = HelpContext;
  if (!dialog.Execute()) return false;
  // With several files allowed, newfileName gets the whole list, one name per line, and the
  // extension step below is passed over.
  if (dialog.Options & kOfAllowMultiSelect) {
    TStringList files;
    files.AddStrings(dialog.Files);
    newfileName = files.Text();
    return true;
  }
  newfileName = dialog.FileName;
  if (ExtensionOf(newfileName).empty() && !filter.empty()) {
    const std::vector<String> parts = Split(filter, u'|');
    // A filter alternates description and pattern and FilterIndex counts from 1, so pattern k is
    // at parts[2k - 1]. With "Text|*.txt|Logs|*.log" and index 2, patternAt is 4, parts[3] is
    // "*.log" and "report" becomes "report.log". Index 3 needs six parts, finds four and adds
    // nothing.
    const size_t patternAt = static_cast<size_t>(dialog.FilterIndex) * 2;
    if (dialog.FilterIndex > 0 && parts.size() >= patternAt) {
      // The pattern brings its own dot, so "report." must lose its dot first to become
      // "report.txt" and not "report..txt".
      if (!newfileName.empty() && newfileName.back() == u'.') newfileName.pop_back();
      String pattern = parts[patternAt - 1];
      std::erase(pattern, u'*');
      newfileName += pattern;
    }
  }
  return true;
}

bool TUIFunctions::BrowseForDirectory(const IStringExpandPtr& expander, const String& currentDir, String& newDir,
                                      const String& title) {
  const String current = Expanded(expander, currentDir);
  TOpenDialog dialog;
  dialog.Kind = TFileDialogKind::PickFolder;
  dialog.Title = title;
  dialog.FileName = current;
  dialog.InitialDir = current;
  // On cancel newDir keeps what the caller had in it.
  if (!dialog.Execute()) return false;
  newDir = dialog.FileName;
  return true;
}

bool TUIFunctions::ActionBrowseForFile(const IQLActionPtr& action, const String& currentfileName, String& newfileName,
                                       const String& filter, const String& title, const String& defaultExt,
                                       uint32_t OpenOptions, uint32_t OpenOptionsEx, int HelpContext) {
  return BrowseForFile(ExpanderOf(action), currentfileName, newfileName, filter, title, defaultExt, OpenOptions,
                       OpenOptionsEx, HelpContext);
}

bool TUIFunctions::ActionBrowseForDirectory(const IQLActionPtr& action, const String& currentDir, String& newDir,
                                            const String& title) {
  return BrowseForDirectory(ExpanderOf(action), currentDir, newDir, title);
}

}  // namespace ql
