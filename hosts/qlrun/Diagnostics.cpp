// Places in the project text, found by a light pass over its lines, and the reader's texts turned
// into positioned lines.
#include "hosts/qlrun/Diagnostics.h"

#include <algorithm>

#include "base/Format.h"
#include "core/foundation/Strings.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql::qlrun {

namespace {

// Finds the line and column where actions, dependencies and variables stand in a .qlp8 project
// text, and turns such places into messages and caret lines. Load keeps just the raw bytes; the
// first question that needs the lines runs Index, which decodes them, walks the begin/end blocks
// and fills the lookup tables. Bind then pairs action ids that no id line holds with the blocks
// that have none. The public methods take FLock, and Index and Bind rely on it being held. Load
// also clears ids still waiting to be bound, so it comes before BindUnnamedActions.
constexpr Char kCaretMark = u'\u2038';

bool EndsWithText(const String& text, StringView tail) {
  // The size test comes first because a text shorter than the tail would make the subtraction wrap
  // round.
  return text.size() >= tail.size() && SameText(StringView(text).substr(text.size() - tail.size()), tail);
}

// "name = value" with the value unquoted; false for any other line.
bool ValueLine(const String& line, String& name, String& value) {
  // The first " = " splits the line, so Name = "a = b" gives name and a = b. The name comes back
  // in lower case, which lets callers compare it with plain literals. Both outputs may be
  // overwritten even when the result is false.
  const size_t equals = line.find(u" = ");
  if (equals == String::npos) return false;
  name = LowerCase(Trim(StringView(line).substr(0, equals)));
  value = Trim(StringView(line).substr(equals + 3));
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') value = value.substr(1, value.size() - 2);
  return !name.empty() && name.find(u' ') == String::npos;
}

String Printable(const String& text) {
  String out;
  // One character replaces one character, so a caret placed by column still stands under the right
  // one.
  for (Char c : text) out += c == u'\t' || c == u'\r' || c == u'\n' ? Char(u' ') : (c < 0x20 ? Char(u'?') : c);
  return out;
}

}  // namespace

void TSourceMap::Load(const String& fileName) {
  std::lock_guard<std::mutex> lock(FLock);
  FBytes.clear();
  FLines.clear();
  FActions.clear();
  FDependencies.clear();
  FVariables.clear();
  FActionBlocks.clear();
  FUnboundIDs.clear();
  FTargets.clear();
  // Set before the read, so that another format or a failed read leaves an empty map that counts
  // as indexed; only bytes really read set it back to false.
  FIndexed = true;
  if (!EndsWithText(fileName, u".qlp8")) return;
  try {
    FBytes = CurrentFileSystem().ReadFile(ToUtf8(fileName));
  } catch (const std::exception&) {
    return;
  }
  FIndexed = false;
}

// Under FLock.
void TSourceMap::Index() const {
  if (FIndexed) return;
  FIndexed = true;
  String text;
  try {
    const auto* data = reinterpret_cast<const uint8_t*>(FBytes.data());
    const TEncoding* encoding = nullptr;
    const size_t mark = TEncoding::GetBufferEncoding(data, FBytes.size(), encoding,
                                                     IsValidUtf8(FBytes) ? TEncoding::Default() : TEncoding::ANSI());
    // The mark's length is skipped, so a byte order mark does not become part of the first line.
    // If decoding throws, the text stays empty and so do the tables.
    text = encoding->GetString(data + mark, FBytes.size() - mark);
  } catch (const std::exception&) {
  }
  // Swapping with an empty string gives the memory back, which clear() need not do; from here on
  // the lines serve every question.
  std::string().swap(FBytes);
  // Lines end as the reader counts them: CR LF, CR or LF.
  ForEachLine(text, [this](StringView line) { FLines.emplace_back(line); });

  // One entry of the stack of open blocks. A header line fills `pending`, and the "begin" after it
  // pushes that entry, so a block's place is its header's line and not that of "begin".
  struct Block {
    String Type;
    TSourcePosition At;
    int Action = -1;  // its place in FActionBlocks
    bool Named = false;  // it has an id line
  };
  std::vector<Block> open;
  Block pending;
  bool inScript = false;
  String name, value;
  for (size_t i = 0; i < FLines.size(); ++i) {
    const String& raw = FLines[i];
    const String line = Trim(raw);
    const int number = static_cast<int>(i) + 1;
    // Script text is skipped whole: a "begin" or "end" in it would otherwise upset the stack of
    // open blocks.
    if (inScript) {
      if (SameText(line, u"endscript")) inScript = false;
      continue;
    }
    if (line.empty()) continue;
    if (SameText(line, u"beginscript")) {
      inScript = true;
    } else if (SameText(line, u"begin")) {
      // An action's event script is no action.
      if (pending.Type.compare(0, 7, u"action.") == 0 && pending.Type != u"action.script") {
        pending.Action = static_cast<int>(FActionBlocks.size());
        // Named starts false because an id line can only follow inside the block. The last entry
        // of FTargets is the target begun most recently.
        FActionBlocks.push_back({pending.At, false, FTargets.empty() ? size_t{0} : FTargets.size() - 1});
      } else if (open.size() == 1 && pending.Type == u"target") {
        // One open block means that this target stands directly in the outermost one. Its name is
        // empty until its name line is met, and a target without one keeps its entry, so the
        // indices in FActionBlocks stay right.
        FTargets.emplace_back();
      }
      open.push_back(pending);
      // Cleared so that a "begin" without a header of its own does not inherit the previous type
      // and place.
      pending = Block();
    } else if (SameText(line, u"end")) {
      if (!open.empty()) open.pop_back();
    } else if (ValueLine(line, name, value)) {
      if (open.empty()) continue;
      const int column = static_cast<int>(raw.find_first_not_of(u" \t")) + 1;
      Block& block = open.back();
      // A package's own type (team.stamp) is known by the type id its block names, where actions
      // stand: in a root action or among an action's children.
      if (name == u"actiontypeid" && block.Action < 0 && open.size() >= 2 &&
          (open[open.size() - 2].Type == u"rootaction" || open[open.size() - 2].Action >= 0)) {
        // The id line may stand before or after actiontypeid: block.Named carries over an earlier
        // one, and the id branch below sets the flag for a later one.
        block.Action = static_cast<int>(FActionBlocks.size());
        FActionBlocks.push_back({block.At, block.Named, FTargets.empty() ? size_t{0} : FTargets.size() - 1});
      }
      if (name == u"id") {
        // emplace keeps the first entry, so an id written twice leads to its first block.
        FActions.emplace(UpperCase(value), block.At);
        block.Named = true;
        if (block.Action >= 0) FActionBlocks[static_cast<size_t>(block.Action)].Named = true;
      } else if (name == u"targetid" && SameText(open.back().Type, u"target.dependency")) {
        // A dependency is placed at its targetid line itself, whereas actions and variables are
        // placed at their block's header.
        FDependencies.emplace(UpperCase(value), TSourcePosition{number, column});
      } else if (name == u"name" && open.size() == 2 && open.back().Type == u"target" && !FTargets.empty()) {
        FTargets.back() = value;
      } else if (name == u"name" && open.size() == 2 && open.back().Type == u"variable") {
        FVariables.emplace(UpperCase(value), open.back().At);
      }
    } else if (line.find_first_of(u" \t=>") == String::npos) {
      // A bare word may be the header of the next block; if another bare word follows before
      // "begin", the later one counts. A line such as "Name =" fails ValueLine once trimmed, and
      // its "=" keeps it from being taken for a header.
      pending = {LowerCase(line), {number, static_cast<int>(raw.find_first_not_of(u" \t")) + 1}};
    }
  }
  // Binding waits for the end of the scan, since Bind needs the complete FActions to tell which
  // ids have no line of their own.
  if (!FUnboundIDs.empty()) {
    Bind(FUnboundIDs);
    TTargetActionIDs().swap(FUnboundIDs);
  }
}

TSourcePosition TSourceMap::ActionBlock(const String& actionID) const {
  std::lock_guard<std::mutex> lock(FLock);
  Index();
  if (FActions.empty()) return {};
  auto found = FActions.find(UpperCase(actionID));
  return found == FActions.end() ? TSourcePosition() : found->second;
}

TSourcePosition TSourceMap::Dependency(const String& targetID) const {
  std::lock_guard<std::mutex> lock(FLock);
  Index();
  if (FDependencies.empty()) return {};
  auto found = FDependencies.find(UpperCase(targetID));
  return found == FDependencies.end() ? TSourcePosition() : found->second;
}

TSourcePosition TSourceMap::Variable(const String& name) const {
  std::lock_guard<std::mutex> lock(FLock);
  Index();
  auto found = FVariables.find(UpperCase(name));
  return found == FVariables.end() ? TSourcePosition() : found->second;
}

String TSourceMap::LineText(int line) const {
  std::lock_guard<std::mutex> lock(FLock);
  Index();
  return line >= 1 && static_cast<size_t>(line) <= FLines.size() ? FLines[line - 1] : String();
}

void TSourceMap::BindUnnamedActions(TTargetActionIDs ids) {
  std::lock_guard<std::mutex> lock(FLock);
  // Most builds never ask for a place: the text is scanned, and the ids bound, at the first question.
  if (!FIndexed) {
    // Index binds these at its end. A second call before that replaces the first list.
    FUnboundIDs = std::move(ids);
    return;
  }
  Bind(ids);
}

// Under FLock, once indexed.
void TSourceMap::Bind(const TTargetActionIDs& ids) const {
  // With ids A, B and C where only A has an id line, and two blocks of that target without one, B
  // takes the first block's place and C the second's.
  for (const auto& [targetName, targetIDs] : ids) {
    std::vector<String> unnamed;
    for (const String& id : targetIDs)
      if (!FActions.count(UpperCase(id))) unnamed.push_back(UpperCase(id));
    if (unnamed.empty()) continue;
    // A name written twice pairs with neither block.
    size_t target = FTargets.size();
    // FTargets.size() stands for "no target": it is the start value, and a second match sets it
    // back.
    for (size_t t = 0; t < FTargets.size(); ++t) {
      if (!SameText(FTargets[t], targetName)) continue;
      if (target != FTargets.size()) {
        target = FTargets.size();
        break;
      }
      target = t;
    }
    if (target == FTargets.size()) continue;
    std::vector<TSourcePosition> places;
    for (const TActionBlock& block : FActionBlocks)
      if (!block.Named && block.Target == target) places.push_back(block.At);
    // Counts that differ mean the blocks and the tree do not pair up: no place beats a wrong one.
    if (unnamed.size() != places.size()) continue;
    for (size_t i = 0; i < unnamed.size(); ++i) FActions.emplace(unnamed[i], places[i]);
  }
}

bool TSourceMap::Mentions(const String& text) const {
  std::lock_guard<std::mutex> lock(FLock);
  Index();
  const String wanted = UpperCase(text);
  // Script lines are searched as well, unlike in DottedReferences.
  return std::any_of(FLines.begin(), FLines.end(),
                     [&wanted](const String& line) { return UpperCase(line).find(wanted) != String::npos; });
}

std::vector<String> TSourceMap::TargetNames() const {
  std::lock_guard<std::mutex> lock(FLock);
  Index();
  std::vector<String> names;
  for (const String& name : FTargets)
    if (!name.empty()) names.push_back(name);
  return names;
}

namespace {

bool IsNameStart(Char c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsNameChar(Char c) { return IsNameStart(c) || (c >= u'0' && c <= u'9'); }

// The "%Name.Member%" references in the value part of a line, from `from` on.
void ReferencesIn(const String& raw, size_t from, int number, std::vector<TSourceMap::TReference>& found) {
  // The loop has no fixed step: the body moves `at` past "%%" or past a closing "%", so a "%" that
  // ended one pair never opens the next.
  for (size_t at = raw.find(u'%', from); at != String::npos; at = raw.find(u'%', at)) {
    if (at + 1 < raw.size() && raw[at + 1] == u'%') {
      at += 2;
      continue;
    }
    const size_t close = raw.find(u'%', at + 1);
    if (close == String::npos) return;
    // In "x = %!Env.Home%" the "%" is at index 4 and `close` at 14; the name starts at 6 and stops
    // at the dot at 9. That records column 5, the name Env and the 11 characters "%!Env.Home%".
    size_t p = at + 1;
    if (p < close && raw[p] == u'!') ++p;
    const size_t nameStart = p;
    if (p < close && IsNameStart(raw[p]))
      while (p < close && IsNameChar(raw[p])) ++p;
    // Only a name and a member: "50% done, 20%" is text.
    if (p > nameStart && p + 1 < close && raw[p] == u'.' && IsNameStart(raw[p + 1]))
      found.push_back(
          {{number, static_cast<int>(at) + 1}, raw.substr(nameStart, p - nameStart), raw.substr(at, close - at + 1)});
    at = close + 1;
  }
}

// Whether the bytes hold "%name." anywhere: most projects hold none, and need no index for it.
bool MayHoldDottedReference(const std::string& bytes) {
  const auto isName = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  // Looser than ReferencesIn: it asks for no closing "%" and lets a name start with a digit. A
  // false hit costs one needless indexing, while a miss would lose references.
  for (size_t at = bytes.find('%'); at != std::string::npos; at = bytes.find('%', at + 1)) {
    size_t p = at + 1;
    if (p < bytes.size() && bytes[p] == '!') ++p;
    const size_t start = p;
    while (p < bytes.size() && isName(bytes[p])) ++p;
    if (p > start && p < bytes.size() && bytes[p] == '.') return true;
  }
  return false;
}

}  // namespace

bool TSourceMap::HoldsText() const {
  std::lock_guard<std::mutex> lock(FLock);
  // Bytes not yet indexed already prove that a file was read, so this answer never forces the
  // scan.
  return !FIndexed || !FLines.empty();
}

std::vector<TSourceMap::TReference> TSourceMap::DottedReferences() const {
  std::lock_guard<std::mutex> lock(FLock);
  // A UTF-16 file holds no such bytes: it is indexed and searched all the same.
  if (!FIndexed && !MayHoldDottedReference(FBytes) && FBytes.find('\0') == std::string::npos) return {};
  Index();
  std::vector<TReference> found;
  bool inScript = false;
  bool inValue = false;  // a value continues on lines that start with a quote
  String name, value;
  for (size_t i = 0; i < FLines.size(); ++i) {
    const String& raw = FLines[i];
    const String line = Trim(raw);
    if (inScript) {
      inScript = !SameText(line, u"endscript");
      continue;
    }
    if (SameText(line, u"beginscript")) {
      inScript = true;
      inValue = false;
      continue;
    }
    const int number = static_cast<int>(i) + 1;
    if (inValue && !line.empty() && line.front() == u'"') {
      // A continuation line has no name part, so it is searched from its start.
      ReferencesIn(raw, 0, number, found);
    } else if (ValueLine(line, name, value)) {
      inValue = true;
      // The search starts behind the three characters of " = ", so a "%" in the name part is not
      // taken for a reference.
      if (raw.find(u'%') != String::npos) ReferencesIn(raw, raw.find(u" = ") + 3, number, found);
    } else {
      inValue = false;
    }
  }
  return found;
}

String Positioned(const String& file, TSourcePosition at, const String& message) {
  if (at.Line <= 0) return file + u": " + message;
  // A known line without a column is given column 1, as in "a.qlp8:12:1: text".
  return Format(u"%s:%d:%d: %s", file, at.Line, at.Column > 0 ? at.Column : 1, message);
}

std::vector<String> ContextLines(const TSourceMap& source, const TProjectSyntaxError& failure) {
  const String line = source.LineText(failure.At.Line);
  if (!line.empty() && failure.At.Column >= 1) {
    const size_t column = static_cast<size_t>(failure.At.Column);
    // Column 3 puts two spaces before the caret. For a line of 10 characters, column 11 puts it
    // just behind the text, and a larger column is held at that same spot.
    return {u"    " + Printable(line),
            u"    " + String(column > line.size() + 1 ? line.size() : column - 1, u' ') + u"^"};
  }
  // Without a usable source line, the error's own context serves. The mark's index is the caret's
  // offset: with the mark between "ab" and "cd" it is 2, so "abcd" is printed with the caret under
  // "c". A context without the mark gives no lines.
  const size_t caret = failure.Context.find(kCaretMark);
  if (caret == String::npos) return {};
  String context = failure.Context;
  context.erase(caret, 1);
  return {u"    " + Printable(context), u"    " + String(caret, u' ') + u"^"};
}

}  // namespace ql::qlrun
