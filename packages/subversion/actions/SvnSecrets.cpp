// The password feed and the masked command line.
#include "packages/subversion/actions/SvnSecrets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/Exception.h"
#include "core/foundation/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace ql::svnpack {

namespace {

bool IsBlank(Char c) { return c == u' ' || c == u'\t'; }

// The end of the argument that starts at `at`, read as the command-line split reads it: quotes
// group blanks, a backslash before a quote escapes it, and "" inside quotes is one quote.
size_t ArgumentEnd(const String& line, size_t at) {
  bool inQuotes = false;
  while (at < line.size()) {
    const Char c = line[at];
    if (c == u'\\') {
      size_t run = 0;
      for (; at < line.size() && line[at] == u'\\'; ++at) ++run;
      // An odd run escapes the quote after it; an even one leaves it to open or close.
      if (at < line.size() && line[at] == u'"' && run % 2 == 1) ++at;
      continue;
    }
    if (c == u'"') {
      if (inQuotes && at + 1 < line.size() && line[at + 1] == u'"') {
        at += 2;
        continue;
      }
      inQuotes = !inQuotes;
    } else if (!inQuotes && IsBlank(c)) {
      break;
    }
    ++at;
  }
  return at;
}

}  // namespace

String MaskPassword(const String& commandLine) {
  // Only the password's own value goes: the arguments after it stay as they were.
  static const String kSwitch = u"--password";
  String masked;
  size_t at = 0;
  while (at < commandLine.size()) {
    const size_t found = commandLine.find(kSwitch, at);
    const size_t value = found == String::npos ? found : found + kSwitch.size();
    const bool starts = found != String::npos && (found == 0 || IsBlank(commandLine[found - 1]));
    if (!starts || value >= commandLine.size() || !IsBlank(commandLine[value])) {
      const size_t next = found == String::npos ? commandLine.size() : value;
      masked.append(commandLine, at, next - at);
      at = next;
      continue;
    }
    size_t begin = value;
    while (begin < commandLine.size() && IsBlank(commandLine[begin])) ++begin;
    masked.append(commandLine, at, value - at);
    if (begin >= commandLine.size()) {
      masked.append(commandLine, value, String::npos);
      break;
    }
    masked += u" [suppressed]";
    at = ArgumentEnd(commandLine, begin);
  }
  return StringReplace(masked, kPasswordFromStdIn, u"--password [suppressed]", TReplaceFlags{rfReplaceAll});
}

TPasswordFeed::~TPasswordFeed() { Close(); }

void TPasswordFeed::Open(const String& password) {
  Close();
  const int fd = memfd_create("svnpass", MFD_CLOEXEC);
  if (fd < 0) throw Exception(u"Unable to hand the password to Subversion: " + FromUtf8(std::strerror(errno)));
  FHandle = fd;
  std::string bytes = ToUtf8(password) + "\n";
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close();
      throw Exception(u"Unable to hand the password to Subversion: " + FromUtf8(std::strerror(errno)));
    }
    done += static_cast<size_t>(n);
  }
  std::fill(bytes.begin(), bytes.end(), '\0');
}

String TPasswordFeed::InputFile() const { return FHandle < 0 ? String() : u"/proc/self/fd/" + IntToStr(FHandle); }

void TPasswordFeed::Close() {
  if (FHandle >= 0) close(FHandle);
  FHandle = -1;
}

}  // namespace ql::svnpack
