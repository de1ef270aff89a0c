// File times through statx (birth time where the file system keeps it) and futimens; packed
// date-times.
#include "core/foundation/FileDate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cmath>

namespace ql {

namespace {

// UTC seconds + nanoseconds to local calendar time with milliseconds; 0 when it does not convert.
TDateTime ToLocal(int64_t seconds, uint32_t nanoseconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date)) return 0;
  // A leap second arrives as 60 and is stored as 59.
  const int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
  // Sub-millisecond digits are cut, not rounded: 250999999 ns become 250 ms.
  if (!TryEncodeTime(local.tm_hour, local.tm_min, sec, static_cast<int>(nanoseconds / 1000000u), time)) return 0;
  return date + time;
}

// The reverse of ToLocal: local calendar time to UTC seconds and nanoseconds. NaN and infinities
// are refused before decoding.
bool FromLocal(TDateTime value, timespec& ts) {
  if (!std::isfinite(value)) return false;
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  tm local{};
  local.tm_year = y - 1900;
  local.tm_mon = mo - 1;
  local.tm_mday = d;
  local.tm_hour = h;
  local.tm_min = mi;
  local.tm_sec = s;
  // Lets mktime decide from the zone rules whether summer time applies; a fixed 0 would shift
  // summer dates by the summer-time offset.
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  // mktime returns -1 both for failure and for the second before 1970 began in UTC, so -1 is
  // accepted only when the local date is 31 December 1969.
  if (t == static_cast<time_t>(-1) && !(y == 1969 && mo == 12 && d == 31)) return false;
  ts.tv_sec = t;
  ts.tv_nsec = static_cast<long>(ms) * 1000000L;
  return true;
}

// Closes its descriptor on every return path; a negative one, from a failed open, is left alone.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Times {
  TDateTime created = 0, modified = 0, accessed = 0;
  bool hasCreated = false;
};

bool ReadTimes(int fd, Times& out) {
  struct statx sx {};
  // The empty path with AT_EMPTY_PATH queries the open descriptor itself, so the name is not
  // looked up a second time.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_ATIME | STATX_MTIME | STATX_BTIME, &sx) != 0) return false;
  out.modified = ToLocal(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  out.accessed = ToLocal(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  // Asking for the birth time does not guarantee it: the returned mask tells whether the file
  // system supplied one.
  out.hasCreated = (sx.stx_mask & STATX_BTIME) != 0;
  if (out.hasCreated) out.created = ToLocal(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  return true;
}

// Only the file's times are wanted: a FIFO's open must not wait for a writer.
int OpenForReading(const String& fileName) {
  return ::open(ToUtf8(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// Millisecond-equal, as the times are kept.
bool SameTime(TDateTime a, TDateTime b) { return std::fabs(a - b) * 86400000.0 < 0.5; }

// Sets the times given (null = keep); the file must open for writing, as a setter needs.
bool WriteTimes(const String& fileName, const TDateTime* modified, const TDateTime* accessed) {
  Fd fd(::open(ToUtf8(fileName).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return false;
  timespec ts[2];
  // futimens takes the access time first and the modification time second. UTIME_OMIT keeps a time
  // as it is; FromLocal overwrites the mark only for a time that was given.
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_nsec = UTIME_OMIT;
  if (accessed && !FromLocal(*accessed, ts[0])) return false;
  if (modified && !FromLocal(*modified, ts[1])) return false;
  return futimens(fd.get(), ts) == 0;
}

// False also when no creation time is kept, since the single-time read then fails.
bool CreatedIs(const String& fileName, TDateTime created) {
  TDateTime current = 0;
  return GetFileTimes(fileName, current, ftCreated) && SameTime(current, created);
}

}  // namespace

bool GetFileTimes(const String& fileName, TDateTime& created, TDateTime& modified, TDateTime& accessed) {
  // Cleared first, so that each failing return leaves zeros behind.
  created = modified = accessed = 0;
  Fd fd(OpenForReading(fileName));
  Times t;
  if (fd.get() < 0 || !ReadTimes(fd.get(), t)) return false;
  created = t.created;
  modified = t.modified;
  accessed = t.accessed;
  return true;
}

bool GetFileTimes(const String& fileName, TDateTime& time, TFileTimes which) {
  time = 0;
  Fd fd(OpenForReading(fileName));
  Times t;
  if (fd.get() < 0 || !ReadTimes(fd.get(), t)) return false;
  switch (which) {
    case ftCreated:
      if (!t.hasCreated) return false;
      time = t.created;
      return true;
    case ftModified: time = t.modified; return true;
    case ftAccessed: time = t.accessed; return true;
  }
  return false;
}

bool SetFileTimes(const String& fileName, TDateTime created, TDateTime modified, TDateTime accessed) {
  // The two settable times are written before the creation time is compared, so a false answer can
  // still mean that both were changed.
  if (!WriteTimes(fileName, &modified, &accessed)) return false;
  return CreatedIs(fileName, created);
}

bool SetFileTimes(const String& fileName, TDateTime time, TFileTimes which) {
  switch (which) {
    // With two nulls nothing is altered; the call only requires that the file opens for writing,
    // as for the other times.
    case ftCreated: return WriteTimes(fileName, nullptr, nullptr) && CreatedIs(fileName, time);
    case ftModified: return WriteTimes(fileName, &time, nullptr);
    case ftAccessed: return WriteTimes(fileName, nullptr, &time);
  }
  return false;
}

int32_t UnixToPackedDateTime(int64_t seconds) {
  // Local-time conversion is the costly part; files of one scan mostly share an hour.
  thread_local int64_t cachedHour = INT64_MIN;
  thread_local int64_t cachedBase = 0;  // local seconds at the start of that hour
  // Rounds down for negative times too: -1 gives hour -1, where plain division would give 0.
  const int64_t hour = seconds >= 0 ? seconds / 3600 : (seconds - 3599) / 3600;
  if (hour != cachedHour) {
    time_t t = static_cast<time_t>(hour * 3600);
    struct tm tm;
    if (!localtime_r(&t, &tm)) return -1;
    // The UTC offset at the start of the hour serves the whole hour. The key is stored after the
    // base, so a failed conversion leaves the cache as it was.
    cachedBase = tm.tm_gmtoff + hour * 3600;
    cachedHour = hour;
  }
  const int64_t local = cachedBase + (seconds - hour * 3600);
  // Civil date of the local day.
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  const int64_t secOfDay = local - days * 86400;
  int year, month, day;
  CivilFromUnixDays(days, year, month, day);
  // The year has seven bits, 0 to 127 from 1980.
  if (year < 1980 || year > 2107) return -1;
  // From the top: 7 bits year, 4 month, 5 day, 5 hour, 6 minute, 5 half-seconds. 2020-07-14
  // 09:30:15 packs as 40, 7, 14, 9, 30, 7, which is 0x50EE4BC7; the odd second is lost.
  const uint32_t packed = (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(month) << 21) |
                          (static_cast<uint32_t>(day) << 16) | (static_cast<uint32_t>(secOfDay / 3600) << 11) |
                          (static_cast<uint32_t>(secOfDay / 60 % 60) << 5) | static_cast<uint32_t>(secOfDay % 60 / 2);
  // Years from 2044 on set the top bit, so valid results can be negative; only -1 means failure.
  // No date packs to -1, as its month would be 15.
  return static_cast<int32_t>(packed);
}

double PackedDateTimeToDateTime(int32_t packed) {
  // Unsigned, so that shifting a negative value brings in no sign bits.
  const uint32_t p = static_cast<uint32_t>(packed);
  const int year = static_cast<int>(p >> 25) + 1980, month = (p >> 21) & 15, day = (p >> 16) & 31;
  const int hour = (p >> 11) & 31, minute = (p >> 5) & 63, second = (p & 31) * 2;
  // The month must pass here before it indexes mdays. Half-seconds of 30 and 31 would mean 60 and
  // 62 and are refused.
  if (packed == -1 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return -1;
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > mdays[month - 1] + (month == 2 && leap ? 1 : 0)) return -1;
  // Days since 1899-12-30 of the civil date.
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int yoe = y - era * 400;
  // Years are counted from March, which puts the leap day last. For 14 July, (153 * 4 + 2) / 5 =
  // 122 days precede the month, and adding 13 gives 135.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t unixDays = static_cast<int64_t>(era) * 146097 + doe - 719468;
  // 25569 is the day number of 1970-01-01. For 2020-07-14, era 5 and doe 7440 give Unix day 18457,
  // hence 44026 plus the fraction of the day.
  return static_cast<double>(unixDays + 25569) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

}  // namespace ql
