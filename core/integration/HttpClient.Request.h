// The fluent request builder the client sends: method, headers, parameters, URL segments, body,
// files, time-outs and the file that receives the answer.
#pragma once

#include "core/integration/HttpClient.h"

namespace ql::http {

// A request over the client's base joined with the resource by one "/". Raises Exception
// "Client does not implement interface!" for a client without IHttpClientInternal and
// EArgumentException "Invalid Uri : ..." for a resource that does not parse.
IHttpRequestPtr NewRequest(const std::shared_ptr<IHttpClientInternal>& client, const String& resource);
// A request over the URI; its query parameters become the request's parameters.
IHttpRequestPtr NewRequest(const std::shared_ptr<IHttpClientInternal>& client, const IUriPtr& uri);

// The MIME charset name of an encoding ("utf-8", "utf-16", "windows-1252").
String CharSetNameOf(const TEncoding* encoding);

}  // namespace ql::http
