// The user-defined property-set types of action-definition packages, as the property sets read
// them; the definition class lives in core/customactions.
#pragma once

#include <memory>

#include "base/Text.h"
#include "core/appservices/options/UserOptionsDef.h"

namespace ql {

// A user-defined property-set type ({C9628ACF-08FA-4C83-A59F-346D5A8A86A9}).
// Thread-safety: filled on one thread, then only read.
class IQLUserPropertySetDef {
 public:
  virtual ~IQLUserPropertySetDef() = default;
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
  virtual String GetGUID() const = 0;
  virtual void SetGUID(const String& value) = 0;
  virtual void NewGUID() = 0;
  virtual String GetTypeName() const = 0;
  virtual void SetTypeName(const String& value) = 0;
  virtual String GetFileName() const = 0;
  virtual String GetDescription() const = 0;
  virtual void SetDescription(const String& value) = 0;
  // "propertyset." + the type name in lower case without blanks and dots.
  virtual String GetSerializeTypeName() const = 0;
  virtual void SaveToXML(TXMLDocument& document, TXMLNode parent) const = 0;
  virtual void LoadFromXML(TXMLNode element) = 0;
  virtual String GetXML() const = 0;
  virtual void Validate(TStringList& messages) const = 0;
  virtual void ClearProperties() = 0;
};
using IQLUserPropertySetDefPtr = std::shared_ptr<IQLUserPropertySetDef>;

// Each user property type maps to the store type code of its own ordinal.
inline int UserPropTypeToConst(TQLUserActionPropertyType type) { return static_cast<int>(type); }

}  // namespace ql
