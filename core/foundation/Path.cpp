// Path routines. Everything here is pure text work except the folder look-ups and the existence
// tests; relative paths are joined to their base as text, never by switching the current folder.
#include "core/foundation/Path.h"
#include "platform/rtl/Environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "base/Exception.h"
#include "base/Format.h"
#include "platform/win/ShellFolders.h"

namespace ql {

namespace {

bool IsSep(Char c) { return c == u'/' || c == u'\\'; }
bool IsAsciiLetter(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

String ToSlashes(StringView s) {
  String out(s);
  for (Char& c : out)
    if (c == u'\\') c = u'/';
  return out;
}

bool StartsWithTwoSeps(StringView s) { return s.size() >= 2 && IsSep(s[0]) && IsSep(s[1]); }
bool HasDrive(StringView s) { return s.size() >= 2 && IsAsciiLetter(s[0]) && s[1] == u':'; }

// Empty segments are dropped, so "//a//b/" gives "a" and "b"; callers must handle the root and any
// trailing separator themselves. The loop runs one step past the text to close the last segment.
std::vector<String> Segments(StringView s) {
  std::vector<String> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || IsSep(s[i])) {
      if (i > start) out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

String Join(const std::vector<String>& parts, size_t from = 0) {
  String out;
  for (size_t i = from; i < parts.size(); ++i) {
    if (i > from) out += u'/';
    out += parts[i];
  }
  return out;
}

// base + '/' + path, without doubling a separator the base already ends with.
String JoinTo(const String& base, const String& path) {
  if (!base.empty() && IsSep(base.back())) return base + path;
  return base + u'/' + path;
}

String CurrentFolder() {
  std::vector<char> buf(4096);
  // ERANGE means the buffer is too small, so it is doubled and the call repeated. Any other
  // failure, such as a current folder that was deleted, gives "/".
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return u"/";
    buf.resize(buf.size() * 2);
  }
  return FromUtf8(buf.data());
}

// Splits an absolute path into its root ("/", "C:/", "//srv/share") and the rest.
String SplitRoot(const String& p, String& rest) {
  // A UNC root takes the first two segments: "//srv/share/a/b" splits into "//srv/share" and
  // "/a/b". Keeping the share in the root stops ".." from climbing out of it.
  if (StartsWithTwoSeps(p)) {
    std::vector<String> parts = Segments(p);
    String root = u"/";
    size_t used = 0;
    for (; used < parts.size() && used < 2; ++used) root += u'/' + parts[used];
    String remaining;
    for (size_t i = used; i < parts.size(); ++i) remaining += u'/' + parts[i];
    rest = remaining;
    return root;
  }
  // A drive without a separator is treated as if it had one, so "C:x" splits into "C:/" and "x".
  if (HasDrive(p)) {
    rest = p.substr(2);
    return p.substr(0, 2) + u'/';
  }
  // Relies on the caller passing a non-empty text that starts with a separator, which is the
  // character dropped here.
  rest = p.substr(1);
  return u"/";
}

String ShellFolder(int csidl) {
  String path;
  const int hr = win::GetShellFolderPath(csidl, path);
  if (hr == win::S_OK) return path;
  if (hr == win::S_FALSE || hr == win::E_FAIL) throw Exception(u"Specified folder does not exist");
  // SysErrorMessage gets EINVAL in place of E_INVALIDARG to find a text, while the number in the
  // message stays the original code.
  const String text = SysErrorMessage(hr == win::E_INVALIDARG ? EINVAL : hr);
  throw Exception(Format(u"Unknown error %d : %s", hr, text));
}

// Puts the name of the wanted folder in front of the cause, so the message says which look-up
// failed. With `trailing` set, a '/' is added unless one is already there.
String ShellFolderWithPrefix(int csidl, StringView prefix, bool trailing) {
  try {
    String path = ShellFolder(csidl);
    if (trailing && (path.empty() || path.back() != u'/')) path += u'/';
    return path;
  } catch (const Exception& e) {
    throw Exception(String(prefix) + e.Message());
  }
}

// stat follows symbolic links, so a link to a regular file counts. Execute permission is not
// examined.
bool IsRegularFile(const String& path) {
  struct stat st {};
  return stat(ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Makes the path absolute as text, splits off its root and replays the segments on a stack.
// "../x/./y" relative to "/a/b" becomes "/a/b/../x/./y"; ".." removes b, "." is skipped, and the
// result is "/a/x/y". Links are not resolved and nothing needs to exist.
String TPathUtils::ExpandRelativePath(StringView filepath, StringView relativeTo, bool /*allowUNC*/) {
  if (filepath.empty()) return {};
  String p = ToSlashes(filepath);
  if (!IsPathRooted(p) && !HasDrive(p)) {
    String base = ToSlashes(relativeTo);
    // A relative base is itself taken from the current folder; an empty one gives just that
    // folder.
    if (base.empty() || (!IsPathRooted(base) && !HasDrive(base))) base = JoinTo(CurrentFolder(), base);
    p = JoinTo(base, p);
  }
  String rest;
  const String root = SplitRoot(p, rest);
  std::vector<String> stack;
  for (String& seg : Segments(rest)) {
    if (seg == u".") continue;
    if (seg == u"..") {
      // At the root there is nothing left to remove, so a further ".." is ignored and "/../a"
      // gives "/a".
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    stack.push_back(std::move(seg));
  }
  String out = root;
  if (!stack.empty()) {
    if (out.back() != u'/') out += u'/';
    out += Join(stack);
    // A trailing separator in the input is kept, unless only the root is left.
    if (IsSep(p.back())) out += u'/';
  }
  return out;
}

// The two texts are walked side by side, and the first mismatch returns the whole path. Base "/a"
// with "/a/b" leaves "/b", while base "/a/" leaves "b", so the caller's trailing separator decides
// whether the result starts with one.
String TPathUtils::ExtractRelativePath(StringView filePath, StringView basePath) {
  if (basePath.empty() || filePath.size() < basePath.size()) return ToSlashes(filePath);
  for (size_t i = 0; i < basePath.size(); ++i) {
    const Char a = filePath[i], b = basePath[i];
    if (IsSep(a) && IsSep(b)) continue;
    if (AsciiLower(a) != AsciiLower(b)) return ToSlashes(filePath);
  }
  return ToSlashes(filePath.substr(basePath.size()));
}

String TPathUtils::CompressRelativePath(StringView path) { return CompressRelativePath(u"", path); }

// Joins, collapses with a stack, then checks twice that the result is still under the base. Base
// "/a/b" with "x/../y" gives "/a/b/y"; with "../c" it would give "/a/c", so the uncollapsed
// "/a/b/../c" is returned instead.
String TPathUtils::CompressRelativePath(StringView basePath, StringView path) {
  if (path.empty()) return {};
  const String base = ToSlashes(basePath);
  const String p = ToSlashes(path);

  String joined;
  bool unc = false;
  size_t baseParts = 1;
  // A Linux root ("/a") counts as one part, like a drive does.
  auto partsOf = [](const String& b) {
    return Segments(b).size() + ((!b.empty() && b[0] == u'/' && !StartsWithTwoSeps(b)) ? 1 : 0);
  };
  if (base.empty()) {
    joined = p;
  } else if (StartsWithTwoSeps(base)) {
    const String stripped = base.substr(2);
    joined = (p[0] == u'/') ? stripped + p : JoinTo(stripped, p);
    unc = true;
    baseParts = Segments(stripped).size();
  } else if (IsPathRooted(p)) {
    // A rooted path is not joined. It must already begin with the base, compared with case, or it
    // is returned without being collapsed.
    if (p.compare(0, base.size(), base) != 0) return p;
    joined = p;
    baseParts = partsOf(base);
  } else {
    joined = JoinTo(base, p);
    baseParts = partsOf(base);
  }
  if (StartsWithTwoSeps(joined)) {
    // The two leading separators are taken off while segments are handled and put back at the end;
    // otherwise the text would look like a Linux root.
    joined.erase(0, 2);
    unc = true;
  }
  const String joinedOut = unc ? u"//" + joined : joined;
  const bool linuxRoot = !unc && joined[0] == u'/';

  std::vector<String> stack;
  // The empty first entry makes Join produce the leading '/': "", "a", "b" gives "/a/b". It also
  // matches the extra part that partsOf counts for such a base.
  if (linuxRoot) stack.emplace_back();  // the root: never popped, like a drive
  for (String& seg : Segments(joined)) {
    if (seg == u"..") {
      if (stack.size() > 1) stack.pop_back();
    } else if (seg != u".") {
      stack.push_back(std::move(seg));
    }
  }
  // Fewer parts than the base has means ".." climbed above it. This also returns when no segment
  // is left, as for "//", so the text examined below is not empty.
  if (stack.size() < baseParts) return joinedOut;

  String result = Join(stack);
  if (linuxRoot && result.empty()) result = u"/";
  if (joined.back() == u'/' && (result.empty() || result.back() != u'/')) result += u'/';
  // A bare drive gets its separator back, so "C:" becomes "C:/".
  if (!result.empty() && result.back() == u':') result += u'/';
  if (unc) result.insert(0, u"//");
  // The part count misses a path that leaves the base and comes back in beside it, as "../c" does,
  // so the text is compared as well.
  if (!base.empty() && result.compare(0, base.size(), base) != 0) return joinedOut;
  return result;
}

String TPathUtils::ToForwardSlashes(StringView path) { return ToSlashes(path); }

// Only one separator is removed, so "a//" becomes "a/".
String TPathUtils::ExcludeTrailingSeparator(StringView path) {
  if (!path.empty() && IsSep(path.back())) path.remove_suffix(1);
  return ToSlashes(path);
}

String TPathUtils::JoinPath(StringView folder, StringView name) {
  if (folder.empty()) return ToSlashes(name);
  // A root folder ("/", "\\") keeps its one separator.
  size_t end = folder.size();
  while (end > 1 && IsSep(folder[end - 1])) --end;
  size_t start = 0;
  while (start < name.size() && IsSep(name[start])) ++start;
  String joined = ToSlashes(folder.substr(0, end));
  // After the trimming above only a root folder still ends with '/', so "/" and "a" give "/a"
  // rather than "//a".
  if (joined.back() != u'/') joined += u'/';
  return joined + ToSlashes(name.substr(start));
}

bool TPathUtils::IsPathRooted(StringView value) {
  if (value.size() >= 3 && IsAsciiLetter(value[0]) && value[1] == u':' && IsSep(value[2])) return true;
  return !value.empty() && IsSep(value[0]);  // covers two leading separators (UNC)
}

// Not the exact opposite of IsPathRooted: "C:x" has a drive but no separator after it, so it is
// neither rooted nor relative.
bool TPathUtils::IsRelativePath(StringView value) { return !(!value.empty() && IsSep(value[0])) && !HasDrive(value); }

// One trailing separator is dropped first so that the last name is cut, not an empty one. Code
// that walks upwards must stop on an empty or unchanged text: "/" gives "", and "C:" gives "C:"
// again.
String TPathUtils::GetParentDir(StringView dir) {
  if (dir.empty()) return {};
  String s = ToSlashes(dir);
  if (s.back() == u'/') s.pop_back();
  const size_t slash = s.rfind(u'/');
  if (slash == String::npos) return s;
  return s.substr(0, slash + 1);
}

bool TPathUtils::DirectoryExists(StringView Directory) {
  if (Directory.empty()) return false;
  struct stat st {};
  return stat(ToUtf8(ToSlashes(Directory)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

String TPathUtils::GetTemporaryPath() {
  String t = win::GetTempPath();
  if (t.size() > 1 && t.back() == u'/') t.pop_back();
  if (!DirectoryExists(t)) win::ForceDirectories(ToUtf8(t));
  // Checked again after the creation attempt, so a folder that could not be made raises here
  // instead of being returned.
  if (!DirectoryExists(t)) throw Exception(u"Unable to find/create temporary path: " + t);
  return t;
}

String TPathUtils::GetSysDirectory() { return win::GetSystemDirectory(); }
String TPathUtils::GetWinDirectory() { return win::GetWindowsDirectory(); }

String TPathUtils::GetUserAppDataFolder() {
  return ShellFolderWithPrefix(win::CSIDL_APPDATA, u"Unable to get Application Data folder path for user : ", false);
}

String TPathUtils::GetMyDocumentsFolder() {
  return ShellFolderWithPrefix(win::CSIDL_PERSONAL, u"Error getting My Documents folder : ", true);
}

String TPathUtils::GetCommonFilesFolder() {
  return ShellFolderWithPrefix(win::CSIDL_PROGRAM_FILES_COMMON, u"Error getting Common Files folder : ", true);
}

String TPathUtils::GetCommonAppDataFolder() {
  return ShellFolderWithPrefix(win::CSIDL_COMMON_APPDATA, u"Error getting All Users\\Application Data folder : ", true);
}

String TPathUtils::GetCommonDocumentsFolder() {
  return ShellFolderWithPrefix(win::CSIDL_COMMON_DOCUMENTS, u"Error getting All Users\\Documents folder : ", true);
}

// The module's folder comes first and the executable's is the fallback; if both are empty the
// result is "/".
String TPathUtils::GetAppPath() {
  String folder = win::GetModuleFolder();
  if (folder.empty()) folder = win::GetExecutableFolder();
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder;
}

String TPathUtils::GetAppPathForApplication(StringView /*Executable*/) { return {}; }

String TPathUtils::GetShortPath(StringView LongPath) { return String(LongPath); }

bool TPathUtils::SearchPath(StringView path, StringView executable, String& fullPath) {
  fullPath.clear();
  if (executable.empty()) return false;
  const String exe = ToSlashes(executable);
  // A name starting with a separator is tested as it stands, and the folder list is not searched.
  if (exe[0] == u'/') {
    if (!IsRegularFile(exe)) return false;
    fullPath = ExpandRelativePath(exe, u"", false);
    return true;
  }
  String list;
  if (path.empty()) {
    list = TEnvironment::GetValue(u"PATH");
  } else {
    list = String(path);
  }
  size_t start = 0;
  // The extra step at list.size() closes the last entry, which has no separator after it. Entries
  // are tried in order and the first regular file wins.
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && list[i] != u';' && list[i] != u':') continue;
    const String folder = list.substr(start, i - start);
    start = i + 1;
    // An empty entry would mean the current folder; that is never searched.
    if (folder.empty()) continue;
    const String candidate = JoinTo(ToSlashes(folder), exe);
    if (IsRegularFile(candidate)) {
      // A relative folder in the list gives a relative candidate, which is made absolute here
      // against the current folder.
      fullPath = ExpandRelativePath(candidate, u"", false);
      return true;
    }
  }
  return false;
}

}  // namespace ql
