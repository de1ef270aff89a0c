// The process-wide diagnostics logger slot; it holds a logger that discards everything.
#pragma once

#include <memory>
#include <span>

#include "base/Format.h"
#include "base/Text.h"

namespace ql {

// A diagnostics logger: plain and formatted lines at four levels.
// Thread-safety: implementations may be called from any thread.
class ILogger {
 public:
  virtual ~ILogger() = default;
  virtual void Debug(StringView message) = 0;
  virtual void Debug(StringView format, std::span<const FormatArg> args) = 0;
  virtual void Info(StringView message) = 0;
  virtual void Info(StringView format, std::span<const FormatArg> args) = 0;
  virtual void Warn(StringView message) = 0;
  virtual void Warn(StringView format, std::span<const FormatArg> args) = 0;
  virtual void Error(StringView message) = 0;
  virtual void Error(StringView format, std::span<const FormatArg> args) = 0;
};

// Discards every line.
class TNullLogger : public ILogger {
 public:
  void Debug(StringView) override {}
  void Debug(StringView, std::span<const FormatArg>) override {}
  void Info(StringView) override {}
  void Info(StringView, std::span<const FormatArg>) override {}
  void Warn(StringView) override {}
  void Warn(StringView, std::span<const FormatArg>) override {}
  void Error(StringView) override {}
  void Error(StringView, std::span<const FormatArg>) override {}
};

// The current logger (_Log), a TNullLogger from library load on.
// Thread-safety: Log and SetLog may be called from any thread.
class TDiagnostics {
 public:
  static std::shared_ptr<ILogger> Log();
  static void SetLog(std::shared_ptr<ILogger> logger);
};

}  // namespace ql
