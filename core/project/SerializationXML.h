// The object-to-XML writer and reader of the version-8 XML project format: one element per object
// named by its type id, one element per stored property, children nested in the order the object
// gives them; and the in-memory copy of an object tree through that format.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/foundation/XML.h"
#include "core/serialization/Common.h"

namespace ql {

class TEncoding;
class TPropInfo;
class TStream;
enum class TCryptoAlgorithm : int;

// The name of the document element ("quillon").
extern const Char* const kXMLDocumentElement;

// Writes an object tree into a document. One write at a time per writer.
class TXMLWriter final : public ICustomPropertyWriter {
 public:
  TXMLWriter();
  // Writes into `parentElement` of an existing document.
  TXMLWriter(TXMLDocumentPtr document, TXMLNode parentElement);

  const String& GetFileName() const { return FFileName; }
  void SetFileName(const String& fileName) { FFileName = fileName; }
  const TXMLDocumentPtr& GetXMLDocument() const { return FDocument; }
  TXMLNode GetCurrentElement() const { return FCurrentElement; }
  bool GetPrettyFormat() const { return FPrettyFormat; }
  void SetPrettyFormat(bool value) { FPrettyFormat = value; }

  // Writes the object (and its children) into the current element; raises on a class without a
  // type id.
  void WriteObject(ISerializable& object);
  // A new document with the declaration and "quillon", then the object. False for no object or
  // when writing raised (the document keeps what was written; LastError() says why).
  bool WriteRootObject(const ISerializablePtr& object);
  // WriteRootObject with the project's crypto algorithm for secret properties.
  bool WriteProject(const ISerializablePtr& project);

  // The document as bytes in its declared encoding (pretty-formatted first when asked).
  std::string SaveToBytes();
  // Replaces the file whole through the file-system seam; the encoding is the declaration's.
  bool WriteToFile(const String& fileName, const TEncoding* encoding);
  bool WriteToStream(TStream& stream, const TEncoding* encoding);
  String SaveAsXMLString();
  const String& LastError() const { return FLastError; }

  void WriteProperty(const String& name, TCustomPropType type, const String& value) override;

 private:
  void WriteProperties(TObject& object);
  void AddValue(const String& name, const String& text, bool cdata);
  bool Prepare();

  String FFileName;
  TXMLDocumentPtr FDocument;
  TXMLNode FCurrentElement;
  bool FPrettyFormat = false;
  int FIndent = 0;
  TCryptoAlgorithm FCryptoAlgorithm;
  String FLastError;
};

// Reads an object tree from a document. Warnings (values not applied, secrets that did not
// decrypt, kept elements of unknown types) of the last read stay readable. One read at a time.
// A new document filled by `load`, or none with `error` set to the parser's reason and position
// (or the raised error's text). Shared by the readers of the project's XML forms.
TXMLDocumentPtr LoadReaderDocument(const std::function<bool(TXMLDocument&)>& load, String& error);

class TXMLReader {
 public:
  TXMLReader();
  // Reads from the first child of `parentElement`; raises "TXMLReader.Create - AParentElement has
  // zero child nodes!" when it has none.
  TXMLReader(TXMLDocumentPtr document, TXMLNode parentElement);

  const String& GetFileName() const { return FFileName; }
  // The name errors give for a document loaded from a stream.
  void SetFileName(const String& fileName) { FFileName = fileName; }
  const TXMLDocumentPtr& GetXMLDocument() const { return FDocument; }
  TXMLNode GetCurrentElement() const { return FCurrentElement; }
  // The parse error of the last failed load: reason, CR LF, "Line : n", CR LF, "Char : n".
  const String& GetErrorString() const { return FErrorString; }

  bool LoadFile(const String& fileName);
  bool LoadFromStream(TStream& stream);
  bool LoadFromXMLString(StringView text);
  bool LoadFromXMLDoc(TXMLDocumentPtr document);

  // Raises "Invalid project file" when the document element is not "quillon". `root` becomes the
  // root of every object read (the new object itself when empty).
  void Deserialize(const ISerializablePtr& root, ISerializablePtr& object);
  const std::vector<String>& Warnings() const { return FWarnings; }

 private:
  using Lookup = std::unordered_map<String, const TPropInfo*>;
  const Lookup& LookupFor(const TClassInfo& cls);
  void ReadObject(const ISerializablePtr& object, const ISerializablePtr& root, TXMLNode element, int depth);
  void ReadOpaque(const ISerializablePtr& object, const ISerializablePtr& root, TXMLNode element, int depth);
  void ReadChild(const ISerializablePtr& parent, const ISerializablePtr& root, TXMLNode element, const String& name,
                 int depth);
  void ApplyValue(TObject& object, const TPropInfo& prop, String text, TXMLNode element);
  void Warn(TXMLNode element, const String& message);
  bool TakeLoaded(const TXMLDocumentPtr& document);

  String FFileName;
  TXMLDocumentPtr FDocument;
  TXMLNode FCurrentElement;
  ISerializablePtr FRoot;
  ISerializablePtr FProject;
  String FErrorString;
  std::vector<String> FWarnings;
  std::unordered_map<const TClassInfo*, Lookup> FLookups;
};

// A copy of the source tree under a new root, made by writing it and reading it back.
void CopyXMLObject(const ISerializablePtr& source, const ISerializablePtr& newRoot, ISerializablePtr& copy);

// The text of a property element: a first-child CDATA section's data, else the element's text;
// unescaped once.
String XMLPropertyText(TXMLNode element);

// Sets the declared encoding of a new document ("UTF-8" or "UTF-16") and gives it a declaration.
void SetXMLDeclaration(TXMLDocument& document, const String& encodingName);

}  // namespace ql
