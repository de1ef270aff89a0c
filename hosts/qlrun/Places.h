// Places as editors and terminals jump to them: "file:line:column: message". The places come
// from the core's record of what it read; nothing here reads the project file.
#pragma once

#include <vector>

#include "base/Text.h"
#include "core/startup/Application.h"

namespace ql::qlrun {

// Names the files of places: the project file as the user typed it, any other (an included
// project's) by its own name.
class TPlaceNames {
 public:
  TPlaceNames(const String& projectFile, const String& shownName)
      : FProjectFile(SourceFileIndex(projectFile)), FShownName(shownName) {}
  // "file:line:column: message"; "file: message" without a place (the project file's name).
  String Positioned(TSourcePlace at, const String& message) const;
  // "file:line:column: " of a known place, else empty.
  String Prefix(TSourcePlace at) const;

 private:
  String FileOf(TSourcePlace at) const;

  uint32_t FProjectFile;
  String FShownName;
};

// The lines printed below a parse error: its line (else its own context) and a caret under the
// column.
std::vector<String> ContextLines(const TProjectSyntaxError& failure);

}  // namespace ql::qlrun
