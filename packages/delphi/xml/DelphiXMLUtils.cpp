// Project-file XML helpers.
#include "packages/delphi/xml/DelphiXMLUtils.h"

#include <cerrno>

#include "base/Format.h"
#include "packages/delphi/versions/DelphiText.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

// Reads and rewrites single values of a parsed XML project file and puts its bytes back on disk.
// The readers of one value go through SelectElement and fall back to the caller's default; the
// updaters turn their value into text and share UpdateText, which looks the element up the same
// way. Queries with the "def" prefix resolve only once the caller has given the document the
// declaration built here. For output, WriteDocumentToFile encodes the document and WriteFileBytes
// checks the target before replacing it.
String MSBuildSelectionNamespaces() { return String(u"xmlns:") + kMSBuildPrefix + u"='" + kMSBuildNamespace + u"'"; }

String GetXPath(StringView format, StringView first, StringView second) {
  return Format(format, String(first), String(second));
}

// A match that is an attribute or a text node becomes an empty node here, so callers need only
// test for emptiness.
TXMLNode SelectElement(const TXMLDocument& doc, StringView xpath) {
  TXMLNode node = doc.AsNode().SelectSingleNode(xpath);
  return node && node.NodeType() == TXMLNodeType::Element ? node : TXMLNode();
}

// The default serves twice, for an absent element and for text that is no integer: "12abc" with
// default -1 gives -1.
int32_t GetIntNodeValue(const TXMLDocument& doc, StringView xpath, int32_t defaultValue) {
  const TXMLNode node = SelectElement(doc, xpath);
  return node ? DelphiStrToIntDef(node.Text(), defaultValue) : defaultValue;
}

// The default stands only for an absent element; a present one holding "yes" reads as false even
// when the default is true.
bool GetBooleanNodeValue(const TXMLDocument& doc, StringView xpath, bool defaultValue) {
  const TXMLNode node = SelectElement(doc, xpath);
  if (!node) return defaultValue;
  const String text = node.Text();
  return text == u"1" || SameText(text, u"true");
}

String GetStringNodeValue(const TXMLDocument& doc, StringView xpath, StringView defaultValue) {
  const TXMLNode node = SelectElement(doc, xpath);
  return node ? node.Text() : String(defaultValue);
}

// The values come back through the list; the returned string is empty in every case.
String GetStringListNodeValue(const TXMLDocument& doc, StringView xpath, TStringList& list) {
  for (const TXMLNode& node : doc.AsNode().SelectNodes(xpath))
    if (node.NodeType() == TXMLNodeType::Element) list.Add(node.GetAttribute(u"Name") + u"=" + node.Text());
  return String();
}

namespace {

// The empty node returned for a missing element is the caller's only sign that nothing was
// written.
TXMLNode UpdateText(TXMLDocument& doc, StringView format, StringView first, StringView second, StringView text) {
  TXMLNode node = SelectElement(doc, GetXPath(format, first, second));
  if (node) node.SetText(text);
  return node;
}

}  // namespace

TXMLNode UpdateIntNode(TXMLDocument& doc, StringView format, StringView first, StringView second, int32_t value) {
  return UpdateText(doc, format, first, second, IntToStr(value));
}

// Both spellings read back alike through GetBooleanNodeValue, which takes "1" and "True" as true.
TXMLNode UpdateBoolNode(TXMLDocument& doc, StringView format, StringView first, StringView second, bool value,
                        bool numeric) {
  return UpdateText(doc, format, first, second, numeric ? (value ? u"1" : u"0") : (value ? u"True" : u"False"));
}

TXMLNode UpdateStringNode(TXMLDocument& doc, StringView format, StringView first, StringView second, StringView value) {
  return UpdateText(doc, format, first, second, value);
}

// A file that does not exist passes, so a new one can be created.
void CheckWritable(const String& fileName) {
  const std::string path = ToUtf8(fileName);
  // Renaming over a file would get past its read-only mark; the platform's create would not.
  if (winfiles::FileExists(path) && (winfiles::FileGetAttr(path) & winfiles::faReadOnly) != 0)
    throw EFileCreateError(path, EACCES);
}

void WriteFileBytes(const String& fileName, std::string_view bytes) {
  CheckWritable(fileName);
  CurrentFileSystem().ReplaceFile(ToUtf8(fileName), bytes);
}

void WriteDocumentToFile(const TXMLDocument& doc, const String& fileName, const TEncoding* encoding) {
  if (!encoding) encoding = TEncoding::UTF8();
  const TBytes bom = encoding->GetPreamble();
  std::string bytes(bom.begin(), bom.end());
  // The code page is compared rather than the pointer, so another UTF-8 encoding object also takes
  // the direct path. Other encodings convert the document's text.
  if (encoding->CodePage() == TEncoding::UTF8()->CodePage()) {
    bytes += doc.SaveToBytes();
  } else {
    const TBytes body = encoding->GetBytes(doc.XML());
    bytes.append(body.begin(), body.end());
  }
  WriteFileBytes(fileName, bytes);
}

}  // namespace ql::delphipack
