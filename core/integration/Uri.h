// A small URI model and its parser: scheme, user information, host, port, path, query and
// fragment, with Windows drive paths and UNC paths read as file URIs, and the setters the HTTP
// client uses to rebase a URI. The parser does no percent-decoding and no normalisation.
// Thread-safety: a URI object is used by one thread at a time; the factory from any thread.
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"

namespace ql::http {

struct TQueryParam {
  String Name;
  String Value;
  friend bool operator==(const TQueryParam&, const TQueryParam&) = default;
};
using TQueryParams = std::vector<TQueryParam>;

enum class TStringSplitOptions { None, ExcludeEmpty };

class IUri {
 public:
  virtual ~IUri() = default;
  virtual String GetOriginal() const = 0;
  virtual String GetScheme() const = 0;
  virtual String GetUsername() const = 0;
  virtual String GetPassword() const = 0;
  virtual String GetHost() const = 0;
  virtual int GetPort() const = 0;  // -1: none
  virtual String GetFragment() const = 0;
  virtual TQueryParams GetQueryParams() const = 0;
  virtual bool GetHasAuthority() const = 0;
  virtual bool GetIsEmpty() const = 0;
  virtual bool GetIsUnc() const = 0;
  virtual bool GetIsFile() const = 0;
  virtual String GetAbsoluteUri() const = 0;
  virtual String GetLocalPath() const = 0;
  virtual String GetAbsolutePath() const = 0;
  virtual String GetQueryString() const = 0;
  // Scheme, "://", host and a port that is not the scheme's default; no user, no path.
  virtual String GetBaseUriString() const = 0;
  virtual String GetPath() const = 0;  // without its leading "/"
  virtual String GetPathAndQuery() const = 0;
  // Takes scheme, host and port from the text. Raises EArgumentOutOfRangeException.
  virtual void SetBaseUriString(const String& text) = 0;
  virtual String ToString() const = 0;
  // As ToString, with a password shown as "*****": the form for logs and error messages.
  virtual String ToRedactedString() const = 0;
  virtual void SetScheme(const String& value) = 0;
  virtual void SetUsername(const String& value) = 0;
  virtual void SetPassword(const String& value) = 0;
  virtual void SetHost(const String& value) = 0;
  virtual void SetPort(int value) = 0;
  virtual void SetPath(const String& value) = 0;
  virtual void SetFragment(const String& value) = 0;
  virtual void SetQueryParams(const TQueryParams& value) = 0;
  virtual void SetQueryString(const String& value) = 0;
  // Takes scheme, host, port, path, query and fragment from the base joined with the text; the
  // user information stays. Raises EArgumentOutOfRangeException.
  virtual void SetPathAndQuery(const String& text) = 0;
};
using IUriPtr = std::shared_ptr<IUri>;

class TUriFactory {
 public:
  // An empty URI: every text empty, port 0, no authority.
  static IUriPtr Create();
  static IUriPtr Empty() { return Create(); }
  // Raises EArgumentException (and Exception for a bad host or port) on bad input.
  static IUriPtr Parse(const String& text, bool decoded);
  // The text trimmed of blanks and control characters first; false and nullptr on any failure.
  static bool TryParse(const String& text, bool decoded, IUriPtr& uri);
  // As TryParse, with the failure's message; exceptions outside the system's family pass.
  static bool TryParseWithError(const String& text, bool decoded, IUriPtr& uri, String& message);
};

// 80 for "http", 443 for "https", -1 for any other scheme (compared with case).
int DefaultPortOf(const String& scheme);

// The text with the password of a "scheme://user:password@" prefix replaced by "*****".
String RedactUriText(const String& text);

// Splits at any of the separators, at most maxPieces pieces (0: no limit); an empty piece after
// a separator at the very end is not produced.
std::vector<String> SplitText(const String& text, const String& separators, size_t maxPieces,
                              TStringSplitOptions options);

}  // namespace ql::http
