// The XML project reader and writer over the XML object reader and writer.
#include "core/project/ProjectXML.h"

#include "core/project/ProjectUtils.h"
#include "core/project/SerializationXML.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

TProjectPtr TXMLProjectReader::LoadFromFile(const String& fileName) {
  const std::string bytes = CurrentFileSystem().ReadFile(ToUtf8(fileName));
  TBytesStream file(TBytes(bytes.begin(), bytes.end()));
  return Load(file, fileName);
}

TProjectPtr TXMLProjectReader::LoadFromStream(TStream& stream) { return Load(stream, String()); }

TProjectPtr TXMLProjectReader::Load(TStream& stream, const String& fileName) {
  // Cleared first, so a reader used twice doesn't report the previous load's warnings when parsing
  // fails.
  FWarnings.clear();
  // Carries its own leading space, so messages read well with a quoted file name and also without
  // one, as when loading from a stream.
  const String where = fileName.empty() ? String() : u" \"" + fileName + u"\"";
  TXMLReader reader;
  reader.SetFileName(fileName);
  if (!reader.LoadFromStream(stream))
    throw Exception(u"Invalid project file" + where + u": " + reader.GetErrorString());
  ISerializablePtr project;
  try {
    reader.Deserialize(nullptr, project);
  } catch (...) {
    // Collected before rethrowing, so the caller can still ask for the warnings gathered up to the
    // failure.
    FWarnings = UnplacedWarnings(reader.Warnings());
    throw;
  }
  FWarnings = UnplacedWarnings(reader.Warnings());
  // Deserializing can end without an exception and still leave the pointer null; callers therefore
  // get a project or an exception.
  if (!project) throw Exception(u"Invalid project file" + where + u": it holds no project");
  return project;
}

bool TXMLProjectWriter::WriteToStream(const TProjectPtr& project, TStream& stream, const TEncoding* encoding,
                                      bool flag) {
  TXMLWriter writer;
  // The project is built in the writer first, so a failure here leaves the stream untouched.
  if (!writer.WriteProject(project)) return false;
  writer.SetPrettyFormat(flag);
  return writer.WriteToStream(stream, encoding);
}

bool TXMLProjectWriter::WriteToFile(const TProjectPtr& project, const String& fileName, const TEncoding* encoding) {
  TXMLWriter writer;
  if (!writer.WriteProject(project)) return false;
  writer.SetPrettyFormat(true);
  // The given extension is replaced: "demo.qlp8" is saved as "demo.qlx8", so the file written may
  // not be the one named.
  return writer.WriteToFile(ChangeProjectFileExt(fileName, u".qlx8"), encoding);
}

}  // namespace ql
