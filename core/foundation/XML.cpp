// XML helpers over libxml2: the libraries' set-up, the helpers the XML sources share, and nodes.
#include "core/foundation/XML.h"

#include "core/foundation/XML.Internal.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/Format.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

using namespace xml_detail;

namespace xml_detail {

// Sets up libxml2 once, routes its local file reads through the program's file system, and
// implements node navigation, editing and XPath selection along with the helpers for linking,
// copying and serializing. A TXMLNode is a bare pointer into a libxml2 tree, so it dangles once
// its node is freed; the tree's _private field leads back to the owning TXMLDocument. Strings are
// converted to UTF-8 on the way into libxml2 and back on the way out. Library messages gather in
// this per-thread sink while one is set.
thread_local std::string* tErrorSink = nullptr;

// Without a sink the message is dropped. Pieces are appended as they arrive, with no separator,
// and a piece longer than 1023 bytes is cut.
void CollectGenericError(void*, const char* msg, ...) {
  if (!tErrorSink) return;
  char buf[1024];
  va_list ap;
  va_start(ap, msg);
  std::vsnprintf(buf, sizeof buf, msg, ap);
  va_end(ap);
  tErrorSink->append(buf);
}

}  // namespace xml_detail

namespace {

// Takes ownership of a libxml2-allocated string.
String TakeXml(xmlChar* s) {
  String out = FromXml(s);
  if (s) xmlFree(s);
  return out;
}

// Local files that the libraries read themselves (style sheets' imports, includes and
// document()) come through the file system like every other read: libxml2's own file reader
// leaves its descriptors open across exec.
struct LocalInput {
  std::string bytes;
  size_t pos = 0;
};

bool HasOtherScheme(const char* uri) {
  size_t i = 0;
  while (std::isalnum(static_cast<unsigned char>(uri[i])) || uri[i] == '+' || uri[i] == '-' || uri[i] == '.') ++i;
  if (uri[i] != ':' || i < 2) return false;  // no scheme, or a drive letter
  return !(i == 4 && strncasecmp(uri, "file", 4) == 0);
}

// Zero passes the name on to the next registered reader. "-" is left out because libxml2 takes it
// for standard input.
int MatchLocalInput(const char* uri) { return uri && std::strcmp(uri, "-") != 0 && !HasOtherScheme(uri); }

void* OpenLocalInput(const char* uri) {
  const char* path = uri;
  if (strncasecmp(uri, "file://localhost/", 17) == 0)
    path = uri + 16;
  else if (strncasecmp(uri, "file:///", 8) == 0)
    path = uri + 7;
  else if (strncasecmp(uri, "file:/", 6) == 0)
    path = uri + 5;
  auto input = std::make_unique<LocalInput>();
  try {
    // The name is tried as given first, so a file really called "a%20b" wins over "a b".
    input->bytes = CurrentFileSystem().ReadFile(path);
    // libxml2 holds the pointer from here on and hands it back to CloseLocalInput, which deletes
    // it.
    return input.release();
  } catch (const Exception& e) {
    // Written as a URI ("%20"): try the name it stands for.
    if (char* plain = xmlURIUnescapeString(path, 0, nullptr)) {
      const std::string unescaped = plain;
      xmlFree(plain);
      if (unescaped != path) {
        try {
          input->bytes = CurrentFileSystem().ReadFile(unescaped);
          return input.release();
        } catch (const Exception&) {
        }
      }
    }
    // Reports the failure for the name as given, not the one for the unescaped retry.
    if (tErrorSink) tErrorSink->append(e.what()).append("\n");
    return nullptr;
  }
}

int ReadLocalInput(void* context, char* buffer, int len) {
  auto* input = static_cast<LocalInput*>(context);
  // pos never passes the end, since it grows by at most what is left; otherwise the unsigned
  // subtraction would wrap. At the end n is 0, which libxml2 reads as end of file.
  const size_t n = std::min(static_cast<size_t>(std::max(len, 0)), input->bytes.size() - input->pos);
  std::memcpy(buffer, input->bytes.data() + input->pos, n);
  input->pos += n;
  return static_cast<int>(n);
}

int CloseLocalInput(void* context) {
  delete static_cast<LocalInput*>(context);
  return 0;
}

String QualifiedName(xmlNodePtr n) {
  String name = FromXml(n->name);
  if (n->ns && n->ns->prefix) return FromXml(n->ns->prefix) + u":" + name;
  return name;
}

void FreeChildren(xmlNodePtr n) {
  xmlNodePtr c = n->children;
  // The links are cleared before the list is freed, so the node never points at freed children.
  n->children = n->last = nullptr;
  if (c) xmlFreeNodeList(c);
}

// Text content escaping without libxml2's "&#13;" for CR: the system's files carry CR LF line
// ends in text (the indenting routine puts them there) and expect them written as they are.
int EscapeTextContent(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  // On entry the two lengths give the room and the input available; on return, the bytes written
  // and consumed.
  unsigned char* o = out;
  unsigned char* const oend = out + *outlen;
  const unsigned char* i = in;
  const unsigned char* const iend = in + *inlen;
  for (; i < iend; ++i) {
    const char* rep = *i == '<' ? "&lt;" : *i == '>' ? "&gt;" : *i == '&' ? "&amp;" : nullptr;
    if (rep) {
      const size_t len = std::strlen(rep);
      // An entity is never split. With 3 bytes of room, "a&b" writes only "a" and reports one byte
      // consumed, so the caller can resume at the "&".
      if (static_cast<size_t>(oend - o) < len) break;
      std::memcpy(o, rep, len);
      o += len;
    } else {
      if (o >= oend) break;
      *o++ = *i;
    }
  }
  *outlen = static_cast<int>(o - out);
  *inlen = static_cast<int>(i - in);
  return *outlen;
}

}  // namespace

namespace xml_detail {

void InitLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // This registers the built-in readers, and libxml2 asks the last registered reader first, so
    // it has to come before ours.
    xmlInitParser();
    // Tried before the built-in readers, which registered first.
    xmlRegisterInputCallbacks(MatchLocalInput, OpenLocalInput, ReadLocalInput, CloseLocalInput);
  });
}

// Links a detached node under parent, before `before` (or at the end), without merging texts.
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
  // The child must be detached and already belong to the parent's document, as its doc field is
  // not set here. xmlAddChild would not do for text: it can merge the new node into a neighbouring
  // text and free it.
  child->parent = parent;
  if (before) {
    child->next = before;
    child->prev = before->prev;
    if (before->prev)
      before->prev->next = child;
    else
      parent->children = child;
    // Comes last because the lines above still need the old predecessor.
    before->prev = child;
  } else {
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last)
      parent->last->next = child;
    else
      parent->children = child;
    parent->last = child;
  }
}

xmlNodePtr NewText(xmlDocPtr doc, StringView text) {
  const std::string utf8 = ToUtf8(text);
  // The length counts UTF-8 bytes, not characters: "é" is 2. The node stays unowned until it is
  // linked.
  return xmlNewDocTextLen(doc, X(utf8), static_cast<int>(utf8.size()));
}

// Serializes a document (or node) through a save context into bytes.
std::string SaveWith(xmlDocPtr doc, xmlNodePtr node, const char* encoding, int options) {
  xmlBufferPtr buf = xmlBufferCreate();
  if (!buf) throw EXMLError(u"Out of memory");
  ErrorCapture capture;
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buf, encoding, options);
  if (save) xmlSaveSetEscape(save, EscapeTextContent);
  if (!save) {
    xmlBufferFree(buf);
    throw EXMLError(Format(u"Unknown encoding \"%s\"", FromUtf8(encoding ? encoding : "")));
  }
  // With a node given, only that subtree is written and doc is not used.
  const long rc = node ? xmlSaveTree(save, node) : xmlSaveDoc(save, doc);
  // Closing flushes pending output into the buffer, so the buffer may be read only afterwards.
  xmlSaveClose(save);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<size_t>(xmlBufferLength(buf)));
  xmlBufferFree(buf);
  if (rc < 0) throw EXMLError(u"The document cannot be written");
  return out;
}

// A private copy for serializers and transforms, so they cannot change the caller's document.
xmlDocPtr CopyDoc(const TXMLDocument& document) {
  xmlDocPtr copy = xmlCopyDoc(document.Handle(), 1);
  if (!copy) throw EXMLError(u"Out of memory");
  // The copy has no owning TXMLDocument, so OwnerDocument gives null for its nodes.
  copy->_private = nullptr;
  const xmlChar* url = document.Handle()->URL;
  // The URL is the base for relative references, so the copy needs it too. It is duplicated
  // because each document frees its own.
  if (url && !copy->URL) copy->URL = xmlStrdup(url);
  return copy;
}

}  // namespace xml_detail

// ---- EXMLParseError --------------------------------------------------------------------------

EXMLParseError::EXMLParseError(const TXMLParseError& error)
    : EXMLError(Format(u"XML parse error at line %d, column %d: %s", error.Line, error.LinePos, error.Reason)),
      error_(error) {}

// ---- TXMLNode ----------------------------------------------------------------------------------

TXMLNodeType TXMLNode::NodeType() const {
  if (!node_) return TXMLNodeType::Other;
  switch (node_->type) {
    case XML_ELEMENT_NODE: return TXMLNodeType::Element;
    case XML_ATTRIBUTE_NODE: return TXMLNodeType::Attribute;
    case XML_TEXT_NODE: return TXMLNodeType::Text;
    case XML_CDATA_SECTION_NODE: return TXMLNodeType::CDATASection;
    case XML_ENTITY_REF_NODE: return TXMLNodeType::EntityReference;
    case XML_PI_NODE: return TXMLNodeType::ProcessingInstruction;
    case XML_COMMENT_NODE: return TXMLNodeType::Comment;
    case XML_DOCUMENT_NODE: return TXMLNodeType::Document;
    default: return TXMLNodeType::Other;
  }
}

String TXMLNode::NodeName() const {
  if (!node_) return String();
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: return QualifiedName(node_);
    case XML_TEXT_NODE: return u"#text";
    case XML_CDATA_SECTION_NODE: return u"#cdata-section";
    case XML_COMMENT_NODE: return u"#comment";
    case XML_DOCUMENT_NODE: return u"#document";
    default: return FromXml(node_->name);
  }
}

// For an element this joins the text of all descendants: "<a>x<b>y</b></a>" gives "xy".
String TXMLNode::Text() const { return node_ ? TakeXml(xmlNodeGetContent(node_)) : String(); }

void TXMLNode::SetText(StringView text) {
  if (!node_) throw EXMLError(u"The node is empty");
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      // xmlNodeSetContent would read entity references out of the text; this keeps it literal.
      FreeChildren(node_);
      // The old children are freed by now, child elements included, so handles to them are dead.
      // "a&amp;b" is kept as those seven characters, and empty text leaves one empty text node.
      xmlNodePtr t = NewText(node_->doc, text);
      LinkChild(node_, t, nullptr);
      break;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
      const std::string utf8 = ToUtf8(text);
      xmlNodeSetContentLen(node_, X(utf8), static_cast<int>(utf8.size()));
      break;
    }
    default: throw EXMLError(u"The text of this node cannot be set");
  }
}

String TXMLNode::XML() const {
  if (!node_) return String();
  if (node_->type == XML_DOCUMENT_NODE) {
    // A document with an owner is written by that owner. One without, such as a copy from CopyDoc,
    // is written here without a declaration.
    auto* owner = static_cast<TXMLDocument*>(node_->doc ? node_->doc->_private : nullptr);
    if (owner) return owner->XML();
    return FromUtf8(SaveWith(reinterpret_cast<xmlDocPtr>(node_), nullptr, "UTF-8", XML_SAVE_NO_DECL));
  }
  String out = FromUtf8(SaveWith(node_->doc, node_, "UTF-8", XML_SAVE_NO_DECL));
  // libxml2 writes an attribute with the space that separates it from the tag name.
  if (node_->type == XML_ATTRIBUTE_NODE && !out.empty() && out[0] == u' ') out.erase(0, 1);
  return out;
}

TXMLNode TXMLNode::ParentNode() const {
  if (!node_) return TXMLNode();
  const TXMLDocument* owner = OwnerDocument();
  // Nodes held under the owner's detached_ node count as having no parent, so that holder never
  // shows.
  if (owner && node_->parent == owner->detached_) return TXMLNode();
  return TXMLNode(node_->parent);
}
// An empty node answers with another empty one, so these calls can be chained without checks.
TXMLNode TXMLNode::FirstChild() const { return TXMLNode(node_ ? node_->children : nullptr); }
TXMLNode TXMLNode::LastChild() const { return TXMLNode(node_ ? node_->last : nullptr); }
TXMLNode TXMLNode::NextSibling() const { return TXMLNode(node_ ? node_->next : nullptr); }
TXMLNode TXMLNode::PreviousSibling() const { return TXMLNode(node_ ? node_->prev : nullptr); }
bool TXMLNode::HasChildNodes() const { return node_ && node_->children; }

// The list is a snapshot: inserting or removing children while walking it does not disturb the
// walk, but handles to removed nodes are dead.
std::vector<TXMLNode> TXMLNode::ChildNodes() const {
  std::vector<TXMLNode> out;
  if (node_)
    for (xmlNodePtr c = node_->children; c; c = c->next) out.emplace_back(c);
  return out;
}

namespace {
// Compares the name as written, prefix included, not the namespace URI. Namespace declarations are
// not found, since libxml2 keeps them outside the attribute list.
xmlAttrPtr FindAttribute(xmlNodePtr n, StringView name) {
  if (!n || n->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr a = n->properties; a; a = a->next)
    if (QualifiedName(reinterpret_cast<xmlNodePtr>(a)) == name) return a;
  return nullptr;
}
}  // namespace

bool TXMLNode::HasAttribute(StringView name) const { return FindAttribute(node_, name) != nullptr; }

// A missing attribute and an empty one both give an empty string; HasAttribute tells them apart.
String TXMLNode::GetAttribute(StringView name) const {
  xmlAttrPtr a = FindAttribute(node_, name);
  return a ? TakeXml(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a))) : String();
}

void TXMLNode::SetAttribute(StringView name, StringView value) {
  if (!node_ || node_->type != XML_ELEMENT_NODE) throw EXMLError(u"Attributes can only be set on elements");
  if (xmlAttrPtr a = FindAttribute(node_, name)) {
    // Changing the existing attribute keeps its place and namespace. Either way the value is taken
    // literally, without reading entity references.
    TXMLNode(reinterpret_cast<xmlNodePtr>(a)).SetText(value);
    return;
  }
  const std::string n = ToUtf8(name);
  const std::string v = ToUtf8(value);
  if (!xmlSetProp(node_, X(n), X(v))) throw EXMLError(Format(u"The attribute \"%s\" cannot be set", name));
}

std::vector<TXMLNode> TXMLNode::Attributes() const {
  std::vector<TXMLNode> out;
  if (node_ && node_->type == XML_ELEMENT_NODE)
    for (xmlAttrPtr a = node_->properties; a; a = a->next) out.emplace_back(reinterpret_cast<xmlNodePtr>(a));
  return out;
}

TXMLNode TXMLNode::AppendChild(TXMLNode child) { return InsertBefore(child, TXMLNode()); }

TXMLNode TXMLNode::InsertBefore(TXMLNode child, TXMLNode reference) {
  xmlNodePtr c = child.node_;
  xmlNodePtr ref = reference.node_;
  if (!node_ || !c) throw EXMLError(u"The node is empty");
  if (c->doc != node_->doc) throw EXMLError(u"The node belongs to another document");
  if (c->type == XML_ATTRIBUTE_NODE || c->type == XML_DOCUMENT_NODE || node_->type == XML_ATTRIBUTE_NODE ||
      node_->type == XML_TEXT_NODE || node_->type == XML_CDATA_SECTION_NODE || node_->type == XML_COMMENT_NODE)
    throw EXMLError(u"This node cannot be inserted here");
  if (ref && ref->parent != node_) throw EXMLError(u"The reference node is not a child of this node");
  // The walk starts at this node and goes up through its ancestors. Linking one of them below
  // itself would make a cycle that tree walks never leave.
  for (xmlNodePtr p = node_; p; p = p->parent)
    if (p == c) throw EXMLError(u"A node cannot be inserted below itself");
  // Past this point c gets unlinked, which would also strip the reference of the links LinkChild
  // needs.
  if (c == ref) return child;
  if (node_->type == XML_DOCUMENT_NODE) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
      throw EXMLError(u"Text cannot be inserted at the top level of an XML document");
    if (c->type == XML_ELEMENT_NODE) {
      xmlNodePtr root = xmlDocGetRootElement(node_->doc);
      // The existing root may still be moved among the top-level nodes, hence the comparison with
      // c.
      if (root && root != c) throw EXMLError(u"Only one top level element is allowed in an XML document");
    }
  }
  // c may sit elsewhere in the tree, and LinkChild needs it detached. All checks are done by now,
  // so a refused insert changes nothing.
  xmlUnlinkNode(c);
  LinkChild(node_, c, ref);
  return child;
}

void TXMLNode::RemoveChild(TXMLNode child) {
  xmlNodePtr c = child.node_;
  // An attribute's parent is its element, so the parent test alone would let attributes through.
  if (!node_ || !c || c->parent != node_ || c->type == XML_ATTRIBUTE_NODE)
    throw EXMLError(u"The node is not a child of this node");
  xmlUnlinkNode(c);
  // The whole subtree is freed; handles to the child or anything below it must not be used again.
  xmlFreeNode(c);
}

TXMLDocument* TXMLNode::OwnerDocument() const {
  return node_ && node_->doc ? static_cast<TXMLDocument*>(node_->doc->_private) : nullptr;
}

namespace {
void OnXPathError(void* userData, xmlErrorPtr e) {
  auto* text = static_cast<std::string*>(userData);
  // Keeps the first message only; later ones do not overwrite it.
  if (text->empty() && e && e->message) *text = e->message;
}
}  // namespace

std::vector<TXMLNode> TXMLNode::SelectNodes(StringView xpath) const {
  if (!node_ || !node_->doc) throw EXMLError(u"The node is empty");
  InitLibraries();
  xmlXPathContextPtr ctx = xmlXPathNewContext(node_->doc);
  if (!ctx) throw EXMLError(u"Out of memory");
  std::string message;
  // Relative paths start at this node, while those beginning with "/" start at the document.
  ctx->node = node_;
  ctx->error = OnXPathError;
  ctx->userData = &message;
  if (const TXMLDocument* owner = OwnerDocument())
    for (const auto& [prefix, uri] : owner->SelectionNamespaceList()) xmlXPathRegisterNs(ctx, X(prefix), X(uri));
  const std::string expr = ToUtf8(xpath);
  xmlXPathObjectPtr result = xmlXPathEvalExpression(X(expr), ctx);
  // The result does not depend on the context, so freeing it here covers the error path as well.
  xmlXPathFreeContext(ctx);
  if (!result)
    throw EXMLError(
        Format(u"Invalid XPath expression \"%s\": %s", xpath, TrimEnd(FromUtf8(message.empty() ? "error" : message))));
  std::vector<TXMLNode> out;
  const bool isSet = result->type == XPATH_NODESET;
  if (isSet && result->nodesetval)
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNodePtr n = result->nodesetval->nodeTab[i];
      // Namespace results are xmlNs records behind a node pointer and have no node layout, so they
      // cannot be wrapped.
      if (n && n->type != XML_NAMESPACE_DECL) out.emplace_back(n);
    }
  xmlXPathFreeObject(result);
  // Expressions such as "count(a)" yield a number and end here, after the result has been freed.
  if (!isSet) throw EXMLError(Format(u"The XPath expression \"%s\" does not select nodes", xpath));
  return out;
}

// Evaluates the whole expression and keeps the first node. No match gives an empty node, while a
// bad expression throws as in SelectNodes.
TXMLNode TXMLNode::SelectSingleNode(StringView xpath) const {
  std::vector<TXMLNode> nodes = SelectNodes(xpath);
  return nodes.empty() ? TXMLNode() : nodes.front();
}

}  // namespace ql
