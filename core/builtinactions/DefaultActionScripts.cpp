// The default action scripts provider.
#include "core/builtinactions/DefaultActionScripts.h"

#include <mutex>

#include "core/foundation/XML.h"
#include "platform/rtl/FileSystem.h"
#include "platform/win/ShellFolders.h"

namespace ql {

namespace {

// Finds the starting text for a new event script in an XML file. QLDefaultActionScriptProvider
// picks the path and builds one shared provider, whose constructor reads and parses the whole
// file; lookups then walk the parsed tree. A failed load raises an exception, whereas a lookup
// that finds nothing returns an empty string.
constexpr const Char* kFileName = u"DefaultActionScripts.xml";

// The first child element of that name whose attribute has exactly that value. The values are
// compared as they stand, never spliced into a query, so quotes in them mean nothing.
TXMLNode FindChild(TXMLNode parent, StringView element, StringView attribute, const String& value) {
  for (TXMLNode child = parent.FirstChild(); child; child = child.NextSibling()) {
    if (child.NodeType() != TXMLNodeType::Element || child.NodeName() != element) continue;
    // HasAttribute keeps a search for an empty value from matching an element that lacks the
    // attribute.
    if (child.HasAttribute(attribute) && child.GetAttribute(attribute) == value) return child;
  }
  return TXMLNode();
}

}  // namespace

TQLDefaultActionScriptProvider::TQLDefaultActionScriptProvider(const String& fileName)
    : FDocument(std::make_shared<TXMLDocument>()) {
  std::string bytes;
  try {
    // The read is limited to 16 << 20 = 16,777,216 bytes and to a regular file; a failure is
    // raised again under the prefix that parse errors share.
    bytes = CurrentFileSystem().ReadFile(ToUtf8(fileName), TReadOptions{.MaxSize = 16u << 20, .RegularOnly = true});
  } catch (const Exception& e) {
    throw Exception(u"Error loading DefaultActionScripts.xml : " + e.Message());
  }
  if (!FDocument->LoadBytes(bytes))
    throw Exception(u"Error loading DefaultActionScripts.xml : " + FDocument->ParseError().Reason);
}

TQLDefaultActionScriptProvider::~TQLDefaultActionScriptProvider() = default;

String TQLDefaultActionScriptProvider::GetDefaultScript(const String& language, const String& actionType,
                                                        const String& scriptName) const {
  TXMLNode root = FDocument->DocumentElement();
  if (!root || root.NodeName() != u"defaultscripts") return String();
  // Each level searches inside the node found above it, and an empty node skips the levels left.
  // The first match is final: with two scripts elements for one language, the second is not
  // searched.
  TXMLNode script = FindChild(root, u"scripts", u"language", language);
  if (script) script = FindChild(script, u"action", u"type", actionType);
  if (script) script = FindChild(script, u"script", u"name", scriptName);
  if (!script) return String();
  for (TXMLNode child = script.FirstChild(); child; child = child.NextSibling())
    if (child.NodeType() == TXMLNodeType::CDATASection) return child.Text();
  return String();
}

String DefaultActionScriptsFileName() {
  const String folder = win::GetExecutableFolder();
  const String beside = folder + u"/" + kFileName;
  TFileStatus status;
  if (CurrentFileSystem().Stat(ToUtf8(beside), status) && status.IsRegular()) return beside;
  const String installed = folder + u"/../share/quillon8/" + kFileName;
  if (CurrentFileSystem().Stat(ToUtf8(installed), status) && status.IsRegular()) return installed;
  // With neither file present the first path is returned, which leaves the error to the load.
  return beside;
}

IQLDefaultActionScriptProviderPtr QLDefaultActionScriptProvider() {
  static std::mutex lock;
  static IQLDefaultActionScriptProviderPtr provider;
  // Held through the load, so threads arriving during the first call wait and then share its
  // provider.
  std::lock_guard<std::mutex> guard(lock);
  if (!provider) provider = std::make_shared<TQLDefaultActionScriptProvider>(DefaultActionScriptsFileName());
  return provider;
}

}  // namespace ql
