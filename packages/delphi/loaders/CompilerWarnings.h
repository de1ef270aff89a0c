// The compiler warnings the project files name: the switch name of each, its key in the older
// formats, and its state when a project does not set it.
#pragma once

#include <span>

#include "base/Text.h"

namespace ql::delphipack {

struct TCompilerWarningName {
  const Char* Name;     // the switch name, also the MSBuild element after "DCC_"
  const Char* Key;      // the .dof/.bdsproj key; null for the newer warnings
  bool InDof;           // read from .dof files
  bool DefaultOff;      // off unless a project turns it on (MSBuild files)
};

// The 80 entries of the MSBuild files in their order (MESSAGE_DIRECTIVE stands twice); the first
// 56 carry their .bdsproj keys.
std::span<const TCompilerWarningName> CompilerWarningNames();
// The entries the 2007 .dproj reads: SYMBOL_DEPRECATED to XML_NO_MATCHING_PARM.
std::span<const TCompilerWarningName> Dproj2007WarningNames();
// The unsafe-code warnings, read as off by default in .bdsproj and 2007 .dproj files.
bool IsUnsafeCodeWarning(StringView name);

}  // namespace ql::delphipack
