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
// Time-outs: the connection time-out bounds connecting, the send time-out each stall while the
// body goes out, the response time-out the whole request; 0 means no limit.
//
// Thread-safety: Send is not re-entrant per client (a second concurrent Send raises at once);
// settings are changed between requests. Different clients run in parallel.
#pragma once

#include "core/integration/HttpClient.h"

namespace ql::http {

// Whether a request to `host` goes past the proxy: the bypass list holds entries separated by ';',
// ',' or blanks, each a host name or address with '*' and '?' wildcards, compared without regard to
// case; the entry "<local>" stands for every host name without a dot.
bool BypassesProxy(const String& bypassList, const String& host);

// The client error (12xxx) for a curl result; `verifyResult` is the certificate check's
// result and `message` curl's own error text.
uint32_t ClientErrorOfCurl(int curlCode, long verifyResult, const std::string& message);

}  // namespace ql::http
