// The legacy object XML layout ("OVXML"): objects named by their implementation class, every
// property with its type name. Older projects were stored in it; it is still written as an export
// and used to copy object trees in memory.
#pragma once

#include <memory>
#include <string>

#include "core/foundation/XML.h"
#include "core/serialization/Common.h"

namespace ql {

class TPropInfo;
class TStream;
enum class TCryptoAlgorithm : int;

// Writes object trees as "Object" elements. One write at a time per writer.
class TOVXMLWriter final : public ICustomPropertyWriter {
 public:
  // The flag has no effect on what is written (older callers pass it).
  explicit TOVXMLWriter(bool flag = false);
  TOVXMLWriter(TXMLDocumentPtr document, TXMLNode parentElement);

  const String& GetFileName() const { return FFileName; }
  void SetFileName(const String& fileName) { FFileName = fileName; }
  const TXMLDocumentPtr& GetXMLDocument() const { return FDocument; }
  TXMLNode GetCurrentElement() const { return FCurrentElement; }
  bool GetPrettyFormat() const { return FPrettyFormat; }
  void SetPrettyFormat(bool value) { FPrettyFormat = value; }
  // Secret properties are written encrypted with this algorithm (files); without it they are
  // written as the property gives them (in-memory copies).
  void SetEncryptSecrets(bool on, TCryptoAlgorithm algorithm);

  void WriteObject(ISerializable& object);
  bool WriteRootObject(const ISerializablePtr& object);
  // Replaces the file whole through the file-system seam.
  bool SaveFile(const String& fileName);
  bool SaveToStream(TStream& stream);
  String SaveAsXMLString();
  const String& LastError() const { return FLastError; }

  void WriteProperty(const String& name, TCustomPropType type, const String& value) override;

 private:
  void WriteProperties(TObject& object);
  void AddProperty(const String& elementName, StringView multiValue, const String& name, const String& type,
                   const String& content, bool cdata);
  bool Prepare();

  String FFileName;
  TXMLDocumentPtr FDocument;
  TXMLNode FCurrentElement;
  bool FPrettyFormat = false;
  bool FEncryptSecrets = false;
  TCryptoAlgorithm FCryptoAlgorithm;
  String FLastError;
};

// Reads object trees written by TOVXMLWriter (and older files of the same layout).
class TOVXMLReader {
 public:
  TOVXMLReader() = default;
  // Raises "TOVXMLReader.Create - AParentElement has zero child nodes!" for an empty element.
  TOVXMLReader(TXMLDocumentPtr document, TXMLNode parentElement);

  const String& GetFileName() const { return FFileName; }
  const TXMLDocumentPtr& GetXMLDocument() const { return FDocument; }
  TXMLNode GetCurrentElement() const { return FCurrentElement; }
  const String& GetErrorString() const { return FErrorString; }

  bool LoadFile(const String& fileName);
  bool LoadFromStream(TStream& stream);
  bool LoadFromXMLString(StringView text);
  bool LoadFromXMLDoc(TXMLDocumentPtr document);

  // `existing`: an object to read into (its class must match); `root`: the root of what is read.
  void ReadRootObject(const ISerializablePtr& existing, const ISerializablePtr& root, ISerializablePtr& object);
  void ReadObject(const ISerializablePtr& existing, const ISerializablePtr& root, ISerializablePtr& object);
  const std::vector<String>& Warnings() const { return FWarnings; }

 private:
  void ReadData(const ISerializablePtr& object, const ISerializablePtr& root, TXMLNode element);
  void ReadDataInner(const ISerializablePtr& object, const ISerializablePtr& root, TXMLNode element);
  void ReadChildObject(const ISerializablePtr& parent, const ISerializablePtr& root, TXMLNode element);
  void ReadProperty(TObject& object, TXMLNode element);
  ISerializablePtr Create(const String& className, const ISerializablePtr& parent);
  bool TakeLoaded(const TXMLDocumentPtr& document);

  String FFileName;
  TXMLDocumentPtr FDocument;
  TXMLNode FCurrentElement;
  ISerializablePtr FRoot;
  String FErrorString;
  std::vector<String> FWarnings;
};

// A new tree of the same classes, object ids and values under a new root.
void CopyOVXMLObject(const ISerializablePtr& source, const ISerializablePtr& newRoot, ISerializablePtr& copy);

// Whether a value stored under type name `storedType` reads into a property of `currentType`.
bool OVXMLTypesCompatible(StringView storedType, StringView currentType);

}  // namespace ql
