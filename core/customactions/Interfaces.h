// The action-definition model: packages of user-defined action types with their properties,
// events, scripts, property pages, property-set types and options, and the script definitions
// with their parameters.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"
#include "core/appservices/options/UserOptionsDef.h"
#include "core/variables/propertysets/UserDef.h"
#include "platform/com/Variant.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

class TXMLDocument;
class TXMLNode;
class TStringList;
class TStream;

// How a script receives a parameter: by value, or by reference so that it can hand a value back.
enum TQLEventParamType : uint8_t { ptIn, ptInOut };
QL_ENUM_INFO(TQLEventParamType, ptIn, ptInOut)

// The ordinals are stored: package files write the script type as a number. Scoped, as the
// action scripts' own TScriptType takes two of the names.
enum class TQLScriptType : uint8_t { stFunction, stProcedure, stStandalone };
QL_ENUM_INFO(TQLScriptType, stFunction, stProcedure, stStandalone)

class IQLUserActionScriptParamDef;
using IQLUserActionScriptParamDefPtr = std::shared_ptr<IQLUserActionScriptParamDef>;
class IQLUserActionScriptParamsDef;
using IQLUserActionScriptParamsDefPtr = std::shared_ptr<IQLUserActionScriptParamsDef>;
class IQLUserScriptDef;
using IQLUserScriptDefPtr = std::shared_ptr<IQLUserScriptDef>;

// One parameter ({1DD3A9FC-FEF9-40F6-9834-1E8AE43A8CAA}). Thread-safety: one thread at a time.
class IQLUserActionScriptParamDef {
 public:
  virtual ~IQLUserActionScriptParamDef() = default;
  // A new parameter with the name, direction and a copy of the value.
  virtual IQLUserActionScriptParamDefPtr Clone() const = 0;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual Variant GetValue() const = 0;
  virtual void SetValue(const Variant& value) = 0;
  virtual TQLEventParamType GetParamType() const = 0;
  virtual void SetParamType(TQLEventParamType value) = 0;
  // Appends a "parameter" element (attributes "name" and "type") to the parent, which must be given.
  virtual void SaveToXML(TXMLDocument& document, TXMLNode parent) const = 0;
};

// The parameters in order, 0-based ({224729D1-0D63-4EB6-A3EB-65D5DE414203}).
class IQLUserActionScriptParamsDef {
 public:
  virtual ~IQLUserActionScriptParamsDef() = default;
  // A new list holding clones of every parameter, in order.
  virtual IQLUserActionScriptParamsDefPtr Clone() const = 0;
  virtual int Count() const = 0;
  // None for an index outside the list.
  virtual IQLUserActionScriptParamDefPtr GetParam(int index) const = 0;
  // The first parameter of that name without regard to case, or none.
  virtual IQLUserActionScriptParamDefPtr FindParam(const String& name) const = 0;
  // The parameter of that name, given the direction; appended when the list has none of the name.
  virtual IQLUserActionScriptParamDefPtr AddParam(const String& name, TQLEventParamType direction) = 0;
  // Whether the parameter was in the list.
  virtual bool RemoveParam(const IQLUserActionScriptParamDefPtr& param) = 0;
  virtual void RemoveParamByName(const String& name) = 0;
};

// A script of an action-definition package ({27B29D09-AD29-4F19-9EA8-48744064116E}).
class IQLUserScriptDef {
 public:
  virtual ~IQLUserScriptDef() = default;
  // A new definition with the name, code, type, validity and a clone of the parameters.
  virtual IQLUserScriptDefPtr Clone() const = 0;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual String GetScript() const = 0;
  // Stores new code and clears the validity flag; the same code again changes nothing.
  virtual void SetScript(const String& value) = 0;
  // Appends the "script" element to the parent, or, without one, makes it the document's root.
  virtual void SaveToXML(TXMLDocument& document, TXMLNode parent) const = 0;
  // Reads a "script" element; clears the validity flag. Raises EConvertError for a "scripttype"
  // that is no integer.
  virtual void LoadFromXML(TXMLNode element) = 0;
  // The list itself, not a copy.
  virtual IQLUserActionScriptParamsDefPtr GetParams() const = 0;
  virtual TQLScriptType GetScriptType() const = 0;
  virtual void SetScriptType(TQLScriptType value) = 0;
  // Set once the code passed the syntax check; any change of the code clears it.
  virtual bool GetScriptIsValid() const = 0;
  virtual void SetScriptIsValid(bool value) = 0;
  // Checks header + code + footer once; a script that passed is not checked again.
  virtual void Validate(TStringList& messages, const String& language) = 0;
  // Empty for stand-alone scripts and languages without an engine class.
  virtual String GetScriptHeader(const String& language, const String& methodPrefix) const = 0;
  virtual String GetScriptFooter(const String& language) const = 0;
};

// How the type is implemented: its scripts, a COM object, a .NET class, or scripts chosen at run time.
enum TQLUserActionImplType : uint8_t { atScript, atComObject, atDotNet, atRuntimeScript };
enum TQLUserActionBaseType : uint8_t { StandardAction, ExecuteProgramAction, IteratorAction, DecisionAction };

class IQLUserActionEventDef;
using IQLUserActionEventDefPtr = std::shared_ptr<IQLUserActionEventDef>;
class IQLUserActionControlEventDef;
using IQLUserActionControlEventDefPtr = std::shared_ptr<IQLUserActionControlEventDef>;
class IQLUserActionPropertyPageDef;
using IQLUserActionPropertyPageDefPtr = std::shared_ptr<IQLUserActionPropertyPageDef>;

// An event an action type declares, with its parameters ({09055884-D20D-4119-A063-A47AC1BCFD48}).
class IQLUserActionEventDef {
 public:
  virtual ~IQLUserActionEventDef() = default;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual String GetDescription() const = 0;
  virtual void SetDescription(const String& value) = 0;
  virtual int ParameterCount() const = 0;
  virtual IQLUserActionScriptParamDefPtr GetParameter(int index) const = 0;
  virtual IQLUserActionScriptParamDefPtr FindParameter(const String& name) const = 0;
  // Raise "Parameter : <name> - already exists!" for a name the event has.
  virtual IQLUserActionScriptParamDefPtr AddParameter(const String& name, TQLEventParamType direction) = 0;
  virtual IQLUserActionScriptParamDefPtr InsertParameter(const IQLUserActionScriptParamDefPtr& before,
                                                         const String& name, TQLEventParamType direction) = 0;
  virtual void MoveParameter(const IQLUserActionScriptParamDefPtr& param, int newIndex) = 0;
  virtual void DeleteParameter(int index) = 0;
  virtual bool RemoveParameter(const IQLUserActionScriptParamDefPtr& param) = 0;
  virtual int IndexOfParameter(const IQLUserActionScriptParamDefPtr& param) const = 0;
  virtual void ClearParameters() = 0;
  virtual void SaveToXML(TXMLDocument& document, TXMLNode parent) const = 0;
  virtual String GetXML() const = 0;
  virtual void LoadFromXML(TXMLNode element) = 0;
  virtual void Validate(TStringList& messages) const = 0;
};

// A script run by an event of a control on a property page ({8B07FE4A-0F0B-4C6C-BFE2-ADCBA69EE2D4}).
class IQLUserActionControlEventDef {
 public:
  virtual ~IQLUserActionControlEventDef() = default;
  virtual String GetControlName() const = 0;
  virtual String GetName() const = 0;
  virtual void SetControlName(const String& value) = 0;
  virtual void SetName(const String& value) = 0;
  virtual TStringList& GetParameters() = 0;
  virtual String GetScript() const = 0;
  virtual void SetScript(const String& value) = 0;
  virtual String GetScriptHeader(const String& language, const String& controlName) const = 0;
  virtual String GetScriptFooter(const String& language) const = 0;
  virtual void SaveToXML(TXMLDocument& document, TXMLNode parent) const = 0;
  virtual void LoadFromXML(TXMLNode element) = 0;
  virtual void Validate(TStringList& messages, const String& language) = 0;
};

// A property page: its controls as XML markup, its three scripts and its control events
// ({D2280747-1958-4127-A028-7FC0729A146E}).
class IQLUserActionPropertyPageDef {
 public:
  virtual ~IQLUserActionPropertyPageDef() = default;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual void SaveToXML(TXMLDocument& document, TXMLNode parent) const = 0;
  virtual String GetXML() const = 0;
  virtual void LoadFromXML(TXMLNode element) = 0;
  // A new document holding the page element.
  virtual std::shared_ptr<TXMLDocument> GetXMLDocument() const = 0;
  virtual void Validate(TStringList& messages, const String& language) = 0;
  virtual IQLUserActionControlEventDefPtr AddControlEvent(const String& controlName, const String& eventName,
                                                          const String& parameters) = 0;
  virtual IQLUserScriptDefPtr GetReadDataScript() const = 0;
  virtual IQLUserScriptDefPtr GetWriteDataScript() const = 0;
  virtual IQLUserScriptDefPtr GetValidateScript() const = 0;
  virtual int ControlEventCount() const = 0;
  virtual bool RemoveControlEvent(const IQLUserActionControlEventDefPtr& event) = 0;
  virtual void DeleteControlEvent(int index) = 0;
  virtual IQLUserActionControlEventDefPtr GetControlEvent(int index) const = 0;
  virtual IQLUserActionControlEventDefPtr FindControlEvent(const String& name) const = 0;
  // Lines old=new; control names compare with case.
  virtual void RenameControls(const TStringList& renames) = 0;
  virtual bool IsSharedProxy() const = 0;
  virtual String GetControlsXMLSource() const = 0;
  virtual void SetControlsXMLSource(const String& value) = 0;
};

// A page with its own script language ({40240200-2E00-41D8-8A38-636BD68B95D7}).
class IQLUserPropPageWithScriptDef : public virtual IQLUserActionPropertyPageDef {
 public:
  virtual String GetScriptLanguage() const = 0;
  virtual void SetScriptLanguage(const String& value) = 0;
  using IQLUserActionPropertyPageDef::Validate;
  // With the page's own language.
  virtual void Validate(TStringList& messages) = 0;
};

// Marks a reference to a shared page ({B4AA967D-892E-4C37-9744-77ED35076AA1}).
class IQLUserActionPropertyPageProxyDef {
 public:
  virtual ~IQLUserActionPropertyPageProxyDef() = default;
};
// Marks a shared page of a package ({F58C6D65-E430-47F6-8693-4CCD7FD9024A}).
class IQLUserSharedPropertyPage {
 public:
  virtual ~IQLUserSharedPropertyPage() = default;
};

// One user-defined action type ({7A4E9C3E-4BF3-4107-85AC-C43DDE23BE57}).
class IQLUserActionDef {
 public:
  virtual ~IQLUserActionDef() = default;
  virtual String GetFileName() const = 0;
  virtual String GetActionName() const = 0;
  virtual void SetActionName(const String& value) = 0;
  virtual String GetProgID() const = 0;
  virtual void SetProgID(const String& value) = 0;
  virtual String GetAssembly() const = 0;
  virtual void SetAssembly(const String& value) = 0;
  virtual String GetCategory() const = 0;
  virtual void SetCategory(const String& value) = 0;
  virtual String GetSerializeAs() const = 0;
  virtual void SetSerializeAs(const String& value) = 0;
  virtual uint32_t GetCodePage() const = 0;
  virtual void SetCodePage(uint32_t value) = 0;
  virtual String GetIconString() const = 0;
  virtual void SetIconString(const String& value) = 0;
  virtual String GetQuickHelpFilename() const = 0;
  virtual void SetQuickHelpFilename(const String& value) = 0;
  virtual int32_t GetHelpTopicID() const = 0;
  virtual void SetHelpTopicID(int32_t value) = 0;
  virtual String GetSearchKeyWords() const = 0;
  virtual void SetSearchKeyWords(const String& value) = 0;
  virtual String GetActionDescription() const = 0;
  virtual void SetActionDescription(const String& value) = 0;
  virtual String GetActionID() const = 0;
  virtual void SetActionID(const String& value) = 0;
  virtual TQLUserActionImplType GetActionImplType() const = 0;
  // COM and .NET types lose their scripts.
  virtual void SetActionImplType(TQLUserActionImplType value) = 0;
  virtual TQLUserActionBaseType GetBaseType() const = 0;
  // Rebuilds the standard scripts unless the kind is unchanged and scripts exist.
  virtual void SetBaseType(TQLUserActionBaseType value) = 0;
  virtual int32_t GetActionVersion() const = 0;
  virtual void SetActionVersion(int32_t value) = 0;

  virtual int PropertyCount() const = 0;
  virtual bool RemoveProperty(const IQLUserActionPropertyDefPtr& property) = 0;
  virtual void DeleteProperty(int index) = 0;
  virtual IQLUserActionPropertyDefPtr GetProperty(int index) const = 0;
  virtual IQLUserActionPropertyDefPtr FindProperty(const String& name) const = 0;
  virtual IQLUserActionPropertyDefPtr AddProperty(const String& name, TQLUserActionPropertyType type,
                                                  bool required) = 0;
  virtual int AddPropertyDef(const IQLUserActionPropertyDefPtr& property) = 0;
  virtual IQLUserActionPropertyDefPtr InsertProperty(const IQLUserActionPropertyDefPtr& before, const String& name,
                                                     TQLUserActionPropertyType type, bool required) = 0;
  virtual int IndexOfProperty(const IQLUserActionPropertyDefPtr& property) const = 0;

  virtual String GetDescriptionFormat() const = 0;
  virtual void SetDescriptionFormat(const String& value) = 0;
  virtual String GetFormattedDescription() const = 0;

  virtual int EventCount() const = 0;
  virtual bool RemoveEvent(const IQLUserActionEventDefPtr& event) = 0;
  virtual void DeleteEvent(int index) = 0;
  virtual IQLUserActionEventDefPtr GetEvent(int index) const = 0;
  virtual IQLUserActionEventDefPtr FindEvent(const String& name) const = 0;
  virtual IQLUserActionEventDefPtr AddEvent(const String& name) = 0;
  virtual int AddEventDef(const IQLUserActionEventDefPtr& event) = 0;
  virtual IQLUserActionEventDefPtr InsertEvent(const IQLUserActionEventDefPtr& before, const String& name) = 0;
  virtual int IndexOfEvent(const IQLUserActionEventDefPtr& event) const = 0;

  virtual int PropertyPageCount() const = 0;
  virtual bool RemovePropertyPage(const IQLUserActionPropertyPageDefPtr& page) = 0;
  virtual void DeletePropertyPage(int index) = 0;
  virtual IQLUserActionPropertyPageDefPtr GetPropertyPage(int index) const = 0;
  virtual IQLUserActionPropertyPageDefPtr FindPropertyPage(const String& name) const = 0;
  virtual String GetPropertyPageFactory() const = 0;
  virtual void SetPropertyPageFactory(const String& value) = 0;
  virtual IQLUserActionPropertyPageDefPtr AddPropertyPage(const String& name) = 0;
  virtual IQLUserPropPageWithScriptDefPtr AddSharedPageProxy(const String& name) = 0;
  // Puts the package's shared page in the place of each reference; a missing one keeps its reference.
  virtual void ResolveSharedPages(const IQLUserActionPackageDef& package) = 0;
  virtual int AddPropertyPageDef(const IQLUserActionPropertyPageDefPtr& page) = 0;

  virtual void SaveToXML(TXMLDocument& document, TXMLNode parent) = 0;
  virtual void LoadFromXML(TXMLNode element) = 0;
  virtual String GetXML() = 0;
  virtual void Validate(TStringList& messages) = 0;

  virtual IQLUserScriptDefPtr GetScript(int index) const = 0;
  virtual IQLUserScriptDefPtr FindScript(const String& name, bool copy) const = 0;
  virtual int ScriptCount() const = 0;
  virtual String GetCommonScriptText() const = 0;
  virtual void ResetScripts() = 0;

  virtual String GetAuthor() const = 0;
  virtual String GetCopyright() const = 0;
  virtual void SetAuthor(const String& value) = 0;
  virtual void SetCopyright(const String& value) = 0;
  virtual String GetScriptLanguage() const = 0;
  virtual void SetScriptLanguage(const String& value) = 0;
  virtual String GetUIScriptLanguage() const = 0;
  virtual void SetUIScriptLanguage(const String& value) = 0;
  virtual void SetAutoIncVer(bool value) = 0;
  virtual bool GetAutoIncVer() const = 0;
  virtual void NewActionID() = 0;
  virtual void SwapProperties(const IQLUserActionPropertyDefPtr& a, const IQLUserActionPropertyDefPtr& b) = 0;
  virtual void SwapEvents(const IQLUserActionEventDefPtr& a, const IQLUserActionEventDefPtr& b) = 0;
  virtual void SwapPropertyPages(const IQLUserActionPropertyPageDefPtr& a,
                                 const IQLUserActionPropertyPageDefPtr& b) = 0;
  virtual bool GetEnabled() const = 0;
  virtual void SetEnabled(bool value) = 0;
};

// A package of action definitions ({09D29D20-AC25-4EA7-A9AF-FC7CE28391CE}). Thread-safety: filled
// on one thread; afterwards only read.
class IQLUserActionPackageDef {
 public:
  virtual ~IQLUserActionPackageDef() = default;
  virtual int ActionCount() const = 0;
  // EListError for an index outside the list.
  virtual IQLUserActionDefPtr GetAction(int index) const = 0;
  virtual IQLUserActionDefPtr FindAction(const String& name) const = 0;
  virtual IQLUserActionDefPtr FindActionByID(const String& id) const = 0;
  virtual IQLUserActionDefPtr AddAction(const String& name) = 0;
  virtual void RemoveAction(const IQLUserActionDefPtr& action) = 0;
  virtual void DeleteAction(int index) = 0;
  virtual int PropertySetCount() const = 0;
  virtual IQLUserPropertySetDefPtr GetPropertySet(int index) const = 0;
  virtual IQLUserPropertySetDefPtr FindPropertySet(const String& typeName) const = 0;
  virtual IQLUserPropertySetDefPtr FindPropertySetByID(const String& id) const = 0;
  virtual IQLUserPropertySetDefPtr AddPropertySet(const String& typeName) = 0;
  virtual bool RemovePropertySet(const IQLUserPropertySetDefPtr& set) = 0;
  virtual void DeletePropertySet(int index) = 0;
  virtual int SharedPageCount() const = 0;
  virtual void RemoveSharedPage(const IQLUserPropPageWithScriptDefPtr& page) = 0;
  virtual void DeleteSharedPage(int index) = 0;
  virtual IQLUserPropPageWithScriptDefPtr GetSharedPage(int index) const = 0;
  virtual IQLUserPropPageWithScriptDefPtr FindSharedPage(const String& name) const = 0;
  virtual IQLUserPropPageWithScriptDefPtr AddSharedPage(const String& name) = 0;
  virtual int AddSharedPageDef(const IQLUserPropPageWithScriptDefPtr& page) = 0;
  virtual IQLUserOptionsDefPtr GetOptions() const = 0;
  virtual int32_t GetPackageVersion() const = 0;
  virtual void SetPackageVersion(int32_t value) = 0;
  virtual String GetDescription() const = 0;
  virtual String GetName() const = 0;
  virtual void SetDescription(const String& value) = 0;
  virtual void SetName(const String& value) = 0;
  virtual String GetFileName() const = 0;
  virtual void SetFileName(const String& value) = 0;
  virtual bool GetModified() const = 0;
  virtual void SetModified(bool value) = 0;
  virtual void Validate(TStringList& messages) = 0;
  virtual bool IsValid() = 0;
  virtual String GetAuthor() const = 0;
  virtual String GetCopyright() const = 0;
  virtual void SetAuthor(const String& value) = 0;
  virtual void SetCopyright(const String& value) = 0;
  virtual void SwapActions(const IQLUserActionDefPtr& a, const IQLUserActionDefPtr& b) = 0;
  virtual String GetCommonScript(const String& language) const = 0;
  virtual void SetCommonScript(const String& language, const String& text) = 0;
  virtual double GetLastLoaded() const = 0;
  // Always plain XML, written atomically.
  virtual bool SaveToFile(const String& fileName, bool newIds) = 0;
  virtual bool SaveToXMLStream(TStream& stream, const String& password) = 0;
  virtual bool LoadFromXMLFile(const String& fileName, String& errorText, bool includeDisabled, bool checkVersion) = 0;
  // Plain or encrypted by the extension.
  virtual bool LoadFromFile(const String& fileName, String& errorText) = 0;
  virtual bool LoadFromStream(TStream& stream, const String& password, String& errorText) = 0;
  virtual bool LoadFromNamedStream(const String& fileName, TStream& stream, const String& password,
                                   String& errorText) = 0;
  virtual bool GetIsEncrypted() const = 0;
  virtual int CommonScriptCount() const = 0;
  virtual String GetAssociatedBPL() const = 0;
  virtual void SetAssociatedBPL(const String& value) = 0;
};

}  // namespace ql
