// The credential helper's options and the reading of its pass phrase from a file or a variable.
#include "gitcred/Optons.h"

#include <fcntl.h>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Format.h"
#include "core/appservices/commandline/Options.h"

namespace ql::gitcred {

String GitOperation;
String DetailsKey;
String DetailsKeyFile;
String DetailsKeyEnv;

void RegisterCommandLineOptions() {
  TOptionsRegistry::SetNameValueSeparator(u" ");
  TOptionsRegistry::RegisterUnamed<String>(u"get", [](const String& value) {
    GitOperation = value;
  })->SetRequired(true);
  // "key" is required unless the pass phrase comes from a file or a variable: Run reports its
  // absence with the parser's own text.
  TOptionsRegistry::RegisterOption<String>(u"key", String(), [](const String& value) { DetailsKey = value; });
  TOptionsRegistry::RegisterOption<String>(u"keyfile", String(), [](const String& value) { DetailsKeyFile = value; });
  TOptionsRegistry::RegisterOption<String>(u"keyenv", String(), [](const String& value) { DetailsKeyEnv = value; });
}

bool KeyGiven() { return !DetailsKey.empty() || !DetailsKeyFile.empty() || !DetailsKeyEnv.empty(); }

namespace {

// The folders from the file's up to the home folder (or /) belong to the user or to root, and
// nobody else may write them (a sticky folder aside, where others cannot replace the file), as
// ssh checks its keys: otherwise another user could have put the file there. False with the
// first exposed folder's mode.
bool PrivateFolders(const std::string& path, mode_t& exposed) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  std::string folder = resolved;
  std::string home;
  if (const char* value = getenv("HOME"); value && *value) {
    char real[PATH_MAX];
    if (realpath(value, real)) home = real;
  }
  while (true) {
    const size_t slash = folder.rfind('/');
    folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return false;
    const bool owned = st.st_uid == 0 || st.st_uid == geteuid();
    const bool othersWrite = (st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0;
    if (!owned || othersWrite) {
      exposed = st.st_mode;
      return false;
    }
    if (folder == "/" || folder == home) return true;
  }
}

String ReadKeyFile(const String& fileName) {
  const std::string path = ToUtf8(fileName);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw EKeySourceError(Format(u"Cannot open the key file %s: %s", fileName, FromUtf8(strerror(errno))));
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    throw EKeySourceError(Format(u"The key file %s is not a regular file", fileName));
  }
  mode_t exposed = 0;
  const bool privateFile = info.st_uid == geteuid() && (info.st_mode & 077) == 0;
  if (!privateFile || !PrivateFolders(path, exposed)) {
    close(fd);
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>((privateFile ? exposed : info.st_mode) & 07777));
    throw EKeySourceError(
        Format(u"The key file %s may be read by others (mode %s); it must belong to you and be "
               u"readable by you alone (chmod 600)",
               fileName, FromUtf8(mode)));
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // The line end an editor leaves is not part of the pass phrase.
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  String key = FromUtf8(bytes);
  explicit_bzero(bytes.data(), bytes.size());
  if (key.empty()) throw EKeySourceError(Format(u"The key file %s is empty", fileName));
  return key;
}

}  // namespace

String ResolveDetailsKey() {
  if (!DetailsKeyFile.empty()) return ReadKeyFile(DetailsKeyFile);
  if (!DetailsKeyEnv.empty()) {
    const char* value = getenv(ToUtf8(DetailsKeyEnv).c_str());
    if (value == nullptr || *value == '\0')
      throw EKeySourceError(Format(u"The environment variable %s that should hold the key is not set", DetailsKeyEnv));
    return FromUtf8(value);
  }
  return DetailsKey;
}

}  // namespace ql::gitcred
