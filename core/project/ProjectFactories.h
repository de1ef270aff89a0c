// The project reader and writer factories, which choose a format by the file name's extension
// alone, and the wrappers that put a reader or writer behind the compressed container.
#pragma once

#include <vector>

#include "core/project/ProjectIO.h"

namespace ql {

class TProjectReaderFactory {
 public:
  TProjectReaderFactory() = delete;
  // Raises "Invalid project file format" for an extension of no readable format, and the
  // conversion error of GetProjectVersion for one without a version digit.
  static IProjectReaderPtr CreateReader(const String& fileName);
};

class TProjectWriterFactory {
 public:
  TProjectWriterFactory() = delete;
  // ".qlz8" compressed text, ".qlx8" XML, ".ovxml" the legacy object XML; anything else text.
  static IProjectWriterPtr CreateWriter(const String& fileName);
};

// Reads a compressed project: the archive's entry goes to the inner reader, whose version,
// modified flag and warnings it reports.
class TZipProjectReader final : public IProjectReader {
 public:
  explicit TZipProjectReader(IProjectReaderPtr reader) : FReader(std::move(reader)) {}
  bool GetIsModified() const override { return FReader->GetIsModified(); }
  TProjectFileVersion GetProjectVersion() const override { return FReader->GetProjectVersion(); }
  TProjectPtr LoadFromFile(const String& fileName) override;
  TProjectPtr LoadFromStream(TStream& stream) override { return FReader->LoadFromStream(stream); }
  const std::vector<TLoadWarning>& GetLoadWarnings() const override { return FReader->GetLoadWarnings(); }

 private:
  IProjectReaderPtr FReader;
};

// Writes a compressed project: the inner writer's bytes become the archive's entry, encrypted with
// the zip password when the project has an edit password. WriteToStream is the inner writer's.
class TCompressedProjectWriter final : public IProjectWriter {
 public:
  explicit TCompressedProjectWriter(IProjectWriterPtr writer) : FWriter(std::move(writer)) {}
  bool WriteToFile(const TProjectPtr& project, const String& fileName, const TEncoding* encoding) override;
  bool WriteToStream(const TProjectPtr& project, TStream& stream, const TEncoding* encoding, bool flag) override {
    return FWriter->WriteToStream(project, stream, encoding, flag);
  }

 private:
  IProjectWriterPtr FWriter;
};

}  // namespace ql
