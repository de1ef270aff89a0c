// The file dependency action.
#include "packages/professional/dependency/FileDependencyAction.h"

#include <cmath>
#include <ctime>

#include "base/Format.h"
#include "packages/professional/ProCommon.h"
#include "core/interfaces/Project.h"
#include "platform/com/Variant.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::propack {

// Decides whether a container's children run by comparing file times with a reference time.
// Execute resolves the file list with ExpandPathNames, takes the reference from MatchDateTime and
// leaves the answer in FChanged, which GetNextActionSource reads to skip the children or let them
// run. In last-run mode the run's time waits in FRunTime until StoreLastRun writes it, after
// Execute has succeeded and no child has failed. Times are day counts held as doubles, with the
// time of day as the fraction.
QL_DEFINE_CLASS(TFileDependencyAction, TQLAction) {
  using T = TFileDependencyAction;
  b.SerializeAs(u"action.file.dependency");
  b.String(u"FileNames", &T::GetFileNames, &T::SetFileNames);
  // The defaults given here repeat the initial values of the fields in the header; change both
  // together.
  b.Bool(u"RecurseFolders", &T::GetRecurseFolders, &T::SetRecurseFolders).Default(false);
  b.Bool(u"LogMatches", &T::GetLogMatches, &T::SetLogMatches).Default(true);
  b.Bool(u"Fail", &T::GetFail, &T::SetFail).Default(false);
  b.Bool(u"FailIfFilesNonExistent", &T::GetFailIfFilesNonExistent, &T::SetFailIfFilesNonExistent).Default(false);
  b.Enum<TDateMatchMode>(u"MatchMode", &T::GetMatchMode, &T::SetMatchMode).Default(TDateMatchMode::dmLastRun);
  b.DateTime(u"StaticDate", &T::GetStaticDate, &T::SetStaticDate);
  b.String(u"DateFileFolderPath", &T::GetDateFileFolderPath, &T::SetDateFileFolderPath);
  b.Bool(u"DateFolderRecurse", &T::GetDateFolderRecurse, &T::SetDateFolderRecurse).Default(false);
  b.Bool(u"AllowTolerance", &T::GetAllowTolerance, &T::SetAllowTolerance).Default(false);
  b.Integer(u"ToleranceLength", &T::GetToleranceLength, &T::SetToleranceLength).Default(1);
  b.Bool(u"AllowOverride", &T::GetAllowOverride, &T::SetAllowOverride).Default(false);
  b.String(u"OverrideVariable", &T::GetOverrideVariable, &T::SetOverrideVariable).TypeName(u"TVariableName");
  b.Bool(u"ExecuteOnFileNotFound", &T::GetExecuteOnFileNotFound, &T::SetExecuteOnFileNotFound).Default(false);
}

const TQLActionTypeInfo& TFileDependencyAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"File Dependency", u"", false};
  return info;
}

namespace {

// The file's last write as a local date-time, to the nanosecond the file system keeps.
bool FileTime(const std::string& path, double& value) {
  int64_t ns = 0;
  int error = 0;
  if (!winfiles::FileExists(path) || !winfiles::GetLastWriteTime(path, ns, error)) return false;
  // Rounds down for times before 1970 too: -1 ns gives second -1 with 999999999 ns left over,
  // where plain division would give second 0 and a negative rest.
  const time_t seconds = static_cast<time_t>(ns >= 0 ? ns / 1000000000 : (ns - 999999999) / 1000000000);
  tm local{};
  localtime_r(&seconds, &local);
  // The offset is the one in force at the file's own date, so summer time is taken from then and
  // not from today. The rest of the second is added as a fraction of a day: 500000000 ns is 0.5 /
  // 86400.
  value = UnixToDateTime(static_cast<int64_t>(seconds) + local.tm_gmtoff) +
          static_cast<double>(ns - static_cast<int64_t>(seconds) * 1000000000) / 1e9 / 86400.0;
  return true;
}

// Every file of the pattern's folder that its wildcard matches and, with `recurse`, each
// subfolder with the same wildcard, pushed onto the lines still to resolve. A link to a folder is
// not descended into, so that a loop of links cannot keep the walk going.
void FindMatches(const std::string& spec, bool recurse, std::vector<std::string>& pending) {
  const std::string dir = winfiles::ExtractDir(spec), mask = winfiles::ExtractName(spec);
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  winfiles::TFindOptions options;
  options.Filter = winfiles::faAnyFile;
  if (winfiles::FindFiles(spec, options, entries, error))
    for (const winfiles::TFindEntry& entry : entries)
      if (!(entry.Attributes & winfiles::faDirectory)) pending.push_back(dir + entry.Name);
  if (!recurse) return;
  entries.clear();
  options.DirectoriesOnly = true;
  if (winfiles::FindFiles(dir + "*", options, entries, error))
    for (const winfiles::TFindEntry& entry : entries)
      if ((entry.Attributes & winfiles::faDirectory) && !(entry.Attributes & winfiles::faSymLink))
        pending.push_back(dir + entry.Name + "/" + mask);
}

}  // namespace

String LastRunToText(double value) { return FloatToStr(value); }

bool LastRunFromText(const String& text, double& value) {
  String t = Trim(text);
  for (Char& c : t)
    if (c == u',') c = u'.';
  // TryStrToFloat sees a text with points only, so "46000,25" reads as 46000.25 while "1.2.3" is
  // refused.
  return !t.empty() && TryStrToFloat(t, value);
}

// Works through a stack that holds the given lines and whatever FindMatches adds to it, so nested
// folders need no recursion. Lines are taken from the end: the last one is resolved first, and
// callers must not rely on the order of Files. A file that two lines lead to is listed twice.
TResolvedFiles ExpandPathNames(const String& names, bool recurse, const std::function<void(const String&)>& report) {
  TResolvedFiles result;
  TStringList lines;
  lines.SetText(names);
  std::vector<std::string> pending;
  for (int i = 0; i < lines.Count(); ++i)
    if (!Trim(lines[i]).empty()) pending.push_back(PathOf(Trim(lines[i])));
  while (!pending.empty()) {
    std::string line = std::move(pending.back());
    pending.pop_back();
    // Only '*' makes a line a wildcard; a name with '?' alone is looked up as it stands. A
    // wildcard that matches nothing is neither reported nor counted as missing.
    const bool wild = line.find('*') != std::string::npos;
    if (!wild && !winfiles::DirectoryExists(line)) {
      if (winfiles::FileExists(line)) {
        result.Files.push_back(line);
      } else {
        report(FromUtf8(line));
        result.Missing = true;
      }
      continue;
    }
    if (!wild) line += (line.back() == '/' ? "" : "/") + std::string("*.*");
    FindMatches(line, recurse, pending);
  }
  return result;
}

TFileDependencyAction::TFileDependencyAction() : FStaticDate(Now()) {}

// A NaN would make each comparison with a file time false, so that no file could ever count as
// newer; it is stored as 0.
void TFileDependencyAction::SetStaticDate(double value) { FStaticDate = std::isnan(value) ? 0 : value; }

double TFileDependencyAction::GetLastRunDateTime() {
  double value = DateEpoch;
  return LastRunFromText(RetrieveValue(u"LastRun", String()), value) ? value : DateEpoch;
}

void TFileDependencyAction::SetLastRunDateTime(double value) {
  const String text = LastRunToText(value);
  // Compared as text, in the form it is stored in, so that an unchanged time causes no write.
  if (RetrieveValue(u"LastRun", String()) == text) return;
  String error;
  // A failed write does not fail the run: it gives a warning, and only if there is an error text.
  if (!PersistValue(String(), u"LastRun", text, error) && !error.empty())
    LogWarning(u"Unable to store the last run time: " + error);
}

bool TFileDependencyAction::Execute() {
  // Cleared first, so that an early return or a failure leaves nothing of an earlier run for
  // GetNextActionSource and StoreLastRun to act on.
  FChanged = false;
  FRunSucceeded = false;
  bool result = false;
  if (FAllowOverride) {
    if (FOverrideVariable.empty()) {
      LogError(u"Override Variable not specified");
      return false;
    }
    bool force = false;
    try {
      force = GetVariableValue(FOverrideVariable).AsBoolean();
    } catch (const std::exception&) {
      LogError(u"Error : The override variable \"" + FOverrideVariable + u"\" is not a boolean variable.");
      return false;
    }
    if (force) {
      LogSuccess(u"Overriding dependency check as variable \"" + FOverrideVariable + u"\" has value true.");
      // A forced run sets the same state as a found change, so the children run and, in last-run
      // mode, the time is stored.
      FChanged = true;
      FRunTime = Now();
      FRunSucceeded = true;
      return true;
    }
  }
  try {
    // The inner handler deals only with a reference pattern that matches no file, which can be set
    // to count as a change. Its rethrow and all other failures, such as an empty list of files to
    // check, reach the outer handler, which logs them and fails the action.
    try {
      FChanged = FilesHaveChanged();
      // With nothing newer the action either fails here or succeeds and leaves GetNextActionSource
      // to skip the children.
      result = FFail ? FChanged : true;
    } catch (const EFileNotFoundException& e) {
      if (!FExecuteOnFileNotFound) throw;
      LogInfo(e.Message() + u" Executing...");
      FChanged = true;
      result = true;
    }
  } catch (const std::exception& e) {
    LogError(u"Error : " + MessageOf(e));
    result = false;
  }
  // Taken before the children run and not when it is stored, so a file that changes while they run
  // is still newer at the next run.
  FRunTime = Now();
  FRunSucceeded = result;
  return result;
}

void TFileDependencyAction::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  TQLAction::GetNextActionSource(state, next);
  if (state == nsBeforeChildren) {
    // Nothing newer: the children are skipped and the run is complete.
    if (!FFail && !FChanged) next = naDelegateToParent;
    // When no child is going to run, the run ends here and its time is stored at once. Otherwise
    // storing waits for a later state and depends on the children having no errors.
    if (next == naDelegateToParent || !GetFirstExcutableChildAction()) StoreLastRun();
  } else if (!GetHasChildErrors()) {
    StoreLastRun();
  }
}

void TFileDependencyAction::StoreLastRun() {
  if (!FRunSucceeded || FMatchMode != TDateMatchMode::dmLastRun) return;
  // Cleared so that a further call for the same run does not store the time again.
  FRunSucceeded = false;
  SetLastRunDateTime(FRunTime);
  // The project information is written at once: a console build saves nothing else of it.
  try {
    if (IQLProjectPtr project = GetProject(); project && !project->GetFileName().empty()) project->SaveProjectInfo();
  } catch (const std::exception& e) {
    LogWarning(u"Unable to store the last run time: " + MessageOf(e));
  }
}

bool TFileDependencyAction::FilesHaveChanged() {
  String names;
  if (!TryExpandExpression(u"File and Directory List", FFileNames, names, true))
    throw Exception(u"File and directory list could not be expanded.");
  const TResolvedFiles resolved =
      ExpandPathNames(names, FRecurseFolders, [this](const String& line) { LogError(u"File not found : " + line); });
  // A missing name fails the check only if that option is set, but a list that yields no file at
  // all always does.
  if (resolved.Missing && FFailIfFilesNonExistent) throw Exception(u"Failing because some files could not be found.");
  if (resolved.Files.empty()) throw Exception(u"No files were found.");
  const double reference = MatchDateTime();
  bool changed = false;
  for (const std::string& file : resolved.Files) {
    double time = 0;
    // The time must be strictly later: a file exactly as old as the reference is unchanged. One
    // whose time cannot be read is passed over.
    if (!FileTime(file, time) || !(time > reference)) continue;
    changed = true;
    LogSuccess(u"File " + FromUtf8(file) + u" is newer than dependency.");
    // One newer file settles the answer; the loop goes on only to log the others.
    if (!FLogMatches) break;
  }
  if (changed)
    LogSuccess(u"Some files are newer than dependency.");
  else
    LogError(u"No files are newer than dependency");
  return changed;
}

double TFileDependencyAction::MatchDateTime() {
  double reference = 0;
  switch (FMatchMode) {
    case TDateMatchMode::dmStatic:
      reference = FStaticDate;
      LogInfo(u"Using static comparison timestamp : " + DateTimeToStr(reference));
      break;
    case TDateMatchMode::dmLastRun:
      reference = GetLastRunDateTime();
      LogInfo(u"Comparing file dates to last run : " + DateTimeToStr(reference));
      break;
    case TDateMatchMode::dmFileFolderNewest:
    case TDateMatchMode::dmFileFolderOldest: reference = FileFolderDateTime(); break;
  }
  // The tolerance is in minutes, 1440 to a day, and moves the reference later in every mode: with
  // 30, about 0.0208 of a day, a file must be more than half an hour newer to count.
  if (FAllowTolerance) reference += FToleranceLength / 1440.0;
  return reference;
}

double TFileDependencyAction::FileFolderDateTime() {
  String spec;
  if (!TryExpandExpression(u"Filespec for dependency", FDateFileFolderPath, spec, true))
    throw Exception(u"The filespec to use for dependency timestamp (" + FDateFileFolderPath + u") was invalid.");
  const TResolvedFiles resolved =
      ExpandPathNames(spec, FDateFolderRecurse, [this](const String& line) { LogError(u"File not found : " + line); });
  // This type of exception is what lets Execute apply ExecuteOnFileNotFound. A missing line is
  // only logged as long as another line gives a file.
  if (resolved.Files.empty()) throw EFileNotFoundException(Format(u"No files were found to match %s.", spec));
  const bool newest = FMatchMode == TDateMatchMode::dmFileFolderNewest;
  const std::string* best = nullptr;
  double bestTime = 0;
  for (const std::string& file : resolved.Files) {
    double time = 0;
    if (!FileTime(file, time)) continue;
    // The first file with a readable time is taken whatever its date; after that only a strictly
    // newer or older one replaces it, so the earlier entry wins a tie.
    if (!best || (newest ? time > bestTime : time < bestTime)) {
      best = &file;
      bestTime = time;
    }
  }
  if (best) {
    LogInfo(String(newest ? u"Newest" : u"Oldest") + u" comparison file found : " + FromUtf8(*best));
    LogInfo(u"File comparison date : " + DateTimeToStr(bestTime));
  }
  return bestTime;
}

}  // namespace ql::propack
