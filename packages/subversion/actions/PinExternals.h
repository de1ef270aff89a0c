// "Subversion Pin Externals": the externals of a working copy fixed to explicit revisions. The
// action reads "svn:externals", finds each external's revision (the one its line names, else the
// last-changed revision the repository reports for its URL), rewrites each line in the
// operative-revision form "-r<rev> <URL> <path>" and sets the property again, running the client
// several times within one action.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/actions/ExecuteBaseAction.h"
#include "core/foundation/RegularExpression.h"

namespace ql::svnpack {

struct TSVNExternalPropertyEntry {
  int revision = -1;  // -1: none found
  String repository;  // the URL
  String folder;      // the local path
};

// One target that carries the property.
struct TSVNExternal {
  String FolderPath;
  String FolderProperty;
  std::vector<String> PropertiesText;  // one line each
  std::vector<TSVNExternalPropertyEntry> Properties;
};

// The five line forms of an external, tried in order. Thread-safety: one thread at a time.
class TExternalLineParser {
 public:
  TExternalLineParser();
  // Splits an external line; false, and nothing changed, for a line of no known form (a comment,
  // a blank line). url receives the URL, revision -1 when the line names none.
  bool Extract(const String& line, String& url, int& revision, String& localPath) const;

 private:
  std::vector<std::shared_ptr<IRegularExpression>> FForms;
};

// The absolute form of a relative external URL ("^/", "//", "/", "../") of the folder at
// folderUrl in the repository at repositoryRoot; any other text is returned unchanged.
String ExpandRelativeExternalUrl(const String& folderUrl, const String& repositoryRoot, const String& relativeUrl);
// Whether the URL is one of the relative forms.
bool IsRelativeExternalUrl(const String& url);
// The targets of a "propget --xml" answer; false when it is no XML.
bool ExternalsFromXML(const String& xml, std::vector<TSVNExternal>& targets);
// The last-changed revision of an "info --xml" answer; empty when there is none.
String RevisionFromXML(const String& xml);
// The URL and repository root of an "info --xml" answer.
void LocationFromXML(const String& xml, String& url, String& root);

class TQLSubversionPinExternal final : public TQLMultiExecAction {
  QL_ACTION_CLASS(TQLSubversionPinExternal)

 public:
  TQLSubversionPinExternal();

  String GetSource() const { return FSource; }
  void SetSource(const String& value) { FSource = value; }
  String GetWorkFolder() const { return FWorkFolder; }
  void SetWorkFolder(const String& value) { FWorkFolder = value; }
  String GetUsername() const { return FUsername; }
  void SetUsername(const String& value) { FUsername = value; }
  String GetPassword() const { return FPassword; }
  void SetPassword(const String& value) { FPassword = value; }
  bool GetLogProcessParameters() const { return FLogProcessParameters; }
  void SetLogProcessParameters(bool value) { FLogProcessParameters = value; }
  String GetExtraCmdLineParamsAtStart() const { return FExtraCmdLineParamsAtStart; }
  void SetExtraCmdLineParamsAtStart(const String& value) { FExtraCmdLineParamsAtStart = value; }
  String GetExtraCmdLineParamsAtEnd() const { return FExtraCmdLineParamsAtEnd; }
  void SetExtraCmdLineParamsAtEnd(const String& value) { FExtraCmdLineParamsAtEnd = value; }

  bool FWaitForCompletion = true;
  bool FHideWindow = true;

 protected:
  bool Execute() override;

 private:
  enum class TRun { Ok, ExitCode, Broken };
  // Runs the client once; Broken (reported here) when it did not end cleanly.
  TRun RunCommand(const std::vector<String>& arguments, const String& startDir, String& output, int& exitCode);
  // Pins one target's lines; false when a run broke.
  bool PinTarget(TSVNExternal& target, const TExternalLineParser& parser, const String& startDir);
  bool SetTarget(const TSVNExternal& target, const String& folder, const String& startDir);

  String FSource;
  String FWorkFolder;
  String FUsername;
  String FPassword;
  bool FLogProcessParameters = false;
  String FExtraCmdLineParamsAtStart;
  String FExtraCmdLineParamsAtEnd;
  // Per run: the expanded credentials and the revisions already asked for.
  String FUser;
  String FPass;
  std::map<String, int> FRevisions;
};

}  // namespace ql::svnpack
