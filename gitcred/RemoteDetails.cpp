// git's credential request and answer, and the decryption of the details it is answered from.
#include "gitcred/RemoteDetails.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <cstdlib>
#include <vector>

#include "core/foundation/Crypto.h"

namespace ql::gitcred {

namespace {

// Texts shorter than this hold no credentials.
constexpr size_t kShortestDetails = 25;

// A wrong key still "decrypts", to bytes that are no text: such a result is no credential.
bool LooksDecrypted(const String& text) {
  // One control character, DEL or U+FFFD (what replaces bytes that are not UTF-8) refuses the
  // whole text. Line feeds count as well, so accepted details cannot add a line to the answer. An
  // empty text passes and is left to the length check.
  for (Char c : text)
    if (c < 0x20 || c == 0x7F || c == 0xFFFD) return false;
  return true;
}

}  // namespace

void TRemoteDetails::ReadStdIn() {
  FLog->WriteLine(u"Reading stdin");
  std::vector<char> buffer(4096);
  size_t used = 0;
  for (;;) {
    if (used == buffer.size()) {
      // The buffer doubles from 4096 to 65536 and then grows by a single byte. A request of
      // exactly 65536 bytes still fits; one more byte fills the buffer, ends the loop and raises
      // the error below.
      if (used > kLongestRequest) break;
      buffer.resize(std::min(buffer.size() * 2, kLongestRequest + 1));
    }
    const ssize_t n = read(STDIN_FILENO, buffer.data() + used, buffer.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ERequestError(u"Cannot read the request from standard input: " + FromUtf8(strerror(errno)));
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (used > kLongestRequest)
    throw ERequestError(u"The request is longer than " + FromUtf8(std::to_string(kLongestRequest)) + u" bytes");
  ReadRequest(FromUtf8(std::string_view(buffer.data(), used)));
}

void TRemoteDetails::ReadRequest(StringView text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    const StringView line = text.substr(pos, end - pos);
    if (line.empty()) break;
    pos = end;
    // CR LF, a lone CR and a lone LF each end one line. Taking CR LF as two ends would show an
    // empty line and stop the request after its first line.
    if (pos < text.size() && text[pos] == u'\r') ++pos;
    if (pos < text.size() && text[pos] == u'\n') ++pos;

    // A line that is not exactly "name=value" (a value holding "=" included) is dropped.
    const size_t eq = line.find(u'=');
    if (eq == StringView::npos || line.find(u'=', eq + 1) != StringView::npos) continue;
    const StringView name = line.substr(0, eq);
    const String value(line.substr(eq + 1));
    // The name alone is logged, since the value may be a password.
    FLog->WriteLine(String(name));
    if (name == u"protocol")
      FQueryProtocol = value;
    else if (name == u"host")
      FQueryHost = value;
    else if (name == u"path")
      FQueryPath = value;
    else if (name == u"username")
      FUsername = value;
    else if (name == u"password")
      FPassword = value;
  }
}

bool TRemoteDetails::SetCredentials(const String& key) {
  const char* name = kDetailsVariable;
  const char* variable = getenv(name);
  // The name moves along with the value, so the errors below tell which variable was read. An
  // empty first variable is present and does not fall through to the second.
  if (variable == nullptr) variable = getenv(name = kShellDetailsVariable);
  if (variable == nullptr || *variable == '\0') {
    FLog->WriteLine(u"No details in the environment");
    return false;
  }
  String details;
  try {
    details = TCryptoUtils::DecryptStringWithKey(TCryptoAlgorithm::Blowfish, FromUtf8(variable), key);
  } catch (const Exception&) {
    throw EDetailsError(u"The credentials in " + FromUtf8(name) + u" could not be decrypted");
  }
  // Checked before the length, so that a wrong key giving a few stray bytes raises an error
  // instead of passing for missing details.
  if (!LooksDecrypted(details))
    throw EDetailsError(u"The credentials in " + FromUtf8(name) + u" could not be decrypted with the key given");
  if (details.size() < kShortestDetails) return false;
  // The first colon splits: "user:pass:with" gives the user "user" and the password "pass:with".
  const size_t colon = details.find(u':');
  if (colon == String::npos) {
    // FPassword may still hold the request's password here; FPasswordDecrypted is not set, which
    // keeps it out of the answer.
    FUsername = details;
  } else {
    FUsername = details.substr(0, colon);
    FPassword = details.substr(colon + 1);
    FPasswordDecrypted = true;
  }
  FDecrypted = true;
  FLog->WriteLine(u"password=*******");
  return true;
}

String TRemoteDetails::Answer() const {
  // Only what it decrypted itself: nothing of the request is sent back.
  String out;
  if (FDecrypted) {
    if (!FUsername.empty()) out += u"username=" + FUsername + u"\n";
    if (FPasswordDecrypted && !FPassword.empty()) out += u"password=" + FPassword + u"\n";
  }
  // Written even without credentials: it tells git to ask no further helper and not to prompt.
  out += u"quit=true\n";
  return out;
}

void TRemoteDetails::WriteStdOut() const {
  FLog->WriteLine(u"Writing stdout");
  const std::string bytes = ToUtf8(Answer());
  size_t done = 0;
  while (done < bytes.size()) {
    // A pipe may take only part of the bytes, so each round goes on from what was written.
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, or the loop could spin without progress.
    if (n <= 0) throw Exception(u"Cannot write the answer to standard output");
    done += static_cast<size_t>(n);
  }
}

}  // namespace ql::gitcred
