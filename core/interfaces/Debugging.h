// The debugging information of a project: its breakpoints and their side file.
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"

namespace ql {

class IActionBreakPointList;
using IActionBreakPointListPtr = std::shared_ptr<IActionBreakPointList>;

// The breakpoints of one project and their side file beside the project file.
class IProjectDebuggingInfo {
 public:
  virtual ~IProjectDebuggingInfo() = default;
  virtual void Save() = 0;
  virtual void Load() = 0;
  // The side file is named after the project file; an empty name means none.
  virtual void SetProjectFilename(const String& fileName) = 0;
  virtual bool GetModified() const = 0;
  // Replaces the list's breakpoints with the given list's (the same objects).
  virtual void SetBreakpoints(const IActionBreakPointListPtr& list) = 0;
  // The own list, not a copy.
  virtual IActionBreakPointListPtr GetBreakpoints() const = 0;
  // What the last Load had to leave out of a damaged file, one line per dropped entry.
  virtual std::vector<String> GetLoadProblems() const = 0;
};
using IProjectDebuggingInfoPtr = std::shared_ptr<IProjectDebuggingInfo>;

}  // namespace ql
