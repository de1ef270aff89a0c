// The repository URL model and the path encoding.
#include "packages/subversion/utils/SubversionUtils.h"

#include <string>

#include "base/Format.h"
#include "core/foundation/RegularExpression.h"
#include "core/foundation/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace ql::svnpack {

namespace {

// "%" is outside the set, so "100%" is written as "100%%25" and HTTPDecode can tell a literal sign
// from a code. "\" is inside it so that HTTPEncode can keep it or turn it into "/".
bool IsSafeUrlChar(Char c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'*' || c == u'-' ||
         c == u'.' || c == u'/' || c == u'@' || c == u'\\' || c == u'_';
}

int HexValue(Char c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsNumber(StringView text) {
  if (text.empty()) return false;
  for (Char c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

}  // namespace

void TSubversionURL::SetAccessProtocol(const String& value) { FAccessProtocol = LowerCase(Trim(value)); }

void TSubversionURL::SetHost(const String& value) { FHost = Trim(value); }

bool TSubversionURL::IsValid() const {
  const String& p = FAccessProtocol;
  const bool known = p == u"http" || p == u"https" || p == u"file" || p == u"svn" || StartsStr(u"svn+", p);
  if (!known) return false;
  if (p != u"file" && FHost.empty()) return false;
  return FPort < 65536;
}

// The well-known ports count as default so that Build leaves them out. A custom tunnel has none
// listed here: "svn+tun" with port 22 is still written with ":22".
bool TSubversionURL::IsDefaultPort() const {
  if (FPort == 0) return true;
  const String& p = FAccessProtocol;
  return (p == u"http" && FPort == 80) || (p == u"https" && FPort == 443) || (p == u"svn" && FPort == 3690) ||
         (p == u"svn+ssh" && FPort == 22);
}

// Takes the path as an argument because GetURL passes FPath raw, while GetConnectionString encodes
// it first for protocols other than svn+ssh. Parts that fail IsValid give an empty string.
String TSubversionURL::Build(const String& path) const {
  if (!IsValid()) return String();
  if (FAccessProtocol == u"file") {
    // An absolute Linux path keeps three slashes after "file:" (a share's "//" stays as it is).
    const bool rooted = StartsStr(u"/", path) && !StartsStr(u"//", path);
    return Format(u"file:///%s", rooted ? path.substr(1) : path);
  }
  if (!IsDefaultPort()) return Format(u"%s://%s:%d/%s", FAccessProtocol, FHost, static_cast<int>(FPort), path);
  if (!path.empty()) return Format(u"%s://%s/%s", FAccessProtocol, FHost, path);
  return Format(u"%s://%s", FAccessProtocol, FHost);
}

String TSubversionURL::GetURL() const { return Build(FPath); }

// For svn+ssh the path stays unencoded, and a URL with a blank is wrapped in quotes instead.
String TSubversionURL::GetConnectionString() const {
  if (FAccessProtocol == u"svn+ssh") {
    const String url = Build(FPath);
    return url.find(u' ') != String::npos ? u"\"" + url + u"\"" : url;
  }
  String url = Build(HTTPEncode(FPath, true));
  // A share path: "file:" and five slashes become "file://server\share".
  auto share = RegEx::Match(url, u"^file:/{5}(\\w+)/(\\w+)");
  if (share->Success()) {
    auto groups = share->Groups();
    url = u"file://" + groups->Item(1)->Value() + u"\\" + groups->Item(2)->Value() +
          url.substr(static_cast<size_t>(share->Length()));
  }
  return url;
}

void TSubversionURL::SetURL(const String& value) {
  // Reads back the share form that GetConnectionString writes. It has to come before the general
  // parse, which would not restore the leading "\\".
  auto share = RegEx::Match(value, u"^file://(\\w+\\\\\\w+/?.*)");
  if (share->Success()) {
    FAccessProtocol = u"file";
    FHost.clear();
    FPort = 0;
    FPath = u"\\\\" + HTTPDecode(share->Groups()->Item(1)->Value());
    return;
  }
  String text = Trim(StripQuotes(Trim(value)));
  String protocol;
  const size_t scheme = text.find(u"://");
  // Without "://" the protocol stays empty: "%REPO%/trunk" gives host "%REPO%" and path "trunk",
  // and IsValid is false.
  if (scheme != String::npos) {
    protocol = text.substr(0, scheme);
    text = text.substr(scheme + 3);
  }
  // Set before the "file" test below, which needs the lower-case form.
  SetAccessProtocol(protocol);
  String hostPart, path;
  const size_t slash = text.find(u'/');
  if (slash == String::npos) {
    hostPart = text;
  } else {
    hostPart = text.substr(0, slash);
    path = text.substr(slash + 1);
  }
  FPort = 0;
  if (FAccessProtocol == u"file") {
    // No host on a local URL: "file:///srv/repo" and "file://localhost/srv/repo" name the same
    // folder, and any other host part belongs to the path.
    FHost.clear();
    if (!hostPart.empty() && hostPart != u"localhost") path = text;
    FPath = path;
    return;
  }
  const size_t colon = hostPart.find(u':');
  if (colon != String::npos) {
    const String port = hostPart.substr(colon + 1);
    // A port that is not a number, as in "h:x", falls back to 0, the protocol's default.
    FPort = IsNumber(port) ? static_cast<unsigned>(StrToIntDef(port, 0)) : 0;
    hostPart = hostPart.substr(0, colon);
  }
  SetHost(hostPart);
  FPath = path;
}

IQLSubversionURLPtr CreateQLSubversionURL() { return std::make_shared<TSubversionURL>(); }

void QLSVNBuildConnectionString(TSVNAccessMethod accessMethod, bool useSSHTunnel, const String& customTunnel,
                                String& result, const String& path, unsigned port, const String& host) {
  TSubversionURL url;
  static const Char* const kProtocols[] = {u"file", u"http", u"https", u"svn"};
  // The array is indexed by the enum value, so its order must follow TSVNAccessMethod; a value
  // outside amFile to amSvn falls back to "file".
  String protocol = kProtocols[accessMethod >= amFile && accessMethod <= amSvn ? accessMethod : amFile];
  if (accessMethod == amSvn) {
    if (useSSHTunnel) protocol = u"svn+ssh";
    // Runs second so that a custom tunnel wins over ssh, whether or not useSSHTunnel is set.
    if (!customTunnel.empty()) protocol = u"svn+" + customTunnel;
  }
  url.SetAccessProtocol(protocol);
  url.SetHost(host);
  url.SetPort(port);
  url.SetPath(path);
  result = url.GetConnectionString();
}

bool QLStringContainsVariable(const String& text) {
  return RegEx::IsMatch(text, u"%[^%]+%", RegExOptions{RegExOption::IgnoreCase});
}

namespace {
bool IsOneRevision(StringView text) {
  if (text.size() > 2 && text.front() == u'{' && text.back() == u'}')
    return text.substr(1, text.size() - 2).find_first_of(u"{}") == StringView::npos;
  for (const Char* keyword : {u"HEAD", u"BASE", u"COMMITTED", u"PREV"})
    if (SameText(text, keyword)) return true;
  size_t at = 0;
  while (at < text.size() && text[at] == u'r') ++at;
  // Refuses both empty text and a text of nothing but "r".
  if (at == text.size()) return false;
  for (; at < text.size(); ++at)
    if (text[at] < u'0' || text[at] > u'9') return false;
  return true;
}
}  // namespace

bool QLIsSvnRevision(StringView text) {
  const size_t colon = text.find(u':');
  if (colon == StringView::npos) return IsOneRevision(text);
  // A date may hold a colon ({2024-01-02 10:00}): the range's colon is one outside braces.
  size_t depth = 0, cut = StringView::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'{')
      ++depth;
    else if (text[i] == u'}' && depth > 0)
      --depth;
    else if (text[i] == u':' && depth == 0) {
      if (cut != StringView::npos) return false;
      cut = i;
    }
  }
  if (cut == StringView::npos) return IsOneRevision(text);
  // For "{2024-01-02 10:00}:HEAD" the colon at index 14 is skipped and the cut is at 18. An empty
  // side, as in "5:", fails.
  return IsOneRevision(text.substr(0, cut)) && IsOneRevision(text.substr(cut + 1));
}

String HTTPEncode(const String& text, bool slashes) {
  String result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const Char c = text[i];
    if (IsSafeUrlChar(c)) {
      result += slashes && c == u'\\' ? u'/' : c;
      ++i;
      continue;
    }
    // One character, a surrogate pair taken whole.
    const size_t n = (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
    // Half a surrogate pair has no UTF-8 form, so both units are converted together: U+1F600 gives
    // F0 9F 98 80.
    for (unsigned char byte : ToUtf8(StringView(text).substr(i, n))) {
      static const char kHex[] = "0123456789ABCDEF";
      result += u"%%";
      result += static_cast<Char>(kHex[byte >> 4]);
      result += static_cast<Char>(kHex[byte & 15]);
    }
    i += n;
  }
  return result;
}

String HTTPDecode(const String& text) {
  String result;
  size_t i = 0;
  while (i < text.size()) {
    std::string bytes;
    // Gathers a run of neighbouring codes, because one character may span several: "%%C3%%BC" is a
    // single character. A cut-off code such as "%%4" fails the length test and is copied as it
    // stands.
    while (i + 3 < text.size() && text[i] == u'%' && text[i + 1] == u'%' && HexValue(text[i + 2]) >= 0 &&
           HexValue(text[i + 3]) >= 0) {
      bytes += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 4;
    }
    if (!bytes.empty()) {
      if (IsValidUtf8(bytes)) {
        result += FromUtf8(bytes);
      } else {
        for (unsigned char b : bytes) result += static_cast<Char>(b);
      }
      // The run may have reached the end of the text, so the loop condition must be tested before
      // text[i] is read again.
      continue;
    }
    result += text[i++];
  }
  return result;
}

}  // namespace ql::svnpack
