// The project information side file (".qlpInf"): watches, collapsed nodes, values that actions and
// property sets persist between builds, persistent variables and the last build's facts, with the
// read-once upgrade from the older ".qlv" and ".qld" files.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/Crypto.h"
#include "base/Text.h"

namespace ql {

class TStringList;
class IVariableNameSpace;
using IVariableNameSpacePtr = std::shared_ptr<IVariableNameSpace>;

// The side file's in-memory data. Keys (action ids, property-set names, value names, variable
// names) compare without ASCII case. Names that are no valid XML element name are written in an
// escaped form (_xHHHH_ per offending code unit) that Load reverses, so such a name never makes
// a save fail.
// Thread-safety: the data belongs to one thread; reading and writing the file take the file's
// cross-process mutex.
class TQLProjectInfo {
 public:
  TQLProjectInfo();
  explicit TQLProjectInfo(const String& projectFile);
  ~TQLProjectInfo();

  // The side file is the project file with the extension ".qlpInf"; empty for an empty name.
  void SetProjectFilename(const String& projectFile);
  const String& GetProjectInfoFilename() const { return FProjectInfoFilename; }

  // Raises Exception "Error loading project information file (<file>): <reason>" when the side
  // file does not parse. Without a side file, attemptToUpgrade reads the older ".qlv" and ".qld".
  void Load(bool attemptToUpgrade);
  // Raises Exception "Error saving project info file : <file>\r\n<message>" when writing fails.
  void Save();

  void GetWatchesList(TStringList& list) const;
  void SetWatchesList(const TStringList& list);
  void GetCollapsedNodeStates(TStringList& list) const;
  void SetCollapsedNodeStates(const TStringList& list);

  void ActionPersistValue(const String& actionID, const String& valueName, const String& value);
  String ActionRetrieveValue(const String& actionID, const String& valueName) const;
  void ActionClearPersistValues(const String& actionID);

  void PropertySetPersistValue(const String& setName, const String& valueName, const String& value);
  String PropertySetRetrieveValue(const String& setName, const String& valueName) const;
  void PropertySetClearValues(const String& setName);
  bool PropertySetSectionExists(const String& setName) const;
  void PropertySetGetNames(const String& setName, TStringList& list) const;

  String GetPersistentVariableValue(const String& name) const;
  void SetPersistentVariableValue(const String& name, const String& value);
  bool PersistentVariableExists(const String& name) const;
  void ClearPersistentVariables();

  void LoadPersistentVariables(TCryptoAlgorithm cryptoAlgorithm, const IVariableNameSpacePtr& nameSpace);
  void SavePersistentVariables(TCryptoAlgorithm cryptoAlgorithm, const IVariableNameSpacePtr& nameSpace);
  void UpdatePersistentVariables(TCryptoAlgorithm cryptoAlgorithm, const IVariableNameSpacePtr& nameSpace);

  // The build id is not kept.
  void ApplyProjectProperties(const String& author, const String& notes, double lastBuildStart, double lastBuildRun,
                              bool lastBuildState, const String& lastBuildID);

  const String& GetProjectAuthor() const { return FProjectAuthor; }
  const String& GetProjectNotes() const { return FProjectNotes; }
  double GetLastBuildStart() const { return FLastBuildStart; }
  double GetLastBuildRun() const { return FLastBuildRun; }
  bool GetLastBuildState() const { return FLastBuildState; }
  bool GetModified() const { return FModified; }

  // The element name a value or variable name is written under, and back.
  static String EncodeElementName(StringView name);
  static String DecodeElementName(StringView name);

 private:
  using TValues = std::vector<std::pair<String, String>>;  // name, value, in order
  struct TSection {
    String Key;
    TValues Values;
  };

  static void Persist(std::vector<TSection>& sections, const String& key, const String& name, const String& value);
  static const TSection* FindSection(const std::vector<TSection>& sections, StringView key);
  static String Retrieve(const std::vector<TSection>& sections, const String& key, const String& name);
  static void ClearSection(std::vector<TSection>& sections, const String& key);
  void StorePersistentVariables(TCryptoAlgorithm cryptoAlgorithm, const IVariableNameSpacePtr& nameSpace);
  void LoadLegacyVariables(const String& fileName);
  void LoadLegacyPersistedValues(const String& fileName);

  String FProjectInfoFilename;
  std::vector<String> FWatches;
  String FCollapsedNodes;
  std::vector<TSection> FActionPersist;
  std::vector<TSection> FPropertySets;
  TValues FPersistentVariables;
  bool FModified = false;
  double FLastBuildRun = 0;
  double FLastBuildStart = 0;
  bool FLastBuildState = false;
  String FProjectAuthor;
  String FProjectNotes;
};

}  // namespace ql
