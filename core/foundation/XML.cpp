// XML helpers over libxml2 and libxslt (the latter loaded at its first use).
#include "core/foundation/XML.h"

#include "core/foundation/Strings.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/Format.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql {

namespace {

// No entity substitution, no DTD loading, no network; default size limits (no XML_PARSE_HUGE).
// Whitespace-only text between elements is dropped, as the system's documents expect.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
constexpr int kUnsafeOptions =
    XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_HUGE | XML_PARSE_XINCLUDE;

String ReplaceAll(StringView text, StringView from, StringView to) {
  return SuperFastStringReplace(text, from, to, {rfReplaceAll});
}

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

String FromXml(const xmlChar* s) { return s ? FromUtf8(reinterpret_cast<const char*>(s)) : String(); }

// Takes ownership of a libxml2-allocated string.
String TakeXml(xmlChar* s) {
  String out = FromXml(s);
  if (s) xmlFree(s);
  return out;
}

String TrimEnd(String s) {
  while (!s.empty() && (s.back() == u'\n' || s.back() == u'\r' || s.back() == u' ')) s.pop_back();
  return s;
}

// Collects libxml2's and libxslt's generic (printf-style) error output on this thread.
thread_local std::string* tErrorSink = nullptr;

void CollectGenericError(void*, const char* msg, ...) {
  if (!tErrorSink) return;
  char buf[1024];
  va_list ap;
  va_start(ap, msg);
  std::vsnprintf(buf, sizeof buf, msg, ap);
  va_end(ap);
  tErrorSink->append(buf);
}

// Routes generic error output of this thread into a text instead of stderr while alive.
class ErrorCapture {
 public:
  ErrorCapture() : previousSink_(tErrorSink), previousFunc_(xmlGenericError), previousContext_(xmlGenericErrorContext) {
    tErrorSink = &text_;
    xmlSetGenericErrorFunc(nullptr, CollectGenericError);
  }
  ~ErrorCapture() {
    xmlSetGenericErrorFunc(previousContext_, previousFunc_);
    tErrorSink = previousSink_;
  }
  String Text() const { return TrimEnd(FromUtf8(text_)); }

 private:
  std::string text_;
  std::string* previousSink_;
  xmlGenericErrorFunc previousFunc_;
  void* previousContext_;
};

xsltDocLoaderFunc gDefaultLoader = nullptr;

// Documents that style sheets pull in (imports, includes, document()) are parsed as safely as ours.
xmlDocPtr SafeLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type) {
  options = (options & ~kUnsafeOptions) | XML_PARSE_NONET;
  return gDefaultLoader(uri, dict, options, ctxt, type);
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
    input->bytes = CurrentFileSystem().ReadFile(path);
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
    if (tErrorSink) tErrorSink->append(e.what()).append("\n");
    return nullptr;
  }
}

int ReadLocalInput(void* context, char* buffer, int len) {
  auto* input = static_cast<LocalInput*>(context);
  const size_t n = std::min(static_cast<size_t>(std::max(len, 0)), input->bytes.size() - input->pos);
  std::memcpy(buffer, input->bytes.data() + input->pos, n);
  input->pos += n;
  return static_cast<int>(n);
}

int CloseLocalInput(void* context) {
  delete static_cast<LocalInput*>(context);
  return 0;
}

void InitLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // Tried before the built-in readers, which registered first.
    xmlRegisterInputCallbacks(MatchLocalInput, OpenLocalInput, ReadLocalInput, CloseLocalInput);
  });
}

// libxslt loads at the first style sheet rather than at every start: most runs transform nothing.
#define QL_XSLT_FUNCTIONS(X)  \
  X(xsltApplyStylesheetUser)  \
  X(xsltDocDefaultLoader)     \
  X(xsltFreeSecurityPrefs)    \
  X(xsltFreeStylesheet)       \
  X(xsltFreeTransformContext) \
  X(xsltInit)                 \
  X(xsltNewSecurityPrefs)     \
  X(xsltNewTransformContext)  \
  X(xsltParseStylesheetDoc)   \
  X(xsltQuoteOneUserParam)    \
  X(xsltSaveResultToString)   \
  X(xsltSecurityForbid)       \
  X(xsltSetCtxtSecurityPrefs) \
  X(xsltSetGenericErrorFunc)  \
  X(xsltSetLoaderFunc)        \
  X(xsltSetSecurityPrefs)

QL_LAZY_API(TXsltApi, QL_XSLT_FUNCTIONS)

const TLazyApi<TXsltApi>& LoadedXsltApi() {
  static const auto loaded = [] {
    auto result = LoadLazyApi<TXsltApi>(QL_XSLT_SONAME);
    if (!result.Problem.empty()) {
      result.Problem = u"XSLT is not available: " + result.Problem;
      return result;
    }
    result.Api.xsltInit();
    gDefaultLoader = *result.Api.xsltDocDefaultLoader;
    result.Api.xsltSetLoaderFunc(SafeLoader);
    result.Api.xsltSetGenericErrorFunc(nullptr, CollectGenericError);
    return result;
  }();
  return loaded;
}

// Only reached once RequireXslt has passed (or a style sheet exists, which needed it).
const TXsltApi& Xslt() { return LoadedXsltApi().Api; }

void RequireXslt() {
  InitLibraries();
  if (const String& problem = LoadedXsltApi().Problem; !problem.empty()) throw EXMLError(problem);
}

xmlNodePtr AsDocNode(xmlDocPtr doc) { return reinterpret_cast<xmlNodePtr>(doc); }

bool IsElementLike(xmlNodePtr n) { return n->type == XML_ELEMENT_NODE || n->type == XML_CDATA_SECTION_NODE; }

bool HasElementOrCDataChild(xmlNodePtr n) {
  for (xmlNodePtr c = n->children; c; c = c->next)
    if (IsElementLike(c)) return true;
  return false;
}

String QualifiedName(xmlNodePtr n) {
  String name = FromXml(n->name);
  if (n->ns && n->ns->prefix) return FromXml(n->ns->prefix) + u":" + name;
  return name;
}

// Links a detached node under parent, before `before` (or at the end), without merging texts.
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
  child->parent = parent;
  if (before) {
    child->next = before;
    child->prev = before->prev;
    if (before->prev)
      before->prev->next = child;
    else
      parent->children = child;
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

void FreeChildren(xmlNodePtr n) {
  xmlNodePtr c = n->children;
  n->children = n->last = nullptr;
  if (c) xmlFreeNodeList(c);
}

xmlNodePtr NewText(xmlDocPtr doc, StringView text) {
  const std::string utf8 = ToUtf8(text);
  return xmlNewDocTextLen(doc, X(utf8), static_cast<int>(utf8.size()));
}

// Bytes start with "<?xml" followed by a blank, after an optional byte-order mark, in UTF-8 or
// either UTF-16 order.
bool StartsWithDeclaration(std::string_view b) {
  auto matchNarrow = [](std::string_view s) {
    return s.size() >= 6 && s.substr(0, 5) == "<?xml" && (s[5] == ' ' || s[5] == '\t' || s[5] == '\r' || s[5] == '\n');
  };
  auto matchWide = [](std::string_view s, bool little) {
    std::string narrow;
    for (size_t i = 0; i + 1 < s.size() && narrow.size() < 6; i += 2) {
      const char lo = little ? s[i] : s[i + 1];
      const char hi = little ? s[i + 1] : s[i];
      if (hi != 0) return false;
      narrow.push_back(lo);
    }
    return narrow.size() == 6 && narrow.substr(0, 5) == "<?xml" &&
           (narrow[5] == ' ' || narrow[5] == '\t' || narrow[5] == '\r' || narrow[5] == '\n');
  };
  if (b.substr(0, 3) == "\xEF\xBB\xBF") return matchNarrow(b.substr(3));
  if (b.substr(0, 2) == "\xFF\xFE") return matchWide(b.substr(2), true);
  if (b.substr(0, 2) == "\xFE\xFF") return matchWide(b.substr(2), false);
  if (b.size() >= 2 && b[0] == '<' && b[1] == 0) return matchWide(b, true);
  if (b.size() >= 2 && b[0] == 0 && b[1] == '<') return matchWide(b, false);
  return matchNarrow(b);
}

// The encoding="..." of the declaration at the start of UTF-8 bytes, or empty.
std::string DeclaredEncoding(std::string_view b) {
  const size_t end = b.find("?>");
  if (end == std::string_view::npos) return std::string();
  const std::string_view decl = b.substr(0, end);
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return std::string();
  size_t i = at + 8;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return std::string();
  const char quote = decl[i++];
  const size_t close = decl.find(quote, i);
  return close == std::string_view::npos ? std::string() : std::string(decl.substr(i, close - i));
}

String SourceLine(std::string_view bytes, int line) {
  if (line < 1) return String();
  size_t start = 0;
  for (int i = 1; i < line; ++i) {
    const size_t nl = bytes.find('\n', start);
    if (nl == std::string_view::npos) return String();
    start = nl + 1;
  }
  size_t end = bytes.find('\n', start);
  if (end == std::string_view::npos) end = bytes.size();
  if (end > start && bytes[end - 1] == '\r') --end;
  return FromUtf8(bytes.substr(start, end - start));
}

struct ParseState {
  TXMLParseError error;
  bool have = false;
};

void OnParseError(void* userData, xmlErrorPtr e) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  if (!state || state->have || !e || e->level < XML_ERR_ERROR) return;
  state->have = true;
  state->error.ErrorCode = e->code;
  state->error.Reason = TrimEnd(FromUtf8(e->message ? e->message : "XML parse error"));
  state->error.Line = e->line;
  state->error.LinePos = e->int2;
}

// Parses bytes with the safe options; null with the first error filled in when not well-formed.
// Entities are left unexpanded when parsing, but reading a node's text expands them, where no
// limit applies: a few kilobytes of nested declarations become gigabytes. No document of the
// system declares entities, so the first declaration stops the parse.
void OnEntityDecl(void* userData, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  if (state && !state->have) {
    state->have = true;
    state->error.ErrorCode = XML_ERR_USER_STOP;
    state->error.Reason = u"The document declares entities in its DOCTYPE, which are not allowed";
    state->error.Line = ctxt->input ? ctxt->input->line : 0;
    state->error.LinePos = ctxt->input ? ctxt->input->col : 0;
  }
  xmlStopParser(ctxt);
}

xmlDocPtr ParseBytes(std::string_view bytes, const std::string& url, bool forceUtf8, TXMLParseError& error) {
  InitLibraries();
  error = TXMLParseError();
  if (bytes.empty()) {
    error.ErrorCode = XML_ERR_DOCUMENT_EMPTY;
    error.Reason = u"Document is empty";
    error.Line = 1;
    error.LinePos = 1;
    return nullptr;
  }
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    error.ErrorCode = XML_ERR_INTERNAL_ERROR;
    error.Reason = u"Document is too large";
    return nullptr;
  }
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
  if (!ctxt) throw EXMLError(u"Cannot create an XML parser");
  ParseState state;
  ctxt->_private = &state;
  ctxt->sax->serror = OnParseError;
  ctxt->sax->entityDecl = OnEntityDecl;
  xmlCtxtUseOptions(ctxt, kParseOptions | (forceUtf8 ? XML_PARSE_IGNORE_ENC : 0));
  if (forceUtf8) xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
  xmlParseDocument(ctxt);
  xmlDocPtr doc = ctxt->myDoc;
  const bool ok = ctxt->wellFormed && doc && !state.have;
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  if (!ok) {
    if (doc) xmlFreeDoc(doc);
    error = state.error;
    if (!state.have) {
      error.ErrorCode = XML_ERR_INTERNAL_ERROR;
      error.Reason = u"XML parse error";
    }
    error.SrcText = SourceLine(bytes, error.Line);
    if (error.ErrorCode == XML_ERR_USER_STOP && !url.empty())
      error.Reason =
          Format(u"The document \"%s\" declares entities in its DOCTYPE, which are not allowed", FromUtf8(url));
    return nullptr;
  }
  if (!url.empty()) {
    if (doc->URL) xmlFree(const_cast<xmlChar*>(doc->URL));
    doc->URL = xmlStrdup(X(url));
  }
  return doc;
}

bool FileExists(const String& fileName) {
  TFileStatus st;
  return CurrentFileSystem().Stat(ToUtf8(fileName), st) && st.IsRegular();
}

// Text content escaping without libxml2's "&#13;" for CR: the system's files carry CR LF line
// ends in text (the indenting routine puts them there) and expect them written as they are.
int EscapeTextContent(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  unsigned char* o = out;
  unsigned char* const oend = out + *outlen;
  const unsigned char* i = in;
  const unsigned char* const iend = in + *inlen;
  for (; i < iend; ++i) {
    const char* rep = *i == '<' ? "&lt;" : *i == '>' ? "&gt;" : *i == '&' ? "&amp;" : nullptr;
    if (rep) {
      const size_t len = std::strlen(rep);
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
  const long rc = node ? xmlSaveTree(save, node) : xmlSaveDoc(save, doc);
  xmlSaveClose(save);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<size_t>(xmlBufferLength(buf)));
  xmlBufferFree(buf);
  if (rc < 0) throw EXMLError(u"The document cannot be written");
  return out;
}

// Whitespace-only text beside elements, which would keep the indenting writer from indenting.
void StripBlankText(xmlNodePtr n) {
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

// A private copy for serializers and transforms, so they cannot change the caller's document.
xmlDocPtr CopyDoc(const TXMLDocument& document) {
  xmlDocPtr copy = xmlCopyDoc(document.Handle(), 1);
  if (!copy) throw EXMLError(u"Out of memory");
  copy->_private = nullptr;
  const xmlChar* url = document.Handle()->URL;
  if (url && !copy->URL) copy->URL = xmlStrdup(url);
  return copy;
}

// Decodes the entities an attribute value written by us or by hand may hold.
std::string DecodeAttributeValue(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '&') {
      out.push_back(v[i]);
      continue;
    }
    static const std::pair<const char*, char> kEntities[] = {{"&amp;", '&'},  {"&lt;", '<'},    {"&gt;", '>'},
                                                             {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
    bool matched = false;
    for (const auto& [ent, ch] : kEntities) {
      const size_t len = std::strlen(ent);
      if (v.substr(i, len) == ent) {
        out.push_back(ch);
        i += len - 1;
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back('&');
  }
  return out;
}

String EscapeAttribute(StringView v) { return EscapeForXML(v, true, false); }

}  // namespace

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

String TXMLNode::Text() const { return node_ ? TakeXml(xmlNodeGetContent(node_)) : String(); }

void TXMLNode::SetText(StringView text) {
  if (!node_) throw EXMLError(u"The node is empty");
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      // xmlNodeSetContent would read entity references out of the text; this keeps it literal.
      FreeChildren(node_);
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
    auto* owner = static_cast<TXMLDocument*>(node_->doc ? node_->doc->_private : nullptr);
    if (owner) return owner->XML();
    return FromUtf8(SaveWith(reinterpret_cast<xmlDocPtr>(node_), nullptr, "UTF-8", XML_SAVE_NO_DECL));
  }
  String out = FromUtf8(SaveWith(node_->doc, node_, "UTF-8", XML_SAVE_NO_DECL));
  if (node_->type == XML_ATTRIBUTE_NODE && !out.empty() && out[0] == u' ') out.erase(0, 1);
  return out;
}

TXMLNode TXMLNode::ParentNode() const {
  if (!node_) return TXMLNode();
  const TXMLDocument* owner = OwnerDocument();
  if (owner && node_->parent == owner->detached_) return TXMLNode();
  return TXMLNode(node_->parent);
}
TXMLNode TXMLNode::FirstChild() const { return TXMLNode(node_ ? node_->children : nullptr); }
TXMLNode TXMLNode::LastChild() const { return TXMLNode(node_ ? node_->last : nullptr); }
TXMLNode TXMLNode::NextSibling() const { return TXMLNode(node_ ? node_->next : nullptr); }
TXMLNode TXMLNode::PreviousSibling() const { return TXMLNode(node_ ? node_->prev : nullptr); }
bool TXMLNode::HasChildNodes() const { return node_ && node_->children; }

std::vector<TXMLNode> TXMLNode::ChildNodes() const {
  std::vector<TXMLNode> out;
  if (node_)
    for (xmlNodePtr c = node_->children; c; c = c->next) out.emplace_back(c);
  return out;
}

namespace {
xmlAttrPtr FindAttribute(xmlNodePtr n, StringView name) {
  if (!n || n->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr a = n->properties; a; a = a->next)
    if (QualifiedName(reinterpret_cast<xmlNodePtr>(a)) == name) return a;
  return nullptr;
}
}  // namespace

bool TXMLNode::HasAttribute(StringView name) const { return FindAttribute(node_, name) != nullptr; }

String TXMLNode::GetAttribute(StringView name) const {
  xmlAttrPtr a = FindAttribute(node_, name);
  return a ? TakeXml(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a))) : String();
}

void TXMLNode::SetAttribute(StringView name, StringView value) {
  if (!node_ || node_->type != XML_ELEMENT_NODE) throw EXMLError(u"Attributes can only be set on elements");
  if (xmlAttrPtr a = FindAttribute(node_, name)) {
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
  for (xmlNodePtr p = node_; p; p = p->parent)
    if (p == c) throw EXMLError(u"A node cannot be inserted below itself");
  if (c == ref) return child;
  if (node_->type == XML_DOCUMENT_NODE) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
      throw EXMLError(u"Text cannot be inserted at the top level of an XML document");
    if (c->type == XML_ELEMENT_NODE) {
      xmlNodePtr root = xmlDocGetRootElement(node_->doc);
      if (root && root != c) throw EXMLError(u"Only one top level element is allowed in an XML document");
    }
  }
  xmlUnlinkNode(c);
  LinkChild(node_, c, ref);
  return child;
}

void TXMLNode::RemoveChild(TXMLNode child) {
  xmlNodePtr c = child.node_;
  if (!node_ || !c || c->parent != node_ || c->type == XML_ATTRIBUTE_NODE)
    throw EXMLError(u"The node is not a child of this node");
  xmlUnlinkNode(c);
  xmlFreeNode(c);
}

TXMLDocument* TXMLNode::OwnerDocument() const {
  return node_ && node_->doc ? static_cast<TXMLDocument*>(node_->doc->_private) : nullptr;
}

namespace {
void OnXPathError(void* userData, xmlErrorPtr e) {
  auto* text = static_cast<std::string*>(userData);
  if (text->empty() && e && e->message) *text = e->message;
}
}  // namespace

std::vector<TXMLNode> TXMLNode::SelectNodes(StringView xpath) const {
  if (!node_ || !node_->doc) throw EXMLError(u"The node is empty");
  InitLibraries();
  xmlXPathContextPtr ctx = xmlXPathNewContext(node_->doc);
  if (!ctx) throw EXMLError(u"Out of memory");
  std::string message;
  ctx->node = node_;
  ctx->error = OnXPathError;
  ctx->userData = &message;
  if (const TXMLDocument* owner = OwnerDocument())
    for (const auto& [prefix, uri] : owner->SelectionNamespaceList()) xmlXPathRegisterNs(ctx, X(prefix), X(uri));
  const std::string expr = ToUtf8(xpath);
  xmlXPathObjectPtr result = xmlXPathEvalExpression(X(expr), ctx);
  xmlXPathFreeContext(ctx);
  if (!result)
    throw EXMLError(
        Format(u"Invalid XPath expression \"%s\": %s", xpath, TrimEnd(FromUtf8(message.empty() ? "error" : message))));
  std::vector<TXMLNode> out;
  const bool isSet = result->type == XPATH_NODESET;
  if (isSet && result->nodesetval)
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNodePtr n = result->nodesetval->nodeTab[i];
      if (n && n->type != XML_NAMESPACE_DECL) out.emplace_back(n);
    }
  xmlXPathFreeObject(result);
  if (!isSet) throw EXMLError(Format(u"The XPath expression \"%s\" does not select nodes", xpath));
  return out;
}

TXMLNode TXMLNode::SelectSingleNode(StringView xpath) const {
  std::vector<TXMLNode> nodes = SelectNodes(xpath);
  return nodes.empty() ? TXMLNode() : nodes.front();
}

// ---- TXMLDocument ------------------------------------------------------------------------------

TXMLDocument::TXMLDocument() {
  InitLibraries();
  Reset(xmlNewDoc(BAD_CAST "1.0"));
}

TXMLDocument::~TXMLDocument() {
  if (detached_) xmlFreeNode(detached_);
  if (doc_) xmlFreeDoc(doc_);
}

void TXMLDocument::Reset(_xmlDoc* doc) {
  if (!doc) throw EXMLError(u"Out of memory");
  xmlNodePtr holder = xmlNewDocNode(doc, nullptr, BAD_CAST "detached", nullptr);
  if (!holder) {
    xmlFreeDoc(doc);
    throw EXMLError(u"Out of memory");
  }
  if (detached_) xmlFreeNode(detached_);  // before its document goes
  if (doc_) xmlFreeDoc(doc_);
  doc_ = doc;
  doc_->_private = this;
  detached_ = holder;
}

_xmlNode* TXMLDocument::Adopt(_xmlNode* node) {
  if (!node) throw EXMLError(u"Out of memory");
  LinkChild(detached_, node, nullptr);
  return node;
}

std::shared_ptr<TXMLDocument> TXMLDocument::Parse(StringView text) {
  auto doc = std::make_shared<TXMLDocument>();
  if (!doc->LoadXML(text)) throw EXMLParseError(doc->ParseError());
  return doc;
}

bool TXMLDocument::LoadXML(StringView text) {
  const std::string bytes = ToUtf8(text);
  xmlDocPtr doc = ParseBytes(bytes, std::string(), true, parseError_);
  if (!doc) return false;
  Reset(doc);
  hasDeclaration_ = StartsWithDeclaration(bytes);
  // The text was parsed as the UTF-8 it now is; the declared encoding still decides how it saves.
  const std::string declared = hasDeclaration_ ? DeclaredEncoding(bytes) : std::string();
  if (!declared.empty() && !doc_->encoding) doc_->encoding = xmlStrdup(X(declared));
  return true;
}

bool TXMLDocument::LoadBytes(std::string_view bytes, const String& baseURL) {
  xmlDocPtr doc = ParseBytes(bytes, ToUtf8(baseURL), false, parseError_);
  if (!doc) return false;
  Reset(doc);
  hasDeclaration_ = StartsWithDeclaration(bytes);
  return true;
}

bool TXMLDocument::Load(const String& fileName) {
  std::string bytes;
  try {
    bytes = CurrentFileSystem().ReadFile(ToUtf8(fileName));
  } catch (const TFileErrorInfo& e) {
    parseError_ = TXMLParseError();
    parseError_.ErrorCode = XML_IO_LOAD_ERROR;
    parseError_.Reason = Format(u"Cannot open file \"%s\". %s", fileName, SysErrorMessage(e.ErrorCode()));
    return false;
  }
  return LoadBytes(bytes, fileName);
}

TXMLNode TXMLDocument::AsNode() const { return TXMLNode(AsDocNode(doc_)); }

TXMLNode TXMLDocument::DocumentElement() const { return TXMLNode(xmlDocGetRootElement(doc_)); }

TXMLNode TXMLDocument::CreateElement(StringView name) {
  const std::string n = ToUtf8(name);
  if (xmlValidateName(X(n), 0) != 0) throw EXMLError(Format(u"\"%s\" is not a valid element name", name));
  return TXMLNode(Adopt(xmlNewDocNode(doc_, nullptr, X(n), nullptr)));
}

TXMLNode TXMLDocument::CreateTextNode(StringView text) { return TXMLNode(Adopt(NewText(doc_, text))); }

TXMLNode TXMLDocument::CreateCDATASection(StringView text) {
  const std::string utf8 = ToUtf8(text);
  return TXMLNode(Adopt(xmlNewCDataBlock(doc_, X(utf8), static_cast<int>(utf8.size()))));
}

TXMLNode TXMLDocument::CreateComment(StringView text) {
  const std::string utf8 = ToUtf8(text);
  return TXMLNode(Adopt(xmlNewDocComment(doc_, X(utf8))));
}

String TXMLDocument::XML() const {
  String out;
  if (hasDeclaration_) {
    out = u"<?xml version=\"" + (doc_->version ? FromXml(doc_->version) : String(u"1.0")) + u"\"";
    if (doc_->standalone == 1) out += u" standalone=\"yes\"";
    out += u"?>\n";
  }
  return out + FromUtf8(SaveWith(doc_, nullptr, "UTF-8", XML_SAVE_NO_DECL));
}

std::string TXMLDocument::SaveToBytes() const {
  if (!hasDeclaration_) return SaveWith(doc_, nullptr, "UTF-8", XML_SAVE_NO_DECL);
  const char* enc = doc_->encoding ? reinterpret_cast<const char*>(doc_->encoding) : "UTF-8";
  return SaveWith(doc_, nullptr, enc, 0);
}

void TXMLDocument::Save(const String& fileName) const {
  CurrentFileSystem().ReplaceFile(ToUtf8(fileName), SaveToBytes());
}

void TXMLDocument::SetSelectionNamespaces(StringView declarations) {
  const std::string text = ToUtf8(declarations);
  std::vector<std::pair<std::string, std::string>> list;
  size_t i = 0;
  auto invalid = [&] { return EXMLError(Format(u"Invalid selection namespaces: %s", declarations)); };
  auto skipBlanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  };
  for (skipBlanks(); i < text.size(); skipBlanks()) {
    if (text.compare(i, 5, "xmlns") != 0) throw invalid();
    i += 5;
    std::string prefix;
    if (i < text.size() && text[i] == ':') {
      const size_t start = ++i;
      while (i < text.size() && text[i] != '=' && text[i] != ' ') ++i;
      prefix = text.substr(start, i - start);
      if (prefix.empty() || xmlValidateNCName(X(prefix), 0) != 0) throw invalid();
    }
    skipBlanks();
    if (i >= text.size() || text[i] != '=') throw invalid();
    ++i;
    skipBlanks();
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) throw invalid();
    const char quote = text[i++];
    const size_t close = text.find(quote, i);
    if (close == std::string::npos) throw invalid();
    std::string uri = DecodeAttributeValue(std::string_view(text).substr(i, close - i));
    i = close + 1;
    if (!prefix.empty()) list.emplace_back(std::move(prefix), std::move(uri));
  }
  selectionNamespaces_ = std::move(list);
  selectionNamespacesText_ = String(declarations);
}

// ---- TXSLTemplate ------------------------------------------------------------------------------

namespace {

// Hands the parameters to the transform as literal strings. libxslt keeps the first value of a
// name, so only the last one of each name is passed; names that are no XML names are dropped.
bool QuoteParameters(xsltTransformContextPtr ctxt, const TXSLParameters& parameters) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    const String& name = parameters[i].first;
    if (name.empty()) continue;
    bool replaced = false;
    for (size_t j = i + 1; j < parameters.size() && !replaced; ++j) replaced = parameters[j].first == name;
    if (replaced) continue;
    const std::string name8 = ToUtf8(name);
    // No style sheet can declare a parameter whose name is no XML name.
    if (xmlValidateQName(BAD_CAST name8.c_str(), 0) != 0) continue;
    const std::string value8 = ToUtf8(parameters[i].second);
    if (Xslt().xsltQuoteOneUserParam(ctxt, BAD_CAST name8.c_str(), BAD_CAST value8.c_str()) != 0) return false;
  }
  return true;
}

}  // namespace

TXSLTemplate::~TXSLTemplate() {
  if (style_) Xslt().xsltFreeStylesheet(style_);
}

void TXSLTemplate::SetStylesheet(const TXMLDocument& stylesheet) {
  RequireXslt();
  xmlDocPtr copy = CopyDoc(stylesheet);
  ErrorCapture capture;
  xsltStylesheetPtr style = Xslt().xsltParseStylesheetDoc(copy);  // owns the copy on success
  if (!style) {
    xmlFreeDoc(copy);
    const String text = capture.Text();
    throw EXMLError(text.empty() ? String(u"The document is not a valid style sheet") : text);
  }
  if (style_) Xslt().xsltFreeStylesheet(style_);
  style_ = style;
}

bool TXSLTemplate::TransformToFile(const TXMLDocument& input, const String& outFile, String& message) const {
  return TransformToFile(input, outFile, TXSLParameters(), message);
}

bool TXSLTemplate::TransformToFile(const TXMLDocument& input, const String& outFile, const TXSLParameters& parameters,
                                   String& message) const {
  message.clear();
  if (!style_) {
    message = u"No style sheet has been set";
    return false;
  }
  // The old result goes first: a failed transform leaves no stale output behind.
  const std::string outName = ToUtf8(outFile);
  try {
    CurrentFileSystem().RemoveFile(outName);
  } catch (const Exception&) {
    // Replacing it below reports what is wrong.
  }
  xmlDocPtr in = nullptr;
  xsltTransformContextPtr ctxt = nullptr;
  xsltSecurityPrefsPtr sec = nullptr;
  xmlDocPtr result = nullptr;
  xmlChar* text = nullptr;
  int length = 0;
  bool ok = false;
  {
    ErrorCapture capture;
    in = CopyDoc(input);
    ctxt = Xslt().xsltNewTransformContext(style_, in);
    sec = Xslt().xsltNewSecurityPrefs();
    if (ctxt && sec) {
      ctxt->parserOptions = kParseOptions;
      // The style sheet may read local files (document()), but writes nothing but the output.
      Xslt().xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_FILE, Xslt().xsltSecurityForbid);
      Xslt().xsltSetSecurityPrefs(sec, XSLT_SECPREF_CREATE_DIRECTORY, Xslt().xsltSecurityForbid);
      Xslt().xsltSetSecurityPrefs(sec, XSLT_SECPREF_READ_NETWORK, Xslt().xsltSecurityForbid);
      Xslt().xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_NETWORK, Xslt().xsltSecurityForbid);
      Xslt().xsltSetCtxtSecurityPrefs(sec, ctxt);
      ok = QuoteParameters(ctxt, parameters);
      if (ok) {
        result = Xslt().xsltApplyStylesheetUser(style_, in, nullptr, nullptr, nullptr, ctxt);
        ok = result && ctxt->state == XSLT_STATE_OK;
      }
      if (ok) ok = Xslt().xsltSaveResultToString(&text, &length, result, style_) == 0;
    }
    message = capture.Text();
  }
  if (ok) {
    try {
      CurrentFileSystem().ReplaceFile(
          outName, std::string_view(text ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(length)));
    } catch (const Exception& e) {
      ok = false;
      message = e.Message();
    }
  }
  if (text) xmlFree(text);
  if (result) xmlFreeDoc(result);
  if (ctxt) Xslt().xsltFreeTransformContext(ctxt);
  if (sec) Xslt().xsltFreeSecurityPrefs(sec);
  if (in) xmlFreeDoc(in);
  return ok;
}

// ---- Free routines -----------------------------------------------------------------------------

String StripInvalidXML(StringView text) {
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
    return s;
  }
  static constexpr StringView kMarker = u"[[-xy-amp--]]";
  s = ReplaceAll(s, u"&amp;", kMarker);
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
  String s = ReplaceAll(text, u"&quot;", u"\"");
  s = ReplaceAll(s, u"&#39;", u"'");
  s = ReplaceAll(s, u"&gt;", u">");
  s = ReplaceAll(s, u"&lt;", u"<");
  s = ReplaceAll(s, u"&amp;amp;", kMarker);
  s = ReplaceAll(s, u"&amp;", u"&");
  s = ReplaceAll(s, kMarker, u"&amp;");
  s = ReplaceAll(s, u"\r\n", u"\n");
  return ReplaceAll(s, u"\n", u"\r\n");
}

TXMLDocumentPtr NewXMLDocument(bool /*failWhenUnavailable*/) { return std::make_shared<TXMLDocument>(); }

TXSLTemplatePtr NewXSLTemplate() {
  InitLibraries();
  return std::make_shared<TXSLTemplate>();
}

TXMLDocumentPtr GetEmptyXMLDoc() {
  auto doc = std::make_shared<TXMLDocument>();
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
  for (xmlNsPtr ns = root->nsDef; ns; ns = ns->next) {
    const String href = EscapeAttribute(FromXml(ns->href));
    if (ns->prefix)
      out += u"xmlns:" + FromXml(ns->prefix) + u"=\"" + href + u"\" ";
    else
      out += u"xmlns:" + String(defaultPrefix) + u"=\"" + href + u"\" ";
  }
  return out;
}

bool TransformXMLtoHTML(const String& outFile, const String& xslFile, const TXMLDocument* document, String& error) {
  error.clear();
  TXMLDocumentPtr xsl;
  try {
    xsl = NewXMLDocument(true);
  } catch (const std::exception& e) {
    error = u"Error creating stylesheet DOM : " + FromUtf8(e.what());
    return false;
  }
  if (!xsl->Load(xslFile)) {
    const TXMLParseError& pe = xsl->ParseError();
    error = u"Error parsing xslt file - reason: " + pe.Reason + u", source text: " + pe.SrcText + u"\r\nXSLT file: " +
            xslFile;
    return false;
  }
  TXSLTemplatePtr xslt;
  try {
    xslt = NewXSLTemplate();
    xslt->SetStylesheet(*xsl);
  } catch (const std::exception& e) {
    error = u"Error assigning stylesheet : " + FromUtf8(e.what());
    return false;
  }
  if (!document) {
    error = u"Error assigning processor input : no document";
    return false;
  }
  try {
    String message;
    if (!xslt->TransformToFile(*document, outFile, message)) {
      error = message.empty() ? String(u"Error transforming xml") : u"Error transforming xml : " + message;
      return false;
    }
  } catch (const std::exception& e) {
    error = u"Error transforming xml : " + FromUtf8(e.what());
    return false;
  }
  return FileExists(outFile);
}

// ---- TXMLHelper --------------------------------------------------------------------------------

std::string TXMLHelper::WriteDocumentToBytes(const TXMLDocument* document, const String& encodingName, bool writeBOM) {
  if (!document) throw Exception(u"TXMLHelper.WriteDocument: Document60 cannot be nil");
  const std::string encoding = encodingName.empty() ? "UTF-16" : ToUtf8(encodingName);
  xmlDocPtr copy = CopyDoc(*document);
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
  const bool hasBom = !bom.empty() && out.compare(0, bom.size(), bom) == 0;
  if (writeBOM && !bom.empty() && !hasBom) out.insert(0, bom);
  if (!writeBOM && hasBom) out.erase(0, bom.size());
  return out;
}

void TXMLHelper::WriteDocumentToStream(const TXMLDocument* document, TStream* stream, const String& encodingName,
                                       bool writeBOM) {
  if (!document) throw Exception(u"TXMLHelper.WriteDocument: Document60 cannot be nil");
  if (!stream) throw Exception(u"TXMLHelper.WriteDocument: stream cannot be nil");
  const std::string bytes = WriteDocumentToBytes(document, encodingName, writeBOM);
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

String TXMLHelper::WriteDocumentToString(const TXMLDocument* document) {
  String text = FromUtf8(WriteDocumentToBytes(document, u"UTF-8", false));
  // The text is UTF-16 now; its declaration says so.
  const size_t end = text.find(u"?>");
  const size_t enc = text.find(u"encoding=\"UTF-8\"");
  if (enc != String::npos && enc < end) text.replace(enc, 16, u"encoding=\"UTF-16\"");
  return text;
}

}  // namespace ql
