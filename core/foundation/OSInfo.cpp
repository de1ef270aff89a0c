// Operating-system facts: the Windows product tables over version data, filled here from uname
// and os-release.
#include "core/foundation/OSInfo.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "base/Format.h"
#include "core/foundation/MiniReg.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

constexpr int kPlatformWin9x = 1;
constexpr int kPlatformNT = 2;

// Bits of TOSVersionData::SuiteMask; several can be set at once, so each is tested with a bitwise
// and.
constexpr uint32_t kSuiteEnterprise = 0x0002;
constexpr uint32_t kSuiteDatacenter = 0x0080;
constexpr uint32_t kSuitePersonal = 0x0200;
constexpr uint32_t kSuiteBlade = 0x0400;

// The version text reads "Service Pack 6" with or without the 6a update, so the hotfix key in the
// registry decides. The tests run left to right, and the registry is consulted only for NT 4 with
// that text.
bool IsNT4SP6aOf(const TOSVersionData& v) {
  return TOSInfo::ProductOf(v) == osWinNT4 && SameText(v.ServicePackText, u"Service Pack 6") &&
         RegKeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009\\");
}

// Fills in only the three version numbers. PlatformId stays 0 and HasExtended false, which is what
// makes the tables below answer osUnknown and ptNA for the running system. If uname fails the
// numbers stay 0 too.
TOSVersionData ReadVersion() {
  TOSVersionData v;
  utsname u{};
  if (uname(&u) == 0) TOSInfo::ParseKernelRelease(u.release, v.Major, v.Minor, v.Build);
  return v;
}

// A system file's text; empty when it cannot be read. The system's own files, never a test's.
String ReadFileText(const char* path) {
  // A failed read becomes an empty text, which Distribution takes as the signal to try its next
  // path.
  try {
    return FromUtf8(RealFileSystem().ReadFile(path));
  } catch (const Exception&) {
    return {};
  }
}

}  // namespace

const TOSVersionData& TOSInfo::Version() {
  // A function-local static is initialised once even when several threads make the first call
  // together, and the returned reference stays valid afterwards.
  static const TOSVersionData v = ReadVersion();
  return v;
}

// Reads up to three dot-separated numbers and stops at the first part that does not continue with
// a dot. "6.1.0-18-amd64" gives 6, 1 and 0, since the '-' after the 0 ends the scan; "5.15" gives
// 5, 15 and 0. A null text gives three zeros.
void TOSInfo::ParseKernelRelease(const char* release, int& major, int& minor, int& build) {
  int parts[3] = {0, 0, 0};
  const char* p = release;
  // strtol would also accept leading blanks and a sign, so a part must start with a digit to be
  // read at all.
  for (int i = 0; i < 3 && p != nullptr && *p >= '0' && *p <= '9'; ++i) {
    char* end = nullptr;
    parts[i] = static_cast<int>(std::strtol(p, &end, 10));
    p = (*end == '.') ? end + 1 : nullptr;
  }
  major = parts[0];
  minor = parts[1];
  build = parts[2];
}

String TOSInfo::ParseOSRelease(StringView text) {
  String name;
  size_t start = 0;
  // Using <= lets a last line without a newline through: end becomes text.size(), start moves one
  // past it and the loop ends. An empty text makes one pass over an empty line.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == StringView::npos) end = text.size();
    const String line = Trim(text.substr(start, end - start));
    start = end + 1;
    // The split is at the first '=', so a value may itself contain that character. Lines without
    // one, such as blank lines, are skipped.
    const size_t eq = line.find(u'=');
    if (eq == String::npos) continue;
    const String key = line.substr(0, eq);
    String value = line.substr(eq + 1);
    // Quotes are removed only as a matching pair; the length test keeps a lone quote from counting
    // as both ends.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
      const Char q = value.front();
      value = value.substr(1, value.size() - 2);
      if (q == u'"') {
        String plain;
        for (size_t i = 0; i < value.size(); ++i) {
          if (value[i] == u'\\' && i + 1 < value.size()) ++i;
          plain += value[i];
        }
        value = plain;
      }
    }
    // PRETTY_NAME ends the search at once, wherever it stands. NAME is only remembered, because a
    // PRETTY_NAME may still follow.
    if (key == u"PRETTY_NAME") return value;
    if (key == u"NAME") name = value;
  }
  return name;
}

bool TOSInfo::IsWinNT() { return Version().PlatformId == kPlatformNT; }
bool TOSInfo::IsWin9x() { return Version().PlatformId == kPlatformWin9x; }
TOSProduct TOSInfo::Product() { return ProductOf(Version()); }
TOSProductType TOSInfo::ProductType() { return ProductTypeOf(Version()); }

// Platform, major and minor must all match a row exactly. A newer version is not mapped to its
// nearest neighbour: NT 10.0 gives osUnknown.
TOSProduct TOSInfo::ProductOf(const TOSVersionData& v) {
  if (v.PlatformId == kPlatformWin9x && v.Major == 4) {
    if (v.Minor == 0) return osWin95;
    if (v.Minor == 10) return osWin98;
    if (v.Minor == 90) return osWinMe;
  } else if (v.PlatformId == kPlatformNT) {
    if (v.Major == 4 && v.Minor == 0) return osWinNT4;
    if (v.Major == 5 && v.Minor == 0) return osWin2000;
    if (v.Major == 5 && v.Minor == 1) return osWinXP;
    if (v.Major == 5 && v.Minor == 2) return osWinServer2003;
  }
  return osUnknown;
}

// Without extended data the type comes from this machine's registry, so the answer then depends on
// more than the version data passed in.
TOSProductType TOSInfo::ProductTypeOf(const TOSVersionData& v) {
  if (v.PlatformId != kPlatformNT) return ptNA;
  if (!v.HasExtended) return GetNT4ProductType();
  switch (v.ProductTypeCode) {
    case 1: return ptNTWorkstation;
    case 2: return ptNTDomainController;
    case 3: return ptNTServer;
    default: return ptUnknown;
  }
}

// The text is compared without case. A value that cannot be read and a text outside the three
// known ones both give ptUnknown.
TOSProductType TOSInfo::GetNT4ProductType() {
  String type;
  if (!RegGetString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions\\ProductType", type)) {
    return ptUnknown;
  }
  if (SameText(type, u"WINNT")) return ptNTWorkstation;
  if (SameText(type, u"LANMANNT")) return ptNTServer;
  if (SameText(type, u"SERVERNT")) return ptNTAdvancedServer;
  return ptUnknown;
}

bool TOSInfo::IsServer() {
  const TOSProductType t = ProductType();
  return t == ptNTServer || t == ptNTDomainController || t == ptNTAdvancedServer;
}

// True when at least one bit of the mask is set, not necessarily all of them.
bool TOSInfo::CheckSuite(uint32_t mask) { return (Version().SuiteMask & mask) != 0; }
// No Media Center or Tablet PC editions exist here.
bool TOSInfo::IsMediaCenter() { return false; }
bool TOSInfo::IsTablet() { return false; }

bool TOSInfo::IsNT4SP6a() { return IsNT4SP6aOf(Version()); }

String TOSInfo::ServicePack() { return ServicePackOf(Version()); }

// On Windows 9x the text holds a release letter that is turned into a name: "c" on Windows 95
// gives "OSR2" and "a" on Windows 98 gives "SE". Other letters give an empty text. On NT the text
// is passed through, apart from the 6a case.
String TOSInfo::ServicePackOf(const TOSVersionData& v) {
  if (v.PlatformId == kPlatformWin9x) {
    if (v.ServicePackText.empty()) return {};
    const Char first = UpCaseChar(v.ServicePackText[0]);
    const TOSProduct product = ProductOf(v);
    if (product == osWin95 && (first == u'B' || first == u'C')) return u"OSR2";
    if (product == osWin98 && first == u'A') return u"SE";
    return {};
  }
  if (v.PlatformId == kPlatformNT) {
    // Must come before the plain return, which would report the same machine as "Service Pack 6".
    if (IsNT4SP6aOf(v)) return u"Service Pack 6a";
    return v.ServicePackText;
  }
  return {};
}

int TOSInfo::ServicePackMajor() { return Version().HasExtended ? Version().ServicePackMajor : 0; }
int TOSInfo::ServicePackMinor() { return Version().HasExtended ? Version().ServicePackMinor : 0; }
int TOSInfo::MajorVersion() { return Version().Major; }
int TOSInfo::MinorVersion() { return Version().Minor; }
int TOSInfo::BuildNumber() { return Version().Build; }
String TOSInfo::Edition() { return EditionOf(Version()); }

// NT data without the extended part gets its edition from the registry type plus the version
// numbers, for example "Advanced Server 4.0". With extended data, the product and type choose the
// branch and the suite bits refine it. Combinations outside the tables give an empty text.
String TOSInfo::EditionOf(const TOSVersionData& v) {
  if (v.PlatformId != kPlatformNT) return {};
  if (!v.HasExtended) {
    switch (GetNT4ProductType()) {
      case ptNTWorkstation: return Format(u"WorkStation %d.%d", v.Major, v.Minor);
      case ptNTServer: return Format(u"Server %d.%d", v.Major, v.Minor);
      case ptNTAdvancedServer: return Format(u"Advanced Server %d.%d", v.Major, v.Minor);
      default: return {};
    }
  }
  const TOSProduct product = ProductOf(v);
  const TOSProductType type = ProductTypeOf(v);
  const uint32_t suite = v.SuiteMask;
  if (type == ptNTServer || type == ptNTDomainController || type == ptNTAdvancedServer) {
    switch (product) {
      case osWinNT4: return (suite & kSuiteEnterprise) ? u"Server 4.0, Enterprise Edition" : u"Server 4.0";
      case osWin2000:
        // The Datacenter bit is tested first because the Enterprise bit may be set with it: suite
        // 0x0082 gives "Datacenter Server", not "Advanced Server".
        if (suite & kSuiteDatacenter) return u"Datacenter Server";
        if (suite & kSuiteEnterprise) return u"Advanced Server";
        return u"Standard Edition";
      case osWinServer2003:
        if (suite & kSuiteDatacenter) return u"DataCenter Edition";
        if (suite & kSuiteEnterprise) return u"Enterprise Edition";
        if (suite & kSuiteBlade) return u"Web Edition";
        return u"Standard Edition";
      default: return {};
    }
  }
  if (type == ptNTWorkstation) {
    switch (product) {
      case osWinNT4: return u"Workstation 4.0";
      case osWin2000: return u"Professional";
      case osWinXP:
        if (IsMediaCenter()) return u"Media Center Edition";
        if (IsTablet()) return u"Tablet PC Edition";
        if (suite & kSuitePersonal) return u"Home Edition";
        return u"Professional";
      default: return {};
    }
  }
  return {};
}

bool TOSInfo::IsWOW64() {
  // Pointer size tells the width of this process, so a 64-bit build returns here without asking
  // the kernel.
  if (sizeof(void*) != 4) return false;
  utsname u{};
  if (uname(&u) != 0) return false;
  const std::string machine = u.machine;
  return machine == "x86_64" || machine == "aarch64";
}

String TOSInfo::Distribution() {
  // Worked out once and kept for the life of the process, so later changes to the files are not
  // seen. The copy under /etc is preferred; the one under /usr/lib is read when the first is
  // missing or empty.
  static const String name = [] {
    String text = ReadFileText("/etc/os-release");
    if (text.empty()) text = ReadFileText("/usr/lib/os-release");
    return ParseOSRelease(text);
  }();
  return name;
}

}  // namespace ql
