// XML helpers: escaping, the free routines and writing documents out.
#include "core/foundation/XML.h"

#include "core/foundation/Strings.h"
#include "core/foundation/XML.Internal.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <memory>

#include "platform/rtl/Classes.h"

namespace ql {

using namespace xml_detail;

namespace {

// Blanks out characters XML cannot hold, escapes and unescapes text, indents a node tree in place
// and writes documents out as bytes, to a stream or as a string. Writing follows one path:
// WriteDocumentToBytes copies the document, strips blank text from the copy, serializes it and
// then settles the byte-order mark, and the stream and string forms build on its bytes. The
// caller's document stays untouched there, while PrettyFormatXML changes the very nodes it is
// given.
String ReplaceAll(StringView text, StringView from, StringView to) {
  return SuperFastStringReplace(text, from, to, {rfReplaceAll});
}

// Whitespace-only text beside elements, which would keep the indenting writer from indenting.
void StripBlankText(xmlNodePtr n) {
  // The successor is read first, because c may be freed before the loop moves on.
  for (xmlNodePtr c = n->children; c;) {
    xmlNodePtr next = c->next;
    if (c->type == XML_ELEMENT_NODE) {
      StripBlankText(c);
    } else if (c->type == XML_TEXT_NODE && xmlIsBlankNode(c) && HasElementOrCDataChild(n) &&
               xmlNodeGetSpacePreserve(c) != 1) {
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    }
    c = next;
  }
}

String EscapeAttribute(StringView v) { return EscapeForXML(v, true, false); }

}  // namespace

// ---- Free routines -----------------------------------------------------------------------------

String StripInvalidXML(StringView text) {
  // Each bad unit becomes one space, so length and offsets stay the same. Surrogate halves lie
  // inside the range, so characters beyond U+FFFF pass through.
  String out(text);
  for (Char& c : out)
    if (!(c == 9 || c == 10 || c == 13 || (c >= 0x20 && c <= 0xFFFD))) c = u' ';
  return out;
}

String EscapeForXML(StringView text, bool escapeQuotes, bool forCData) {
  String s = StripInvalidXML(text);
  if (forCData) {
    // One pass can leave a new "]]>" behind ("]]]>>"), so repeat until none is left.
    while (s.find(u"]]>") != String::npos) s = ReplaceAll(s, u"]]>", u"]>");
    // Every round shortens the text, so the loop ends. The dropped bracket is not recoverable:
    // "]]>" reads back as "]>".
    return s;
  }
  static constexpr StringView kMarker = u"[[-xy-amp--]]";
  s = ReplaceAll(s, u"&amp;", kMarker);
  // Ampersands go before the other characters. Done later, this step would hit the "&" of fresh
  // entities and turn "<" into "&amp;lt;".
  s = ReplaceAll(s, u"&", u"&amp;");
  s = ReplaceAll(s, kMarker, u"&amp;amp;");
  s = ReplaceAll(s, u"<", u"&lt;");
  s = ReplaceAll(s, u">", u"&gt;");
  if (escapeQuotes) {
    s = ReplaceAll(s, u"'", u"&#39;");
    s = ReplaceAll(s, u"\"", u"&quot;");
  }
  return s;
}

String UnEscapeForXML(StringView text) {
  static constexpr StringView kMarker = u"[[-xy-amp--]]";
  // Ampersands are decoded after the other entities, so one call undoes one level of escaping:
  // "&amp;lt;" becomes "&lt;" and not "<".
  String s = ReplaceAll(text, u"&quot;", u"\"");
  s = ReplaceAll(s, u"&#39;", u"'");
  s = ReplaceAll(s, u"&gt;", u">");
  s = ReplaceAll(s, u"&lt;", u"<");
  s = ReplaceAll(s, u"&amp;amp;", kMarker);
  s = ReplaceAll(s, u"&amp;", u"&");
  s = ReplaceAll(s, kMarker, u"&amp;");
  // Folding to LF first keeps an existing CR LF from growing into CR CR LF. A bare LF comes out as
  // CR LF too.
  s = ReplaceAll(s, u"\r\n", u"\n");
  return ReplaceAll(s, u"\n", u"\r\n");
}

TXMLDocumentPtr NewXMLDocument(bool /*failWhenUnavailable*/) { return std::make_shared<TXMLDocument>(); }

TXMLDocumentPtr GetEmptyXMLDoc() {
  auto doc = std::make_shared<TXMLDocument>();
  // Must be a heap copy, since libxml2 frees the encoding together with the document.
  doc->Handle()->encoding = xmlStrdup(BAD_CAST "UTF-8");
  doc->SetDeclaration(true);
  return doc;
}

bool XMLHasAttribute(TXMLNode element, StringView name) { return element.HasAttribute(name); }

bool XMLLoadFromStream(TXMLDocument& document, TStream& stream) {
  const TBytes bytes = stream.ReadToEnd();
  return document.LoadBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void XMLSaveToStream(const TXMLDocument& document, TStream& stream) {
  const std::string bytes = document.SaveToBytes();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The shared indent carries the depth through the recursion and is back at its entry value on
// return. With step 2 and indent 0, "<a><b/></a>" gets a line break and two spaces before b, and a
// bare line break before the closing tag.
void PrettyFormatXML(TXMLNode node, int indentStep, int& indent) {
  xmlNodePtr n = node.Handle();
  if (n && n->type == XML_DOCUMENT_NODE) n = xmlDocGetRootElement(n->doc);  // no text at top level
  if (!n || n->type == XML_TEXT_NODE || !n->children || !HasElementOrCDataChild(n)) return;
  indent += indentStep;
  for (xmlNodePtr c = n->children; c;) {
    xmlNodePtr next = c->next;
    if (IsElementLike(c)) {
      LinkChild(n, NewText(n->doc, u"\r\n" + String(static_cast<size_t>(indent), u' ')), c);
      if (c->type == XML_ELEMENT_NODE && HasElementOrCDataChild(c)) PrettyFormatXML(TXMLNode(c), indentStep, indent);
    } else if (c->type == XML_TEXT_NODE) {
      // Old text between the children goes, so a second run replaces the indentation instead of
      // adding to it.
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    }
    c = next;
  }
  indent -= indentStep;
  LinkChild(n, NewText(n->doc, u"\r\n" + String(static_cast<size_t>(std::max(indent, 0)), u' ')), nullptr);
}

String GetNamespacesFromDocumentRootNode(const TXMLDocument* document, StringView defaultPrefix) {
  if (!document) return String();
  xmlNodePtr root = xmlDocGetRootElement(document->Handle());
  if (!root) return String();
  String out;
  // Only declarations on the root itself count. With the default prefix "d", xmlns="urn:a" comes
  // out as xmlns:d="urn:a" and a trailing space.
  for (xmlNsPtr ns = root->nsDef; ns; ns = ns->next) {
    const String href = EscapeAttribute(FromXml(ns->href));
    if (ns->prefix)
      out += u"xmlns:" + FromXml(ns->prefix) + u"=\"" + href + u"\" ";
    else
      out += u"xmlns:" + String(defaultPrefix) + u"=\"" + href + u"\" ";
  }
  return out;
}

// ---- TXMLHelper --------------------------------------------------------------------------------

std::string TXMLHelper::WriteDocumentToBytes(const TXMLDocument* document, const String& encodingName, bool writeBOM) {
  if (!document) throw Exception(u"TXMLHelper.WriteDocument: Document60 cannot be nil");
  const std::string encoding = encodingName.empty() ? "UTF-16" : ToUtf8(encodingName);
  xmlDocPtr copy = CopyDoc(*document);
  // Makes the XML declaration say standalone="yes".
  copy->standalone = 1;
  StripBlankText(AsDocNode(copy));
  std::string out;
  try {
    out = SaveWith(copy, nullptr, encoding.c_str(), XML_SAVE_FORMAT);
  } catch (...) {
    xmlFreeDoc(copy);
    throw;
  }
  xmlFreeDoc(copy);

  // libxml2 writes a byte-order mark for UTF-16 only; the flag decides for every Unicode form.
  std::string bom;
  const String upper = AsciiUpper(FromUtf8(encoding));
  if (upper == u"UTF-8" || upper == u"UTF8")
    bom = "\xEF\xBB\xBF";
  else if (upper == u"UTF-16" || upper == u"UTF-16LE" || upper == u"UNICODE")
    bom = "\xFF\xFE";
  else if (upper == u"UTF-16BE")
    bom = "\xFE\xFF";
  // UTF-8 with writeBOM set arrives without a mark and gains one; UTF-16 with it clear loses the
  // one libxml2 wrote. For other encodings bom is empty and the bytes stay as they are.
  const bool hasBom = !bom.empty() && out.compare(0, bom.size(), bom) == 0;
  if (writeBOM && !bom.empty() && !hasBom) out.insert(0, bom);
  if (!writeBOM && hasBom) out.erase(0, bom.size());
  return out;
}

void TXMLHelper::WriteDocumentToStream(const TXMLDocument* document, TStream* stream, const String& encodingName,
                                       bool writeBOM) {
  if (!document) throw Exception(u"TXMLHelper.WriteDocument: Document60 cannot be nil");
  if (!stream) throw Exception(u"TXMLHelper.WriteDocument: stream cannot be nil");
  // Everything is serialized before the first write, so a failure here leaves the stream
  // untouched.
  const std::string bytes = WriteDocumentToBytes(document, encodingName, writeBOM);
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

String TXMLHelper::WriteDocumentToString(const TXMLDocument* document) {
  String text = FromUtf8(WriteDocumentToBytes(document, u"UTF-8", false));
  // The text is UTF-16 now; its declaration says so.
  const size_t end = text.find(u"?>");
  const size_t enc = text.find(u"encoding=\"UTF-8\"");
  // A match behind the "?>" would be document content and must stay. 16 is the length of
  // encoding="UTF-8" with its quotes.
  if (enc != String::npos && enc < end) text.replace(enc, 16, u"encoding=\"UTF-16\"");
  return text;
}

}  // namespace ql
