// XML helpers: text escaping, a thin document wrapper over libxml2, indented writing, XPath
// namespaces and XSLT transforms into a file.
//
// Parsing never loads external entities or DTDs and never reaches the network; libxml2's default
// limits against entity expansion stay in force. Style sheets run without the right to write files
// (other than the transform's own output), create folders or use the network.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"

struct _xmlDoc;
struct _xmlNode;
struct _xsltStylesheet;

namespace ql {

class TStream;

// Misuse of the document wrapper, an invalid XPath or namespace text, an unknown encoding.
QL_DECLARE_EXCEPTION(EXMLError, Exception);

// What a failed load reports: libxml2's message, the line and column, and the offending line.
struct TXMLParseError {
  int ErrorCode = 0;  // libxml2's error number; 0 when the load succeeded
  String Reason;
  String SrcText;
  int Line = 0;
  int LinePos = 0;
};

// Malformed XML met by a routine that raises instead of answering false.
class EXMLParseError : public EXMLError {
 public:
  explicit EXMLParseError(const TXMLParseError& error);
  const char* ClassName() const override { return "EXMLParseError"; }
  const TXMLParseError& Error() const { return error_; }

 private:
  TXMLParseError error_;
};

enum class TXMLNodeType {
  Element = 1,
  Attribute = 2,
  Text = 3,
  CDATASection = 4,
  EntityReference = 5,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
  Other = 0,
};

class TXMLDocument;

// A handle to a node of a TXMLDocument. It owns nothing: it stays valid while its document lives
// and the node is part of it. Not thread-safe; a document and its nodes belong to one thread at
// a time.
class TXMLNode {
 public:
  TXMLNode() = default;
  explicit TXMLNode(_xmlNode* node) : node_(node) {}

  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const TXMLNode& other) const { return node_ == other.node_; }
  _xmlNode* Handle() const { return node_; }

  TXMLNodeType NodeType() const;
  // Qualified name for elements and attributes; "#text", "#cdata-section", "#comment",
  // "#document" otherwise, and the target for processing instructions.
  String NodeName() const;
  // The text content of the node and everything below it.
  String Text() const;
  // Replaces the content by one literal text (no markup is interpreted).
  void SetText(StringView text);
  // The node as XML text.
  String XML() const;

  TXMLNode ParentNode() const;
  TXMLNode FirstChild() const;
  TXMLNode LastChild() const;
  TXMLNode NextSibling() const;
  TXMLNode PreviousSibling() const;
  bool HasChildNodes() const;
  std::vector<TXMLNode> ChildNodes() const;

  // Attributes of an element, matched by qualified name.
  bool HasAttribute(StringView name) const;
  String GetAttribute(StringView name) const;
  void SetAttribute(StringView name, StringView value);
  std::vector<TXMLNode> Attributes() const;

  // Tree changes; both nodes must belong to the same document. Text nodes are never merged.
  TXMLNode AppendChild(TXMLNode child);
  TXMLNode InsertBefore(TXMLNode child, TXMLNode reference);  // reference empty: append
  // Unlinks and frees the child; handles to it become invalid.
  void RemoveChild(TXMLNode child);

  // XPath 1.0 from this node, with the prefixes of the document's selection namespaces.
  std::vector<TXMLNode> SelectNodes(StringView xpath) const;
  TXMLNode SelectSingleNode(StringView xpath) const;

  // The wrapper that owns this node's document, or nullptr for a foreign tree.
  TXMLDocument* OwnerDocument() const;

 private:
  _xmlNode* node_ = nullptr;
};

// One XML document, standing in for the platform's DOM document. Loading answers false and leaves
// the reason in ParseError(); Parse raises EXMLParseError instead. Not thread-safe: one thread at a
// time per document; distinct documents may be used on distinct threads.
class TXMLDocument {
 public:
  TXMLDocument();
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  // A new document holding the text; raises EXMLParseError when it is not well-formed.
  static std::shared_ptr<TXMLDocument> Parse(StringView text);

  bool LoadXML(StringView text);
  // Bytes in any encoding their declaration or byte-order mark names (UTF-8 by default).
  bool LoadBytes(std::string_view bytes, const String& baseURL = String());
  bool Load(const String& fileName);
  const TXMLParseError& ParseError() const { return parseError_; }

  TXMLNode AsNode() const;
  TXMLNode DocumentElement() const;
  TXMLNode CreateElement(StringView name);
  TXMLNode CreateTextNode(StringView text);
  TXMLNode CreateCDATASection(StringView text);
  TXMLNode CreateComment(StringView text);

  // Whether the text starts with an XML declaration; loaded documents keep what they had.
  bool HasDeclaration() const { return hasDeclaration_; }
  void SetDeclaration(bool on) { hasDeclaration_ = on; }

  // The document as text (the declaration, when there is one, names no encoding).
  String XML() const;
  // The document as bytes in the declaration's encoding (UTF-8 by default).
  std::string SaveToBytes() const;
  void Save(const String& fileName) const;

  // Prefix bindings for XPath, written as declarations: xmlns:a="uri" xmlns:b='uri2'.
  // A default declaration (xmlns="...") is accepted and ignored: XPath 1.0 cannot use it.
  void SetSelectionNamespaces(StringView declarations);
  const String& SelectionNamespaces() const { return selectionNamespacesText_; }
  const std::vector<std::pair<std::string, std::string>>& SelectionNamespaceList() const {
    return selectionNamespaces_;
  }

  _xmlDoc* Handle() const { return doc_; }

 private:
  friend class TXMLNode;
  void Reset(_xmlDoc* doc);
  _xmlNode* Adopt(_xmlNode* node);

  _xmlDoc* doc_ = nullptr;
  // Created nodes wait under this unlinked element until they are inserted, so that the document
  // frees the ones never inserted.
  _xmlNode* detached_ = nullptr;
  bool hasDeclaration_ = false;
  TXMLParseError parseError_;
  String selectionNamespacesText_;
  std::vector<std::pair<std::string, std::string>> selectionNamespaces_;  // prefix, URI (UTF-8)
};

using TXMLDocumentPtr = std::shared_ptr<TXMLDocument>;

// Top-level style sheet parameters, name and value, in the order they were added.
using TXSLParameters = std::vector<std::pair<String, String>>;

// A compiled XSLT style sheet. Not thread-safe: one transform at a time.
class TXSLTemplate {
 public:
  TXSLTemplate() = default;
  ~TXSLTemplate();
  TXSLTemplate(const TXSLTemplate&) = delete;
  TXSLTemplate& operator=(const TXSLTemplate&) = delete;

  // Compiles a copy of the document; raises EXMLError with libxslt's message when it is no style
  // sheet. Imports and includes resolve against the document's file name.
  void SetStylesheet(const TXMLDocument& stylesheet);
  // Transforms a copy of the input into outFile, which is removed first and written whole once the
  // transform has succeeded.
  // Answers false with libxslt's or the system's message (possibly empty) when it fails.
  bool TransformToFile(const TXMLDocument& input, const String& outFile, String& message) const;
  // The same with top-level parameters. Each value reaches the style sheet as a string, exactly as
  // given: it is never evaluated as an XPath expression, so quotes and brackets in it are plain
  // characters. A later parameter of the same name replaces an earlier one; an empty name, or one
  // that is no XML name, is skipped.
  bool TransformToFile(const TXMLDocument& input, const String& outFile, const TXSLParameters& parameters,
                       String& message) const;

 private:
  _xsltStylesheet* style_ = nullptr;
};

using TXSLTemplatePtr = std::shared_ptr<TXSLTemplate>;

// Escapes text for element content or, with escapeQuotes, for attribute values; in CDATA mode only
// "]]>" is defused. Characters XML cannot carry become spaces first.
String EscapeForXML(StringView text, bool escapeQuotes, bool forCData);
// Removes one level of the escaping above; line ends come out as CR LF.
String UnEscapeForXML(StringView text);
// Replaces every character XML 1.0 does not allow by a space; the length stays.
String StripInvalidXML(StringView text);

// A new empty document using XPath for selections. libxml2 is always there, so the flag never
// makes a difference; it is kept for callers that pass it.
TXMLDocumentPtr NewXMLDocument(bool failWhenUnavailable);
TXSLTemplatePtr NewXSLTemplate();
// A new document holding only the declaration of version 1.0 and encoding UTF-8.
TXMLDocumentPtr GetEmptyXMLDoc();

bool XMLHasAttribute(TXMLNode element, StringView name);
// Loads from the stream's position to its end; answers whether it parsed.
bool XMLLoadFromStream(TXMLDocument& document, TStream& stream);
void XMLSaveToStream(const TXMLDocument& document, TStream& stream);

// Puts line breaks and indentation (CR LF and spaces) into the tree below the node, in place.
void PrettyFormatXML(TXMLNode node, int indentStep, int& indent);

// The namespace declarations of the root element, the default one bound to defaultPrefix, each
// followed by a space; ready for SetSelectionNamespaces.
String GetNamespacesFromDocumentRootNode(const TXMLDocument* document, StringView defaultPrefix);

// Transforms the document with the style sheet file into outFile. Answers whether outFile exists
// afterwards; any failure answers false with its description in error.
bool TransformXMLtoHTML(const String& outFile, const String& xslFile, const TXMLDocument* document, String& error);

// Writes documents as indented text with an XML declaration that says standalone="yes".
class TXMLHelper {
 public:
  // An empty encoding name writes UTF-16 (little-endian).
  static void WriteDocumentToStream(const TXMLDocument* document, TStream* stream, const String& encodingName,
                                    bool writeBOM);
  static String WriteDocumentToString(const TXMLDocument* document);
  // The bytes WriteDocumentToStream writes.
  static std::string WriteDocumentToBytes(const TXMLDocument* document, const String& encodingName, bool writeBOM);
};

}  // namespace ql
