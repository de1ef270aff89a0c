// Option pages: the base class of every page, the class references the registry keeps, and the
// interfaces of the options service and the option list.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "core/appservices/options/Interfaces.h"
#include "core/foundation/Crypto.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Controls.h"

namespace ql {

class TQLOptionsObject;

class IQLOptionsObject {
 public:
  virtual ~IQLOptionsObject() = default;
  virtual TQLOptionsObject* GetImplementation() = 0;
  virtual String GetOptionsName() const = 0;
  virtual String GetScriptOptionsName() const = 0;
  virtual String GetOptionsCategory() const = 0;
  virtual void SaveOptions(const IQLOptionsWriterPtr& writer) = 0;
  virtual void LoadOptions(const IQLOptionsReaderPtr& reader) = 0;
  virtual bool IsModified() = 0;
  virtual bool GetWasUpgraded() const = 0;
  virtual void SetWasUpgraded(bool value) = 0;
  virtual TQLOptionType GetOptionType() const = 0;
  virtual String GetOptionKey() const = 0;
  virtual String GetOldVersionOptionKey() const = 0;
  virtual String GetSearchKeyWords() const = 0;
};
using IQLOptionsObjectPtr = std::shared_ptr<IQLOptionsObject>;
using TQLOptionsObjectPtr = std::shared_ptr<TQLOptionsObject>;

// What a page class answers without an instance, and how it makes one: the registry keeps these.
// One per class for the life of the process (see OptionsClassOf).
struct TQLOptionsObjectClass {
  const TClassInfo* Info = nullptr;
  String (*GetName)() = nullptr;
  String (*GetCategory)() = nullptr;
  String (*RegGetSearchKeyWords)() = nullptr;
  TQLOptionsObjectPtr (*Create)() = nullptr;
};
using TQLOptionsObjectClassRef = const TQLOptionsObjectClass*;

// The class reference of page class T, which offers static GetName, GetCategory and (optionally)
// RegGetSearchKeyWords.
template <class T>
TQLOptionsObjectClassRef OptionsClassOf() {
  static const TQLOptionsObjectClass cls{&T::StaticClassInfo(), &T::GetName, &T::GetCategory, &T::RegGetSearchKeyWords,
                                         []() -> TQLOptionsObjectPtr { return std::make_shared<T>(); }};
  return &cls;
}

// The base of every option page. The owner of a page object is the option list; pages are used
// from the thread that loads or saves the options.
class TQLOptionsObject : public TObject, public IQLOptionsObject {
  QL_CLASS(TQLOptionsObject)
 public:
  TQLOptionsObject();
  ~TQLOptionsObject() override;

  TQLOptionsObject* GetImplementation() override { return this; }
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  TQLOptionType GetOptionType() const override { return FOptionType; }
  bool IsModified() override { return FModified; }
  String GetScriptOptionsName() const override;
  String GetOptionsName() const override;
  String GetOptionsCategory() const override;
  String GetOptionKey() const override = 0;
  String GetOldVersionOptionKey() const override { return String(); }
  String GetSearchKeyWords() const override;
  bool GetWasUpgraded() const override { return FWasUpgraded; }
  void SetWasUpgraded(bool value) override { FWasUpgraded = value; }

  // What the class answers; every concrete class but the custom-package page hides these.
  static String GetName();
  static String GetCategory();
  static String RegGetSearchKeyWords() { return String(); }
  // The class reference this object was made from (its name, category and keywords).
  virtual TQLOptionsObjectClassRef GetClass() const = 0;

  String GetRegistryKey() const { return GetOptionKey(); }

  // Cipher text under the process's default algorithm and the built-in pass phrase, and back.
  static String EncryptString(StringView value);
  static String DecryptString(StringView cipherText);
  static TCryptoAlgorithm GetDefaultCryptoAlgorithm();
  static void SetDefaultCryptoAlgorithm(TCryptoAlgorithm value);

 protected:
  // Marks the page modified when the value changes.
  template <class V>
  void Change(V& field, const V& value) {
    if (field == value) return;
    field = value;
    FModified = true;
  }

  TQLOptionType FOptionType = ktMachine;
  bool FModified = false;

 private:
  bool FWasUpgraded = false;
  static std::atomic<int> FDefaultCryptoAlgorithm;
};

// One registered page.
struct TOptionInfo {
  TQLOptionsObjectClassRef OptionClass = nullptr;
  String Name;  // the key: category + "\" + page name
  String Category;
  TQLOptionType OptionType = ktMachine;  // consulted for custom pages only
  String SearchKeywords;
  // There is no image class: the resource name stands for the page's bitmap.
  String Bitmap;
  String OptionTypeID;  // the options id of a custom page; empty for class pages
  TFrameClasses PageClasses;
};
using TOptionInfoPtr = std::shared_ptr<TOptionInfo>;

// The live page objects, one per registered page, in registration order.
class IQLOptionsList {
 public:
  virtual ~IQLOptionsList() = default;
  virtual IQLOptionsObjectPtr GetOptionsObject(const String& category, const String& name) const = 0;
  virtual int GetCount() const = 0;
  virtual IQLOptionsObjectPtr GetItem(int index) const = 0;
  virtual IQLOptionsObjectPtr FindOptionsObject(const String& name) const = 0;
  virtual bool IsModified() = 0;
  virtual void LoadOptions() = 0;
  // Raises, unless forced, listing the pages that could not be saved.
  virtual void SaveOptions(bool force, bool writeVersion) = 0;
};
using IQLOptionsListPtr = std::shared_ptr<IQLOptionsList>;

// The registry of option pages. Thread-safety: registration and the option list take one lock.
class IOptionsService {
 public:
  virtual ~IOptionsService() = default;
  virtual void RegisterOptionsClass(TQLOptionsObjectClassRef optionClass, const String& bitmapResName) = 0;
  virtual void RegisterOptionPages(TQLOptionsObjectClassRef optionClass, const TFrameClasses& pageClasses) = 0;
  virtual void RegisterOptionPages(const IQLOptionsObjectPtr& optionObject, const TFrameClasses& pageClasses) = 0;
  virtual IQLOptionsObjectPtr GetOptionsObject(const String& category, const String& name) = 0;
  virtual IQLOptionsObjectPtr FindOptionsObject(const String& name) = 0;
  virtual IStringExpandPtr NewOptionStringExpand() = 0;
};

// Registers the pages of action-definition packages.
class ICustomOptionsService {
 public:
  virtual ~ICustomOptionsService() = default;
  virtual void RegisterCustomOptions(const String& optionsId, const String& searchKeywords, const String& bitmap) = 0;
};

// The registered entries.
class IQLOptionsDef {
 public:
  virtual ~IQLOptionsDef() = default;
  virtual TOptionInfoPtr GetOptionInfo(int index) const = 0;  // nullptr out of range
  virtual TOptionInfoPtr FindOptionInfo(const IQLOptionsObjectPtr& optionObject) const = 0;
  virtual int GetOptionInfoCount() const = 0;
};

}  // namespace ql
