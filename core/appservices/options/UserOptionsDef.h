// The parts of the action-definition model that layers below the custom actions read: property
// definitions, the options definition of a package, and the custom-action package service that
// looks them up. The definition classes and the service live in core/customactions.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"
#include "core/appservices/packages/LoaderService.h"

namespace ql {

class TXMLDocument;
class TXMLNode;
class TStringList;
class TStream;

// The ordinals are stored (the property store's type codes are the same numbers). Scoped: the
// stored property types of actions use the same identifiers.
enum class TQLUserActionPropertyType : uint8_t { ptString, ptStrings, ptInteger, ptBoolean, ptDateTime, ptDouble };
enum class TQLUserActionPropertySubType : uint8_t { stNormal, stOption };
enum class TQLStringPropertySubtype : uint8_t { stDefault, stFilePath, stFolderPath, stQLVariable };
enum TQLOptionsSaveLocation : uint8_t { olMachine = 0, olUser = 1 };

class IQLUserActionPropertyDef;
using IQLUserActionPropertyDefPtr = std::shared_ptr<IQLUserActionPropertyDef>;
class IQLUserPropPageWithScriptDef;
using IQLUserPropPageWithScriptDefPtr = std::shared_ptr<IQLUserPropPageWithScriptDef>;
class IQLUserOptionsDef;
using IQLUserOptionsDefPtr = std::shared_ptr<IQLUserOptionsDef>;
class IQLUserActionDef;
using IQLUserActionDefPtr = std::shared_ptr<IQLUserActionDef>;
class IQLUserActionPackageDef;
using IQLUserActionPackageDefPtr = std::shared_ptr<IQLUserActionPackageDef>;

// One property of an action type, an options definition or a property-set type
// ({BEA92246-A2FA-42A7-86B8-15D8F89B8D42}). Thread-safety: filled on one thread, then only read.
class IQLUserActionPropertyDef {
 public:
  virtual ~IQLUserActionPropertyDef() = default;
  virtual String GetDescription() const = 0;
  virtual void SetDescription(const String& value) = 0;
  virtual String GetDefaultValue() const = 0;
  virtual void SetDefaultValue(const String& value) = 0;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual TQLUserActionPropertyType GetPropertyType() const = 0;
  virtual void SetPropertyType(TQLUserActionPropertyType value) = 0;
  virtual TQLUserActionPropertySubType GetSubType() const = 0;
  virtual void SetSubType(TQLUserActionPropertySubType value) = 0;
  virtual TQLStringPropertySubtype GetStringPropertySubtype() const = 0;
  virtual void SetStringPropertySubtype(TQLStringPropertySubtype value) = 0;
  virtual bool GetIsHidden() const = 0;
  virtual void SetIsHidden(bool value) = 0;
  virtual bool GetIsReadOnly() const = 0;
  virtual void SetIsReadOnly(bool value) = 0;
  virtual String GetAlias() const = 0;
  virtual void SetAlias(const String& value) = 0;
  virtual String GetCategory() const = 0;
  virtual void SetCategory(const String& value) = 0;
  virtual bool GetRequired() const = 0;
  virtual void SetRequired(bool value) = 0;
  // The value is stored encrypted by the action (or option page) that holds it.
  virtual bool GetEncrypted() const = 0;
  virtual void SetEncrypted(bool value) = 0;
  virtual String GetFileFilter() const = 0;
  virtual void SetFileFilter(const String& value) = 0;
  // Appends a "property" element to the parent, or, without one, makes it the document's root.
  virtual void SaveToXML(TXMLDocument& document, TXMLNode parent) const = 0;
  virtual String GetXML() const = 0;
  virtual void LoadFromXML(TXMLNode element) = 0;
  virtual void Validate(TStringList& messages) const = 0;
};

// The options of one package: typed values on an option page ({F547345A-A2A4-4FB0-854C-8381553F125F}).
class IQLUserOptionsDef {
 public:
  virtual ~IQLUserOptionsDef() = default;
  virtual int PropertyCount() const = 0;
  virtual bool RemoveProperty(const IQLUserActionPropertyDefPtr& property) = 0;
  virtual void DeleteProperty(int index) = 0;
  virtual IQLUserActionPropertyDefPtr GetProperty(int index) const = 0;
  // Case ignored; none when absent.
  virtual IQLUserActionPropertyDefPtr FindProperty(const String& name) const = 0;
  virtual IQLUserActionPropertyDefPtr AddProperty(const String& name, TQLUserActionPropertyType type,
                                                  bool required) = 0;
  virtual int AddPropertyDef(const IQLUserActionPropertyDefPtr& property) = 0;
  virtual IQLUserActionPropertyDefPtr InsertProperty(const IQLUserActionPropertyDefPtr& before, const String& name,
                                                     TQLUserActionPropertyType type, bool required) = 0;
  virtual int IndexOfProperty(const IQLUserActionPropertyDefPtr& property) const = 0;
  virtual String GetSearchKeyWords() const = 0;
  virtual void SetSearchKeyWords(const String& value) = 0;
  virtual int OptionPageCount() const = 0;
  virtual bool RemoveOptionPage(const IQLUserPropPageWithScriptDefPtr& page) = 0;
  virtual void DeleteOptionPage(int index) = 0;
  virtual IQLUserPropPageWithScriptDefPtr GetOptionPage(int index) const = 0;
  virtual IQLUserPropPageWithScriptDefPtr FindOptionPage(const String& name) const = 0;
  virtual IQLUserPropPageWithScriptDefPtr AddOptionPage(const String& name) = 0;
  virtual int AddOptionPageDef(const IQLUserPropPageWithScriptDefPtr& page) = 0;
  virtual void SaveToXML(TXMLDocument& document, TXMLNode parent) const = 0;
  // An empty element changes nothing.
  virtual void LoadFromXML(TXMLNode element) = 0;
  virtual void Validate(TStringList& messages) const = 0;
  virtual void SwapProperties(const IQLUserActionPropertyDefPtr& a, const IQLUserActionPropertyDefPtr& b) = 0;
  virtual void SwapOptionPages(const IQLUserPropPageWithScriptDefPtr& a, const IQLUserPropPageWithScriptDefPtr& b) = 0;
  virtual String GetOptionGUID() const = 0;
  virtual String GetOptionTitle() const = 0;
  virtual void SetOptionGUID(const String& value) = 0;
  virtual void SetOptionTitle(const String& value) = 0;
  virtual String GetCategory() const = 0;
  virtual void SetCategory(const String& value) = 0;
  virtual String GetOptionsKeyName() const = 0;
  virtual void SetOptionsKeyName(const String& value) = 0;
  virtual TQLOptionsSaveLocation GetOptionsLocation() const = 0;
  virtual void SetOptionsLocation(TQLOptionsSaveLocation value) = 0;
  virtual String GetIconString() const = 0;
  virtual void SetIconString(const String& value) = 0;
  virtual uint32_t GetOptionsFrameHelpTopic() const = 0;
  virtual void SetOptionsFrameHelpTopic(uint32_t value) = 0;
  virtual void NewOptionGUID() = 0;
};

// The registry of loaded action-definition packages ({518C6F9A-1A2E-4EBB-BCE0-E6826B454574}).
// Thread-safety: loading on the host's start-up thread; lookups from any thread afterwards.
class IQLCustomActionServices {
 public:
  virtual ~IQLCustomActionServices() = default;
  virtual bool GetLoaded() const = 0;
  virtual int GetLoadErrorCount() const = 0;
  virtual int GetActionCount() const = 0;
  // Loads the configured (or the ";"-separated exclusive) packages and picks up new files of the folder.
  virtual void LoadPackages(const String& folder, bool isIDE, bool fullNameFeedback, const String& exclusive) = 0;
  virtual bool ReloadPackage(const String& fileName) = 0;
  virtual bool UnloadPackage(const String& fileName) = 0;
  virtual void ReloadAllPackages() = 0;
  virtual void LoadPackageFromStream(TStream& stream, const String& fileName, IQLUserActionPackageDefPtr& package,
                                     bool isIDE) = 0;
  virtual void LoadEncryptedPackageFromStream(TStream& stream, const String& fileName,
                                              IQLUserActionPackageDefPtr& package, bool isIDE) = 0;
  // By id, ASCII case ignored; none when no loaded package declares it.
  virtual IQLUserActionDefPtr GetActionDef(const String& actionId) = 0;
  virtual IQLUserOptionsDefPtr GetOptionsDef(const String& optionsId) = 0;
  virtual IQLUserActionPackageDefPtr GetPackageOfAction(const String& actionId) = 0;
  virtual IQLUserActionPackageDefPtr GetPackageOfOptions(const String& optionsId) = 0;
  virtual String GetPackageFileName(const String& text) = 0;
  virtual void ClearCallbacks() = 0;
  virtual void SetPackageErrorCallback(TPackageLoadErrorCallback callback) = 0;
  virtual void SetPackageFeedbackCallback(TPackageLoadFeedbackProc callback) = 0;
};

class TCoreCustomActions {
 public:
  TCoreCustomActions() = delete;
  // The service from the IoC container; EIoCResolutionException while none is registered.
  static std::shared_ptr<IQLCustomActionServices> Services();
};

}  // namespace ql
