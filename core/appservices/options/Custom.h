// The option page of an action-definition package: its values live in a property store that the
// package's scripts and actions read like action properties.
#pragma once

#include <memory>

#include "core/appservices/options/Options.h"
#include "core/appservices/options/UserOptionsDef.h"
#include "core/reflection/ActionCtx.h"

namespace ql {

class IQLCustomOptionsObject {
 public:
  virtual ~IQLCustomOptionsObject() = default;
  virtual std::shared_ptr<IPropertyStore> GetPropertyStore() const = 0;
  virtual String GetOptionTypeID() const = 0;
};

class ICustomOptionsObjectConfigure {
 public:
  virtual ~ICustomOptionsObjectConfigure() = default;
  // Finds the definition of that id and fills the store with its properties and defaults.
  virtual void SetOptionTypeID(const String& optionTypeId) = 0;
  virtual void SetOptionType(TQLOptionType optionType) = 0;
};

class TQLUserOptionsObject final : public TQLOptionsObject,
                                   public IQLCustomOptionsObject,
                                   public ICustomOptionsObjectConfigure {
  QL_CLASS(TQLUserOptionsObject)
 public:
  // Makes the (empty) property store; EOleSysError when its class cannot be created.
  TQLUserOptionsObject();
  ~TQLUserOptionsObject() override;

  String GetOptionsName() const override { return FName; }
  String GetOptionsCategory() const override { return FCategory; }
  String GetOptionKey() const override { return FName; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  // Compares the store with the INI's section of the page.
  bool IsModified() override;
  TQLOptionsObjectClassRef GetClass() const override;

  std::shared_ptr<IPropertyStore> GetPropertyStore() const override { return FPropertyStore; }
  String GetOptionTypeID() const override { return FOptionTypeID; }
  // The store as the automation object scripts see.
  std::shared_ptr<IDispatch> GetPropertyStoreDispatch() const;

  void SetOptionTypeID(const String& optionTypeId) override;
  void SetOptionType(TQLOptionType optionType) override { FOptionType = optionType; }

 private:
  bool IsPassword(const String& propertyName) const;

  String FOptionTypeID;
  IQLUserOptionsDefPtr FOptionsDef;
  String FName;
  String FCategory;
  std::shared_ptr<IPropertyStore> FPropertyStore;
};

}  // namespace ql
