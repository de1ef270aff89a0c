// The unit-scope names the newer compilers must be given for a release, platform and framework.
#pragma once

#include <vector>

#include "packages/delphi/versions/DelphiTypes.h"

namespace ql::delphipack {

// The pieces both the default prefixes and the option set's completion use.
const std::vector<const Char*>& CommonNamespaces();  // System, Xml, Data, Datasnap, Web, Soap
const std::vector<const Char*>& FrameworkNamespaces(TFrameWorkType framework);

class TNamespacePrefix {
 public:
  TNamespacePrefix() = delete;
  // Empty before Delphi XE2; otherwise ";"-terminated entries: the common ones, the platform's,
  // the framework's.
  static String GetNamespacePrefixes(TCompilerVersion version, TPlatform platform, TFrameWorkType framework);
};

}  // namespace ql::delphipack
