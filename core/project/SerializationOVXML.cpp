// The legacy object XML writer and reader.
#include "core/project/SerializationOVXML.h"

#include "base/Format.h"
#include "core/foundation/Crypto.h"
#include "core/reflection/Rtti.h"
#include "core/foundation/Utils.h"
#include "core/project/SerializationXML.h"
#include "core/project/dsl/DSLOpaqueObject.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Turns a tree of serializable objects into nested Object elements and back, with properties as
// elements that carry a name and a type. WriteRootObject starts a document, WriteObject adds an
// object and calls itself for the children, and the Save methods turn the document into bytes or
// text. Reading needs a Load call first; ReadRootObject then finds or creates the top object, and
// ReadData fills it and its children by recursion. Both sides hold their place in FCurrentElement,
// which is put back after a nested object. Child objects of unregistered classes are held as
// opaque objects, so that a later write can put them back.
bool IsPlainWord(StringView text) {
  const size_t lf = text.find(u'\n');
  if (lf != StringView::npos && lf + 1 < text.size()) return false;
  return text.find_first_of(u" \t\r\n") == StringView::npos;
}

// Ends each line with CR LF, the last one too. An empty list gives empty text, while a list with
// one empty line gives CR LF, so WriteProperties can tell the two apart.
String ListText(const TStringList& list) {
  String text;
  for (int i = 0; i < list.Count(); ++i) {
    text += list[i];
    text += u"\r\n";
  }
  return text;
}

String CustomTypeName(TCustomPropType type) {
  switch (type) {
    case ptString: return u"ptString";
    case ptInteger: return u"ptInteger";
    case ptBoolean: return u"ptBoolean";
    case ptDouble: return u"ptDouble";
    case ptDateTime: return u"ptDateTime";
    case ptStrings: return u"ptStrings";
  }
  return String();
}

String FirstChildValue(TXMLNode element) {
  TXMLNode first = element.FirstChild();
  return first ? first.Text() : String();
}

// The data of a first-child CDATA section, else empty.
String FirstChildCData(TXMLNode element) {
  TXMLNode first = element.FirstChild();
  return first && first.NodeType() == TXMLNodeType::CDATASection ? first.Text() : String();
}

// The argument must already be in upper case, since the names are compared as they stand.
bool IsStringTypeName(StringView upper) {
  for (StringView s : {u"STRING", u"UTF8STRING", u"WIDESTRING", u"UNICODESTRING", u"ANSISTRING", u"SHORTSTRING",
                       u"TSTRINGS", u"TVARIABLENAME", u"TSCRIPTPROPERTY"})
    if (upper == s) return true;
  return false;
}

}  // namespace

// Ignores case and the order of the two names. String names stand in for one another, as do the
// three integer names: TStrings into string passes, and so does Int64 into Cardinal. Double into
// Integer fails here, and ReadProperty then needs a registered convertor.
bool OVXMLTypesCompatible(StringView storedType, StringView currentType) {
  const String s = UpperCase(storedType), c = UpperCase(currentType);
  if (s == c) return true;
  if (IsStringTypeName(s) && IsStringTypeName(c)) return true;
  auto pair = [&](StringView a, StringView b) { return (s == a && c == b) || (s == b && c == a); };
  auto integer = [](StringView t) { return t == u"INTEGER" || t == u"CARDINAL" || t == u"INT64"; };
  if (pair(u"BOOLEAN", u"WORDBOOL")) return true;
  if (integer(s) && integer(c)) return true;
  return pair(u"INTEGER", u"TBUILDVARIABLETYPE");
}

// ---- writer ------------------------------------------------------------------------------------

TOVXMLWriter::TOVXMLWriter(bool) : FCryptoAlgorithm(TCryptoAlgorithm::Blowfish) {}

TOVXMLWriter::TOVXMLWriter(TXMLDocumentPtr document, TXMLNode parentElement)
    : FDocument(std::move(document)), FCurrentElement(parentElement), FCryptoAlgorithm(TCryptoAlgorithm::Blowfish) {}

// Has to be called before the write, because WriteProperties encrypts a value at the moment it
// meets it; a document already built does not change.
void TOVXMLWriter::SetEncryptSecrets(bool on, TCryptoAlgorithm algorithm) {
  FEncryptSecrets = on;
  FCryptoAlgorithm = algorithm;
}

bool TOVXMLWriter::WriteRootObject(const ISerializablePtr& object) {
  FLastError.clear();
  // A null object gives false with an empty LastError, as no exception was caught.
  if (!object) return false;
  try {
    FDocument = std::make_shared<TXMLDocument>();
    SetXMLDeclaration(*FDocument, GetFileEncoding());
    FCurrentElement = FDocument->AsNode().AppendChild(FDocument->CreateElement(u"OVXML"));
    WriteObject(*object);
    return true;
  } catch (const std::exception& e) {
    // The document keeps the elements written up to the failure, and the Save methods would still
    // write them, so the caller has to check the result first.
    FLastError = FromUtf8(e.what());
    return false;
  }
}

// Appends one Object element below FCurrentElement and makes it current, so that the properties
// and children written next land inside it. With no document or parent element nothing is written
// and no error is set.
void TOVXMLWriter::WriteObject(ISerializable& object) {
  object.SetObjectStates(TObjectStates{osWriting});
  // Clears the states on the early return below and on an exception too, so the object is not left
  // marked as being written.
  struct ClearStates {
    ISerializable& o;
    ~ClearStates() { o.SetObjectStates(TObjectStates()); }
  } clear{object};
  if (!FDocument || !FCurrentElement) return;
  TObject* impl = object.GetImplementation();
  auto* opaque = dynamic_cast<TDSLOpaqueObject*>(impl);
  TXMLNode element = FDocument->CreateElement(u"Object");
  // Writing can change the source: an object without an id is given a new GUID here, so that the
  // id in the XML and the one in memory agree.
  if (object.GetObjectID().empty()) object.SetObjectID(NewGUIDString());
  // A kept block is named by its type id: no class of ours stands behind it.
  element.SetAttribute(u"Class", opaque ? opaque->TypeId() : impl->ClassName());
  element.SetAttribute(u"XMLID", object.GetObjectID());
  TXMLNode parent = FCurrentElement;
  FCurrentElement = parent.AppendChild(element);
  // Puts the parent element back on leaving. Without it the next sibling would be nested inside
  // this object.
  struct Restore {
    TXMLNode& current;
    TXMLNode parent;
    ~Restore() { current = parent; }
  } restore{FCurrentElement, parent};
  if (opaque) {
    for (const TDSLRawProperty& p : opaque->RawProperties()) {
      // ReadDataInner looks for CDATA when MultiValue is 1, so the flag and the node kind both
      // come from this one test. A script counts as not plain even if it is a single word.
      const bool plain = !p.IsScript && IsPlainWord(p.Value);
      AddProperty(u"Property", plain ? u"0" : u"1", p.Name, p.IsScript ? u"TScriptProperty" : u"string",
                  EscapeForXML(p.Value, true, false), !plain);
    }
  } else {
    WriteProperties(*impl);
    // The object can call back into WriteProperty, which appends to the element that is current
    // now, so this has to happen before the children are written.
    if (auto* custom = dynamic_cast<ICustomPropertyObject*>(impl)) custom->WriteProperties(*this);
  }
  object.GetChildren([this](const ISerializablePtr& child) {
    if (child) WriteObject(*child);
  });
  // Children kept beside a known parent are written after its regular ones, whatever their place
  // was in the file they came from.
  for (const auto& kept : OpaqueChildrenOf(&object)) WriteObject(*kept);
}

// An empty multiValue leaves that attribute out, and empty content gives an element with no child
// node, which ReadProperty takes as empty text. The content must arrive in its final form, already
// escaped where its type calls for it.
void TOVXMLWriter::AddProperty(const String& elementName, StringView multiValue, const String& name, const String& type,
                               const String& content, bool cdata) {
  TXMLNode element = FCurrentElement.AppendChild(FDocument->CreateElement(elementName));
  if (!content.empty())
    element.AppendChild(cdata ? FDocument->CreateCDATASection(content) : FDocument->CreateTextNode(content));
  if (!multiValue.empty()) element.SetAttribute(u"MultiValue", multiValue);
  element.SetAttribute(u"name", name);
  element.SetAttribute(u"type", type);
}

void TOVXMLWriter::WriteProperties(TObject& object) {
  const TRttiCacheItem& info = GetObjectTypeInfo(object);
  for (const TPropInfo* p : info.props) {
    if (!p->IsReadable() || !p->IsWritable()) continue;
    // A forced property is written even when it is not stored or still has its default. Empty
    // strings and empty lists are left out all the same.
    const bool forced = p->IsSerializeIfForced();
    if (!forced && !p->IsStored(object)) continue;
    switch (p->Kind()) {
      case TPropKind::Integer:
      case TPropKind::Int64:
      case TPropKind::Char:
      case TPropKind::Enumeration: {
        if (!forced && p->IsDefaultValue(object)) continue;
        String text = GetPropAsString(object, p);
        if (IsBoolType(p->EnumType())) text = LowerCase(text);
        AddProperty(u"Property", {}, p->Name(), p->TypeName(), EscapeForXML(text, true, false), false);
        break;
      }
      case TPropKind::String:
      case TPropKind::Script: {
        String text = p->GetString(object);
        if (text.empty()) continue;
        // Encryption comes before the plain test below, because the choice between text and CDATA
        // has to fit the text that is stored.
        if (FEncryptSecrets && p->Kind() == TPropKind::String && p->IsEncrypted()) {
          text = p->EncryptionKey().empty()
                     ? TCryptoUtils::EncryptString(FCryptoAlgorithm, text)
                     : TCryptoUtils::EncryptStringWithKey(FCryptoAlgorithm, text, p->EncryptionKey());
        }
        const bool plain = IsPlainWord(text);
        AddProperty(u"Property", plain ? u"0" : u"1", p->Name(), p->TypeName(), EscapeForXML(text, true, false),
                    !plain);
        break;
      }
      case TPropKind::Strings: {
        const TStringList* list = p->GetStrings(object);
        const String text = list ? ListText(*list) : String();
        // List text goes into CDATA without escaping, and ReadProperty takes a TStrings value
        // without unescaping it; the two have to change together.
        if (!text.empty()) AddProperty(u"Property", {}, p->Name(), p->TypeName(), text, true);
        break;
      }
      // These kinds are not compared with a default, so they are written whenever they are stored
      // or forced.
      case TPropKind::Set:
      case TPropKind::Float:
      case TPropKind::DateTime:
      case TPropKind::Variant:
        AddProperty(u"Property", {}, p->Name(), p->TypeName(), EscapeForXML(GetPropAsString(object, p), true, false),
                    false);
        break;
      default: break;
    }
  }
}

// Scalars carry no MultiValue and go out as text nodes. ReadDataInner names the same four types in
// its scalar test, so a new scalar type belongs in both places.
void TOVXMLWriter::WriteProperty(const String& name, TCustomPropType type, const String& value) {
  switch (type) {
    case ptInteger:
    case ptBoolean:
    case ptDouble:
    case ptDateTime:
      AddProperty(u"CustomProperty", {}, name, CustomTypeName(type), EscapeForXML(value, true, false), false);
      break;
    case ptString:
    case ptStrings: {
      const bool plain = IsPlainWord(value) && value.find(u'\n') == String::npos;
      AddProperty(u"CustomProperty", plain ? u"0" : u"1", name, CustomTypeName(type), EscapeForXML(value, true, false),
                  !plain);
      break;
    }
  }
}

bool TOVXMLWriter::Prepare() {
  if (!FDocument) return false;
  if (FPrettyFormat) {
    int indent = 0;
    if (TXMLNode root = FDocument->DocumentElement()) PrettyFormatXML(root, 2, indent);
    // Formatting changes the tree itself, so the flag is dropped to keep a second save from
    // formatting it again. For another document the caller has to set the flag anew.
    FPrettyFormat = false;
  }
  return true;
}

bool TOVXMLWriter::SaveFile(const String& fileName) {
  try {
    if (!Prepare()) return false;
    // The bytes are complete before the file system is called, so a failure while building them
    // does not touch the file. The name is taken over only after the replacement.
    CurrentFileSystem().ReplaceFile(ToUtf8(fileName), FDocument->SaveToBytes());
    FFileName = fileName;
    return true;
  } catch (const std::exception& e) {
    FLastError = FromUtf8(e.what());
    return false;
  }
}

bool TOVXMLWriter::SaveToStream(TStream& stream) {
  try {
    if (!Prepare()) return false;
    const std::string bytes = FDocument->SaveToBytes();
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return true;
  } catch (const std::exception& e) {
    FLastError = FromUtf8(e.what());
    return false;
  }
}

String TOVXMLWriter::SaveAsXMLString() {
  try {
    // An empty string stands for a missing document as well as for a failure, and LastError is not
    // set here.
    return Prepare() ? FDocument->XML() : String();
  } catch (const std::exception&) {
    return String();
  }
}

// ---- reader ------------------------------------------------------------------------------------

TOVXMLReader::TOVXMLReader(TXMLDocumentPtr document, TXMLNode parentElement) : FDocument(std::move(document)) {
  if (!parentElement.HasChildNodes()) throw Exception(u"TOVXMLReader.Create - AParentElement has zero child nodes!");
  FCurrentElement = parentElement.FirstChild();
}

// A failed load leaves the previous document and position in place, with the reason in
// FErrorString. A good one clears the position, which ReadRootObject sets again.
bool TOVXMLReader::TakeLoaded(const TXMLDocumentPtr& document) {
  if (!document) return false;
  FErrorString.clear();
  FDocument = document;
  FCurrentElement = TXMLNode();
  return true;
}

bool TOVXMLReader::LoadFile(const String& fileName) {
  FFileName = fileName;
  return TakeLoaded(LoadReaderDocument([&](TXMLDocument& d) { return d.Load(fileName); }, FErrorString));
}

bool TOVXMLReader::LoadFromStream(TStream& stream) {
  return TakeLoaded(LoadReaderDocument(
      [&](TXMLDocument& d) {
        // The load starts at the beginning of the stream, wherever the caller left the position.
        stream.SetPosition(0);
        return XMLLoadFromStream(d, stream);
      },
      FErrorString));
}

bool TOVXMLReader::LoadFromXMLString(StringView text) {
  return TakeLoaded(LoadReaderDocument([&](TXMLDocument& d) { return d.LoadXML(text); }, FErrorString));
}

bool TOVXMLReader::LoadFromXMLDoc(TXMLDocumentPtr document) {
  FDocument = std::move(document);
  FCurrentElement = TXMLNode();
  return true;
}

// Returns null for an unregistered class, unless the handler sets raise and so turns the case into
// an exception. ReadChildObject answers null by keeping the object; ReadRootObject gives up with
// an empty result.
ISerializablePtr TOVXMLReader::Create(const String& className, const ISerializablePtr& parent) {
  if (const TClassInfo* cls = TSerializationRegistry::FindClassByClassName(className)) {
    auto created = TSerializableObject::NewInstance(*cls, parent, className);
    return created ? created->AsSerializable() : nullptr;
  }
  if (const auto& handler = GetClassNotFoundProc()) {
    bool raise = false;
    handler(className, raise);
    if (raise) throw ESerializableClassNotFound(className, u"class : " + className + u" not registered");
  }
  return nullptr;
}

// Passes over white space and comments and reads the first element below the document element, no
// later ones. The result stays empty without a document or such an element, for an unregistered
// class, or when the element does not match the existing object.
void TOVXMLReader::ReadRootObject(const ISerializablePtr& existing, const ISerializablePtr& root,
                                  ISerializablePtr& object) {
  object.reset();
  FWarnings.clear();
  if (!FDocument) return;
  TXMLNode top = FDocument->DocumentElement();
  TXMLNode element = top ? top.FirstChild() : TXMLNode();
  while (element && element.NodeType() != TXMLNodeType::Element) element = element.NextSibling();
  if (!element) return;
  const String className = element.GetAttribute(u"Class");
  if (existing) {
    if (element.NodeName() != u"Object" || className != existing->GetImplementation()->ClassName()) return;
    object = existing;
  } else {
    object = Create(className, nullptr);
    if (!object) return;
    if (element.NodeName() != u"Object") {
      FRoot = object;
      return;
    }
  }
  // The root is set before ReadData, which applies values and calls Loaded, so both already find
  // it in place.
  object->SetRootObject(root ? root : object);
  FCurrentElement = element;
  ReadData(object, root ? root : object, element);
  FRoot = object;
}

// Until a root has been read this is ReadRootObject. Afterwards it reads the first element below
// FCurrentElement, provided that it is an Object. FCurrentElement does not move on, so a second
// call from the same place reads the same element.
void TOVXMLReader::ReadObject(const ISerializablePtr& existing, const ISerializablePtr& root,
                              ISerializablePtr& object) {
  if (!FRoot) return ReadRootObject(existing, root, object);
  object.reset();
  if (!FCurrentElement) return;
  TXMLNode element = FCurrentElement.FirstChild();
  while (element && element.NodeType() != TXMLNodeType::Element) element = element.NextSibling();
  if (!element || element.NodeName() != u"Object") return;
  const String className = element.GetAttribute(u"Class");
  if (existing) {
    if (className != existing->GetImplementation()->ClassName()) {
      Create(className, nullptr);  // the class-not-found handler decides
      return;
    }
    object = existing;
  } else {
    object = Create(className, nullptr);
    if (!object) return;
  }
  object->SetRootObject(root);
  ReadData(object, root, element);
}

// Loaded runs last, when properties, children and id are in place but the reading state is still
// on. Through the recursion, children finish their Loaded before their parent does.
void TOVXMLReader::ReadData(const ISerializablePtr& object, const ISerializablePtr& root, TXMLNode element) {
  object->SetObjectStates(TObjectStates{osReading});
  struct Done {
    ISerializable& o;
    ~Done() { o.SetObjectStates(TObjectStates()); }
  } done{*object};
  ReadDataInner(object, root, element);
  if (element.HasAttribute(u"XMLID")) object->SetObjectID(element.GetAttribute(u"XMLID"));
  object->Loaded();
}

// The stored name goes through the object's renaming first, so that a property can still be found
// under an old name. If the property is unknown or not writable, or the type neither fits nor
// converts, the object stays as it is and no warning is added.
void TOVXMLReader::ReadProperty(TObject& object, TXMLNode element) {
  ISerializable* serializable = dynamic_cast<ISerializable*>(&object);
  String name = element.GetAttribute(u"name");
  if (serializable) name = serializable->GetRenamedProperty(name);
  const String storedType = element.GetAttribute(u"type");
  const TPropInfo* prop = object.ClassInfo().FindProperty(name);
  if (!prop || !prop->IsWritable()) return;
  TTypeConversionFunc convert;
  if (!OVXMLTypesCompatible(storedType, prop->TypeName())) {
    convert = TSerializationRegistry::GetTypeConvertor(storedType, prop->TypeName());
    if (!convert) return;
  }
  const String type = convert ? prop->TypeName() : storedType;
  String text;
  // The type name decides where the text is: string follows the MultiValue flag, TStrings is raw
  // CDATA, the others use the first child's text unescaped. An element with no child gives empty
  // text, which is still applied.
  if (!element.HasChildNodes()) {
    text.clear();
  } else if (SameText(type, u"TVariableName")) {
    text = UnEscapeForXML(FirstChildValue(element));
  } else if (SameText(type, u"String")) {
    text = UnEscapeForXML(element.GetAttribute(u"MultiValue") == u"1" ? FirstChildCData(element)
                                                                      : FirstChildValue(element));
  } else if (SameText(type, u"TStrings")) {
    text = FirstChildCData(element);
  } else {
    text = UnEscapeForXML(FirstChildValue(element));
    if (prop->Kind() == TPropKind::Enumeration && prop->EnumType())
      text = TSerializationRegistry::GetEnumValueAlias(*prop->EnumType(), text);
  }
  if (convert) text = convert(text);
  try {
    SetPropAsString(object, prop, text);
  } catch (const std::exception& e) {
    // A value that the property refuses becomes a warning, so the rest of the tree goes on
    // loading.
    FWarnings.push_back(Format(u"The value of \"%s\" could not be applied: %s", name, FromUtf8(e.what())));
  }
}

// Works in document order and tells the three element kinds apart by exact name; elements with
// other names are passed over.
void TOVXMLReader::ReadDataInner(const ISerializablePtr& object, const ISerializablePtr& root, TXMLNode element) {
  TObject* impl = object->GetImplementation();
  auto* opaque = dynamic_cast<TDSLOpaqueObject*>(impl);
  auto* custom = opaque ? nullptr : dynamic_cast<ICustomPropertyObject*>(impl);
  for (TXMLNode child = element.FirstChild(); child; child = child.NextSibling()) {
    if (child.NodeType() != TXMLNodeType::Element) continue;
    const String kind = child.NodeName();
    if (kind == u"Property") {
      if (opaque) {
        const bool script = child.GetAttribute(u"type") == u"TScriptProperty";
        const String text = child.GetAttribute(u"MultiValue") == u"1" ? FirstChildCData(child) : FirstChildValue(child);
        opaque->AddRawProperty({child.GetAttribute(u"name"), UnEscapeForXML(text), script});
      } else {
        ReadProperty(*impl, child);
      }
    } else if (kind == u"CustomProperty") {
      if (!custom) continue;
      const String type = child.GetAttribute(u"type");
      const bool scalar = type == u"ptInteger" || type == u"ptBoolean" || type == u"ptDouble" || type == u"ptDateTime";
      const String text =
          !scalar && child.GetAttribute(u"MultiValue") == u"1" ? FirstChildCData(child) : FirstChildValue(child);
      custom->UpdateProperty(child.GetAttribute(u"name"), UnEscapeForXML(text));
    } else if (kind == u"Object") {
      ReadChildObject(object, root, child);
    }
  }
}

void TOVXMLReader::ReadChildObject(const ISerializablePtr& parent, const ISerializablePtr& root, TXMLNode element) {
  const String className = element.GetAttribute(u"Class");
  ISerializablePtr child = Create(className, parent);
  std::shared_ptr<TDSLOpaqueObject> kept;
  if (!child) {
    // Kept under its class name, so that saving writes it back instead of losing it.
    kept = std::make_shared<TDSLOpaqueObject>(className);
    kept->CreateEx(parent, String());
    child = kept->AsSerializable();
    FWarnings.push_back(Format(u"Unknown object class \"%s\": the object is kept as it is", className));
  }
  child->SetRootObject(root);
  // ReadObject looks below FCurrentElement, so the field points to the child while that is being
  // read and goes back to the parent's place afterwards.
  TXMLNode saved = FCurrentElement;
  FCurrentElement = element;
  ReadData(child, root, element);
  FCurrentElement = saved;
  // The child joins its parent only now, when it is filled and its Loaded has run. A kept child of
  // a known parent is attached from outside, for WriteObject to fetch through OpaqueChildrenOf; an
  // opaque parent takes it as a regular child.
  if (!kept) {
    parent->AddChildObject(child);
  } else if (auto* keeper = dynamic_cast<TDSLOpaqueObject*>(parent->GetImplementation())) {
    keeper->AddChildObject(child);
  } else {
    AttachOpaqueChild(parent, kept);
  }
}

// Goes through the whole XML text, so a property that the writer leaves out has the value a new
// object starts with. The copy stays empty if the class of the source is not registered and the
// handler does not raise.
void CopyOVXMLObject(const ISerializablePtr& source, const ISerializablePtr& newRoot, ISerializablePtr& copy) {
  copy.reset();
  TOVXMLWriter writer;
  if (!writer.WriteRootObject(source)) throw Exception(writer.LastError());
  TOVXMLReader reader;
  if (!reader.LoadFromXMLString(writer.SaveAsXMLString())) throw Exception(reader.GetErrorString());
  reader.ReadRootObject(nullptr, newRoot, copy);
}

}  // namespace ql
