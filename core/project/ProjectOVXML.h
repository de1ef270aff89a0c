// The legacy project files: the ".ovxml" export writer, and the reader of project versions 1 to 7,
// which repairs each old layout, reads it and upgrades the targets to the current layout.
#pragma once

#include <memory>
#include <vector>

#include "core/project/ProjectIO.h"

namespace ql {

class IQLProject;
class TXMLDocument;

// Writes a project in the legacy object XML layout, pretty-formatted; secret properties are
// written encrypted. The file is replaced whole. Made per save.
class TOVXMLProjectWriter final : public IProjectWriter {
 public:
  bool WriteToFile(const TProjectPtr& project, const String& fileName, const TEncoding* encoding) override;
  bool WriteToStream(const TProjectPtr& project, TStream& stream, const TEncoding* encoding, bool flag) override;
};

// Reads a project file of version 1 to 7. Every import counts as modified. Made per load.
class TOVXMLProjectReader final : public IProjectReader {
 public:
  explicit TOVXMLProjectReader(TProjectFileVersion version) : FProjectVersion(version) {}

  bool GetIsModified() const override { return true; }
  TProjectFileVersion GetProjectVersion() const override { return FProjectVersion; }
  TProjectPtr LoadFromFile(const String& fileName) override;
  // Version 0 raises "Unknown project version", 8 and above "Cannot load QL8 project using
  // TOVXMLProjectReader"; a document that does not parse or holds no project "Invalid project file".
  TProjectPtr LoadFromStream(TStream& stream) override;
  const std::vector<TLoadWarning>& GetLoadWarnings() const override { return FWarnings; }

  // Gives the project the start target "Default" that runs "Main" and, on failure, "OnFailure";
  // an existing "Default" becomes "Default_". The flow-control actions are made by their stored
  // type ids; one that is not registered raises "class : <id> not registered".
  static std::shared_ptr<IQLProject> UpgradeTo8(const std::shared_ptr<IQLProject>& project);

 private:
  TProjectPtr Load(TStream& stream, const String& fileName);

  TProjectFileVersion FProjectVersion;
  std::vector<TLoadWarning> FWarnings;
};

// The document repairs of the import, on their own for tests and tools.
// The first-generation text fix-ups (only for a text that declares the first-generation
// namespace prefix "orvel").
String FirstGenerationTextFixUps(const String& text);
// The converted document, or nullptr when the old one has no action object.
std::shared_ptr<TXMLDocument> FirstGenerationConversion(TXMLDocument& document);
void RenameVariableScopes(TXMLDocument& document);
void ConvertGlobalScripts(TXMLDocument& document);

// The namespace URI that marks a first-generation file; empty (the default) accepts any URI.
void SetFirstGenerationSchemaURI(const String& uri);

// Registers what the legacy layout needs of the serialization registry. Once per process.
void RegisterLegacyProjectTypes();

}  // namespace ql
