// The vocabulary of the Delphi package: the supported compiler releases in their fixed order with
// the tables that belong to each, target platforms, UI frameworks, warning states and the option
// areas a project file may supply. Pure data; safe to read from any thread.
#pragma once

#include <cstdint>
#include <span>

#include "base/EnumSet.h"
#include "base/Text.h"
#include "platform/rtl/TypInfo.h"

namespace ql::delphipack {

// Rules compare ordinals, so the order is part of the contract: the C++ Builder releases lie
// between Delphi 7 and Delphi 2005.
enum class TCompilerVersion : uint8_t {
  Delphi3,
  Delphi4,
  Delphi5,
  Delphi6,
  Delphi7,
  BCB3,
  BCB4,
  BCB5,
  BCB6,
  BCB7,
  Delphi2005,
  Delphi2006,
  Delphi2007,
  Delphi2009,
  Delphi2010,
  DelphiXE,
  DelphiXE2,
  DelphiXE3,
  DelphiXE4,
  DelphiXE5,
  DelphiXE6,
  DelphiXE7,
  DelphiXE8,
  Delphi10Seattle,
  Delphi10Berlin,
  Delphi10Tokyo,
  Delphi10_3,
  Delphi10_4,
  Delphi11,
  Delphi12,
  Delphi13,
};
QL_ENUM_INFO(TCompilerVersion, Delphi3, Delphi4, Delphi5, Delphi6, Delphi7, BCB3, BCB4, BCB5, BCB6, BCB7, Delphi2005,
             Delphi2006, Delphi2007, Delphi2009, Delphi2010, DelphiXE, DelphiXE2, DelphiXE3, DelphiXE4, DelphiXE5,
             DelphiXE6, DelphiXE7, DelphiXE8, Delphi10Seattle, Delphi10Berlin, Delphi10Tokyo, Delphi10_3, Delphi10_4,
             Delphi11, Delphi12, Delphi13)

constexpr int kCompilerVersionCount = 31;
constexpr TCompilerVersion kFirstCompilerVersion = TCompilerVersion::Delphi3;
constexpr TCompilerVersion kLastCompilerVersion = TCompilerVersion::Delphi13;
static_assert(static_cast<int>(kLastCompilerVersion) + 1 == kCompilerVersionCount);

constexpr int Ord(TCompilerVersion v) { return static_cast<int>(v); }
constexpr bool operator<(TCompilerVersion a, TCompilerVersion b) { return Ord(a) < Ord(b); }
constexpr bool operator<=(TCompilerVersion a, TCompilerVersion b) { return Ord(a) <= Ord(b); }
constexpr bool operator>(TCompilerVersion a, TCompilerVersion b) { return Ord(a) > Ord(b); }
constexpr bool operator>=(TCompilerVersion a, TCompilerVersion b) { return Ord(a) >= Ord(b); }
constexpr bool IsValidCompilerVersion(int ordinal) { return ordinal >= 0 && ordinal < kCompilerVersionCount; }
constexpr bool IsCBuilder(TCompilerVersion v) { return v >= TCompilerVersion::BCB3 && v <= TCompilerVersion::BCB7; }

enum class TPlatform : uint8_t { Win32, Win64, Win64x, OSX32, Linux64, OSX64, OSXARM64 };
QL_ENUM_INFO(TPlatform, Win32, Win64, Win64x, OSX32, Linux64, OSX64, OSXARM64)
constexpr int kPlatformCount = 7;

enum class TFrameWorkType : uint8_t { None, VCL, FMX };
QL_ENUM_INFO(TFrameWorkType, None, VCL, FMX)

QL_ENUM(TCodeGearTriState, wsFalse, wsTrue, wsError)
QL_ENUM(TQLUseProjectSetting, usPackages, usCompiler, usLinker, usDirectories, usVersionInfo)
using TQLUseProjectSettings = TEnumSet<TQLUseProjectSetting>;
constexpr TQLUseProjectSettings AllProjectSettings{usPackages, usCompiler, usLinker, usDirectories, usVersionInfo};

QL_ENUM(TQLInlining, inOn, inOff, inAuto)
QL_ENUM(TFieldAlign, fa1, fa2, fa4, fa8, fa16)
QL_ENUM(TPlatformSDKType, ProjectSDK, FileSDK, CustomSDK)

// Which loader reads a release's own project settings.
enum class TSettingsFileKind : uint8_t { None, Dof, Bdsproj, Dproj2007, Dproj };

// The fixed facts of one release.
struct TCompilerVersionInfo {
  const Char* ValueName;    // the enumeration name, also the stored name
  const Char* DisplayName;  // TCompilerVersionString
  const Char* BDSVersion;   // TCompilerVersionToBDSVersionString; empty for C++ Builder
  const Char* RegistryKey;  // the IDE's key under HKEY_LOCAL_MACHINE; empty: never probed
  TSettingsFileKind SettingsFile;
  const Char* ScriptConstant;
  const Char* VariablePrefix;
  int EurekaNumber;
  const Char* TroveCompiler;  // empty before Delphi XE2
};

const TCompilerVersionInfo& CompilerVersionInfo(TCompilerVersion version);
std::span<const TCompilerVersionInfo> CompilerVersionTable();

// TCompilerVersionString / TCompilerVersionToBDSVersionString.
String CompilerVersionString(TCompilerVersion version);
String CompilerVersionToBDSVersionString(TCompilerVersion version);
// The enumeration name ("Delphi10Tokyo"); empty for an out-of-range value.
String CompilerVersionName(TCompilerVersion version);
// By enumeration name, case ignored; false when no release has it.
bool TryCompilerVersionFromName(StringView name, TCompilerVersion& version);

}  // namespace ql::delphipack
