// The application instance and the life of its project and log archive.
#include "core/startup/Application.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <thread>

#include "core/interfaces/MessageChannel.h"
#include "core/appservices/ioc/IoC.h"
#include "core/messaging/Channel.h"
#include "core/foundation/FileMutex.h"
#include "core/foundation/Files.h"
#include "core/foundation/Path.h"
#include "core/foundation/SecretValues.h"
#include "core/foundation/SystemUtils.h"
#include "core/foundation/Utils.h"
#include "core/logging/ArchiveDB.h"
#include "core/logging/Export.h"
#include "core/logging/Utils.h"
#include "core/project/ProjectFactories.h"
#include "core/serialization/Common.h"
#include "core/variables/AntiRecursion.h"
#include "core/variables/GlobalNamespaceManager.h"
#include "core/variables/expressions/Expander.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// ---- file names

size_t LastDelimiter(const String& path) { return path.find_last_of(u"/\\"); }

// Both "/" and "\" count as delimiters, on whatever platform the path was written. A path without
// either is returned whole.
String FileNamePart(const String& path) {
  const size_t sep = LastDelimiter(path);
  return sep == String::npos ? path : path.substr(sep + 1);
}

// The folder without its trailing delimiter; empty for a bare name.
String FolderPart(const String& path) {
  const size_t sep = LastDelimiter(path);
  return sep == String::npos ? String() : path.substr(0, sep);
}

// The search runs on the file name alone, so a dot in a folder does not count: "/v1.2/build" has
// no extension. The result keeps its dot, as in ".qlp8".
String ExtensionPart(const String& path) {
  const String name = FileNamePart(path);
  const size_t dot = name.find_last_of(u'.');
  return dot == String::npos ? String() : name.substr(dot);
}

// Cuts the old extension off by length and appends the new one, which must bring its own dot:
// "/p/app.qlp8" has 11 characters, 5 of them extension, so "/p/app" stays and ".qll8" gives
// "/p/app.qll8". An empty ext just strips.
String ChangeExtension(const String& path, StringView ext) {
  const String ownExt = ExtensionPart(path);
  return path.substr(0, path.size() - ownExt.size()) + String(ext);
}

// A folder of that name does not count as a file, and an empty path is refused before the file
// system is asked.
bool FileExistsOnDisk(const String& path) {
  TFileStatus status;
  return !path.empty() && CurrentFileSystem().Stat(ToUtf8(path), status) && status.IsRegular();
}

bool DirectoryExistsOnDisk(const String& path) {
  TFileStatus status;
  return !path.empty() && CurrentFileSystem().Stat(ToUtf8(path), status) && status.IsDirectory();
}

// Counts a refusal for lack of permission and nothing else: access on a missing file fails with
// ENOENT, so a file still to be created is not reported as read-only.
bool FileIsReadOnly(const String& path) { return access(ToUtf8(path).c_str(), W_OK) != 0 && errno == EACCES; }

void DeleteFileIfThere(const String& path) {
  if (!path.empty()) CurrentFileSystem().RemoveFile(ToUtf8(path));
}

// Every missing level of the folder; false when one cannot be made.
bool ForceFolders(const String& folder) {
  // An empty name answers false and an existing folder true, both without touching the disk. This
  // is also where the recursion ends.
  if (folder.empty() || DirectoryExistsOnDisk(folder)) return !folder.empty();
  const String parent = FolderPart(folder);
  // Parents are made first because one MakeDirectory call adds one level: for "/a/b/c" with just
  // "/a" present, "/a/b" is made by the inner call and "/a/b/c" after it.
  if (!parent.empty() && parent != folder && !DirectoryExistsOnDisk(parent) && !ForceFolders(parent)) return false;
  try {
    CurrentFileSystem().MakeDirectory(ToUtf8(folder));
  } catch (const std::exception&) {
    // Another process may have made the folder between the check and the call, so what counts is
    // whether it is there now.
    return DirectoryExistsOnDisk(folder);
  }
  return true;
}

// A dependency holds its target's id; one written with the target's name instead finds no target
// when the build runs. Said at load, with the id to write.
void WarnDependenciesByName(const IQLProjectPtr& project, std::vector<TLoadWarning>& warnings) {
  const ITargetCollectionPtr targets = project->GetActionLists();
  if (!targets) return;
  for (int i = 0; i < targets->GetCount(); ++i) {
    const ITargetPtr target = targets->GetListByIndex(i);
    const ITargetDependenciesPtr dependencies = target ? target->GetDependencies() : nullptr;
    if (!dependencies) continue;
    for (const ITargetDependencyPtr& dependency : dependencies->GetItems()) {
      const String id = dependency->GetTargetID();
      // An id that finds its target is correct and needs no warning, even if some other target
      // carries that text as its name.
      if (id.empty() || targets->GetListByTargetID(id)) continue;
      // Say target Deploy depends on "Compile" and target Compile has id T2: the id lookup fails,
      // this one succeeds, and the warning suggests targetid = T2. Text that matches neither an id
      // nor a name is passed over here.
      const ITargetPtr named = targets->GetListByName(id);
      if (!named) continue;
      String text = u"Target [" + target->GetListName() + u"] depends on \"" + id +
                    u"\" by name: a dependency names its target by id, targetid = " + named->GetTargetID();
      // A target without a targetid line gets a new id at every load: the one suggested holds
      // only once the target's own block names it too.
      if (!named->GetTargetIDPlace().Known())
        text += u"; the target has no targetid line of its own, so write that line into target [" + id + u"] too";
      warnings.push_back({std::move(text), dependency->GetTargetIDPlace(), TLoadWarningKind::DependencyByName, id});
    }
  }
}

// Looks up the effective user in the password database, then falls back on USER; empty when
// neither gives a name. The text is copied at once because getpwuid may reuse its storage on the
// next call. GetLogFileName uses the result as a key in the log configuration.
String CurrentUserName() {
  if (const struct passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return FromUtf8(pw->pw_name);
  const char* user = getenv("USER");
  return user ? FromUtf8(user) : String();
}

// ---- readers and writers

// The text format is the one this build reads and writes; the other formats join here.
template <class I>
std::shared_ptr<I> ResolveIfRegistered() {
  // Lets a subsystem be optional: a type that was never registered and one whose resolution fails
  // both give null, and callers must test for it. Exceptions of other kinds still pass through.
  if (!TCoreIoC::IsRegistered<I>()) return nullptr;
  try {
    return TCoreIoC::Resolve<I>();
  } catch (const EIoCResolutionException&) {
    return nullptr;
  }
}

IMessageChannelPtr NewMessageChannel() {
  IMessageChannelPtr channel = ResolveIfRegistered<IMessageChannel>();
  // The caller gets a channel in either case, so MakeStandAlone can enable it without a test.
  return channel ? channel : std::make_shared<TOrvelMessageChannel>();
}

// Holds a project file's mutex for a scope.
class TProjectFileLock {
 public:
  // Acquires in the constructor and releases in the destructor, so the mutex is given back when a
  // read throws. Keep the scope to the file access itself, as LoadProject does with its two
  // separate blocks.
  explicit TProjectFileLock(const String& fileName) { FMutex.Acquire(fileName); }
  ~TProjectFileLock() { FMutex.Release(); }

 private:
  TFileMutex FMutex;
};

}  // namespace

// ---- creation

TQLApplication::TQLApplication(bool useLogFile, TLogArchiveFactory archiveFactory)
    : FArchiveFactory(std::move(archiveFactory)), FUseLogFile(useLogFile) {
  FInstanceID = NewGUIDString();
}

TQLApplication::~TQLApplication() {
  try {
    // CloseProject also removes the temporary log, so it has to run while FLogFile is still held.
    CloseProject();
  } catch (...) {
    // A failing close must not stop the instance going.
  }
  FLogReceiver.reset();
  FLogFile.reset();
  // CloseProject ends by dropping both namespaces, so these two find something just when it threw
  // before getting that far. Then they are still cut off from the channels released below.
  if (FEnvironmentVariables) FEnvironmentVariables->SetMessageChannel(nullptr);
  if (FApplicationVariables) FApplicationVariables->SetMessageChannel(nullptr);
  FActionMessageChannel.reset();
  FVariableMessageChannel.reset();
}

IQLApplicationInstancePtr NewApplicationInstance(bool useLogFile) {
  auto instance = std::make_shared<TQLApplication>(useLogFile);
  instance->HookLogReceiver();  // the constructor cannot hand the receiver the instance itself
  return instance;
}

void TQLApplication::HookLogReceiver() {
  // The lock gives null while no shared_ptr owns the instance, as during construction, and then
  // nothing is hooked. FUseLogFile must already be true too, which is why callers set it before
  // they attach an archive.
  auto self = std::dynamic_pointer_cast<IQLApplicationInstance>(weak_from_this().lock());
  if (FLogReceiver && self && FUseLogFile) FLogReceiver->SetApplicationInstance(self);
}

// ---- stand-alone and included

void TQLApplication::SetParentApplication(const IQLApplicationInstancePtr& parent, bool hookNamespace) {
  FParentAppInstance = parent;
  if (parent)
    MakeIncluded(parent, parent->GetVariableNameSpace(), hookNamespace);
  else
    MakeStandAlone(true);
}

void TQLApplication::MakeStandAlone(bool useLogFile) {
  FUseLogFile = useLogFile;
  // A stand-alone instance has channels of its own: a registered kind, else the core's.
  if (!FOwnActionMessageChannel) {
    FActionMessageChannel = NewMessageChannel();
    FActionMessageChannel->SetEnabled(true);
    FOwnActionMessageChannel = true;
  }
  if (!FOwnVariableMessageChannel) {
    FVariableMessageChannel = NewMessageChannel();
    FVariableMessageChannel->SetEnabled(true);
    FOwnVariableMessageChannel = true;
  }
  if (FProject && FVariableMessageChannel) FVariableMessageChannel->SetOwnerID(FProject->GetProjectID());
  // Runs after the channels are settled, since it hands FVariableMessageChannel to each namespace
  // it builds.
  SetupVariableNameSpaces(nullptr);
  if (FUseLogFile) AttachLogArchive();
}

void TQLApplication::AttachLogArchive() {
  // The log subsystem registers the archive; without it the instance keeps no log.
  FLogFile = FArchiveFactory ? FArchiveFactory() : ResolveIfRegistered<IQLLogArchive>();
  // Without an archive the flag goes off as well, so later steps that test FUseLogFile skip their
  // log work instead of failing.
  if (!FLogFile) {
    FUseLogFile = false;
    return;
  }
  FLogReceiver = ResolveIfRegistered<IQLLogReceiver>();
  // The receiver is given the archive before it is hooked to the instance, so it has somewhere to
  // write once it knows its application.
  if (FLogReceiver) FLogReceiver->SetArchive(FLogFile);
  HookLogReceiver();
  FBuildHistory = ResolveIfRegistered<IQLBuildHistoryCollection>();
  if (FBuildHistory) FBuildHistory->SetLogArchive(FLogFile);
}

void TQLApplication::MakeIncluded(const IQLApplicationInstancePtr& parent, const IVariableNameSpacePtr& nameSpace,
                                  bool hookNamespace) {
  if (!parent) AssertionFailed("Assertion failure", "Orvel.Core.Application", __LINE__);
  FLogReceiver = parent->GetLogReceiver();
  // Marks both channels as borrowed, so a later MakeStandAlone creates new ones instead of going
  // on with the parent's.
  FOwnActionMessageChannel = false;
  FOwnVariableMessageChannel = false;
  FActionMessageChannel = parent->GetActionMessageChannel();
  // Changes of an included project's variables reach the parent's variable channel directly until
  // the channel proxy of the message subsystem takes this place.
  FVariableMessageChannel = parent->GetVariableMessageChannel();
  // With hookNamespace the environment variables come from the parent's namespace; without it they
  // are a clone. The application variables are cloned in both cases, so QLPROJECT and its kin can
  // differ between parent and included project.
  SetupVariableNameSpaces(hookNamespace ? nameSpace : nullptr);
  FBuildHistory.reset();
}

// Builds the chain in which the project's variables have the application's as parent, and those
// have the environment's. Both outer namespaces are made anew on each call, so pointers to the
// earlier ones must not be kept across it.
void TQLApplication::SetupVariableNameSpaces(const IVariableNameSpacePtr& parentNamespace) {
  FEnvironmentVariables.reset();
  FApplicationVariables.reset();
  IGlobalVariableNameSpaceManagerPtr manager = TCoreGlobalVariableNamespaceManager::Service();
  if (parentNamespace)
    FEnvironmentVariables = parentNamespace->ResolveNamespace(vtEnvironment);
  else
    FEnvironmentVariables = manager->GetEnvironmentVariableNamespace()->ThreadSafeClone();
  if (FEnvironmentVariables) FEnvironmentVariables->SetMessageChannel(FVariableMessageChannel);
  FApplicationVariables = manager->GetSystemVariableNamespace()->ThreadSafeClone();
  FApplicationVariables->SetMessageChannel(FVariableMessageChannel);
  FApplicationVariables->SetParentNamespace(FEnvironmentVariables);
  // FProject must be assigned before this method runs, or the project's variables stay outside the
  // chain. NewProject and LoadProject both set it before they call SetParentApplication.
  if (FProject) {
    IVariableNameSpacePtr projectVariables = FProject->GetVariables();
    projectVariables->SetParentNamespace(FApplicationVariables);
    projectVariables->SetMessageChannel(FApplicationVariables->GetMessageChannel());
    projectVariables->SetProject(std::dynamic_pointer_cast<ISerializable>(FProject));
    // The application variables are fresh clones, so the values derived from the project's path
    // have to be written into them again.
    SetProjectApplicationVars(FFileName);
  }
}

// Splits the project path into the variables a build can read. For "/home/app/main.qlp8" the
// folder is "/home/app", the file name "main.qlp8", the bare name "main" and the extension
// ".qlp8".
void TQLApplication::SetProjectApplicationVars(const String& fileName) {
  const String name = FileNamePart(fileName);
  const String ext = ExtensionPart(fileName);
  String bare = name;
  if (!ext.empty())
    if (const size_t at = bare.find(ext); at != String::npos) bare.erase(at, ext.size());
  SetApplicationVariable(u"QLPROJECTDIR", FolderPart(fileName));
  SetApplicationVariable(u"QLPROJECT", fileName);
  SetApplicationVariable(u"QLPROJECTFILENAME", name);
  SetApplicationVariable(u"QLPROJECTFILE", bare);
  SetApplicationVariable(u"QLPROJECTEXT", ext);
}

void TQLApplication::SetApplicationVariable(const String& name, const String& value) {
  if (!FApplicationVariables) return;
  // Sets variables that exist and adds none: a name the system namespace lacks is passed over. The
  // default is set along with the value so that a reset to defaults does not bring back the path
  // of an earlier project.
  if (IVariablePtr v = FApplicationVariables->GetVariable(name)) {
    v->SetDefaultValue(value);
    v->SetAsVariant(Variant(value));
  }
}

String TQLApplication::GetVariableDefaultValue(const String& name) const {
  IVariablePtr v = FApplicationVariables ? FApplicationVariables->GetVariable(name) : nullptr;
  return v ? v->GetDefaultValue() : String();
}

// ---- small operations

IVariableNameSpacePtr TQLApplication::GetVariableNameSpace() const {
  // The project's namespace leads on to the other two through its parents, so it is preferred. The
  // result is null once CloseProject has dropped the project and the application variables.
  return FProject ? FProject->GetVariables() : FApplicationVariables;
}

bool TQLApplication::GetModified() const { return FProject && FProject->GetModified(); }

void TQLApplication::SetModified(bool value) {
  if (FProject) FProject->SetModified(value);
}

// Derives the format generation from the extension, ignoring case. ".qlp" and ".qlz" give 1,
// ".qlp2" to ".qlp7" and their ".qlz" forms give their digit, and the rest, an empty name
// included, gives 8.
int TQLApplication::GetProjectFileVersion() const {
  const String ext = LowerCase(ExtensionPart(FFileName));
  if (ext == u".qlp" || ext == u".qlz") return 1;
  for (Char generation = u'2'; generation <= u'7'; ++generation)
    if (ext == String(u".qlp") + generation || ext == String(u".qlz") + generation) return generation - u'0';
  return 8;
}

TVariableExpanderFunc TQLApplication::ExpandExpressionFunc() {
  return TExpressionExpander::ExpanderFor(std::dynamic_pointer_cast<ISerializable>(FProject));
}

String TQLApplication::ExpandExpression(const String& value, bool raiseExceptions) {
  return TExpressionExpander::ExpandExpression(std::dynamic_pointer_cast<ISerializable>(FProject),
                                               GetVariableNameSpace(), value, raiseExceptions);
}

void TQLApplication::ResetVariables() {
  IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  // Needs a namespace, so call it while a project or the application variables exist, not after
  // CloseProject.
  nameSpace->ResetVariables(ExpandExpressionFunc(), std::make_shared<TVariableAntiRecursion>(), false,
                            TVariableScopes(), false);
  if (FProject) {
    // Persistent values are loaded after the reset, which would otherwise overwrite them.
    FProject->ProjectInfoLoadPersistentVariables(FProject->GetVariables());
    FProject->ResetProjectObjects();
    FProject->ResetLocalVariables();
  }
}

void TQLApplication::ResetNonProxyVariables() {
  IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  // Differs from ResetVariables in passing the environment scope to the reset and in leaving the
  // project's local variables as they are.
  nameSpace->ResetNonProxyVariables(ExpandExpressionFunc(), std::make_shared<TVariableAntiRecursion>(), true,
                                    TVariableScopes{vtEnvironment}, false);
  if (FProject) {
    FProject->ProjectInfoLoadPersistentVariables(FProject->GetVariables());
    FProject->ResetProjectObjects();
  }
}

// ---- the project

void TQLApplication::NewProject() {
  FProjectLoaded = false;
  // The project is in place before the parent is set, so that SetupVariableNameSpaces can link its
  // variables into the new chain.
  FProject = TCoreIoC::Resolve<IQLProject>();
  SetParentApplication(nullptr, false);
  FFileName.clear();
  FProject->SetFileName(String());
  for (const Char* name : {u"QLPROJECT", u"QLPROJECTDIR", u"QLPROJECTEXT"}) SetApplicationVariable(name, String());
  FProjectIsReadOnly = false;
  FLogIsReadOnly = false;
  FWatchList.clear();
  if (FUseLogFile && FLogFile) {
    // The temporary file goes first, while its name is still known: opening a new one overwrites
    // FTmpFile.
    DeleteTemporaryLogFile();
    if (FLogFile->GetIsOpen()) FLogFile->Close();
    AttachLogArchive();
    if (FLogFile) OpenNewTemporaryLogFile();
  }
  // Comes last, so that nothing the setup above did to the project counts as a user's change.
  FProject->SetModified(false);
}

bool TQLApplication::LoadProject(const String& fileName, TProjectLogMode logMode,
                                 const IQLApplicationInstancePtr& parent, bool hookNamespace,
                                 const TDBProgressCallback& progress) {
  if (!FileExistsOnDisk(fileName)) throw Exception(u"File : " + fileName + u" - does not exist!");
  // Noted for later use and no obstacle here: a project that cannot be written still loads.
  FProjectIsReadOnly = FileIsReadOnly(fileName);
  FLoadErrorMessage.clear();
  FLoadWarnings.clear();
  FUseTemporaryLogFile = logMode == UseTemp;
  try {
    IProjectReaderPtr reader = TProjectReaderFactory::CreateReader(fileName);
    TProjectPtr loaded;
    {
      // Held for the reading alone and released before the project is linked to its namespaces and
      // log.
      TProjectFileLock lock(fileName);
      loaded = reader->LoadFromFile(fileName);
    }
    IQLProjectPtr project = std::dynamic_pointer_cast<IQLProject>(loaded);
    // The factory chooses a reader by file, and what it loads may be some other kind of object;
    // the cast sorts that out.
    if (!project) throw Exception(u"Not a project file : " + fileName);
    // The reader's warnings replace the list, and the dependency check then appends to it. The
    // other way round its warnings would be lost.
    FLoadWarnings = reader->GetLoadWarnings();
    WarnDependenciesByName(project, FLoadWarnings);
    // Assigned once reading and casting have succeeded, so an unreadable file leaves the earlier
    // project in FProject.
    FProject = project;
    FProject->SetModified(reader->GetIsModified());
    FFileVersion = reader->GetProjectVersion();
    FProject->SetFileName(fileName);
    if (IProjectDebuggingInfo* debugging = FProject->ProjectDebuggingInfo())
      debugging->SetProjectFilename(FProject->GetFileName());
    // Has to be set before SetParentApplication, which derives the QLPROJECT variables from
    // FFileName.
    FFileName = fileName;
    SetParentApplication(parent, hookNamespace);
    FProjectLoaded = true;
  } catch (const EQLProjectLoadException&) {
    // Already in the form callers expect, so it goes on unchanged; the last handler would wrap it
    // again and keep just its text.
    throw;
  } catch (const EProjectParseError& e) {
    FProjectLoaded = false;
    // Carries the file name and the separate parse errors along, so that a caller can show each of
    // them and not just one message.
    throw EQLProjectLoadException(FromUtf8(e.what()), fileName, e.Errors());
  } catch (const std::exception& e) {
    FProjectLoaded = false;
    throw EQLProjectLoadException(FromUtf8(e.what()));
  }

  // An archive that cannot be opened leaves the project loaded: the rest of the load still runs,
  // so that the project can be built without its log, and the failure is raised at the end.
  std::exception_ptr logFailure;
  if (FDisableSaveLogtoArchive || logMode == DontLoad) {
    FUseLogFile = false;
  } else if (FUseLogFile && FLogFile) {
    try {
      // A project of an earlier format gets a temporary log although the caller did not ask for
      // one; SaveProject can turn that into a lasting archive later.
      if (FFileVersion != cCurrentProjectFileVersion || logMode == UseTemp) {
        OpenNewTemporaryLogFile();
      } else {
        // Not expanded: the name comes from the project's path, which may hold "%".
        // Another project whose name leads to the same archive does not share it.
        const String name = ProjectLogFileName(SanitiseLogFileName(GetLogFileName(FFileVersion, logMode)), fileName);
        String message;
        if (!PreCheckProjectLogfile(name, message)) throw Exception(message);
        OpenLogFile(name, progress);
      }
    } catch (const std::exception&) {
      // Switches logging off for the rest of the load and for the build, while the exception is
      // kept for the end of the method.
      FUseLogFile = false;
      logFailure = std::current_exception();
    }
  }
  SetProjectApplicationVars(fileName);
  {
    TProjectFileLock lock(fileName);
    // The flag is true for a file older than the current format, for instance one of version 7
    // when the current version is 8.
    FProject->LoadProjectInfo(FFileVersion < cCurrentProjectFileVersion);
    try {
      if (IProjectDebuggingInfo* debugging = FProject->ProjectDebuggingInfo()) debugging->Load();
    } catch (...) {
      // A damaged breakpoint file must not stop the load.
    }
  }
  // A caller that catches this still has a loaded project: FProjectLoaded is true and the project
  // information has been read.
  if (logFailure) std::rethrow_exception(logFailure);
  return true;
}

// Writes the project elsewhere and leaves the instance as it was: file name, log, variables and
// modified flag do not change, unlike in SaveProject.
bool TQLApplication::WriteProjectCopy(const String& fileName) {
  if (!FProject) return false;
  IProjectWriterPtr writer = TProjectWriterFactory::CreateWriter(fileName);
  return writer->WriteToFile(std::dynamic_pointer_cast<ISerializable>(FProject), fileName, GetDefaultFileEncoding());
}

bool TQLApplication::SaveProject(const String& fileName, bool attachToNewProject) {
  // A second call made while a save is still running returns false instead of writing the file
  // again from within.
  if (FSaving || !FProject) return false;
  FSaving = true;
  // Clears the flag on each way out, including the early return and the exceptions below.
  // Otherwise one failed save would block those after it.
  struct TClearSaving {
    bool& Flag;
    ~TClearSaving() { Flag = false; }
  } clearSaving{FSaving};
  IProjectWriterPtr writer = TProjectWriterFactory::CreateWriter(fileName);
  if (!writer->WriteToFile(std::dynamic_pointer_cast<ISerializable>(FProject), fileName, GetDefaultFileEncoding()))
    return false;
  // The write has just succeeded, so the file can no longer count as read-only.
  FProjectIsReadOnly = false;
  FProject->ProjectInfoSavePersistentVariables(FProject->GetVariables());
  if (attachToNewProject) {
    // Compares without extensions: saving "main.qlp7" as "main.qlp8" is no move, while "main.qlp8"
    // to "copy.qlp8" is. A new project has an empty name, so its first save counts as a move.
    const bool moved = ChangeExtension(fileName, u"") != ChangeExtension(FFileName, u"");
    // The second case is a log that is temporary without the caller having asked for it, as after
    // loading an older format. Saving then gives it a lasting place beside the project. With
    // UseTemp it stays temporary unless the project moves.
    if (FLogFile && (moved || (!FTmpFile.empty() && !FUseTemporaryLogFile))) {
      const String logName = SanitiseLogFileName(ChangeExtension(fileName, u".qll8"));
      // The content must be saved under the new name before the temporary file is deleted, because
      // deleting closes the archive and removes the file. The archive is then reopened under its
      // lasting name.
      FLogFile->SaveAs(logName, true);
      DeleteTemporaryLogFile();
      if (!FLogFile->Open(logName, false, nullptr))
        throw Exception(u"Unable to read log file: " + FLogFile->GetErrorMessage());
    }
    // The new name is taken on after the log has moved, so a failure there leaves the instance on
    // its old file name although the project itself is already written.
    FFileName = fileName;
    SetProjectApplicationVars(fileName);
    FProject->SetFileName(fileName);
  }
  SaveProjectInfo();
  if (IProjectDebuggingInfo* debugging = FProject->ProjectDebuggingInfo(); debugging && !FFileName.empty()) {
    try {
      // Breakpoints are stored by FFileName, so a save that does not attach keeps them with the
      // project's own file and not with the copy.
      debugging->SetProjectFilename(FFileName);
      debugging->Save();
    } catch (const std::exception& e) {
      throw Exception(u"Unable to save project debugging information: " + FFileName + u" : " + FromUtf8(e.what()));
    }
  }
  return true;
}

void TQLApplication::SaveProjectInfo() {
  if (FFileName.empty() || !FProject) return;
  IQLBuildHistoryItemPtr latest = FLogFile ? FLogFile->GetLatestBuildHistoryItem() : nullptr;
  // Stores the start, run time, result and id of the latest build with the project. Without a log
  // or a build, zero times, a success and an empty id stand in. A project never saved has no file
  // name and is skipped.
  if (latest)
    FProject->ProjectInfoApplyProjectProperties(latest->GetStartTime(), latest->GetRunTime(), latest->GetResult(),
                                                latest->GetBuildID());
  else
    FProject->ProjectInfoApplyProjectProperties(0, 0, true, String());
  try {
    FProject->SaveProjectInfo();
  } catch (const std::exception& e) {
    throw Exception(u"Unable to save project information: " + FFileName + u" : " + FromUtf8(e.what()));
  }
}

void TQLApplication::LoadProjectInfo() {
  if (FFileName.empty() || !FProject) return;
  // Taken here because LoadProject's own lock is long released by the time this is called on its
  // own.
  TProjectFileLock lock(FFileName);
  FProject->LoadProjectInfo(false);
  try {
    if (IProjectDebuggingInfo* debugging = FProject->ProjectDebuggingInfo()) debugging->Load();
  } catch (...) {
    // As in LoadProject.
  }
}

void TQLApplication::CloseProject() {
  FFileName.clear();
  if (FLogFile && FLogFile->GetIsOpen()) FLogFile->Close();
  DeleteTemporaryLogFile();
  // Someone else may still hold the project, so its variables are cut off from the application's
  // before that namespace is dropped.
  if (FProject) FProject->GetVariables()->SetParentNamespace(nullptr);
  FProject.reset();
  FProjectLoaded = false;
  if (FEnvironmentVariables) FEnvironmentVariables->SetMessageChannel(nullptr);
  FEnvironmentVariables.reset();
  if (FApplicationVariables) {
    FApplicationVariables->SetMessageChannel(nullptr);
    FApplicationVariables->SetParentNamespace(nullptr);
  }
  // FLogFile and the message channels stay, so the same instance can load another project; the
  // namespaces are built again when it does.
  FApplicationVariables.reset();
}

// ---- the log archive

String TQLApplication::GetLogFileName(int version, TProjectLogMode mode) const {
  if (FFileName.empty()) return String();
  const String ext = version >= 1 && version <= 7 ? u".qll7" : u".qll8";
  // An archive already on disk under the older way of cleaning names goes on being used; just when
  // there is none does the current way decide.
  String candidate = SanitiseTextOld(FFileName) + ext;
  if (!FileExistsOnDisk(candidate)) candidate = SanitiseText(FFileName) + ext;
  const String config = ChangeExtension(FFileName, u".qllcfg");
  if (mode != UseConfig || !FileExistsOnDisk(config)) return candidate;
  TMemIniFile ini(config);
  const String computer = TSystemUtils::GetComputerName();
  const String user = CurrentUserName();
  // Goes from the most specific entry to the most general. On computer ci1 as user ann that is
  // section ci1 with key ann, ci1 with default, default with ann, and default with default.
  const std::pair<String, String> lookups[] = {
      {computer, user}, {computer, u"default"}, {u"default", user}, {u"default", u"default"}};
  for (const auto& [section, key] : lookups) {
    String folder = ini.ReadString(section, key, u"");
    if (folder.empty()) continue;
    while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\')) folder.pop_back();
    // A folder that can be neither found nor made is passed over for the next entry. If none
    // serves, the archive stays beside the project.
    if (ForceFolders(folder)) return folder + u"/" + FileNamePart(candidate);
  }
  return candidate;
}

bool TQLApplication::PreCheckProjectLogfile(const String& fileName, String& message) {
  message.clear();
  // A missing archive passes the check, since opening it will create it.
  if (!FileExistsOnDisk(fileName)) return true;
  // Lets go of an archive still open under another name before the switch. One open under this
  // same name is left for OpenLogFile to close.
  if (FLogFile && FLogFile->GetIsOpen() && FLogFile->GetFileName() != fileName) FLogFile->Close();
  if (FileIsReadOnly(fileName)) {
    message = u"Log file is read only: " + fileName;
    return false;
  }
  return true;
}

void TQLApplication::OpenLogFile(const String& fileName, const TDBProgressCallback& progress) {
  if (!FLogFile) return;
  // The current archive is closed before the temporary one is deleted, so no open file is removed
  // and the archive is free to open another.
  if (FLogFile->GetIsOpen()) FLogFile->Close();
  DeleteTemporaryLogFile();
  FLogIsReadOnly = FileExistsOnDisk(fileName) && FileIsReadOnly(fileName);
  TArchiveProgressCallback archiveProgress;
  // The archive reports three values and the caller's callback takes just the percentage. An empty
  // callback stays empty, so the archive is not handed a wrapper around nothing.
  if (progress) archiveProgress = [progress](const String&, int percent, bool) { progress(percent); };
  if (!FLogFile->Open(fileName, FLogIsReadOnly, archiveProgress))
    throw Exception(u"Unable to read log file: " + FLogFile->GetErrorMessage());
}

void TQLApplication::UseLogFile(const String& fileName) {
  // Set before the archive is attached, because HookLogReceiver does nothing while it is false.
  // AttachLogArchive sets it back when there is no archive, and the method then returns quietly.
  FUseLogFile = true;
  if (!FLogFile) AttachLogArchive();
  if (!FLogFile) return;
  try {
    const String name = SanitiseLogFileName(fileName);
    String message;
    if (!PreCheckProjectLogfile(name, message)) throw Exception(message);
    OpenLogFile(name, nullptr);
  } catch (...) {
    // A log that could not be opened must not be written to by a later build, so the flag goes off
    // before the error is passed on.
    FUseLogFile = false;
    throw;
  }
}

// Registers the value of each password variable for masking and returns the distinct values,
// including those too short to be masked. A value shared by two variables is registered once,
// under the name of the first.
std::vector<String> TQLApplication::MaskPasswordValues() {
  std::vector<String> values;
  const IVariableNameSpacePtr variables = GetVariableNameSpace();
  if (variables)
    for (const IVariablePtr& variable : variables->AllVariablesOfType(btPassword, TVariableScopes()))
      if (variable->GetIsPassword()) {
        String value;
        try {
          value = variable->GetAsString();
        } catch (const Exception&) {
          continue;  // the build meets the same error when it reads the value
        }
        // An empty secret is left out: it occurs in any text, so there is nothing to mask.
        if (value.empty() || std::find(values.begin(), values.end(), value) != values.end()) continue;
        // A value too short to mask is named in a warning when the build starts.
        TSecretValues::Add(value, variable->GetName());
        values.push_back(std::move(value));
      }
  return values;
}

void TQLApplication::OpenNewTemporaryLogFile() {
  if (!FLogFile) return;
  DeleteTemporaryLogFile();
  // One attempt takes a fresh GUID for the name, without braces, and clears any leftover archive
  // and lock file. FTmpFile is set before Open, so that DeleteTemporaryLogFile can clean up after
  // a failed attempt.
  auto attempt = [this] {
    String guid = NewGUIDString();
    std::erase_if(guid, [](Char c) { return c == u'{' || c == u'}'; });
    // In the build's own temporary folder, which the next start sweeps should this process be killed.
    String folder = TBuildTempFolder::Path();
    while (!folder.empty() && folder.back() == u'/') folder.pop_back();
    FTmpFile = SanitiseLogFileName(folder + u"/QLTempLog-" + guid + u".qll8");
    DeleteFileIfThere(FTmpFile);
    DeleteFileIfThere(ChangeExtension(FTmpFile, u".ql8lck"));
    return FLogFile->Open(FTmpFile, false, nullptr);
  };
  if (attempt()) return;
  // A failed open gets one more chance after 100 ms, under a new name; a second failure is raised
  // with the archive's own message.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  DeleteTemporaryLogFile();
  if (!attempt()) throw Exception(u"Unable to create temporary log file: " + FLogFile->GetErrorMessage());
}

void TQLApplication::DeleteTemporaryLogFile() {
  // With no temporary log an open archive is left alone, so callers need not check first.
  // Otherwise the archive is closed before its file and lock file go. The name is cleared even if
  // the file had already vanished.
  if (!FTmpFile.empty() && FileExistsOnDisk(FTmpFile)) {
    if (FLogFile && FLogFile->GetIsOpen()) FLogFile->Close();
    DeleteFileIfThere(FTmpFile);
    DeleteFileIfThere(ChangeExtension(FTmpFile, u".ql8lck"));
  }
  FTmpFile.clear();
}

String TQLApplication::GetCurrentBuildID() {
  IQLBuildHistoryItemPtr latest = FLogFile ? FLogFile->GetLatestBuildHistoryItem() : nullptr;
  // Exports need a build to describe, so a missing archive and one without builds both end in this
  // exception and not in an empty id.
  if (!latest) throw Exception(u"Unable to open current log.");
  return latest->GetBuildID();
}

// ---- exports

namespace {

// Further formats are turned away with false before the export waits for the receiver or asks for
// a build.
bool IsExportFormat(TExportFormat format) { return format == efXML || format == efText || format == efHTML; }

// The XML a page is made from must be one document, whatever the caller asked for.
TQLLogExportOptions WithRoot(TQLLogExportOptions options) { return options.Include(eoIncludeXMLRoot); }

// The transform takes a shared pointer to the application. This gives null when no shared_ptr owns
// the instance.
IQLApplicationInstancePtr SelfOf(TQLApplication& app) {
  return std::dynamic_pointer_cast<IQLApplicationInstance>(app.weak_from_this().lock());
}

}  // namespace

// HTML is the XML export in a temporary file, transformed into the page; the transform deletes it.
bool TQLApplication::ExportCurrentLog(const std::shared_ptr<IStringExpand>& expander, const String& fileName,
                                      TExportFormat format, const String& htmlStyle, const String& htmlTheme,
                                      TQLLogExportOptions options, const String& otherXMLParams,
                                      const String& templateFile, const String& sourceID, bool waitForCompletion) {
  if (!IsExportFormat(format) || !FLogFile) return false;
  // The receiver may not have written the build's start yet: the build is known only after the wait.
  if (waitForCompletion && FLogReceiver) FLogReceiver->WaitForExportReady(sourceID);
  const String build = GetCurrentBuildID();
  String projectFile = FFileName;
  String title = FileNamePart(FFileName);
  // An included project exported from the root is shown under its parent's file and without a
  // title of its own. Without a parent the option changes nothing.
  if (options.Contains(eoExportFromRoot) && FParentAppInstance) {
    projectFile = FParentAppInstance->GetProjectFileName();
    title.clear();
  }
  if (format == efHTML) {
    String xml;
    // The export fills in xml, and TransformXMLLog reads from there. The root option goes into
    // this step alone; the transform gets the caller's options as they came.
    if (!FLogFile->ExportBuildLog(efXML, build, title, projectFile, xml, WithRoot(options))) return false;
    return TransformXMLLog(SelfOf(*this), expander, xml, fileName, format, htmlStyle, htmlTheme, options,
                           otherXMLParams, templateFile);
  }
  // ExportBuildLog may write to this argument, and fileName is const, so it gets a copy.
  String output = fileName;
  return FLogFile->ExportBuildLog(format, build, title, projectFile, output, options);
}

bool TQLApplication::ExportTargetLog(const std::shared_ptr<IStringExpand>& expander, const String& targetID,
                                     const String& fileName, TExportFormat format, const String& htmlStyle,
                                     const String& htmlTheme, TQLLogExportOptions options, const String& otherXMLParams,
                                     const String& templateFile, const String& sourceID) {
  if (!IsExportFormat(format) || !FLogFile) return false;
  // Waits in every case, where ExportCurrentLog leaves that to its caller, since the target's
  // entries may still be on their way to the archive.
  if (FLogReceiver) FLogReceiver->WaitForExportReady(sourceID);
  const String build = GetCurrentBuildID();
  if (format == efHTML) {
    String xml;
    // Uses the instance's own file and name: the switch to the parent's file in ExportCurrentLog
    // has no counterpart here.
    if (!FLogFile->ExportBuildLogTarget(efXML, build, FileNamePart(FFileName), FFileName, targetID, xml,
                                        WithRoot(options)))
      return false;
    return TransformXMLLog(SelfOf(*this), expander, xml, fileName, format, htmlStyle, htmlTheme, options,
                           otherXMLParams, templateFile);
  }
  String output = fileName;
  return FLogFile->ExportBuildLogTarget(format, build, FileNamePart(FFileName), FFileName, targetID, output, options);
}

bool TQLApplication::ExportActionLog(const std::shared_ptr<IStringExpand>& expander, const String& actionID,
                                     bool recursive, const String& fileName, TExportFormat format,
                                     const String& htmlStyle, const String& htmlTheme, TQLLogExportOptions options,
                                     const String& otherXMLParams, const String& templateFile, const String& sourceID) {
  if (!IsExportFormat(format) || !FLogFile) return false;
  // As for a target, the receiver has to catch up before the latest build id is read, or the id
  // could be that of the build before.
  if (FLogReceiver) FLogReceiver->WaitForExportReady(sourceID);
  const String build = GetCurrentBuildID();
  if (format == efHTML) {
    String xml;
    // The title is left empty, unlike in a target's export, and recursive goes to the archive
    // unchanged in both branches, so a page and a plain export cover the same actions.
    if (!FLogFile->ExportBuildLogAction(efXML, build, String(), FFileName, actionID, recursive, xml, WithRoot(options)))
      return false;
    return TransformXMLLog(SelfOf(*this), expander, xml, fileName, format, htmlStyle, htmlTheme, options,
                           otherXMLParams, templateFile);
  }
  String output = fileName;
  return FLogFile->ExportBuildLogAction(format, build, String(), FFileName, actionID, recursive, output, options);
}

}  // namespace ql
