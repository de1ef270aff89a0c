// The XML object writer and reader.
#include "core/project/SerializationXML.h"

#include <libxml/tree.h>

#include <cstdio>

#include "base/Format.h"
#include "core/foundation/Crypto.h"
#include "core/foundation/XML.Lazy.h"
#include "core/reflection/Rtti.h"
#include "core/project/dsl/DSLOpaqueObject.h"
#include "core/project/dsl/DSLWriter.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Stores an object tree as XML in which the element name alone tells the type or the property.
// TXMLWriter walks the tree from WriteProject or WriteRootObject, encrypting marked strings on the
// way, and the WriteTo methods save the finished document. TXMLReader needs a loaded document;
// Deserialize checks the document element and creates the first object, and ReadObject then sorts
// the elements inside into custom properties, declared properties and child objects. Unmatched
// elements are dropped or kept as opaque objects, and trouble with single values is gathered as
// warnings.
const Char* const kXMLDocumentElement = u"quillon";

namespace {

void XmlPrintLine(const String& message) {
  const std::string line = ToUtf8(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Tests the first line feed only. In a text of a, LF, b it is at index 1 of 3 and gives true; in
// a, b, LF it is at index 2 of 3 and gives false, so a closing line feed alone does not count.
bool HoldsLineFeedBeforeLast(StringView text) {
  const size_t lf = text.find(u'\n');
  return lf != StringView::npos && lf + 1 < text.size();
}

bool HoldsWhiteSpace(StringView text) { return text.find_first_of(u" \t\r\n") != StringView::npos; }

String XmlListText(const TStringList& list) {
  String text;
  for (int i = 0; i < list.Count(); ++i) {
    text += list[i];
    text += u"\r\n";
  }
  return text;
}

// Text, CDATA and comments do not count. For an unknown name this is how the reader tells an
// object from a plain value.
bool HasElementChild(TXMLNode node) {
  for (TXMLNode c = node.FirstChild(); c; c = c.NextSibling())
    if (c.NodeType() == TXMLNodeType::Element) return true;
  return false;
}

// Brings its own leading space, so that the message in Deserialize reads well with and without a
// file name.
String ProjectOf(const String& fileName) { return fileName.empty() ? String() : u" \"" + fileName + u"\""; }

}  // namespace

// The libxml2 document owns its encoding name, so the old one is released with xmlFree and the new
// one is a copy made by xmlStrdup. The comparison is exact: a name other than UTF-8 in just that
// spelling selects UTF-16.
void SetXMLDeclaration(TXMLDocument& document, const String& encodingName) {
  xmlDocPtr doc = document.Handle();
  if (doc->encoding) xmlFree(const_cast<xmlChar*>(doc->encoding));
  doc->encoding = xmlStrdup(BAD_CAST(encodingName == u"UTF-8" ? "UTF-8" : "UTF-16"));
  document.SetDeclaration(true);
}

// If the first child is CDATA, only that section counts; otherwise the text of the whole element
// does.
String XMLPropertyText(TXMLNode element) {
  TXMLNode first = element.FirstChild();
  if (!first) return String();
  if (first.NodeType() == TXMLNodeType::CDATASection) return UnEscapeForXML(first.Text());
  return UnEscapeForXML(element.Text());
}

// ---- writer ------------------------------------------------------------------------------------

TXMLWriter::TXMLWriter() : FCryptoAlgorithm(TCryptoAlgorithm::Blowfish) {}

TXMLWriter::TXMLWriter(TXMLDocumentPtr document, TXMLNode parentElement)
    : FDocument(std::move(document)), FCurrentElement(parentElement), FCryptoAlgorithm(TCryptoAlgorithm::Blowfish) {}

// The algorithm has to be known before the first property is written, since WriteProperties
// encrypts as it goes. A direct call of WriteRootObject uses the algorithm set earlier, which is
// Blowfish on a new writer.
bool TXMLWriter::WriteProject(const ISerializablePtr& project) {
  if (project) FCryptoAlgorithm = ProjectCryptoAlgorithm(*project);
  return WriteRootObject(project);
}

// Begins a new document on each call. A null object returns false before that, with LastError
// empty and the earlier document still in the writer.
bool TXMLWriter::WriteRootObject(const ISerializablePtr& object) {
  FLastError.clear();
  if (!object) return false;
  FDocument = std::make_shared<TXMLDocument>();
  SetXMLDeclaration(*FDocument, GetFileEncoding());
  FCurrentElement = FDocument->AsNode().AppendChild(FDocument->CreateElement(kXMLDocumentElement));
  try {
    WriteObject(*object);
    return true;
  } catch (const std::exception& e) {
    // The partly written tree stays in FDocument and could still be saved, so the caller has to
    // check the result first.
    FLastError = FromUtf8(e.what());
    return false;
  }
}

void TXMLWriter::WriteObject(ISerializable& object) {
  object.SetObjectStates(TObjectStates{osWriting});
  // Covers the early return and exceptions as well, so that the writing state does not outlast the
  // call.
  struct ClearStates {
    ISerializable& o;
    ~ClearStates() { o.SetObjectStates(TObjectStates()); }
  } clear{object};
  if (!FDocument || !FCurrentElement) return;
  TObject* impl = object.GetImplementation();
  const String typeName = GetSerializeName(*impl);
  // The element name is the only record of the type, so an object without one could not be read
  // back. The exception ends the whole write, and WriteRootObject turns it into LastError.
  if (typeName.empty()) throw Exception(u"No SerializeName for " + impl->ClassName());
  TXMLNode parent = FCurrentElement;
  FCurrentElement = parent.AppendChild(FDocument->CreateElement(typeName));
  // Makes the parent current again on leaving, so that siblings end up next to each other and not
  // inside one another.
  struct Restore {
    TXMLNode& current;
    TXMLNode parent;
    ~Restore() { current = parent; }
  } restore{FCurrentElement, parent};
  if (auto* opaque = dynamic_cast<TDSLOpaqueObject*>(impl)) {
    // Kept as read: scripts as CDATA, values as text, so that the kind survives a reload.
    for (const TDSLRawProperty& p : opaque->RawProperties())
      if (p.IsScript || !p.Value.empty()) AddValue(p.Name, p.Value, p.IsScript);
  } else {
    WriteProperties(*impl);
    if (auto* custom = dynamic_cast<ICustomPropertyObject*>(impl)) custom->WriteProperties(*this);
  }
  object.GetChildren([this](const ISerializablePtr& child) {
    if (child) WriteObject(*child);
  });
  // Kept children of a known object follow its regular ones, whatever their order was when they
  // were read.
  for (const auto& kept : OpaqueChildrenOf(&object)) WriteObject(*kept);
}

// Empty text still gives an element, only without a child node. Text is escaped inside CDATA too,
// because XMLPropertyText unescapes both forms.
void TXMLWriter::AddValue(const String& name, const String& text, bool cdata) {
  TXMLNode element = FCurrentElement.AppendChild(FDocument->CreateElement(name));
  const String escaped = EscapeForXML(text, true, false);
  if (escaped.empty()) return;
  element.AppendChild(cdata ? FDocument->CreateCDATASection(escaped) : FDocument->CreateTextNode(escaped));
}

void TXMLWriter::WriteProperties(TObject& object) {
  const TRttiCacheItem& info = GetObjectTypeInfo(object);
  for (const TPropInfo* p : info.props) {
    if (!p->IsReadable() || !p->IsWritable()) continue;
    // Forced properties are left out of this layout even when they are stored; the OVXML writer is
    // the one that includes them.
    if (!p->IsStored(object) || p->IsSerializeIfForced()) continue;
    // LookupFor in the reader has its keys in lower case, and the names written here follow the
    // same rule.
    const String name = LowerCase(p->Name());
    switch (p->Kind()) {
      case TPropKind::Integer:
      case TPropKind::Int64:
      case TPropKind::Char:
      case TPropKind::Enumeration: {
        // A value left out here comes back as whatever a new object starts with, so the declared
        // default has to agree with that starting value.
        if (p->IsDefaultValue(object)) continue;
        String text = GetPropAsString(object, p);
        if (IsBoolType(p->EnumType())) text = LowerCase(text);
        AddValue(name, text, false);
        break;
      }
      case TPropKind::Set:
      case TPropKind::Float:
      case TPropKind::DateTime: AddValue(name, GetPropAsString(object, p), false); break;
      case TPropKind::String:
      case TPropKind::Script: {
        String text = p->GetString(object);
        if (text.empty()) continue;
        // Encrypted first, so that the CDATA test below sees the text that is stored. The choice
        // between the property's own key and none must match the one in ApplyValue.
        if (p->Kind() == TPropKind::String && p->IsEncrypted()) {
          text = p->EncryptionKey().empty()
                     ? TCryptoUtils::EncryptString(FCryptoAlgorithm, text)
                     : TCryptoUtils::EncryptStringWithKey(FCryptoAlgorithm, text, p->EncryptionKey());
        }
        // A script goes into CDATA even as a single word, because ReadOpaque knows scripts by that
        // form. Other strings do so only with white space: ab stays a text node, a b becomes
        // CDATA.
        const bool cdata = p->Kind() == TPropKind::Script || HoldsLineFeedBeforeLast(text) || HoldsWhiteSpace(text);
        AddValue(name, text, cdata);
        break;
      }
      case TPropKind::Strings: {
        const TStringList* list = p->GetStrings(object);
        const String text = list ? XmlListText(*list) : String();
        if (!text.empty()) AddValue(name, text, true);
        break;
      }
      default: break;  // variants, objects and interfaces are not stored
    }
  }
}

// The prefix keeps custom names apart from declared properties, and ReadObject cuts it off again:
// Color is stored as as.color. An empty value is left out for ptString only; other types still
// give an element.
void TXMLWriter::WriteProperty(const String& name, TCustomPropType type, const String& value) {
  if (value.empty() && type == ptString) return;
  AddValue(u"as." + LowerCase(name), value, HoldsLineFeedBeforeLast(value));
}

bool TXMLWriter::Prepare() {
  if (!FDocument) return false;
  if (FPrettyFormat) {
    int indent = 0;
    if (TXMLNode root = FDocument->DocumentElement()) PrettyFormatXML(root, 2, indent);
    FPrettyFormat = false;  // formatting twice would indent the indentation
  }
  return true;
}

// Gives empty bytes without a document. Both WriteTo methods therefore test FDocument first;
// WriteToFile would otherwise replace the file with nothing.
std::string TXMLWriter::SaveToBytes() {
  if (!Prepare()) return std::string();
  return FDocument->SaveToBytes();
}

bool TXMLWriter::WriteToFile(const String& fileName, const TEncoding*) {
  try {
    if (!FDocument) return false;
    CurrentFileSystem().ReplaceFile(ToUtf8(fileName), SaveToBytes());
    // Reached only after the file was replaced, so a failed save leaves the earlier name.
    FFileName = fileName;
    return true;
  } catch (const std::exception& e) {
    FLastError = FromUtf8(e.what());
    return false;
  }
}

bool TXMLWriter::WriteToStream(TStream& stream, const TEncoding*) {
  try {
    if (!FDocument) return false;
    const std::string bytes = SaveToBytes();
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return true;
  } catch (const std::exception& e) {
    FLastError = FromUtf8(e.what());
    return false;
  }
}

String TXMLWriter::SaveAsXMLString() {
  try {
    return Prepare() ? FDocument->XML() : String();
  } catch (const std::exception&) {
    return String();
  }
}

// ---- reader ------------------------------------------------------------------------------------

TXMLReader::TXMLReader() = default;

TXMLReader::TXMLReader(TXMLDocumentPtr document, TXMLNode parentElement) : FDocument(std::move(document)) {
  if (!parentElement.HasChildNodes()) throw Exception(u"TXMLReader.Create - AParentElement has zero child nodes!");
  FCurrentElement = parentElement.FirstChild();
}

// Runs the given load on a new document and turns both ways to fail, a false result and an
// exception, into a null pointer with the reason in error. On success error is left alone, and
// TakeLoaded clears it.
TXMLDocumentPtr LoadReaderDocument(const std::function<bool(TXMLDocument&)>& load, String& error) {
  auto document = std::make_shared<TXMLDocument>();
  try {
    if (load(*document)) return document;
    const TXMLParseError& e = document->ParseError();
    error = e.Reason + u"\r\nLine : " + IntToStr(e.Line) + u"\r\nChar : " + IntToStr(e.LinePos);
  } catch (const std::exception& e) {
    error = FromUtf8(e.what());
  }
  return nullptr;
}

// After a failed load the reader still holds its previous document, so callers have to go by the
// result.
bool TXMLReader::TakeLoaded(const TXMLDocumentPtr& document) {
  if (!document) return false;
  FErrorString.clear();
  FDocument = document;
  return true;
}

bool TXMLReader::LoadFile(const String& fileName) {
  FFileName = fileName;
  return TakeLoaded(LoadReaderDocument([&](TXMLDocument& d) { return d.Load(fileName); }, FErrorString));
}

bool TXMLReader::LoadFromStream(TStream& stream) {
  return TakeLoaded(LoadReaderDocument(
      [&](TXMLDocument& d) {
        stream.SetPosition(0);
        return XMLLoadFromStream(d, stream);
      },
      FErrorString));
}

bool TXMLReader::LoadFromXMLString(StringView text) {
  return TakeLoaded(LoadReaderDocument([&](TXMLDocument& d) { return d.LoadXML(text); }, FErrorString));
}

// Takes the document without parsing or copying the tree. A null one is accepted as well, and
// Deserialize then returns an empty object.
bool TXMLReader::LoadFromXMLDoc(TXMLDocumentPtr document) {
  FDocument = std::move(document);
  return true;
}

void TXMLReader::Warn(TXMLNode element, const String& message) {
  const long line = element ? xmlGetLineNo(element.Handle()) : -1;
  FWarnings.push_back(line > 0 ? Format(u"[%d] %s", static_cast<int>(line), message) : message);
}

// Builds the table once for each class and holds writable properties only, so a read-only one
// counts as unknown. ReadObject keeps the returned reference while nested objects add their own
// tables, so the container must not move its entries on insertion.
const TXMLReader::Lookup& TXMLReader::LookupFor(const TClassInfo& cls) {
  auto it = FLookups.find(&cls);
  if (it != FLookups.end()) return it->second;
  Lookup lookup;
  for (const TPropInfo* p : cls.Properties())
    if (p->IsWritable()) lookup[LowerCase(p->Name())] = p;
  return FLookups.emplace(&cls, std::move(lookup)).first->second;
}

// Reads the first element below the document element and ignores later ones. A wrong document
// element throws. Without a document or an element, or for an unknown class when the handler does
// not raise, the result stays empty.
void TXMLReader::Deserialize(const ISerializablePtr& root, ISerializablePtr& object) {
  object.reset();
  FWarnings.clear();
  FProject.reset();
  if (!FDocument) return;
  TXMLNode top = FDocument->DocumentElement();
  if (!top || !SameText(top.NodeName(), kXMLDocumentElement))
    throw Exception(u"Invalid project file" + ProjectOf(FFileName) + u": the document element is \"" +
                    (top ? top.NodeName() : String()) + u"\", not \"" + kXMLDocumentElement + u"\"");
  TXMLNode element = top.FirstChild();
  while (element && element.NodeType() != TXMLNodeType::Element) element = element.NextSibling();
  if (!element) return;
  const String name = LowerCase(element.NodeName());
  const TClassInfo* cls = TSerializationRegistry::FindClass(name);
  if (!cls) {
    if (const auto& handler = GetClassNotFoundProc()) {
      bool raise = false;
      handler(name, raise);
      if (raise) throw ESerializableClassNotFound(name, u"class not found for : " + name);
    }
    return;
  }
  auto created = TSerializableObject::NewInstance(*cls, nullptr, String());
  if (!created) throw Exception(u"Invalid Implememtation Class : " + cls->ClassName());
  ISerializablePtr result = created->AsSerializable();
  result->SetObjectStates(TObjectStates{osReading});
  // Without a root from the caller the new object is its own root. ReadObject takes the same root
  // as the project that names the decryption algorithm.
  result->SetRootObject(root ? root : result);
  FRoot = result;
  FCurrentElement = element;
  ReadObject(result, root ? root : result, element, 0);
  result->SetObjectStates(TObjectStates());
  // The result is handed out only here, so after an exception the caller holds an empty pointer
  // and not a half-read object.
  object = result;
}

void TXMLReader::ApplyValue(TObject& object, const TPropInfo& prop, String text, TXMLNode element) {
  try {
    if (prop.Kind() == TPropKind::Enumeration && prop.EnumType())
      text = TSerializationRegistry::GetEnumValueAlias(*prop.EnumType(), text);
    if (prop.Kind() == TPropKind::String && prop.IsEncrypted() && !text.empty()) {
      // Without a project this falls back to Blowfish, which is also what a new writer starts
      // with.
      const TCryptoAlgorithm algorithm = FProject ? ProjectCryptoAlgorithm(*FProject) : TCryptoAlgorithm::Blowfish;
      try {
        text = prop.EncryptionKey().empty() ? TCryptoUtils::DecryptString(algorithm, text)
                                            : TCryptoUtils::DecryptStringWithKey(algorithm, text, prop.EncryptionKey());
      } catch (const std::exception& e) {
        // Decryption has its own handler so that the property keeps its old value. Setting the
        // encrypted text would make the next save encrypt it a second time.
        Warn(element, Format(u"The value of \"%s\" could not be decrypted and is not set: %s", LowerCase(prop.Name()),
                             FromUtf8(e.what())));
        return;
      }
    }
    SetPropAsString(object, &prop, text);
  } catch (const std::exception& e) {
    const String message = FromUtf8(e.what());
    XmlPrintLine(message);
    Warn(element, Format(u"The value of \"%s\" could not be applied: %s", LowerCase(prop.Name()), message));
  }
}

void TXMLReader::ReadObject(const ISerializablePtr& object, const ISerializablePtr& root, TXMLNode element, int depth) {
  // The first object of a run settles the project, and nested calls find it set. Deserialize
  // clears it, so a new run starts afresh.
  if (!FProject) {
    FProject = root;
    if (!FProject) throw Exception(u"Assertion failure: the root object is no project");
  }
  object->SetObjectStates(TObjectStates{osReading});
  // An element with no child nodes leaves the object at its starting values, and Loaded is not
  // called for it.
  if (!element.HasChildNodes()) {
    object->SetObjectStates(TObjectStates());
    return;
  }
  // Runs Loaded when the properties and children have been read, with the reading state still on.
  // The exception is caught because one that escapes a destructor ends the program.
  struct Done {
    ISerializable& o;
    ~Done() {
      try {
        o.Loaded();
      } catch (...) {
      }
      o.SetObjectStates(TObjectStates());
    }
  } done{*object};
  TObject* impl = object->GetImplementation();
  // A kept object has no declared properties to match, so it branches off before the lookup. Done
  // still runs once ReadOpaque returns.
  if (dynamic_cast<TDSLOpaqueObject*>(impl)) return ReadOpaque(object, root, element, depth);
  const Lookup& lookup = LookupFor(impl->ClassInfo());
  auto* custom = dynamic_cast<ICustomPropertyObject*>(impl);
  for (TXMLNode child = element.FirstChild(); child; child = child.NextSibling()) {
    if (child.NodeType() != TXMLNodeType::Element) continue;
    String name = LowerCase(child.NodeName());
    if (StartsText(u"as.", name)) {
      // The object is asked for as.color under the name color. If it does not know it, the cut
      // name is tried as a declared property, and after that ReadChild gets the full name with the
      // prefix.
      name.erase(0, 3);
      if (custom && custom->HasProperty(name)) {
        custom->UpdateProperty(name, XMLPropertyText(child));
        continue;
      }
    }
    // Properties go before classes: an element whose name fits a writable property is read as a
    // value even if a class is registered under that name.
    auto it = lookup.find(name);
    if (it != lookup.end()) {
      ApplyValue(*impl, *it->second, XMLPropertyText(child), child);
      continue;
    }
    ReadChild(object, root, child, LowerCase(child.NodeName()), depth);
  }
}

// With no class to ask, the shape decides. An element that holds no elements and names no
// registered class becomes a raw property, with CDATA marking a script; the others go to ReadChild
// as objects.
void TXMLReader::ReadOpaque(const ISerializablePtr& object, const ISerializablePtr& root, TXMLNode element, int depth) {
  auto* opaque = dynamic_cast<TDSLOpaqueObject*>(object->GetImplementation());
  for (TXMLNode child = element.FirstChild(); child; child = child.NextSibling()) {
    if (child.NodeType() != TXMLNodeType::Element) continue;
    const String name = LowerCase(child.NodeName());
    if (!HasElementChild(child) && !TSerializationRegistry::FindClass(name)) {
      TXMLNode first = child.FirstChild();
      const bool script = first && first.NodeType() == TXMLNodeType::CDATASection;
      opaque->AddRawProperty({name, XMLPropertyText(child), script});
      continue;
    }
    ReadChild(object, root, child, name, depth);
  }
}

void TXMLReader::ReadChild(const ISerializablePtr& parent, const ISerializablePtr& root, TXMLNode element,
                           const String& name, int depth) {
  if (const TClassInfo* cls = TSerializationRegistry::FindClass(name)) {
    auto created = TSerializableObject::NewInstance(*cls, parent, String());
    if (!created) throw Exception(u"Invalid Implememtation Class : " + cls->ClassName());
    ISerializablePtr child = created->AsSerializable();
    child->SetRootObject(root);
    TXMLNode saved = FCurrentElement;
    FCurrentElement = element;
    ReadObject(child, root, element, depth + 1);
    FCurrentElement = saved;
    // The parent gets the child only after ReadObject has filled it, so it does not see an empty
    // one on the way.
    parent->AddChildObject(child);
    return;
  }
  // A dot in the name marks a type id. Such an element is kept even when it is empty, after the
  // handler had its chance to raise; a name without a dot is kept only if it holds elements.
  const bool typeId = name.find(u'.') != String::npos;
  if (typeId) {
    if (const auto& handler = GetClassNotFoundProc()) {
      bool raise = false;
      handler(name, raise);
      if (raise) throw ESerializableClassNotFound(name, u"class : " + name + u" not registered");
    }
  }
  // A property the class does not have: skipped. An object of an unknown type: kept, so that
  // saving writes it back.
  if (!typeId && !HasElementChild(element)) return;
  auto kept = std::make_shared<TDSLOpaqueObject>(name);
  kept->CreateEx(parent, String());
  ISerializablePtr serializable = kept->AsSerializable();
  serializable->SetRootObject(root);
  ReadObject(serializable, root, element, depth + 1);
  // Comes after the read, so warnings from inside the element stand before this one.
  Warn(element, Format(u"Unknown object type \"%s\": the element is kept as it is", name));
  if (auto* keeper = dynamic_cast<TDSLOpaqueObject*>(parent->GetImplementation()))
    keeper->AddChildObject(serializable);
  else
    AttachOpaqueChild(parent, kept);
}

// Hands the writer's document tree straight to the reader, with no text in between. What the
// writer leaves out, such as forced properties, takes its starting value in the copy. The reader's
// warnings are gone when this returns.
void CopyXMLObject(const ISerializablePtr& source, const ISerializablePtr& newRoot, ISerializablePtr& copy) {
  copy.reset();
  TXMLWriter writer;
  if (!writer.WriteRootObject(source)) throw Exception(writer.LastError());
  TXMLReader reader;
  if (!reader.LoadFromXMLDoc(writer.GetXMLDocument())) throw Exception(reader.GetErrorString());
  reader.Deserialize(newRoot, copy);
}

}  // namespace ql
