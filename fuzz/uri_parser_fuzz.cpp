// Fuzz target: the URI parser over arbitrary text. A crash, hang, sanitizer report or an exception
// outside the system's family is a finding; so is a parsed URI whose derived texts raise, and one
// whose printed form does not parse again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Exception.h"
#include "core/integration/Uri.h"

namespace {

// Control bytes shown as \xNN, so that a NUL does not cut the report short.
std::string Visible(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += c < 0x20 && c != '\n' ? std::string(hex) : std::string(1, static_cast<char>(c));
  }
  return out;
}

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "uri_parser_fuzz: %s\n%s\n", what, Visible(detail).c_str());
  std::fflush(stderr);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql;
  using namespace ql::http;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const String text = FromUtf8(input);
  IUriPtr uri;
  String message;
  if (!TUriFactory::TryParseWithError(text, true, uri, message)) {
    if (message.empty()) Finding("a refused text without a message", input);
    return 0;
  }
  if (!uri) Finding("a parse without error gave no URI", input);
  try {
    (void)uri->GetAbsoluteUri();
    (void)uri->GetLocalPath();
    (void)uri->GetPathAndQuery();
    (void)uri->GetBaseUriString();
    (void)uri->ToRedactedString();
    (void)RedactUriText(text);
  } catch (const std::exception& e) {
    Finding("a derived text raised", input + "\n" + e.what());
  }
  // A URI with a scheme prints as something the parser takes again. The port is what follows the
  // last ':', the user information what precedes the first '@', and blanks and control characters
  // at the ends are trimmed; so a host that holds a ':' of its own outside brackets, an '@', a blank
  // or a control character does not print back.
  const String host = uri->GetHost();
  const bool bracketed = !host.empty() && host[0] == u'[';
  bool oddHost = host.find(u':', bracketed ? host.rfind(u']') : 0) != String::npos || host.find(u'@') != String::npos;
  for (Char c : host) oddHost = oddHost || c <= u' ';
  if (!uri->GetIsEmpty() && !oddHost) {
    IUriPtr again;
    String why;
    if (!TUriFactory::TryParseWithError(uri->ToString(), true, again, why) && !uri->GetHost().empty())
      Finding("a printed URI did not parse again", input + "\n" + ToUtf8(uri->ToString()) + "\n" + ToUtf8(why));
  }
  try {
    uri->SetPathAndQuery(text);
  } catch (const Exception&) {
  }
  return 0;
}
