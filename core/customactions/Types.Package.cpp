// The action package document: its actions, shared pages, options and property sets, read and
// written as XML (encrypted for .qlapx), and the registration of its action types.
#include "core/customactions/Types.Internal.h"

namespace ql {

// ---- TQLUserActionPackageDef ----

TQLUserActionPackageDef::TQLUserActionPackageDef() : FOptions(TCoreIoC::Resolve<IQLUserOptionsDef>()) {}

// An index outside the list raises the list's range error, while GetSharedPage answers null for
// one.
IQLUserActionDefPtr TQLUserActionPackageDef::GetAction(int index) const {
  CheckRange(FActions, index);
  return FActions[static_cast<size_t>(index)];
}
// The name is compared without regard to case and the first match wins; null means that no action
// has it. AddAction relies on this same test to pick a free name.
IQLUserActionDefPtr TQLUserActionPackageDef::FindAction(const String& name) const {
  return FindBy(FActions, name, [](const auto& a) { return a->GetActionName(); });
}
IQLUserActionDefPtr TQLUserActionPackageDef::FindActionByID(const String& id) const {
  return FindBy(FActions, id, [](const auto& a) { return a->GetActionID(); });
}
IQLUserActionDefPtr TQLUserActionPackageDef::AddAction(const String& name) {
  auto action = std::make_shared<TQLUserActionDef>(FFileName);
  // The name is settled before the action joins the list, so the search does not meet the new
  // action itself. With "Copy" and "Copy1" in the package, asking for "copy" gives "copy2".
  action->SetActionName(UniqueName(name, [this](const String& n) { return FindAction(n) != nullptr; }));
  action->NewActionID();
  action->SetAuthor(FAuthor);
  action->SetCopyright(FCopyright);
  FActions.push_back(action);
  return action;
}
// IndexIn compares pointers and answers -1 for an action that is not in this package; CheckRange
// then turns the -1 into a range error. RemovePropertySet reports the same case by returning
// false.
void TQLUserActionPackageDef::RemoveAction(const IQLUserActionDefPtr& action) {
  const int index = IndexIn(FActions, action);
  CheckRange(FActions, index);
  FActions.erase(FActions.begin() + index);
}
void TQLUserActionPackageDef::DeleteAction(int index) {
  CheckRange(FActions, index);
  FActions.erase(FActions.begin() + index);
}
IQLUserPropertySetDefPtr TQLUserActionPackageDef::GetPropertySet(int index) const {
  CheckRange(FPropertySets, index);
  return FPropertySets[static_cast<size_t>(index)];
}
IQLUserPropertySetDefPtr TQLUserActionPackageDef::FindPropertySet(const String& typeName) const {
  return FindBy(FPropertySets, typeName, [](const auto& p) { return p->GetTypeName(); });
}
IQLUserPropertySetDefPtr TQLUserActionPackageDef::FindPropertySetByID(const String& id) const {
  return FindBy(FPropertySets, id, [](const auto& p) { return p->GetGUID(); });
}
IQLUserPropertySetDefPtr TQLUserActionPackageDef::AddPropertySet(const String& typeName) {
  auto set = std::make_shared<TQLUserPropertySetDef>(FFileName);
  set->SetTypeName(UniqueName(typeName, [this](const String& n) { return FindPropertySet(n) != nullptr; }));
  FPropertySets.push_back(set);
  return set;
}
bool TQLUserActionPackageDef::RemovePropertySet(const IQLUserPropertySetDefPtr& set) {
  return RemoveFrom(FPropertySets, set);
}
void TQLUserActionPackageDef::DeletePropertySet(int index) {
  CheckRange(FPropertySets, index);
  FPropertySets.erase(FPropertySets.begin() + index);
}
// A page that is not in the list is an error here, whereas DeleteSharedPage passes over an index
// outside the list.
void TQLUserActionPackageDef::RemoveSharedPage(const IQLUserPropPageWithScriptDefPtr& page) {
  if (!RemoveFrom(FPropertyPages, page)) throw Exception(u"Unable to delete shared property page");
}
void TQLUserActionPackageDef::DeleteSharedPage(int index) { DeleteAt(FPropertyPages, index); }
IQLUserPropPageWithScriptDefPtr TQLUserActionPackageDef::GetSharedPage(int index) const {
  return At(FPropertyPages, index);
}
IQLUserPropPageWithScriptDefPtr TQLUserActionPackageDef::FindSharedPage(const String& name) const {
  return FindBy(FPropertyPages, name, [](const auto& p) { return p->GetName(); });
}
IQLUserPropPageWithScriptDefPtr TQLUserActionPackageDef::AddSharedPage(const String& name) {
  IQLUserPropPageWithScriptDefPtr page = TCoreIoC::Resolve<IQLUserPropPageWithScriptDef>();
  page->SetName(UniqueName(name, [this](const String& n) { return FindSharedPage(n) != nullptr; }));
  FPropertyPages.push_back(page);
  return page;
}
// Takes the page as it is, without the unique name that AddSharedPage gives; Validate later
// reports two pages of the same name. Returns the position of the added page.
int TQLUserActionPackageDef::AddSharedPageDef(const IQLUserPropPageWithScriptDefPtr& page) {
  FPropertyPages.push_back(page);
  return SharedPageCount() - 1;
}
void TQLUserActionPackageDef::SwapActions(const IQLUserActionDefPtr& a, const IQLUserActionDefPtr& b) {
  Swap(FActions, a, b);
}
// Languages are keyed in lower case, so "VBScript" and "vbscript" reach the same entry. An unknown
// language gives an empty text.
String TQLUserActionPackageDef::GetCommonScript(const String& language) const {
  auto it = FCommonScripts.find(LowerCase(language));
  return it == FCommonScripts.end() ? String() : it->second;
}
// Setting an empty text drops the language's entry, so once the last script is cleared
// WriteDocument writes no CommonScript element.
void TQLUserActionPackageDef::SetCommonScript(const String& language, const String& text) {
  if (text.empty())
    FCommonScripts.erase(LowerCase(language));
  else
    FCommonScripts[LowerCase(language)] = text;
}
// A package without a file name yet counts as encrypted, and so does one read by LoadFromStream,
// which passes an empty name. The extension is lowered first, so "Tools.QLAPX" counts too.
bool TQLUserActionPackageDef::GetIsEncrypted() const {
  return FFileName.empty() || LowerExtension(FFileName) == u".qlapx";
}

// Gathers messages without stopping at the first, so one pass shows them together: package name,
// options, shared pages, then the actions in list order.
void TQLUserActionPackageDef::Validate(TStringList& messages) {
  if (FName.empty()) messages.Add(u"Package name is blank");
  FOptions->Validate(messages);
  CheckDuplicates(
      FPropertyPages, u"Duplicate shared property page name: ", [](const auto& p) { return p->GetName(); },
      Validator(messages, [&messages](const IQLUserPropPageWithScriptDefPtr& p) { p->Validate(messages); }));
  std::map<String, bool> seen;
  TStringList scratch;
  for (const IQLUserActionDefPtr& action : FActions) {
    const String name = action->GetActionName();
    // The serialize-as text must be present and unique within the package without regard to case:
    // "Copy" and then "copy" gives a message on the second action.
    const String serializeAs = action->GetSerializeAs();
    if (serializeAs.empty())
      messages.Add(name + u": Serialize A cannot be empty");
    else if (seen.count(LowerCase(serializeAs)))
      messages.Add(name + u": Serialize as is not unique : " + serializeAs);
    else
      seen[LowerCase(serializeAs)] = true;
    // Each action fills an empty scratch list, so that its messages can be copied out with the
    // action's name in front. The list has to be cleared before the next action, or old messages
    // would appear again under the wrong name.
    action->Validate(scratch);
    for (int i = 0; i < scratch.Count(); ++i) messages.Add(name + u": " + scratch[i]);
    scratch.Clear();
  }
}

// Runs the full validation, script syntax checks included, and drops the messages. A single
// message of any kind makes the package invalid.
bool TQLUserActionPackageDef::IsValid() {
  TStringList messages;
  Validate(messages);
  return messages.Count() == 0;
}

// Fills the package from a parsed document. Actions, pages and property sets are added to the end
// of the lists, so the document belongs in a fresh package.
bool TQLUserActionPackageDef::ReadDocument(TXMLDocument& document, String& errorText, bool includeDisabled,
                                           bool checkVersion) {
  TXMLNode root = document.DocumentElement();
  if (!root || !root.HasAttribute(u"name")) {
    errorText = u"Missing action package name attribute";
    return false;
  }
  FName = UnEscapeForXML(root.GetAttribute(u"name"));
  // A document without qlversion is taken as version 3, and a value that is not a number as 0. The
  // test below turns away only versions newer than FPackageVersion, so older documents go through.
  const int32_t version = root.HasAttribute(u"qlversion") ? StrToIntDef(root.GetAttribute(u"qlversion"), 0) : 3;
  if (checkVersion && version > FPackageVersion) {
    errorText = u"Invalid Action Package Version: " + IntToStr(version);
    return false;
  }
  ReadTextChild(root, u"description", FDescription);
  String common;
  // Scripts may stand in elements of their own or under CommonScript. CommonScript is read last,
  // so where both give a script for the same language, its text replaces the earlier one.
  if (ReadTextChild(root, u"CommonVBScript", common)) SetCommonScript(u"VBScript", common);
  if (ReadTextChild(root, u"CommonJScript", common)) SetCommonScript(u"JavaScript", common);
  if (TXMLNode scripts = FirstChildElement(root, u"CommonScript")) {
    for (TXMLNode child = scripts.FirstChild(); child && child.NodeType() == TXMLNodeType::Element;
         child = child.NextSibling()) {
      TXMLNode first = child.FirstChild();
      if (child.HasAttribute(u"Language") && first && first.NodeType() == TXMLNodeType::CDATASection)
        SetCommonScript(child.GetAttribute(u"Language"), UnEscapeForXML(first.Text()));
    }
  }
  ReadTextChild(root, u"AssociatedBPL", FAssociatedBPL);
  FAuthor = UnescapedAttributeOr(root, u"author", FAuthor);
  FCopyright = UnescapedAttributeOr(root, u"copyright", FCopyright);
  for (TXMLNode node : GrandChildren(root, u"propertypages", u"propertypage")) {
    // The container hands back the shared page under its own interface, so it is cast to the
    // scripted page interface that the list holds.
    IQLUserPropPageWithScriptDefPtr page =
        std::dynamic_pointer_cast<IQLUserPropPageWithScriptDef>(TCoreIoC::Resolve<IQLUserSharedPropertyPage>());
    page->LoadFromXML(node);
    FPropertyPages.push_back(page);
  }
  for (TXMLNode node : Children(root, u"action")) {
    auto action = std::make_shared<TQLUserActionDef>(FFileName);
    action->LoadFromXML(node);
    // A disabled action is still parsed, then left out of the list unless includeDisabled is set.
    if (includeDisabled || action->GetEnabled()) FActions.push_back(action);
  }
  for (TXMLNode node : Children(root, u"propertyset")) {
    auto set = std::make_shared<TQLUserPropertySetDef>(FFileName);
    set->LoadFromXML(node);
    FPropertySets.push_back(set);
  }
  // A document without options gives an empty node here, which the options take as nothing to
  // read.
  FOptions->LoadFromXML(FirstChildElement(root, u"options"));
  FLastLoaded = Now();
  return true;
}

// Writing also changes the package in memory: actions with auto-increment move up a version, and
// newIds gives each action a new ID. Version 4 becomes 5 in both the object and the document, and
// a write through SaveToXMLStream counts as well.
bool TQLUserActionPackageDef::WriteDocument(TXMLDocument& document, bool newIds) {
  document.SetDeclaration(true);
  TXMLNode root = document.CreateElement(u"qlactionpackage");
  root.SetAttribute(u"name", Escaped(FName));
  root.SetAttribute(u"author", Escaped(FAuthor));
  root.SetAttribute(u"copyright", Escaped(FCopyright));
  root.SetAttribute(u"qlversion", IntToStr(FPackageVersion));
  WriteTextChild(document, root, u"description", FDescription);
  if (!FCommonScripts.empty()) {
    TXMLNode scripts = document.CreateElement(u"CommonScript");
    root.AppendChild(scripts);
    for (const auto& [language, text] : FCommonScripts) {
      if (text.empty()) continue;
      TXMLNode script = document.CreateElement(u"Script");
      script.SetAttribute(u"Language", language);
      script.AppendChild(document.CreateCDATASection(Escaped(text)));
      scripts.AppendChild(script);
    }
  }
  WriteTextChild(document, root, u"AssociatedBPL", FAssociatedBPL);
  document.AsNode().AppendChild(root);
  TXMLNode pages = document.CreateElement(u"propertypages");
  root.AppendChild(pages);
  for (const IQLUserPropPageWithScriptDefPtr& p : FPropertyPages) p->SaveToXML(document, pages);
  for (const IQLUserActionDefPtr& action : FActions) {
    // The step up and the new ID have to come before SaveToXML, or the document would carry the
    // old values.
    if (action->GetAutoIncVer()) action->SetActionVersion(action->GetActionVersion() + 1);
    if (newIds) action->NewActionID();
    action->SaveToXML(document, root);
  }
  for (const IQLUserPropertySetDefPtr& set : FPropertySets) set->SaveToXML(document, root);
  FOptions->SaveToXML(document, root);
  int indent = 0;
  PrettyFormatXML(root, 2, indent);
  return true;
}

bool TQLUserActionPackageDef::LoadFromXMLFile(const String& fileName, String& errorText, bool includeDisabled,
                                              bool checkVersion) {
  errorText.clear();
  TFileStatus status;
  // A file that does not exist counts as a successful load of nothing: true comes back with no
  // error text, and FFileName stays as it was.
  if (!CurrentFileSystem().Stat(ToUtf8(fileName), status)) return true;
  TXMLDocument document;
  if (!document.Load(fileName)) {
    errorText = document.ParseError().Reason;
    return false;
  }
  if (!ReadDocument(document, errorText, includeDisabled, checkVersion)) return false;
  FFileName = fileName;
  return true;
}

bool TQLUserActionPackageDef::SaveToFile(const String& fileName, bool newIds) {
  TXMLDocument document;
  WriteDocument(document, newIds);
  document.Save(fileName);
  FFileName = fileName;
  return true;
}

bool TQLUserActionPackageDef::SaveToXMLStream(TStream& stream, const String& password) {
  TXMLDocument document;
  if (!WriteDocument(document, false)) return false;
  // The password goes onto the root element, so it can be set only after WriteDocument has created
  // that root. An empty password writes no attribute, and PasswordMatches then lets the document
  // pass.
  if (!password.empty()) document.DocumentElement().SetAttribute(u"Password", password);
  XMLSaveToStream(document, stream);
  return true;
}

namespace {

// The document's password against the given one: a document without one passes.
bool PasswordMatches(TXMLDocument& document, const String& password) {
  TXMLNode root = document.DocumentElement();
  return !root || !root.HasAttribute(u"Password") || SameSecret(root.GetAttribute(u"Password"), password);
}

}  // namespace

bool TQLUserActionPackageDef::LoadFromFile(const String& fileName, String& errorText) {
  errorText.clear();
  // The extension decides the form: ".qlapx" is decrypted, any other one is read as plain XML.
  // Both ways leave out disabled actions and reject newer versions.
  if (LowerExtension(fileName) != u".qlapx") return LoadFromXMLFile(fileName, errorText, false, true);
  const std::string bytes = CurrentFileSystem().ReadFile(ToUtf8(fileName));
  TBytesStream cipher(TBytes(bytes.begin(), bytes.end()));
  TMemoryStream plain;
  TCryptoUtils::DecryptStream(cipher, plain, ActionPackagePassPhrase1());
  // The stream stands at the end of what was written to it, so the parser would find nothing
  // without this rewind.
  plain.SetPosition(0);
  TXMLDocument document;
  if (!XMLLoadFromStream(document, plain)) {
    errorText = document.ParseError().Reason;
    return false;
  }
  // No password is compared here: this is how packages are loaded for use. The password guards
  // opening the package for editing, through LoadFromStream.
  const bool ok = ReadDocument(document, errorText, false, true);
  if (ok) FFileName = fileName;
  return ok;
}

bool TQLUserActionPackageDef::LoadFromStream(TStream& stream, const String& password, String& errorText) {
  // With an empty name the package has no tie to a file after loading, and GetIsEncrypted answers
  // true.
  return LoadFromNamedStream(String(), stream, password, errorText);
}

bool TQLUserActionPackageDef::LoadFromNamedStream(const String& fileName, TStream& stream, const String& password,
                                                  String& errorText) {
  errorText.clear();
  stream.SetPosition(0);
  TXMLDocument document;
  if (!XMLLoadFromStream(document, stream)) {
    errorText = document.ParseError().Reason;
    return false;
  }
  bool ok = ReadDocument(document, errorText, false, true);
  if (!PasswordMatches(document, password)) {
    errorText = u"Incorrect password";
    ok = false;
  }
  if (ok) FFileName = fileName;
  return ok;
}

namespace CustomActionTypes {

// The once flag makes later calls do nothing. Registration has to come before the first package or
// action is created, since their constructors resolve other types from the container: a package
// asks for IQLUserOptionsDef.
void RegisterTypes() {
  static TIoCOnceFlag once;
  once.Run([] {
    TCoreIoCRegister::RegisterType<IQLUserActionPropertyPageDef, TQLUserActionPropertyPageDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserPropPageWithScriptDef, TQLUserActionPropertyPageWithScriptDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionPropertyPageProxyDef, TQLUserActionPropertyPageProxyDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserSharedPropertyPage, TQLUserSharedPropertyPage>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionControlEventDef, TQLUserActionControlEventDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionPropertyDef, TQLUserActionPropertyDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionEventDef, TQLUserActionEventDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionScriptParamDef, TQLUserActionScriptParamDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionScriptParamsDef, TQLUserActionScriptParamsDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserScriptDef, TQLUserScriptDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionDef, TQLUserActionDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserOptionsDef, TQLUserOptionsDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserPropertySetDef, TQLUserPropertySetDef>(false);
    TCoreIoCRegister::RegisterType<IQLUserActionPackageDef, TQLUserActionPackageDef>(false);
  });
}

}  // namespace CustomActionTypes

}  // namespace ql
