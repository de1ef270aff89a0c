// The helpers the request, the response and the client share.
#include "core/integration/HttpClient.h"

#include <cstdio>

namespace ql::http {

namespace {

// Turns the client's plain values into text and keeps its name=value lists: method names, URL
// escapes, error messages, and the lookups of TNameValueList. Set, Get and Has share this
// comparison, so names match the same way in all three. It folds just A-Z by adding 32 ('A' 65
// becomes 'a' 97); an accented letter must match exactly. The items stay in a vector in insertion
// order, and a search stops at the first match.
bool SameName(const String& a, const String& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    Char x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<Char>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<Char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Code is unsigned because kE_UNEXPECTED, 0x8000FFFF, lies above the signed 32-bit range.
struct TErrorText {
  uint32_t Code;
  const char16_t* Text;
};

// ClientErrorToString scans this from the top, so order doesn't matter as long as a code appears
// once; of two equal codes the later would be unreachable.
const TErrorText kErrorTexts[] = {
    {12001, u"Out of handles."},
    {12002, u"Timeout."},
    {12004, u"Internal error."},
    {12005, u"Invalid url."},
    {12006, u"Unrecognized scheme."},
    {12007, u"Name not resolved."},
    {12009, u"Invalid option."},
    {12011, u"Option not settable."},
    {12012, u"Shutdown."},
    {12015, u"Login failure."},
    {12017, u"Operation cancelled."},
    {12018, u"Incorrect handle type."},
    {12019, u"Incorrect handle state."},
    {12029, u"Cannot connect."},
    {12030, u"Connection error."},
    {12032, u"Resend Request."},
    {12037, u"A required certificate is not within its validity period."},
    {12038, u"A certificate CN name does not match the passed value."},
    {12044, u"The server requires SSL client Authentication."},
    {12045,
     u"A certificate chain was processed, but terminated in a root certificate that is not trusted by the "
     u"trust provider."},
    {12057, u"Certificate revocation cannot be checked because the revocation server was offline."},
    {12100, u"Cannot call before open."},
    {12101, u"Cannot call before send."},
    {12102, u"Cannot call after send."},
    {12103, u"Cannot call after open."},
    {12150, u"Header not found."},
    {12152, u"Invalid server response."},
    {12153, u"Invalid header"},
    {12154, u"Invalid query request."},
    {12155, u"Header already exists"},
    {12156, u"Redirect failed."},
    {12157, u"An error occurred with a secure channel."},
    {12166, u"An error occurred executing the script code in the Proxy Auto-Configuration (PAC) file."},
    {12167, u"The PAC file cannot be downloaded."},
    {12169, u"Invalid certificate."},
    {12170, u"A certificate has been revoked"},
    {12172, u"Not Initialized."},
    {12175, u"One or more errors were found in the Secure Sockets Layer (SSL) certificate sent by the server."},
    {12178, u"A proxy for the specified URL cannot be located."},
    {12179, u"A certificate is not valid for the requested usage"},
    {12180, u"a proxy for the specified URL cannot be located."},
    {12181, u"A larger number of headers were present in a response than WinHTTP could receive."},
    {12182, u"The size of headers received exceeds the limit for the request handle"},
    {12183, u"An overflow condition is encountered in the course of parsing chunked encoding."},
    {12184, u"An incoming response exceeds an internal WinHTTP size limit."},
    {12185,
     u"The context for the SSL client certificate does not have a private key associated with it. The client "
     u"certificate may have been imported to the computer without the private key."},
    {12186,
     u"The application does not have the required privileges to access the private key associated with the "
     u"client certificate."},
    {kE_UNEXPECTED, u"Unexpected value"},
};

}  // namespace

String HttpMethodToString(THttpMethod method) {
  switch (method) {
    case THttpMethod::GET: return u"GET";
    case THttpMethod::POST: return u"POST";
    case THttpMethod::PUT: return u"PUT";
    case THttpMethod::PATCH: return u"PATCH";
    case THttpMethod::DELETE: return u"DELETE";
  }
  // Reached just for a value outside the enumerators, such as a cast integer.
  return u"GET";
}

// Works on UTF-8 bytes, not characters, so one character can give several escapes: U+00E9 is C3 A9
// and becomes "%C3%A9". The loop variable must stay unsigned: as a signed char, a byte from 0x80
// up would make b >> 4 a negative index into kHex.
String UrlEncode(const String& text) {
  static const char kHex[] = "0123456789ABCDEF";
  String out;
  for (unsigned char b : ToUtf8(text)) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out += static_cast<Char>(b);
    } else if (b == ' ') {
      // No clash with a real plus sign: that is byte 2B, falls to the last branch and becomes
      // "%2B".
      out += u'+';
    } else {
      out += u'%';
      out += static_cast<Char>(kHex[b >> 4]);
      out += static_cast<Char>(kHex[b & 15]);
    }
  }
  return out;
}

// An empty prefix still leaves the separator, so code 12015 then gives ": Login failure.".
String ClientErrorToString(const String& prefix, uint32_t code) {
  for (const TErrorText& entry : kErrorTexts)
    if (entry.Code == code) return prefix + u": " + entry.Text;
  // Eight digits and the terminating zero take 9 of the 16 characters.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", code);
  return prefix + u": Unknown Error 0x" + FromUtf8(hex);
}

// Changes the first match in place, which keeps its position and the spelling it was first stored
// with. Add doesn't look for duplicates, so after Set with an empty value a later entry of the
// same name can still be found.
void TNameValueList::Set(const String& name, const String& value) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if (SameName(it->first, name)) {
      if (value.empty())
        FItems.erase(it);
      else
        it->second = value;
      // Leaving here is required after the erase, which invalidates the iterator the loop would
      // advance.
      return;
    }
  if (!value.empty()) FItems.emplace_back(name, value);
}

// An empty result can also mean an entry that Add stored with an empty value; Has tells the two
// apart.
String TNameValueList::Get(const String& name) const {
  for (const auto& [n, v] : FItems)
    if (SameName(n, name)) return v;
  return String();
}

bool TNameValueList::Has(const String& name) const {
  for (const auto& item : FItems)
    if (SameName(item.first, name)) return true;
  return false;
}

}  // namespace ql::http
