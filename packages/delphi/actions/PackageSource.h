// The compiler directives of a package source (.dpk) rewritten from the option set before a
// compile: the long-form "{$NAME ...}" lines the option set decides, each replaced whole.
#pragma once

#include <functional>

#include "base/Text.h"
#include "packages/delphi/options/BuildDelphiOpt.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql::delphipack {

// One message of the rewrite: its text and whether it is an error.
using TPackageSourceLog = std::function<void(const String& text, bool isError)>;

// The line that replaces a package-source line, or false when the line stays as it is.
bool PackageDirectiveLine(StringView line, const IDelphiCompilerOptions& options, TCompilerVersion version,
                          String& replacement);

// Backs the file up as fileName + ".bak" (a fresh copy each time), then rewrites the directive
// lines in place, keeping the file's encoding, byte-order mark and line ends. False, with the
// error logged, for a read-only file (nothing written) or any failure on the way; the file is
// never rewritten without its backup, and is replaced in one step.
bool DoUpdatePackageSource(const String& fileName, const IDelphiCompilerOptions& options, TCompilerVersion version,
                           const TPackageSourceLog& log);

}  // namespace ql::delphipack
