// The project-file reader and writer of the XML format (".qlx8"), handed out by the factories.
#pragma once

#include <vector>

#include "core/project/ProjectIO.h"

namespace ql {

// Reads an XML project file. A document that does not parse, has another document element or holds
// no project raises "Invalid project file" with the reason and its position. Made per load.
class TXMLProjectReader final : public IProjectReader {
 public:
  explicit TXMLProjectReader(TProjectFileVersion version) : FVersion(version) {}

  bool GetIsModified() const override { return FVersion < cCurrentProjectFileVersion; }
  TProjectFileVersion GetProjectVersion() const override { return FVersion; }
  TProjectPtr LoadFromFile(const String& fileName) override;
  TProjectPtr LoadFromStream(TStream& stream) override;
  const std::vector<TLoadWarning>& GetLoadWarnings() const override { return FWarnings; }

 private:
  TProjectPtr Load(TStream& stream, const String& fileName);

  TProjectFileVersion FVersion;
  std::vector<TLoadWarning> FWarnings;
};

// Writes an XML project file, pretty-formatted, in the encoding its declaration names. The file is
// replaced whole (temporary file, rename). Made per save.
class TXMLProjectWriter final : public IProjectWriter {
 public:
  bool WriteToFile(const TProjectPtr& project, const String& fileName, const TEncoding* encoding) override;
  bool WriteToStream(const TProjectPtr& project, TStream& stream, const TEncoding* encoding, bool flag) override;
};

}  // namespace ql
