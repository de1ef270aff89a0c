// XML helpers over libxml2: parsing and the document.
#include "core/foundation/XML.h"

#include "core/foundation/XML.Internal.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "base/Format.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

using namespace xml_detail;

namespace {

// Bytes start with "<?xml" followed by a blank, after an optional byte-order mark, in UTF-8 or
// either UTF-16 order.
bool StartsWithDeclaration(std::string_view b) {
  // The sixth character must be a blank, so "<?xml-stylesheet" at the start does not count as a
  // declaration.
  auto matchNarrow = [](std::string_view s) {
    return s.size() >= 6 && s.substr(0, 5) == "<?xml" && (s[5] == ' ' || s[5] == '\t' || s[5] == '\r' || s[5] == '\n');
  };
  auto matchWide = [](std::string_view s, bool little) {
    std::string narrow;
    // Stops after six code units, so at most 12 bytes are looked at however long the document is.
    for (size_t i = 0; i + 1 < s.size() && narrow.size() < 6; i += 2) {
      const char lo = little ? s[i] : s[i + 1];
      const char hi = little ? s[i + 1] : s[i];
      // The characters searched for are all ASCII, so a nonzero high byte already rules out a
      // match.
      if (hi != 0) return false;
      narrow.push_back(lo);
    }
    return narrow.size() == 6 && narrow.substr(0, 5) == "<?xml" &&
           (narrow[5] == ' ' || narrow[5] == '\t' || narrow[5] == '\r' || narrow[5] == '\n');
  };
  if (b.substr(0, 3) == "\xEF\xBB\xBF") return matchNarrow(b.substr(3));
  if (b.substr(0, 2) == "\xFF\xFE") return matchWide(b.substr(2), true);
  if (b.substr(0, 2) == "\xFE\xFF") return matchWide(b.substr(2), false);
  // UTF-16 without a mark shows itself by the zero byte next to "<": after it in little-endian
  // order, before it in big-endian order.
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
  // Steps over the 8 letters of "encoding", then over blanks and the equals sign. For
  // encoding="UTF-8" the scan stops at the opening quote, and the text up to the same quote
  // character is returned.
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
  // Drops the carriage return of a CR LF ending, so "a\r\n" yields "a".
  if (end > start && bytes[end - 1] == '\r') --end;
  return FromUtf8(bytes.substr(start, end - start));
}

// Lives on the stack of ParseBytes and is reached from the libxml2 callbacks through the context's
// _private pointer. Once have is set, later errors are ignored, because they are often only
// consequences of the first.
struct ParseState {
  TXMLParseError error;
  bool have = false;
};

void OnParseError(void* userData, xmlErrorPtr e) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  // Warnings are passed over, so they do not make a document fail.
  if (!state || state->have || !e || e->level < XML_ERR_ERROR) return;
  state->have = true;
  state->error.ErrorCode = e->code;
  state->error.Reason = TrimEnd(FromUtf8(e->message ? e->message : "XML parse error"));
  state->error.Line = e->line;
  // For parser errors libxml2 puts the column in int2.
  state->error.LinePos = e->int2;
}

// Parses bytes with the safe options; null with the first error filled in when not well-formed.
// Entities are left unexpanded when parsing, but reading a node's text expands them, where no
// limit applies: a few kilobytes of nested declarations become gigabytes. No document of the
// system declares entities, so the first declaration stops the parse.
void OnEntityDecl(void* userData, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  // An error recorded earlier is kept, but the parse is stopped in either case.
  if (state && !state->have) {
    state->have = true;
    state->error.ErrorCode = XML_ERR_USER_STOP;
    state->error.Reason = u"The document declares entities in its DOCTYPE, which are not allowed";
    state->error.Line = ctxt->input ? ctxt->input->line : 0;
    state->error.LinePos = ctxt->input ? ctxt->input->col : 0;
  }
  xmlStopParser(ctxt);
}

// Returns a document the caller owns, or null with error filled in. The error is cleared on entry,
// so after a success it holds nothing from an earlier parse. forceUtf8 is for text already
// converted to UTF-8, whose declaration may still name another encoding.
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
  // The libxml2 call below takes the length as an int, so a larger size would not survive the
  // cast.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    error.ErrorCode = XML_ERR_INTERNAL_ERROR;
    error.Reason = u"Document is too large";
    return nullptr;
  }
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
  if (!ctxt) throw EXMLError(u"Cannot create an XML parser");
  ParseState state;
  // Must be set before parsing starts, since both callbacks find their state here.
  ctxt->_private = &state;
  ctxt->sax->serror = OnParseError;
  ctxt->sax->entityDecl = OnEntityDecl;
  // Ignoring the declared encoding goes with the forced switch below. Without it, UTF-8 bytes
  // whose declaration says "windows-1252" would be decoded a second time.
  xmlCtxtUseOptions(ctxt, kParseOptions | (forceUtf8 ? XML_PARSE_IGNORE_ENC : 0));
  if (forceUtf8) xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
  xmlParseDocument(ctxt);
  xmlDocPtr doc = ctxt->myDoc;
  // The state is checked as well as wellFormed, so a parse stopped at an entity declaration is
  // refused whatever the parser's own flag says.
  const bool ok = ctxt->wellFormed && doc && !state.have;
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  if (!ok) {
    // A failed parse can still leave a partial tree, and freeing the context does not free it.
    if (doc) xmlFreeDoc(doc);
    error = state.error;
    // The parser gave up without reporting an error through the callback, so a general one is
    // filled in.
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
    // Duplicated with the library's allocator, because xmlFreeDoc releases the URL together with
    // the document.
    doc->URL = xmlStrdup(X(url));
  }
  return doc;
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
        // Moves to the entity's last character; the loop's own step then passes it. Decoded output
        // is not scanned again, so "a&amp;lt;b" becomes "a&lt;b" and not "a<b".
        i += len - 1;
        matched = true;
        break;
      }
    }
    // An entity outside the table stays as written: only its "&" is copied here, and the rest
    // follows as plain characters.
    if (!matched) out.push_back('&');
  }
  return out;
}

}  // namespace

// ---- TXMLDocument ------------------------------------------------------------------------------

TXMLDocument::TXMLDocument() {
  InitLibraries();
  Reset(xmlNewDoc(BAD_CAST "1.0"));
}

TXMLDocument::~TXMLDocument() {
  // The holder is not linked into the document, so xmlFreeDoc would not reach it. It goes first
  // because its nodes may use strings from the document's dictionary.
  if (detached_) xmlFreeNode(detached_);
  if (doc_) xmlFreeDoc(doc_);
}

// Takes ownership of doc, even when it throws. The new holder is made before anything old is
// freed, so a failure leaves the current document in place. On success the old tree and the
// unlinked nodes under its holder are gone.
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

// Parks a newly created node under the holder until it is linked elsewhere, so a node that is
// never inserted is still freed with the document. Null from a libxml2 constructor is turned into
// an exception here, which spares the Create methods their own check.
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

// On failure only the parse error changes; the previous tree and its declaration flag stay.
bool TXMLDocument::LoadXML(StringView text) {
  const std::string bytes = ToUtf8(text);
  xmlDocPtr doc = ParseBytes(bytes, std::string(), true, parseError_);
  if (!doc) return false;
  Reset(doc);
  hasDeclaration_ = StartsWithDeclaration(bytes);
  // The text was parsed as the UTF-8 it now is; the declared encoding still decides how it saves.
  const std::string declared = hasDeclaration_ ? DeclaredEncoding(bytes) : std::string();
  // For text declaring encoding="windows-1252", SaveToBytes later writes windows-1252. An encoding
  // the parser has already recorded is left alone.
  if (!declared.empty() && !doc_->encoding) doc_->encoding = xmlStrdup(X(declared));
  return true;
}

bool TXMLDocument::LoadBytes(std::string_view bytes, const String& baseURL) {
  // The encoding is not forced here, so the parser works it out from the mark or the declaration.
  // The base URL becomes the document's URL.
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
    // A file that cannot be read is reported like a parse failure, through the false result and
    // the parse error, so callers have one path for both.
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
  // A name with a colon such as "a:b" passes this check, but the element is created without a
  // namespace.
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
  // The declaration is written by hand without an encoding, since the result is a String and no
  // longer bytes in the declared one. For a document declaring "windows-1252" the text starts with
  // <?xml version="1.0"?>.
  if (hasDeclaration_) {
    out = u"<?xml version=\"" + (doc_->version ? FromXml(doc_->version) : String(u"1.0")) + u"\"";
    if (doc_->standalone == 1) out += u" standalone=\"yes\"";
    out += u"?>\n";
  }
  return out + FromUtf8(SaveWith(doc_, nullptr, "UTF-8", XML_SAVE_NO_DECL));
}

std::string TXMLDocument::SaveToBytes() const {
  // Without a declaration the bytes must be UTF-8, since nothing in them would tell a reader of
  // another encoding.
  if (!hasDeclaration_) return SaveWith(doc_, nullptr, "UTF-8", XML_SAVE_NO_DECL);
  const char* enc = doc_->encoding ? reinterpret_cast<const char*>(doc_->encoding) : "UTF-8";
  return SaveWith(doc_, nullptr, enc, 0);
}

void TXMLDocument::Save(const String& fileName) const {
  // The bytes are complete before ReplaceFile is called, so an exception while serializing leaves
  // the file untouched.
  CurrentFileSystem().ReplaceFile(ToUtf8(fileName), SaveToBytes());
}

// Reads a list such as xmlns:a="urn:x" xmlns:b='urn:y' into pairs of prefix and URI, here (a,
// urn:x) and (b, urn:y). The pairs are gathered in a local list and stored only at the end, so
// invalid input throws and keeps the previous setting. Blank input clears it.
void TXMLDocument::SetSelectionNamespaces(StringView declarations) {
  const std::string text = ToUtf8(declarations);
  std::vector<std::pair<std::string, std::string>> list;
  size_t i = 0;
  // Builds the exception without throwing it, so that each check below has its own visible throw.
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
    // Looks for the same quote that opened the value, so the other kind may appear inside it.
    const size_t close = text.find(quote, i);
    if (close == std::string::npos) throw invalid();
    std::string uri = DecodeAttributeValue(std::string_view(text).substr(i, close - i));
    i = close + 1;
    // A plain xmlns="..." is checked for form but not kept: in XPath 1.0 an unprefixed name means
    // no namespace, so there is no prefix to register.
    if (!prefix.empty()) list.emplace_back(std::move(prefix), std::move(uri));
  }
  selectionNamespaces_ = std::move(list);
  selectionNamespacesText_ = String(declarations);
}

}  // namespace ql
