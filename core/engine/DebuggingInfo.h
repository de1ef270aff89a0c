// The debugging information of a project: its breakpoints, kept in a side file next to the
// project file (".qlpbrk"), never in the project file itself.
#pragma once

#include <vector>

#include "core/actions/Interfaces.h"

namespace ql {

// The side file is an XML document: project / breakpoints / breakpoint, each breakpoint with the
// elements actionid, enabled (-1 or 0), condition, language and passcount. Condition and language
// are escaped for XML before the document escapes them again, so a reader undoes both levels.
// Every load and save holds the file's machine-wide mutex and goes through the file-system seam;
// a save replaces the file in one step.
// Thread-safety: none; the project that owns it serialises calls.
class TProjectDebuggingInfo : public IProjectDebuggingInfo {
 public:
  TProjectDebuggingInfo();
  explicit TProjectDebuggingInfo(const String& projectFileName);

  // "Error saving project debugging info file : <path>" CR LF and the reason.
  void Save() override;
  // Reads the file when there is one. Malformed XML raises "Error loading project debugging
  // information file (<path>): <reason>" and leaves the list as it was; an entry that lacks one
  // of its elements is dropped and named in GetLoadProblems.
  void Load() override;
  void SetProjectFilename(const String& fileName) override;
  bool GetModified() const override { return FModified; }
  void SetBreakpoints(const IActionBreakPointListPtr& list) override;
  IActionBreakPointListPtr GetBreakpoints() const override { return FBreakPoints; }
  std::vector<String> GetLoadProblems() const override { return FLoadProblems; }

  String GetFileName() const { return FFilename; }

 private:
  String FFilename;
  bool FModified = false;
  IActionBreakPointListPtr FBreakPoints;
  std::vector<String> FLoadProblems;
};

}  // namespace ql
