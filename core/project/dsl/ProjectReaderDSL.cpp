// The text-format project reader.
#include "core/project/dsl/ProjectReaderDSL.h"

#include "core/project/dsl/DSLReader.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

TProjectPtr TDSLProjectReader::LoadFromFile(const String& fileName) {
  const std::string bytes = CurrentFileSystem().ReadFile(ToUtf8(fileName));
  TBytesStream file(TBytes(bytes.begin(), bytes.end()));
  return LoadFromStream(file);
}

TProjectPtr TDSLProjectReader::LoadFromStream(TStream& stream) {
  auto reader = TDSLReaderFactory::CreateReader(FClassLookup);
  TProjectPtr project;
  FWarnings.clear();
  try {
    reader->LoadFromStream(stream, project);
  } catch (...) {
    FWarnings = reader->Warnings();
    throw;
  }
  FWarnings = reader->Warnings();
  return project;
}

}  // namespace ql
