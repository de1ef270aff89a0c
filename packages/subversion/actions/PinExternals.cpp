// The pin-externals action.
#include "packages/subversion/actions/PinExternals.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/Format.h"
#include "core/foundation/Files.h"
#include "core/foundation/Strings.h"
#include "core/foundation/XML.h"
#include "core/process/Spawn.h"
#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/actions/SubversionBase.h"
#include "packages/subversion/actions/SvnSecrets.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/ShellFolders.h"

namespace ql::svnpack {

namespace {

constexpr const Char* kScheme = u"(https*|file|svn|svn\\+ssh)://";
// An optional "name - " prefix at the start of the line. Extract never reads this group, so the
// prefix does not reach the rewritten line.
constexpr const Char* kRepoFolder = u"^((?<repoFolder>[^\\s]+)\\s+\\-\\s+)?";
// The property text propset reads, in the run's private folder.
constexpr const Char* kExternalsFile = u"/externals.tmp";

// Besides absolute URLs this takes the relative starts "../", "^/" and "/", the last of which also
// covers "//". These are the same forms IsRelativeExternalUrl recognises, so keep the two in step.
String AnyUrl() { return String(u"(?<url>(") + kScheme + u"|\\.\\./|\\^/|/)[^\\s]+)"; }
// Used by the forms that put the local path first; a relative URL in that position is not
// recognised.
String AbsoluteUrl() { return String(u"(?<url>") + kScheme + u"[^\\s]+)"; }

// Accepts plain digits only, so "HEAD" or "-5" gives -1, the mark for no revision. The limit of
// nine digits keeps the value within a 32-bit int: 999999999 fits, while a ten-digit number may
// not.
int RevisionOf(StringView text) {
  if (text.empty() || text.size() > 9) return -1;
  for (Char c : text)
    if (c < u'0' || c > u'9') return -1;
  return StrToIntDef(text, -1);
}

// A group that is missing from the form or took no part in the match yields an empty string, which
// RevisionOf turns into -1.
String GroupValue(const std::shared_ptr<IMatch>& match, StringView name) {
  std::shared_ptr<IGroup> group = match->Groups()->Item(name);
  return group && group->Success() ? group->Value() : String();
}

// A URL as scheme, authority (user and port included) and the path after it.
struct TUrlParts {
  // Path is held without its leading slash; JoinUrl puts the slashes back.
  String Scheme, Authority, Path;
};

TUrlParts SplitUrl(const String& url) {
  TUrlParts parts;
  const size_t scheme = url.find(u"://");
  if (scheme == String::npos) {
    parts.Path = url;
    return parts;
  }
  parts.Scheme = url.substr(0, scheme);
  const size_t slash = url.find(u'/', scheme + 3);
  parts.Authority = url.substr(scheme + 3, slash == String::npos ? String::npos : slash - scheme - 3);
  if (slash != String::npos) parts.Path = url.substr(slash + 1);
  return parts;
}

// base + "/" + rest, each "../" of rest taking one segment off base's path.
String JoinUrl(const String& base, String rest) {
  TUrlParts parts = SplitUrl(base);
  std::vector<String> segments;
  size_t start = 0;
  while (start < parts.Path.size()) {
    size_t cut = parts.Path.find(u'/', start);
    if (cut == String::npos) cut = parts.Path.size();
    // Empty segments are skipped, so a doubled or trailing slash in base does not use up a "../".
    if (cut > start) segments.push_back(parts.Path.substr(start, cut - start));
    start = cut + 1;
  }
  while (StartsStr(u"../", rest) || rest == u"..") {
    // Surplus "../" parts are consumed without effect once the path is used up, so the result
    // never climbs above the authority.
    if (!segments.empty()) segments.pop_back();
    // A bare ".." or "../" has nothing left after it; testing the size first keeps substr from
    // starting beyond the end of the two-character case.
    rest = rest.size() > 3 ? rest.substr(3) : String();
  }
  while (!rest.empty() && rest.back() == u'/') rest.pop_back();
  String result = parts.Scheme + u"://" + parts.Authority;
  for (const String& s : segments) result += u"/" + s;
  return rest.empty() ? result : result + u"/" + rest;
}

// Blank lines count as comments too, and testing for them first keeps text[0] valid.
bool IsComment(const String& line) {
  const String text = Trim(line);
  return text.empty() || text[0] == u'#';
}

}  // namespace

TExternalLineParser::TExternalLineParser() {
  const String revision = u"(?<revision>\\d+)";
  const String local = u"\\s+(?<localpath>.*)$";
  const String repo = kRepoFolder;
  const String forms[] = {
      repo + AnyUrl() + u"@" + revision + local,
      repo + u"-r\\s*" + revision + u"\\s+" + AnyUrl() + local,
      repo + AnyUrl() + local,
      repo + u"(?<localpath>.*)\\s+-r\\s*" + revision + u"\\s+" + AbsoluteUrl() + u"$",
      repo + u"(?<localpath>.*)\\s+" + AbsoluteUrl() + u"$",
  };
  for (const String& form : forms)
    FForms.push_back(RegEx::NewRegularExpression(form, RegExOptions{RegExOption::IgnoreCase}));
}

bool TExternalLineParser::Extract(const String& line, String& url, int& revision, String& localPath) const {
  if (IsComment(line)) return false;
  const String text = Trim(line);
  for (const auto& form : FForms) {
    std::shared_ptr<IMatch> match = form->Match(text);
    if (!match->Success()) continue;
    // The output arguments are first written here, after a match, so a line that fits no form
    // leaves the caller's values alone.
    url = GroupValue(match, u"url");
    const size_t bar = url.find(u'|');
    if (bar != String::npos) url[bar] = u':';
    revision = RevisionOf(GroupValue(match, u"revision"));
    localPath = Trim(GroupValue(match, u"localpath"));
    const size_t at = url.rfind(u'@');
    if (revision < 0 && at != String::npos && RevisionOf(StringView(url).substr(at + 1)) >= 0) {
      revision = RevisionOf(StringView(url).substr(at + 1));
      url.resize(at);
    }
    return true;
  }
  return false;
}

bool IsRelativeExternalUrl(const String& url) {
  return StartsStr(u"/", url) || StartsStr(u"^/", url) || StartsStr(u"../", url);
}

String ExpandRelativeExternalUrl(const String& folderUrl, const String& repositoryRoot, const String& relativeUrl) {
  if (StartsStr(u"^/", relativeUrl)) return JoinUrl(repositoryRoot, relativeUrl.substr(2));
  const TUrlParts folder = SplitUrl(folderUrl);
  if (StartsStr(u"//", relativeUrl)) {
    String rest = relativeUrl.substr(2);
    while (!rest.empty() && rest.back() == u'/') rest.pop_back();
    return folder.Scheme + u"://" + rest;
  }
  // Keeps the folder's scheme and authority but none of its path.
  if (StartsStr(u"/", relativeUrl)) return JoinUrl(folder.Scheme + u"://" + folder.Authority, relativeUrl.substr(1));
  if (StartsStr(u"../", relativeUrl)) return JoinUrl(folderUrl, relativeUrl);
  return relativeUrl;
}

bool ExternalsFromXML(const String& xml, std::vector<TSVNExternal>& targets) {
  targets.clear();
  TXMLDocument doc;
  if (Trim(xml).empty() || !doc.LoadXML(xml)) return false;
  for (const TXMLNode& node : doc.AsNode().SelectNodes(u"//target")) {
    TSVNExternal target;
    target.FolderPath = node.GetAttribute(u"path");
    const TXMLNode property = node.SelectSingleNode(u"property[@name=\"svn:externals\"]");
    // Targets without the property are skipped, so true with an empty list means a readable answer
    // without externals, which Execute treats as success.
    if (!property) continue;
    target.FolderProperty = property.Text();
    // Blank lines inside stay, the trailing ones go.
    ForEachLine(target.FolderProperty, [&](StringView line) { target.PropertiesText.emplace_back(line); });
    while (!target.PropertiesText.empty() && Trim(target.PropertiesText.back()).empty())
      target.PropertiesText.pop_back();
    targets.push_back(std::move(target));
  }
  return true;
}

String RevisionFromXML(const String& xml) {
  TXMLDocument doc;
  if (!doc.LoadXML(xml)) return String();
  // Reads the revision of the commit element, the last change to the item, rather than the one on
  // the entry element.
  const TXMLNode node = doc.AsNode().SelectSingleNode(u"/info/entry/commit[@revision]");
  return node ? node.GetAttribute(u"revision") : String();
}

void LocationFromXML(const String& xml, String& url, String& root) {
  // Cleared first, so an unreadable answer leaves both empty; PinTarget relies on that to detect
  // an unknown folder URL.
  url.clear();
  root.clear();
  TXMLDocument doc;
  if (!doc.LoadXML(xml)) return;
  if (TXMLNode node = doc.AsNode().SelectSingleNode(u"/info/entry/url")) url = node.Text();
  if (TXMLNode node = doc.AsNode().SelectSingleNode(u"/info/entry/repository/root")) root = node.Text();
}

QL_DEFINE_CLASS(TQLSubversionPinExternal, TQLMultiExecAction) {
  using T = TQLSubversionPinExternal;
  b.SerializeAs(u"action.svn.pinexternal");
  b.String(u"Source", &T::GetSource, &T::SetSource);
  b.String(u"WorkFolder", &T::GetWorkFolder, &T::SetWorkFolder);
  b.String(u"Username", &T::GetUsername, &T::SetUsername);
  // The only property of this class marked as encrypted; the user name is not.
  b.String(u"Password", &T::GetPassword, &T::SetPassword).Encrypted();
  b.Bool(u"LogProcessParameters", &T::GetLogProcessParameters, &T::SetLogProcessParameters).Default(false);
  b.String(u"ExtraCmdLineParamsAtStart", &T::GetExtraCmdLineParamsAtStart, &T::SetExtraCmdLineParamsAtStart);
  b.String(u"ExtraCmdLineParamsAtEnd", &T::GetExtraCmdLineParamsAtEnd, &T::SetExtraCmdLineParamsAtEnd);
}
QL_SVN_TYPE_INFO(TQLSubversionPinExternal, "Subversion Pin Externals")

TQLSubversionPinExternal::TQLSubversionPinExternal() = default;

// Broken has been logged by the time it is returned, while ExitCode is left for the caller to
// judge: Execute and SetTarget report it as a failure, PinTarget just keeps the line unpinned.
TQLSubversionPinExternal::TRun TQLSubversionPinExternal::RunCommand(const std::vector<String>& arguments,
                                                                    const String& startDir, String& output,
                                                                    int& exitCode) {
  output.clear();
  exitCode = 0;
  TFileStatus status;
  if (!startDir.empty() && !(CurrentFileSystem().Stat(ToUtf8(startDir), status) && status.IsDirectory())) {
    LogError(u"Error: The specified starting directory does not exist.");
    return TRun::Broken;
  }
  IQLSubversionOptionsPtr global = SubversionOptions();
  const String executable =
      TQLSubversionBaseAction::ResolveClient(global ? global->GetSubversionLocation() : String(), u"svn");
  if (executable.empty() || !(CurrentFileSystem().Stat(ToUtf8(executable), status) && status.IsRegular())) {
    LogError(u"Error executing " + (executable.empty() ? String(u"svn") : executable) + u" - file does not exist!");
    return TRun::Broken;
  }
  // Every value one argument; the password, when there is one, on standard input.
  String params;
  for (const String& argument : arguments) params += (params.empty() ? u"" : u" ") + ArgumentText(argument);
  // Declared outside the try block so that it outlives the process that reads from it.
  TPasswordFeed feed;
  try {
    IProcessPtr process = NewActionProcess();
    process->SetExecutable(executable);
    process->SetStartDir(startDir);
    process->SetParams(params);
    process->SetLogParams(MaskPassword(params));
    process->SetWaitForCompletion(FWaitForCompletion);
    process->SetHideWindow(FHideWindow);
    process->SetRedirectStdOut(true);
    process->SetRedirectStdErr(true);
    process->SetTerminateEvent(GetTerminateEvent());
    // The marker argument added by AddCredentials is what connects the password; a run without it
    // gets no input file.
    for (const String& argument : arguments)
      if (argument == kPasswordFromStdIn) {
        feed.Open(FPass);
        process->SetInputFile(feed.InputFile());
      }
    if (FLogProcessParameters) {
      if (!startDir.empty()) LogInfo(u"Starting Directory: " + startDir);
      LogInfo(u"Parameters: " + MaskPassword(params));
    }
    TStringList lines;
    exitCode = static_cast<int>(process->Execute(lines));
    for (int i = 0; i < lines.Count(); ++i) output += (i ? u"\n" : u"") + lines[i];
    // Without waiting there is no final exit state to check, so the run counts as Ok.
    if (!FWaitForCompletion) return TRun::Ok;
    String message;
    const bool clean = CheckProcessCleanExit(process, message) && CheckProcessNotKilled(process, message);
    if (!message.empty()) LogError(message);
    if (!clean) return TRun::Broken;
  } catch (const Exception& e) {
    LogError(e.Message());
    return TRun::Broken;
  }
  return exitCode == 0 ? TRun::Ok : TRun::ExitCode;
}

namespace {
// The credentials of a run: the user name and, with it, the password.
void AddCredentials(std::vector<String>& arguments, const String& user, const String& password) {
  // A password without a user name is ignored. Callers add the credentials before kEndOfOptions,
  // since anything after that is read as an operand.
  if (user.empty()) return;
  if (!password.empty()) arguments.push_back(kPasswordFromStdIn);
  arguments.push_back(u"--username");
  arguments.push_back(user);
}
}  // namespace

bool TQLSubversionPinExternal::PinTarget(TSVNExternal& target, const TExternalLineParser& parser,
                                         const String& startDir) {
  String folderUrl, root, output;
  bool located = false;
  int exitCode = 0;
  // Lines are edited in place. Those that cannot be pinned keep their text and are written back by
  // SetTarget along with the others.
  for (String& line : target.PropertiesText) {
    String url, localPath;
    int revision = -1;
    if (!parser.Extract(line, url, revision, localPath)) continue;  // comments and blank lines stay
    if (IsRelativeExternalUrl(url)) {
      if (!located) {
        std::vector<String> args{u"info", u"--xml", u"--non-interactive"};
        AddCredentials(args, FUser, FPass);
        args.push_back(kEndOfOptions);
        args.push_back(target.FolderPath);
        const TRun run = RunCommand(args, startDir, output, exitCode);
        if (run == TRun::Broken) return false;
        if (run == TRun::Ok) LocationFromXML(output, folderUrl, root);
        // Set even when the client returned an error, so the folder is asked about at most once
        // per target however many relative lines it has.
        located = true;
      }
      if (folderUrl.empty()) {
        LogWarning(Format(u"The URL of %s is not known: \"%s\" is kept as it is", target.FolderPath, line));
        continue;
      }
      // From here on the URL is absolute, so externals reached from different folders share one
      // entry in FRevisions, and the rewritten line carries the absolute URL.
      url = ExpandRelativeExternalUrl(folderUrl, root, url);
    }
    if (revision < 0) {
      auto known = FRevisions.find(url);
      if (known != FRevisions.end()) {
        revision = known->second;
      } else {
        std::vector<String> args{u"info", u"--xml", u"--non-interactive"};
        AddCredentials(args, FUser, FPass);
        args.push_back(kEndOfOptions);
        args.push_back(url);
        const TRun run = RunCommand(args, startDir, output, exitCode);
        if (run == TRun::Broken) return false;
        revision = run == TRun::Ok ? RevisionOf(RevisionFromXML(output)) : -1;
        // A failed lookup is stored as -1 too, so the same URL is not queried again in this run.
        FRevisions[url] = revision;
      }
    }
    if (revision < 0) {
      LogWarning(Format(u"No revision found for %s: \"%s\" is kept as it is", url, line));
      continue;
    }
    line = Format(u"-r%d %s %s", revision, url, localPath);
    // Feeds only the summary that Execute logs; the property itself is written from
    // PropertiesText.
    target.Properties.push_back({revision, url, localPath});
  }
  return true;
}

bool TQLSubversionPinExternal::SetTarget(const TSVNExternal& target, const String& folder, const String& startDir) {
  const String file = folder + kExternalsFile;
  std::string bytes;
  for (const String& line : target.PropertiesText) bytes += ToUtf8(line) + "\n";
  try {
    // Every target reuses this one file, which works because each propset has finished before the
    // next target is written.
    CurrentFileSystem().ReplaceFile(ToUtf8(file), bytes);
  } catch (const Exception& e) {
    LogError(e.Message());
    return false;
  }
  // Passing the value through a file keeps the multi-line text off the command line.
  std::vector<String> args{u"propset", u"-F", file};
  AddCredentials(args, FUser, FPass);
  for (const String& operand : {String(kEndOfOptions), String(u"svn:externals"), target.FolderPath})
    args.push_back(operand);
  String output;
  int exitCode = 0;
  const TRun run = RunCommand(args, startDir, output, exitCode);
  // A Broken run has already been logged by RunCommand, so only an error code is reported here.
  if (run == TRun::ExitCode) {
    if (!output.empty()) LogError(output);
    LogError(Format(u"Subversion propset failed with return code %d", exitCode));
  }
  return run == TRun::Ok;
}

bool TQLSubversionPinExternal::Execute() {
  TQLMultiExecAction::Execute();
  String startDir, source;
  if (!TryExpandExpression(u"WorkFolder", FWorkFolder, startDir, false)) return false;
  if (!TryExpandExpression(u"password", FPassword, FPass, false)) return false;
  if (!TryExpandExpression(u"username", FUsername, FUser, false)) return false;
  if (!TryExpandExpression(u"Source", FSource, source, false)) return false;
  // Trimmed before AddCredentials tests for empty values, so a name or password of blanks counts
  // as none.
  FPass = Trim(FPass);
  FUser = Trim(FUser);
  // Revisions from an earlier run may be out of date, because the repository can have moved on.
  FRevisions.clear();
  LogInfo(Format(u"Getting [%s] externals...", source));

  // Depth "immediates" covers the source and its direct children; externals set deeper down are
  // not read.
  std::vector<String> args{u"propget", u"--xml", u"--non-interactive", u"--depth=immediates"};
  AddCredentials(args, FUser, FPass);
  args.push_back(kEndOfOptions);
  args.push_back(u"svn:externals");
  // With no source given, the client works on its current directory.
  if (!source.empty()) args.push_back(source);
  String output;
  int exitCode = 0;
  const TRun run = RunCommand(args, startDir, output, exitCode);
  if (run == TRun::ExitCode) {
    if (!output.empty()) LogError(output);
    LogError(Format(u"Subversion propget failed with return code %d", exitCode));
  }
  if (run != TRun::Ok) return false;

  LogInfo(u"Extracting externals and folders from xml...");
  std::vector<TSVNExternal> targets;
  if (!ExternalsFromXML(output, targets)) {
    LogError(u"Failed to load externals output as XML: " + output);
    return false;
  }
  if (targets.empty()) {
    LogWarning(Format(u"No svn:externals found on [%s]", source));
    return true;
  }
  LogInfo(Format(u"Retrieving [%s] externals revisions...", source));
  const TExternalLineParser parser;
  // All targets are pinned before the first propset, so a run that breaks during the lookups
  // leaves every property as it was.
  for (TSVNExternal& target : targets)
    if (!PinTarget(target, parser, startDir)) return false;
  LogInfo(u"Externals and revisions found:");
  for (const TSVNExternal& target : targets)
    for (const TSVNExternalPropertyEntry& e : target.Properties)
      LogInfo(Format(u"-r%d %s %s", e.revision, e.repository, e.folder));

  // A private folder in the build's temporary folder, gone with the build however it ends.
  String folder = TBuildTempFolder::MakeFolder(u"QLEXTMP");
  if (folder.empty()) {
    LogError(u"Unable to create the folder " + TBuildTempFolder::Path() + u"QLEXTMP");
    return false;
  }
  // Drops the trailing separator, because kExternalsFile begins with a slash of its own.
  folder.pop_back();
  LogInfo(u"Adding externals back with revisions...");
  // The first failure stops further propsets, but targets already set keep their new value, and
  // the folder is still removed below.
  bool result = true;
  for (const TSVNExternal& target : targets)
    if (result) result = SetTarget(target, folder, startDir);
  // The build's own folder takes whatever cannot be removed now at its end.
  CurrentFileSystem().RemoveTree(ToUtf8(folder));
  return result;
}

}  // namespace ql::svnpack
