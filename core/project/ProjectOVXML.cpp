// The legacy project writer, the import of versions 1 to 7 and the upgrade of their targets.
#include "core/project/ProjectOVXML.h"

#include <functional>
#include <mutex>

#include "base/Format.h"
#include "core/interfaces/Actions.h"
#include "core/interfaces/Project.h"
#include "core/interfaces/Targets.h"
#include "core/reflection/Rtti.h"
#include "core/foundation/Strings.h"
#include "core/foundation/Utils.h"
#include "core/foundation/XML.h"
#include "core/project/SerializationOVXML.h"
#include "core/project/SerializationXML.h"
#include "core/project/dsl/DSLWriter.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Guards SchemaURI. As a function-local static it is built on first use, so it does not depend on
// the order in which other files initialize their globals.
std::mutex& SchemaLock() {
  static std::mutex m;
  return m;
}

// Callers hold SchemaLock while they touch the returned reference. An empty value means that any
// URI is accepted.
String& SchemaURI() {
  static String uri;
  return uri;
}

// The leading blank belongs to the match, so removing the span leaves no gap, and a declaration
// preceded by a tab or line break is not found.
const Char* const kNamespaceAttribute = u" xmlns:orvel";

// The span of the attribute that declares the prefix "orvel" (from its leading blank to its
// closing quote), when its URI is the configured one.
bool FindNamespaceDeclaration(const String& text, size_t& start, size_t& end) {
  // The search runs on upper-cased copies to ignore case, but the offsets are applied to the text
  // itself. That needs UpperCase to keep the length unchanged.
  const String upper = UpperCase(text);
  const String attribute = UpperCase(kNamespaceAttribute);
  String uri;
  {
    // The lock covers only the copy of the URI; the scan then works on that copy.
    std::lock_guard<std::mutex> lock(SchemaLock());
    uri = SchemaURI();
  }
  // A candidate that fails one of the checks is passed over and the search goes on one character
  // later. For example, " xmlns:orvelx=" fails because an x stands where blanks or the equals sign
  // are expected.
  for (size_t at = upper.find(attribute); at != String::npos; at = upper.find(attribute, at + 1)) {
    size_t i = at + attribute.size();
    while (i < text.size() && text[i] == u' ') ++i;
    if (i >= text.size() || text[i] != u'=') continue;
    ++i;
    while (i < text.size() && text[i] == u' ') ++i;
    if (i >= text.size() || (text[i] != u'"' && text[i] != u'\'')) continue;
    // The value ends at the same kind of quote that opened it, so the other kind may occur inside.
    const size_t close = text.find(text[i], i + 1);
    if (close == String::npos) continue;
    if (!uri.empty() && !SameText(StringView(text).substr(i + 1, close - i - 1), uri)) continue;
    // The span is half-open, which lets the caller erase end - start characters. Both outputs stay
    // untouched when the function returns false.
    start = at;
    end = close + 1;
    return true;
  }
  return false;
}

TXMLNode AddElement(TXMLDocument& doc, TXMLNode parent, StringView name) {
  return parent.AppendChild(doc.CreateElement(name));
}

// A "Property" element of the converted first-generation document.
void AddProperty(TXMLDocument& doc, TXMLNode parent, StringView name, StringView type, StringView value,
                 bool multiValue) {
  TXMLNode p = AddElement(doc, parent, u"Property");
  // The flag decides only whether the attribute is present; its value is 0 either way.
  if (multiValue) p.SetAttribute(u"MultiValue", u"0");
  p.SetAttribute(u"name", name);
  p.SetAttribute(u"type", type);
  p.AppendChild(doc.CreateTextNode(value));
}

TXMLNode AddObject(TXMLDocument& doc, TXMLNode parent, StringView cls, StringView id) {
  TXMLNode o = AddElement(doc, parent, u"Object");
  o.SetAttribute(u"Class", cls);
  o.SetAttribute(u"XMLID", id);
  return o;
}

// Looks at direct children only. The nodes are gathered first, so a caller can change the tree
// while it walks the result.
std::vector<TXMLNode> ElementChildren(TXMLNode node, StringView name) {
  std::vector<TXMLNode> out;
  for (TXMLNode c = node.FirstChild(); c; c = c.NextSibling())
    if (c.NodeType() == TXMLNodeType::Element && c.NodeName() == name) out.push_back(c);
  return out;
}

// Walks the whole subtree and overwrites an XMLID that is already there, so each Object element
// ends up with a fresh id.
void AddIdsToObjects(TXMLNode node) {
  for (TXMLNode c = node.FirstChild(); c; c = c.NextSibling()) {
    if (c.NodeType() != TXMLNodeType::Element) continue;
    if (c.NodeName() == u"Object") c.SetAttribute(u"XMLID", NewGUIDString());
    AddIdsToObjects(c);
  }
}

// An unknown id, a failed creation and a class that is no IQLAction all end in the same exception,
// so callers never get null. Children keep the order of the calls, which makes the call order in
// UpgradeTo8 the order of execution.
IQLActionPtr NewAction(StringView typeId, const IQLActionPtr& parent, const std::shared_ptr<IQLProject>& project) {
  const TClassInfo* cls = TSerializationRegistry::FindClass(typeId);
  auto created = cls ? TSerializableObject::NewInstance(*cls, parent, String()) : nullptr;
  auto action = created ? std::dynamic_pointer_cast<IQLAction>(created->AsSerializable()) : nullptr;
  if (!action) throw ESerializableClassNotFound(String(typeId), u"class : " + String(typeId) + u" not registered");
  action->SetParent(parent);
  action->SetRootObject(std::dynamic_pointer_cast<ISerializable>(project));
  return action;
}

// The property is reached by reflection, as only the interface is known here. A missing property
// throws rather than leaving a run action that points nowhere.
void SetRunTarget(const IQLActionPtr& run, const String& targetId) {
  TObject* impl = run->GetImplementation();
  const TPropInfo* p = impl->ClassInfo().FindProperty(u"ActionListID");
  if (!p) throw Exception(u"The run-target action has no property ActionListID");
  SetPropAsString(*impl, p, targetId);
}

// Checks direct children only: a disabled action does not count, and a null root has none.
bool HasExecutableChild(const IQLActionPtr& root) {
  if (!root) return false;
  for (int i = 0; i < root->GetChildActionCount(); ++i)
    if (root->GetChildAction(i)->GetEnabled()) return true;
  return false;
}

}  // namespace

void SetFirstGenerationSchemaURI(const String& uri) {
  std::lock_guard<std::mutex> lock(SchemaLock());
  SchemaURI() = uri;
}

// Without a matching namespace declaration the text is returned unchanged. Otherwise the
// replacements run over the entire text, scripts and property values included, and several of them
// depend on their order.
String FirstGenerationTextFixUps(const String& text) {
  size_t start = 0, end = 0;
  if (!FindNamespaceDeclaration(text, start, end)) return text;
  String s = FastReplace(text, u"<?xml version=\"1.0\"?>", u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>");
  // The span is searched again because the longer XML declaration shifts what follows it: 21
  // characters become 44, so the old offsets would be 23 too small.
  if (FindNamespaceDeclaration(s, start, end)) s.erase(start, end - start);
  s = FastReplace(s, u"\"TExportFormat\">XML<", u"\"TExportFormat\">efXML<");
  s = FastReplace(s, u"\"TExportFormat\">HTML<", u"\"TExportFormat\">efHTML<");
  s = FastReplace(s, u"\"TExportFormat\">Text<", u"\"TExportFormat\">efText<");
  // The two full names go before the bare prefix. If the prefix were stripped first,
  // orvel:PropertyType would be left as PropertyType and never become type.
  s = FastReplace(s, u"orvel:PropertyType", u"type");
  s = FastReplace(s, u"orvel:PropertyName", u"name");
  s = FastReplace(s, u"orvel:", u"");
  // This name ends in "tBuildAction", which a replacement that ignores case would also hit. It is
  // parked under another name while TBuildAction is replaced, then restored.
  s = FastReplace(s, u"TOVDotNetBuildAction", u"TQLXX");
  s = FastReplace(s, u"TBuildAction", u"TQLAction");
  s = FastReplace(s, u"TQLXX", u"TOVDotNetBuildAction");
  s = FastReplace(s, u"ExpandExpression", u"Action.ExpandExpression");
  // Must precede the SetRunTitle line, whose result contains SetLogTitle and would otherwise be
  // given the Action prefix twice.
  s = FastReplace(s, u"SetLogTitle", u"Action.SetLogTitle");
  s = FastReplace(s, u"SetRunTitle", u"Action.SetLogTitle");
  // The apostrophe starts a VBScript comment, so the rest of a line that calls the removed
  // function is no longer executed.
  s = FastReplace(s, u"ExportLogFile", u"'- ExportLogFile not available in QL2");
  s = FastReplace(s, u"ExportLogRunFile", u"'- ExportLogRunFile not available in QL2");
  return s;
}

// Builds a new document in the later layout from the first two top-level actions, as Main and
// OnFailure, and from the project variables. Further actions are not taken over. Returns null when
// there is no root element or no action; the source document is changed, as it receives ids.
std::shared_ptr<TXMLDocument> FirstGenerationConversion(TXMLDocument& d) {
  TXMLNode top = d.DocumentElement();
  if (!top) return nullptr;
  // The ids are set before the copying, so the clones carry them along as ordinary attributes.
  AddIdsToObjects(d.AsNode());
  std::vector<TXMLNode> actions;
  for (TXMLNode o : ElementChildren(top, u"Object"))
    if (o.GetAttribute(u"Class") == u"TQLAction") actions.push_back(o);
  if (actions.empty()) return nullptr;
  auto n = std::make_shared<TXMLDocument>();
  SetXMLDeclaration(*n, u"UTF-8");
  TXMLNode root = n->AsNode().AppendChild(n->CreateElement(u"OVXML"));
  TXMLNode project = AddObject(*n, root, u"TQLProject", NewGUIDString());
  AddProperty(*n, project, u"Name", u"String", u"Imported QL1 Project", true);
  AddProperty(*n, project, u"ProjectID", u"String", u"", true);
  TXMLNode targets = AddObject(*n, project, u"TTargetCollection", NewGUIDString());
  auto addTarget = [&](StringView id, bool failure, StringView name, TXMLNode action) {
    TXMLNode t = AddObject(*n, targets, u"TTarget", id);
    AddProperty(*n, t, u"IsFailure", u"Boolean", failure ? u"True" : u"False", false);
    AddProperty(*n, t, u"IsMain", u"Boolean", failure ? u"False" : u"True", false);
    AddProperty(*n, t, u"ListID", u"String", NewGUIDString(), true);
    AddProperty(*n, t, u"Name", u"String", name, true);
    // The old action element moves over whole.
    std::function<void(TXMLNode, TXMLNode)> clone = [&](TXMLNode from, TXMLNode to) {
      // The nodes belong to another document, so each one is created anew in the target. Comments
      // and other node types are dropped.
      for (TXMLNode attr : from.Attributes()) to.SetAttribute(attr.NodeName(), attr.Text());
      for (TXMLNode c = from.FirstChild(); c; c = c.NextSibling()) {
        switch (c.NodeType()) {
          case TXMLNodeType::Element: clone(c, to.AppendChild(n->CreateElement(c.NodeName()))); break;
          case TXMLNodeType::CDATASection: to.AppendChild(n->CreateCDATASection(c.Text())); break;
          case TXMLNodeType::Text: to.AppendChild(n->CreateTextNode(c.Text())); break;
          default: break;
        }
      }
    };
    // The new Object element gets its Class and XMLID from the attributes that clone copies.
    clone(action, t.AppendChild(n->CreateElement(u"Object")));
  };
  addTarget(NewGUIDString(), false, u"Main", actions[0]);
  if (actions.size() >= 2) addTarget(u"999996", true, u"OnFailure", actions[1]);
  TXMLNode variables = AddObject(*n, project, u"TQLVariablesCollection", NewGUIDString());
  int i = 0;
  for (TXMLNode old : ElementChildren(top, u"projectvariable")) {
    // Ids count down from 999994, the second variable getting 999993, so they cannot meet the
    // fixed id of OnFailure.
    TXMLNode v = AddObject(*n, variables, u"TQLVariable", IntToStr(999994 - i++));
    AddProperty(*n, v, u"DefaultValue", u"String", old.GetAttribute(u"defaultvalue"), true);
    AddProperty(*n, v, u"IsMacro", u"Boolean", u"False", false);
    // Only the exact value 0 turns the flag off; any other text gives True.
    AddProperty(*n, v, u"MakeEnv", u"Boolean", old.GetAttribute(u"makeenv") == u"0" ? u"False" : u"True", false);
    AddProperty(*n, v, u"Name", u"String", old.GetAttribute(u"name"), true);
    // Written under the old property name on purpose: RenameVariableScopes runs after this
    // conversion for version 1 too.
    AddProperty(*n, v, u"VariableType", u"TQLVariableScope", u"vtProject", true);
  }
  return n;
}

// Changes each matching Property wherever it stands in the document. The type keeps its former
// name here, and the conversion set up by RegisterLegacyProjectTypes maps it during reading.
void RenameVariableScopes(TXMLDocument& document) {
  for (TXMLNode p : document.AsNode().SelectNodes(u"//Property[@name='VariableType']")) {
    p.SetAttribute(u"name", u"VariableScope");
    p.SetAttribute(u"type", u"TQLVariableScope");
  }
}

void ConvertGlobalScripts(TXMLDocument& document) {
  TXMLNode top = document.DocumentElement();
  if (!top) return;
  TXMLNode project;
  // The loop does not stop at the first match, so with several project elements the last one is
  // used.
  for (TXMLNode o : ElementChildren(top, u"Object"))
    if (o.GetAttribute(u"Class") == u"TQLProject") project = o;
  if (!project) return;
  const struct {
    const Char* property;
    const Char* language;
  } scripts[] = {{u"GlobalJScript", u"JavaScript"}, {u"GlobalVBScript", u"VBScript"}};
  for (const auto& s : scripts) {
    TXMLNode old;
    for (TXMLNode p : ElementChildren(project, u"Property"))
      if (p.GetAttribute(u"name") == s.property) {
        old = p;
        break;
      }
    // A property without content is left in place and creates no script object.
    if (!old || !old.HasChildNodes()) continue;
    TXMLNode first = old.FirstChild();
    // Only the first child node is examined. If it is neither text nor CDATA, no script object is
    // made, but the property is still removed below.
    const bool hasScript = first.NodeType() == TXMLNodeType::Text || first.NodeType() == TXMLNodeType::CDATASection;
    if (hasScript) {
      TXMLNode script = AddElement(document, project, u"Object");
      script.SetAttribute(u"Class", u"TQLProjectGlobalScript");
      TXMLNode text = AddElement(document, script, u"Property");
      text.SetAttribute(u"MultiValue", u"1");
      text.SetAttribute(u"name", u"Script");
      text.SetAttribute(u"type", u"string");
      // The text is copied before the old property is removed; CDATA lets the script keep its
      // markup characters.
      text.AppendChild(document.CreateCDATASection(first.Text()));
      TXMLNode language = AddElement(document, script, u"Property");
      language.SetAttribute(u"name", u"ScriptLanguage");
      language.SetAttribute(u"type", u"string");
      language.AppendChild(document.CreateTextNode(s.language));
    }
    project.RemoveChild(old);
  }
}

// ---- writer ------------------------------------------------------------------------------------

bool TOVXMLProjectWriter::WriteToFile(const TProjectPtr& project, const String& fileName, const TEncoding*) {
  TOVXMLWriter writer;
  // Has to be set before WriteRootObject, which writes out the property values. The algorithm
  // comes from the project, hence the null check.
  if (project) writer.SetEncryptSecrets(true, ProjectCryptoAlgorithm(*project));
  if (!writer.WriteRootObject(project)) return false;
  writer.SetPrettyFormat(true);
  return writer.SaveFile(fileName);
}

bool TOVXMLProjectWriter::WriteToStream(const TProjectPtr& project, TStream& stream, const TEncoding*, bool flag) {
  TOVXMLWriter writer;
  if (project) writer.SetEncryptSecrets(true, ProjectCryptoAlgorithm(*project));
  if (!writer.WriteRootObject(project)) return false;
  // Unlike WriteToFile, which asks for pretty format in every case, the stream version leaves that
  // to the caller.
  writer.SetPrettyFormat(flag);
  return writer.SaveToStream(stream);
}

// ---- reader ------------------------------------------------------------------------------------

TProjectPtr TOVXMLProjectReader::LoadFromFile(const String& fileName) {
  // The whole file is read into memory, and Load receives the name only for its error messages.
  const std::string bytes = CurrentFileSystem().ReadFile(ToUtf8(fileName));
  TBytesStream file(TBytes(bytes.begin(), bytes.end()));
  return Load(file, fileName);
}

TProjectPtr TOVXMLProjectReader::LoadFromStream(TStream& stream) { return Load(stream, String()); }

// Runs the import in a fixed order: parse, convert version 1, repair the XML, read the objects,
// then upgrade the targets. The repairs work on the document because the reader expects the later
// property names. Each failure that is detected here throws, so no half-imported project is
// returned.
TProjectPtr TOVXMLProjectReader::Load(TStream& stream, const String& fileName) {
  FWarnings.clear();
  // The invalid value is tested by itself before the versions are compared by order.
  if (FProjectVersion == pfInvalid) throw Exception(u"Unknown project version");
  if (FProjectVersion >= ql8) throw Exception(u"Cannot load QL8 project using TOVXMLProjectReader");
  const String where = fileName.empty() ? String() : u" \"" + fileName + u"\"";
  auto document = std::make_shared<TXMLDocument>();
  // Rewinds first, so the result does not depend on where the caller left the stream.
  stream.SetPosition(0);
  const TBytes bytes = stream.ReadToEnd();
  bool parsed = false;
  // Version 1 needs its fix-ups on decoded text, so it is decoded as ANSI here. Later versions go
  // to the parser as raw bytes, which leaves the encoding to it.
  if (FProjectVersion == ql1) {
    const String text = FirstGenerationTextFixUps(TEncoding::ANSI()->GetString(bytes));
    parsed = document->LoadXML(text);
  } else {
    parsed = document->LoadBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (!parsed) {
    const TXMLParseError& e = document->ParseError();
    throw Exception(u"Invalid project file" + where + u": " + e.Reason + u"\r\nLine : " + IntToStr(e.Line) +
                    u"\r\nChar : " + IntToStr(e.LinePos));
  }
  // Must come before the steps below, since they look for elements that only the converted
  // document has.
  if (FProjectVersion == ql1) {
    auto converted = FirstGenerationConversion(*document);
    if (!converted) throw Exception(u"Invalid project file" + where + u": it holds no action to import");
    document = converted;
  }
  if (FProjectVersion <= ql6) RenameVariableScopes(*document);
  if (FProjectVersion == ql4 || FProjectVersion == ql5) ConvertGlobalScripts(*document);
  // A new project starts with the target "Default"; an old file without one must not get it.
  bool fileHasDefault = false;
  // The comparison ignores case and outer blanks, so " default " also counts as the file's own
  // target.
  for (TXMLNode name : document->AsNode().SelectNodes(u"//Object[@Class='TTarget']/Property[@name='Name']"))
    fileHasDefault = fileHasDefault || SameText(Trim(name.Text()), u"Default");
  TOVXMLReader reader;
  reader.LoadFromXMLDoc(document);
  ISerializablePtr object;
  reader.ReadRootObject(nullptr, nullptr, object);
  FWarnings = UnplacedWarnings(reader.Warnings());
  auto project = std::dynamic_pointer_cast<IQLProject>(object);
  if (!project) throw Exception(u"Invalid project file" + where + u": it holds no project");
  if (!fileHasDefault) {
    ITargetCollectionPtr targets = project->GetActionLists();
    ITargetPtr stray = targets->GetListByName(u"Default");
    // Removed only if it is empty and not the last target, so a file without targets still leaves
    // the project with one.
    if (stray && targets->GetCount() > 1 && stray->GetRootAction() &&
        stray->GetRootAction()->GetChildActionCount() == 0)
      targets->RemoveActionList(stray);
  }
  return std::dynamic_pointer_cast<ISerializable>(UpgradeTo8(project));
}

// Gives the project a single main target named Default. If Main exists and OnFailure is empty,
// Main itself takes that role. Otherwise a new first target runs Main inside a try block and
// OnFailure inside the catch, followed by a stop action.
std::shared_ptr<IQLProject> TOVXMLProjectReader::UpgradeTo8(const std::shared_ptr<IQLProject>& project) {
  ITargetCollectionPtr targets = project->GetActionLists();
  // Frees the name before either path below assigns it.
  if (ITargetPtr existing = targets->GetListByName(u"Default")) existing->SetListName(u"Default_");
  ITargetPtr main = targets->GetListByName(u"Main");
  ITargetPtr failure = targets->GetListByName(u"OnFailure");
  if (main) main->SetIsMain(false);
  // OnFailure must have a root action without children; one that holds only disabled actions goes
  // down the long path.
  if (main && failure && failure->GetRootAction() && failure->GetRootAction()->GetChildActionCount() == 0) {
    targets->RemoveActionList(failure);
    main->SetListName(u"Default");
    // The old start target stays the one that runs.
    for (int i = 0; i < targets->GetCount(); ++i) targets->GetListByIndex(i)->SetIsMain(false);
    main->SetIsMain(true);
    return project;
  }
  // Clearing the flag on all targets first ensures that the new one is the only main target.
  for (int i = 0; i < targets->GetCount(); ++i) targets->GetListByIndex(i)->SetIsMain(false);
  ITargetPtr start = targets->AddNewActionList(u"Default");
  // Taking the target out and inserting it again moves it to the front. The local pointer keeps it
  // alive in between.
  targets->RemoveActionList(start);
  targets->Insert(start, 0);
  start->SetIsMain(true);
  start->SetProject(project);
  IQLActionPtr root = start->GetRootAction();
  IQLActionPtr tryAction = NewAction(u"action.try", root, project);
  // Without a Main target the try block stays empty.
  if (main) SetRunTarget(NewAction(u"action.target.execute", tryAction, project), main->GetTargetID());
  IQLActionPtr except = NewAction(u"action.catch", root, project);
  if (failure) {
    IQLActionPtr run = NewAction(u"action.target.execute", except, project);
    SetRunTarget(run, failure->GetTargetID());
    // With nothing enabled in OnFailure the run action is kept but switched off, so the link to
    // the target is not lost.
    if (!HasExecutableChild(failure->GetRootAction())) run->SetEnabled(false);
  }
  // Comes after the run action, so the failure target has its turn before the build is stopped.
  NewAction(u"action.build.stop", except, project);
  NewAction(u"action.end", root, project);
  return project;
}

// May be called repeatedly and from several threads; call_once registers the conversion a single
// time.
void RegisterLegacyProjectTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Old files name the scope enumeration by its former type name; the values are the same.
    TSerializationRegistry::RegisterTypeConversion(u"TQLVariableScope", u"TVariableScope",
                                                   [](const String& text) { return text; });
  });
}

}  // namespace ql
