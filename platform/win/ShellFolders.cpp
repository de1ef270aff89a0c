// Well-known folders on Linux: environment first, then the XDG defaults under the home folder.
#include "platform/win/ShellFolders.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/LazyLibrary.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/Exception.h"
#include "base/Format.h"
#include <vector>

namespace ql::win {

namespace {

// Maps Windows folder requests to Linux paths and prepares the user's private runtime folder. The
// helpers work on UTF-8 strings and pass an empty one up when a folder cannot be determined, which
// GetShellFolderPath turns into E_FAIL. Environment variables are looked up on every call, while
// the module folder is found once and kept. The runtime folder is created and checked before its
// path is handed out.
const char kProduct[] = "Quillon8";

std::string Env(const char* name) { return ToUtf8(TEnvironment::GetValue(FromUtf8(name))); }

// A lone "/" stays as it is, while "/a//" becomes "/a".
std::string StripTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string HomeUtf8() {
  std::string home = Env("HOME");
  if (!home.empty()) return StripTrailingSlashes(home);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A result of 0 with a null entry means the user is unknown. The folder name points into the
  // buffer, so it is copied before the buffer goes.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return StripTrailingSlashes(found->pw_dir);
  return {};
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::string XdgFolder(const char* var, const char* homeRelative) {
  std::string v = Env(var);
  // A relative value is ignored like an unset one.
  if (!v.empty() && v[0] == '/') return StripTrailingSlashes(v);
  std::string home = HomeUtf8();
  if (home.empty()) return {};
  return home + "/" + homeRelative;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".".
std::string ParentOf(const std::string& dir) {
  const size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return dir.substr(0, slash);
}

}  // namespace

int GetShellFolderPath(int csidl, String& path) {
  std::string p;
  switch (csidl) {
    case CSIDL_APPDATA: {
      // The override is used as it stands; the product name is added only to the XDG folder.
      p = Env("QL_USER_DIR");
      if (p.empty()) {
        p = XdgFolder("XDG_CONFIG_HOME", ".config");
        if (!p.empty()) p += std::string("/") + kProduct;
      }
      break;
    }
    case CSIDL_COMMON_APPDATA:
      p = Env("QL_MACHINE_DIR");
      if (p.empty()) p = std::string("/etc/xdg/") + kProduct;
      break;
    case CSIDL_PERSONAL: p = XdgFolder("XDG_DOCUMENTS_DIR", "Documents"); break;
    case CSIDL_PROGRAM_FILES_COMMON: {
      const String lib = GetModuleFolder();
      // A library in /opt/q/lib gives /opt/q/share.
      if (!lib.empty()) p = ParentOf(ToUtf8(lib)) + "/share";
      break;
    }
    case CSIDL_COMMON_DOCUMENTS: p = "/srv"; break;
    default: return E_INVALIDARG;
  }
  // On failure the caller's path is left untouched.
  if (p.empty()) return E_FAIL;
  path = FromUtf8(StripTrailingSlashes(p));
  return S_OK;
}

String GetTempPath() {
  std::string t = Env("TMPDIR");
  if (t.empty()) t = "/tmp";
  t = StripTrailingSlashes(t);
  if (t != "/") t += '/';
  return FromUtf8(t);
}

String GetSystemDirectory() { return u"/usr/bin"; }
String GetWindowsDirectory() { return u"/usr"; }

String GetModuleFolder() {
  // The library does not move while it is loaded.
  static const String folder = [] {
    const std::string loaded = LibraryFileOf(reinterpret_cast<const void*>(&GetModuleFolder));
    if (loaded.empty()) return String();
    // Resolves symbolic links into a buffer that must be freed. On failure it is null, which free
    // accepts, and the unresolved name is used.
    char* real = realpath(loaded.c_str(), nullptr);
    std::string file = real ? std::string(real) : loaded;
    std::free(real);
    return FromUtf8(ParentOf(file));
  }();
  return folder;
}

String GetExecutableFolder() {
  std::vector<char> buf(4096);
  // readlink adds no NUL, so the text is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return FromUtf8(ParentOf(std::string(buf.data(), static_cast<size_t>(n))));
}

String GetHomeFolder() { return FromUtf8(HomeUtf8()); }

String GetUserStateFolder() {
  std::string p = XdgFolder("XDG_STATE_HOME", ".local/state");
  if (p.empty()) return {};
  return FromUtf8(p + "/" + kProduct);
}

namespace {

[[noreturn]] void RaiseUnsafeFolder(const std::string& folder, const char* why) {
  throw EOSError(Format(u"The runtime folder %s cannot be used: %s", FromUtf8(folder), FromUtf8(why)), EPERM);
}

// Creates the folder 0700 and checks that it is a real folder of ours that nobody else can enter.
void EnsurePrivateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    // Saved first, because building the message may change errno.
    const int error = errno;
    throw EOSError(Format(u"Cannot create the runtime folder %s: %s", FromUtf8(folder), SysErrorMessage(error)), error);
  }
  struct stat info {};
  // Looks at the entry itself; stat would follow a symbolic link and hide it from the next check.
  if (lstat(folder.c_str(), &info) != 0) RaiseUnsafeFolder(folder, ToUtf8(SysErrorMessage(errno)).c_str());
  if (S_ISLNK(info.st_mode)) RaiseUnsafeFolder(folder, "it is a symbolic link");
  if (!S_ISDIR(info.st_mode)) RaiseUnsafeFolder(folder, "it is not a folder");
  if (info.st_uid != geteuid()) RaiseUnsafeFolder(folder, "it belongs to another user");
  // The mask covers the group and other bits: 0700 passes, 0750 leaves 050 and is refused.
  if ((info.st_mode & 077) != 0) RaiseUnsafeFolder(folder, "others may use it");
}

bool MakePrivateFolder(const std::string& dir) {
  try {
    EnsurePrivateFolder(dir);
    return true;
  } catch (const EOSError&) {
    return false;
  }
}

std::string RuntimeFolderInRuntimeDir() {
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  if (runtime.empty() || runtime[0] != '/') return {};
  return StripTrailingSlashes(runtime) + "/" + kProduct;
}

std::string RuntimeFolderInTemp() {
  std::string temp = ToUtf8(GetTempPath());
  if (temp.empty() || temp.back() != '/') temp += '/';
  return temp + kProduct + "-" + std::to_string(geteuid());
}

}  // namespace

// Raises when the chosen folder fails its checks. The temporary folder is used only when the
// runtime variable gives no absolute path, not as a second try.
std::string EnsureUserRuntimeFolder() {
  std::string dir = RuntimeFolderInRuntimeDir();
  if (dir.empty()) dir = RuntimeFolderInTemp();
  EnsurePrivateFolder(dir);
  return dir;
}

// Tries both places in turn and answers an empty text when neither can be used.
String GetUserRuntimeFolder() {
  for (const std::string& dir : {RuntimeFolderInRuntimeDir(), RuntimeFolderInTemp()})
    if (!dir.empty() && MakePrivateFolder(dir)) return FromUtf8(dir);
  return {};
}

bool ForceDirectories(const std::string& dir, unsigned mode) {
  if (dir.empty()) return false;
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string trimmed = StripTrailingSlashes(dir);
  const std::string parent = ParentOf(trimmed);
  // Missing parents are made first. The recursion ends at an existing folder, or at "/" or ".",
  // which are their own parents.
  if (parent != trimmed && !ForceDirectories(parent, mode)) return false;
  // Another process may have made the folder meanwhile, so EEXIST is accepted and the last check
  // confirms that it is a folder.
  if (mkdir(trimmed.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  return stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace ql::win
