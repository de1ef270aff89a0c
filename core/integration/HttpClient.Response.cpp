// The response: headers, status texts, the size limit, and where the body goes.
#include "core/integration/HttpClient.Response.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/integration/HttpClient.Headers.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"

namespace ql::http {

namespace {

// Receives an HTTP response and keeps its body in memory or, when a file name is given, in a
// replacement file that takes the target's place only on success. The constructor parses the first
// headers and opens the stream; SetHeaders adds more and reads Content-Disposition. WriteBuffer
// then appends the body under the size limit, and the transfer must end with FinalizeContent,
// which rewinds the memory stream or commits the file, or with Abandon, which drops an uncommitted
// file. SaveTo writes a copy of the body into a folder after checking the name, by stricter rules
// when the server chose it.
String Trimmed(const String& s) {
  size_t first = 0, last = s.size();
  while (first < last && s[first] <= u' ') ++first;
  while (last > first && s[last - 1] <= u' ') --last;
  return s.substr(first, last - first);
}

// Only the text is folded to upper case, so the prefix must already be upper case: "get /" matches
// "GET" because 'g' (103) minus 32 is 'G' (71).
bool StartsWithoutCase(const String& text, const String& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    Char c = text[i];
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

// Splits at CR or LF and drops empty pieces, so CRLF gives no extra line: in "A: 1\r\nB: 2" the
// piece between CR and LF has length 0 and is skipped.
std::vector<String> Lines(const String& text) {
  std::vector<String> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(u"\r\n", at);
    if (end == String::npos) end = text.size();
    if (end > at) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result is never empty for a path that
// has a file name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsDriveLetter(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A name that stays a single entry of the folder it is written into.
bool IsPlainFileName(const String& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  if (name.find_first_of(String(u"/\\\0", 3)) != String::npos) return false;
  if (name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == u':') return false;
  return true;
}

// A caller's relative name may hold folders, but no step out of the folder and no root.
bool StaysInside(const String& name) {
  if (name.empty() || name.find(u'\0') != String::npos) return false;
  if (name[0] == u'/' || name[0] == u'\\') return false;
  if (name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == u':') return false;
  size_t at = 0;
  // Runs up to and including name.size() so the last part is checked too: "a/.." yields "a", then
  // "..", and is refused. Whole parts are compared, so "a..b" passes.
  while (at <= name.size()) {
    size_t end = name.find_first_of(u"/\\", at);
    if (end == String::npos) end = name.size();
    if (name.substr(at, end - at) == u"..") return false;
    at = end + 1;
  }
  // A trailing separator would name a folder, not a file to write.
  return name.back() != u'/' && name.back() != u'\\';
}

class THttpResponse final : public IHttpResponseInternal {
 public:
  THttpResponse(int status, const String& errorMessage, const String& headerText, const String& fileName)
      : FStatusCode(status), FFileName(fileName), FErrorMessage(errorMessage) {
    for (const String& line : Lines(headerText)) {
      const size_t colon = line.find(u':');
      // Skips lines such as "HTTP/1.1 200 OK" that carry no header.
      if (colon == String::npos) continue;
      FHeaders.Add(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    }
    if (fileName.empty()) {
      FStream = std::make_unique<TMemoryStream>();
      return;
    }
    FTarget = ToUtf8(fileName);
    // The folder has to exist before the replacement file can be created in it.
    CurrentFileSystem().MakeDirectory(FolderOf(FTarget));
    // The body goes to a new file beside the target: a failed transfer leaves the target as it was.
    FReplacement = std::make_unique<TFileReplacement>(FTarget);
    // Writes through the descriptor FReplacement provides, so the stream must be gone before the
    // replacement is committed or dropped.
    FStream = std::make_unique<THandleStream>(FReplacement->Descriptor(), false);
  }

  // Members are destroyed in reverse order, which would release FReplacement before the stream
  // that uses its descriptor; Abandon enforces the right order. After a commit it finds nothing to
  // do.
  ~THttpResponse() override { Abandon(); }

  String GetContentType() const override { return FHeaders.Get(u"Content-Type"); }
  TStream* GetResponseStream() const override { return FStream.get(); }
  int GetStatusCode() const override { return FStatusCode; }
  const TNameValueList& GetHeaders() const override { return FHeaders; }
  IContentDispositionPtr GetContentDisposition() const override { return FContentDisposition; }

  // A message given at construction wins whatever the status. Without one, 204 gives an empty
  // string and 404 gives "Not Found".
  String GetErrorMessage() const override {
    if (!FErrorMessage.empty()) return FErrorMessage;
    if (FStatusCode >= 200 && FStatusCode <= 299) return String();
    return StatusCodeText(FStatusCode);
  }

  // The size of the stream held now, not the Content-Length header; 0 once FinalizeContent has
  // closed a file response.
  int64_t GetContentLength() const override { return FStream ? FStream->Size() : 0; }

  // A response whose Content-Disposition offers a file name counts as a file, and GetResponse then
  // returns an empty string.
  bool GetIsStringResponse() const override {
    return !(FContentDisposition && !FContentDisposition->GetFileName().empty());
  }

  String GetResponse() const override {
    auto* memory = dynamic_cast<TMemoryStream*>(FStream.get());
    if (!memory || !GetIsStringResponse()) return String();
    const TBytes& bytes = memory->Bytes();
    return FromUtf8(std::string(bytes.begin(), bytes.end()));
  }

  String GetFileName() override {
    if (!FFileName.empty()) return FFileName;
    // Remembers the offered name, so once one is found later headers no longer change the answer.
    if (FContentDisposition) FFileName = FContentDisposition->GetFileName();
    return FFileName;
  }

  void SaveTo(const String& folder, const String& fileName) override {
    String name = fileName;
    if (name.empty()) {
      const String offered = FContentDisposition ? FContentDisposition->GetFileName() : String();
      if (offered.empty())
        throw EArgumentException(
            u"Filename parameter is empty and content-disposition header did not provide a filename");
      // The server names the file: only its last part counts, and it must be a plain name.
      const size_t slash = offered.find_last_of(u"/\\");
      // "docs/a.txt" is cut to "a.txt", while "docs/.." is cut to ".." and refused by the check
      // below.
      name = slash == String::npos ? offered : offered.substr(slash + 1);
      if (!IsPlainFileName(name))
        throw EArgumentException(u"The content-disposition file name \"" + offered + u"\" is not a usable file name");
    } else if (!StaysInside(name)) {
      throw EArgumentException(u"The file name \"" + name + u"\" would be written outside the folder " + folder);
    }
    std::string bytes;
    if (auto* memory = dynamic_cast<TMemoryStream*>(FStream.get())) {
      bytes.assign(memory->Bytes().begin(), memory->Bytes().end());
    } else if (!FTarget.empty() && !FStream) {
      // FinalizeContent has closed the stream, so the body is read back from the committed target.
      bytes = CurrentFileSystem().ReadFile(FTarget);
    } else if (FStream) {
      // The file is still open and positioned after the last write; reading has to start at 0 to
      // get the whole body.
      FStream->SetPosition(0);
      TBytes all = FStream->ReadToEnd();
      bytes.assign(all.begin(), all.end());
    }
    std::string target = ToUtf8(folder);
    if (target.empty()) target = ".";
    CurrentFileSystem().MakeDirectory(target);
    if (target.back() != '/') target += '/';
    for (char& c : target)
      if (c == '\\') c = '/';
    std::string relative = ToUtf8(name);
    for (char& c : relative)
      if (c == '\\') c = '/';
    // Folder "out" and name "a\b.txt" give "out/a/b.txt"; the next line then creates "out/a".
    const std::string path = target + relative;
    CurrentFileSystem().MakeDirectory(FolderOf(path));
    CurrentFileSystem().ReplaceFile(path, bytes);
  }

  // Appends the whole source, from its start, to the body and leaves the body at position 0 for
  // reading. The source's position is moved as well.
  void SetContent(TStream& stream) override {
    if (!FStream) return;
    FStream->Seek(0, soEnd);
    stream.SetPosition(0);
    TBytes all = stream.ReadToEnd();
    FStream->WriteBuffer(all.data(), static_cast<int64_t>(all.size()));
    FStream->SetPosition(0);
  }

  void SetHeaders(const String& rawHeaders) override {
    static const char16_t* const kMethods[] = {u"GET", u"POST", u"PUT", u"PATCH", u"DELETE"};
    for (const String& line : Lines(rawHeaders)) {
      bool request = false;
      for (const char16_t* method : kMethods) request = request || StartsWithoutCase(line, method);
      if (request) continue;
      const size_t colon = line.find(u':');
      if (colon == String::npos) continue;
      FHeaders.Add(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    }
    // Checked after the loop, so a Content-Disposition parsed by the constructor is found too.
    if (FHeaders.Has(u"Content-Disposition"))
      FContentDisposition = std::make_shared<TContentDisposition>(FHeaders.Get(u"Content-Disposition"));
  }

  void SetStatusCode(int status) override { FStatusCode = status; }
  void SetMaxResponseSize(int64_t size) override { FMaxResponseSize = size; }

  void WriteBuffer(const void* bytes, int64_t count) override {
    if (!FStream) return;
    // Tested before writing, so a chunk that goes over is not stored at all. With a limit of 100
    // and 60 bytes received, 40 more pass and 41 raise; a limit of 0 or less means none.
    if (FMaxResponseSize > 0 && FTotalBytesReceived + count > FMaxResponseSize)
      throw EHttpClientException(u"Response size exceeds maximum allowed size", 122);
    FStream->WriteBuffer(bytes, count);
    FTotalBytesReceived += count;
  }

  // For a file response FStream is null afterwards: GetResponseStream returns null, and later
  // WriteBuffer and SetContent calls do nothing.
  void FinalizeContent() override {
    if (FReplacement) {
      FStream.reset();
      // Moved out first, so if Commit raises, the replacement is released here and a later Abandon
      // has nothing left to drop.
      std::unique_ptr<TFileReplacement> replacement = std::move(FReplacement);
      replacement->Commit();
      return;
    }
    if (FStream) FStream->SetPosition(0);
  }

  // Can be called repeatedly. A memory response has no replacement and keeps its body.
  void Abandon() override {
    if (!FReplacement) return;
    FStream.reset();
    FReplacement.reset();
  }

 private:
  TNameValueList FHeaders;
  std::unique_ptr<TStream> FStream;
  int FStatusCode;
  String FFileName;
  String FErrorMessage;
  // Null until SetHeaders finds a Content-Disposition header.
  IContentDispositionPtr FContentDisposition;
  int64_t FMaxResponseSize = 0;
  int64_t FTotalBytesReceived = 0;
  std::string FTarget;                             // the save-as file
  std::unique_ptr<TFileReplacement> FReplacement;  // the file that grows beside it
};

}  // namespace

// An empty file name selects the memory stream. Otherwise the folder and replacement file are
// created right here, so file errors surface from this call.
IHttpResponseInternalPtr NewResponse(int status, const String& errorMessage, const String& headerText,
                                     const String& fileName) {
  return std::make_shared<THttpResponse>(status, errorMessage, headerText, fileName);
}

String StatusCodeText(int status) {
  switch (status) {
    case 100: return u"Continue";
    case 101: return u"Switching Protocols";
    case 200: return u"OK";
    case 201: return u"Created";
    case 202: return u"Accepted";
    case 203: return u"Non-Authoritative Information";
    case 204: return u"No Content";
    case 205: return u"Reset Content";
    case 206: return u"Partial Content";
    case 300: return u"Multiple Choices";
    case 301: return u"Moved Permanently";
    case 302: return u"Moved Temporarily";
    case 303: return u"See Other";
    case 304: return u"Not Modified";
    case 305: return u"Use Proxy";
    case 400: return u"Bad Request";
    case 401: return u"Unauthorized";
    case 402: return u"Payment Required";
    case 403: return u"Forbidden";
    case 404: return u"Not Found";
    case 405: return u"Method Not Allowed";
    case 406: return u"Not Acceptable";
    case 407: return u"Proxy Authentication Required";
    case 408: return u"Request Time-out";
    case 409: return u"Conflict";
    case 410: return u"Gone";
    case 411: return u"Length Required";
    case 412: return u"Precondition Failed";
    case 413: return u"Request Entity Too Large";
    case 414: return u"Request-URI Too Large";
    case 415: return u"Unsupported Media Type";
    case 416: return u"Range Not Satisfiaable";
    case 417: return u"Expectation Failed";
    case 418: return u"I'm a teapot";
    case 422: return u"Unprocessable Entity";
    case 425: return u"Too Early";
    case 426: return u"Upgrade Required";
    case 429: return u"Too Many Requests";
    case 431: return u"Request Header Fields Too Large";
    case 451: return u"Unavailable for Legal Reasons";
    case 500: return u"Internal Server Error";
    case 501: return u"Not Implemented";
    case 502: return u"Bad Gateway";
    case 503: return u"Service Unavailable";
    case 504: return u"Gateway Time-out";
    case 505: return u"HTTP Version not supported";
    case 506: return u"Variant Also Negotiates";
    case 507: return u"Insuffcient Storage";
    case 508: return u"Loop Detected";
    case 510: return u"Not Extended";
    case 511: return u"Network Authentication Required";
    // Codes outside the table, such as 599, get this text, so the result is never empty.
    default: return u"Unknown error.";
  }
}

}  // namespace ql::http
