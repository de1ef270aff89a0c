// The INI file classes: the abstract INI file with its typed values and sub-section listing, and
// the in-memory INI document that is parsed once and written back whole.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"
#include "platform/rtl/DateUtils.h"

namespace ql {

class TEncoding;
class TStream;
class TStringList;

// Write failures of the private-profile INI file.
QL_DECLARE_EXCEPTION(EIniFileException, Exception);

// An INI file: a file name and two string primitives, with the typed values built on them.
// Typed reads never raise on bad text; they give the default. Integers are written in decimal
// and read as hexadecimal after "0x"; booleans are "1"/"0"; dates, times and floats use the
// fixed regional settings (TFormatSettings::Default()); binary streams are upper-case hex pairs.
// Section names may form paths with "\" between the parts (ReadSubSections).
class TCustomIniFile {
 public:
  explicit TCustomIniFile(const String& fileName) : FFileName(fileName) {}
  virtual ~TCustomIniFile();
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  const String& FileName() const { return FFileName; }

  // True when the section has at least one key.
  virtual bool SectionExists(StringView section);
  virtual String ReadString(StringView section, StringView ident, StringView def) = 0;
  virtual void WriteString(StringView section, StringView ident, StringView value) = 0;
  virtual int32_t ReadInteger(StringView section, StringView ident, int32_t def);
  virtual void WriteInteger(StringView section, StringView ident, int32_t value);
  // Any non-zero integer is true.
  virtual bool ReadBool(StringView section, StringView ident, bool def);
  virtual void WriteBool(StringView section, StringView ident, bool value);
  // Writes the value's bytes into `value` at its position; the number of bytes (0: missing key).
  virtual int64_t ReadBinaryStream(StringView section, StringView ident, TStream& value);
  virtual TDateTime ReadDate(StringView section, StringView ident, TDateTime def);
  virtual TDateTime ReadDateTime(StringView section, StringView ident, TDateTime def);
  virtual double ReadFloat(StringView section, StringView ident, double def);
  virtual TDateTime ReadTime(StringView section, StringView ident, TDateTime def);
  // The bytes of `value` from its position to its end.
  virtual void WriteBinaryStream(StringView section, StringView ident, TStream& value);
  virtual void WriteDate(StringView section, StringView ident, TDateTime value);
  virtual void WriteDateTime(StringView section, StringView ident, TDateTime value);
  virtual void WriteFloat(StringView section, StringView ident, double value);
  virtual void WriteTime(StringView section, StringView ident, TDateTime value);
  // The key names of a section, in order (the list is cleared first).
  virtual void ReadSection(StringView section, TStringList& strings) = 0;
  // Every section name, in order.
  virtual void ReadSections(TStringList& strings) = 0;
  // Every section whose name starts with `section` (case ignored), whole names.
  virtual void ReadSections(StringView section, TStringList& strings);
  // The names below `section` without it and its separator; without `recurse`, only the first
  // level. An empty `section` lists every section whole.
  virtual void ReadSubSections(StringView section, TStringList& strings, bool recurse = false);
  // The section's entries as lines.
  virtual void ReadSectionValues(StringView section, TStringList& strings) = 0;
  virtual void EraseSection(StringView section) = 0;
  virtual void DeleteKey(StringView section, StringView ident) = 0;
  virtual void UpdateFile() = 0;
  virtual bool ValueExists(StringView section, StringView ident);

 protected:
  virtual void InternalReadSections(StringView section, TStringList& strings, bool subSectionNamesOnly, bool recurse);
  void SetFileName(const String& fileName) { FFileName = fileName; }

 private:
  String FFileName;
};

// The whole INI file in memory, loaded at construction and written back only by UpdateFile (or
// on destruction when AutoSave is on and something changed).
//
// Parsing: every line is trimmed of characters <= 32; empty lines, lines starting with ";" and
// lines before the first "[section]" are dropped; a section met again gathers its entries into
// the first one; "key=value" entries (key trimmed right, value left) and bare keys are kept in
// order, duplicates included, and lookups find the last one of a key. Written back: each section
// as "[name]", its entries as stored and an empty line, every line ended by CR LF, the encoding's
// byte-order mark first. Without a given encoding it is taken from the byte-order mark (UTF-8,
// UTF-16 LE or BE), else UTF-8 without mark, and kept for the write-back.
//
// Not thread-safe; one owner at a time.
class TMemIniFile : public TCustomIniFile {
 public:
  // The biggest file that is loaded; a bigger one raises EFileReadError.
  static constexpr uint64_t kMaxFileSize = 256u << 20;

  explicit TMemIniFile(const String& fileName, const TEncoding* encoding = nullptr, bool caseSensitive = false,
                       bool useLocale = false);
  // Backed by `stream` (not owned; it must outlive the object): loads from its start and
  // writes back over it.
  TMemIniFile(TStream& stream, const TEncoding* encoding = nullptr, bool caseSensitive = false, bool useLocale = false);
  ~TMemIniFile() override;

  String ReadString(StringView section, StringView ident, StringView def) override;
  void WriteString(StringView section, StringView ident, StringView value) override;
  void ReadSection(StringView section, TStringList& strings) override;
  void ReadSections(TStringList& strings) override;
  using TCustomIniFile::ReadSections;
  void ReadSectionValues(StringView section, TStringList& strings) override;
  void EraseSection(StringView section) override;
  void DeleteKey(StringView section, StringView ident) override;
  // Writes the document; on failure raises the file system's exception and keeps Modified.
  void UpdateFile() override;
  // True also for an empty section.
  bool SectionExists(StringView section) override;
  // True also for a bare key.
  bool ValueExists(StringView section, StringView ident) override;

  void Clear();
  void Rename(const String& fileName, bool reload);
  // The document in its written-back form, one line per item.
  void GetStrings(TStringList& list) const;
  // Replaces the document by the parse of the lines; marks it modified.
  void SetStrings(const TStringList& list);
  // The written-back form as one text, each line ended by CR LF, and its parse.
  String GetText() const;
  void SetText(StringView text);

  const TEncoding* Encoding() const { return FEncoding; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  bool UseLocale() const { return FUseLocale; }
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  bool AutoSave() const { return FAutoSave; }
  void SetAutoSave(bool value) { FAutoSave = value; }

 private:
  // One entry as it is written back: "key=value", or a bare key.
  struct TEntry {
    String Text;
    uint32_t KeyLength;
    bool HasValue;  // false: a bare key
    // The line of the loaded file it was read from (-1: none), and whether it changed since.
    int32_t Raw = -1;
    bool Changed = false;

    StringView Key() const { return StringView(Text).substr(0, KeyLength); }
    StringView Value() const { return HasValue ? StringView(Text).substr(KeyLength + 1) : StringView(); }
    static TEntry Make(StringView key, StringView value);
    static TEntry Bare(StringView key) { return {String(key), static_cast<uint32_t>(key.size()), false, -1, false}; }
  };
  struct TSection {
    String Name;
    std::vector<TEntry> Entries;
    // Folded key -> position of its last entry; built on first lookup, dropped by deletions.
    mutable std::unordered_map<String, size_t> KeyMap;
    mutable bool KeyMapValid = false;
  };

  void LoadValues();
  void Parse(StringView text);
  // What UpdateFile writes: the loaded file's lines as they were (comments, blank lines, spacing,
  // line ends), with only the entries that changed rewritten, the deleted ones left out and the
  // new ones after their section's last entry; new sections at the end.
  String FileText() const;
  String Fold(StringView s) const;
  TSection* FindSection(StringView section) const;
  TSection& AddSection(StringView name);
  const TEntry* FindEntry(const TSection& section, StringView ident) const;
  void RebuildSectionMap();

  TStream* FStream = nullptr;
  const TEncoding* FEncoding;
  bool FCaseSensitive;
  bool FUseLocale;
  bool FModified = false;
  bool FAutoSave = false;
  std::vector<std::unique_ptr<TSection>> FSections;
  std::unordered_map<String, size_t> FSectionMap;  // folded name -> position
  // The loaded text's lines, without their line ends, and how it looked.
  std::vector<String> FRawLines;
  String FLineEnd = u"\r\n";
  bool FEndsWithLineEnd = true;
  bool FHadMark = true;  // a missing or empty file gets the encoding's mark
};

}  // namespace ql
