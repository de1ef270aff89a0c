// A stand-in for the debugging information, so that projects can be built, loaded and saved
// before the breakpoint side file exists.
//
// Replaced by: the build execution engine (TProjectDebuggingInfo).
#pragma once

#include "core/Interfaces.h"

namespace ql {

// ---- debugging information ---------------------------------------------------------------

// Holds nothing yet: the breakpoint side file arrives with the debugger.
class TProjectDebuggingInfo : public IProjectDebuggingInfo {
 public:
  explicit TProjectDebuggingInfo(const String& fileName) : FFileName(fileName) {}
  void SetProjectFilename(const String& fileName) override { FFileName = fileName; }
  void Load() override {}
  void Save() override { FModified = false; }
  bool GetModified() const override { return FModified; }
  void SetModified(bool value) { FModified = value; }

 private:
  String FFileName;
  bool FModified = false;
};

}  // namespace ql
