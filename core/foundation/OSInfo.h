// Operating-system product, edition and service-pack facts. Linux is neither of the Windows
// platform families, so the product is osUnknown and the Windows-only texts are empty; the kernel
// version (uname) gives the version numbers and /etc/os-release the distribution.
#pragma once

#include <cstdint>

#include "base/Text.h"

namespace ql {

enum TOSProduct { osUnknown, osWin95, osWin98, osWinMe, osWinNT4, osWin2000, osWinXP, osWinServer2003 };
enum TOSProductType { ptNA, ptUnknown, ptNTWorkstation, ptNTServer, ptNTDomainController, ptNTAdvancedServer };

// The version data of the running system, read once at first use.
struct TOSVersionData {
  int PlatformId = 0;  // 1 = Windows 9x, 2 = NT, 0 = other
  int Major = 0;
  int Minor = 0;
  int Build = 0;
  String ServicePackText;
  bool HasExtended = false;  // extended data: service-pack numbers, suite mask, product type
  int ServicePackMajor = 0;
  int ServicePackMinor = 0;
  uint32_t SuiteMask = 0;
  int ProductTypeCode = 0;
};

// Class operations only. Thread-safe: the version data is read once and never changes.
class TOSInfo {
 public:
  TOSInfo() = delete;

  static bool IsWinNT();
  static bool IsWin9x();
  static TOSProduct Product();
  static TOSProductType ProductType();
  // "ProductType" under HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\ProductOptions.
  static TOSProductType GetNT4ProductType();
  static bool IsServer();
  static bool CheckSuite(uint32_t mask);
  static bool IsMediaCenter();
  static bool IsTablet();
  static bool IsNT4SP6a();
  static String ServicePack();
  static int ServicePackMajor();
  static int ServicePackMinor();
  static int MajorVersion();
  static int MinorVersion();
  static int BuildNumber();
  static String Edition();
  // A 32-bit process on a 64-bit kernel.
  static bool IsWOW64();
  // The distribution's PRETTY_NAME from os-release ("Debian GNU/Linux 12 (bookworm)"); empty
  // when there is none.
  static String Distribution();

  // The facts above as they follow from given version data (the class operations use the
  // running system's).
  static TOSProduct ProductOf(const TOSVersionData& v);
  static TOSProductType ProductTypeOf(const TOSVersionData& v);
  static String EditionOf(const TOSVersionData& v);
  static String ServicePackOf(const TOSVersionData& v);
  static const TOSVersionData& Version();
  // Kernel release text ("6.1.0-18-amd64") into major, minor and build numbers.
  static void ParseKernelRelease(const char* release, int& major, int& minor, int& build);
  // The PRETTY_NAME (or NAME) of an os-release text.
  static String ParseOSRelease(StringView text);
};

}  // namespace ql
