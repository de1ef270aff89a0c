// Conversions over the release table.
#include "packages/delphi/versions/DelphiUtils.h"

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {

namespace {

// Translates releases, platforms and warning states into the texts, numbers and lists that belong
// to them, and some of these back again. Facts of a release come from CompilerVersionInfo, which
// does no range test, so each function tests the ordinal first and then raises or returns a
// fallback. Platform names are found by ordinal, so this array must keep the order of TPlatform.
constexpr const Char* kPlatformNames[kPlatformCount] = {u"Win32",   u"Win64", u"Win64x",  u"OSX32",
                                                        u"Linux64", u"OSX64", u"OSXARM64"};

}  // namespace

std::vector<TPlatform> PlatformsOf(TCompilerVersion version) {
  using P = TPlatform;
  const int v = Ord(version);
  if (!IsValidCompilerVersion(v)) throw Exception(u"New compiler version not handled!");
  // The tests run from old to new, and each relies on the earlier ones having returned. C++
  // Builder releases have lower ordinals than Delphi XE and so get Win32 alone; Delphi XE8 passes
  // the first two tests and is the first to get OSX32.
  if (v <= Ord(TCompilerVersion::DelphiXE)) return {P::Win32};
  if (v <= Ord(TCompilerVersion::DelphiXE7)) return {P::Win32, P::Win64};
  if (v <= Ord(TCompilerVersion::Delphi10Berlin)) return {P::Win32, P::Win64, P::OSX32};
  switch (version) {
    case TCompilerVersion::Delphi10Tokyo: return {P::Win32, P::Win64, P::OSX32, P::Linux64};
    case TCompilerVersion::Delphi10_3: return {P::Win32, P::Win64, P::OSX32, P::OSX64, P::Linux64};
    case TCompilerVersion::Delphi10_4: return {P::Win32, P::Win64, P::OSX64, P::Linux64};
    case TCompilerVersion::Delphi11: return {P::Win32, P::Win64, P::OSX64, P::OSXARM64, P::Linux64};
    // Serves Delphi 12 and Delphi 13. A release added after them gets this list too, unless it is
    // given a case of its own.
    default: return {P::Win32, P::Win64, P::Win64x, P::OSX64, P::OSXARM64, P::Linux64};
  }
}

void PopulatePlatforms(TCompilerVersion version, TStringList& list) {
  // Fetched before the list is cleared, so an invalid release raises while the caller's lines are
  // still intact.
  const std::vector<TPlatform> platforms = PlatformsOf(version);
  list.Clear();
  for (TPlatform p : platforms) list.AddObject(PlatformToString(p), std::make_shared<TPlatform>(p));
}

int CompilerToEurekaCompilerVersion(TCompilerVersion version) {
  // The fallback 24 is also the number of Delphi 10.1 Berlin, so the result cannot show that the
  // release was invalid.
  return IsValidCompilerVersion(Ord(version)) ? CompilerVersionInfo(version).EurekaNumber : 24;
}

String CompilerVersionToVariablePrefix(TCompilerVersion version) {
  if (!IsValidCompilerVersion(Ord(version))) throw EArgumentException(u"Unknown Delphi Version to Name");
  return CompilerVersionInfo(version).VariablePrefix;
}

String CompilerVersionToTroveString(TCompilerVersion version) {
  if (!IsValidCompilerVersion(Ord(version)) || version < TCompilerVersion::DelphiXE2)
    throw Exception(u"Invalid compiler version for Trove variables");
  return CompilerVersionInfo(version).TroveCompiler;
}

String PlatformToString(TPlatform platform) {
  const int p = static_cast<int>(platform);
  return p >= 0 && p < kPlatformCount ? String(kPlatformNames[p]) : String();
}

bool TryPlatformFromString(StringView name, TPlatform& platform) {
  // The matching index becomes the platform; without a match, platform keeps the caller's value.
  for (int i = 0; i < kPlatformCount; ++i) {
    if (SameText(name, kPlatformNames[i])) {
      platform = static_cast<TPlatform>(i);
      return true;
    }
  }
  return false;
}

String PrefixFromTriState(TCodeGearTriState state) {
  switch (state) {
    case wsFalse: return u"-w-";
    case wsTrue: return u"-w+";
    case wsError: return u"-w^";
  }
  return String();
}

String NameFromTriState(TCodeGearTriState state) {
  switch (state) {
    case wsFalse: return u"False";
    case wsTrue: return u"True";
    case wsError: return u"Error";
  }
  return String();
}

TCodeGearTriState TriStateFromPrefix(StringView text) {
  // A text shorter than three characters is compared as it is and matches neither form. "-w-"
  // needs no test, since it gives the same wsFalse as unknown text.
  const StringView head = text.substr(0, 3);
  if (SameText(head, u"-w+")) return wsTrue;
  if (SameText(head, u"-w^")) return wsError;
  return wsFalse;
}

TCodeGearTriState TriStateFromName(StringView text) {
  if (SameText(text, u"true")) return wsTrue;
  if (SameText(text, u"error")) return wsError;
  return wsFalse;
}

}  // namespace ql::delphipack
