// Helpers that the XML source files share: the libraries' set-up, error capture and node plumbing.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <string>

#include "core/foundation/XML.Lazy.h"
#include "core/foundation/XML.h"

namespace ql {

namespace xml_detail {

// No entity substitution, no DTD loading, no network; default size limits (no XML_PARSE_HUGE).
// Whitespace-only text between elements is dropped, as the system's documents expect.
inline constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

inline const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

inline String FromXml(const xmlChar* s) { return s ? FromUtf8(reinterpret_cast<const char*>(s)) : String(); }

inline String TrimEnd(String s) {
  while (!s.empty() && (s.back() == u'\n' || s.back() == u'\r' || s.back() == u' ')) s.pop_back();
  return s;
}

// Collects libxml2's and libxslt's generic (printf-style) error output on this thread.
extern thread_local std::string* tErrorSink;

void CollectGenericError(void*, const char* msg, ...);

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

void InitLibraries();

inline xmlNodePtr AsDocNode(xmlDocPtr doc) { return reinterpret_cast<xmlNodePtr>(doc); }

inline bool IsElementLike(xmlNodePtr n) { return n->type == XML_ELEMENT_NODE || n->type == XML_CDATA_SECTION_NODE; }

inline bool HasElementOrCDataChild(xmlNodePtr n) {
  for (xmlNodePtr c = n->children; c; c = c->next)
    if (IsElementLike(c)) return true;
  return false;
}

// Links a detached node under parent, before `before` (or at the end), without merging texts.
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);

xmlNodePtr NewText(xmlDocPtr doc, StringView text);

// Serializes a document (or node) through a save context into bytes.
std::string SaveWith(xmlDocPtr doc, xmlNodePtr node, const char* encoding, int options);

// A private copy for serializers and transforms, so they cannot change the caller's document.
xmlDocPtr CopyDoc(const TXMLDocument& document);

}  // namespace xml_detail

}  // namespace ql
