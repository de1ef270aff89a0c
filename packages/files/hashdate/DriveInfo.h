// Drive letters on Linux: each letter the user maps names a mount point, and TAboutDisk reads the
// figures of the file system there. The mapping is a setting: the section "DriveMap" of the user
// INI, then of the machine INI, with lines such as "D=/mnt/data"; "C" means "/" unless mapped.
#pragma once

#include <cstdint>
#include <string>

#include "base/Text.h"

namespace ql::filepack {

// The mount point of a drive letter (either case); empty when the letter is not mapped.
std::string MountPointOfDrive(Char letter);

enum class TDriveType { dtUnknown, dtNoDrive, dtFloppy, dtFixed, dtNetwork, dtCDROM, dtRAM };

// A volume's figures, read when the drive letter is set. One object serves one thread at a time.
class TAboutDisk {
 public:
  TAboutDisk() { SetDisk(u'C'); }

  Char GetDisk() const { return FDisk; }
  // Upper-cases the letter and reads the volume; anything outside A to Z changes nothing.
  void SetDisk(Char value);

  String GetSerialNumberStr() const;
  uint32_t GetSerialNumber() const { return FSerialNumber; }
  String GetVolumeLabel() const { return FVolumeLabel; }
  String GetFileSystem() const { return FFileSystem; }
  TDriveType GetDriveType() const { return FDriveType; }
  int64_t GetDiskSize() const { return FDiskSize; }
  // Bytes available to the user; -1 when the drive cannot be read.
  int64_t GetDiskFree() const { return FDiskFree; }

 private:
  Char FDisk = 0;
  uint32_t FSerialNumber = 0;
  String FVolumeLabel, FFileSystem;
  TDriveType FDriveType = TDriveType::dtNoDrive;
  int64_t FDiskSize = -1, FDiskFree = -1;
};

}  // namespace ql::filepack
