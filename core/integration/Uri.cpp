// The URI object and its parser.
#include "core/integration/Uri.h"

#include "base/Exception.h"

namespace ql::http {

namespace {

// Reads a URI text into separate fields and writes those fields back as text. Parse and both Try
// forms end in ParseText, which rewrites Windows paths as file URIs, cuts off the scheme,
// authority, fragment and query in that order, and builds a TUriImpl. The object keeps its path
// without the leading slash and derives the printed texts on demand, so a change by a setter shows
// in the next ToString. The two setters that take a whole text send it through the parser again
// before they change a field.
bool IsLetter(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
bool IsSchemeChar(Char c) { return IsLetter(c) || IsDigit(c) || c == u'+' || c == u'-' || c == u'.'; }

String Lower(String s) {
  for (Char& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
  return s;
}

String ReplaceBackslashes(String s) {
  for (Char& c : s)
    if (c == u'\\') c = u'/';
  return s;
}

// Everything up to and including the space character goes from both ends. A text of blanks alone
// shrinks to an empty one, which ParseText then refuses.
String TrimControls(const String& text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return text.substr(first, last - first);
}

// The text a=1&&b=2=3& gives (a, 1), (empty, empty) and (b, 2): the doubled & yields an empty pair
// and the final & yields none. SplitText returns no parts for an empty piece, hence the size tests
// before parts is indexed.
TQueryParams SplitQuery(const String& text) {
  TQueryParams params;
  for (const String& piece : SplitText(text, u"&", 0, TStringSplitOptions::None)) {
    const std::vector<String> parts = SplitText(piece, u"=", 0, TStringSplitOptions::None);
    TQueryParam param;
    if (!parts.empty()) param.Name = parts[0];
    if (parts.size() > 1) param.Value = parts[1];
    params.push_back(std::move(param));
  }
  return params;
}

// The = is written even for an empty value, so a query read as a=1&b is written as a=1&b=.
String JoinQuery(const TQueryParams& params) {
  String text;
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) text += u'&';
    text += params[i].Name + u"=" + params[i].Value;
  }
  return text;
}

class TUriImpl final : public IUri {
 public:
  TUriImpl() = default;
  TUriImpl(String original, bool decoded, String scheme, String username, String password, String host, int port,
           String path, String fragment, TQueryParams params, bool hasAuthority)
      : FOriginal(std::move(original)),
        FDecoded(decoded),
        FScheme(std::move(scheme)),
        FUsername(std::move(username)),
        FPassword(std::move(password)),
        FHost(std::move(host)),
        FPort(port),
        FPath(std::move(path)),
        FFragment(std::move(fragment)),
        FQueryParams(std::move(params)),
        FHasAuthority(hasAuthority) {}

  String GetOriginal() const override { return FOriginal; }
  String GetScheme() const override { return FScheme; }
  String GetUsername() const override { return FUsername; }
  String GetPassword() const override { return FPassword; }
  String GetHost() const override { return FHost; }
  int GetPort() const override { return FPort; }
  String GetFragment() const override { return FFragment; }
  TQueryParams GetQueryParams() const override { return FQueryParams; }
  bool GetHasAuthority() const override { return FHasAuthority; }
  bool GetIsEmpty() const override { return FScheme.empty(); }
  bool GetIsUnc() const override { return GetIsFile() && !FHost.empty(); }
  bool GetIsFile() const override { return FScheme == u"file"; }
  String GetAbsoluteUri() const override { return Text(false); }
  String ToString() const override { return Text(false); }
  String ToRedactedString() const override { return Text(true); }

  // A file URI turns into a Windows path: C:/dir/f.txt becomes C:\dir\f.txt, and host server with
  // path share/f.txt becomes \\server\share\f.txt. For any other scheme this is the same text as
  // GetAbsolutePath.
  String GetLocalPath() const override {
    if (!GetIsFile()) return u"/" + FPath;
    String path = FPath;
    for (Char& c : path)
      if (c == u'/') c = u'\\';
    return FHost.empty() ? path : u"\\\\" + FHost + u"\\" + path;
  }

  String GetAbsolutePath() const override { return u"/" + FPath; }
  String GetQueryString() const override { return JoinQuery(FQueryParams); }

  String GetBaseUriString() const override {
    String text = FScheme + u"://" + FHost;
    if ((FScheme == u"http" && FPort != 80) || (FScheme == u"https" && FPort != 443))
      text += u":" + FromUtf8(std::to_string(FPort));
    return text;
  }

  String GetPath() const override { return FPath; }

  // The fragment is included as well: path p, query a=1 and fragment f give /p?a=1#f.
  String GetPathAndQuery() const override {
    String text = GetAbsolutePath();
    const String query = GetQueryString();
    if (!query.empty()) text += u"?" + query;
    if (!FFragment.empty()) text += u"#" + FFragment;
    return text;
  }

  // Parsing comes before the assignments, so a refused text leaves the object as it was. User
  // information, path, query and fragment keep their values even when the text brings its own.
  void SetBaseUriString(const String& text) override {
    const IUriPtr base = ParseOrRaise(text, u"Invalid baseuri : ");
    FScheme = base->GetScheme();
    FHost = base->GetHost();
    FPort = base->GetPort();
  }

  void SetScheme(const String& value) override { FScheme = value; }
  void SetUsername(const String& value) override { FUsername = value; }
  void SetPassword(const String& value) override { FPassword = value; }
  void SetHost(const String& value) override { FHost = value; }
  void SetPort(int value) override { FPort = value; }
  void SetPath(const String& value) override { FPath = value; }
  void SetFragment(const String& value) override { FFragment = value; }
  void SetQueryParams(const TQueryParams& value) override { FQueryParams = value; }
  void SetQueryString(const String& value) override { FQueryParams = SplitQuery(value); }

  // The new text is parsed together with the current base, so it is split by the same rules as a
  // full URI. An empty text clears path, query and fragment, as the bare base has none.
  void SetPathAndQuery(const String& text) override {
    String full = GetBaseUriString();
    if (!text.empty()) full += u"/" + text;
    const IUriPtr parsed = ParseOrRaise(full, u"Invalid baseuri : ");
    FScheme = parsed->GetScheme();
    FHost = parsed->GetHost();
    FPort = parsed->GetPort();
    FPath = parsed->GetPath();
    FFragment = parsed->GetFragment();
    FQueryParams = parsed->GetQueryParams();
  }

 private:
  // Turns a parser failure into the one exception type the setters promise, with the prefix before
  // the parser's message.
  static IUriPtr ParseOrRaise(const String& text, const String& prefix) {
    IUriPtr uri;
    String message;
    if (!TUriFactory::TryParseWithError(text, true, uri, message)) throw EArgumentOutOfRangeException(prefix + message);
    return uri;
  }

  String Text(bool redacted) const {
    String text;
    if (!FScheme.empty()) text = FHasAuthority ? Lower(FScheme) + u"://" : FScheme + u":";
    if (!FUsername.empty()) {
      text += FUsername;
      if (!FPassword.empty()) text += redacted ? String(u":*****") : u":" + FPassword;
      text += u'@';
    }
    text += FHost;
    // A port of 0 or -1 prints nothing. Schemes other than http and https print no port either, so
    // ftp with port 21 prints just its host.
    if (FPort > 0 && FPort != DefaultPortOf(FScheme) && (FScheme == u"http" || FScheme == u"https"))
      text += u":" + FromUtf8(std::to_string(FPort));
    if (!FPath.empty()) text += FHasAuthority ? u"/" + FPath : FPath;
    if (!FQueryParams.empty()) text += u"?" + GetQueryString();
    if (!FFragment.empty()) text += u"#" + FFragment;
    return text;
  }

  // The text ParseText built the object from: for a drive or UNC path that is the rewritten file
  // URI. Setters do not touch it.
  String FOriginal;
  bool FDecoded = false;  // kept as given; nothing decodes yet
  String FScheme, FUsername, FPassword, FHost;
  int FPort = 0;
  String FPath, FFragment;
  TQueryParams FQueryParams;
  bool FHasAuthority = false;
};

IUriPtr ParseText(const String& text, bool decoded) {
  if (text.empty()) throw EArgumentException(u"Empty uri string");
  // Windows paths must be caught before the scheme scan, which would take the C of C:\dir as a
  // scheme. The rewritten text starts with file: and so matches neither test again, which ends the
  // recursion after one step.
  if (text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\')
    return ParseText(u"file:" + ReplaceBackslashes(text), decoded);
  if (text.size() > 2 && (IsLetter(text[0]) || text[0] == u'_') && text[1] == u':' && text[2] == u'\\')
    return ParseText(u"file:///" + ReplaceBackslashes(text), decoded);
  if (!IsLetter(text[0]) && text[0] != u'_')
    throw EArgumentException(u"Uri must start with alpha character [a..z,A..Z]");
  size_t at = 0;
  while (at < text.size() && IsSchemeChar(text[at])) ++at;
  if (at == text.size()) throw EArgumentException(u"Invalid Uri : " + RedactUriText(text));
  if (text[at] != u':') throw EArgumentException(u"Non scheme characters found in scheme.");
  const String scheme = text.substr(0, at);
  const String rest = text.substr(at + 1);
  // With no // after the colon the rest is kept whole as the path; a ? or # in it is not split
  // off.
  if (rest.compare(0, 2, u"//") != 0)
    return std::make_shared<TUriImpl>(text, decoded, scheme, String(), String(), String(), -1, rest, String(),
                                      TQueryParams(), false);
  // For ///C:/dir the authority is empty, and substr(3) leaves C:/dir. This return also keeps ?
  // and # inside the path.
  if (scheme == u"file" && rest.size() > 2 && rest[2] == u'/')
    return std::make_shared<TUriImpl>(text, decoded, scheme, String(), String(), String(), -1, rest.substr(3), String(),
                                      TQueryParams(), true);
  const size_t authorityEnd = rest.find_first_of(u"/?#", 2);
  String authority = rest.substr(2, authorityEnd == String::npos ? String::npos : authorityEnd - 2);
  String username, password, host;
  int port = DefaultPortOf(scheme);
  if (!authority.empty()) {
    const size_t atSign = authority.find(u'@');
    if (atSign != String::npos) {
      const String userInfo = authority.substr(0, atSign);
      const std::vector<String> parts = SplitText(userInfo, u":", 0, TStringSplitOptions::None);
      // User information is divided only when it has exactly two parts. The text u:p:q has three,
      // so all of it becomes the username and the password stays empty.
      if (parts.size() == 2) {
        username = parts[0];
        password = parts[1];
      } else {
        username = userInfo;
      }
      authority.erase(0, atSign + 1);
    }
    bool bracketed = false;
    // The bracketed address is taken out before the port search, because its own colons would look
    // like port separators. The authority [::1]:8080 gives host [::1], brackets included, and
    // leaves :8080.
    if (!authority.empty() && authority[0] == u'[') {
      const size_t close = authority.rfind(u']');
      if (close == String::npos) throw Exception(u"Missing closing ] for ipv6 address");
      host = authority.substr(0, close + 1);
      authority.erase(0, close + 1);
      bracketed = true;
    }
    const size_t colon = authority.rfind(u':');
    if (colon != String::npos) {
      size_t end = colon + 1;
      while (end < authority.size() && IsDigit(authority[end])) ++end;
      // Text after the digits would otherwise be glued to the host ("h:80evil" to host "hevil").
      if (end == colon + 1 || end != authority.size()) throw Exception(u"Invalid url, found : but no port");
      const std::string digits = ToUtf8(authority.substr(colon + 1, end - colon - 1));
      // Nine digits give at most 999999999, which fits a 32-bit int. More digits could make
      // std::stoi throw std::out_of_range, so 99999999999 becomes -1, no port.
      port = digits.size() <= 9 ? std::stoi(digits) : -1;
      authority.erase(colon, end - colon);
    }
    if (!bracketed) {
      host = authority;
      if (host.empty()) throw Exception(u"No host segment found");
    }
  }
  String tail = authorityEnd == String::npos ? String() : rest.substr(authorityEnd);
  String fragment, query;
  // The fragment goes first, so that a ? inside it is not taken as the start of the query.
  const size_t hash = tail.rfind(u'#');
  if (hash != String::npos) {
    fragment = tail.substr(hash + 1);
    tail.erase(hash);
  }
  const size_t question = tail.rfind(u'?');
  if (question != String::npos) {
    query = tail.substr(question + 1);
    tail.erase(question);
  }
  if (!tail.empty() && tail[0] == u'/') tail.erase(0, 1);
  return std::make_shared<TUriImpl>(text, decoded, scheme, username, password, host, port, tail, fragment,
                                    query.empty() ? TQueryParams() : SplitQuery(query), true);
}

}  // namespace

int DefaultPortOf(const String& scheme) {
  if (scheme == u"http") return 80;
  if (scheme == u"https") return 443;
  return -1;
}

String RedactUriText(const String& text) {
  const size_t schemeEnd = text.find(u"://");
  if (schemeEnd == String::npos) return text;
  const size_t start = schemeEnd + 3;
  const size_t authorityEnd = text.find_first_of(u"/?#", start);
  const size_t atSign = text.rfind(u'@', authorityEnd == String::npos ? String::npos : authorityEnd);
  if (atSign == String::npos || atSign < start) return text;
  const size_t colon = text.find(u':', start);
  if (colon == String::npos || colon > atSign) return text;
  return text.substr(0, colon + 1) + u"*****" + text.substr(atSign);
}

std::vector<String> SplitText(const String& text, const String& separators, size_t maxPieces,
                              TStringSplitOptions options) {
  std::vector<String> pieces;
  size_t start = 0;
  for (;;) {
    // The last allowed piece takes the whole remainder, separators included: "a;b c" split at
    // semicolon and space with a limit of 2 gives "a" and "b c".
    const bool last = maxPieces > 0 && pieces.size() + 1 == maxPieces;
    const size_t sep = last ? String::npos : text.find_first_of(separators, start);
    String piece = text.substr(start, sep == String::npos ? String::npos : sep - start);
    if (sep == String::npos) {
      // Nothing after a final separator: no empty piece for it.
      if (!(piece.empty() && start > 0 && start == text.size()) &&
          !(piece.empty() && options == TStringSplitOptions::ExcludeEmpty) && !(text.empty()))
        pieces.push_back(std::move(piece));
      break;
    }
    if (!(piece.empty() && options == TStringSplitOptions::ExcludeEmpty)) pieces.push_back(std::move(piece));
    // start may now equal the text's size, where substr still returns an empty piece instead of
    // throwing.
    start = sep + 1;
  }
  return pieces;
}

IUriPtr TUriFactory::Create() { return std::make_shared<TUriImpl>(); }

IUriPtr TUriFactory::Parse(const String& text, bool decoded) { return ParseText(text, decoded); }

bool TUriFactory::TryParse(const String& text, bool decoded, IUriPtr& uri) {
  uri = nullptr;
  try {
    uri = ParseText(TrimControls(text), decoded);
    return true;
  } catch (...) {
    uri = nullptr;
    return false;
  }
}

bool TUriFactory::TryParseWithError(const String& text, bool decoded, IUriPtr& uri, String& message) {
  uri = nullptr;
  message.clear();
  try {
    uri = ParseText(TrimControls(text), decoded);
    return true;
  } catch (const Exception& e) {
    message = e.Message();
    return false;
  }
}

}  // namespace ql::http
