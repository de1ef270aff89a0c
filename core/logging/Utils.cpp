/*
 * Splits log file names into folder, base name and extension, and replaces characters in names and
 * in text. The helpers on StringView names share SplitName, so they agree on where the base name
 * lies, and the sanitising ones change nothing before it. SplitArchivePath works on UTF-8 paths
 * with a rule of its own for a leading dot.
 */
#include "core/logging/Utils.h"

#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Where the base name starts and where the extension starts (the end when there is none).
void SplitName(StringView name, size_t& baseStart, size_t& extStart) {
  const size_t slash = name.find_last_of(u"/\\");
  baseStart = slash == StringView::npos ? 0 : slash + 1;
  const size_t dot = name.rfind(u'.');
  // A dot inside a folder name is not an extension: in "a.b/build" the dot is at 1 and the base
  // name starts at 4, so the extension is empty.
  extStart = dot == StringView::npos || dot < baseStart ? name.size() : dot;
}

bool IsAsciiAlnum(Char c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

String SanitiseName(StringView fileName, bool keepBlanksAndDashes) {
  size_t baseStart, extStart;
  SplitName(fileName, baseStart, extStart);
  String result(fileName.substr(0, extStart));
  for (size_t i = baseStart; i < result.size(); ++i) {
    const Char c = result[i];
    // Each character is replaced one for one, so the length stays. "logs/my build.v2.qll8" gives
    // "logs/my build_v2" with blanks kept and "logs/my_build_v2" without.
    const bool keep = IsAsciiAlnum(c) || c == u'_' || (keepBlanksAndDashes && (c == u' ' || c == u'-'));
    if (!keep) result[i] = u'_';
  }
  return result;
}

}  // namespace

String SanitiseText(StringView fileName) { return SanitiseName(fileName, true); }

String SanitiseTextOld(StringView fileName) { return SanitiseName(fileName, false); }

bool IsQLLogArchiveDB(StringView fileName) {
  size_t baseStart, extStart;
  SplitName(fileName, baseStart, extStart);
  const StringView ext = fileName.substr(extStart);
  return SameText(ext, u".qll8") || SameText(ext, u".qll7");
}

String SanitiseLogFileName(StringView fileName) {
  size_t baseStart, extStart;
  SplitName(fileName, baseStart, extStart);
  return SanitiseText(fileName) + String(fileName.substr(extStart));
}

String SafeSQLString(StringView text) {
  String result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    // Only the pair is folded into one blank; a CR or LF on its own is copied unchanged.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      result += u' ';
      ++i;
    } else {
      result += (c == u'\'' || c == u'"') ? u' ' : c;
    }
  }
  return result;
}

TArchivePath SplitArchivePath(const std::string& path) {
  TArchivePath parts;
  const size_t slash = path.rfind('/');
  std::string name = path;
  if (slash != std::string::npos) {
    // For "/x.qll8" the slash is at 0, and keeping one character leaves "/" rather than an empty
    // folder, which would read as no folder.
    parts.Folder = path.substr(0, slash == 0 ? 1 : slash);
    name = path.substr(slash + 1);
  }
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) {
    parts.Extension = name.substr(dot);
    name.resize(dot);
  }
  parts.Stem = std::move(name);
  return parts;
}

}  // namespace ql
