// Project file extensions.
#include "core/project/ProjectUtils.h"

#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Yields the index of the dot, or npos. A dot before the last slash or backslash belongs to a
// directory, so "a.b/file" has no extension.
size_t ExtensionStart(StringView fileName) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.rfind(u'.');
  if (dot == StringView::npos || (slash != StringView::npos && dot < slash)) return StringView::npos;
  return dot;
}

}  // namespace

TProjectFileVersion GetProjectVersion(StringView extension, bool& compressed, TProjectFileType& fileType) {
  compressed = false;
  fileType = ovxml;
  if (extension == u".qlz") {
    compressed = true;
    return ql1;
  }
  // Must return before the digit is read: ".qlp" has no fifth character, and converting the empty
  // string would raise.
  if (extension == u".qlp") return ql1;
  const String digit = extension.size() > 4 ? String(1, extension[4]) : String();
  const int value = StrToInt(digit);
  compressed = extension.size() > 3 && extension[3] == u'z';
  // For ".qlz3", index 3 is 'z' and index 4 is '3', so it returns version 3, compressed, with the
  // file type still ovxml.
  if (value >= 2 && value <= 7) return static_cast<TProjectFileVersion>(value);
  if (extension == u".qlp8") fileType = dsl;
  if (extension == u".qlx8") fileType = xml;
  return ql8;
}

String ProjectFileExtension(StringView fileName) {
  const size_t at = ExtensionStart(fileName);
  return at == StringView::npos ? String() : String(fileName.substr(at));
}

String ChangeProjectFileExt(StringView fileName, StringView extension) {
  // With no extension the whole name is kept, so "a.b/file" gains the new one at its end.
  const size_t at = ExtensionStart(fileName);
  return String(fileName.substr(0, at == StringView::npos ? fileName.size() : at)) + String(extension);
}

}  // namespace ql
