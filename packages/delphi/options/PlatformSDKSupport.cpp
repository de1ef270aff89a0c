// Platform SDK files.
#include "packages/delphi/options/PlatformSDKSupport.h"

#include "core/foundation/XML.h"
#include "packages/delphi/xml/DelphiXMLUtils.h"

namespace ql::delphipack {

// Returns an object only when the document loads and holds both a name and a system root, checked
// in that order.
IPlatformSDKPtr TPlatformSDK::LoadFromFile(const String& fileName) {
  TXMLDocument doc;
  if (!doc.Load(fileName)) throw Exception(u"Error loading sdk file : " + doc.ParseError().Reason);
  // Binds the "def" prefix, so it has to come before the first query.
  doc.SetSelectionNamespaces(MSBuildSelectionNamespaces());
  auto element = [&](StringView name) {
    return SelectElement(doc, u"def:Project/def:PropertyGroup/def:Profile_" + String(name));
  };
  const TXMLNode nameNode = element(u"sdkname");
  if (!nameNode) throw Exception(u"Invalid sdk file - no name element");
  const TXMLNode rootNode = element(u"sysroot");
  if (!rootNode) throw Exception(u"Invalid sdk file - no sysroot element");
  const TXMLNode libNode = element(u"librarypath");
  const TXMLNode frameworkNode = element(u"frameworkroot");
  // Missing optional elements become empty strings. All four arguments are strings, so a swapped
  // order would still compile: name, frameworks, libraries, root.
  return std::make_shared<TPlatformSDK>(nameNode.Text(), frameworkNode ? frameworkNode.Text() : String(),
                                        libNode ? libNode.Text() : String(), rootNode.Text());
}

}  // namespace ql::delphipack
