// The credential helper's progress log. git reads the helper's standard output, so the one
// logger there is drops every line; nothing it is given may carry a secret.
#pragma once

#include "base/Text.h"

namespace ql::gitcred {

class ILogger {
 public:
  virtual ~ILogger() = default;
  virtual void WriteLine(const String& text) = 0;
};

class TDefaultLogger final : public ILogger {
 public:
  void WriteLine(const String&) override {}
};

}  // namespace ql::gitcred
