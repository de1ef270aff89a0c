// Small readers and updaters of values in the XML project files (.bdsproj, .dproj), and the
// writer that puts a document back on disk behind a byte-order mark. The caller sets the
// document's selection namespaces (the MSBuild files bind kMSBuildPrefix). A node counts as found
// only when the query answers an element; a malformed XPath raises EXMLError.
#pragma once

#include "base/Text.h"
#include "core/foundation/XML.h"

namespace ql {
class TEncoding;
class TStringList;
}  // namespace ql

namespace ql::delphipack {

constexpr const Char* kMSBuildNamespace = u"http://schemas.microsoft.com/developer/msbuild/2003";
constexpr const Char* kMSBuildPrefix = u"def";
// The selection-namespace declaration that binds kMSBuildPrefix.
String MSBuildSelectionNamespaces();

// The format with its two %s filled by the two values, in that order.
String GetXPath(StringView format, StringView first, StringView second);

// The found element, or an empty node.
TXMLNode SelectElement(const TXMLDocument& doc, StringView xpath);

int32_t GetIntNodeValue(const TXMLDocument& doc, StringView xpath, int32_t defaultValue);
// True for "1" or "true" (case ignored), false for any other text; the default when absent.
bool GetBooleanNodeValue(const TXMLDocument& doc, StringView xpath, bool defaultValue);
String GetStringNodeValue(const TXMLDocument& doc, StringView xpath, StringView defaultValue);
// Appends Name-attribute=text for every element the query finds; the list is not cleared.
String GetStringListNodeValue(const TXMLDocument& doc, StringView xpath, TStringList& list);

// Replace the text of the element at GetXPath(format, first, second) and answer it; a missing node
// is left so (the answer is empty).
TXMLNode UpdateIntNode(TXMLDocument& doc, StringView format, StringView first, StringView second, int32_t value);
// "1"/"0" when numeric, else "True"/"False".
TXMLNode UpdateBoolNode(TXMLDocument& doc, StringView format, StringView first, StringView second, bool value,
                        bool numeric);
TXMLNode UpdateStringNode(TXMLDocument& doc, StringView format, StringView first, StringView second, StringView value);

// The encoding's byte-order mark (UTF-8 when none is given) and the document after it. The file is
// replaced in one step (a temporary file beside it, renamed over it), so a failure leaves the old
// one; a read-only file is not replaced (EFileCreateError).
void WriteDocumentToFile(const TXMLDocument& doc, const String& fileName, const TEncoding* encoding = nullptr);
// The same replacement with ready bytes; CheckWritable raises as it would.
void WriteFileBytes(const String& fileName, std::string_view bytes);
void CheckWritable(const String& fileName);

}  // namespace ql::delphipack
