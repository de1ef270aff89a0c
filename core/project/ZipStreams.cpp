// The project archive over libzip, in memory: the file is read whole and written whole through
// the file-system seam.
#include "core/project/ZipStreams.h"

#include <zip.h>

#include <atomic>
#include <mutex>
#include <string>

#include "base/Exception.h"
#include "base/Format.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql {

namespace {

// libzip (and the compression and crypto libraries under it) loads when a project archive is
// first read or written, not at the start of every run.
#define QL_ZIP_FUNCTIONS(X)          \
  X(zip_close)                       \
  X(zip_discard)                     \
  X(zip_encryption_method_supported) \
  X(zip_error_fini)                  \
  X(zip_error_init)                  \
  X(zip_error_strerror)              \
  X(zip_fclose)                      \
  X(zip_file_add)                    \
  X(zip_file_set_encryption)         \
  X(zip_file_strerror)               \
  X(zip_fopen_index)                 \
  X(zip_fread)                       \
  X(zip_get_name)                    \
  X(zip_get_num_entries)             \
  X(zip_name_locate)                 \
  X(zip_open_from_source)            \
  X(zip_set_default_password)        \
  X(zip_source_buffer)               \
  X(zip_source_buffer_create)        \
  X(zip_source_close)                \
  X(zip_source_free)                 \
  X(zip_source_keep)                 \
  X(zip_source_open)                 \
  X(zip_source_read)                 \
  X(zip_source_seek)                 \
  X(zip_source_tell)                 \
  X(zip_stat_index)                  \
  X(zip_stat_init)                   \
  X(zip_strerror)

// Packs a project's text into a one-entry zip archive and unpacks it again, with libzip working on
// memory buffers while the file system only reads or replaces the whole file. Both directions call
// RequireZip before anything else, since the function table behind Zip() is usable only after a
// successful load. Writing reads the finished archive back from its buffer; reading passes the
// chosen entry through Extract, which enforces the size limit. Password and limit are process-wide
// settings. Failures of libzip become exceptions that name the project file.
QL_LAZY_API(TZipApi, QL_ZIP_FUNCTIONS)

const TLazyApi<TZipApi>& LoadedZipApi() {
  // The static keeps the load's result, a reported problem included, so later calls do not try the
  // library again.
  static const auto loaded = LoadLazyApi<TZipApi>(QL_ZIP_SONAME);
  return loaded;
}

// Only reached once RequireZip has passed.
const TZipApi& Zip() { return LoadedZipApi().Api; }

std::mutex& SettingsLock() {
  static std::mutex m;
  return m;
}

// Hands out a reference to the shared value: hold SettingsLock for as long as it is used.
String& PasswordSetting() {
  static String value = u"kq5tnbvxrdhe;";
  return value;
}

// 256 << 20 is 268,435,456 bytes. Atomic, so it needs no SettingsLock.
std::atomic<uint64_t> gEntryLimit{256ull << 20};

String ZipMessage(zip_error_t* error) { return FromUtf8(Zip().zip_error_strerror(error)); }

// Copies the text out of the archive, so it must be called before zip_discard frees that archive.
String ArchiveMessage(zip_t* archive) { return FromUtf8(Zip().zip_strerror(archive)); }

// Version value 1 or less gives the bare name; value 8 gives '0' + 8, hence "project.qlp8". The
// suffix is a single character, so this works for one-digit versions only.
String EntryName(TProjectFileVersion version) {
  if (version <= ql1) return u"project.qlp";
  return u"project.qlp" + String(1, static_cast<Char>(u'0' + static_cast<int>(version)));
}

class TQLProjectZipToStream final : public IQLProjectZipStream {
 public:
  // The file is replaced as the last step, after the archive has been completed and read back, so
  // an earlier failure leaves the existing file untouched.
  bool ZipProjectFromStream(const String& fileName, TStream& stream, bool usePassword) override {
    RequireZip(fileName);
    stream.SetPosition(0);
    const TBytes content = stream.ReadToEnd();
    zip_error_t error;
    Zip().zip_error_init(&error);
    zip_source_t* target = Zip().zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) Fail(fileName, ZipMessage(&error), &error);
    // The opened archive takes over one reference and releases it when closed. This second one
    // keeps the buffer alive so that the finished bytes can still be read; freeTarget drops it on
    // return and on a throw.
    Zip().zip_source_keep(target);
    struct FreeTarget {
      zip_source_t* s;
      ~FreeTarget() { Zip().zip_source_free(s); }
    } freeTarget{target};
    zip_t* archive = Zip().zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) Fail(fileName, ZipMessage(&error), &error);
    // libzip does not copy the content here and reads it only in zip_close, so `content` must live
    // until then.
    zip_source_t* data = Zip().zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_int64_t index = data ? Zip().zip_file_add(archive, "project.qlp8", data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // zip_file_add takes ownership of the source only when it succeeds; after a failure it is
      // still ours to free.
      if (data) Zip().zip_source_free(data);
      const String message = ArchiveMessage(archive);
      Zip().zip_discard(archive);
      Fail(fileName, message, &error);
    }
    if (usePassword) {
      const std::string password = ToUtf8(GetProjectZipPassword());
      if (Zip().zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                        password.c_str()) < 0) {
        const String message = ArchiveMessage(archive);
        Zip().zip_discard(archive);
        Fail(fileName, message, &error);
      }
    }
    // The entry is compressed, encrypted and written to the target here, not when it was added. A
    // failed close leaves the archive open, hence the discard.
    if (Zip().zip_close(archive) < 0) {
      const String message = ArchiveMessage(archive);
      Zip().zip_discard(archive);
      Fail(fileName, message, &error);
    }
    std::string bytes;
    if (Zip().zip_source_open(target) < 0) Fail(fileName, u"the archive cannot be read back", &error);
    Zip().zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = Zip().zip_source_tell(target);
    Zip().zip_source_seek(target, 0, SEEK_SET);
    // If zip_source_tell fails with -1, the buffer stays empty and `read` is 0; 0 differs from -1,
    // so the check below raises.
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    const zip_int64_t read = size > 0 ? Zip().zip_source_read(target, bytes.data(), bytes.size()) : 0;
    Zip().zip_source_close(target);
    if (read != size) Fail(fileName, u"the archive cannot be read back", &error);
    Zip().zip_error_fini(&error);
    CurrentFileSystem().ReplaceFile(ToUtf8(fileName), bytes);
    return true;
  }

  bool UnzipProjectToStream(const String& fileName, TProjectFileVersion version, TStream& stream) override {
    RequireZip(fileName);
    const std::string bytes = CurrentFileSystem().ReadFile(ToUtf8(fileName));
    zip_error_t error;
    Zip().zip_error_init(&error);
    // The source refers to `bytes` without copying. `bytes` is declared before the Close guard, so
    // it is destroyed after the archive.
    zip_source_t* source = Zip().zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) Fail(fileName, ZipMessage(&error), &error);
    zip_t* archive = Zip().zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
      // A failed open does not take the source over; after a successful one the archive frees it.
      Zip().zip_source_free(source);
      Fail(fileName, ZipMessage(&error), &error);
    }
    struct Close {
      zip_t* a;
      // Discard rather than close: the archive was only read, so there is nothing to write back.
      ~Close() { Zip().zip_discard(a); }
    } close{archive};
    Zip().zip_error_fini(&error);
    const std::string password = ToUtf8(GetProjectZipPassword());
    Zip().zip_set_default_password(archive, password.c_str());
    stream.SetPosition(0);
    const std::string name = ToUtf8(EntryName(version));
    const zip_int64_t named = Zip().zip_name_locate(archive, name.c_str(), 0);
    if (named >= 0) {
      Extract(archive, static_cast<zip_uint64_t>(named), fileName, stream);
      // An empty named entry counts as not found, and the first entry is tried. If that is the
      // same empty entry, the result is true with an empty stream.
      if (stream.Size() > 0) return true;
    }
    if (Zip().zip_get_num_entries(archive, 0) <= 0) return false;
    stream.SetPosition(0);
    stream.SetSize(0);
    Extract(archive, 0, fileName, stream);
    return true;
  }

 private:
  static void RequireZip(const String& fileName) {
    // Passes no zip_error_t: without the library, zip_error_fini cannot be called.
    if (const String& problem = LoadedZipApi().Problem; !problem.empty()) Fail(fileName, problem, nullptr);
  }

  // The message is already a copy, so freeing the error's own data first does not harm it. A
  // non-null error must have been initialised.
  [[noreturn]] static void Fail(const String& fileName, const String& message, zip_error_t* error) {
    if (error) Zip().zip_error_fini(error);
    throw Exception(Format(u"Cannot open the project archive \"%s\": %s", fileName, message));
  }

  // Writes from the stream's current position, so the caller rewinds first. The declared size and
  // the encryption method are checked before the entry is opened.
  static void Extract(zip_t* archive, zip_uint64_t index, const String& fileName, TStream& stream) {
    const uint64_t limit = GetProjectZipEntryLimit();
    zip_stat_t stat;
    Zip().zip_stat_init(&stat);
    const char* entry = Zip().zip_get_name(archive, index, 0);
    const String entryName = FromUtf8(entry ? entry : "");
    auto tooLarge = [&] {
      throw Exception(Format(u"Cannot open the project archive \"%s\": its entry \"%s\" inflates to more than %s bytes",
                             fileName, entryName, FromUtf8(std::to_string(limit))));
    };
    const bool known = Zip().zip_stat_index(archive, index, 0, &stat) == 0;
    // Refuses early, before inflating anything, when the archive itself declares too much. A size
    // equal to the limit passes.
    if (known && (stat.valid & ZIP_STAT_SIZE) && stat.size > limit) tooLarge();
    // The traditional scheme checks one byte of the password: a wrong one mostly shows as damage.
    const String encrypted = known && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE
                                 ? String(u" (the entry is encrypted: wrong password or damaged data)")
                                 : String();
    // libzip 1.7.3 leaks the sources it layered over the archive when zip_fopen_index fails on an
    // encryption method it cannot read (e.g. the strong-encryption flag): never ask it to.
    if (known && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
        !Zip().zip_encryption_method_supported(stat.encryption_method, 0)) {
      throw Exception(Format(u"Cannot open the project archive \"%s\": entry \"%s\": Encryption method not supported",
                             fileName, entryName));
    }
    zip_file_t* file = Zip().zip_fopen_index(archive, index, 0);
    if (!file) {
      throw Exception(Format(u"Cannot open the project archive \"%s\": entry \"%s\": %s%s", fileName, entryName,
                             ArchiveMessage(archive), encrypted));
    }
    struct CloseFile {
      zip_file_t* f;
      ~CloseFile() { Zip().zip_fclose(f); }
    } closeFile{file};
    char buffer[1 << 16];
    uint64_t total = 0;
    while (true) {
      // Returns 0 at the entry's end and a negative number on an error. Damage may show only here,
      // after earlier chunks have gone into the stream.
      const zip_int64_t n = Zip().zip_fread(file, buffer, sizeof buffer);
      if (n < 0) {
        throw Exception(Format(u"Cannot open the project archive \"%s\": entry \"%s\": %s%s", fileName, entryName,
                               FromUtf8(Zip().zip_file_strerror(file)), encrypted));
      }
      if (n == 0) break;
      // Counted before the write, so the stream never receives more than the limit. With a limit
      // of 100,000 and full 65,536-byte chunks, the second brings the total to 131,072 and raises,
      // leaving 65,536 bytes written.
      total += static_cast<uint64_t>(n);
      // The stored size may lie; the inflated bytes decide.
      if (total > limit) tooLarge();
      stream.WriteBuffer(buffer, n);
    }
  }
};

}  // namespace

IQLProjectZipStreamPtr NewProjectZipStream() { return std::make_shared<TQLProjectZipToStream>(); }

// Returns a copy made under the lock, so a later SetProjectZipPassword does not change what the
// caller holds.
String GetProjectZipPassword() {
  std::lock_guard<std::mutex> lock(SettingsLock());
  return PasswordSetting();
}

void SetProjectZipPassword(const String& value) {
  std::lock_guard<std::mutex> lock(SettingsLock());
  PasswordSetting() = value;
}

// Extract reads this once per entry, so a new limit applies from the next entry on.
uint64_t GetProjectZipEntryLimit() { return gEntryLimit.load(); }
void SetProjectZipEntryLimit(uint64_t bytes) { gEntryLimit.store(bytes); }

}  // namespace ql
