// The project-file reader of the text format (".qlp8"), handed out by the reader factory.
#pragma once

#include <vector>

#include "core/project/ProjectIO.h"
#include "core/project/dsl/DSLReader.h"

namespace ql {

// Reads a project text file. Made per load; one thread.
class TDSLProjectReader final : public IProjectReader {
 public:
  // `classLookup`: see TDSLClassLookup (empty: the serialization registry).
  explicit TDSLProjectReader(TProjectFileVersion version, TDSLClassLookup classLookup = {})
      : FVersion(version), FClassLookup(std::move(classLookup)) {}

  bool GetIsModified() const override { return FVersion < cCurrentProjectFileVersion; }
  TProjectFileVersion GetProjectVersion() const override { return FVersion; }
  TProjectPtr LoadFromFile(const String& fileName) override;
  TProjectPtr LoadFromStream(TStream& stream) override;
  // Each value, secret or block the last load could not take as it stood, with its place.
  const std::vector<TLoadWarning>& GetLoadWarnings() const override { return FWarnings; }

 private:
  TProjectFileVersion FVersion;
  TDSLClassLookup FClassLookup;
  std::vector<TLoadWarning> FWarnings;
};

}  // namespace ql
