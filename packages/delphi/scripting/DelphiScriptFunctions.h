// The Delphi package's global script functions: release and platform names to ordinals, and the
// package manager's compiler names to and from release names.
#pragma once

#include "base/Text.h"
#include "platform/rtl/TypInfo.h"

namespace ql::delphipack {

// Its methods become global functions of every script.
class TDelphiGlobalWrapper : public TObject {
  QL_CLASS(TDelphiGlobalWrapper)

 public:
  // -1 when no name matches (case ignored).
  static int StringToDelphiCompilerVersion(const String& name);
  static int StringToDelphiPlatform(const String& name);
  // "XE2" .. "XE8", "10.0" .. "10.2", then "10.3", "10.4", "11" ...; empty for a text naming no
  // release; raises "Invalid Delphi Compiler Version : name" before Delphi XE2.
  static String DelphiToTroveCompilerVersionString(const String& name);
  // The inverse; -1 when nothing matches.
  static int TroveCompilerToDelphiCompilerVersion(const String& compiler);
};

// Declares the wrapper's methods and the options' read-environment methods to scripts.
void DeclareDelphiScriptMethods();

}  // namespace ql::delphipack
