// Where in the project file a problem stands, in the "file:line:column: message" form that editors
// and terminals jump to: load warnings and parse errors carry their place, run-time errors the line
// of their action's block.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Text.h"
#include "core/startup/Application.h"

namespace ql::qlrun {

// 1-based; a line of 0 means unknown.
using TSourcePosition = TSourcePlace;

// The places of a project text (.qlp8): the block of each action by its id, and each dependency's
// target id. Other formats leave it empty. Load takes the file's bytes as they are before the run;
// the places are found at the first question, since most builds ask none. Any thread may ask.
class TSourceMap {
 public:
  void Load(const String& fileName);
  TSourcePosition ActionBlock(const String& actionID) const;
  TSourcePosition Dependency(const String& targetID) const;
  // The block of the project variable of that name (without regard to case).
  TSourcePosition Variable(const String& name) const;
  // The text of a line (1-based), empty when there is none.
  String LineText(int line) const;
  // The ids of a target's actions (by the target's name) in the order their blocks stand in the
  // file: those without an id line of their own (given one at load) take the places of that
  // target's action blocks without one, in order, when the counts agree. Targets left out (their
  // actions not made) have no places for such blocks. Call before the build.
  using TTargetActionIDs = std::vector<std::pair<String, std::vector<String>>>;
  void BindUnnamedActions(TTargetActionIDs ids);
  // Whether some line holds the text, without regard to case.
  bool Mentions(const String& text) const;
  // Whether a project text was read (a .qlp8 file): only then do the places below mean anything.
  bool HoldsText() const;
  // The names of the target blocks, in the order they stand in the file.
  std::vector<String> TargetNames() const;
  // Each "%Name.Member%" in the project's values (not in scripts; "%%" is a percent sign): the
  // place of its "%", Name (without a leading "!") and the reference as written.
  struct TReference {
    TSourcePosition At;
    String Name;
    String Text;
  };
  std::vector<TReference> DottedReferences() const;

 private:
  void Index() const;
  void Bind(const TTargetActionIDs& ids) const;

  mutable std::string FBytes;  // until indexed
  mutable std::mutex FLock;
  mutable bool FIndexed = true;
  mutable std::vector<String> FLines;
  mutable std::unordered_map<String, TSourcePosition> FActions;  // upper-cased id
  struct TActionBlock {
    TSourcePosition At;
    bool Named;     // it has an id line
    size_t Target;  // the target block it stands in, by FTargets
  };
  mutable std::vector<TActionBlock> FActionBlocks;                    // every action block
  mutable std::unordered_map<String, TSourcePosition> FDependencies;  // upper-cased target id as written
  mutable std::unordered_map<String, TSourcePosition> FVariables;     // upper-cased project variable name
  mutable TTargetActionIDs FUnboundIDs;  // the made targets' action ids, bound when indexed
  mutable std::vector<String> FTargets;  // the names of the target blocks (empty: none written)
};

// "file:line:column: message"; only "file: message" without a place.
String Positioned(const String& file, TSourcePosition at, const String& message);

// The lines printed below a parse error: the source line (else the error's own context) and a
// caret under the column.
std::vector<String> ContextLines(const TSourceMap& source, const TProjectSyntaxError& failure);

}  // namespace ql::qlrun
