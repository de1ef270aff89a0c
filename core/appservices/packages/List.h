// The configured action packages: which package files are known (machine INI), which of them the
// user disabled (user INI) and which action-definition packages were removed (machine INI).
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"

namespace ql {

class IQLPackagesList {
 public:
  virtual ~IQLPackagesList() = default;
  // Reads the three INI sections into the lists; meant for a fresh list (nothing is cleared).
  virtual void Load() = 0;
  // Rewrites the three sections; known paths under the program folder are written relative to it.
  virtual void Save() = 0;
  virtual String GetDescription(int index) const = 0;
  virtual String GetPackageFile(int index) const = 0;
  virtual int GetCount() const = 0;
  virtual void AddPackage(const String& file, const String& description, bool enabled) = 0;
  virtual void RemovePackage(int index) = 0;
  virtual void EnablePackage(const String& file) = 0;
  virtual void DisablePackage(const String& file) = 0;
  virtual void Clear() = 0;
  // The entry's file name is not disabled.
  virtual bool IsEnabled(int index) const = 0;
  // The file is known and not disabled.
  virtual bool IsPackageEnabled(const String& file) const = 0;
  virtual bool IsKnownPackage(const String& file) const = 0;
};
using IQLPackagesListPtr = std::shared_ptr<IQLPackagesList>;

// Lists whose lookups ignore case. Index arguments out of range raise EListError.
// Thread-safety: none; the host's main thread.
class TQLPackagesList final : public IQLPackagesList {
 public:
  // `programFolder`: the folder relative package paths are taken against (empty: the folder that
  // holds the packages folder, so that "packages/<file>" names a package in the build tree and
  // when installed alike).
  explicit TQLPackagesList(String programFolder = String());

  void Load() override;
  void Save() override;
  String GetDescription(int index) const override;
  String GetPackageFile(int index) const override;
  int GetCount() const override { return static_cast<int>(FKnown.size()); }
  void AddPackage(const String& file, const String& description, bool enabled) override;
  void RemovePackage(int index) override;
  void EnablePackage(const String& file) override;
  void DisablePackage(const String& file) override;
  void Clear() override;
  bool IsEnabled(int index) const override;
  bool IsPackageEnabled(const String& file) const override;
  bool IsKnownPackage(const String& file) const override;

  // Load also takes the packages of the packages folder below the program folder that the INI
  // does not list, as the loader does: they load unlisted, and Save does not list them.
  void SetIncludeShipped(bool value) { FIncludeShipped = value; }
  // -1 when unknown.
  int KnownPackageIndex(const String& file) const;
  void AddRemovedActionDefPAckage(const String& file);
  bool IsRemovedActionDefPackage(const String& file) const;

  const std::vector<String>& DisabledPackages() const { return FDisabled; }
  const std::vector<String>& RemovedActionDefPackages() const { return FRemoved; }

 private:
  struct TEntry {
    String Path;
    String Description;
    bool Shipped = false;  // found in the packages folder, not listed in the INI
  };
  void AddShippedPackages();
  String MakeAbsolute(const String& file) const;
  int DisabledIndex(const String& file) const;
  const TEntry& EntryAt(int index) const;

  String FProgramFolder;  // without its trailing delimiter
  bool FIncludeShipped = false;
  std::vector<TEntry> FKnown;
  std::vector<String> FDisabled;
  std::vector<String> FRemoved;
};

// Where the action packages lie: "quillon8/packages" beside the core library when installed, else
// "packages" beside the folder that holds it (the build tree). Found from the core library's own
// location, never from a search path.
String GetPackagesFolder();

// A new, empty package list over the packages' program folder.
IQLPackagesListPtr GetPackagesList();

// Whether the file is an action-definition package (".qlap", ".qlapx", ".pkg", ignoring case).
bool IsActionDefPackage(const String& file);

// The file name part of a path ('/' and '\' both separate).
String PackageFileNamePart(const String& path);

}  // namespace ql
