// A file's creation, last-write and last-access times in local time, and the packed date-times
// (2-second resolution) that directory searches report. The time functions answer true on success
// and false on any failure; none raises.
#pragma once

#include "base/Text.h"
#include <cstdint>
#include "platform/rtl/DateUtils.h"

namespace ql {

enum TFileTimes { ftCreated, ftModified, ftAccessed };

// All three; a creation time the file system does not keep reads as 0 (still success). All three
// are 0 on failure.
bool GetFileTimes(const String& fileName, TDateTime& created, TDateTime& modified, TDateTime& accessed);
// One of them; false (and 0) when it cannot be read, a creation time that is not kept included.
bool GetFileTimes(const String& fileName, TDateTime& time, TFileTimes which);
// Sets the last-write and last-access times. Linux cannot set a creation time: the answer is
// false unless the file's creation time already equals the one given.
bool SetFileTimes(const String& fileName, TDateTime created, TDateTime modified, TDateTime accessed);
// Sets one of them, the others stay; ftCreated can be set only to the value it already has.
bool SetFileTimes(const String& fileName, TDateTime time, TFileTimes which);

// Packs a time (seconds since 1970, UTC) as a local date-time; -1 outside the packed range
// (1980 to 2107). Thread-safe: the local-time cache is per thread.
int32_t UnixToPackedDateTime(int64_t seconds);
// The packed date-time as days since 1899-12-30; -1 for a value that is no date.
double PackedDateTimeToDateTime(int32_t packed);

}  // namespace ql
