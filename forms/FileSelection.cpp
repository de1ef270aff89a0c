/*
 * Converts file selections to and from one-line text and expands them into file names. The
 * constructor and AsString are a pair that must agree on seven fields in a fixed order, and the
 * list relies on that pair for loading, saving and cloning. Within a list a selection is found by
 * its display text together with its destination. Expansion goes from ProcessSelection to
 * ProcessFolder, which calls itself for sub-folders.
 */
#include "forms/FileSelection.h"

#include "core/foundation/RegularExpression.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::forms {

namespace {

// Each field is quoted, even an empty one, so that blanks and commas inside a path do not split it
// when the line is parsed.
String Quoted(StringView value) {
  String out;
  out.reserve(value.size() + 2);
  out += u'"';
  out += value;
  out += u'"';
  return out;
}

const Char* YesNo(bool value) { return value ? u"YES" : u"NO"; }

}  // namespace

TFileSelection::TFileSelection(StringView text) {
  // Leaves the member defaults in force: a single file with an empty path and the destination "\".
  if (text.empty()) return;
  TStringList fields;
  fields.SetDelimiter(u',');
  fields.SetQuoteChar(u'"');
  fields.SetStrictDelimiter(false);
  fields.SetDelimitedText(text);
  if (fields.Count() != 7)
    throw EFileSelectionError(u"Invalid data, expecting 7 strings: \"" + String(text) + u"\"");
  // The kind must match "FOLDER" exactly and anything else means a file, whereas the two YES
  // fields ignore case.
  IsFolder = fields[0] == u"FOLDER";
  Size = fields[1];
  Path = fields[2];
  FPattern = fields[3];
  Recurse = UpperCase(fields[4]) == u"YES";
  Destination = fields[5];
  IsRegExpr = UpperCase(fields[6]) == u"YES";
}

// A pattern set on a file is kept in FPattern but reads as empty, so it shows up again if IsFolder
// is switched on later.
String TFileSelection::GetRegExprPattern() const {
  if (!IsFolder) return String();
  return FPattern.empty() ? String(u"*.*") : FPattern;
}

String TFileSelection::GenerateSelectionString(StringView path, StringView pattern) {
  if (pattern.empty()) return String(path);
  return String(path) + u" <" + String(pattern) + u">";
}

String TFileSelection::GetSelection() const { return GenerateSelectionString(Path, GetRegExprPattern()); }

// The field order must stay that of the constructor. The pattern goes through its getter, so a
// folder without one is written as "*.*", and a file's hidden pattern does not survive the trip
// through text.
String TFileSelection::AsString() const {
  return Quoted(IsFolder ? u"FOLDER" : u"FILE") + u"," + Quoted(Size) + u"," + Quoted(Path) + u"," +
         Quoted(GetRegExprPattern()) + u"," + Quoted(YesNo(Recurse)) + u"," + Quoted(Destination) + u"," +
         Quoted(YesNo(IsRegExpr));
}

void TFileSelection::ProcessSelection(TStringList* list) const {
  QL_ASSERT(list != nullptr);
  if (IsFolder) {
    ProcessFolder(list, Path, GetRegExprPattern(), Recurse, IsRegExpr, true);
    return;
  }
  // A file that does not exist adds nothing and raises no error.
  if (winfiles::FileExists(ToUtf8(Path))) list->Add(GetSelection());
}

void TFileSelection::ProcessFolder(TStringList* list, const String& folder, const String& pattern, bool recurse,
                                   bool isRegExpr, bool includeHidden) {
  QL_ASSERT(list != nullptr);
  std::string dir = ToUtf8(folder);
  // Names are built by plain joining, so the folder needs a closing separator: "/src" becomes
  // "/src/", while one already ending in either slash is left alone.
  if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
  const uint32_t hiddenBits = includeHidden ? (winfiles::faHidden | winfiles::faSysFile) : 0;

  winfiles::TFindOptions files;
  files.Filter = winfiles::faReadOnly | winfiles::faArchive | winfiles::faNormal | hiddenBits;
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  // A regular expression is no search mask, so in that mode all names are fetched and filtered
  // below.
  if (!winfiles::FindFiles(dir + (isRegExpr ? std::string("*.*") : ToUtf8(pattern)), files, entries, error)) return;
  std::shared_ptr<IRegularExpression> regex;
  if (isRegExpr) regex = RegEx::NewRegularExpression(pattern, RegExOption::IgnoreCase);
  const String prefix = FromUtf8(dir);
  for (const winfiles::TFindEntry& entry : entries) {
    if (entry.Attributes & winfiles::faDirectory) continue;
    const String name = FromUtf8(entry.Name);
    // The expression sees the bare file name, not its folder.
    if (regex && !regex->IsMatch(name)) continue;
    list->Add(prefix + name);
  }
  if (!recurse) return;

  winfiles::TFindOptions folders;
  // Hidden and system folders are taken out of the filter and put back only on request. The search
  // mask is "*.*" because the pattern applies to files and must not decide which folders are
  // entered.
  folders.Filter = (winfiles::faAnyFile & ~(winfiles::faHidden | winfiles::faSysFile)) | hiddenBits;
  entries.clear();
  if (!winfiles::FindFiles(dir + "*.*", folders, entries, error)) return;
  for (const winfiles::TFindEntry& entry : entries)
    if (entry.Attributes & winfiles::faDirectory)
      ProcessFolder(list, prefix + FromUtf8(entry.Name), pattern, recurse, isRegExpr, includeHidden);
}

TFileSelectionList::TFileSelectionList(const String& fileName) {
  TStringList lines;
  lines.LoadFromFile(fileName);
  LoadLines(lines);
}

TFileSelectionList::TFileSelectionList(const TStringList& lines) { LoadLines(lines); }

void TFileSelectionList::LoadLines(const TStringList& lines) {
  try {
    for (const String& line : lines) AddSelection(line);
  } catch (...) {
    FItems.clear();
    throw;
  }
}

TFileSelection* TFileSelectionList::AddSelection(StringView text) {
  // The text is parsed before the list grows, so a malformed line adds nothing. Items are held by
  // pointer, so an address handed out stays valid when later items are added.
  FItems.push_back(std::make_unique<TFileSelection>(text));
  return FItems.back().get();
}

void TFileSelectionList::SaveSelections(TStringList& lines) const {
  lines.Clear();
  for (const auto& item : FItems) lines.Add(item->AsString());
}

void TFileSelectionList::SaveSelectionsToFile(const String& fileName) const {
  TStringList lines;
  SaveSelections(lines);
  // The mark lets loading recognise UTF-16; without it the file would be read in the system code
  // page.
  lines.SetWriteBOM(true);
  lines.SaveToFile(fileName, TEncoding::Unicode());
}

// Returns the first match, comparing both texts with case. The list keeps ownership, so the
// pointer is valid only until that item is deleted.
TFileSelection* TFileSelectionList::FindSelection(StringView selection, StringView destination) const {
  if (selection.empty()) return nullptr;
  for (const auto& item : FItems)
    if (item->GetSelection() == selection && item->Destination == destination) return item.get();
  return nullptr;
}

bool TFileSelectionList::DoesSelectionExist(StringView selection, StringView destination) const {
  return FindSelection(selection, destination) != nullptr;
}

void TFileSelectionList::DeleteSelection(StringView selection, StringView destination) {
  TFileSelection* found = FindSelection(selection, destination);
  // When nothing was found the pointer is null, which equals no item, so the list stays as it is.
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if (it->get() == found) {
      FItems.erase(it);
      return;
    }
}

std::unique_ptr<TFileSelectionList> TFileSelectionList::Clone() const {
  auto copy = std::make_unique<TFileSelectionList>();
  // Copying through the text form yields independent objects, with patterns normalised as AsString
  // writes them.
  for (const auto& item : FItems) copy->AddSelection(item->AsString());
  return copy;
}

TFileSelection* TFileSelectionList::GetSelectionAtIndex(int index) const {
  if (index < 0 || index >= GetSelectionCount()) throw EListError("Index out of bounds");
  return FItems[static_cast<size_t>(index)].get();
}

}  // namespace ql::forms
