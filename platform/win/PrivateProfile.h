// The private-profile functions (INI files read and written key by key) and the INI file class
// built on them. Sections and keys match without case; values lose surrounding blanks and one pair
// of surrounding quotes. A missing or unreadable file reads as empty.
#pragma once

#include <cstdint>

#include "base/Text.h"
#include "platform/rtl/IniFiles.h"

namespace ql {

class TStringList;

namespace win {

// Copies into `buffer` (size code units, NUL-terminated) and returns the number of units copied
// without the terminator:
//   section == nullptr   every section name, each ended by NUL, the list ended by a second NUL;
//   key == nullptr       every key name of the section, in the same list form;
//   otherwise            the key's value, or `def` (nullptr: empty) when the key is missing.
// A value that does not fit is cut and size - 1 is returned; a list that does not fit is cut and
// size - 2 is returned. Files are read in the encoding of their byte-order mark, else as UTF-8 when
// they are valid UTF-8, else as ANSI. Serialised process-wide.
uint32_t GetPrivateProfileString(const Char* section, const Char* key, const Char* def, Char* buffer, uint32_t size,
                                 const String& fileName);

// Sets a value (the file and section are created when missing). `key` == nullptr erases the
// section, `value` == nullptr erases the key, `section` == nullptr does nothing and succeeds.
// The file keeps its encoding (new files are UTF-8) and gets CR LF line ends; it is replaced
// whole, so a failed write leaves it as it was. False with errno set when the file cannot be
// written, or is there but cannot be read whole (nothing is then written).
bool WritePrivateProfileString(const Char* section, const Char* key, const Char* value, const String& fileName);

}  // namespace win

// An INI file whose every call goes to the profile functions. ReadString cuts values at 2047
// units and ReadSection/ReadSections list at most 16382 units of names, as the profile buffers of
// the class it stands for do. Write failures raise EIniFileException "Unable to write to <file>".
// Safe from any thread (the profile functions serialise file access).
class TIniFile : public TCustomIniFile {
 public:
  explicit TIniFile(const String& fileName) : TCustomIniFile(fileName) {}
  ~TIniFile() override;

  String ReadString(StringView section, StringView ident, StringView def) override;
  void WriteString(StringView section, StringView ident, StringView value) override;
  void ReadSection(StringView section, TStringList& strings) override;
  void ReadSections(TStringList& strings) override;
  using TCustomIniFile::ReadSections;
  // Every "key=value" of the section.
  void ReadSectionValues(StringView section, TStringList& strings) override;
  void EraseSection(StringView section) override;
  // Failures are ignored.
  void DeleteKey(StringView section, StringView ident) override;
  // Files are written at once; nothing is buffered.
  void UpdateFile() override {}

 protected:
  // Splits a NUL-separated, empty-name-ended list into `strings` (cleared first).
  static void AddNulList(const Char* buffer, uint32_t length, TStringList& strings);
};

}  // namespace ql
