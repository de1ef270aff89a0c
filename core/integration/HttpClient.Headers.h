// The Content-Disposition header of a response: its type and the file name it offers.
#pragma once

#include "core/integration/HttpClient.h"

namespace ql::http {

class TContentDisposition final : public IContentDisposition {
 public:
  // Items split at ";" and blanks; a quoted item keeps its blanks and loses its quotes.
  explicit TContentDisposition(const String& headerValue);
  String GetDispositionType() const override { return FDisposition; }
  String GetFileName() const override { return FFileName; }

 private:
  String FDisposition;
  String FFileName;
};

}  // namespace ql::http
