// The project file factories and the compressed wrappers.
#include "core/project/ProjectFactories.h"

#include "base/Exception.h"
#include "base/Format.h"
#include "core/interfaces/Project.h"
#include "core/project/ProjectOVXML.h"
#include "core/project/ProjectUtils.h"
#include "core/project/ProjectXML.h"
#include "core/project/ZipStreams.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Turns a file name into the reader or writer for its format and wraps that in a zip layer when
// the extension asks for one. The inner object handles the project text, while the wrapper moves
// the bytes between it and the archive through a memory stream, which has to be rewound between
// filling and reading. The helpers at the top word load warnings for display, with a position
// where one is known.
String TLoadWarning::Said() const {
  return Kind == TLoadWarningKind::UnknownValue ? Text + u"; the default is used" : Text;
}

String TLoadWarning::Worded() const {
  return At.Line > 0 ? Format(u"[%d],[%d] %s", At.Line, At.Column, Said()) : Said();
}

// Reference warnings are left out, so the result can be shorter than the input and indexes need
// not match.
std::vector<String> WordedWarnings(const std::vector<TLoadWarning>& warnings) {
  std::vector<String> worded;
  worded.reserve(warnings.size());
  for (const TLoadWarning& warning : warnings)
    if (warning.Kind != TLoadWarningKind::Reference) worded.push_back(warning.Worded());
  return worded;
}

std::vector<TLoadWarning> UnplacedWarnings(const std::vector<String>& texts) {
  std::vector<TLoadWarning> warnings;
  warnings.reserve(texts.size());
  for (const String& text : texts) warnings.push_back({text, {}, TLoadWarningKind::Other, String()});
  return warnings;
}

IProjectReaderPtr TProjectReaderFactory::CreateReader(const String& fileName) {
  const String extension = LowerCase(ProjectFileExtension(fileName));
  bool compressed = false;
  TProjectFileType fileType = dsl;
  // Stays pfInvalid when the conversion throws, so both kinds of bad name end in the same message
  // below.
  TProjectFileVersion version = pfInvalid;
  try {
    version = GetProjectVersion(extension, compressed, fileType);
  } catch (const EConvertError&) {
    // An extension without the version digit ("a.sh", none at all) names no project format.
  }
  if (version == pfInvalid) throw Exception(u"Invalid project file format");
  if (version < ql8) {
    IProjectReaderPtr legacy = std::make_shared<TOVXMLProjectReader>(version);
    return compressed ? std::make_shared<TZipProjectReader>(legacy) : legacy;
  }
  // The version alone does not settle the format from here on: three extensions share ql8, so the
  // full lower-case extension decides.
  if (extension == u".qlp8") return std::make_shared<TDSLProjectReader>(version);
  if (extension == u".qlx8") return std::make_shared<TXMLProjectReader>(version);
  if (extension == u".qlz8") return std::make_shared<TZipProjectReader>(std::make_shared<TDSLProjectReader>(version));
  throw Exception(u"Invalid project file format");
}

IProjectWriterPtr TProjectWriterFactory::CreateWriter(const String& fileName) {
  const String extension = LowerCase(ProjectFileExtension(fileName));
  if (extension == u".qlz8") return std::make_shared<TCompressedProjectWriter>(std::make_shared<TDSLProjectWriter>());
  if (extension == u".qlx8") return std::make_shared<TXMLProjectWriter>();
  if (extension == u".ovxml") return std::make_shared<TOVXMLProjectWriter>();
  return std::make_shared<TDSLProjectWriter>();
}

TProjectPtr TZipProjectReader::LoadFromFile(const String& fileName) {
  TMemoryStream memory;
  const bool extracted = NewProjectZipStream()->UnzipProjectToStream(fileName, FReader->GetProjectVersion(), memory);
  memory.SetPosition(0);
  // Errors from a real entry pass through unchanged; the archive prefix below is for the case
  // without an entry.
  if (extracted) return LoadFromStream(memory);
  // The inner reader fails on the empty text; the file it came from is named.
  const String head = u"Cannot open the project archive \"" + fileName + u"\": it holds no entry. ";
  try {
    return LoadFromStream(memory);
  } catch (const EProjectParseError& e) {
    // Rebuilt as the same type so that callers still get the error list, which the general handler
    // below would drop.
    throw EProjectParseError(head + e.Message(), e.Errors());
  } catch (const Exception& e) {
    throw Exception(head + e.Message());
  }
}

bool TCompressedProjectWriter::WriteToFile(const TProjectPtr& project, const String& fileName,
                                           const TEncoding* encoding) {
  TMemoryStream memory;
  auto zipper = NewProjectZipStream();
  // The project is serialized in full before the zipper gets the file name, so a false here
  // returns without starting the archive.
  if (!FWriter->WriteToStream(project, memory, encoding, false)) return false;
  memory.SetPosition(0);
  auto qlProject = std::dynamic_pointer_cast<IQLProject>(project);
  // A project that is not an IQLProject gives a null cast and is zipped without a password.
  const bool usePassword = qlProject && !qlProject->GetEditPassword().empty();
  return zipper->ZipProjectFromStream(fileName, memory, usePassword);
}

}  // namespace ql
