// What the xcopy and robocopy actions share in building their command lines: bare switches,
// expanded list properties and the path forms the tools expect.
#pragma once

#include "core/actions/ExecuteBaseAction.h"

namespace ql::filepack {

// A switch alone, passed as written.
void AddSwitch(const ICommandLineBuilderPtr& builder, const String& name);

// Expands each line of `lines` under the caption `caption` followed by the line's zero-based
// index, or by the line's own text when `captionWithText`; the non-empty results go to `out`.
// False, with the error logged, when a line does not expand.
bool ExpandLines(TQLAction& action, const TStringList& lines, const String& caption, TStringList& out,
                 bool captionWithText = false);

// The folder part of a path with its trailing separator ('/' or '\'); empty without one.
String ExtractFolder(const String& path);
String IncludeTrailingSeparator(const String& path);
String ExcludeTrailingSeparator(const String& path);

}  // namespace ql::filepack
