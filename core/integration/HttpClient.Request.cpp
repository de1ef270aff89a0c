// The request and the bodies it builds: a given body, a multipart form, or a URL-encoded form.
#include "core/integration/HttpClient.Request.h"

#include "core/integration/HttpClient.MultipartFormData.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql::http {

namespace {

// Collects the parts of an HTTP request and turns them into a body stream on demand. NewRequest
// joins base and resource, or takes a parsed URI, and TRequest copies the client's time-outs and
// the URI's query parameters at that moment. The fluent calls change that one object and hand it
// back; no form is built until GetBody runs. GetBody prefers a given body, then a multipart form,
// then a URL-encoded form, and keeps what it built, so files and parameters must be in place
// before the first GetBody or GetContentLength call that builds one.
String BaseNameOf(const String& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == String::npos ? path : path.substr(slash + 1);
}

// Must be owned by a shared_ptr, as NewRequest arranges, because the fluent calls return
// shared_from_this().
class TRequest final : public IHttpRequest, public std::enable_shared_from_this<TRequest> {
 public:
  TRequest(IUriPtr uri, const IHttpClientInternal& client) : FUri(std::move(uri)) {
    // Query parameters land in the same list as WithParameter's, so a POST to "/items?a=1" also
    // carries a=1 in its form body.
    for (const TQueryParam& param : FUri->GetQueryParams()) FRequestParams.Set(param.Name, param.Value);
    // Copied once: the client is not kept, and a later change to its time-outs does not reach this
    // request.
    FConnectionTimeout = client.GetConnectionTimeout();
    FSendTimeout = client.GetSendTimeout();
    FResponseTimeout = client.GetResponseTimeout();
  }

  const TNameValueList& GetHeaders() const override { return FHeaders; }
  const TNameValueList& GetParameters() const override { return FRequestParams; }
  const TNameValueList& GetUrlSegments() const override { return FUrlSegments; }
  const std::vector<TFileEntry>& GetFiles() const override { return FFiles; }
  String GetContentType() const override { return FHeaders.Get(u"Content-Type"); }
  String GetAccept() const override { return FHeaders.Get(u"Accept"); }
  String GetAcceptCharSet() const override { return FHeaders.Get(u"Accept-Charset"); }
  String GetAcceptEncoding() const override { return FHeaders.Get(u"Accept-Encoding"); }
  String GetAcceptLanguage() const override { return FHeaders.Get(u"Accept-Language"); }
  bool GetFollowRedirects() const override { return FFollowRedirects; }
  bool GetAllowHttpDowngrade() const override { return FAllowHttpDowngrade; }
  THttpMethod GetHttpMethod() const override { return FHttpMethod; }
  String GetSaveAsFile() const override { return FSaveAsFile; }
  String GetResource() const override { return FUri->GetAbsolutePath(); }
  int32_t GetConnectionTimeout() const override { return FConnectionTimeout; }
  int32_t GetSendTimeout() const override { return FSendTimeout; }
  int32_t GetResponseTimeout() const override { return FResponseTimeout; }
  IUriPtr GetUri() const override { return FUri; }
  void SetAccept(const String& value) override { FHeaders.Set(u"Accept", value); }
  void SetAcceptCharSet(const String& value) override { FHeaders.Set(u"Accept-Charset", value); }
  void SetAcceptEncoding(const String& value) override { FHeaders.Set(u"Accept-Encoding", value); }
  void SetAcceptLanguage(const String& value) override { FHeaders.Set(u"Accept-Language", value); }
  void SetContentType(const String& value) override { FHeaders.Set(u"Content-Type", value); }
  void SetFollowRedirects(bool value) override { FFollowRedirects = value; }
  void SetAllowHttpDowngrade(bool value) override { FAllowHttpDowngrade = value; }
  void SetHttpMethod(THttpMethod value) override { FHttpMethod = value; }
  void SetSaveAsFile(const String& value) override { FSaveAsFile = value; }
  // Changes the URI object itself, the one GetUri hands out.
  void SetResource(const String& value) override { FUri->SetPath(value); }
  void SetConnectionTimeout(int32_t value) override { FConnectionTimeout = value; }
  void SetSendTimeout(int32_t value) override { FSendTimeout = value; }
  void SetResponseTimeout(int32_t value) override { FResponseTimeout = value; }

  // Goes through GetBody, so asking for the length can build the form and set Content-Type.
  // Without a body the length is 0.
  int64_t GetContentLength() override {
    std::shared_ptr<TStream> body = GetBody();
    return body ? body->Size() : 0;
  }

  std::shared_ptr<TStream> GetBody() override {
    // GET is also the initial method, so a body or form is ignored until SetHttpMethod selects
    // another one.
    if (FHttpMethod == THttpMethod::GET) return nullptr;
    if (FContent) {
      // The same stream is returned each time; without the rewind, a second send would start where
      // the first stopped reading.
      FContent->SetPosition(0);
      return FContent;
    }
    // ForceFormData selects multipart even when there is no file to send.
    if (!FFiles.empty() || FForceFormData) {
      IMultipartFormDataGeneratorPtr generator = TMultipartFormDataFactory::Create();
      for (const auto& [name, value] : FRequestParams.Items()) generator->AddField(name, value);
      for (size_t i = 0; i < FFiles.size(); ++i) {
        const TFileEntry& file = FFiles[i];
        // The fallback uses the position in FFiles: a second file without a field name becomes
        // "file1".
        const String field = file.FieldName.empty() ? u"file" + FromUtf8(std::to_string(i)) : file.FieldName;
        generator->AddFile(field, file.FilePath, file.ContentType);
      }
      FContent = generator->Generate();
      FOwnsContent = true;
      // Replaces a Content-Type set by the caller, since the receiver needs this generator's
      // boundary to split the parts.
      FHeaders.Set(u"Content-Type", generator->GetContentType());
      return FContent;
    }
    if (!FRequestParams.Empty()) {
      // Makes GetCharSet answer "utf-8", but only once the form has been built.
      FEncoding = TEncoding::UTF8();
      FHeaders.Set(u"Content-Type", u"application/x-www-form-urlencoded");
      String form;
      for (const auto& [name, value] : FRequestParams.Items()) {
        // After the first pair the text holds at least "=", so an empty form reliably means no
        // separator is due: a=1, then a=1&b=2.
        if (!form.empty()) form += u'&';
        // Name and value are encoded separately, so the "=" and "&" added here remain the only
        // separators.
        form += UrlEncode(name) + u"=" + UrlEncode(value);
      }
      FContent = std::make_shared<TStringStream>(form, TEncoding::UTF8());
      FContent->SetPosition(0);
      FOwnsContent = true;
      return FContent;
    }
    return nullptr;
  }

  String GetCharSet() const override { return FEncoding ? CharSetNameOf(FEncoding) : String(); }

  Ptr WithAccept(const String& value) override {
    return Self([&] { SetAccept(value); });
  }
  Ptr WithAcceptEncoding(const String& value) override {
    return Self([&] { SetAcceptEncoding(value); });
  }
  Ptr WithAcceptCharSet(const String& value) override {
    return Self([&] { SetAcceptCharSet(value); });
  }
  Ptr WithAcceptLanguage(const String& value) override {
    return Self([&] { SetAcceptLanguage(value); });
  }
  Ptr WithContentType(const String& value, const String& charSet) override {
    // "text/plain" with "utf-8" gives "text/plain; charset=utf-8". Only the header changes;
    // FEncoding, and with it GetCharSet, stays as it was.
    return Self([&] { SetContentType(charSet.empty() ? value : value + u"; charset=" + charSet); });
  }
  Ptr WithHeader(const String& name, const String& value) override {
    return Self([&] { FHeaders.Set(name, value); });
  }
  Ptr WithBody(const String& text, const TEncoding* encoding) override {
    return Self([&] {
      // A null encoding means UTF-8 here, whereas the stream overload keeps the null and
      // GetCharSet then returns an empty string.
      const TEncoding* used = encoding ? encoding : TEncoding::UTF8();
      auto body = std::make_shared<TBytesStream>(used->GetBytes(text));
      body->SetPosition(0);
      FContent = std::move(body);
      FOwnsContent = true;
      FEncoding = used;
    });
  }
  Ptr WithBody(std::shared_ptr<TStream> stream, bool takeOwnership, const TEncoding* encoding) override {
    return Self([&] {
      // A null stream clears the given body, and GetBody falls back to the files or parameters.
      FContent = std::move(stream);
      FOwnsContent = takeOwnership;
      FEncoding = encoding;
    });
  }
  Ptr AddUrlSegement(const String& name, const String& value) override {
    return Self([&] { FUrlSegments.Set(name, value); });
  }
  Ptr WithParameter(const String& name, const String& value) override {
    return Self([&] { FRequestParams.Set(name, value); });
  }
  Ptr WithFile(const String& filePath, const String& fieldName, const String& contentType) override {
    return Self([&] {
      // Without a field name, "/tmp/a.pdf" is sent under "a.pdf". The path is only recorded; a
      // missing file shows up when GetBody adds it to the form.
      FFiles.push_back({fieldName.empty() ? BaseNameOf(filePath) : fieldName, filePath, contentType});
    });
  }
  Ptr WillSaveAsFile(const String& fileName) override {
    return Self([&] { FSaveAsFile = fileName; });
  }
  Ptr WillFollowRedirects() override {
    return Self([&] { FFollowRedirects = true; });
  }
  Ptr WillNotFollowRedirects() override {
    return Self([&] { FFollowRedirects = false; });
  }
  Ptr ForceFormData(bool value) override {
    return Self([&] { FForceFormData = value; });
  }

 private:
  // Runs the change before returning, so the callers' lambdas can capture their arguments by
  // reference.
  template <class F>
  Ptr Self(F&& change) {
    change();
    return shared_from_this();
  }

  IUriPtr FUri;
  THttpMethod FHttpMethod = THttpMethod::GET;
  TNameValueList FHeaders, FRequestParams, FUrlSegments;
  std::vector<TFileEntry> FFiles;
  // Either the caller's body or the form GetBody built; once set, it takes precedence over files
  // and parameters.
  std::shared_ptr<TStream> FContent;
  bool FOwnsContent = false;  // the stream is shared either way; kept for callers that ask
  String FSaveAsFile;
  // Not owned: an encoding passed to WithBody must outlive the request.
  const TEncoding* FEncoding = nullptr;
  bool FForceFormData = false;
  bool FFollowRedirects = true;
  bool FAllowHttpDowngrade = false;
  int32_t FConnectionTimeout = 0, FSendTimeout = 0, FResponseTimeout = 0;
};

}  // namespace

String CharSetNameOf(const TEncoding* encoding) {
  if (!encoding) return String();
  switch (encoding->CodePage()) {
    case 65001: return u"utf-8";
    case 1200: return u"utf-16";
    case 1201: return u"utf-16be";
    case 20127: return u"us-ascii";
    case 28591: return u"iso-8859-1";
    // Builds the name from the code page number: 1252 gives "windows-1252".
    default: return u"windows-" + FromUtf8(std::to_string(encoding->CodePage()));
  }
}

IHttpRequestPtr NewRequest(const std::shared_ptr<IHttpClientInternal>& client, const String& resource) {
  if (!client) throw Exception(u"Client does not implement interface!");
  String base = client->GetBaseUri();
  String text;
  if (base.empty()) {
    text = resource;
  } else {
    if (base.back() == u'/') base.pop_back();
    text = base + u"/" + (!resource.empty() && resource[0] == u'/' ? resource.substr(1) : resource);
  }
  IUriPtr uri;
  String message;
  if (!TUriFactory::TryParseWithError(text, true, uri, message)) throw EArgumentException(u"Invalid Uri : " + message);
  return NewRequest(client, uri);
}

// The URI must not be null, because the TRequest constructor reads its query parameters at once.
IHttpRequestPtr NewRequest(const std::shared_ptr<IHttpClientInternal>& client, const IUriPtr& uri) {
  if (!client) throw Exception(u"Client does not implement interface!");
  return std::make_shared<TRequest>(uri, *client);
}

}  // namespace ql::http
