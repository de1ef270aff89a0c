// The action type registry: every action type a project can hold, by category, display name and
// key; the property-page classes of each type; the designer's shared image list (slots only: the
// pixels belong to the designer); and the listeners that follow types as they come and go.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/actions/Types.h"

namespace ql {

// The built-in images; the ordinal is the index in the shared image list.
enum TQLImageType : uint8_t {
  aiBuild,
  aiActionList,
  aiStatusRunning,
  aiStatusCompleted,
  aiStatusError,
  aiStatusErrorIgnored,
  aiStatusSkipped,
  aiTextNode,
  aiBreakPoint,
  aiDisabledBreakPoint,
  aiCurrentBreakPoint,
  aiWarning,
  aiProgramOutput,
  aiOtherMessages,
  aiExecuteCondition
};

// An image for the shared list, as far as the registry looks at it.
struct TActionImage {
  String Name;
  int Width = 16;
  int Height = 16;
};
using TActionImagePtr = std::shared_ptr<const TActionImage>;

// The designer's image list: 16 by 16 slots.
class TSharedImageList {
 public:
  int Add(const TActionImagePtr& image);
  void Replace(int index, const TActionImagePtr& image);
  int GetCount() const { return static_cast<int>(FImages.size()); }
  TActionImagePtr GetImage(int index) const;

 private:
  std::vector<TActionImagePtr> FImages;
};

// One registered action type.
struct TQLActionTypeData {
  TQLActionClass ActionClass = nullptr;
  String Name;
  String Category;
  String ActionTypeID;
  int ImageIndex = -1;
  String Package;
  String Keywords;
  // Where the type sits in its category: the core's types, registered at first use, keep the
  // place of the core's order among themselves and ahead of the packages'.
  uint32_t Order = 0;
  String ClassName() const;
};
using TQLActionTypeDataPtr = std::shared_ptr<TQLActionTypeData>;

// A property-page class, as the designer registers it (by name: pages are the host's).
using TPropertyPageClass = String;

// What a custom action type registration passes.
struct TCustomActionRegoRec {
  String Name;
  String Category;
  String Package;
  TQLActionClass ActionClass = nullptr;
  TActionImagePtr Bitmap;
  String CustomActionID;
  String SerializeAs;
  String SearchKeyWords;
};

// Implemented by the IDE host to follow the registry.
class IActionRegistrationNotifier {
 public:
  virtual ~IActionRegistrationNotifier() = default;
  virtual void RegistrationStarting() = 0;
  virtual void BeginUpdate() = 0;
  virtual void ActionTypeRegistered(const TQLActionTypeData& typeData) = 0;
  virtual void ActionTypeUnregistered(const String& key) = 0;
  virtual void EndUpdate() = 0;
  virtual void RegistrationFinished() = 0;
};
using IActionRegistrationNotifierPtr = std::shared_ptr<IActionRegistrationNotifier>;

class IBuildActionInfo {
 public:
  virtual ~IBuildActionInfo() = default;
  virtual TQLActionClass ActionClass() const = 0;
  virtual String ClassName() const = 0;
  virtual String Name() const = 0;
  virtual String Category() const = 0;
  virtual String ActionTypeID() const = 0;
  virtual int ImageIndex() const = 0;
  virtual String Package() const = 0;
  virtual String Keywords() const = 0;
};
using IBuildActionInfoPtr = std::shared_ptr<IBuildActionInfo>;

class IBuildActionCategory {
 public:
  virtual ~IBuildActionCategory() = default;
  virtual String Name() const = 0;
  virtual std::vector<IBuildActionInfoPtr> Actions() const = 0;
};
using IBuildActionCategoryPtr = std::shared_ptr<IBuildActionCategory>;

// The designer's property-editor registration, to which the registry forwards.
using TRegisterPropertyEditorProc = std::function<void(const String& propertyType, const String& componentClass,
                                                       const String& propertyName, const String& editorClass)>;
void SetRegisterPropertyEditorProc(TRegisterPropertyEditorProc proc);

class ICoreActionService {
 public:
  virtual ~ICoreActionService() = default;
  virtual void RegisterActionType(const String& category, TQLActionClass actionClass,
                                  const String& imageResourceName) = 0;
  // By display name, ignoring case; none when absent.
  virtual TQLActionClass FindActionClass(const String& name) const = 0;
  virtual void RegisterPropertyPages(TQLActionClass actionClass, const std::vector<TPropertyPageClass>& pages) = 0;
  virtual void RegisterPropertyEditor(const String& propertyType, const String& componentClass,
                                      const String& propertyName, const String& editorClass) = 0;
};
using ICoreActionServicePtr = std::shared_ptr<ICoreActionService>;

class ICoreActionServiceEx {
 public:
  virtual ~ICoreActionServiceEx() = default;
  // In ascending name order.
  virtual std::vector<IBuildActionCategoryPtr> GetCategories() const = 0;
};

class IActionServiceInternal {
 public:
  virtual ~IActionServiceInternal() = default;
  virtual void AddRegistrationNotifier(const IActionRegistrationNotifierPtr& notifier, bool replay) = 0;
  virtual void RemoveRegistrationNotifier(const IActionRegistrationNotifierPtr& notifier) = 0;
  virtual std::vector<TPropertyPageClass> GetPropertyPageClasses(TQLActionClass actionClass) const = 0;
  virtual TQLActionClass FindActionClass(const String& name) const = 0;
  virtual String GetPackageOfActionName(const String& name) const = 0;
  virtual String GetPackageOfActionType(const String& key) const = 0;
  virtual String GetCurrentPackageName() const = 0;
  virtual void SetCurrentPackageName(const String& name) = 0;
  virtual String GetActionNameOfType(const String& key) const = 0;
};

class TQLAction;

class ICoreActionImageManager {
 public:
  virtual ~ICoreActionImageManager() = default;
  virtual int GetTypeImageIndex(const String& key) const = 0;
  virtual int GetClassImageIndex(const TClassInfo& actionClass) const = 0;
  virtual int GetTypeImageIndexByName(const String& key) const = 0;
  virtual void AssignImageIndex(TQLAction& action) const = 0;
  virtual const TSharedImageList& GetSharedImageList() const = 0;
  virtual int GetBuiltInImageIndex(TQLImageType image) const = 0;
};

class ICoreCustomActionRegister {
 public:
  virtual ~ICoreCustomActionRegister() = default;
  virtual void NotifyRegistrationStarting() = 0;
  // "Action [<name>] had no serialize as value" without a stored type id.
  virtual void RegisterCustomActionType(const TCustomActionRegoRec& record) = 0;
  virtual void UnregisterActionType(const String& name, const String& category, const String& key) = 0;
  virtual void NotifyRegistrationFinished() = 0;
};

// The registry. Registration happens on the start-up thread, or at the lookup that first names a
// type waiting to be registered (a parallel group registers everything before its branches
// start); lookups only read, so it takes no lock of its own.
class TCoreActionService final : public ICoreActionService,
                                 public ICoreActionServiceEx,
                                 public IActionServiceInternal,
                                 public ICoreActionImageManager,
                                 public ICoreCustomActionRegister {
 public:
  TCoreActionService();
  ~TCoreActionService() override;

  void RegisterActionType(const String& category, TQLActionClass actionClass, const String& imageResourceName) override;
  TQLActionClass FindActionClass(const String& name) const override;
  void RegisterPropertyPages(TQLActionClass actionClass, const std::vector<TPropertyPageClass>& pages) override;
  void RegisterPropertyEditor(const String& propertyType, const String& componentClass, const String& propertyName,
                              const String& editorClass) override;

  std::vector<IBuildActionCategoryPtr> GetCategories() const override;

  void AddRegistrationNotifier(const IActionRegistrationNotifierPtr& notifier, bool replay) override;
  void RemoveRegistrationNotifier(const IActionRegistrationNotifierPtr& notifier) override;
  std::vector<TPropertyPageClass> GetPropertyPageClasses(TQLActionClass actionClass) const override;
  String GetPackageOfActionName(const String& name) const override;
  String GetPackageOfActionType(const String& key) const override;
  String GetCurrentPackageName() const override { return FCurrentPackage; }
  void SetCurrentPackageName(const String& name) override { FCurrentPackage = name; }
  String GetActionNameOfType(const String& key) const override;

  int GetTypeImageIndex(const String& key) const override;
  int GetClassImageIndex(const TClassInfo& actionClass) const override;
  int GetTypeImageIndexByName(const String& key) const override { return GetTypeImageIndex(key); }
  void AssignImageIndex(TQLAction& action) const override;
  const TSharedImageList& GetSharedImageList() const override { return FImages; }
  int GetBuiltInImageIndex(TQLImageType image) const override { return static_cast<int>(image); }

  void NotifyRegistrationStarting() override;
  void RegisterCustomActionType(const TCustomActionRegoRec& record) override;
  void UnregisterActionType(const String& name, const String& category, const String& key) override;
  void NotifyRegistrationFinished() override;

  // The place of the types registered next, until EndOrderedGroup: group g of the core's
  // registrations comes before group g + 1, and every group before any other registration.
  void BeginOrderedGroup(uint32_t group);
  void EndOrderedGroup();
  // Every type registered so far, asking no demand: what a package's opening added is seen by it.
  std::vector<TQLActionTypeDataPtr> RegisteredTypes() const;

 private:
  struct TCategory {
    String Name;
    std::vector<TQLActionTypeDataPtr> Types;
  };
  TCategory& FindOrAddCategory(const String& name);
  void AddToCategory(TCategory& category, const TQLActionTypeDataPtr& data);
  void Announce(const TQLActionTypeData& data);
  TQLActionTypeDataPtr ByKey(const String& key) const;
  TQLActionTypeDataPtr ByName(const String& name) const;

  std::vector<IActionRegistrationNotifierPtr> FNotifiers;
  std::map<String, TQLActionTypeDataPtr> FByName;  // lower-cased display name
  std::map<String, TQLActionTypeDataPtr> FByKey;   // lower-cased custom id or class name
  std::map<String, std::shared_ptr<TCategory>> FCategories;
  std::vector<std::shared_ptr<TCategory>> FOrdered;  // ascending by name, ordinal comparison
  std::map<const TQLActionClassDesc*, std::vector<TPropertyPageClass>> FPages;
  TSharedImageList FImages;
  int FFreedImageSlot = -1;
  String FCurrentPackage = u"Core";
  bool FInGroup = false;
  uint32_t FGroupOrder = 0;
  uint32_t FLateOrder = 1u << 30;
};

// The registry from the IoC container, and its other faces.
std::shared_ptr<ICoreActionService> ActionService();
std::shared_ptr<IActionServiceInternal> ActionServiceInternal();
std::shared_ptr<ICoreActionImageManager> ActionImageManager();
// The image manager's index for a class, remembered per class until the registered types change.
int ClassImageIndex(const TClassInfo& actionClass);
std::shared_ptr<ICoreCustomActionRegister> CustomActionRegister();
// The registry as an IoC singleton; a second call does nothing.
void RegisterActionServiceTypes();
// Drops the singleton (the host, at shut-down).
void ShutdownActionService();

// The images of a type's resource, as the IDE would load them; tests set it. Unset: none load.
using TActionImageLoader = std::function<TActionImagePtr(const String& resourceName)>;
void SetActionImageLoader(TActionImageLoader loader);

}  // namespace ql
