// Command-line pieces of the xcopy and robocopy actions.
#include "packages/files/programs/CopyToolCommon.h"

#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

namespace {

// Turns paths and list properties into the forms the copy tools' command lines take, treating '/'
// and '\' alike as separators when reading a path but appending only '/'.
bool IsSeparator(Char c) { return c == u'/' || c == u'\\'; }

}  // namespace

void AddSwitch(const ICommandLineBuilderPtr& builder, const String& name) {
  builder->AddArgument(name, String(), TQuoted::qtNone);
}

bool ExpandLines(TQLAction& action, const TStringList& lines, const String& caption, TStringList& out,
                 bool captionWithText) {
  for (int i = 0; i < lines.Count(); ++i) {
    String value;
    // A failure stops the loop at once, and the lines expanded before it remain in out.
    if (!action.TryExpandExpression(caption + (captionWithText ? lines[i] : IntToStr(i)), lines[i], value, false))
      return false;
    if (!value.empty()) out.Add(value);
  }
  return true;
}

String ExtractFolder(const String& path) {
  const size_t cut = path.find_last_of(u"/\\");
  return cut == String::npos ? String() : path.substr(0, cut + 1);
}

String IncludeTrailingSeparator(const String& path) {
  // An empty path has no separator either, so it becomes "/".
  return !path.empty() && IsSeparator(path.back()) ? path : path + u'/';
}

String ExcludeTrailingSeparator(const String& path) {
  // Removes one separator at most: "a//" becomes "a/", and "/" becomes empty.
  return !path.empty() && IsSeparator(path.back()) ? path.substr(0, path.size() - 1) : path;
}

}  // namespace ql::filepack
