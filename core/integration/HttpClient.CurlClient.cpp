// THttpClient on libcurl's multi interface.
#include "core/integration/HttpClient.CurlClient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "core/integration/HttpClient.Request.h"
#include "core/integration/HttpClient.Response.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/LazyLibrary.h"
#include "platform/rtl/WinFiles.h"

namespace ql::http {

namespace {

// Counted over one Send, across every retry: ten redirects are followed and the eleventh fails
// with 12156.
constexpr int kMaxRedirects = 10;
constexpr size_t kReceiveBufferSize = 32768;

// curl_global_init must have run before other curl calls and is not thread-safe in every curl
// build, so the first Send of any client runs it once for the whole process.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Touches ASCII letters only, whatever the locale. Bytes of multi-byte UTF-8 characters lie above
// 'Z' and pass through unchanged.
std::string LowerHeaderName(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Changes characters in place, so the result has the same length as the input. ReplaceSegment
// depends on that.
String LowerText(String s) {
  for (Char& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
  return s;
}

// The path as a URL may carry it: bytes a URL cannot hold, "?" and "#" are escaped; "%" stays as given.
std::string EscapePath(const String& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : ToUtf8(path)) {
    // The range test comes first because strchr also matches the terminating zero of its string. A
    // space becomes "%20", and a two-byte character such as C3 A4 becomes "%C3%A4".
    if (b <= 0x20 || b >= 0x7F || std::strchr("\"<>\\^`{|}?#", b)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// Case-insensitive replacement of every "{name}" by the value.
String ReplaceSegment(const String& text, const String& name, const String& value) {
  const String pattern = LowerText(u"{" + name + u"}");
  // The search runs on the lowered copy while the pieces are cut from the original text; this
  // works because both have equal length and offsets.
  String lower = LowerText(text), result;
  size_t at = 0;
  for (;;) {
    const size_t found = lower.find(pattern, at);
    if (found == String::npos) break;
    result += text.substr(at, found - at) + value;
    // Skips past the placeholder, so an inserted value is not searched again in this call. With
    // "/Users/{ID}/x", name "id" and value "7", the match is at 7, the search resumes at 11 and
    // the result is "/Users/7/x".
    at = found + pattern.size();
  }
  return result + text.substr(at);
}

// The schemes a challenge header offers, lower-cased ("basic", "ntlm", "negotiate").
bool Offers(const std::vector<std::string>& challenges, const char* scheme) {
  for (const std::string& challenge : challenges) {
    const std::string lower = LowerHeaderName(challenge);
    const size_t end = lower.find_first_of(" ,");
    // Compares just the first word of each header value, and as a whole: for "Basic realm=x" the
    // end is 5 and "basic" matches, while "basicx" would not.
    if (lower.compare(0, end == std::string::npos ? lower.size() : end, scheme) == 0) return true;
  }
  return false;
}

// Scheme, host and port together decide whether the base URI's credentials may be sent, so a
// change in any one of them makes a different authority.
struct TAuthority {
  std::string Scheme, Host;
  int Port = -1;
  bool operator==(const TAuthority&) const = default;
};

TAuthority AuthorityOf(const IUriPtr& uri) {
  TAuthority a;
  a.Scheme = LowerHeaderName(ToUtf8(uri->GetScheme()));
  a.Host = LowerHeaderName(ToUtf8(uri->GetHost()));
  // A URI without a positive port gets the default of its scheme, so an address that leaves the
  // port out compares equal to one that spells out the default.
  a.Port = uri->GetPort() > 0 ? uri->GetPort() : DefaultPortOf(FromUtf8(a.Scheme));
  return a;
}

// Only the missing issuer is forgiven; every other fault of the chain (dates, usage, a revoked
// certificate) still fails the handshake. The host name is checked by curl apart from this.
int AllowUnknownIssuer(int preverified, X509_STORE_CTX* store) {
  // OpenSSL calls this for certificates that passed as well as for each error found; returning 1
  // goes on with the chain, returning 0 ends the handshake.
  if (preverified) return 1;
  switch (X509_STORE_CTX_get_error(store)) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    // The error is cleared as well as forgiven, otherwise it would remain as the verify result of
    // the connection after the handshake.
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: X509_STORE_CTX_set_error(store, X509_V_OK); return 1;
    default: return 0;
  }
}

// curl calls this once it has set up the SSL context and before the handshake. SSL_VERIFY_PEER
// stays on so that the return value of AllowUnknownIssuer decides; any result but CURLE_OK would
// end the transfer.
CURLcode SetUpSslContext(CURL*, void* sslContext, void*) {
  SSL_CTX_set_verify(static_cast<SSL_CTX*>(sslContext), SSL_VERIFY_PEER, AllowUnknownIssuer);
  return CURLE_OK;
}

// Runs one request at a time over a single easy handle in a private multi session. Send builds the
// URL and body, then loops: Configure sets up a transfer, curl feeds OnHeader and OnData, and
// HeadersComplete decides whether the response is final or another transfer must follow. The
// callbacks report back through FAttempt and FClientError, which Send reads once the transfer has
// ended. Instances must be owned by a shared_ptr, because CreateRequest uses shared_from_this.
class THttpClient final : public IHttpClient,
                          public IHttpClientInternal,
                          public std::enable_shared_from_this<THttpClient> {
 public:
  explicit THttpClient(IUriPtr uri) : FUri(std::move(uri)) {}

  ~THttpClient() override {
    // The easy handle goes before the multi handle, the order libcurl asks for. Send has already
    // detached it from the session by then.
    if (FEasy) curl_easy_cleanup(FEasy);
    if (FSession) curl_multi_cleanup(FSession);
  }

  bool GetAllowSelfSignedCertificates() const override { return FAllowSelfSignedCertificates; }
  void SetAllowSelfSignedCertificates(bool value) override { FAllowSelfSignedCertificates = value; }
  String GetBaseUri() const override { return FUri->GetBaseUriString(); }
  void SetBaseUri(const String& value) override { FUri->SetBaseUriString(value); }
  // Hands out the client's own URI object. A change made through it moves the base address for the
  // next Send, just as SetBaseUri does.
  IUriPtr GetUri() const override { return FUri; }
  String GetUserAgent() const override { return FUserAgent; }
  void SetUserAgent(const String& value) override { FUserAgent = value; }
  void SetAuthType(THttpAuthType value) override { FAuthTyp = value; }
  THttpAuthType GetAuthType() const override { return FAuthTyp; }
  bool GetUseHttp2() const override { return FUseHttp2; }
  void SetUseHttp2(bool value) override { FUseHttp2 = value; }
  bool GetEnableTLS1_3() const override { return FEnableTLS1_3; }
  void SetEnableTLS1_3(bool value) override { FEnableTLS1_3 = value; }
  bool GetEnableCertificateRevocationCheck() const override { return FEnableCertificateRevocationCheck; }
  void SetEnableCertificateRevocationCheck(bool value) override { FEnableCertificateRevocationCheck = value; }
  String GetUserName() const override { return FUserName; }
  void SetUserName(const String& value) override { FUserName = value; }
  String GetPassword() const override { return FPassword; }
  void SetPassword(const String& value) override { FPassword = value; }
  String GetProxyUserName() const override { return FProxyUserName; }
  void SetProxyUserName(const String& value) override { FProxyUserName = value; }
  String GetProxyPassword() const override { return FProxyPassword; }
  void SetProxyPassword(const String& value) override { FProxyPassword = value; }
  String GetProxyUrl() const override { return FProxyUrl; }
  void SetProxyUrl(const String& value) override { FProxyUrl = value; }
  String GetProxyBypass() const override { return FProxyBypass; }
  void SetProxyBypass(const String& value) override { FProxyBypass = value; }
  int32_t GetConnectionTimeout() const override { return FConnectionTimeout; }
  void SetConnectionTimeout(int32_t value) override { FConnectionTimeout = value; }
  int32_t GetSendTimeout() const override { return FSendTimeout; }
  void SetSendTimeout(int32_t value) override { FSendTimeout = value; }
  int32_t GetResponseTimeout() const override { return FResponseTimeout; }
  void SetResponseTimeout(int32_t value) override { FResponseTimeout = value; }
  int64_t GetMaxResponseSize() const override { return FMaxResponseSize; }
  void SetMaxResponseSize(int64_t value) override { FMaxResponseSize = value; }

  IHttpRequestPtr CreateRequest(const String& resource) override {
    // An empty resource stands for the base URI itself.
    if (resource.empty()) return NewRequest(shared_from_this(), FUri);
    return NewRequest(shared_from_this(), resource);
  }
  IHttpRequestPtr CreateRequest(const IUriPtr& uri) override { return NewRequest(shared_from_this(), uri); }
  void UseSerializer() override { throw ENotImplemented(u"Serialization not implemented yet"); }

  IHttpResponsePtr Get(const IHttpRequestPtr& r, const ICancellationTokenPtr& t) override {
    return Run(THttpMethod::GET, r, t);
  }
  IHttpResponsePtr Post(const IHttpRequestPtr& r, const ICancellationTokenPtr& t) override {
    return Run(THttpMethod::POST, r, t);
  }
  IHttpResponsePtr Patch(const IHttpRequestPtr& r, const ICancellationTokenPtr& t) override {
    return Run(THttpMethod::PATCH, r, t);
  }
  IHttpResponsePtr Put(const IHttpRequestPtr& r, const ICancellationTokenPtr& t) override {
    return Run(THttpMethod::PUT, r, t);
  }
  IHttpResponsePtr Delete(const IHttpRequestPtr& r, const ICancellationTokenPtr& t) override {
    return Run(THttpMethod::DELETE, r, t);
  }
  IHttpResponsePtr Send(const IHttpRequestPtr& request, const ICancellationTokenPtr& token) override;

 private:
  // What one transfer of a request (the first, or a retry after a challenge or a redirect)
  // found out while it ran.
  struct TAttempt {
    // Zero until a status line has arrived; Send uses this to tell whether the server has begun to
    // answer.
    int Status = 0;
    // The status line and the header lines as received, line ends included.
    std::string RawHeaders;
    std::vector<std::string> Challenges;  // WWW-/Proxy-Authenticate of the current response
    std::string Location;
    bool HeadersDone = false;
    bool Final = false;  // the body goes to the response
    // Set when the transfer was cut short on purpose and Send must start another one.
    bool Retry = false;
  };

  IHttpResponsePtr Run(THttpMethod method, const IHttpRequestPtr& request, const ICancellationTokenPtr& token) {
    // The method is stored in the request and stays there, so a later Send of the same request
    // uses it again.
    request->SetHttpMethod(method);
    return Send(request, token);
  }

  // Records the code before throwing. Inside a curl callback the exception is caught by OnHeader,
  // since it must not pass through curl's C code, and Send raises the error again from
  // FClientError.
  [[noreturn]] void Fail(uint32_t code) {
    FClientError = code;
    throw EHttpClientException(ClientErrorToString(String(), code), code);
  }

  void Configure(const std::string& url, THttpMethod method, bool withBody);
  void HeadersComplete();
  // Static because curl takes plain function pointers; the last argument is the client that
  // Configure registered.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnData(char* data, size_t size, size_t count, void* self);

  // settings
  IUriPtr FUri;
  // Configure and Send read the time-outs from the request, not from these three fields.
  int32_t FConnectionTimeout = THttpClientFactory::kDefaultTimeout;
  int32_t FSendTimeout = THttpClientFactory::kDefaultTimeout;
  int32_t FResponseTimeout = THttpClientFactory::kDefaultTimeout;
  int64_t FMaxResponseSize = 0;
  String FUserAgent = u"Orvel.HttpClient";
  THttpAuthType FAuthTyp = THttpAuthType::None;
  String FUserName, FPassword, FProxyUserName, FProxyPassword, FProxyUrl, FProxyBypass;
  bool FUseHttp2 = false, FEnableTLS1_3 = false, FEnableCertificateRevocationCheck = false,
       FAllowSelfSignedCertificates = false;
  // per client
  CURLM* FSession = nullptr;
  CURL* FEasy = nullptr;
  // Held for the whole of Send and guards everything below. The setters do not take it.
  std::mutex FRequestLock;
  // per request
  IHttpRequestPtr FCurrentRequest;
  IHttpResponseInternalPtr FResponse;
  // The complete body, kept until Send ends: curl reads it by pointer, and a retry sends it again.
  std::vector<char> FWriteBuffer;
  // Zero means no error. A callback leaves its code here because it cannot throw through curl.
  uint32_t FClientError = 0;
  // The last challenge that was answered, 401 or 407, and not the status of the final response.
  int FLastStatusCode = 0;
  long FProxyAuthScheme = 0;   // CURLAUTH_* once a 407 chose one
  long FServerAuthScheme = 0;  // likewise for a 401
  // Stays set after a redirect; Configure still compares the authorities before each transfer.
  bool FSendServerCredentials = false;
  // The first is fixed at the start of a Send, the second moves with each redirect.
  TAuthority FBaseAuthority, FCurrentAuthority;
  IUriPtr FCurrentUri;
  TAttempt FAttempt;
  // curl keeps the pointer and does not copy the list, so it must live until the transfer is over.
  curl_slist* FHeaderList = nullptr;
  char FErrorText[CURL_ERROR_SIZE] = {};
  int FRedirects = 0;
  THttpMethod FMethod = THttpMethod::GET;
};

void THttpClient::Configure(const std::string& url, THttpMethod method, bool withBody) {
  // Resets the options but keeps open connections and the DNS cache. Every option has to be set
  // again for each transfer, and credentials of the previous one are gone unless added below. The
  // handle must not be in the session at this point.
  curl_easy_reset(FEasy);
  // curl does not write a text for every error, so an old message would otherwise be taken for the
  // new one.
  FErrorText[0] = 0;
  curl_easy_setopt(FEasy, CURLOPT_ERRORBUFFER, FErrorText);
  // curl copies string options, so the temporaries passed here and below may end with their
  // statement. CURLOPT_POSTFIELDS and the header list are exceptions.
  curl_easy_setopt(FEasy, CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(FEasy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(FEasy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(FEasy, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed here, credentials checked
  curl_easy_setopt(FEasy, CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveBufferSize));
  curl_easy_setopt(FEasy, CURLOPT_USERAGENT, ToUtf8(FUserAgent).c_str());
  curl_easy_setopt(FEasy, CURLOPT_HEADERFUNCTION, &THttpClient::OnHeader);
  curl_easy_setopt(FEasy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(FEasy, CURLOPT_WRITEFUNCTION, &THttpClient::OnData);
  curl_easy_setopt(FEasy, CURLOPT_WRITEDATA, this);
  // The option carries a lower and an upper bound in one number. TLS 1.2 is the minimum in both
  // cases; the flag only raises the maximum to 1.3.
  curl_easy_setopt(FEasy, CURLOPT_SSLVERSION,
                   static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                       static_cast<long>(FEnableTLS1_3 ? CURL_SSLVERSION_MAX_TLSv1_3 : CURL_SSLVERSION_MAX_TLSv1_2));
  // HTTP/2 is negotiated on https connections only; plain http stays with 1.1 even when the flag
  // is set.
  curl_easy_setopt(FEasy, CURLOPT_HTTP_VERSION, FUseHttp2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1);
  // This checks the OCSP answer the server staples to its handshake. A server that sends none
  // fails the check.
  if (FEnableCertificateRevocationCheck) curl_easy_setopt(FEasy, CURLOPT_SSL_VERIFYSTATUS, 1L);
  if (FAllowSelfSignedCertificates) {
    curl_easy_setopt(FEasy, CURLOPT_SSL_CTX_FUNCTION, &SetUpSslContext);
    // A connection trusted this way is not handed to a later request that does not allow it.
    curl_easy_setopt(FEasy, CURLOPT_FORBID_REUSE, 1L);
  }
  const int32_t connect = FCurrentRequest->GetConnectionTimeout();
  // Zero sets no value and so leaves curl's own default connection time-out in force, not an
  // endless wait.
  if (connect > 0) curl_easy_setopt(FEasy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect));

  switch (method) {
    case THttpMethod::GET: curl_easy_setopt(FEasy, CURLOPT_HTTPGET, 1L); break;
    case THttpMethod::POST: curl_easy_setopt(FEasy, CURLOPT_POST, 1L); break;
    default: curl_easy_setopt(FEasy, CURLOPT_CUSTOMREQUEST, ToUtf8(HttpMethodToString(method)).c_str()); break;
  }
  // POST, PUT and PATCH take this path without a body too, so that they announce a length of zero.
  // A DELETE gets here only when it has a body.
  if (withBody || method == THttpMethod::POST || method == THttpMethod::PUT || method == THttpMethod::PATCH) {
    // The size is given explicitly because the body may contain zero bytes and has no terminator;
    // without it curl would measure the data with strlen.
    curl_easy_setopt(FEasy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(withBody ? FWriteBuffer.size() : 0));
    curl_easy_setopt(FEasy, CURLOPT_POSTFIELDS, withBody ? FWriteBuffer.data() : "");
    // POSTFIELDS makes the request a POST. The custom verb replaces the word on the request line
    // and leaves the body handling as it is.
    if (method != THttpMethod::POST)
      curl_easy_setopt(FEasy, CURLOPT_CUSTOMREQUEST, ToUtf8(HttpMethodToString(method)).c_str());
  }

  // Frees the list of the previous transfer. That is allowed here because the handle has been
  // reset and no transfer is using it.
  if (FHeaderList) curl_slist_free_all(FHeaderList);
  FHeaderList = nullptr;
  const String charSet = FCurrentRequest->GetCharSet();
  for (const auto& [name, value] : FCurrentRequest->GetHeaders().Items()) {
    String line = name + u": " + value;
    // A charset already named in the value wins. Otherwise "text/plain" with the charset "utf-8"
    // goes out as "text/plain; charset=utf-8".
    if (name == u"Content-Type" && !charSet.empty() && LowerText(value).find(u"charset=") == String::npos)
      line += u"; charset=" + charSet;
    FHeaderList = curl_slist_append(FHeaderList, ToUtf8(line).c_str());
  }
  // The body goes whole with the request; no round trip waiting for a 100 first.
  FHeaderList = curl_slist_append(FHeaderList, "Expect:");
  curl_easy_setopt(FEasy, CURLOPT_HTTPHEADER, FHeaderList);

  // Checked anew for each transfer, so a redirect to another host, port or scheme goes out without
  // the user name and password, and one that leads back gets them again.
  if (FSendServerCredentials && FCurrentAuthority == FBaseAuthority) {
    curl_easy_setopt(FEasy, CURLOPT_HTTPAUTH, FServerAuthScheme);
    curl_easy_setopt(FEasy, CURLOPT_USERNAME, ToUtf8(FUserName).c_str());
    curl_easy_setopt(FEasy, CURLOPT_PASSWORD, ToUtf8(FPassword).c_str());
  }
  if (!FProxyUrl.empty()) {
    // An empty proxy text keeps curl from taking one from the environment.
    const bool direct = BypassesProxy(FProxyBypass, FCurrentUri->GetHost());
    curl_easy_setopt(FEasy, CURLOPT_PROXY, direct ? "" : ToUtf8(FProxyUrl).c_str());
    // Proxy credentials are left out until a 407 has chosen a scheme, and are not set for hosts
    // that bypass the proxy.
    if (FProxyAuthScheme && !direct) {
      curl_easy_setopt(FEasy, CURLOPT_PROXYAUTH, FProxyAuthScheme);
      curl_easy_setopt(FEasy, CURLOPT_PROXYUSERNAME, ToUtf8(FProxyUserName).c_str());
      curl_easy_setopt(FEasy, CURLOPT_PROXYPASSWORD, ToUtf8(FProxyPassword).c_str());
    }
  }
}

// The end of a response's headers: answer a challenge, follow a redirect, or let the body
// into the response.
void THttpClient::HeadersComplete() {
  TAttempt& a = FAttempt;
  a.HeadersDone = true;
  // A status that matches none of the branches below becomes the caller's response. That includes
  // a 401 when no authentication type is set or when it comes from another authority.
  const int status = a.Status;
  if (status == 407) {
    // A 407 following an answered 407 ends the request instead of offering the same credentials
    // again. A 407 followed by a 401 is no repeat, because the codes differ.
    if (FLastStatusCode == 407) Fail(12015);
    // Basic comes last because it sends the password merely encoded.
    if (Offers(a.Challenges, "negotiate"))
      FProxyAuthScheme = CURLAUTH_NEGOTIATE;
    else if (Offers(a.Challenges, "ntlm"))
      FProxyAuthScheme = CURLAUTH_NTLM;
    else if (Offers(a.Challenges, "basic"))
      FProxyAuthScheme = CURLAUTH_BASIC;
    else
      Fail(12015);
    if (FProxyUserName.empty()) Fail(12015);
    FLastStatusCode = 407;
    a.Retry = true;
    return;
  }
  // Credentials go only to the base URI's authority.
  if (status == 401 && FAuthTyp != THttpAuthType::None && FCurrentAuthority == FBaseAuthority) {
    if (FLastStatusCode == 401) Fail(12015);
    // Only a scheme that the configured type allows is taken. A client set to NegotiateOrNtlm
    // fails with 12015 when the server offers just Basic, and does not fall back to it.
    if (FAuthTyp == THttpAuthType::Basic && Offers(a.Challenges, "basic"))
      FServerAuthScheme = CURLAUTH_BASIC;
    else if (FAuthTyp == THttpAuthType::NegotiateOrNtlm && Offers(a.Challenges, "negotiate"))
      FServerAuthScheme = CURLAUTH_NEGOTIATE;
    else if (FAuthTyp == THttpAuthType::NegotiateOrNtlm && Offers(a.Challenges, "ntlm"))
      FServerAuthScheme = CURLAUTH_NTLM;
    else
      Fail(12015);
    if (FUserName.empty()) Fail(12015);
    FSendServerCredentials = true;
    FLastStatusCode = 401;
    a.Retry = true;
    return;
  }
  // A 304 is an answer in itself and not a redirect. Without a Location, or with following
  // switched off, a 3xx response is delivered as it is.
  if (status >= 300 && status < 400 && status != 304 && !a.Location.empty() && FCurrentRequest->GetFollowRedirects()) {
    if (++FRedirects > kMaxRedirects) Fail(12156);
    CURLU* url = curl_url();
    char* next = nullptr;
    const std::string current = ToUtf8(FCurrentUri->GetAbsoluteUri());
    const bool resolved = url && curl_url_set(url, CURLUPART_URL, current.c_str(), 0) == CURLUE_OK &&
                          curl_url_set(url, CURLUPART_URL, a.Location.c_str(), 0) == CURLUE_OK &&
                          curl_url_get(url, CURLUPART_URL, &next, 0) == CURLUE_OK;
    // Copied before the curl memory is released. Both handles are freed ahead of the checks below,
    // because Fail throws; the two free functions accept null.
    std::string target = resolved ? next : "";
    curl_free(next);
    curl_url_cleanup(url);
    IUriPtr uri;
    if (!resolved || !TUriFactory::TryParse(FromUtf8(target), true, uri)) Fail(12156);
    const std::string scheme = LowerHeaderName(ToUtf8(uri->GetScheme()));
    if (scheme != "http" && scheme != "https") Fail(12156);
    if (FCurrentAuthority.Scheme == "https" && scheme == "http" && !FCurrentRequest->GetAllowHttpDowngrade())
      Fail(12156);
    // URI and authority must change together: Configure takes the proxy decision from the one and
    // the credentials decision from the other.
    FCurrentUri = uri;
    FCurrentAuthority = AuthorityOf(uri);
    // As browsers do: a 303, and a 301 or 302 after a POST, fetch the new place with GET.
    if (status == 303 || ((status == 301 || status == 302) && FMethod == THttpMethod::POST)) FMethod = THttpMethod::GET;
    // Other redirects, such as 307 and 308, leave FMethod and FWriteBuffer alone, so the next
    // transfer repeats the method with the same body.
    a.Retry = true;
    return;
  }
  // From here on OnData passes the body to the response; before this it drops what it receives.
  a.Final = true;
  FResponse->SetStatusCode(status);
  FResponse->SetHeaders(FromUtf8(a.RawHeaders));
}

// curl calls this once per complete header line. Returning anything but the given length makes
// curl abort the transfer.
size_t THttpClient::OnHeader(char* data, size_t size, size_t count, void* context) {
  auto* self = static_cast<THttpClient*>(context);
  const size_t n = size * count;
  try {
    std::string line(data, n);
    TAttempt& a = self->FAttempt;
    if (line.compare(0, 5, "HTTP/") == 0) {
      // A new response (after a 100, or a proxy's CONNECT answer) starts over.
      a = TAttempt();
      const size_t blank = line.find(' ');
      // Parses the number after the first blank: "HTTP/1.1 404 Not Found" gives 404. A status line
      // without a blank gives 0.
      a.Status = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
      a.RawHeaders = line;
      return n;
    }
    if (line == "\r\n" || line == "\n") {
      // The final response follows with its own status line, which resets the attempt.
      if (a.Status >= 100 && a.Status < 200) return n;  // an interim answer
      // May set Retry; the 0 returned then makes curl stop with a write error, which Send ignores
      // because it looks at Retry first.
      self->HeadersComplete();
      // A response that is answered again needs no body.
      return a.Retry ? 0 : n;
    }
    a.RawHeaders += line;
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      const std::string name = LowerHeaderName(line.substr(0, colon));
      // Trims blanks and the line end from the value: for "Location: /a" the start is 10, the end
      // 12 and the value "/a".
      size_t start = colon + 1;
      while (start < line.size() && line[start] == ' ') ++start;
      size_t end = line.size();
      while (end > start && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ')) --end;
      const std::string value = line.substr(start, end - start);
      if ((name == "www-authenticate" && a.Status == 401) || (name == "proxy-authenticate" && a.Status == 407))
        a.Challenges.push_back(value);
      else if (name == "location")
        a.Location = value;
    }
    return n;
  } catch (const EHttpClientException& e) {
    // Keeps the specific code from Fail; any other exception becomes code 1 below.
    self->FClientError = e.ErrorCode();
    return 0;
  } catch (...) {
    self->FClientError = 1;
    return 0;
  }
}

size_t THttpClient::OnData(char* data, size_t size, size_t count, void* context) {
  auto* self = static_cast<THttpClient*>(context);
  const size_t n = size * count;
  // Reports the bytes as consumed so that the transfer goes on, but they do not reach the
  // response.
  if (!self->FAttempt.Final) return n;
  try {
    self->FResponse->WriteBuffer(data, static_cast<int64_t>(n));
    return n;
  } catch (...) {
    // As an error inside the transfer: code 1.
    self->FClientError = 1;
    return 0;
  }
}

IHttpResponsePtr THttpClient::Send(const IHttpRequestPtr& request, const ICancellationTokenPtr& token) {
  // A second caller gets an exception at once and does not wait, since the handles and per-request
  // fields serve one request only.
  std::unique_lock<std::mutex> lock(FRequestLock, std::try_to_lock);
  if (!lock.owns_lock()) throw Exception(u"A request is in progress.. winhttp is not reentrant!");
  FClientError = 0;
  FLastStatusCode = 0;
  FProxyAuthScheme = 0;
  FServerAuthScheme = 0;
  FSendServerCredentials = false;
  FRedirects = 0;
  FCurrentRequest = request;
  // Runs on every way out of Send, exceptions included, and before the lock is released because it
  // is declared after it. The handle is detached first, since curl may still point at the header
  // list and the body. A response still held here was not handed to the caller and is abandoned.
  struct TCleanUp {
    THttpClient& C;
    ~TCleanUp() {
      if (C.FSession && C.FEasy) curl_multi_remove_handle(C.FSession, C.FEasy);
      if (C.FHeaderList) curl_slist_free_all(C.FHeaderList);
      C.FHeaderList = nullptr;
      if (C.FResponse) C.FResponse->Abandon();
      C.FResponse.reset();
      C.FCurrentRequest.reset();
      C.FWriteBuffer.clear();
      C.FWriteBuffer.shrink_to_fit();
      C.FAttempt = TAttempt();
    }
  } cleanUp{*this};

  GlobalInit();
  // Created on the first Send and kept afterwards, so later requests can reuse open connections.
  if (!FSession) {
    FSession = curl_multi_init();
    FEasy = curl_easy_init();
    if (!FSession || !FEasy) RaiseLastOSError(ENOMEM);
  }

  if (request->GetConnectionTimeout() < 0 || request->GetSendTimeout() < 0 || request->GetResponseTimeout() < 0)
    throw EHttpClientException(u"Timeout values must be non-negative", 87);

  // A line break in a header would end it and start one of the caller's making on the wire.
  for (const auto& [name, value] : request->GetHeaders().Items()) {
    if (name.find_first_of(u"\r\n") != String::npos)
      throw EHttpClientException(ClientErrorToString(u"A header name holds a line break", 12153), 12153);
    if (value.find_first_of(u"\r\n") != String::npos)
      throw EHttpClientException(
          ClientErrorToString(u"The value of header \"" + name + u"\" holds a line break", 12153), 12153);
  }

  // Scheme, host and port are the client's base URI's; the request gives only its resource, so a
  // request URI naming another host cannot send there (or take the base's credentials along).
  FBaseAuthority = AuthorityOf(FUri);
  String resource = request->GetResource();
  FMethod = request->GetHttpMethod();
  std::string query;
  // URL segments and parameters are put into the URL for GET only. Parameters a=1 and b=2 give
  // "?a=1&b=2".
  if (FMethod == THttpMethod::GET) {
    for (const auto& [name, value] : request->GetUrlSegments().Items())
      resource = ReplaceSegment(resource, name, value);
    for (const auto& [name, value] : request->GetParameters().Items())
      query += (query.empty() ? "?" : "&") + ToUtf8(UrlEncode(name) + u"=" + UrlEncode(value));
  }
  // The path is escaped after the segments are filled in, so a "?" inside a value becomes "%3F"
  // and cannot start a query. The query is already encoded and is added outside EscapePath, which
  // would escape its "?".
  const std::string firstUrl = ToUtf8(FUri->GetBaseUriString()) + EscapePath(resource) + query;
  IUriPtr first;
  if (!TUriFactory::TryParse(FromUtf8(firstUrl), true, first)) Fail(12005);
  FCurrentUri = first;
  FCurrentAuthority = AuthorityOf(first);
  if (FCurrentAuthority.Scheme != "http" && FCurrentAuthority.Scheme != "https") Fail(12006);

  request->GetContentLength();  // builds the body
  if (FMethod != THttpMethod::GET) {
    if (std::shared_ptr<TStream> body = request->GetBody()) {
      // Rewinds the stream, which may have been read before, for instance by an earlier Send of
      // the same request.
      body->SetPosition(0);
      TBytes all = body->ReadToEnd();
      FWriteBuffer.assign(all.begin(), all.end());
    }
  }
  // Starts with status 0 and no headers; HeadersComplete fills them in when the final response
  // arrives.
  FResponse = NewResponse(0, String(), String(), request->GetSaveAsFile());
  FResponse->SetMaxResponseSize(FMaxResponseSize);

  using Clock = std::chrono::steady_clock;
  const int32_t responseTimeout = request->GetResponseTimeout();
  const bool limited = responseTimeout >= 1;
  // Fixed once before the loop, so the response time-out covers all redirects and authentication
  // retries together. A value of 0 means no limit.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? responseTimeout : 0);

  // The send time-out bounds how long sending the body may stall: from the moment the connection
  // is ready until the last byte is out (or the server answers early), each stretch without progress.
  const int32_t sendTimeout = request->GetSendTimeout();

  // Each pass is one transfer; only a retry leads to another.
  for (;;) {
    // Worked out anew in each pass, because a redirect may have turned the method into GET. The
    // body is then left out although the buffer still holds it.
    const bool withBody = FMethod != THttpMethod::GET && !FWriteBuffer.empty();
    Configure(ToUtf8(FCurrentUri->GetAbsoluteUri()), FMethod, withBody);
    FAttempt = TAttempt();
    if (curl_multi_add_handle(FSession, FEasy) != CURLM_OK) Fail(12004);
    CURLcode result = CURLE_OK;
    bool done = false;
    // No real count is negative, so the first reading counts as progress and starts the stall
    // clock.
    curl_off_t sent = -1;
    Clock::time_point lastSent = Clock::now();
    while (!done) {
      int running = 0;
      CURLMcode mc = curl_multi_perform(FSession, &running);
      if (mc != CURLM_OK && mc != CURLM_CALL_MULTI_PERFORM)
        throw EHttpClientException(u"Waiting for the request failed : " + FromUtf8(curl_multi_strerror(mc)), 12004);
      int queued = 0;
      // The queue is emptied completely; only the completion message of this handle ends the loop.
      while (CURLMsg* message = curl_multi_info_read(FSession, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == FEasy) {
          result = message->data.result;
          done = true;
        }
      if (done) break;
      // At most one second per wait, so the deadline and the token are checked regularly even when
      // no socket reports anything.
      int wait = 1000;
      if (limited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) throw EHttpClientException(ClientErrorToString(u"Timed out", 12002), 12002);
        wait = static_cast<int>(std::min<int64_t>(left, wait));
      }
      // Once a status line has come in, the send time-out no longer applies.
      if (sendTimeout > 0 && withBody && FAttempt.Status == 0) {
        curl_off_t ready = 0, uploaded = 0;
        curl_easy_getinfo(FEasy, CURLINFO_PRETRANSFER_TIME_T, &ready);
        curl_easy_getinfo(FEasy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        const Clock::time_point now = Clock::now();
        // While the connection is still being set up the clock restarts in each round, so
        // connecting does not count as a stall.
        if (ready == 0 || uploaded != sent) {
          sent = uploaded;
          lastSent = now;
        }
        if (ready != 0 && uploaded < static_cast<curl_off_t>(FWriteBuffer.size())) {
          // With a time-out of 30000 and no new bytes for 29400 ms, 600 remain and the wait
          // shrinks to 600. Any progress gives the full time again.
          const auto left = sendTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(now - lastSent).count();
          if (left <= 0) Fail(12002);
          wait = static_cast<int>(std::min<int64_t>(left, wait));
        }
      }
      curl_waitfd extra{};
      if (token) {
        // The token's handle is polled together with curl's sockets, so a cancellation wakes the
        // wait at once.
        extra.fd = token->GetHandle();
        extra.events = CURL_WAIT_POLLIN;
      }
      int ready = 0;
      // Cleared so that a nonzero value after the poll comes from the poll and not from an earlier
      // call.
      errno = 0;
      mc = curl_multi_poll(FSession, token ? &extra : nullptr, token ? 1 : 0, wait, &ready);
      if (mc != CURLM_OK) {
        const int error = errno;
        throw EHttpClientException(
            u"Waiting for the request failed : " + (error ? SysErrorMessage(error) : FromUtf8(curl_multi_strerror(mc))),
            error ? static_cast<uint32_t>(error) : 12004u);
      }
      if (token && ((extra.revents & CURL_WAIT_POLLIN) || token->IsCancelled()))
        throw EHttpClientException(u"Request cancelled", 12017);
    }
    // Needed before the next Configure and add. Results can still be read from the easy handle
    // after it has left the session.
    curl_multi_remove_handle(FSession, FEasy);
    // The order of these checks matters. A callback that failed or asked for a retry also makes
    // curl report a write error, which would hide the real reason if it were looked at first.
    if (FClientError != 0) Fail(FClientError);
    if (FAttempt.Retry) continue;
    if (result != CURLE_OK) {
      long verify = 0;
      curl_easy_getinfo(FEasy, CURLINFO_SSL_VERIFYRESULT, &verify);
      Fail(ClientErrorOfCurl(result, verify, FErrorText));
    }
    if (!FAttempt.Final) Fail(12152);  // a transfer without any response headers
    FResponse->FinalizeContent();
    // Taken out of the field before returning; otherwise the clean-up would abandon the response
    // the caller is about to receive.
    IHttpResponsePtr response = FResponse;
    FResponse.reset();
    return response;
  }
}

}  // namespace

// Compares without regard to ASCII case and stops at the first entry that matches. An empty list
// bypasses nothing.
bool BypassesProxy(const String& bypassList, const String& host) {
  const std::string name = LowerHeaderName(ToUtf8(host));
  const std::string list = LowerHeaderName(ToUtf8(bypassList));
  size_t at = 0;
  while (at < list.size()) {
    // Without a further separator the entry runs to the end of the list. Separators in a row, as
    // in "a; b", give empty entries, which are skipped.
    const size_t end = std::min(list.find_first_of(";, \t", at), list.size());
    const std::string entry = list.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    if (entry == "<local>" ? name.find('.') == std::string::npos : winfiles::MatchesMask(name, entry)) return true;
  }
  return false;
}

// Turns a curl result into the client's numeric error code. The verify result matters only for a
// failed peer verification, the message only for a receive error.
uint32_t ClientErrorOfCurl(int curlCode, long verifyResult, const std::string& message) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK: return 0;
    case CURLE_OPERATION_TIMEDOUT: return 12002;
    case CURLE_URL_MALFORMAT: return 12005;
    case CURLE_UNSUPPORTED_PROTOCOL: return 12006;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return 12007;
    case CURLE_COULDNT_CONNECT: return 12029;
    case CURLE_TOO_MANY_REDIRECTS: return 12156;
    case CURLE_SSL_CONNECT_ERROR: return 12157;
    case CURLE_SSL_INVALIDCERTSTATUS: return 12057;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return 12169;
    case CURLE_PEER_FAILED_VERIFICATION:
      switch (verifyResult) {
        // An accepted chain together with a failed verification leaves the host name as the cause.
        case X509_V_OK:
        case X509_V_ERR_UNSPECIFIED:  // what curl records when its own name check fails
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH: return 12038;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID: return 12037;
        case X509_V_ERR_CERT_REVOKED: return 12170;
        case X509_V_ERR_INVALID_PURPOSE: return 12179;
        // The same five issuer errors that AllowUnknownIssuer forgives; the two lists belong
        // together.
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return 12045;
        default: return 12175;
      }
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return 12152;
    // curl uses one code for a broken connection and for faulty chunked encoding, so the text has
    // to tell them apart: 12152 for a bad chunk, 12030 otherwise.
    case CURLE_RECV_ERROR: return message.find("chunk") != std::string::npos ? 12152u : 12030u;
    case CURLE_SEND_ERROR: return 12030;
    case CURLE_OUT_OF_MEMORY: return 12001;
    default: return 12004;
  }
}

// The entry of the client's library, which THttpClientFactory opens on first use.
QL_MODULE_ENTRY void QLNewCurlHttpClient(const IUriPtr& uri, IHttpClientPtr& client) {
  // make_shared sets up the ownership that shared_from_this in CreateRequest needs; a client held
  // in any other way would make it throw.
  client = std::make_shared<THttpClient>(uri);
}

}  // namespace ql::http
