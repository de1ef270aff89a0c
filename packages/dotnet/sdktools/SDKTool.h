// What the .NET SDK tool actions share: the logged command line with every secret masked, and the
// free-argument runner's argument text and working folder.
// Thread-safety: none of its own; each call works on the action it is given.
#pragma once

#include "packages/dotnet/base/DotNetAction.h"

namespace ql::dotnetpack {

// The builder's log text (password arguments masked) with the value of every password variable
// met so far masked as well, so that a secret expanded into plain argument text is not shown.
String MaskedLogText(const ICommandLineBuilderPtr& builder);

// The free-argument runners' argument text, expanded, as one argument the tool's own split takes
// apart; false when the expansion failed.
bool AddFreeArguments(TQLAction& action, const String& options, const ICommandLineBuilderPtr& builder);
// The runner's working folder, expanded; blank (the process's own folder) with a warning when the
// expansion fails or gives nothing.
String FreeArgumentsFolder(TQLAction& action, const String& startDir);

// The folder part of a path without its trailing separator; empty when there is none.
String FolderWithoutDelimiter(const String& path);

// Every .NET SDK tool action: its logged parameters are masked as MaskedLogText says.
template <class Base>
class TMaskedToolAction : public Base {
 public:
  String GetParametersStrToLog(const ICommandLineBuilderPtr& builder) override { return MaskedLogText(builder); }
};

}  // namespace ql::dotnetpack
