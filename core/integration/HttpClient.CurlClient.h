// The HTTP client on libcurl: one request at a time, driven through curl's multi interface on
// the calling thread, with the cancellation token's descriptor in the same poll. It answers
// 401/407 challenges itself (one retry each), follows redirects itself, and streams the body
// into the response.
//
// Where it goes beyond the bare transfer: server credentials are sent only to the base URI's
// authority (scheme, host and port), also after a redirect; proxy credentials only after a 407;
// a request over a URI of another authority goes there, without the server credentials.
// AllowSelfSignedCertificates accepts a certificate whose only fault is an unknown issuer; the
// host name and the validity dates are still checked.
//
// Thread-safety: Send is not re-entrant per client (a second concurrent Send raises at once);
// settings are changed between requests. Different clients run in parallel.
#pragma once

#include "core/integration/HttpClient.h"

namespace ql::http {

// The client error (12xxx) for a curl result; `verifyResult` is the certificate check's
// result and `message` curl's own error text.
uint32_t ClientErrorOfCurl(int curlCode, long verifyResult, const std::string& message);

}  // namespace ql::http
