// Default unit-scope names.
#include "packages/delphi/versions/NamespacePrefix.h"

namespace ql::delphipack {

// Builds the unit-scope names for a release in a fixed order: the common ones, the platform's,
// then the framework's. The shared pieces are static vectors made on first use and returned as
// const references, so callers may keep them without copying.
const std::vector<const Char*>& CommonNamespaces() {
  static const std::vector<const Char*> names = {u"System", u"Xml", u"Data", u"Datasnap", u"Web", u"Soap"};
  return names;
}

const std::vector<const Char*>& FrameworkNamespaces(TFrameWorkType framework) {
  static const std::vector<const Char*> vcl = {u"Vcl", u"Vcl.Imaging", u"Vcl.Touch", u"Vcl.Samples", u"Vcl.Shell"};
  static const std::vector<const Char*> fmx = {u"FMX"};
  static const std::vector<const Char*> none;
  switch (framework) {
    case TFrameWorkType::VCL: return vcl;
    case TFrameWorkType::FMX: return fmx;
    default: return none;
  }
}

String TNamespacePrefix::GetNamespacePrefixes(TCompilerVersion version, TPlatform platform, TFrameWorkType framework) {
  // Compares ordinals, so the C++ Builder releases get the empty text as well.
  if (version < TCompilerVersion::DelphiXE2) return String();
  String result;
  for (const Char* name : CommonNamespaces()) result.append(name).push_back(u';');
  switch (platform) {
    case TPlatform::Win32: result += u"Winapi;System.Win;Data.Win;Web.Win;Soap.Win;Bde;"; break;
    case TPlatform::Win64: result += u"Winapi;System.Win;Data.Win;Web.Win;Soap.Win;"; break;
    case TPlatform::OSX32:
    case TPlatform::OSX64:
    case TPlatform::OSXARM64: result += u"System.Mac;Macapi;Posix;"; break;
    // Win64x and Linux64 add nothing here, so "Soap;" is followed directly by the framework's
    // names.
    default: break;
  }
  // TFrameWorkType::None yields an empty vector, and the text then ends with the platform's part.
  for (const Char* name : FrameworkNamespaces(framework)) result.append(name).push_back(u';');
  return result;
}

}  // namespace ql::delphipack
