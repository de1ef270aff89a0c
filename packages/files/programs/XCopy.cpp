// The xcopy action.
#include "packages/files/programs/XCopy.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Format.h"
#include "core/foundation/Files.h"
#include "packages/files/programs/CopyToolCommon.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/ShellFolders.h"

namespace ql::filepack {

// Turns the action's stored properties into an xcopy command line and leaves running the tool to
// the base execute action. GetCommandLine expands the source and destination, then
// AddExcludedFiles writes the exclude patterns to a temporary file and passes its name on. That
// name stays in FExcludeFileName, the only state that belongs to a run. The file must outlive the
// tool, so it is deleted once the exit code is in, again when Execute ends either way, and last in
// the destructor.
QL_DEFINE_CLASS(TQLXCopyAction, TQLExecuteAbstractAction) {
  using T = TQLXCopyAction;
  b.SerializeAs(u"action.xcopy");
  b.String(u"Source", &T::GetSource, &T::SetSource);
  b.String(u"Destination", &T::GetDestination, &T::SetDestination);
  b.Strings(u"ExcludeFiles", &T::GetExcludeFiles);
  b.Enum<TQLXCopyMode>(u"XCopyMode", &T::GetXCopyMode, &T::SetXCopyMode).Default(mdNormal);
  b.Enum<TQLXCopyLogMode>(u"XCopyLogMode", &T::GetXCopyLogMode, &T::SetXCopyLogMode).Default(logNormal);
// One name gives the property its stored key and picks its Get and Set accessors, so a name such
// as CopyFilesChnagedAfter must be spelled the same here and in the class.
#define QL_XCOPY_PROP(Name) b.Bool(u## #Name, &T::Get##Name, &T::Set##Name).Default(false)
  QL_XCOPY_PROP(OnlyArchiveFiles);
  QL_XCOPY_PROP(TurnOffArchiveBit);
  QL_XCOPY_PROP(CopyHiddenAndSys);
  QL_XCOPY_PROP(OverwriteReadOnly);
  QL_XCOPY_PROP(CopyAttributes);
  QL_XCOPY_PROP(OnlyFilesThatAlreadyExist);
  QL_XCOPY_PROP(CopyUsingShortNames);
  QL_XCOPY_PROP(CopyNetworkedFiles);
  QL_XCOPY_PROP(CopyNewerFiles);
  QL_XCOPY_PROP(CopyFilesChnagedAfter);
  QL_XCOPY_PROP(Verify);
  QL_XCOPY_PROP(IgnoreErrors);
  b.DateTime(u"ChangedAfterDate", &T::GetChangedAfterDate, &T::SetChangedAfterDate);
  QL_XCOPY_PROP(CopyOwnershipAndACL);
  QL_XCOPY_PROP(CopyFileAuditSettings);
  QL_XCOPY_PROP(CopyEncryptedIfNotSupportedInDest);
  QL_XCOPY_PROP(CopyEmptyDirectories);
#undef QL_XCOPY_PROP
}

const TQLActionTypeInfo& TQLXCopyAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"XCopy", u"", false};
  return info;
}

// A new action starts with today's date, which replaces the zero given in the class; it matters
// only once CopyFilesChnagedAfter is on.
TQLXCopyAction::TQLXCopyAction() : FChangedAfterDate(Date()) {}

// A run cut short (by a stop or an exception) must not leave its exclude list behind.
TQLXCopyAction::~TQLXCopyAction() { RemoveExcludeFile(); }

String TQLXCopyAction::GetExecutable() {
  // An empty QL_XCOPY counts as unset, so both cases fall back to the system folder.
  const char* tool = std::getenv("QL_XCOPY");
  if (tool && *tool) return FromUtf8(tool);
  return win::GetSystemDirectory() + u"/xcopy.exe";
}

String TQLXCopyAction::GetStartingDir(const String&) {
  String source;
  // The executable passed in is ignored: the tool starts in the source's folder. A source that
  // cannot be expanded gives an empty folder here, and GetCommandLine is what fails the action for
  // it.
  if (!TryExpandExpression(u"Source", FSource, source, false)) return String();
  return ExtractFolder(source);
}

bool TQLXCopyAction::AddExcludedFiles(const ICommandLineBuilderPtr& builder) {
  TStringList lines;
  if (!ExpandLines(*this, FExcludeFiles, u"Excluded file ", lines)) return false;
  // Without patterns there is no file and no /EXCLUDE switch, and that is a success.
  if (lines.Count() == 0) return true;
  if (lines.Text().find_first_of(u"*?") != String::npos)
    LogWarning(
        u"Warning: Excluded file list contains wildcard characters. XCopy exclude list does not support wildcards, "
        u"substring matching only.");
  const String name = TFileInfo::GetTemporaryFileName(u"xcp", String());
  if (name.empty()) {
    LogError(u"Could not create temporary file for exclude list. " + FromUtf8(std::strerror(errno)));
    return false;
  }
  // Kept before the write, so that a write that fails halfway still has its file removed by
  // RemoveExcludeFile.
  FExcludeFileName = name;
  try {
    TBytesStream bytes;
    lines.SaveToStream(bytes, TEncoding::ASCII());
    // Going through CurrentFileSystem lets a test put a failing file system in its place. The view
    // points into the stream's memory, so the stream must live until this call returns.
    CurrentFileSystem().ReplaceFile(
        ToUtf8(name), std::string_view(reinterpret_cast<const char*>(bytes.Memory()), bytes.Bytes().size()));
  } catch (const Exception& e) {
    LogError(u"Could not create temporary file for exclude list. " + e.Message());
    return false;
  }
  // There are no short names here: a name with a blank is quoted instead, which keeps it one argument.
  builder->AddArgument(u"/EXCLUDE:", name, TQuoted::qtAutoDouble);
  return true;
}

bool TQLXCopyAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // Switches that take a value carry their own colon, as in /D:3-9-2024, so nothing may come
  // between the two.
  builder->SetDefValueSep(String());
  String source, destination;
  if (!TryExpandExpression(u"Source", FSource, source, true)) return false;
  builder->AddArgument(String(), source, TQuoted::qtDouble);
  if (!TryExpandExpression(u"Destination", FDestination, destination, true)) return false;
  // The trailing separator marks the destination as a folder, not a file name.
  builder->AddArgument(String(), IncludeTrailingSeparator(destination), TQuoted::qtDouble);
  // /Y answers the overwrite question and /I the one whether the destination is a file or a
  // folder; a question would leave an unattended run waiting.
  AddSwitch(builder, u"/Y");
  AddSwitch(builder, u"/I");
  // Returning false here keeps xcopy from running without its list, which would copy files meant
  // to be left out.
  if (!AddExcludedFiles(builder)) return false;
  if (FXCopyLogMode == logQuiet) AddSwitch(builder, u"/Q");
  if (FXCopyLogMode == logVerbose) AddSwitch(builder, u"/F");
  // mdNormal adds no switch, and neither does a stored number outside the enum, so both give a
  // plain copy.
  if (FXCopyMode == mdRecursive) AddSwitch(builder, u"/S");
  if (FXCopyMode == mdTest) AddSwitch(builder, u"/L");
  if (FXCopyMode == mdDirStructure) AddSwitch(builder, u"/T");
  if (FCopyEmptyDirectories && (FXCopyMode == mdRecursive || FXCopyMode == mdDirStructure)) AddSwitch(builder, u"/E");
  // Both switches copy only files with the archive bit set; /M also clears it afterwards.
  // FTurnOffArchiveBit alone therefore does nothing.
  if (FOnlyArchiveFiles) AddSwitch(builder, FTurnOffArchiveBit ? u"/M" : u"/A");
  const std::pair<bool, const Char*> flags[] = {
      {FCopyHiddenAndSys, u"/H"},   {FOverwriteReadOnly, u"/R"},
      {FCopyAttributes, u"/K"},     {FOnlyFilesThatAlreadyExist, u"/U"},
      {FCopyNetworkedFiles, u"/Z"}, {FVerify, u"/V"},
      {FIgnoreErrors, u"/C"},       {FCopyNewerFiles, u"/D"},
  };
  for (const auto& [on, flag] : flags)
    if (on) AddSwitch(builder, flag);
  if (FCopyFilesChnagedAfter) {
    int year, month, day;
    DecodeDate(FChangedAfterDate, year, month, day);
    // Month, day, year without padding, the order xcopy expects: 9 March 2024 gives /D:3-9-2024.
    builder->AddArgument(u"/D:", Format(u"%d-%d-%d", month, day, year), TQuoted::qtNone);
  }
  const std::pair<bool, const Char*> more[] = {
      {FCopyUsingShortNames, u"/N"},
      {FCopyFileAuditSettings, u"/X"},
      {FCopyEncryptedIfNotSupportedInDest, u"/G"},
      {FCopyOwnershipAndACL, u"/O"},
  };
  for (const auto& [on, flag] : more)
    if (on) AddSwitch(builder, flag);
  LogInfo(u"Using command line: xcopy " + builder->GetAsLogString());
  return true;
}

void TQLXCopyAction::RemoveExcludeFile() {
  // Clearing the name below makes repeated calls harmless, which the several callers rely on. A
  // failed delete is ignored and does not change the action's result.
  if (FExcludeFileName.empty()) return;
  int error = 0;
  winfiles::DeleteFile(ToUtf8(FExcludeFileName), error);
  FExcludeFileName.clear();
}

bool TQLXCopyAction::InterpretResult(uint32_t exitCode) {
  const bool result = TQLExecuteAbstractAction::InterpretResult(exitCode);
  RemoveExcludeFile();
  return result;
}

// The list goes also when the tool never started (a missing program or start folder).
bool TQLXCopyAction::Execute() {
  try {
    const bool result = TQLExecuteAbstractAction::Execute();
    RemoveExcludeFile();
    return result;
  } catch (...) {
    RemoveExcludeFile();
    throw;
  }
}

String TQLXCopyAction::GetFormattedDescription() const {
  static const Char* const kModes[] = {u"Copy %s to %s", u"Recursive copy %s to %s", u"Test copy %s to %s",
                                       u"Create dir structure of %s in %s"};
  // The texts in kModes follow the order of TQLXCopyMode. A stored value can lie outside it, hence
  // the range check; the brackets then stay blank.
  const int mode = static_cast<int>(FXCopyMode);
  const String what = mode >= 0 && mode < 4 ? Format(kModes[mode], FSource, FDestination) : String();
  return ActionTypeInfo().ActionName + u" [ " + what + u" ]";
}

bool TQLXCopyAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // Both fields are checked before returning, so one pass reports every missing value. Only the
  // unexpanded text is looked at.
  bool ok = true;
  if (FSource.empty()) {
    error->AddError(u"Source", u"A source must be specified", nullptr);
    ok = false;
  }
  if (FDestination.empty()) {
    error->AddError(u"Destination", u"A destination must be specified", nullptr);
    ok = false;
  }
  return ok;
}

}  // namespace ql::filepack
