// THttpClientFactory: the client on libcurl lives in a library of its own (libqlhttp.so, with
// libcurl and the TLS libraries behind it), opened when the first client is made, so that a run
// that makes no request never maps them.
#include "core/integration/HttpClient.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql::http {

namespace {

constexpr const char* kHttpModuleFile = "libqlhttp.so";
using TNewClient = void (*)(const IUriPtr& uri, IHttpClientPtr& client);

}  // namespace

IHttpClientPtr THttpClientFactory::CreateClient(const String& uri) {
  IUriPtr parsed;
  String message;
  if (!TUriFactory::TryParseWithError(uri, true, parsed, message))
    throw EArgumentOutOfRangeException(u"Invalid Uri : " + message);
  return CreateClient(parsed);
}

IHttpClientPtr THttpClientFactory::CreateClient(const IUriPtr& uri) {
  // Any function of the core tells the loader where the core lies.
  static const TLazyModule module =
      LoadModuleBeside(reinterpret_cast<const void*>(&UrlEncode), kHttpModuleFile, "QLNewCurlHttpClient");
  if (!module.Entry) throw EHttpClientException(u"The HTTP client is not available: " + module.Problem, 12004);
  IHttpClientPtr client;
  reinterpret_cast<TNewClient>(module.Entry)(uri, client);
  return client;
}

}  // namespace ql::http
