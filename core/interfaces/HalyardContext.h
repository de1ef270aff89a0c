// The read-only build context of the CI server: the build with its project, version and change
// sets (their files, issues, branch, repository and user), the build's repositories, the build
// agent's properties and a list of variables, read from the XML file the CI server writes. Scripts
// see it as the global object "Halyard"; native code reaches it through HalyardContext().
//
// Every node is also an automation object (an IDispatch, reached with std::dynamic_pointer_cast)
// whose members scripts read by lower-case name; the tree is read-only to scripts.
//
// Thread-safety: the context is loaded once on the host's main thread before builds run;
// afterwards every thread only reads it, which is safe without a lock.
#pragma once

#include <memory>

#include "base/Text.h"

namespace ql {

class TXMLNode;

// The minor version of the context file's format; no node reads it yet.
enum class ContextMinorVersion { v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10 };

// Every LoadFromElement answers false and changes nothing for an empty element.

class IHalyardContextUser {
 public:
  virtual ~IHalyardContextUser() = default;
  virtual String GetName() const = 0;
  virtual String GetFullname() const = 0;
  virtual String GetFirstName() const = 0;
  virtual String GetSurname() const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextFile {
 public:
  virtual ~IHalyardContextFile() = default;
  // The kind of change, as a code and as text.
  virtual String GetAction() const = 0;
  virtual String GetActionName() const = 0;
  virtual String GetChangeSetID() const = 0;
  virtual double GetDate() const = 0;  // OLE date
  virtual String GetFilename() const = 0;
  virtual String GetRelativePath() const = 0;
  // The file's path relative to the repository.
  virtual String GetRelativePathToFile() const = 0;
  virtual String GetRepositoryPath() const = 0;
  virtual String GetVersion() const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextFiles {
 public:
  virtual ~IHalyardContextFiles() = default;
  virtual int GetCount() const = 0;
  // Zero-based; nullptr out of range.
  virtual std::shared_ptr<IHalyardContextFile> GetFiles(int index) const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextIssue {
 public:
  virtual ~IHalyardContextIssue() = default;
  virtual String GetName() const = 0;
  virtual String GetParams() const = 0;
  virtual String GetURL() const = 0;
  virtual String GetUserFullname() const = 0;
  virtual String GetUserName() const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextIssues {
 public:
  virtual ~IHalyardContextIssues() = default;
  virtual int GetCount() const = 0;
  virtual std::shared_ptr<IHalyardContextIssue> GetIssues(int index) const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextRepository {
 public:
  virtual ~IHalyardContextRepository() = default;
  virtual String GetName() const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextBranch {
 public:
  virtual ~IHalyardContextBranch() = default;
  virtual String GetBranchName() const = 0;
  virtual String GetDisplayName() const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextChangeSet {
 public:
  virtual ~IHalyardContextChangeSet() = default;
  virtual String GetComment() const = 0;
  virtual double GetCreated() const = 0;  // OLE date
  // The change set's id in the repository.
  virtual String GetRepoChangeSetID() const = 0;
  virtual bool GetTriggeredBuild() const = 0;
  virtual std::shared_ptr<IHalyardContextFiles> GetFiles() const = 0;
  virtual std::shared_ptr<IHalyardContextIssues> GetIssues() const = 0;
  virtual std::shared_ptr<IHalyardContextRepository> GetRepository() const = 0;
  virtual std::shared_ptr<IHalyardContextBranch> GetBranch() const = 0;
  virtual std::shared_ptr<IHalyardContextUser> GetUser() const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextChangeSets {
 public:
  virtual ~IHalyardContextChangeSets() = default;
  virtual int GetCount() const = 0;
  virtual std::shared_ptr<IHalyardContextChangeSet> GetChangeSets(int index) const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextProject {
 public:
  virtual ~IHalyardContextProject() = default;
  virtual String GetID() const = 0;
  virtual String GetName() const = 0;
  virtual String GetSlug() const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextVersionDotNet {
 public:
  virtual ~IHalyardContextVersionDotNet() = default;
  virtual void Init(int major, int minor, int build, int revision) = 0;
  virtual int GetMajor() const = 0;
  virtual int GetMinor() const = 0;
  virtual int GetBuild() const = 0;
  virtual int GetRevision() const = 0;
};

class IHalyardContextVersionWindows {
 public:
  virtual ~IHalyardContextVersionWindows() = default;
  virtual void Init(int major, int minor, int release, int build) = 0;
  virtual int GetMajor() const = 0;
  virtual int GetMinor() const = 0;
  virtual int GetRelease() const = 0;
  virtual int GetBuild() const = 0;
};

// The build's version text read two ways: a.b.c.d as major.minor.build.revision and as
// major.minor.release.build.
class IHalyardContextVersion {
 public:
  virtual ~IHalyardContextVersion() = default;
  virtual void SetVersionString(const String& version) = 0;
  virtual std::shared_ptr<IHalyardContextVersionDotNet> GetDotNet() const = 0;
  virtual std::shared_ptr<IHalyardContextVersionWindows> GetWindows() const = 0;
};

class IHalyardContextBuild {
 public:
  virtual ~IHalyardContextBuild() = default;
  virtual int GetBuildNumber() const = 0;
  virtual int GetElasped() const = 0;  // as the file gives it
  virtual bool GetHasNewChanges() const = 0;
  virtual int GetID() const = 0;
  virtual String GetPriority() const = 0;
  virtual double GetStartedAt() const = 0;  // OLE date
  virtual int GetTimeOnQueue() const = 0;   // as the file gives it
  virtual String GetStartedBy() const = 0;
  virtual String GetWorkspacePath() const = 0;
  virtual std::shared_ptr<IHalyardContextChangeSets> GetChangesSet() const = 0;
  virtual std::shared_ptr<IHalyardContextProject> GetProject() const = 0;
  virtual std::shared_ptr<IHalyardContextVersion> GetVersion() const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextBuildRepo {
 public:
  virtual ~IHalyardContextBuildRepo() = default;
  virtual String GetBranch() const = 0;
  virtual String GetBranchDisplayName() const = 0;
  virtual String GetRepoName() const = 0;
  virtual String GetRepoType() const = 0;
  virtual String GetURL() const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextBuildRepos {
 public:
  virtual ~IHalyardContextBuildRepos() = default;
  virtual int GetCount() const = 0;
  virtual std::shared_ptr<IHalyardContextBuildRepo> GetRepo(int index) const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextAgentProperty {
 public:
  virtual ~IHalyardContextAgentProperty() = default;
  virtual String GetPropertyName() const = 0;
  virtual String GetNamespace() const = 0;
  virtual String GetValue() const = 0;
  virtual bool GetIsUserSupplied() const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextAgentProperties {
 public:
  virtual ~IHalyardContextAgentProperties() = default;
  virtual int GetCount() const = 0;
  virtual std::shared_ptr<IHalyardContextAgentProperty> GetAgentProperty(int index) const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextVariable {
 public:
  virtual ~IHalyardContextVariable() = default;
  virtual String GetName() const = 0;
  virtual String GetValue() const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

class IHalyardContextVariables {
 public:
  virtual ~IHalyardContextVariables() = default;
  virtual int GetCount() const = 0;
  virtual std::shared_ptr<IHalyardContextVariable> GetVariable(int index) const = 0;
  // Matched without case; the last of equal names wins. nullptr when none matches.
  virtual std::shared_ptr<IHalyardContextVariable> GetVariableByName(const String& name) const = 0;
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};

// The root. Before any load every node exists, empty.
class IHalyardContext {
 public:
  virtual ~IHalyardContext() = default;
  // The message of the last failed version check; empty when none failed.
  virtual String GetErrors() const = 0;
  virtual std::shared_ptr<IHalyardContextBuild> GetBuild() const = 0;
  virtual std::shared_ptr<IHalyardContextBuildRepos> GetRepos() const = 0;
  virtual std::shared_ptr<IHalyardContextAgentProperties> GetAgentProperties() const = 0;
  // True once a context file was loaded whose version was accepted.
  virtual bool GetIsRunningUnderHalyard() const = 0;
  virtual std::shared_ptr<IHalyardContextVariables> GetVariables() const = 0;
  // The file's wish that the host load the context's variables into the build.
  virtual bool GetAutoLoadVariables() const = 0;
  // False, changing nothing, when the file does not exist, is not XML or has no root element
  // "context"; otherwise true, also when its version is refused (see GetErrors). Raises
  // EArgumentOutOfRangeException for a variable without a name and EConvertError for a date that
  // does not read (a missing or empty one is the zero date); what was loaded before stays.
  virtual bool LoadFromFile(const String& fileName) = 0;
  // Loads from a "context" element; false for an empty element or a refused version.
  virtual bool LoadFromElement(const TXMLNode& element) = 0;
};
using IHalyardContextPtr = std::shared_ptr<IHalyardContext>;

class IHalyardContextPrivate {
 public:
  virtual ~IHalyardContextPrivate() = default;
  virtual bool GetAutoLoadVariables() const = 0;
};

// The process-wide context, created empty on the first call. The classes behind it are in
// HalyardContextImpl.cpp, which defines these routines.
IHalyardContextPtr HalyardContext();

// A context file path the host may keep here; the core never reads it.
extern String GHalyardContextFile;

namespace HalyardContextUnit {
// Registers the context with the scripting service as the script global "Halyard".
void Register();
// Drops the process-wide context; the next HalyardContext() makes a new, empty one.
void ShutDown();
}  // namespace HalyardContextUnit

}  // namespace ql
