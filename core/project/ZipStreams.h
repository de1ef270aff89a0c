// The compressed project container: a zip archive holding the project text as its one entry.
#pragma once

#include <cstdint>
#include <memory>

#include "core/appservices/Types.h"
#include "base/Text.h"

namespace ql {

class TStream;

// Makes and opens one archive. A new container is made for every read and every write.
class IQLProjectZipStream {
 public:
  virtual ~IQLProjectZipStream() = default;
  // Replaces the file whole (temporary file, rename) by an archive whose only entry
  // "project.qlp8" holds the stream; with `usePassword` the entry is encrypted with the zip
  // password (the traditional zip scheme). Raises on a failure; returns true.
  virtual bool ZipProjectFromStream(const String& fileName, TStream& stream, bool usePassword) = 0;
  // Extracts the entry named for the version ("project.qlp", "project.qlp2" .. "project.qlp8"),
  // else the archive's first entry, into the stream. False when the archive has no entry. A
  // damaged archive, a wrong password or an entry that inflates past the limit raise, naming the
  // file.
  virtual bool UnzipProjectToStream(const String& fileName, TProjectFileVersion version, TStream& stream) = 0;
};
using IQLProjectZipStreamPtr = std::shared_ptr<IQLProjectZipStream>;

IQLProjectZipStreamPtr NewProjectZipStream();

// The password of compressed projects with an edit password. It must stay the one existing files
// were written with ("kq5tnbvxrdhe;"), or they no longer open. Set it during start-up only.
String GetProjectZipPassword();
void SetProjectZipPassword(const String& value);

// The largest entry a read inflates (256 MiB by default); a larger one is refused, not read.
uint64_t GetProjectZipEntryLimit();
void SetProjectZipEntryLimit(uint64_t bytes);

}  // namespace ql
