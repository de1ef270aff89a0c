// The robocopy actions.
#include "packages/files/programs/Robocopy.h"

#include "core/appservices/options/SettingHint.h"

#include "base/Format.h"
#include "packages/files/programs/CopyToolCommon.h"
#include "packages/files/programs/RobocopyOptions.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

namespace {

// The switch letters of TRobocopyAttribs, by ordinal.
constexpr const Char* kAttribLetterOf = u"RSNAHTCOE";
// One letter per member of TRobocopyCopyFlags, in declaration order: cfData is D and cfAuditing,
// ordinal 5, is U. A change to the enum's order must be made here too, or /COPY gets the wrong
// letters.
constexpr const Char* kCopyFlagLetterOf = u"DATSOU";

// A folder whose text holds a blank goes in quotes, where a trailing separator would escape the
// closing quote.
String FolderArgument(const String& folder) {
  // Only a blank triggers the cut: "C:\My Files\" becomes "C:\My Files", while "C:\Data\" stays as
  // it is.
  return folder.find(u' ') != String::npos ? ExcludeTrailingSeparator(folder) : folder;
}

// Name and value join directly because GetCommandLine empties the separator first, so "/R:" and
// "10" give /R:10. Nothing is quoted, which suits the numbers and dates passed here but not free
// text.
void AddValue(const ICommandLineBuilderPtr& builder, const String& name, const String& value) {
  builder->AddArgument(name, value, TQuoted::qtNone);
}

// One argument per member of `set` among the first `count` attributes: prefix and letter.
void AddAttribSwitches(const ICommandLineBuilderPtr& builder, const String& prefix, TRobocopyAttribFullSet set,
                       int count) {
  // Members come out in ordinal order, and an empty set adds nothing. Ordinals from `count` up are
  // ignored: a count of 6 ends at aTemporary, a count of 9 also reaches aEncrypted.
  for (int i = 0; i < count; ++i)
    if (set.Contains(static_cast<TRobocopyAttribs>(i))) AddSwitch(builder, prefix + kAttribLetterOf[i]);
}

// The lines expanded, after the switch when there are any: each line is one argument whatever it
// holds (in quotes when it holds a blank), so that no value can add a switch of its own.
bool AddList(TQLAction& action, const ICommandLineBuilderPtr& builder, const String& switchName,
             const TStringList& lines, const String& caption, bool dropSeparator) {
  // Expansion fills a separate list, so the stored property keeps its unexpanded lines for the
  // next run.
  TStringList values;
  if (!ExpandLines(action, lines, caption, values, true)) return false;
  // The switch is written once and the values follow it. Without values it is left out too, so it
  // cannot stand on the line with nothing behind it. An empty switch name means the values are
  // plain positional arguments.
  if (values.Count() > 0 && !switchName.empty()) AddSwitch(builder, switchName);
  // Folders lose their trailing separator for the same reason as in FolderArgument: in quotes, a
  // final backslash would escape the closing quote.
  for (int i = 0; i < values.Count(); ++i)
    builder->AddArgument(String(), dropSeparator ? ExcludeTrailingSeparator(values[i]) : values[i],
                         TQuoted::qtAutoDouble);
  return true;
}

// Gives the YYYYMMDD form robocopy expects. The padding keeps it at eight digits, so 5 March 2024
// becomes 20240305 and not 202435. The time of day is dropped.
String DateSwitchValue(TDateTime date) {
  int year, month, day;
  DecodeDate(date, year, month, day);
  return Format(u"%.4d%.2d%.2d", year, month, day);
}

}  // namespace

// Name is pasted into the property string and both accessors, so Get and Set methods of exactly
// that name must exist in T. The default of false has to agree with the field's initial value in
// the header.
#define QL_BOOL_PROP(Name) b.Bool(u## #Name, &T::Get##Name, &T::Set##Name).Default(false)
// The accessors use uint32_t, whose upper half does not fit a signed 32-bit integer. The Int64
// binding covers the full range up to 4294967295.
#define QL_UINT_PROP(Name) b.Int64(u## #Name, &T::Get##Name, &T::Set##Name).Default(0)
// Dates are registered without a declared default, unlike the two kinds above.
#define QL_DATE_PROP(Name) b.DateTime(u## #Name, &T::Get##Name, &T::Set##Name)

// Properties shared by all the robocopy actions. The declared defaults repeat the field
// initialisers in the header (Retries 10, RetryWaitSec 30), so a change to one needs the same
// change to the other.
QL_DEFINE_CLASS(TQLRobocopyAction, TQLExecuteAbstractAction) {
  using T = TQLRobocopyAction;
  b.String(u"SourceDir", &T::GetSourceDir, &T::SetSourceDir);
  b.String(u"DestDir", &T::GetDestDir, &T::SetDestDir);
  b.Integer(u"Retries", &T::GetRetries, &T::SetRetries).Default(10);
  b.Integer(u"RetryWaitSec", &T::GetRetryWaitSec, &T::SetRetryWaitSec).Default(30);
  // Only a getter is bound: it returns a reference to the list, which is filled in place.
  b.Strings(u"ExtraCmdLine", &T::GetExtraCmdLine);
  b.Bool(u"HideWindow", &T::GetHideWindow, &T::SetHideWindow).Default(true);
  QL_BOOL_PROP(ReportExtraFiles);
  QL_BOOL_PROP(VerboseOutput);
  QL_BOOL_PROP(DisplayFileTimestamps);
  QL_BOOL_PROP(DisplayFullPathnames);
  QL_BOOL_PROP(SuppressFileClasses);
  QL_BOOL_PROP(SuppressFileDirSizes);
  QL_BOOL_PROP(DisableLoggingDirNames);
  QL_BOOL_PROP(DisableLoggingFileNames);
  QL_BOOL_PROP(DisableLoggingJobHeader);
  QL_BOOL_PROP(DisableLoggingJobSummary);
  b.String(u"LogFile", &T::GetLogFile, &T::SetLogFile);
  QL_BOOL_PROP(AppendToLogFile);
}

// The object is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const TQLActionTypeInfo& TQLRobocopyAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Robocopy", u"", false};
  return info;
}

// These fields belong to the base class. Setting them here makes each derived robocopy action
// start with its output, error stream included, captured while the tool runs.
TQLRobocopyAction::TQLRobocopyAction() {
  FCaptureOutput = true;
  FLiveCapture = true;
  FRedirectStdErr = true;
}

// The option is looked up and expanded on each call, so a changed path takes effect the next time.
// An empty result means there is no option page; Validate reports that same case to the user.
String TQLRobocopyAction::GetExecutable() {
  IQLRobocopyOptionsPtr options = RobocopyOptions();
  if (!options) return String();
  return ExpandExpression(options->GetRobocopyPath(), true);
}

// Writes the shared part of the line in robocopy's order: source, destination, file names, then
// switches. The derived classes call this first and append to the same builder. On false the
// builder may already hold some arguments, so the caller must discard the line.
bool TQLRobocopyAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // Must come before the first named argument: the switch names already end in a colon, and any
  // separator would split or spoil values such as /W:30.
  builder->SetDefValueSep(String());
  String source, dest;
  if (!TryExpandExpression(u"Source Dir", FSourceDir, source, true)) return false;
  // The folders have no name, so robocopy tells them apart by position alone. The source has to be
  // added before the destination.
  builder->AddArgument(String(), FolderArgument(source), TQuoted::qtAutoDouble);
  if (!TryExpandExpression(u"Destination Dir", FDestDir, dest, true)) return false;
  builder->AddArgument(String(), FolderArgument(dest), TQuoted::qtAutoDouble);
  // Virtual call: copy, move and mirror add their file names here, while the job action keeps the
  // base version, which adds none. The names must directly follow the two folders.
  if (!AddFilesParameter(builder)) return false;
  // Turns off the running percentages, which would otherwise fill the captured output.
  AddSwitch(builder, u"/NP");
  // Both values are passed even when they equal the action's defaults, because robocopy's own
  // default is one million retries, and a locked file could then hold up the run almost without
  // end.
  AddValue(builder, u"/R:", IntToStr(FRetries));
  AddValue(builder, u"/W:", IntToStr(FRetryWaitSec));
  // Each expanded line is handed over as one switch, ahead of the switches chosen by the
  // properties below. A line that fails to expand ends the command line.
  TStringList extra;
  if (!ExpandLines(*this, FExtraCmdLine, u"Extra Command Line line ", extra)) return false;
  for (int i = 0; i < extra.Count(); ++i) AddSwitch(builder, extra[i]);
  // Each row ties a property to its switch, and the rows that are on are written in table order. A
  // new plain on/off switch needs only a row here besides its property.
  const std::pair<bool, const Char*> flags[] = {
      {FSuppressFileDirSizes, u"/NS"},      {FDisableLoggingJobHeader, u"/NJH"},
      {FDisableLoggingFileNames, u"/NFL"},  {FDisableLoggingDirNames, u"/NDL"},
      {FDisableLoggingJobSummary, u"/NJS"}, {FDisplayFileTimestamps, u"/TS"},
      {FSuppressFileClasses, u"/NC"},       {FVerboseOutput, u"/V"},
      {FDisplayFullPathnames, u"/FP"},      {FReportExtraFiles, u"/X"},
  };
  for (const auto& [on, flag] : flags)
    if (on) AddSwitch(builder, flag);
  // The test is on the expanded text, so a variable that expands to nothing also turns logging to
  // a file off. FAppendToLogFile then has no effect.
  String logFile;
  if (!TryExpandExpression(u"Log file", FLogFile, logFile, false)) return false;
  if (!logFile.empty()) {
    // The plus sign makes robocopy append; without it an existing log is overwritten.
    builder->AddArgument(FAppendToLogFile ? u"/LOG+:" : u"/LOG:", logFile, TQuoted::qtAutoDouble);
    // With /LOG robocopy writes to the file instead of the console. /TEE keeps the console output
    // as well, which this action captures.
    AddSwitch(builder, u"/TEE");
  }
  return true;
}

// The base step runs first, so the logged text includes whatever that step does to the builder.
void TQLRobocopyAction::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLExecuteAbstractAction::BeforeExecute(builder);
  LogInfo(u"Calling Robocopy with command line: " + builder->GetAsLogString());
}

// Robocopy's exit code is a sum of bits, and the switch names only the single ones. A combined
// code logs no message here but is still judged by the last line: 3 (1 + 2) succeeds, 9 (8 + 1)
// fails.
bool TQLRobocopyAction::InterpretResult(uint32_t exitCode) {
  switch (exitCode) {
    case 0: LogSuccess(u"Done - No changes"); break;
    case 1: LogSuccess(u"Done - Copy successful"); break;
    case 2: LogSuccess(u"Done - Extra files"); break;
    case 4: LogError(u"Done - Mismatches"); break;
    case 8: LogError(u"Done - Failed Copies"); break;
    case 16: LogError(u"Done - Fatal Error"); break;
    default: break;
  }
  // 1 and 2 are the only bits below 4, so a code with the bit for mismatches, failed copies or a
  // fatal error fails the action.
  return exitCode < 4;
}

// Shows the folders as typed, with variables unexpanded, so it can be called at any time. GetVerb
// supplies the word, as in "[ Move C:\A to D:\B ]" after the action's name.
String TQLRobocopyAction::GetFormattedDescription() const {
  return ActionTypeInfo().ActionName + u" [ " + GetVerb() + u" " + FSourceDir + u" to " + FDestDir + u" ]";
}

// Collects its findings instead of stopping at the first, so the user sees all missing settings at
// once. It looks at the unexpanded text: a variable that later expands to nothing passes here.
bool TQLRobocopyAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  IQLRobocopyOptionsPtr options = RobocopyOptions();
  // The null test has to come first, since the second half dereferences the pointer. If there is
  // no page, the cast below yields null and the error carries no options object.
  if (!options || options->GetRobocopyPath().empty()) {
    error->AddError(
        u"Robocopy Options",
        WithOptionSettingHint<TQLRobocopyOptions>(u"The Robocopy.exe file path has not been specified", u"Location"),
        std::dynamic_pointer_cast<IQLOptionsObject>(options));
    ok = false;
  }
  if (FSourceDir.empty()) {
    error->AddError(u"Source Directory", u"The source directory must be specified", nullptr);
    ok = false;
  }
  if (FDestDir.empty()) {
    error->AddError(u"Destination Directory", u"The destination directory must be specified", nullptr);
    ok = false;
  }
  return ok;
}

// ---- copy, move and mirror ------------------------------------------------------------------

QL_DEFINE_CLASS(TQLRobocopyMainAction, TQLRobocopyAction) {
  using T = TQLRobocopyMainAction;
  QL_BOOL_PROP(DoIncludeUsingAttrib);
  // Registered as a set over all nine attributes. It is used only while DoIncludeUsingAttrib is
  // on; the exclude set further down has no such flag.
  b.Set<TRobocopyAttribs>(u"IncludeFilesAttrib", u"TRobocopyAttribFullSet", &T::GetIncludeFilesAttrib,
                          &T::SetIncludeFilesAttrib);
  QL_BOOL_PROP(OnlyArchiveFilesAndClearArchiveBit);
  QL_BOOL_PROP(IncludeTaggedSame);
  QL_BOOL_PROP(IncludeTaggedTweaked);
  b.Strings(u"IncludeFiles", &T::GetIncludeFiles);
  b.Set<TRobocopyAttribs>(u"ExcludeFilesAttrib", u"TRobocopyAttribFullSet", &T::GetExcludeFilesAttrib,
                          &T::SetExcludeFilesAttrib);
  QL_BOOL_PROP(ExcludeJunctionPoints);
  b.Strings(u"ExcludeFiles", &T::GetExcludeFiles);
  b.Strings(u"ExcludeDirs", &T::GetExcludeDirs);
  QL_BOOL_PROP(ExcludeTaggedChanged);
  QL_BOOL_PROP(ExcludeTaggedNewer);
  QL_BOOL_PROP(ExcludeTaggedOlder);
  QL_BOOL_PROP(ExcludeTaggedExtra);
  QL_BOOL_PROP(ExcludeTaggedLonely);
  QL_BOOL_PROP(ExcludeLargeFiles);
  // The limit is stored apart from ExcludeLargeFiles, so switching the limit off does not lose the
  // number.
  QL_UINT_PROP(MaxFileSizeBytes);
  QL_BOOL_PROP(ExcludeSmallFiles);
  QL_UINT_PROP(MinFileSizeBytes);
  QL_BOOL_PROP(ExcludeOldFiles);
  QL_UINT_PROP(MaxAgeDays);
  QL_DATE_PROP(MaxAgeDate);
  // Chooses between the two properties above it: on takes MaxAgeDays, off takes MaxAgeDate. The
  // three limits that follow work the same way.
  QL_BOOL_PROP(UseMaxAgeDays);
  QL_BOOL_PROP(ExcludeNewFiles);
  QL_UINT_PROP(MinAgeDays);
  QL_DATE_PROP(MinAgeDate);
  QL_BOOL_PROP(UseMinAgeDays);
  QL_BOOL_PROP(ExcludeLADOldFiles);
  QL_UINT_PROP(MaxLADDays);
  QL_DATE_PROP(MaxLADDate);
  QL_BOOL_PROP(UseMaxLADDays);
  QL_BOOL_PROP(ExcludeLADNewFiles);
  QL_UINT_PROP(MinLADDays);
  QL_DATE_PROP(MinLADDate);
  QL_BOOL_PROP(UseMinLADDays);
  QL_BOOL_PROP(OnlyListFiles);
  QL_BOOL_PROP(WaitForSharesToBeDefined);
  QL_UINT_PROP(DelayToFreeUpBandwidth);
  // No declared default: the copy action starts with it on, the others with it off, and either
  // must survive a save.
  b.Bool(u"IncludeSubDirs", &T::GetIncludeSubDirs, &T::SetIncludeSubDirs);
  QL_BOOL_PROP(IncludeEmptyDirs);
}

// The names go in without a switch, as the positional arguments after the folders. With an empty
// list nothing is added and robocopy selects all files.
bool TQLRobocopyMainAction::AddFilesParameter(const ICommandLineBuilderPtr& builder) {
  return AddList(*this, builder, String(), FIncludeFiles, u"Include file: ", false);
}

bool TQLRobocopyMainAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // The shared part must be complete before anything is appended: it empties the value separator
  // and places the folders and file names.
  if (!TQLRobocopyAction::GetCommandLine(builder)) return false;
  // /S skips empty folders and /E includes them. FIncludeEmptyDirs is looked at only when
  // subfolders are on, so by itself it changes nothing.
  if (FIncludeSubDirs) {
    AddSwitch(builder, u"/S");
    if (FIncludeEmptyDirs) AddSwitch(builder, u"/E");
  }
  // The include filter needs its flag, while the exclude filter is switched off by leaving its set
  // empty. The count of 9 covers the whole enum.
  if (FDoIncludeUsingAttrib) AddAttribSwitches(builder, u"/IA:", FIncludeFilesAttrib, 9);
  AddAttribSwitches(builder, u"/XA:", FExcludeFilesAttrib, 9);
  const std::pair<bool, const Char*> tags[] = {
      {FOnlyArchiveFilesAndClearArchiveBit, u"/M"},
      {FExcludeJunctionPoints, u"/XJ"},
      {FExcludeTaggedChanged, u"/XC"},
      {FExcludeTaggedNewer, u"/XN"},
      {FExcludeTaggedOlder, u"/XO"},
      {FExcludeTaggedExtra, u"/XX"},
      {FExcludeTaggedLonely, u"/XL"},
  };
  for (const auto& [on, flag] : tags)
    if (on) AddSwitch(builder, flag);
  // A limit needs both its flag and a number other than zero, so an enabled but unset limit is not
  // sent as /MAX:0, which would shut out every file with content.
  if (FExcludeLargeFiles && FMaxFileSizeBytes != 0) AddValue(builder, u"/MAX:", UIntToStr(FMaxFileSizeBytes));
  if (FExcludeSmallFiles && FMinFileSizeBytes != 0) AddValue(builder, u"/MIN:", UIntToStr(FMinFileSizeBytes));
  // Aggregate initialisation below depends on this field order. `days` and `date` are both filled,
  // but only the one chosen by `useDays` is read.
  struct Age {
    bool on, useDays;
    uint32_t days;
    TDateTime date;
    const Char* name;
  };
  const Age ages[] = {
      {FExcludeOldFiles, FUseMaxAgeDays, FMaxAgeDays, FMaxAgeDate, u"/MAXAGE:"},
      {FExcludeNewFiles, FUseMinAgeDays, FMinAgeDays, FMinAgeDate, u"/MINAGE:"},
      {FExcludeLADOldFiles, FUseMaxLADDays, FMaxLADDays, FMaxLADDate, u"/MAXLAD:"},
      {FExcludeLADNewFiles, FUseMinLADDays, FMinLADDays, FMinLADDate, u"/MINLAD:"},
  };
  // With 30 days this gives /MAXAGE:30, with the date 5 March 2024 /MAXAGE:20240305. Robocopy
  // tells the two apart by size: below 1900 is a number of days. Unlike the size limits, zero days
  // is passed on.
  for (const Age& age : ages)
    if (age.on) AddValue(builder, age.name, age.useDays ? UIntToStr(age.days) : DateSwitchValue(age.date));
  // Robocopy reads the names after /XF or /XD as belonging to it until the next switch. The files
  // to include are therefore placed earlier, by the base class, and must not be moved behind these
  // lists.
  if (!AddList(*this, builder, u"/XF", FExcludeFiles, u"Exclude file: ", false)) return false;
  if (!AddList(*this, builder, u"/XD", FExcludeDirs, u"Exclude dir: ", true)) return false;
  // /L only lists what would be done, so with it on the action copies and deletes nothing.
  const std::pair<bool, const Char*> more[] = {
      {FIncludeTaggedSame, u"/IS"},
      {FIncludeTaggedTweaked, u"/IT"},
      {FOnlyListFiles, u"/L"},
      {FWaitForSharesToBeDefined, u"/TBD"},
  };
  for (const auto& [on, flag] : more)
    if (on) AddSwitch(builder, flag);
  // The gap between packets, in milliseconds; zero means no delay and leaves the switch out.
  if (FDelayToFreeUpBandwidth != 0) AddValue(builder, u"/IPG:", UIntToStr(FDelayToFreeUpBandwidth));
  return true;
}

QL_DEFINE_CLASS(TQLRobocopyCopyAction, TQLRobocopyMainAction) {
  using T = TQLRobocopyCopyAction;
  b.SerializeAs(u"action.robocopy.copy");
  // The default must match the initialiser of FCopyFlags in the header; it yields /COPY:DAT.
  b.Set<TRobocopyCopyFlags>(u"CopyFlags", u"TRobocopyCFSet", &T::GetCopyFlags, &T::SetCopyFlags)
      .Default(TRobocopyCFSet{cfData, cfAttrib, cfTimestamps});
  b.Set<TRobocopyAttribs>(u"SetAttribInCopiedFiles", u"TRobocopyAttribSet", &T::GetSetAttribInCopiedFiles,
                          &T::SetSetAttribInCopiedFiles);
  b.Set<TRobocopyAttribs>(u"TurnOffAttribInCopiedFiles", u"TRobocopyAttribSet", &T::GetTurnOffAttribInCopiedFiles,
                          &T::SetTurnOffAttribInCopiedFiles);
  QL_BOOL_PROP(FATFileNames);
  QL_BOOL_PROP(FATFileTimes);
  QL_BOOL_PROP(RestartableMode);
}

const TQLActionTypeInfo& TQLRobocopyCopyAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Robocopy", u"", false};
  return info;
}

// The base class leaves this field off. Its part is already built when this body runs, so the
// value set here stands until a property is set.
TQLRobocopyCopyAction::TQLRobocopyCopyAction() { FIncludeSubDirs = true; }

namespace {

// The attribute sets of copied files hold aReadOnly to aTemporary only.
TRobocopyAttribSet SubRange(TRobocopyAttribSet value) { return TRobocopyAttribSet::FromBits(value.ToBits() & 0x3F); }

}  // namespace

// Drops the three members that do not belong in this set. With aReadOnly (bit 0) and aCompressed
// (bit 6) the value is 0x41, and 0x41 & 0x3F leaves 0x01, aReadOnly alone.
void TQLRobocopyCopyAction::SetSetAttribInCopiedFiles(TRobocopyAttribSet value) {
  FSetAttribInCopiedFiles = SubRange(value);
}

void TQLRobocopyCopyAction::SetTurnOffAttribInCopiedFiles(TRobocopyAttribSet value) {
  FTurnOffAttribInCopiedFiles = SubRange(value);
}

bool TQLRobocopyCopyAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLRobocopyMainAction::GetCommandLine(builder)) return false;
  String letters;
  // The bound is the number of members in TRobocopyCopyFlags and of letters in kCopyFlagLetterOf;
  // all three must change together.
  for (int i = 0; i < 6; ++i)
    if (FCopyFlags.Contains(static_cast<TRobocopyCopyFlags>(i))) letters += kCopyFlagLetterOf[i];
  AddSwitch(builder, u"/COPY:" + letters);
  // The count of 6 matches the cut made by SubRange in the setters, so no stored member is left
  // out.
  AddAttribSwitches(builder, u"/A+:", FSetAttribInCopiedFiles, 6);
  AddAttribSwitches(builder, u"/A-:", FTurnOffAttribInCopiedFiles, 6);
  // /FFT compares times at FAT's two-second precision, which keeps unchanged files from looking
  // newer or older on such volumes.
  if (FFATFileTimes) AddSwitch(builder, u"/FFT");
  if (FFATFileNames) AddSwitch(builder, u"/FAT");
  if (FRestartableMode) AddSwitch(builder, u"/Z");
  return true;
}

QL_DEFINE_CLASS(TQLRobocopyMoveAction, TQLRobocopyMainAction) {
  using T = TQLRobocopyMoveAction;
  b.SerializeAs(u"action.robocopy.move");
  QL_BOOL_PROP(PreserveSourceDirTree);
}

const TQLActionTypeInfo& TQLRobocopyMoveAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Robocopy Move", u"", false};
  return info;
}

bool TQLRobocopyMoveAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLRobocopyMainAction::GetCommandLine(builder)) return false;
  // /MOV deletes only the files from the source and so leaves its folders standing; /MOVE deletes
  // both. Swapping them would remove a tree the user asked to keep.
  AddSwitch(builder, FPreserveSourceDirTree ? u"/MOV" : u"/MOVE");
  return true;
}

// Mirror has no properties of its own; it differs from its base in the switch, the verb and the
// help.
QL_DEFINE_CLASS(TQLRobocopyMirrorAction, TQLRobocopyMainAction) { b.SerializeAs(u"action.robocopy.mirror"); }

const TQLActionTypeInfo& TQLRobocopyMirrorAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Robocopy Mirror", u"", false};
  return info;
}

bool TQLRobocopyMirrorAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLRobocopyMainAction::GetCommandLine(builder)) return false;
  // /MIR implies /E together with purging, so files and folders in the destination that the source
  // lacks are deleted. It is added whatever FIncludeSubDirs says.
  AddSwitch(builder, u"/MIR");
  return true;
}

// ---- run job --------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLRobocopyJobAction, TQLRobocopyAction) {
  using T = TQLRobocopyJobAction;
  b.SerializeAs(u"action.robocopy.job.execute");
  b.Strings(u"JobFiles", &T::GetJobFiles);
}

const TQLActionTypeInfo& TQLRobocopyJobAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Run Robocopy Job", u"", false};
  return info;
}

bool TQLRobocopyJobAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLRobocopyAction::GetCommandLine(builder)) return false;
  // This is tested while the line is being built, as the class does not extend Validate. The base
  // part is already in the builder by then, and false makes it void.
  if (FJobFiles.Count() == 0) {
    LogError(
        u"Error : No Robocopy jobs have been specified. To run Robocopy without jobs, use the \"Robocopy\" action.");
    return false;
  }
  TStringList jobs;
  if (!ExpandLines(*this, FJobFiles, u"Jobfile ", jobs)) return false;
  // One /JOB: argument per file, in list order, quoted when needed. The separator emptied by the
  // base class keeps the name attached to the switch.
  for (int i = 0; i < jobs.Count(); ++i) builder->AddArgument(u"/JOB:", jobs[i], TQuoted::qtAutoDouble);
  return true;
}

#undef QL_BOOL_PROP
#undef QL_UINT_PROP
#undef QL_DATE_PROP

}  // namespace ql::filepack
