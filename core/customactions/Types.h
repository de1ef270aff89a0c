// The action-definition model: packages, action types, properties, events, property pages,
// property-set types, options, and the script definitions with their parameters. Each reads itself
// from its element of the package document and writes itself into one.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/customactions/Interfaces.h"
#include "core/serialization/Common.h"
#include "platform/rtl/Classes.h"

namespace ql {

// One parameter of a script or event: a name, a direction and a value. It keeps no pointer to the
// list that holds it, so SetName cannot check the new name against its neighbours; whoever renames
// a parameter has to keep the names distinct.
class TQLUserActionScriptParamDef final : public IQLUserActionScriptParamDef {
 public:
  TQLUserActionScriptParamDef() = default;
  // Sets name and direction and leaves FValue a default-constructed Variant; a value is given
  // afterwards through SetValue.
  TQLUserActionScriptParamDef(const String& name, TQLEventParamType direction) : FName(name), FParamType(direction) {}

  IQLUserActionScriptParamDefPtr Clone() const override;
  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  // Returns the Variant by value, so a change made to the result reaches the parameter only
  // through SetValue.
  Variant GetValue() const override { return FValue; }
  void SetValue(const Variant& value) override { FValue = value; }
  TQLEventParamType GetParamType() const override { return FParamType; }
  void SetParamType(TQLEventParamType value) override { FParamType = value; }
  // Writing is the only XML step this class declares. The fields of a parameter that is being read
  // come in through the constructor or the setters.
  void SaveToXML(TXMLDocument& document, TXMLNode parent) const override;

 private:
  String FName;
  TQLEventParamType FParamType = ptIn;
  Variant FValue;
};

// An ordered list of parameters. The position in the vector is the index that GetParam takes, so
// the order in which parameters are added matters to callers that go by index.
class TQLUserActionScriptParamsDef final : public IQLUserActionScriptParamsDef {
 public:
  IQLUserActionScriptParamsDefPtr Clone() const override;
  // The vector's size is narrowed to int because the interface indexes with int. Valid indexes run
  // from 0 to Count() - 1, so an empty list has none.
  int Count() const override { return static_cast<int>(FParams.size()); }
  IQLUserActionScriptParamDefPtr GetParam(int index) const override;
  IQLUserActionScriptParamDefPtr FindParam(const String& name) const override;
  IQLUserActionScriptParamDefPtr AddParam(const String& name, TQLEventParamType direction) override;
  // Takes the parameter object itself and reports through its result. RemoveParamByName returns
  // nothing, so a caller that must know whether the name was there has to ask FindParam first.
  bool RemoveParam(const IQLUserActionScriptParamDefPtr& param) override;
  void RemoveParamByName(const String& name) override;

 private:
  // Erasing an element moves the later ones down: with three parameters, taking out index 0 leaves
  // the former index 2 at index 1. A loop that removes by index should therefore run from the end.
  std::vector<IQLUserActionScriptParamDefPtr> FParams;
};

// Its parameter list comes from the IoC container when it is made.
class TQLUserScriptDef final : public IQLUserScriptDef {
 public:
  TQLUserScriptDef();
  explicit TQLUserScriptDef(const String& name);
  // The copy: name, code, a copy of the parameter list, type and validity.
  TQLUserScriptDef(const String& name, const String& script, IQLUserActionScriptParamsDefPtr params,
                   TQLScriptType scriptType, bool scriptIsValid);

  // Gives a script that can be edited apart from this one. The parameter list has to be cloned
  // with it, because FParams is a pointer and copying the pointer alone would leave both scripts
  // with one list.
  IQLUserScriptDefPtr Clone() const override;
  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  String GetScript() const override { return FScript; }
  void SetScript(const String& value) override;
  void SaveToXML(TXMLDocument& document, TXMLNode parent) const override;
  void LoadFromXML(TXMLNode element) override;
  // Hands out the script's own list, not a copy. An AddParam through this pointer changes the
  // script, even when the script was reached as const; use Clone on the list for an independent
  // one.
  IQLUserActionScriptParamsDefPtr GetParams() const override { return FParams; }
  TQLScriptType GetScriptType() const override { return FScriptType; }
  void SetScriptType(TQLScriptType value) override { FScriptType = value; }
  // Returns the stored flag and runs no check. The flag is initialised to false, so a script that
  // nothing has marked yet is reported as not valid.
  bool GetScriptIsValid() const override { return FScriptIsValid; }
  void SetScriptIsValid(bool value) override { FScriptIsValid = value; }
  // The script has no language field, so the caller supplies the language to check under, normally
  // that of the action or page that owns the script. It is not const, so a check may update the
  // script's own state.
  void Validate(TStringList& messages, const String& language) override;
  // The header and GetScriptFooter enclose the script text between them, so both need the same
  // language; a mixed pair would open the wrapper in one syntax and close it in another.
  String GetScriptHeader(const String& language, const String& methodPrefix) const override;
  String GetScriptFooter(const String& language) const override;

 private:
  String FScript;
  String FName;
  // Held by pointer and shared with whoever called GetParams, so the list can change without any
  // call on the script.
  IQLUserActionScriptParamsDefPtr FParams;
  TQLScriptType FScriptType = TQLScriptType::stFunction;
  bool FScriptIsValid = false;
};

// The description of one property, not a value of it. The setters are independent and check
// nothing, so a combination of type, subtype and default that does not fit together can exist
// until Validate is asked about it.
class TQLUserActionPropertyDef final : public IQLUserActionPropertyDef {
 public:
  String GetDescription() const override { return FPropertyDescription; }
  void SetDescription(const String& value) override { FPropertyDescription = value; }
  // The default is kept as text whatever the property type is, so code that uses it for a type
  // other than string has to convert it.
  String GetDefaultValue() const override { return FDefaultValue; }
  void SetDefaultValue(const String& value) override { FDefaultValue = value; }
  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  TQLUserActionPropertyType GetPropertyType() const override { return FPropertyType; }
  // Changes the type alone. A ptString property with default "abc" that is given another type
  // still returns "abc" from GetDefaultValue and keeps its old subtypes, so the caller resets
  // those as well.
  void SetPropertyType(TQLUserActionPropertyType value) override { FPropertyType = value; }
  TQLUserActionPropertySubType GetSubType() const override { return FSubType; }
  void SetSubType(TQLUserActionPropertySubType value) override { FSubType = value; }
  TQLStringPropertySubtype GetStringPropertySubtype() const override { return FStringPropertySubtype; }
  void SetStringPropertySubtype(TQLStringPropertySubtype value) override { FStringPropertySubtype = value; }
  bool GetIsHidden() const override { return FIsHidden; }
  void SetIsHidden(bool value) override { FIsHidden = value; }
  bool GetIsReadOnly() const override { return FIsReadOnly; }
  void SetIsReadOnly(bool value) override { FIsReadOnly = value; }
  String GetAlias() const override { return FAlias; }
  void SetAlias(const String& value) override { FAlias = value; }
  String GetCategory() const override { return FCategory; }
  void SetCategory(const String& value) override { FCategory = value; }
  bool GetRequired() const override { return FRequired; }
  void SetRequired(bool value) override { FRequired = value; }
  bool GetEncrypted() const override { return FEncrypted; }
  // Only records the flag. FDefaultValue stays exactly as it was set, in either direction of the
  // change.
  void SetEncrypted(bool value) override { FEncrypted = value; }
  String GetFileFilter() const override { return FFileFilter; }
  void SetFileFilter(const String& value) override { FFileFilter = value; }
  void SaveToXML(TXMLDocument& document, TXMLNode parent) const override;
  String GetXML() const override;
  // Has to stay in step with SaveToXML: a field added to one and not to the other is lost on a
  // save and reload.
  void LoadFromXML(TXMLNode element) override;
  // Const, so it can report through messages but not correct the property. The list belongs to the
  // caller, who can pass the same one to several definitions and gather their messages together.
  void Validate(TStringList& messages) const override;

 private:
  String FDefaultValue;
  String FName;
  // A new property is thus a plain, optional, visible and editable string until the setters or
  // LoadFromXML say otherwise.
  TQLUserActionPropertyType FPropertyType = TQLUserActionPropertyType::ptString;
  TQLUserActionPropertySubType FSubType = TQLUserActionPropertySubType::stNormal;
  TQLStringPropertySubtype FStringPropertySubtype = TQLStringPropertySubtype::stDefault;
  bool FRequired = false;
  bool FEncrypted = false;
  String FPropertyDescription;
  String FCategory;
  String FAlias;
  bool FIsHidden = false;
  bool FIsReadOnly = false;
  String FFileFilter;
};

// An event an action can raise: a name, a description and an ordered parameter list. The
// parameters are of the same kind that scripts use, so each carries a direction and a value as
// well as a name.
class TQLUserActionEventDef final : public IQLUserActionEventDef {
 public:
  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  String GetDescription() const override { return FEventDescription; }
  void SetDescription(const String& value) override { FEventDescription = value; }
  int ParameterCount() const override { return static_cast<int>(FParameters.size()); }
  IQLUserActionScriptParamDefPtr GetParameter(int index) const override;
  IQLUserActionScriptParamDefPtr FindParameter(const String& name) const override;
  IQLUserActionScriptParamDefPtr AddParameter(const String& name, TQLEventParamType direction) override;
  // The place is given by an existing parameter, not by an index, so the caller need not work out
  // the position again after earlier inserts or moves.
  IQLUserActionScriptParamDefPtr InsertParameter(const IQLUserActionScriptParamDefPtr& before, const String& name,
                                                 TQLEventParamType direction) override;
  void MoveParameter(const IQLUserActionScriptParamDefPtr& param, int newIndex) override;
  void DeleteParameter(int index) override;
  // Takes the object and reports by its result, while DeleteParameter takes a position and returns
  // nothing. An index obtained before another removal may no longer name the same parameter; the
  // object still does.
  bool RemoveParameter(const IQLUserActionScriptParamDefPtr& param) override;
  int IndexOfParameter(const IQLUserActionScriptParamDefPtr& param) const override;
  // Empties the parameter list only; the name and description stay.
  void ClearParameters() override { FParameters.clear(); }
  void SaveToXML(TXMLDocument& document, TXMLNode parent) const override;
  String GetXML() const override;
  void LoadFromXML(TXMLNode element) override;
  void Validate(TStringList& messages) const override;

 private:
  // Holds the order that GetParameter and IndexOfParameter work in; MoveParameter exists to change
  // it without making the parameter anew.
  std::vector<IQLUserActionScriptParamDefPtr> FParameters;
  String FName;
  String FEventDescription;
};

// Ties a script to one event of one control on a page. The control is known by the text in
// FControlName, not by a pointer, and the script is plain text here, not a script definition
// object.
class TQLUserActionControlEventDef final : public IQLUserActionControlEventDef {
 public:
  String GetControlName() const override { return FControlName; }
  String GetName() const override { return FName; }
  void SetControlName(const String& value) override { FControlName = value; }
  void SetName(const String& value) override { FName = value; }
  // Gives the event's own list by reference, and callers edit it in place as there is no setter.
  // The reference is good only while the event lives, so do not keep it past a removal of the
  // event.
  TStringList& GetParameters() override { return FParameters; }
  String GetScript() const override { return FScript; }
  void SetScript(const String& value) override;
  // The control name is an argument, so a header can be built for a name other than the one in
  // FControlName without changing the event.
  String GetScriptHeader(const String& language, const String& controlName) const override;
  String GetScriptFooter(const String& language) const override;
  void SaveToXML(TXMLDocument& document, TXMLNode parent) const override;
  void LoadFromXML(TXMLNode element) override;
  void Validate(TStringList& messages, const String& language) override;

 private:
  String FName;
  String FControlName;
  // Holds strings only, without the direction and value that a parameter definition carries.
  TStringList FParameters;
  String FScript;
  bool FScriptIsValid = false;
};

// A page of an action type; its scripts take "Action", "Page" and "Properties".
class TQLUserActionPropertyPageDef : public virtual IQLUserActionPropertyPageDef {
 public:
  // The page interface is a virtual base. A derived class that also receives it virtually by a
  // second path then holds it once, and converting such a page to the interface is not ambiguous.
  TQLUserActionPropertyPageDef();

  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  void SaveToXML(TXMLDocument& document, TXMLNode parent) const override;
  String GetXML() const override;
  void LoadFromXML(TXMLNode element) override;
  // The result shares ownership of the document, so it can outlive the call. Through the interface
  // it may be null, since a shared-page proxy returns none; test it before use.
  std::shared_ptr<TXMLDocument> GetXMLDocument() const override;
  void Validate(TStringList& messages, const String& language) override;
  // The parameters arrive as one string, whereas the event keeps them as a list. The result may be
  // null when the page is a proxy, which takes no events.
  IQLUserActionControlEventDefPtr AddControlEvent(const String& controlName, const String& eventName,
                                                  const String& parameters) override;
  // Gives the page's present script object. MakeScripts puts new objects in place of all three, so
  // a pointer taken before that call refers to a script the page no longer uses.
  IQLUserScriptDefPtr GetReadDataScript() const override { return FReadDataScript; }
  IQLUserScriptDefPtr GetWriteDataScript() const override { return FWriteDataScript; }
  IQLUserScriptDefPtr GetValidateScript() const override { return FValidateScript; }
  int ControlEventCount() const override { return static_cast<int>(FControlEvents.size()); }
  bool RemoveControlEvent(const IQLUserActionControlEventDefPtr& event) override;
  void DeleteControlEvent(int index) override;
  IQLUserActionControlEventDefPtr GetControlEvent(int index) const override;
  IQLUserActionControlEventDefPtr FindControlEvent(const String& name) const override;
  // Events refer to their controls by name alone. When controls are renamed, the events have to
  // follow in the same operation, or their scripts stay tied to names that are no longer on the
  // page.
  void RenameControls(const TStringList& renames) override;
  // Lets callers tell a real page from a proxy without a cast. A false here means the three script
  // getters and the control events are the page's own.
  bool IsSharedProxy() const override { return false; }
  String GetControlsXMLSource() const override { return FControlsXMLSource; }
  // Stores the text as it is, without parsing it or comparing it with FControlEvents. A source
  // that drops or renames a control leaves the events that name it untouched.
  void SetControlsXMLSource(const String& value) override { FControlsXMLSource = value; }

 protected:
  // The page's own attributes of its element.
  virtual void WriteAttributes(TXMLNode element) const;
  // New scripts with these parameters, in place of the three.
  void MakeScripts(const std::vector<String>& params);
  // Works on the scripts already there, so it belongs after MakeScripts; a later MakeScripts would
  // drop the addition. Appending "Action" to "Page" and "Properties" gives the order that a shared
  // page's scripts take.
  void AppendScriptParam(const String& param);

  String FName;
  std::vector<IQLUserActionControlEventDefPtr> FControlEvents;
  // Protected so that derived pages can set up their own scripts. Replace the three together
  // through MakeScripts, so that they keep the same parameters.
  IQLUserScriptDefPtr FReadDataScript;
  IQLUserScriptDefPtr FWriteDataScript;
  IQLUserScriptDefPtr FValidateScript;
  String FControlsXMLSource;
};

// Option pages and the pages of a package's designer: scripts take "Page" and "Properties".
class TQLUserActionPropertyPageWithScriptDef : public TQLUserActionPropertyPageDef,
                                               public IQLUserPropPageWithScriptDef {
 public:
  // The base constructor has already run by now, with the parameters of an action's page. The
  // scripts here take no "Action", so its set must not be left in place.
  TQLUserActionPropertyPageWithScriptDef();
  String GetScriptLanguage() const override { return FScriptLanguage; }
  void SetScriptLanguage(const String& value) override { FScriptLanguage = value; }
  // Reads back what WriteAttributes adds for this kind of page; the two have to agree on the
  // attributes.
  void LoadFromXML(TXMLNode element) override;
  using TQLUserActionPropertyPageDef::Validate;
  // Here the caller names the language. The one-argument form below leaves it out, which is
  // possible because this kind of page carries its own in FScriptLanguage.
  void Validate(TStringList& messages, const String& language) override;
  void Validate(TStringList& messages) override;

 protected:
  // SaveToXML is not overridden in this class, so this hook is where it adds to the page's
  // element. An override replaces the base version, which then runs only if called explicitly.
  void WriteAttributes(TXMLNode element) const override;

  String FScriptLanguage = u"JavaScript";
};

// A shared page read from a package file: scripts take "Page", "Properties" and "Action".
class TQLUserSharedPropertyPage final : public TQLUserActionPropertyPageWithScriptDef,
                                        public IQLUserSharedPropertyPage {
 public:
  // Runs after the constructors of both page classes above it, so the scripts already exist and
  // the third parameter has to come after the first two.
  TQLUserSharedPropertyPage();
};

// Stands for the package's shared page of its name until ResolveSharedPages replaces it.
class TQLUserActionPropertyPageProxyDef final : public IQLUserActionPropertyPageProxyDef,
                                                public IQLUserPropPageWithScriptDef {
 public:
  // The name is the proxy's whole state and its link to the shared page. Renaming the proxy
  // therefore changes which page it stands for.
  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  // Only under a parent: "propertypage" with "name" and "sharedpageproxy".
  void SaveToXML(TXMLDocument& document, TXMLNode parent) const override;
  // Always empty, as the proxy is written only as an element under a parent; use SaveToXML to
  // store it.
  String GetXML() const override { return String(); }
  void LoadFromXML(TXMLNode element) override;
  std::shared_ptr<TXMLDocument> GetXMLDocument() const override { return nullptr; }
  // Adds no message, because a proxy has no scripts of its own to check. Silence here does not
  // tell whether the package holds a shared page of this name.
  void Validate(TStringList&, const String&) override {}
  void Validate(TStringList&) override {}
  // Nothing is stored and null comes back, so code that configures the new event at once must test
  // the result or ask IsSharedProxy first.
  IQLUserActionControlEventDefPtr AddControlEvent(const String&, const String&, const String&) override {
    return nullptr;
  }
  // All three script getters return null on a proxy. Code that walks an action's pages before
  // ResolveSharedPages has run must allow for this.
  IQLUserScriptDefPtr GetReadDataScript() const override { return nullptr; }
  IQLUserScriptDefPtr GetWriteDataScript() const override { return nullptr; }
  IQLUserScriptDefPtr GetValidateScript() const override { return nullptr; }
  // Zero agrees with GetControlEvent returning null: a loop over the events simply makes no pass.
  int ControlEventCount() const override { return 0; }
  bool RemoveControlEvent(const IQLUserActionControlEventDefPtr&) override { return false; }
  void DeleteControlEvent(int) override {}
  IQLUserActionControlEventDefPtr GetControlEvent(int) const override { return nullptr; }
  IQLUserActionControlEventDefPtr FindControlEvent(const String&) const override { return nullptr; }
  void RenameControls(const TStringList&) override {}
  bool IsSharedProxy() const override { return true; }
  String GetControlsXMLSource() const override { return String(); }
  void SetControlsXMLSource(const String&) override {}
  // A fixed answer that the setter below does not alter: after SetScriptLanguage(u"JavaScript")
  // this still returns "VBScript". Take the language from the resolved page instead.
  String GetScriptLanguage() const override { return u"VBScript"; }
  void SetScriptLanguage(const String&) override {}

 private:
  String FName;
};

// The options of a package: property definitions, the pages on which they are edited, and details
// such as title, category and storage place. Properties and pages are separate lists, so removing
// a property does not by itself change a page.
class TQLUserOptionsDef final : public IQLUserOptionsDef {
 public:
  TQLUserOptionsDef();
  int PropertyCount() const override { return static_cast<int>(FProperties.size()); }
  bool RemoveProperty(const IQLUserActionPropertyDefPtr& property) override;
  void DeleteProperty(int index) override;
  IQLUserActionPropertyDefPtr GetProperty(int index) const override;
  IQLUserActionPropertyDefPtr FindProperty(const String& name) const override;
  IQLUserActionPropertyDefPtr AddProperty(const String& name, TQLUserActionPropertyType type, bool required) override;
  // Takes a definition made elsewhere, for instance one read or copied, where AddProperty makes a
  // new one from a name, type and required flag.
  int AddPropertyDef(const IQLUserActionPropertyDefPtr& property) override;
  IQLUserActionPropertyDefPtr InsertProperty(const IQLUserActionPropertyDefPtr& before, const String& name,
                                             TQLUserActionPropertyType type, bool required) override;
  int IndexOfProperty(const IQLUserActionPropertyDefPtr& property) const override;
  String GetSearchKeyWords() const override { return FSearchKeyWords; }
  void SetSearchKeyWords(const String& value) override { FSearchKeyWords = value; }
  int OptionPageCount() const override { return static_cast<int>(FOptionPages.size()); }
  bool RemoveOptionPage(const IQLUserPropPageWithScriptDefPtr& page) override;
  void DeleteOptionPage(int index) override;
  IQLUserPropPageWithScriptDefPtr GetOptionPage(int index) const override;
  IQLUserPropPageWithScriptDefPtr FindOptionPage(const String& name) const override;
  IQLUserPropPageWithScriptDefPtr AddOptionPage(const String& name) override;
  int AddOptionPageDef(const IQLUserPropPageWithScriptDefPtr& page) override;
  void SaveToXML(TXMLDocument& document, TXMLNode parent) const override;
  void LoadFromXML(TXMLNode element) override;
  void Validate(TStringList& messages) const override;
  // Names the two entries by object, so the caller needs no indexes. Indexes noted before a swap
  // refer to the other property afterwards.
  void SwapProperties(const IQLUserActionPropertyDefPtr& a, const IQLUserActionPropertyDefPtr& b) override;
  void SwapOptionPages(const IQLUserPropPageWithScriptDefPtr& a, const IQLUserPropPageWithScriptDefPtr& b) override;
  String GetOptionGUID() const override { return FOptionGUID; }
  String GetOptionTitle() const override { return FOptionTitle; }
  // Stores the text without checking its form. NewOptionGUID is the way to have one made, and as
  // it returns nothing the result is read with GetOptionGUID.
  void SetOptionGUID(const String& value) override { FOptionGUID = value; }
  void SetOptionTitle(const String& value) override { FOptionTitle = value; }
  String GetCategory() const override { return FCategory; }
  void SetCategory(const String& value) override { FCategory = value; }
  String GetOptionsKeyName() const override { return FOptionsKeyName; }
  void SetOptionsKeyName(const String& value) override { FOptionsKeyName = value; }
  TQLOptionsSaveLocation GetOptionsLocation() const override { return FOptionsLocation; }
  void SetOptionsLocation(TQLOptionsSaveLocation value) override { FOptionsLocation = value; }
  String GetIconString() const override { return FIconString; }
  void SetIconString(const String& value) override { FIconString = value; }
  uint32_t GetOptionsFrameHelpTopic() const override { return FOptionsFrameHelpTopic; }
  void SetOptionsFrameHelpTopic(uint32_t value) override { FOptionsFrameHelpTopic = value; }
  void NewOptionGUID() override;

 private:
  std::vector<IQLUserActionPropertyDefPtr> FProperties;
  std::vector<IQLUserPropPageWithScriptDefPtr> FOptionPages;
  String FOptionGUID;
  // A placeholder that shows until SetOptionTitle or a load supplies the real title.
  String FOptionTitle = u"Options Title";
  String FCategory;
  String FIconString;
  String FOptionsKeyName;
  TQLOptionsSaveLocation FOptionsLocation = olMachine;
  uint32_t FOptionsFrameHelpTopic = 0;
  String FSearchKeyWords;
};

// A named type made up of properties, known both by its type name and by its GUID. Renaming the
// type leaves the GUID alone, so the GUID is the steadier key for a reference.
class TQLUserPropertySetDef final : public IQLUserPropertySetDef {
 public:
  // The file name enters only here; the class has a getter but no setter for it. The constructor
  // is explicit so that a String is not turned into a property set by accident.
  explicit TQLUserPropertySetDef(const String& fileName = String());
  ~TQLUserPropertySetDef() override;
  int PropertyCount() const override { return static_cast<int>(FProperties.size()); }
  bool RemoveProperty(const IQLUserActionPropertyDefPtr& property) override;
  void DeleteProperty(int index) override;
  IQLUserActionPropertyDefPtr GetProperty(int index) const override;
  IQLUserActionPropertyDefPtr FindProperty(const String& name) const override;
  IQLUserActionPropertyDefPtr AddProperty(const String& name, TQLUserActionPropertyType type, bool required) override;
  int AddPropertyDef(const IQLUserActionPropertyDefPtr& property) override;
  IQLUserActionPropertyDefPtr InsertProperty(const IQLUserActionPropertyDefPtr& before, const String& name,
                                             TQLUserActionPropertyType type, bool required) override;
  int IndexOfProperty(const IQLUserActionPropertyDefPtr& property) const override;
  String GetGUID() const override { return FGUID; }
  void SetGUID(const String& value) override { FGUID = value; }
  void NewGUID() override;
  String GetTypeName() const override { return FTypeName; }
  void SetTypeName(const String& value) override { FTypeName = value; }
  String GetFileName() const override { return FFileName; }
  String GetDescription() const override { return FDescription; }
  void SetDescription(const String& value) override { FDescription = value; }
  // Has no field or setter of its own, so it cannot be assigned; look to the stored members for
  // what it rests on.
  String GetSerializeTypeName() const override;
  void SaveToXML(TXMLDocument& document, TXMLNode parent) const override;
  void LoadFromXML(TXMLNode element) override;
  String GetXML() const override;
  void Validate(TStringList& messages) const override;
  // Drops the properties only. GUID, type name, description and file name stay, so the set keeps
  // its identity while it is being refilled.
  void ClearProperties() override { FProperties.clear(); }

 private:
  String FGUID;
  // A placeholder. Sets left with it share one type name, and a search by type name cannot tell
  // them apart.
  String FTypeName = u"New Property Set - Rename Me!";
  String FDescription;
  std::vector<IQLUserActionPropertyDefPtr> FProperties;
  String FFileName;
};

// The full definition of an action type: properties, events, pages and scripts in four separate
// lists, with the descriptive fields beside them. It keeps no pointer to its package, so the
// package learns of an edit only if the caller tells it.
class TQLUserActionDef final : public IQLUserActionDef, public ISerializeAs {
 public:
  // The file name can be given only here, as there is no setter for it.
  explicit TQLUserActionDef(const String& fileName = String());

  String GetSerializeAs() const override { return FSerializeAs; }
  String GetFileName() const override { return FFileName; }
  String GetActionName() const override { return FActionName; }
  void SetActionName(const String& value) override { FActionName = value; }
  String GetProgID() const override { return FProgID; }
  void SetProgID(const String& value) override { FProgID = value; }
  String GetAssembly() const override { return FAssembly; }
  void SetAssembly(const String& value) override { FAssembly = value; }
  String GetCategory() const override { return FCategory; }
  void SetCategory(const String& value) override { FCategory = value; }
  void SetSerializeAs(const String& value) override { FSerializeAs = value; }
  uint32_t GetCodePage() const override { return FCodePage; }
  void SetCodePage(uint32_t value) override { FCodePage = value; }
  String GetIconString() const override { return FIconString; }
  void SetIconString(const String& value) override { FIconString = value; }
  String GetQuickHelpFilename() const override { return FQuickHelpFilename; }
  void SetQuickHelpFilename(const String& value) override { FQuickHelpFilename = value; }
  int32_t GetHelpTopicID() const override { return FHelpTopicID; }
  void SetHelpTopicID(int32_t value) override { FHelpTopicID = value; }
  String GetSearchKeyWords() const override { return FSearchKeyWords; }
  void SetSearchKeyWords(const String& value) override { FSearchKeyWords = value; }
  String GetActionDescription() const override { return FActionDescription; }
  void SetActionDescription(const String& value) override { FActionDescription = value; }
  String GetActionID() const override { return FActionID; }
  void SetActionID(const String& value) override { FActionID = value; }
  TQLUserActionImplType GetActionImplType() const override { return FActionImplType; }
  void SetActionImplType(TQLUserActionImplType value) override;
  TQLUserActionBaseType GetBaseType() const override { return FBaseType; }
  void SetBaseType(TQLUserActionBaseType value) override;
  int32_t GetActionVersion() const override { return FActionVersion; }
  void SetActionVersion(int32_t value) override { FActionVersion = value; }

  int PropertyCount() const override { return static_cast<int>(FProperties.size()); }
  bool RemoveProperty(const IQLUserActionPropertyDefPtr& property) override;
  void DeleteProperty(int index) override;
  IQLUserActionPropertyDefPtr GetProperty(int index) const override;
  IQLUserActionPropertyDefPtr FindProperty(const String& name) const override;
  IQLUserActionPropertyDefPtr AddProperty(const String& name, TQLUserActionPropertyType type, bool required) override;
  int AddPropertyDef(const IQLUserActionPropertyDefPtr& property) override;
  IQLUserActionPropertyDefPtr InsertProperty(const IQLUserActionPropertyDefPtr& before, const String& name,
                                             TQLUserActionPropertyType type, bool required) override;
  int IndexOfProperty(const IQLUserActionPropertyDefPtr& property) const override;

  String GetDescriptionFormat() const override { return FDescriptionFormat; }
  // Stores the raw template. GetFormattedDescription is the method to use for display, since this
  // text may still hold fields in braces such as "{Action Name}".
  void SetDescriptionFormat(const String& value) override { FDescriptionFormat = value; }
  String GetFormattedDescription() const override;

  int EventCount() const override { return static_cast<int>(FEvents.size()); }
  bool RemoveEvent(const IQLUserActionEventDefPtr& event) override;
  void DeleteEvent(int index) override;
  IQLUserActionEventDefPtr GetEvent(int index) const override;
  IQLUserActionEventDefPtr FindEvent(const String& name) const override;
  IQLUserActionEventDefPtr AddEvent(const String& name) override;
  int AddEventDef(const IQLUserActionEventDefPtr& event) override;
  IQLUserActionEventDefPtr InsertEvent(const IQLUserActionEventDefPtr& before, const String& name) override;
  int IndexOfEvent(const IQLUserActionEventDefPtr& event) const override;

  int PropertyPageCount() const override { return static_cast<int>(FPropertyPages.size()); }
  bool RemovePropertyPage(const IQLUserActionPropertyPageDefPtr& page) override;
  void DeletePropertyPage(int index) override;
  IQLUserActionPropertyPageDefPtr GetPropertyPage(int index) const override;
  IQLUserActionPropertyPageDefPtr FindPropertyPage(const String& name) const override;
  String GetPropertyPageFactory() const override { return FPropertyPageFactory; }
  void SetPropertyPageFactory(const String& value) override { FPropertyPageFactory = value; }
  IQLUserActionPropertyPageDefPtr AddPropertyPage(const String& name) override;
  // Adds a placeholder that knows only the shared page's name. It answers with null scripts and no
  // events until ResolveSharedPages has run.
  IQLUserPropPageWithScriptDefPtr AddSharedPageProxy(const String& name) override;
  // Call this once the package's shared pages have been read, as they are looked up by name. The
  // package is taken as const and is not altered. Pointers to proxies taken earlier no longer
  // belong to the action after the replacement, so fetch the pages again.
  void ResolveSharedPages(const IQLUserActionPackageDef& package) override;
  int AddPropertyPageDef(const IQLUserActionPropertyPageDefPtr& page) override;

  // Not const, unlike SaveToXML on events and pages, so saving may change the action itself. Do
  // not assume that the action is the same before and after, or that two saves give equal text;
  // GetXML is not const either.
  void SaveToXML(TXMLDocument& document, TXMLNode parent) override;
  void LoadFromXML(TXMLNode element) override;
  String GetXML() override;
  void Validate(TStringList& messages) override;

  IQLUserScriptDefPtr GetScript(int index) const override;
  IQLUserScriptDefPtr FindScript(const String& name, bool copy) const override;
  int ScriptCount() const override { return static_cast<int>(FScripts.size()); }
  String GetCommonScriptText() const override;
  // Scripts have no add or remove methods as events and pages have, so this is the call that sets
  // the list up afresh. Fetch script pointers again afterwards.
  void ResetScripts() override;

  String GetAuthor() const override { return FAuthor; }
  String GetCopyright() const override { return FCopyright; }
  void SetAuthor(const String& value) override { FAuthor = value; }
  void SetCopyright(const String& value) override { FCopyright = value; }
  String GetScriptLanguage() const override { return FScriptLanguage; }
  void SetScriptLanguage(const String& value) override { FScriptLanguage = value; }
  String GetUIScriptLanguage() const override;
  // The language of the user interface scripts is kept apart from that of the action's own
  // scripts, so changing one does not go through the other's setter.
  void SetUIScriptLanguage(const String& value) override;
  // Only records the wish; FActionVersion is not touched by this call.
  void SetAutoIncVer(bool value) override { FAutoIncVer = value; }
  bool GetAutoIncVer() const override { return FAutoIncVer; }
  // Gives the action a new identity. References that hold the old ID no longer find it through
  // FindActionByID.
  void NewActionID() override;
  void SwapProperties(const IQLUserActionPropertyDefPtr& a, const IQLUserActionPropertyDefPtr& b) override;
  void SwapEvents(const IQLUserActionEventDefPtr& a, const IQLUserActionEventDefPtr& b) override;
  void SwapPropertyPages(const IQLUserActionPropertyPageDefPtr& a, const IQLUserActionPropertyPageDefPtr& b) override;
  bool GetEnabled() const override { return FEnabled; }
  void SetEnabled(bool value) override { FEnabled = value; }

 private:
  String FSerializeAs;
  uint32_t FCodePage = 1;
  std::vector<IQLUserActionPropertyDefPtr> FProperties;
  std::vector<IQLUserActionEventDefPtr> FEvents;
  std::vector<IQLUserActionPropertyPageDefPtr> FPropertyPages;
  std::vector<IQLUserScriptDefPtr> FScripts;
  TQLUserActionImplType FActionImplType = atDotNet;
  TQLUserActionBaseType FBaseType = StandardAction;
  String FActionName;
  String FActionID;
  int32_t FActionVersion = 0;
  String FActionDescription;
  String FFileName;
  String FProgID;
  String FIconString;
  String FAuthor;
  String FCopyright;
  String FAssembly;
  String FCategory;
  bool FAutoIncVer = false;
  String FQuickHelpFilename;
  int32_t FHelpTopicID = 0;
  String FPropertyPageFactory;
  String FDescriptionFormat = u"{Action Name}";
  bool FEnabled = true;
  String FSearchKeyWords;
  String FScriptLanguage = u"JavaScript";
  // Starts empty, while FScriptLanguage starts as "JavaScript". Read it through
  // GetUIScriptLanguage, not directly, so that the empty state is dealt with in one place.
  String FUIScriptLanguage;
};

// The root of the model: it holds the actions, property sets, shared pages, options and common
// scripts, and moves them to and from files and streams. Actions refer to shared pages by name, so
// the package is also where those names are resolved.
class TQLUserActionPackageDef final : public IQLUserActionPackageDef {
 public:
  // The newest file version this build reads and writes.
  static constexpr int32_t kPackageVersion = 80;

  TQLUserActionPackageDef();

  int ActionCount() const override { return static_cast<int>(FActions.size()); }
  IQLUserActionDefPtr GetAction(int index) const override;
  // Goes by the name an action has at the time of the call. SetActionName does not inform the
  // package, so a rename can leave two actions with one name; FindActionByID does not depend on
  // names.
  IQLUserActionDefPtr FindAction(const String& name) const override;
  IQLUserActionDefPtr FindActionByID(const String& id) const override;
  IQLUserActionDefPtr AddAction(const String& name) override;
  void RemoveAction(const IQLUserActionDefPtr& action) override;
  void DeleteAction(int index) override;
  int PropertySetCount() const override { return static_cast<int>(FPropertySets.size()); }
  IQLUserPropertySetDefPtr GetPropertySet(int index) const override;
  IQLUserPropertySetDefPtr FindPropertySet(const String& typeName) const override;
  IQLUserPropertySetDefPtr FindPropertySetByID(const String& id) const override;
  IQLUserPropertySetDefPtr AddPropertySet(const String& typeName) override;
  bool RemovePropertySet(const IQLUserPropertySetDefPtr& set) override;
  void DeletePropertySet(int index) override;
  int SharedPageCount() const override { return static_cast<int>(FPropertyPages.size()); }
  void RemoveSharedPage(const IQLUserPropPageWithScriptDefPtr& page) override;
  void DeleteSharedPage(int index) override;
  IQLUserPropPageWithScriptDefPtr GetSharedPage(int index) const override;
  IQLUserPropPageWithScriptDefPtr FindSharedPage(const String& name) const override;
  IQLUserPropPageWithScriptDefPtr AddSharedPage(const String& name) override;
  int AddSharedPageDef(const IQLUserPropPageWithScriptDefPtr& page) override;
  IQLUserOptionsDefPtr GetOptions() const override { return FOptions; }
  int32_t GetPackageVersion() const override { return FPackageVersion; }
  // Stores the number without a range check. A new package reports 80, and after
  // SetPackageVersion(75) it reports 75.
  void SetPackageVersion(int32_t value) override { FPackageVersion = value; }
  String GetDescription() const override { return FDescription; }
  String GetName() const override { return FName; }
  void SetDescription(const String& value) override { FDescription = value; }
  void SetName(const String& value) override { FName = value; }
  String GetFileName() const override { return FFileName; }
  void SetFileName(const String& value) override { FFileName = value; }
  bool GetModified() const override { return FModified; }
  // The caller's duty: SetName, SetDescription and the other inline setters here leave the flag
  // alone, and actions have no link back to the package. Code that edits any of them has to set
  // it.
  void SetModified(bool value) override { FModified = value; }
  void Validate(TStringList& messages) override;
  // Not const, like Validate, so asking whether the package is valid may update state inside its
  // definitions.
  bool IsValid() override;
  String GetAuthor() const override { return FAuthor; }
  String GetCopyright() const override { return FCopyright; }
  void SetAuthor(const String& value) override { FAuthor = value; }
  void SetCopyright(const String& value) override { FCopyright = value; }
  void SwapActions(const IQLUserActionDefPtr& a, const IQLUserActionDefPtr& b) override;
  // Keys are lower-cased, so "JavaScript" and "javascript" reach the same entry. Setting a text
  // under both spellings leaves one script, the later, and CommonScriptCount returns 1.
  String GetCommonScript(const String& language) const override;
  void SetCommonScript(const String& language, const String& text) override;
  double GetLastLoaded() const override { return FLastLoaded; }
  // With newIds the caller asks for fresh identities, as for a copy of a package. References to
  // the old IDs would then no longer match, so leave it false for an ordinary save.
  bool SaveToFile(const String& fileName, bool newIds) override;
  bool SaveToXMLStream(TStream& stream, const String& password) override;
  // Returns success and gives the reason for a failure in errorText, so test the result before
  // using the package. If disabled actions were left out on reading, do not save over the same
  // file, or they would be gone from it.
  bool LoadFromXMLFile(const String& fileName, String& errorText, bool includeDisabled, bool checkVersion) override;
  bool LoadFromFile(const String& fileName, String& errorText) override;
  bool LoadFromStream(TStream& stream, const String& password, String& errorText) override;
  // A stream has no name of its own, so the file name comes as a separate argument for content
  // that was read from a file by other means.
  bool LoadFromNamedStream(const String& fileName, TStream& stream, const String& password, String& errorText) override;
  bool GetIsEncrypted() const override;
  int CommonScriptCount() const override { return static_cast<int>(FCommonScripts.size()); }
  String GetAssociatedBPL() const override { return FAssociatedBPL; }
  void SetAssociatedBPL(const String& value) override { FAssociatedBPL = value; }

  // The reading and writing of a parsed document, shared by the plain and the encrypted forms.
  bool ReadDocument(TXMLDocument& document, String& errorText, bool includeDisabled, bool checkVersion);
  // Not const, since writing can renew IDs and the actions' own SaveToXML is not const. Changes to
  // the document's layout belong here and in ReadDocument together, so that the plain and
  // encrypted forms stay alike.
  bool WriteDocument(TXMLDocument& document, bool newIds);

 private:
  // Code that touches the map directly must lower-case the language first; a key in mixed case
  // would be a second entry that lower-cased lookups never find.
  std::map<String, String> FCommonScripts;  // lower-cased language -> text
  std::vector<IQLUserActionDefPtr> FActions;
  // These are the shared pages, which SharedPageCount counts, not the pages of the individual
  // actions; those are kept by each action.
  std::vector<IQLUserPropPageWithScriptDefPtr> FPropertyPages;
  std::vector<IQLUserPropertySetDefPtr> FPropertySets;
  IQLUserOptionsDefPtr FOptions;
  String FName;
  String FDescription;
  String FFileName;
  bool FModified = false;
  String FAuthor;
  String FCopyright;
  // Zero until a load records a time, so zero has to be read as not loaded and not as a date.
  double FLastLoaded = 0;
  String FAssociatedBPL;
  int32_t FPackageVersion = kPackageVersion;
};

// The syntax check shared by scripts and control events: an empty text, a language without an
// engine and an engine that cannot be had all pass; a failure adds
// "<name> script error at line <l>, char <c>: <text>".
bool CheckDefinitionScriptSyntax(const String& name, const String& text, const String& language, TStringList& messages);

namespace CustomActionTypes {
// Registers the fourteen definition classes with the IoC container (each not a singleton); a
// second call does nothing.
void RegisterTypes();
}  // namespace CustomActionTypes

}  // namespace ql
