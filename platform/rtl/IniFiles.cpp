// INI files: typed values over two string primitives, and the in-memory document.
#include "platform/rtl/IniFiles.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

constexpr Char kSectionSeparator = u'\\';

// Missing, empty or unconvertible text gives the default.
TDateTime ReadDateTimeText(const String& text, TDateTime def) {
  if (text.empty()) return def;
  TDateTime value;
  return TryStrToDateTime(text, value) ? value : def;
}

}  // namespace

// ---- TCustomIniFile

TCustomIniFile::~TCustomIniFile() = default;

// An empty section counts as missing here, since only its keys are asked for; TMemIniFile looks
// for the section itself.
bool TCustomIniFile::SectionExists(StringView section) {
  TStringList keys;
  ReadSection(section, keys);
  return keys.Count() > 0;
}

// Accepts C-style hexadecimal by changing the prefix: "0x1F" is converted as "$1F".
int32_t TCustomIniFile::ReadInteger(StringView section, StringView ident, int32_t def) {
  const String text = ReadString(section, ident, u"");
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
    return StrToIntDef(u"$" + text.substr(2), def);
  return StrToIntDef(text, def);
}

void TCustomIniFile::WriteInteger(StringView section, StringView ident, int32_t value) {
  WriteString(section, ident, IntToStr(value));
}

// The default travels through ReadInteger as 1 or 0, so it comes back unchanged when nothing is
// stored; a stored number other than 0 is true.
bool TCustomIniFile::ReadBool(StringView section, StringView ident, bool def) {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(StringView section, StringView ident, bool value) {
  WriteString(section, ident, value ? u"1" : u"0");
}

// Returns the number of bytes decoded; with none, the stream is not touched. The loop needs whole
// pairs, so "4A6F7" gives the two bytes 4A and 6F and the odd last digit is ignored.
int64_t TCustomIniFile::ReadBinaryStream(StringView section, StringView ident, TStream& value) {
  const String text = ReadString(section, ident, u"");
  TBytes bytes;
  bytes.reserve(text.size() / 2);
  // Stops at the first pair that is not hexadecimal.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = HexDigitValue(text[i]), low = HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) break;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  if (!bytes.empty()) value.WriteBytes(bytes);
  return static_cast<int64_t>(bytes.size());
}

TDateTime TCustomIniFile::ReadDate(StringView section, StringView ident, TDateTime def) {
  return ReadDateTimeText(ReadString(section, ident, u""), def);
}

TDateTime TCustomIniFile::ReadDateTime(StringView section, StringView ident, TDateTime def) {
  return ReadDateTimeText(ReadString(section, ident, u""), def);
}

double TCustomIniFile::ReadFloat(StringView section, StringView ident, double def) {
  const String text = ReadString(section, ident, u"");
  if (text.empty()) return def;
  double value;
  return TryStrToFloat(text, value) ? value : def;
}

TDateTime TCustomIniFile::ReadTime(StringView section, StringView ident, TDateTime def) {
  return ReadDateTimeText(ReadString(section, ident, u""), def);
}

// Writes two digits a byte, high half first, which is the order ReadBinaryStream expects: the byte
// 0x4A becomes "4A". The stream is not rewound here, so its position is the caller's business.
void TCustomIniFile::WriteBinaryStream(StringView section, StringView ident, TStream& value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  const TBytes bytes = value.ReadToEnd();
  String text(bytes.size() * 2, u'0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  WriteString(section, ident, text);
}

void TCustomIniFile::WriteDate(StringView section, StringView ident, TDateTime value) {
  WriteString(section, ident, DateToStr(value));
}

void TCustomIniFile::WriteDateTime(StringView section, StringView ident, TDateTime value) {
  WriteString(section, ident, DateTimeToStr(value));
}

void TCustomIniFile::WriteFloat(StringView section, StringView ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

void TCustomIniFile::WriteTime(StringView section, StringView ident, TDateTime value) {
  WriteString(section, ident, TimeToStr(value));
}

void TCustomIniFile::ReadSections(StringView section, TStringList& strings) {
  InternalReadSections(section, strings, false, true);
}

void TCustomIniFile::ReadSubSections(StringView section, TStringList& strings, bool recurse) {
  InternalReadSections(section, strings, true, recurse);
}

// Works on the flat list of full section names; nesting exists only as a separator inside a name.
// An empty section lets every name through. Without subSectionNamesOnly the full names are kept,
// the section's own included, and recurse plays no part.
void TCustomIniFile::InternalReadSections(StringView section, TStringList& strings, bool subSectionNamesOnly,
                                          bool recurse) {
  TStringList all;
  ReadSections(all);
  strings.BeginUpdate();
  strings.Clear();
  for (const String& name : all) {
    if (section.empty()) {
      strings.Add(name);
    } else if (subSectionNamesOnly) {
      if (name.size() <= section.size() || !StartsText(section, name)) continue;
      String rest = name.substr(section.size() + 1);
      // For section "A" the name "A\B\C" leaves "B\C"; the separator still in it marks a deeper
      // level, which is listed only with recurse.
      if (!recurse && rest.find(kSectionSeparator) != String::npos) continue;
      strings.Add(rest);
    } else if (StartsText(section, name)) {
      strings.Add(name);
    }
  }
  strings.EndUpdate();
}

// Gathers all keys of the section for one lookup; TMemIniFile asks its key map instead.
bool TCustomIniFile::ValueExists(StringView section, StringView ident) {
  TStringList keys;
  ReadSection(section, keys);
  return keys.IndexOf(ident) >= 0;
}

// ---- TMemIniFile

TMemIniFile::TMemIniFile(const String& fileName, const TEncoding* encoding, bool caseSensitive, bool useLocale)
    : TCustomIniFile(fileName), FEncoding(encoding), FCaseSensitive(caseSensitive), FUseLocale(useLocale) {
  LoadValues();
}

// Keeps the stream's address without owning it. The stream must outlive this object, because
// UpdateFile, and through it the destructor, may write to it.
TMemIniFile::TMemIniFile(TStream& stream, const TEncoding* encoding, bool caseSensitive, bool useLocale)
    : TCustomIniFile(String()),
      FStream(&stream),
      FEncoding(encoding),
      FCaseSensitive(caseSensitive),
      FUseLocale(useLocale) {
  LoadValues();
}

TMemIniFile::~TMemIniFile() {
  if (!FAutoSave || !FModified) return;
  // A destructor must not raise; callers that need to know save with UpdateFile first.
  try {
    UpdateFile();
  } catch (const std::exception&) {
  }
}

// Replaces the whole document with what the stream or file holds, so unsaved changes are lost. A
// missing file, or neither a stream nor a file name, gives an empty document.
void TMemIniFile::LoadValues() {
  std::string bytes;
  if (FStream) {
    FStream->SetPosition(0);
    const TBytes all = FStream->ReadToEnd();
    bytes.assign(all.begin(), all.end());
  } else if (!FileName().empty()) {
    TReadOptions options;
    options.MissingIsEmpty = true;
    options.MaxSize = kMaxFileSize;
    bytes = CurrentFileSystem().ReadFile(ToUtf8(FileName()), options);
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // Given an encoding, only its own mark is skipped; otherwise the mark decides.
  const size_t bomLength = TEncoding::GetBufferEncoding(data, bytes.size(), FEncoding, TEncoding::Default());
  // FEncoding must be set by now, even if the constructor was given none: it decodes here and
  // encodes again in UpdateFile.
  Parse(FEncoding->GetString(data + bomLength, bytes.size() - bomLength));
  // Tells UpdateFile whether to write the encoding's preamble: a file loaded without a mark stays
  // without one, while a new or empty file gets it.
  FHadMark = bytes.empty() || bomLength > 0;
  FModified = false;
}

// Both the section map and the key maps are keyed by this form, so every lookup and insertion must
// go through it.
String TMemIniFile::Fold(StringView s) const { return FCaseSensitive ? String(s) : UpperCase(s); }

// Rebuilds the document in one pass. Every line is kept in FRawLines as it stood, and an entry
// line also becomes a trimmed TEntry whose Raw is that line's index. FileText needs this link to
// write untouched lines back unchanged. FModified is left to the callers.
void TMemIniFile::Parse(StringView text) {
  FSections.clear();
  FSectionMap.clear();
  FRawLines.clear();
  FLineEnd = u"\r\n";
  FEndsWithLineEnd = text.empty() || text.back() == u'\r' || text.back() == u'\n';
  bool lineEndSeen = false;
  TSection* current = nullptr;
  // A section's entries gather here and move over in one allocation when the section ends.
  std::vector<TEntry> pending;
  auto flush = [&] {
    if (!current || pending.empty()) return;
    auto& entries = current->Entries;
    entries.reserve(entries.size() + pending.size());
    std::move(pending.begin(), pending.end(), std::back_inserter(entries));
    pending.clear();
    // The entries moved in without touching KeyMap, so FindEntry has to build it again.
    current->KeyMapValid = false;
  };
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    const StringView line = TrimView(text.substr(at, end - at));
    const int32_t raw = static_cast<int32_t>(FRawLines.size());
    FRawLines.emplace_back(text.substr(at, end - at));
    at = end;
    if (at < text.size()) {
      // A CR LF pair is one line end of two characters; a lone CR or LF is one of its own. The
      // first one met becomes FLineEnd, which FileText uses for every line.
      const size_t length = text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
      if (!lineEndSeen) FLineEnd = String(text.substr(at, length));
      lineEndSeen = true;
      at += length;
    }

    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[' && line.back() == u']' && line.size() >= 2) {
      flush();
      const StringView name = TrimView(line.substr(1, line.size() - 2));
      // A header that comes up again continues the section already made, so its entries join the
      // earlier ones.
      current = FindSection(name);
      if (!current) current = &AddSection(name);
      continue;
    }
    // A line before the first header makes no entry, but it is already in FRawLines and so
    // survives a save.
    if (!current) continue;
    // Only the first equals sign splits the line: "a=b=c" has the key "a" and the value "b=c".
    const size_t eq = line.find(u'=');
    if (eq == StringView::npos)
      pending.push_back(TEntry::Bare(line));
    else
      pending.push_back(TEntry::Make(TrimRightView(line.substr(0, eq)), TrimLeftView(line.substr(eq + 1))));
    pending.back().Raw = raw;
  }
  flush();
}

// Joins both parts into one text and notes where the key ends: "Name" and "Bob" become "Name=Bob"
// with a key length of 4. The spaces around the sign in a loaded line live on only in FRawLines.
TMemIniFile::TEntry TMemIniFile::TEntry::Make(StringView key, StringView value) {
  String text;
  text.reserve(key.size() + 1 + value.size());
  text.append(key).append(1, u'=').append(value);
  return {std::move(text), static_cast<uint32_t>(key.size()), true};
}

TMemIniFile::TSection* TMemIniFile::FindSection(StringView section) const {
  auto it = FSectionMap.find(Fold(section));
  return it == FSectionMap.end() ? nullptr : FSections[it->second].get();
}

// Call it only when FindSection found nothing, or the map would turn from the older section to
// this one. Sections are held by pointer, so references to them stay good while FSections grows.
TMemIniFile::TSection& TMemIniFile::AddSection(StringView name) {
  FSections.push_back(std::make_unique<TSection>());
  FSections.back()->Name = String(name);
  FSectionMap[Fold(name)] = FSections.size() - 1;
  return *FSections.back();
}

// Builds the key map at the first lookup after it was invalidated. Of entries with equal folded
// keys the last one wins, as it overwrites the earlier index. The result points into Entries and
// is good only until that vector changes. Even a read may fill the map, so threads sharing a
// document need a lock.
const TMemIniFile::TEntry* TMemIniFile::FindEntry(const TSection& section, StringView ident) const {
  if (!section.KeyMapValid) {
    section.KeyMap.clear();
    section.KeyMap.reserve(section.Entries.size());
    for (size_t i = 0; i < section.Entries.size(); ++i) section.KeyMap[Fold(section.Entries[i].Key())] = i;
    section.KeyMapValid = true;
  }
  auto it = section.KeyMap.find(Fold(ident));
  return it == section.KeyMap.end() ? nullptr : &section.Entries[it->second];
}

// Needed whenever positions in FSections shift or the folding changes, since the map holds
// indexes.
void TMemIniFile::RebuildSectionMap() {
  FSectionMap.clear();
  for (size_t i = 0; i < FSections.size(); ++i) FSectionMap[Fold(FSections[i]->Name)] = i;
}

// An entry without an equals sign gives the default, but "Key=" has a value and gives the empty
// string.
String TMemIniFile::ReadString(StringView section, StringView ident, StringView def) {
  const TSection* s = FindSection(section);
  const TEntry* e = s ? FindEntry(*s, ident) : nullptr;
  return String(e && e->HasValue ? e->Value() : def);
}

void TMemIniFile::WriteString(StringView section, StringView ident, StringView value) {
  TSection* s = FindSection(section);
  if (!s) s = &AddSection(section);
  if (auto* e = const_cast<TEntry*>(FindEntry(*s, ident))) {
    // The same value keeps its line as it stands.
    if (!e->HasValue || e->Value() != value) {
      // The fresh entry does not know its line, so the index is carried over; without it FileText
      // would drop the old line and treat the entry as a new one.
      const int32_t raw = e->Raw;
      *e = TEntry::Make(e->Key(), value);
      e->Raw = raw;
      e->Changed = true;
    }
  } else {
    s->Entries.push_back(TEntry::Make(ident, value));
    // FindEntry has just made the map valid, even for a new section, and appending moves no
    // earlier index, so one insertion keeps it right.
    s->KeyMap[Fold(ident)] = s->Entries.size() - 1;
  }
  // Set even when the value was the same; for a file, UpdateFile compares the bytes before it
  // writes.
  FModified = true;
}

void TMemIniFile::ReadSection(StringView section, TStringList& strings) {
  strings.BeginUpdate();
  strings.Clear();
  if (const TSection* s = FindSection(section))
    for (const TEntry& e : s->Entries) strings.Add(String(e.Key()));
  strings.EndUpdate();
}

void TMemIniFile::ReadSections(TStringList& strings) {
  strings.BeginUpdate();
  strings.Clear();
  for (const auto& s : FSections) strings.Add(s->Name);
  strings.EndUpdate();
}

void TMemIniFile::ReadSectionValues(StringView section, TStringList& strings) {
  strings.BeginUpdate();
  strings.Clear();
  if (const TSection* s = FindSection(section))
    for (const TEntry& e : s->Entries) strings.Add(e.Text);
  strings.EndUpdate();
}

// The section's lines stay in FRawLines. FileText leaves its header out because the name is no
// longer found, and its entry lines because no entry points to them.
void TMemIniFile::EraseSection(StringView section) {
  auto it = FSectionMap.find(Fold(section));
  if (it == FSectionMap.end()) return;
  FSections.erase(FSections.begin() + static_cast<std::ptrdiff_t>(it->second));
  RebuildSectionMap();
  FModified = true;
}

void TMemIniFile::DeleteKey(StringView section, StringView ident) {
  TSection* s = FindSection(section);
  const TEntry* e = s ? FindEntry(*s, ident) : nullptr;
  if (!e) return;
  s->Entries.erase(s->Entries.begin() + (e - s->Entries.data()));
  // Entries after the erased one moved down by one, so the indexes in KeyMap no longer fit.
  s->KeyMapValid = false;
  FModified = true;
}

bool TMemIniFile::SectionExists(StringView section) { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(StringView section, StringView ident) {
  const TSection* s = FindSection(section);
  return s && FindEntry(*s, ident);
}

// FRawLines is kept, so a later save still writes the loaded comments and blank lines. An empty
// document is not marked as modified.
void TMemIniFile::Clear() {
  if (FSections.empty()) return;
  FSections.clear();
  FSectionMap.clear();
  FModified = true;
}

// Without reload the values in memory stay and count as unsaved under the new name. With it
// LoadValues replaces them and clears FModified.
void TMemIniFile::Rename(const String& fileName, bool reload) {
  if (fileName != FileName()) FModified = true;
  SetFileName(fileName);
  if (reload) LoadValues();
}

void TMemIniFile::GetStrings(TStringList& list) const {
  list.BeginUpdate();
  list.Clear();
  for (const auto& s : FSections) {
    list.Add(u"[" + s->Name + u"]");
    for (const TEntry& e : s->Entries) list.Add(e.Text);
    list.Add(String());
  }
  list.EndUpdate();
}

// Goes through Parse, so a list item that contains a line end becomes several lines, and the text
// form's line end is CR LF from then on.
void TMemIniFile::SetStrings(const TStringList& list) {
  String text;
  for (const String& line : list) {
    text += line;
    text += u"\r\n";
  }
  Parse(text);
  FModified = true;
}

String TMemIniFile::GetText() const {
  size_t size = 0;
  for (const auto& s : FSections) {
    // Six characters beside the name: two brackets, the header's CR LF and the blank line's CR LF.
    // Section "A" with the entry "k=1" needs 7 + 5 = 12.
    size += s->Name.size() + 6;
    for (const TEntry& e : s->Entries) size += e.Text.size() + 2;
  }
  String text;
  text.reserve(size);
  for (const auto& s : FSections) {
    text.append(u"[").append(s->Name).append(u"]\r\n");
    for (const TEntry& e : s->Entries) {
      text.append(e.Text).append(u"\r\n");
    }
    text.append(u"\r\n");
  }
  return text;
}

void TMemIniFile::SetText(StringView text) {
  Parse(text);
  FModified = true;
}

// Makes the text to save by merging the entries into the loaded lines, so that comments, spacing
// and order survive. The first pass finds the section of each header and the place for new
// entries, the second picks the lines to keep, and sections without a header follow at the end.
// GetText, by contrast, writes sections and entries only.
String TMemIniFile::FileText() const {
  const size_t count = FRawLines.size();
  // The entry read from each loaded line, if one still is.
  std::vector<const TEntry*> entryOf(count, nullptr);
  for (const auto& section : FSections)
    for (const TEntry& e : section->Entries)
      if (e.Raw >= 0 && static_cast<size_t>(e.Raw) < count) entryOf[static_cast<size_t>(e.Raw)] = &e;
  // Must accept the same lines as the header test in Parse, or lines would be put down to the
  // wrong section.
  auto isHeader = [](StringView line) { return line.size() >= 2 && line[0] == u'[' && line.back() == u']'; };
  // Each header's section now (none: erased), and after which line a section's new entries go:
  // its last header or entry line.
  std::vector<const TSection*> sectionOf(count, nullptr);
  std::unordered_map<const TSection*, size_t> lastLine;
  const TSection* current = nullptr;
  for (size_t i = 0; i < count; ++i) {
    const StringView line = TrimView(FRawLines[i]);
    if (isHeader(line)) {
      current = FindSection(TrimView(line.substr(1, line.size() - 2)));
      sectionOf[i] = current;
      if (current) lastLine[current] = i;
    } else if (current && entryOf[i]) {
      // With the lines "[A]", "x=1", a blank one and "[B]", section A ends at index 1, so a new
      // entry goes before the blank line. A section with several headers gets it in the last part.
      lastLine[current] = i;
    }
  }
  std::vector<std::vector<const TSection*>> newAfter(count);
  // A line is the last of at most one section, so the map's unspecified order cannot affect the
  // output.
  for (const auto& [section, at] : lastLine) newAfter[at].push_back(section);

  std::vector<StringView> lines;
  size_t lastRaw = SIZE_MAX;  // the output line that is the loaded text's last line
  bool inSection = false, dropping = false;
  for (size_t i = 0; i < count; ++i) {
    const StringView trimmed = TrimView(FRawLines[i]);
    bool keep;
    if (isHeader(trimmed)) {
      inSection = true;
      dropping = sectionOf[i] == nullptr;
      keep = !dropping;
    } else if (entryOf[i]) {
      keep = true;
    } else {
      // Comments, blank lines and what comes before the first header stay; an entry line no
      // entry stands for any more (deleted, or of an erased section) goes.
      keep = trimmed.empty() || trimmed[0] == u';' || !inSection;
    }
    if (keep) {
      const TEntry* e = entryOf[i];
      // Only a changed entry loses its layout: "  Name = Bob" set to "Al" is written as "Name=Al".
      // The views point into FRawLines and the entries, which must not change until the text is
      // joined.
      lines.push_back(e && e->Changed ? StringView(e->Text) : StringView(FRawLines[i]));
      if (i + 1 == count) lastRaw = lines.size() - 1;
    }
    // A negative Raw marks an entry that came from no loaded line; such entries are written in the
    // order they were added.
    for (const TSection* section : newAfter[i])
      for (const TEntry& e : section->Entries)
        if (e.Raw < 0) lines.push_back(e.Text);
  }
  // Sections the loaded file did not have, in the written-back form.
  std::vector<String> made;
  // For a document loaded from empty text there are no raw lines, so all of its sections are
  // written here.
  for (const auto& section : FSections) {
    if (lastLine.count(section.get())) continue;
    made.push_back(u"[" + section->Name + u"]");
    for (const TEntry& e : section->Entries) made.push_back(e.Text);
    made.emplace_back();
  }
  // Views are taken only once made is complete, since its growth would move the strings they point
  // to.
  for (const String& line : made) lines.push_back(line);

  String text;
  // If "[A]" and "x=1" were loaded without a final line end, they are saved without one. With
  // "y=2" added, the old last line is no longer the last, so each of the three lines gets a line
  // end.
  for (size_t i = 0; i < lines.size(); ++i) {
    text.append(lines[i]);
    // A file that ended without a line end still does, when nothing came after its last line.
    if (!(i == lastRaw && i + 1 == lines.size() && !FEndsWithLineEnd)) text.append(FLineEnd);
  }
  return text;
}

// Encodes the merged text and writes it to the stream or file it belongs to. Entries keep their
// Raw and Changed marks, so a later save merges into the same loaded lines again.
void TMemIniFile::UpdateFile() {
  TBytes bytes = FHadMark ? FEncoding->GetPreamble() : TBytes();
  const TBytes body = FEncoding->GetBytes(FileText());
  bytes.insert(bytes.end(), body.begin(), body.end());
  if (FStream) {
    FStream->SetPosition(0);
    FStream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Cuts off what is left of a longer earlier content.
    FStream->SetSize(static_cast<int64_t>(bytes.size()));
  } else {
    const std::string path = ToUtf8(FileName());
    const std::string_view wanted(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A file that holds these bytes already is left as it is (and another process's copy with it).
    std::string now;
    bool same = false;
    try {
      TReadOptions options;
      options.MissingIsEmpty = true;
      options.MaxSize = kMaxFileSize;
      TFileStatus status;
      // Stat comes first because a missing file reads as empty: without it an empty document would
      // seem to be saved already and the file would not be made.
      same = CurrentFileSystem().Stat(path, status) && (now = CurrentFileSystem().ReadFile(path, options)) == wanted;
    } catch (const std::exception&) {
      same = false;
    }
    if (!same) CurrentFileSystem().ReplaceFile(path, wanted);
  }
  // Reached only when no write raised, so after a failed save the document still counts as
  // modified.
  FModified = false;
}

void TMemIniFile::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  // Section lookups have no validity flag, so their map is rebuilt at once, while each key map
  // waits for its next FindEntry.
  RebuildSectionMap();
  for (auto& s : FSections) s->KeyMapValid = false;
}

}  // namespace ql
