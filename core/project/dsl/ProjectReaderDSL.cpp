// The text-format project reader.
#include "core/project/dsl/ProjectReaderDSL.h"

#include "core/project/dsl/DSLReader.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

namespace {
// Runs one load and keeps its warnings, also when it fails.
template <class F>
TProjectPtr LoadKeepingWarnings(const TDSLClassLookup& classLookup, std::vector<TLoadWarning>& warnings, F&& load) {
  // Each load gets a reader of its own, so nothing the reader noted carries over into the next
  // load.
  auto reader = TDSLReaderFactory::CreateReader(classLookup);
  TProjectPtr project;
  warnings.clear();
  try {
    // The load fills `project` by reference; if it throws, no project is returned.
    load(*reader, project);
  } catch (...) {
    // The reader is destroyed as the exception leaves, so its warnings are taken first;
    // GetLoadWarnings then still tells what was noted before the error.
    warnings = reader->Warnings();
    throw;
  }
  warnings = reader->Warnings();
  return project;
}
}  // namespace

TProjectPtr TDSLProjectReader::LoadFromFile(const String& fileName) {
  return LoadKeepingWarnings(FClassLookup, FWarnings,
                             [&](IDSLReader& reader, TProjectPtr& project) { reader.LoadFromFile(fileName, project); });
}

TProjectPtr TDSLProjectReader::LoadFromStream(TStream& stream) {
  return LoadKeepingWarnings(FClassLookup, FWarnings,
                             [&](IDSLReader& reader, TProjectPtr& project) { reader.LoadFromStream(stream, project); });
}

}  // namespace ql
