// The shared helpers of the tool actions.
#include "packages/dotnet/ToolSupport.h"

#include "core/appservices/options/Def.h"
#include "core/interfaces/Validation.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/Registry.h"

namespace ql::dotnetpack {

namespace {

// "error CS0016: ..." or "warning BC42020: ...": the compiler's own form of a message that names
// no source position (an output folder missing, a bad option).
bool IsPlaceless(StringView line, StringView kind) {
  // The tool's name may come first: "vbc : error BC2001: ...".
  const size_t colon = line.find(u':');
  // The prefix is cut at the first colon only when a blank follows it, so "vbc : error BC2001:
  // ..." loses "vbc :" before the test below.
  if (colon != StringView::npos && colon + 1 < line.size() && line[colon + 1] == u' ') {
    const StringView head = TrimView(line.substr(0, colon));
    // In "error CS0016: ..." the first colon ends the message code itself. That head holds a
    // blank, so the line stays whole.
    if (!head.empty() && head.find_first_of(u" \t") == StringView::npos && head.substr(0, kind.size()) != kind)
      line = line.substr(colon + 1);
  }
  size_t at = line.find_first_not_of(u" \t");
  if (at == StringView::npos || line.substr(at, kind.size()) != kind) return false;
  at += kind.size();
  if (at >= line.size() || line[at] != u' ') return false;
  ++at;
  const size_t letters = at;
  while (at < line.size() && line[at] >= u'A' && line[at] <= u'Z') ++at;
  const size_t digits = at;
  while (at < line.size() && line[at] >= u'0' && line[at] <= u'9') ++at;
  // At least one capital letter, then at least one digit, then a colon must follow the kind. In
  // "error CS0016:" the letters start at 6, the digits at 8 and the colon stands at 12. "error :
  // text" has no code and fails.
  return at > digits && digits > letters && at < line.size() && line[at] == u':';
}

}  // namespace

TStatusTag ToolOwnLineStatus(StringView line) {
  // Both tests for the coded form are case-sensitive and want the lower-case kind; the capitalised
  // "Error: " and "Warning: " forms, which carry no code, are matched separately below.
  if (IsPlaceless(line, u"error")) return TStatusTag::Error;
  if (IsPlaceless(line, u"warning")) return TStatusTag::Warning;
  const StringView trimmed = TrimLeftView(line);
  if (trimmed.starts_with(u"Error: ")) return TStatusTag::Error;
  if (trimmed.starts_with(u"Warning: ")) return TStatusTag::Warning;
  return TStatusTag::Information;
}

String FolderOf(const String& path) {
  const size_t cut = path.find_last_of(u"/\\");
  return cut == String::npos ? String() : path.substr(0, cut + 1);
}

String FileNameOf(const String& path) {
  const size_t cut = path.find_last_of(u"/\\");
  return cut == String::npos ? path : path.substr(cut + 1);
}

String WithoutExtension(const String& path) {
  // Dots and separators are searched together, so whichever comes last decides. "a/b.tar.gz" gives
  // "a/b.tar", while "lib.v1/tool" ends its search at the '/' and comes back unchanged.
  const size_t dot = path.find_last_of(u"./\\");
  return dot == String::npos || path[dot] != u'.' ? path : path.substr(0, dot);
}

bool FileExistsAt(const String& path) { return !path.empty() && winfiles::FileExists(ToUtf8(path)); }

bool ForceFolders(const String& path) {
  if (path.empty()) return false;
  int error = 0;
  return winfiles::ForceDirectories(ToUtf8(path), error);
}

void SaveTextFile(const String& path, StringView text, const TEncoding* encoding) {
  // The byte-order mark and the text are joined in one buffer because ReplaceFile takes the whole
  // new content in a single call. The encoding must not be null.
  TBytes bytes = encoding->GetPreamble();
  const TBytes body = encoding->GetBytes(text);
  bytes.insert(bytes.end(), body.begin(), body.end());
  CurrentFileSystem().ReplaceFile(ToUtf8(path),
                                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

String Hex8(uint32_t value) { return IntToHex(value, 8); }

String WithTrailingSeparator(const String& path) {
  if (path.empty() || path.back() == u'\\' || path.back() == u'/') return path;
  return path + u"/";
}

String WithSeparator(const String& folder) { return folder.empty() ? String(u"/") : WithTrailingSeparator(folder); }

bool Require(const std::shared_ptr<IQLActionValidationError>& error, bool missing, const Char* name,
             const Char* message) {
  // The error list is touched only when the value is missing, so it must not be null in that case.
  if (missing) error->AddError(name, message, nullptr);
  return !missing;
}

String RegistryText(uint32_t root, const String& key, const String& name) {
  // Leading backslashes are dropped because a registry subkey is named relative to its root:
  // "\SOFTWARE\X" is looked up as "SOFTWARE\X".
  String path = key;
  while (!path.empty() && path.front() == u'\\') path.erase(0, 1);
  try {
    const auto hkey = static_cast<win::HKEY>(root);
    // A missing key, a missing value and a raised Exception all end as empty text, which lets
    // callers try one place after another with a plain empty test.
    if (!win::TRegistry::KeyExists(hkey, path)) return String();
    return win::TRegistry::GetString(hkey, path, name).value_or(String());
  } catch (const Exception&) {
    return String();
  }
}

}  // namespace ql::dotnetpack
