// The text-format project reader.
#include "core/project/dsl/ProjectReaderDSL.h"

#include "core/project/dsl/DSLReader.h"
#include "platform/rtl/Classes.h"

namespace ql {

TProjectPtr TDSLProjectReader::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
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
