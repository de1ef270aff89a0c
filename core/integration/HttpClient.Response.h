// The response the client fills while data arrives: status, headers, and the body in memory or
// in a save-as file (written to a temporary file beside it and renamed over it once complete).
#pragma once

#include "core/integration/HttpClient.h"

namespace ql::http {

// Makes the save-as file's folder when it is missing. Raises EFCreateError when the temporary
// file cannot be made.
IHttpResponseInternalPtr NewResponse(int status, const String& errorMessage, const String& headerText,
                                     const String& fileName);

// "OK", "Not Found", ...; "Unknown error." for a status without a text.
String StatusCodeText(int status);

}  // namespace ql::http
