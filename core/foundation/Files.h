// Whole text files in and out with encoding detection, and small facts about files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Exception.h"
#include "base/Text.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Classes.h"

namespace ql {

class TEncoding;

// Days since 1899-12-30 with the time of day as the fraction.

// The run-time library's input/output error (a file that cannot be opened or read).

// Exported for callers that name an encoding by kind; nothing in the system uses it.
enum class TEncodingType { ANSI, UTF8, UTF16, UFT16BE };

// Reads a whole text file or stream into UTF-16. Without an encoding, a byte-order mark decides,
// else the bytes are tested: all ASCII -> ASCII, valid UTF-8 -> UTF-8, anything else -> ANSI
// (Windows-1252). Stateless; safe from any thread.
class TFileReader {
 public:
  static String LoadFromFile(const String& FileName);
  static String LoadFromFile(const String& FileName, const TEncoding*& Encoding);
  static String LoadFromFile(const String& FileName, const TEncoding*& Encoding, bool& hasByteOrderMark);
  static String LoadFromFile(const String& FileName, uint16_t mode);
  static String LoadFromFile(const String& FileName, uint16_t mode, const TEncoding*& Encoding);
  static String LoadFromFile(const String& FileName, uint16_t mode, const TEncoding*& Encoding, bool& hasByteOrderMark);
  // A file of more than maxSize bytes raises EReadError ("... File too large") instead of
  // being read whole; 0: no bound. Anything but a regular file raises EFOpenError.
  static String LoadFromFileBounded(const String& FileName, uint64_t maxSize);
  static String LoadFromStream(TStream& Stream);
  static String LoadFromStream(TStream& Stream, const TEncoding*& Encoding);
  static String LoadFromStream(TStream& Stream, const TEncoding*& Encoding, bool& hasByteOrderMark);
};

// Writes a text (or a stream's bytes) to a file in an encoding, with or without its byte-order
// mark. A null encoding means UTF-16 little-endian. Stateless; safe from any thread.
class TFileWriter {
 public:
  static void SaveToFile(const String& filename, StringView value, uint16_t mode, bool writeBOM,
                         const TEncoding* Encoding);
  static void SaveToFile(const String& filename, StringView value, bool writeBOM, const TEncoding* Encoding);
  static void SaveToFile(const String& filename, TStream& value, uint16_t mode, bool writeBOM,
                         const TEncoding* Encoding);
  static void SaveToFile(const String& filename, TStream& value, bool writeBOM, const TEncoding* Encoding);
};

// Classifies bytes: 0 all below 128 (or none), 1 well-formed UTF-8, 2 anything else.
class TByteInfo {
 public:
  static int DetectUTF8Encoding(const TBytes& bytes);
  static int DetectUTF8Encoding(const uint8_t* data, size_t size);
};

// File dates, sizes, temporary names and checksums. Failures come back as results (0, false,
// empty text) except GetFileCRC, which raises EInOutError. Stateless; safe from any thread.
class TFileInfo {
 public:
  // Last write time in local time; 0 when the file cannot be read.
  static TDateTime GetFileDateTime(const String& fileName);
  // False for a missing path or a folder. Times are local, cut to 2-second precision.
  static bool GetFileInfo(const String& TheFile, TDateTime& ACreatedDate, TDateTime& AModifiedDate, int64_t& ASize);
  // Creates a new empty file with a random name (first three characters of Prefix) in tempPath,
  // or in the temporary folder when tempPath is empty; empty text on failure.
  static String GetTemporaryFileName(const String& Prefix, const String& tempPath);
  // Creates the first free one of <temp>/<Prefix><Ext>, <Prefix>1<Ext>, <Prefix>2<Ext>, ...
  // exclusively (never opening a file that is already there) and returns its name; empty on failure.
  static String GetUniqueTempFile(const String& Prefix, const String& Ext);
  // Equal names, ASCII case ignored, once each extension is replaced by a single dot.
  static bool IsFileSameExceptExt(const String& file1, const String& file2);
  // "$" and the file's CRC-32 (the zip polynomial) as 8 upper-case hex digits.
  static String GetFileCRC(const String& filename);
};

// The temporary folder of this process's build: every temporary file an action makes lives in it,
// so that nothing is left behind however the process ends. It is "qlbuild-<pid>-<start>-<random>"
// in the temporary folder, 0700, made on first use and removed at a normal exit; a process that
// was killed leaves it to the next start of the console host, which removes every such folder
// of this user whose process is gone (the start time tells a reused process id apart).
// Thread-safe.
class TBuildTempFolder {
 public:
  // The folder with a trailing separator; the plain temporary folder when it cannot be made.
  static String Path();
  // A new private folder <prefix><random> inside Path(), with a trailing separator; empty text
  // on failure.
  static String MakeFolder(const String& prefix);
  // Removes the folders of this user's processes that are gone; how many were removed. The
  // tree walk never follows a link.
  static int RemoveOrphans();
  // Removes this process's folder and all it holds now; the next use makes a new one.
  static void Remove();
};

// A memory stream holding a copy of another stream's whole content. Not thread-safe.
class TOrvelMemoryStream : public TMemoryStream {
 public:
  TOrvelMemoryStream() = default;
  // Copies sourceStream from its start; its position is left as it was.
  explicit TOrvelMemoryStream(TStream& sourceStream);
};

}  // namespace ql
