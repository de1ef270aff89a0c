// The registry of loaded action-definition packages: loads ".qlap", ".qlapx" and ".pkg" files from
// the package list and the package folder, indexes their action and options ids, and registers
// their action types, property-set types and option pages.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/actions/Service.h"
#include "core/customactions/Interfaces.h"

namespace ql {

// The action class of each implementation kind; a kind without one is indexed but not registered.
// Filled by InitCustomActionServices (and, for atDotNet, by the CLR host).
extern TQLActionClass CustomActionClasses[4];

// Thread-safety: loading and unloading on the host's thread; lookups from any thread while no
// load runs.
class TQLCustomActionServices final : public IQLCustomActionServices {
 public:
  bool GetLoaded() const override { return FLoaded; }
  int GetLoadErrorCount() const override { return FLoadErrorCount; }
  int GetActionCount() const override { return static_cast<int>(FActionIndex.size()); }
  void LoadPackages(const String& folder, bool isIDE, bool fullNameFeedback, const String& exclusive) override;
  bool ReloadPackage(const String& fileName) override;
  bool UnloadPackage(const String& fileName) override;
  void ReloadAllPackages() override;
  void LoadPackageFromStream(TStream& stream, const String& fileName, IQLUserActionPackageDefPtr& package,
                             bool isIDE) override;
  void LoadEncryptedPackageFromStream(TStream& stream, const String& fileName, IQLUserActionPackageDefPtr& package,
                                      bool isIDE) override;
  IQLUserActionDefPtr GetActionDef(const String& actionId) override;
  IQLUserOptionsDefPtr GetOptionsDef(const String& optionsId) override;
  IQLUserActionPackageDefPtr GetPackageOfAction(const String& actionId) override;
  IQLUserActionPackageDefPtr GetPackageOfOptions(const String& optionsId) override;
  String GetPackageFileName(const String& text) override { return text; }
  void ClearCallbacks() override;
  void SetPackageErrorCallback(TPackageLoadErrorCallback callback) override {
    FPackageErrorCallback = std::move(callback);
  }
  void SetPackageFeedbackCallback(TPackageLoadFeedbackProc callback) override {
    FPackageFeedbackCallback = std::move(callback);
  }

 private:
  // Reads the file into a new package definition; errors go to the error callback. None on failure.
  IQLUserActionPackageDefPtr ReadPackageFile(const String& fileName);
  IQLUserActionPackageDefPtr LoadPackageFile(const String& fileName, bool isIDE, const String& description);
  // False when registration dropped the package.
  bool RegisterPackage(const IQLUserActionPackageDefPtr& package, bool isIDE, const String& description);
  IQLUserActionPackageDefPtr PackageNamed(const String& fileName) const;
  void Error(TPackageErrorReason reason, const String& package, const String& text) const;
  void Feedback(const String& text) const;

  bool FLoaded = false;
  int FLoadErrorCount = 0;
  std::vector<std::pair<String, IQLUserActionPackageDefPtr>> FPackages;  // file name -> package, in load order
  std::map<String, String> FActionIndex;                                 // lower-case id -> file name
  std::map<String, String> FOptionIndex;
  TPackageLoadErrorCallback FPackageErrorCallback;
  TPackageLoadFeedbackProc FPackageFeedbackCallback;
};

class TCustomActionPackageDef {
 public:
  TCustomActionPackageDef() = delete;
  // A new empty package definition with that name.
  static IQLUserActionPackageDefPtr NewActionPackageDef(const String& name);
};

// Registers the service as the IoC singleton; a second call does nothing.
void RegisterCustomActionServices();
// Fills the implementation-kind table; a second call stores the same values.
void InitCustomActionServices();

namespace CustomActionService {
// Drops the singleton.
void Shutdown();
}  // namespace CustomActionService

}  // namespace ql
