// The project-group iterator.
#include "packages/delphi/groups/BPGFileIterator.h"

#include "core/foundation/Path.h"
#include "core/foundation/Strings.h"
#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {

// Turns a project-group make file into a list of project paths and hands them to the iterator base
// one per pass. GetGroupItems first takes names and order from the PROJECTS list, then replaces
// each name by the source its rule gives. BeforeFirstIteration expands the file name, fills
// FProjects and sets the count; GetCurrentValue only reads that list, so it depends on the earlier
// call.
QL_DEFINE_CLASS(TBPGFileIterator, TQLBaseIterator) {
  using T = TBPGFileIterator;
  b.SerializeAs(u"action.bpg.iterator");
  b.String(u"BPGFile", &T::GetBPGFile, &T::SetBPGFile);
  // The base stores the loop variable as QLVariable; this is its name on the page.
  b.String(u"Variable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName").Stored(false);
}

const TQLActionTypeInfo& TBPGFileIterator::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"BPG File Iterator", String(), false};
  return info;
}

namespace {

String FolderWithSeparatorOf(const String& path) {
  const size_t cut = path.find_last_of(u"/\\");
  // The separator is kept so that names can be appended; a path without one gives an empty folder.
  return cut == String::npos ? String() : path.substr(0, cut + 1);
}

// Adds the blank-separated names of one line until the continuation mark; true when the mark
// ends the line's names.
bool AddNames(StringView line, TStringList& items) {
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == u' ' || line[at] == u'\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != u' ' && line[end] != u'\t') ++end;
    if (end == at) break;
    const StringView name = line.substr(at, end - at);
    // The mark counts only as a word of its own, and whatever follows it on the line is ignored.
    if (name == u"\\") return true;
    items.Add(String(name));
    at = end;
  }
  return false;
}

String MessageOf(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

}  // namespace

void GetGroupItems(const String& fileName, TStringList& items) {
  items.Clear();
  TStringList lines;
  lines.LoadFromFile(fileName);
  const String folder = FolderWithSeparatorOf(fileName);
  bool listed = false;
  for (int i = 0; i < lines.Count(); ++i) {
    const String line = Trim(lines[i]);
    if (!listed) {
      if (!line.starts_with(u"PROJECTS")) continue;
      listed = true;
      const size_t eq = line.find(u'=');
      if (eq != String::npos) AddNames(StringView(line).substr(eq + 1), items);
      // The lines after it: every one ending with the mark, then one more unless it is empty or
      // a comment.
      while (i + 1 < lines.Count()) {
        const String next = Trim(lines[i + 1]);
        // The line is looked at before i moves on, so one that ends the list is left for the outer
        // loop to read.
        if (next.empty() || next.starts_with(u"#")) break;
        ++i;
        AddNames(next, items);
        if (!next.ends_with(u"\\")) break;
      }
      continue;
    }
    const size_t colon = line.find(u':');
    if (colon == String::npos) continue;
    if (items.Count() == 0) break;
    const String target = Trim(StringView(line).substr(0, colon));
    // The default rule is skipped so that its right side cannot be taken for a project's source.
    if (SameText(target, u"default")) continue;
    for (int k = 0; k < items.Count(); ++k) {
      if (!SameText(items[k], target)) continue;
      // With the group in /work/, the rule "App.exe: Sub\App.dpr" replaces App.exe by the path of
      // Sub\App.dpr under /work/. The entry then no longer equals the target, so a second rule for
      // App.exe finds nothing, unless the name was listed twice.
      items.Put(k, TPathUtils::ExpandRelativePath(Trim(StringView(line).substr(colon + 1)), folder, false));
      break;
    }
  }
}

void TBPGFileIterator::GetHiddenProperties(TStringList& props) {
  TQLBaseIterator::GetHiddenProperties(props);
  props.Add(u"Variable");
}

bool TBPGFileIterator::BeforeFirstIteration() {
  String file;
  try {
    file = ExpandString(FBPGFile, true);
  } catch (const std::exception& e) {
    // Expansion and reading are caught separately so that the message tells which step failed;
    // both end as EIteratorException.
    throw EIteratorException(u"Error Expanding File Spec : " + MessageOf(e));
  }
  try {
    GetGroupItems(file, FProjects);
  } catch (const std::exception& e) {
    throw EIteratorException(u"Error while reading BPG File \"" + file + u"\": " + MessageOf(e));
  }
  FFolder = FolderWithSeparatorOf(file);
  // The count comes from the filled list, so this must follow GetGroupItems. An empty group sets
  // zero and still returns true.
  SetIterationCount(FProjects.Count());
  return true;
}

Variant TBPGFileIterator::GetCurrentValue() {
  const int at = GetCurrentIteration();
  // Iterations count from 1 and the list from 0. Outside the range, as before the first pass, the
  // value is an empty string.
  if (at < 1 || at > FProjects.Count()) return Variant(String());
  return Variant(FProjects[at - 1]);
}

}  // namespace ql::delphipack
