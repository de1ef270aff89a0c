// What the managed-code parts know of the installed .NET frameworks: the list from
// "DotNetConfig.xml" beside the program, joined with the registry's install root, and Mono's tools
// under the framework version Mono implements when Mono is installed and the list lacks that
// version (so that a C# build runs with mcs, MSBuild's plain mode with xbuild).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/Text.h"

namespace ql {

enum TQLDotNetToolType { ttNone, ttFramework, ttSDK, ttBoth };
enum TQLDotNetArchitectureVer { ta32, ta64 };

class IQLDotNetFrameWork {
 public:
  virtual ~IQLDotNetFrameWork() = default;
  virtual String GetFrameWorkVersion() const = 0;
  virtual String GetFrameWorkLocation() const = 0;
  virtual String GetFrameWork64Location() const = 0;
  virtual String GetSDKLocation() const = 0;
  virtual String GetSDK64Location() const = 0;
  virtual String GetCLRVersion() const = 0;
  virtual String GetCustomActionDirectory() const = 0;
  virtual int64_t GetFrameWorkVersionBigInt() const = 0;
  // ttNone and ttBoth leave path as it was.
  virtual void GetToolPath(const String& toolName, TQLDotNetToolType toolType, String& path,
                           TQLDotNetArchitectureVer architecture) const = 0;
};
using IQLDotNetFrameWorkPtr = std::shared_ptr<IQLDotNetFrameWork>;

// Thread-safety: Refresh on the start-up thread; reads from any thread afterwards.
class IDotNetFrameWorkInfoService {
 public:
  virtual ~IDotNetFrameWorkInfoService() = default;
  virtual int GetInstalledFrameWorkCount() const = 0;
  virtual IQLDotNetFrameWorkPtr GetFrameWork(int index) const = 0;
  // Compared without case; none when absent.
  virtual IQLDotNetFrameWorkPtr GetFrameWorkByVersion(const String& version) const = 0;
  // The greatest version integer, the first among equals; none when every integer is 0 or less.
  virtual IQLDotNetFrameWorkPtr GetHighestFramework() const = 0;
  // Raises when the configuration file is missing or does not parse (with an install root only).
  virtual void Refresh() = 0;
};
using IDotNetFrameWorkInfoServicePtr = std::shared_ptr<IDotNetFrameWorkInfoService>;

class TQLDotNetFrameWork final : public IQLDotNetFrameWork {
 public:
  TQLDotNetFrameWork(String version, int64_t versionInt, String location, String location64, String backup, String sdk,
                     String sdk64, String clrVersion, String customActionDir, const IDotNetFrameWorkInfoService* owner);
  // The file names of this framework's tools where they differ from the Windows names (Mono's
  // "mcs" for "csc.exe"), keyed by the lower-case Windows name.
  void SetToolNames(std::vector<std::pair<String, String>> names) { FToolNames = std::move(names); }
  String GetFrameWorkVersion() const override { return FFrameWorkVersion; }
  String GetFrameWorkLocation() const override { return FFrameWorkLocation; }
  String GetFrameWork64Location() const override { return FFrameWork64Location; }
  String GetSDKLocation() const override { return FSDKLocation; }
  String GetSDK64Location() const override { return FSDK64Location; }
  String GetCLRVersion() const override { return FCLRVersion; }
  String GetCustomActionDirectory() const override { return FCustomActionDir; }
  int64_t GetFrameWorkVersionBigInt() const override { return FVersionInt; }
  void GetToolPath(const String& toolName, TQLDotNetToolType toolType, String& path,
                   TQLDotNetArchitectureVer architecture) const override;

 private:
  String FFrameWorkVersion, FFrameWorkLocation, FFrameWork64Location, FBackupFramework, FSDKLocation, FSDK64Location,
      FCLRVersion, FCustomActionDir;
  int64_t FVersionInt;
  const IDotNetFrameWorkInfoService* FOwner;  // the service that holds this framework
  std::vector<std::pair<String, String>> FToolNames;

  String ToolFileName(const String& toolName) const;
};

class TDotNetFrameWorkInfoService final : public IDotNetFrameWorkInfoService {
 public:
  // The configuration file's folder and the registry root are the program's and the registry
  // layer's unless given (tests give their own). Mono is looked for below monoPrefix, else below
  // $QL_MONO_PREFIX, else below /usr.
  explicit TDotNetFrameWorkInfoService(String configFolder = String(), String monoPrefix = String());
  int GetInstalledFrameWorkCount() const override { return static_cast<int>(FFrameWorkList.size()); }
  IQLDotNetFrameWorkPtr GetFrameWork(int index) const override;
  IQLDotNetFrameWorkPtr GetFrameWorkByVersion(const String& version) const override;
  IQLDotNetFrameWorkPtr GetHighestFramework() const override;
  void Refresh() override;

 private:
  void AddMono();

  String FConfigFolder;
  String FMonoPrefix;
  std::vector<IQLDotNetFrameWorkPtr> FFrameWorkList;
};

// The process-wide service, made and refreshed on the first call. A failed refresh raises, and the
// next call tries again.
IDotNetFrameWorkInfoServicePtr DotNetFrameWorkInfoService();
// Puts another service in its place (tests give a list of their own; none makes the next call
// build the list afresh) and returns the one it replaced.
IDotNetFrameWorkInfoServicePtr ReplaceDotNetFrameWorkInfoService(IDotNetFrameWorkInfoServicePtr service);

// The first two digits of a version ("v4.0.30319" gives 40, "2.0" gives 20); 0 when there are none.
int64_t VersionToBigInt(const String& text);

}  // namespace ql
