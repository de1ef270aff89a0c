// The HTTP client's interfaces: methods and authentication kinds, the request builder, the
// response, the client, the factory that makes clients, and the helpers they share
// (UrlEncode, ClientErrorToString). The client itself sits on libcurl (HttpClient.CurlClient).
// Thread-safety: a client sends one request at a time (a second concurrent Send fails at once);
// requests and responses belong to one thread at a time; different clients run in parallel.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/Exception.h"
#include "core/integration/CancellationToken.h"
#include "core/integration/Uri.h"

namespace ql {
class TStream;
class TEncoding;
}  // namespace ql

namespace ql::http {

enum class THttpMethod { GET, POST, PUT, PATCH, DELETE };
String HttpMethodToString(THttpMethod method);

enum class THttpAuthType { None, Basic, NegotiateOrNtlm };

// Carries a WinHTTP-style error code (12xxx), a system code, or 1 for a failure inside the
// transfer.
class EHttpClientException : public Exception {
 public:
  EHttpClientException(const String& message, uint32_t errorCode) : Exception(message), FError(errorCode) {}
  const char* ClassName() const override { return "EHttpClientException"; }
  uint32_t ErrorCode() const { return FError; }

 private:
  uint32_t FError;
};

// UTF-8 bytes; A-Z a-z 0-9 - . _ ~ stay, a blank is "+", every other byte %XX.
String UrlEncode(const String& text);

// prefix, ": " and the code's text; "Unknown Error 0x" and 8 hex digits for an unlisted code.
String ClientErrorToString(const String& prefix, uint32_t code);
inline constexpr uint32_t kE_UNEXPECTED = 0x8000FFFFu;

// An ordered list of name=value entries whose names match without case. Setting an empty value
// removes the entry.
class TNameValueList {
 public:
  void Set(const String& name, const String& value);
  void Add(const String& name, const String& value) { FItems.emplace_back(name, value); }
  // The first entry of that name; empty when none.
  String Get(const String& name) const;
  bool Has(const String& name) const;
  const std::vector<std::pair<String, String>>& Items() const { return FItems; }
  bool Empty() const { return FItems.empty(); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::pair<String, String>> FItems;
};

// A file a multipart body carries: its form field, its path and its content type.
struct TFileEntry {
  String FieldName;
  String FilePath;
  String ContentType;
};

class IContentDisposition {
 public:
  virtual ~IContentDisposition() = default;
  virtual String GetDispositionType() const = 0;
  virtual String GetFileName() const = 0;
};
using IContentDispositionPtr = std::shared_ptr<IContentDisposition>;

class IHttpRequest {
 public:
  virtual ~IHttpRequest() = default;
  virtual const TNameValueList& GetHeaders() const = 0;
  virtual const TNameValueList& GetParameters() const = 0;
  virtual const TNameValueList& GetUrlSegments() const = 0;
  virtual const std::vector<TFileEntry>& GetFiles() const = 0;
  virtual String GetContentType() const = 0;
  virtual String GetAccept() const = 0;
  virtual String GetAcceptCharSet() const = 0;
  virtual String GetAcceptEncoding() const = 0;
  virtual String GetAcceptLanguage() const = 0;
  virtual bool GetFollowRedirects() const = 0;
  virtual bool GetAllowHttpDowngrade() const = 0;
  virtual THttpMethod GetHttpMethod() const = 0;
  virtual String GetSaveAsFile() const = 0;
  virtual String GetResource() const = 0;
  virtual int32_t GetConnectionTimeout() const = 0;
  virtual int32_t GetSendTimeout() const = 0;
  virtual int32_t GetResponseTimeout() const = 0;
  virtual IUriPtr GetUri() const = 0;
  virtual void SetAccept(const String& value) = 0;
  virtual void SetAcceptCharSet(const String& value) = 0;
  virtual void SetAcceptEncoding(const String& value) = 0;
  virtual void SetAcceptLanguage(const String& value) = 0;
  virtual void SetContentType(const String& value) = 0;
  virtual void SetFollowRedirects(bool value) = 0;
  virtual void SetAllowHttpDowngrade(bool value) = 0;
  virtual void SetHttpMethod(THttpMethod value) = 0;
  virtual void SetSaveAsFile(const String& value) = 0;
  virtual void SetResource(const String& value) = 0;
  virtual void SetConnectionTimeout(int32_t value) = 0;
  virtual void SetSendTimeout(int32_t value) = 0;
  virtual void SetResponseTimeout(int32_t value) = 0;
  // The size of GetBody; 0 without a body. Builds the body.
  virtual int64_t GetContentLength() = 0;
  // nullptr for GET and for a request without body, fields or files; at position 0.
  virtual std::shared_ptr<TStream> GetBody() = 0;
  // The MIME name of the body's encoding ("utf-8"); empty without one.
  virtual String GetCharSet() const = 0;
  using Ptr = std::shared_ptr<IHttpRequest>;
  virtual Ptr WithAccept(const String& value) = 0;
  virtual Ptr WithAcceptEncoding(const String& value) = 0;
  virtual Ptr WithAcceptCharSet(const String& value) = 0;
  virtual Ptr WithAcceptLanguage(const String& value) = 0;
  virtual Ptr WithContentType(const String& value, const String& charSet = String()) = 0;
  virtual Ptr WithHeader(const String& name, const String& value) = 0;
  virtual Ptr WithBody(const String& text, const TEncoding* encoding = nullptr) = 0;
  virtual Ptr WithBody(std::shared_ptr<TStream> stream, bool takeOwnership, const TEncoding* encoding = nullptr) = 0;
  virtual Ptr AddUrlSegement(const String& name, const String& value) = 0;
  virtual Ptr WithParameter(const String& name, const String& value) = 0;
  virtual Ptr WithFile(const String& filePath, const String& fieldName = String(),
                       const String& contentType = String()) = 0;
  virtual Ptr WillSaveAsFile(const String& fileName) = 0;
  virtual Ptr WillFollowRedirects() = 0;
  virtual Ptr WillNotFollowRedirects() = 0;
  virtual Ptr ForceFormData(bool value = true) = 0;
};
using IHttpRequestPtr = std::shared_ptr<IHttpRequest>;

class IHttpResponse {
 public:
  virtual ~IHttpResponse() = default;
  virtual String GetContentType() const = 0;
  // The body; nullptr once a save-as file is complete.
  virtual TStream* GetResponseStream() const = 0;
  // The body as UTF-8 text when it is in memory and no attachment; else empty.
  virtual String GetResponse() const = 0;
  virtual int GetStatusCode() const = 0;
  virtual const TNameValueList& GetHeaders() const = 0;
  virtual bool GetIsStringResponse() const = 0;
  virtual String GetFileName() = 0;
  virtual int64_t GetContentLength() const = 0;
  virtual IContentDispositionPtr GetContentDisposition() const = 0;
  // The given message; else the status text of a status outside 200-299; else empty.
  virtual String GetErrorMessage() const = 0;
  // Writes the body into the folder. An empty name takes the base name of the
  // Content-Disposition file name; a name that would leave the folder is refused.
  virtual void SaveTo(const String& folder, const String& fileName) = 0;
};
using IHttpResponsePtr = std::shared_ptr<IHttpResponse>;

class IHttpResponseInternal : public virtual IHttpResponse {
 public:
  virtual void SetContent(TStream& stream) = 0;
  virtual void SetHeaders(const String& rawHeaders) = 0;
  virtual void SetStatusCode(int status) = 0;
  virtual void SetMaxResponseSize(int64_t size) = 0;
  // Raises EHttpClientException (code 122) past the maximum size.
  virtual void WriteBuffer(const void* bytes, int64_t count) = 0;
  virtual void FinalizeContent() = 0;
  // Drops what a failed transfer left: a save-as file's temporary file goes.
  virtual void Abandon() = 0;
};
using IHttpResponseInternalPtr = std::shared_ptr<IHttpResponseInternal>;

class IHttpClient;

class IHttpClientInternal {
 public:
  virtual ~IHttpClientInternal() = default;
  virtual IHttpResponsePtr Send(const IHttpRequestPtr& request, const ICancellationTokenPtr& token) = 0;
  virtual String GetBaseUri() const = 0;
  virtual IUriPtr GetUri() const = 0;
  virtual int32_t GetConnectionTimeout() const = 0;
  virtual int32_t GetSendTimeout() const = 0;
  virtual int32_t GetResponseTimeout() const = 0;
};

class IHttpClient {
 public:
  virtual ~IHttpClient() = default;
  virtual bool GetAllowSelfSignedCertificates() const = 0;
  virtual void SetAllowSelfSignedCertificates(bool value) = 0;
  virtual String GetBaseUri() const = 0;
  virtual void SetBaseUri(const String& value) = 0;
  virtual String GetUserAgent() const = 0;
  virtual void SetUserAgent(const String& value) = 0;
  virtual void SetAuthType(THttpAuthType value) = 0;
  virtual THttpAuthType GetAuthType() const = 0;
  virtual bool GetUseHttp2() const = 0;
  virtual void SetUseHttp2(bool value) = 0;
  virtual bool GetEnableTLS1_3() const = 0;
  virtual void SetEnableTLS1_3(bool value) = 0;
  virtual bool GetEnableCertificateRevocationCheck() const = 0;
  virtual void SetEnableCertificateRevocationCheck(bool value) = 0;
  virtual String GetUserName() const = 0;
  virtual void SetUserName(const String& value) = 0;
  virtual String GetPassword() const = 0;
  virtual void SetPassword(const String& value) = 0;
  virtual String GetProxyUserName() const = 0;
  virtual void SetProxyUserName(const String& value) = 0;
  virtual String GetProxyPassword() const = 0;
  virtual void SetProxyPassword(const String& value) = 0;
  virtual String GetProxyUrl() const = 0;
  virtual void SetProxyUrl(const String& value) = 0;
  virtual String GetProxyBypass() const = 0;
  virtual void SetProxyBypass(const String& value) = 0;
  virtual int32_t GetConnectionTimeout() const = 0;
  virtual void SetConnectionTimeout(int32_t value) = 0;
  virtual int32_t GetSendTimeout() const = 0;
  virtual void SetSendTimeout(int32_t value) = 0;
  virtual int32_t GetResponseTimeout() const = 0;
  virtual void SetResponseTimeout(int32_t value) = 0;
  virtual int64_t GetMaxResponseSize() const = 0;
  virtual void SetMaxResponseSize(int64_t value) = 0;
  virtual IHttpRequestPtr CreateRequest(const String& resource) = 0;
  virtual IHttpRequestPtr CreateRequest(const IUriPtr& uri) = 0;
  // Raises ENotImplemented "Serialization not implemented yet".
  virtual void UseSerializer() = 0;
  virtual IHttpResponsePtr Get(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
  virtual IHttpResponsePtr Post(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
  virtual IHttpResponsePtr Patch(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
  virtual IHttpResponsePtr Put(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
  virtual IHttpResponsePtr Delete(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
  virtual IHttpResponsePtr Send(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
};
using IHttpClientPtr = std::shared_ptr<IHttpClient>;

class THttpClientFactory {
 public:
  // Raises EArgumentOutOfRangeException "Invalid Uri : ..." for a text that does not parse.
  static IHttpClientPtr CreateClient(const String& uri);
  static IHttpClientPtr CreateClient(const IUriPtr& uri);
  // The time-outs of new clients, 60000 ms each.
  static constexpr int32_t kDefaultTimeout = 60000;
};

}  // namespace ql::http
