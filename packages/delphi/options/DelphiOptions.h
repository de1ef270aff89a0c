// The global Delphi options (user INI, section "BorlandDelphi"): library paths from the IDEs'
// registry or kept here per release and platform, which IDEs' environment variables are imported
// at package load, the defaults of new compile actions, and the Microsoft resource compiler. Also
// the readers of the IDEs' own library, debug-unit and translated-unit paths from the registry.
#pragma once

#include <array>

#include "core/appservices/options/Options.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql::delphipack {

// HKEY_CURRENT_USER values of a release's library key ("SearchPath" for Delphi 3, else "Search
// Path"; "Debug DCU Path"; "Translated Library Path" from Delphi 2010 on). The platform counts from
// Delphi XE2 on. Empty when the release has no location or nothing is there.
String GetLibraryPathFromRegistry(TCompilerVersion version, TPlatform platform);
String GetDebugDCUPathFromRegistry(TCompilerVersion version, TPlatform platform);
String GetTranslatedLibraryPathFromRegistry(TCompilerVersion version, TPlatform platform);
// The library key of a release and platform without its leading "\"; empty when it has none.
String LibraryRegistryKey(TCompilerVersion version, TPlatform platform);

// One stored library path: its INI key (and property name), release and platform.
struct TLibraryPathKey {
  const Char* Name;
  TCompilerVersion Version;
  TPlatform Platform;
};
// The 74 keys in the order they are written.
std::span<const TLibraryPathKey> LibraryPathKeys();

// The first release that keeps a library path for the platform (Win32: every release).
TCompilerVersion FirstVersionWithLibraryPath(TPlatform platform);

// Thread-safety: the options service owns it; compile actions read it without locks once loaded.
class TQLDelphiOptions final : public TQLOptionsObject {
  QL_CLASS(TQLDelphiOptions)

 public:
  TQLDelphiOptions();

  static String GetName() { return u"Embarcadero Delphi"; }
  static String GetCategory() { return u"Compilers"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"BorlandDelphi"; }
  String GetScriptOptionsName() const override { return u"|Delphi|Borland Delphi|Embarcadero Delphi|"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  bool GetUseReg() const { return FUseReg; }
  void SetUseReg(bool value) { Change(FUseReg, value); }
  int32_t GetDefaultCodePage() const { return FDefaultCodePage; }
  void SetDefaultCodePage(int32_t value) { Change(FDefaultCodePage, value); }
  int32_t GetDefaultLocale() const { return FDefaultLocale; }
  void SetDefaultLocale(int32_t value) { Change(FDefaultLocale, value); }
  TCompilerVersion GetDefaultCompilerVersion() const { return FDefaultCompilerVersion; }
  void SetDefaultCompilerVersion(TCompilerVersion value) { Change(FDefaultCompilerVersion, value); }
  String GetResourceCompilerLocation() const { return FResourceCompilerLocation; }
  void SetResourceCompilerLocation(const String& value) { Change(FResourceCompilerLocation, value); }
  bool GetReadEnvironmentVars(TCompilerVersion version) const { return FReadEnvVars[Ord(version)]; }
  void SetReadEnvironmentVars(TCompilerVersion version, bool value) { Change(FReadEnvVars[Ord(version)], value); }

  // The kept path of a platform. A release before the platform's first raises
  // EArgumentOutOfRangeException "Invalid compiler version for <platform> library path".
  String GetPlatformLibraryPath(TPlatform platform, TCompilerVersion version) const;
  void SetPlatformLibraryPath(TPlatform platform, TCompilerVersion version, const String& value);
  String GetWin32LibraryPath(TCompilerVersion v) const { return GetPlatformLibraryPath(TPlatform::Win32, v); }
  String GetWin64LibraryPath(TCompilerVersion v) const { return GetPlatformLibraryPath(TPlatform::Win64, v); }
  String GetWin64xLibraryPath(TCompilerVersion v) const { return GetPlatformLibraryPath(TPlatform::Win64x, v); }
  String GetOSX32LibraryPath(TCompilerVersion v) const { return GetPlatformLibraryPath(TPlatform::OSX32, v); }
  String GetOSX64LibraryPath(TCompilerVersion v) const { return GetPlatformLibraryPath(TPlatform::OSX64, v); }
  String GetOSXArm64LibraryPath(TCompilerVersion v) const { return GetPlatformLibraryPath(TPlatform::OSXARM64, v); }
  String GetLinux64LibraryPath(TCompilerVersion v) const { return GetPlatformLibraryPath(TPlatform::Linux64, v); }

  // Looks the Microsoft resource compiler up under HKEY_LOCAL_MACHINE; empty when none exists.
  static String LocateMicrosoftResourceCompiler();

  // The published property of a stored key (index into LibraryPathKeys()).
  template <size_t I>
  String GetKeyedLibraryPath() const;
  template <size_t I>
  void SetKeyedLibraryPath(const String& value);

 private:
  String& PathSlot(TCompilerVersion version, TPlatform platform) {
    return FLibraryPaths[Ord(version)][static_cast<int>(platform)];
  }
  const String& PathSlot(TCompilerVersion version, TPlatform platform) const {
    return FLibraryPaths[Ord(version)][static_cast<int>(platform)];
  }

  bool FUseReg = true;
  std::array<bool, kCompilerVersionCount> FReadEnvVars{};
  std::array<std::array<String, kPlatformCount>, kCompilerVersionCount> FLibraryPaths;
  int32_t FDefaultCodePage = 1252;
  int32_t FDefaultLocale = 3081;
  TCompilerVersion FDefaultCompilerVersion = TCompilerVersion::Delphi10_3;
  String FResourceCompilerLocation;
};

// The registered options object, or none.
std::shared_ptr<TQLDelphiOptions> DelphiOptions();
// The object's UseRegForLibraryPath; true without one.
bool UseRegistryForLibraryPath();
// The kept path the release serves for the platform; empty while the registry is used.
String GetDelphiLibraryPath(TCompilerVersion version, TPlatform platform);

// Per release: whether its IDE's environment variables are imported at package load. Filled by
// GetSomeOptions, always from the INI file.
extern std::array<bool, kCompilerVersionCount> ReadDelphiEnvVars;
// The INI key of a release's flag; empty for the releases without one.
String ReadEnvVarsKey(TCompilerVersion version);
// Clears the flags, then reads them from the user INI while holding its file mutex (40 s wait);
// raises when the mutex cannot be had in time.
void GetSomeOptions();
void GetSomeOptions(uint32_t waitMs);
// GetSomeOptions, except that a failure (a time-out on the mutex among them) leaves the flags
// cleared and reports a warning through the package loader; false then.
bool GetSomeOptionsOrWarn(uint32_t waitMs);
// Registers the options class, then reads the flags through GetSomeOptionsOrWarn (40 s wait): a
// busy INI file does not fail the package.
void RegisterOptions(bool isIDE);

}  // namespace ql::delphipack
