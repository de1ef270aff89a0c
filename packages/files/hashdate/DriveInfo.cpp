// Drive letters mapped to mount points, and the volume figures through statvfs.
#include "packages/files/hashdate/DriveInfo.h"

#include <sys/statfs.h>
#include <sys/statvfs.h>

#include "base/Format.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/ShellFolders.h"

namespace ql::filepack {

namespace {

// Finds the mount point behind a drive letter and reads the volume's size, free space, serial
// number and type from Linux. A letter is looked up in the user's INI file and then in the
// machine's, through one helper that returns empty text for a missing folder, file or entry.
// SetDisk starts from that mount point and fills the fields that the getters return.
String ReadMapping(int csidl, const String& letter) {
  String folder;
  if (win::GetShellFolderPath(csidl, folder) != win::S_OK) return String();
  const String file = folder + u"/Quillon8.ini";
  if (!winfiles::FileExists(ToUtf8(file))) return String();
  TMemIniFile ini(file);
  return ini.ReadString(u"DriveMap", letter, u"");
}

String FileSystemName(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0xEF53: return u"ext4";
    case 0x58465342: return u"xfs";
    case 0x9123683E: return u"btrfs";
    case 0x01021994: return u"tmpfs";
    case 0x794C7630: return u"overlay";
    case 0x6969: return u"nfs";
    case 0xFF534D42: return u"cifs";
    case 0x4D44: return u"vfat";
    case 0x5346544E: return u"ntfs";
    case 0x9660: return u"iso9660";
    default: return u"unknown";
  }
}

// Types that are not listed count as fixed disks, including those that FileSystemName reports as
// "unknown".
TDriveType DriveTypeOf(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0x01021994: return TDriveType::dtRAM;
    case 0x6969:
    case 0xFF534D42: return TDriveType::dtNetwork;
    case 0x9660: return TDriveType::dtCDROM;
    default: return TDriveType::dtFixed;
  }
}

}  // namespace

std::string MountPointOfDrive(Char letter) {
  if (letter >= u'a' && letter <= u'z') letter = static_cast<Char>(letter - u'a' + u'A');
  if (letter < u'A' || letter > u'Z') return std::string();
  const String key(1, letter);
  String path = ReadMapping(win::CSIDL_APPDATA, key);
  // A blank user entry counts as missing, so the machine file is asked next. "C" falls back to the
  // root only after both gave nothing, which lets either file map it elsewhere.
  if (path.empty()) path = ReadMapping(win::CSIDL_COMMON_APPDATA, key);
  if (path.empty() && letter == u'C') return "/";
  return ToUtf8(path);
}

void TAboutDisk::SetDisk(Char value) {
  if (value >= u'a' && value <= u'z') value = static_cast<Char>(value - u'a' + u'A');
  if (value < u'A' || value > u'Z') return;
  FDisk = value;
  // Everything is reset before the volume is read, so an unmapped or unreadable drive cannot show
  // the figures of the one before.
  FSerialNumber = 0;
  FVolumeLabel.clear();
  FFileSystem.clear();
  FDriveType = TDriveType::dtNoDrive;
  FDiskSize = FDiskFree = -1;
  const std::string mount = MountPointOfDrive(value);
  struct statvfs vfs {};
  if (mount.empty() || ::statvfs(mount.c_str(), &vfs) != 0) return;
  // Block counts are in units of f_frsize. Both factors are widened first so that the product is
  // formed in 64 bits.
  FDiskSize = static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
  // f_bavail leaves out the blocks reserved for the superuser, which f_bfree would include.
  FDiskFree = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
  FSerialNumber = static_cast<uint32_t>(vfs.f_fsid);
  struct statfs fs {};
  if (::statfs(mount.c_str(), &fs) == 0) {
    FFileSystem = FileSystemName(fs.f_type);
    FDriveType = DriveTypeOf(fs.f_type);
  } else {
    // The sizes from statvfs stay valid here; only the type remains unknown.
    FDriveType = TDriveType::dtUnknown;
  }
}

String TAboutDisk::GetSerialNumberStr() const {
  // The high and low 16 bits are printed apart: 0x12340ABC becomes "1234-0ABC".
  return Format(u"%.4X-%.4X", FSerialNumber >> 16, FSerialNumber & 0xFFFF);
}

}  // namespace ql::filepack
