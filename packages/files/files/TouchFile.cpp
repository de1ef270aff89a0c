// The touch-files action.
#include "packages/files/files/TouchFile.h"

#include <ctime>
#include <vector>

#include "base/Format.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/Objects.h"
#include "packages/files/FileCommon.h"
#include "platform/com/Variant.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

// Rewrites last-write times of files and folders while keeping whichever half, date or time of
// day, is not selected. Execute settles FDateTime first, then feeds either the names of a file set
// or one expanded pattern to ProcessFiles, which lists matches, calls TouchFile on them and calls
// itself for subfolders. TouchFile reads the old time, has TouchedTime merge it with FDateTime,
// and writes the result back. The methods share state through members: FFileCount adds up
// successes over the whole walk, FSkipped describes the latest TouchFile call, and FGroupOpen
// tells CloseGroup whether a log group is still pending.
QL_DEFINE_CLASS(TCustomTouchFilesAction, TQLAction) {}

QL_DEFINE_CLASS(TTouchFilesAction, TCustomTouchFilesAction) {
  using T = TTouchFilesAction;
  b.SerializeAs(u"action.files.touch");
  b.DateTime(u"DateTime", &T::GetDateTime, &T::SetDateTime);
  b.String(u"FileSpec", &T::GetFileSpec, &T::SetFileSpec);
  // The defaults given here repeat the member initialisers in the class, so a change to one has to
  // be made to the other.
  b.Bool(u"TouchDate", &T::GetTouchDate, &T::SetTouchDate).Default(true);
  b.Bool(u"TouchTime", &T::GetTouchTime, &T::SetTouchTime).Default(true);
  b.Bool(u"TouchReadOnly", &T::GetTouchReadOnly, &T::SetTouchReadOnly).Default(false);
  b.Bool(u"Recurse", &T::GetRecurse, &T::SetRecurse).Default(false);
  // A result of the run, not a setting: it has no setter and is not stored.
  b.Integer(u"FileCount", &T::GetFileCount).Stored(false);
  b.Bool(u"UseNow", &T::GetUseNow, &T::SetUseNow).Default(false);
  // A text view of the same FDateTime that the DateTime property exposes, hence not stored a
  // second time.
  b.String(u"DateTimeAsString", &T::GetDateTimeAsString, &T::SetDateTimeAsString).Stored(false);
  b.Bool(u"LogFilesAffected", &T::GetLogFilesAffected, &T::SetLogFilesAffected).Default(false);
  b.String(u"FileSetName", &T::GetFileSetName, &T::SetFileSetName);
  b.Bool(u"UseFileSet", &T::GetUseFileSet, &T::SetUseFileSet).Default(false);
  b.Enum<TTouchOperation>(u"TouchOperation", &T::GetTouchOperation, &T::SetTouchOperation).Default(toFiles);
  b.String(u"VariableName", &T::GetVariableName, &T::SetVariableName).TypeName(u"TVariableName");
}

const TQLActionTypeInfo& TTouchFilesAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Touch File(s)", u"modified date time", false};
  return info;
}

int64_t TouchedTime(int64_t current, double value, bool touchDate, bool touchTime) {
  time_t seconds = static_cast<time_t>(current / 1000000000);
  // Integer division rounds toward zero, so times before 1970 need one second less: -1500000000
  // gives -1 and is corrected to -2, the second in which that moment lies.
  if (current < 0 && current % 1000000000 != 0) --seconds;
  struct tm file {};
  localtime_r(&seconds, &file);
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  if (touchDate) {
    file.tm_year = year - 1900;
    file.tm_mon = month - 1;
    file.tm_mday = day;
  }
  if (touchTime) {
    file.tm_hour = hour;
    file.tm_min = minute;
    file.tm_sec = second;
  }
  // Applied even when the time of day is kept: a file at 10:20:37 that only gets a new date ends
  // at 10:20:36.
  file.tm_sec &= ~1;  // the file system's local form keeps even seconds only
  // localtime_r filled this flag for the old date. The new date may fall on the other side of a
  // daylight-saving change, so mktime has to work it out again or the hour could shift.
  file.tm_isdst = -1;
  // The fraction of a second in the old time is dropped here, as the result is built from whole
  // seconds.
  return static_cast<int64_t>(mktime(&file)) * 1000000000;
}

// FDateTime has no initialiser in the class, so it must get its value here.
TCustomTouchFilesAction::TCustomTouchFilesAction() : FDateTime(Now()) {}

String TCustomTouchFilesAction::GetDateTimeAsString() const { return FormatDateTime(u"c", FDateTime); }

void TCustomTouchFilesAction::SetDateTimeAsString(const String& value) {
  TDateTime parsed;
  // Text that does not parse leaves the previous date in place without an error.
  if (TryStrToDateTime(value, parsed)) FDateTime = parsed;
}

String TCustomTouchFilesAction::GetFormattedDescription() const {
  return Format(u"%s [%s]", GetActionName(), FUseFileSet ? FFileSetName : FFileSpec);
}

void TCustomTouchFilesAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  props.Add(u"DateTime");
  props.Add(u"FileCount");
  props.Add(u"DateTimeAsString");
}

void TCustomTouchFilesAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[Touch]", u"TouchDate=Touch Date", u"TouchTime=Touch Time", u"Recurse=Recurse Directories",
        u"TouchReadOnly=Touch Read Only", u"DateTimeString=Date Time", u"FileSpec=File Specification",
        u"UseNow=Use Now", u"[Logging]", u"LogFilesAffected=Log Files Affected"})
    alias.Add(line);
}

void TCustomTouchFilesAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"TouchDate=Touch File Date", u"TouchTime=Touch File Time", u"Recurse=Recurse Directories",
        u"TouchReadOnly=Touch Read Only Files", u"FileSpec=File Specification (wildcards may be used)",
        u"DateTimeString=Date Time", u"UseNow=Use Now for Date Time", u"LogFilesAffected=Log each file touched"})
    desc.Add(line);
}

// FUseFileSet decides which source counts: a blank file spec is accepted with a file set, and the
// set's name is checked only then.
bool TCustomTouchFilesAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (FFileSpec.empty() && !FUseFileSet) {
    error->AddError(u"File Spec", u"File spec has not been set", nullptr);
    return false;
  }
  if (FUseFileSet && FFileSetName.empty()) {
    error->AddError(u"File Set", u"File Set has not been set", nullptr);
    return false;
  }
  return true;
}

// Can be called repeatedly, since the flag makes later calls do nothing. ProcessFiles uses this to
// end the group before logging an error, and Execute still calls it at the end of the walk.
void TCustomTouchFilesAction::CloseGroup() {
  if (!FGroupOpen) return;
  FGroupOpen = false;
  EndMessageGroup();
}

bool TCustomTouchFilesAction::TouchFile(const std::string& path) {
  // A skipped file returns true just like a touched one, so callers need this flag to tell the two
  // apart. It is reset first so that an earlier skip does not carry over.
  FSkipped = false;
  const uint32_t attributes = winfiles::FileGetAttr(path);
  if (attributes == winfiles::kInvalidAttributes) return false;
  const bool readOnly = (attributes & winfiles::faReadOnly) != 0;
  int error = 0;
  if (readOnly) {
    if (!FTouchReadOnly) {
      FSkipped = true;
      return true;
    }
    // The read-only bit is taken off for the write and the saved attributes are put back
    // afterwards.
    if (!winfiles::FileSetAttr(path, attributes & ~winfiles::faReadOnly, error)) return false;
  }
  int64_t current = 0;
  bool ok = winfiles::GetLastWriteTime(path, current, error) &&
            winfiles::SetLastWriteTime(path, TouchedTime(current, FDateTime, FTouchDate, FTouchTime), error);
  // Runs whether or not the write worked, so a failed touch still restores the attributes. Its own
  // result does not change what is returned.
  if (readOnly) winfiles::FileSetAttr(path, attributes, error);
  if (ok) ++FFileCount;
  return ok;
}

bool TCustomTouchFilesAction::ProcessFiles(const std::string& spec) {
  const std::string dir = winfiles::ExtractDir(spec);
  const std::string pattern = winfiles::ExtractName(spec);
  bool result = true;
  try {
    winfiles::TFindOptions options;
    // Only the files-only mode can be expressed as this filter. The folders-only mode drops plain
    // files inside the loop below.
    if (FTouchOperation == toFiles) options.Filter = winfiles::faAnyFile & ~winfiles::faDirectory;
    std::vector<winfiles::TFindEntry> entries;
    int error = 0;
    // The return value is not checked: a folder without matches is no failure, and its subfolders
    // may still hold some.
    winfiles::FindFiles(spec, options, entries, error);
    for (const winfiles::TFindEntry& entry : entries) {
      if (FTouchOperation == toDirs && !(entry.Attributes & winfiles::faDirectory)) continue;
      const std::string path = dir + entry.Name;
      if (!TouchFile(path)) {
        CloseGroup();
        LogError(u"Error touching file: " + Shown(path));
        result = false;
        // Ends the work on this folder's matches only; the recursion below still runs, with the
        // result already false.
        break;
      }
      if (FSkipped)
        LogInfo(u"Skipped read only file: " + Shown(path));
      else if (FLogFilesAffected)
        LogInfo(u"Touched: " + Shown(path));
    }
    if (FRecurse) {
      winfiles::TFindOptions dirs;
      dirs.Filter = winfiles::faDirectory;
      dirs.DirectoriesOnly = true;
      if (winfiles::FindFiles(dir + "*.*", dirs, entries, error))
        for (const winfiles::TFindEntry& entry : entries)
          if ((entry.Attributes & winfiles::faDirectory) && !(entry.Attributes & winfiles::faSymLink))
            // Any failing file fails the walk, whichever folder it lies in.
            if (!ProcessFiles(dir + entry.Name + "/" + pattern)) result = false;
    }
  } catch (const std::exception& e) {
    // Each level of the recursion catches its own exceptions, so a folder that raises does not
    // stop its siblings.
    result = false;
    CloseGroup();
    LogError(MessageOf(e));
  }
  return result;
}

bool TCustomTouchFilesAction::Execute() {
  if (!FTouchDate && !FTouchTime) {
    LogError(u"Both Touch Date and Touch Time are not set, nothing to do");
    return false;
  }
  // The clock is read once per run, so the files share one time, and it wins over a configured
  // variable. A variable that holds something other than a date leaves FDateTime as it was.
  if (FUseNow) {
    FDateTime = Now();
  } else if (!FVariableName.empty()) {
    const Variant value = GetVariableValue(FVariableName);
    if (value.VarType() == varDate) FDateTime = value.AsDouble();
  }
  FFileCount = 0;
  LogInfo(FTouchOperation == toFiles  ? u"Touching Files Only"
          : FTouchOperation == toDirs ? u"Touching Directories Only"
                                      : u"Touching Files and Directories");
  if (FUseFileSet) {
    auto service = GetProjectObjectService();
    // With no service the object stays null, the cast then yields null too, and both cases end in
    // the same not-found error.
    IProjectObjectPtr object = service ? service->GetRegisteredObject(FFileSetName, kFileSetObjectCategory) : nullptr;
    auto fileSet = std::dynamic_pointer_cast<IQLFileSet>(object);
    if (!fileSet) {
      LogError(u"FileSet \"" + FFileSetName + u"\" not found.");
      return false;
    }
    LogInfo(u"Using FileSet: " + FFileSetName);
    // The names are copied out before any file is touched, so an error while listing the set ends
    // the run with nothing changed.
    std::vector<String> files;
    try {
      for (const TFileSetItem& item : fileSet->GetFileList()) files.push_back(item.FileName);
    } catch (const std::exception& e) {
      LogError(MessageOf(e));
      service->ReleaseObject(object);
      return false;
    }
    if (FLogFilesAffected) {
      StartMessageGroup(u"Files changed", gtMessages, TStatusTag::Information);
      FGroupOpen = true;
    }
    // Single files that fail are logged; they do not fail a file-set run.
    for (const String& file : files) ProcessFiles(ToPath(file));
    CloseGroup();
    LogSuccess(u"Processed " + IntToStr(FFileCount) + u" file(s)");
    service->ReleaseObject(object);
    return true;
  }
  String spec;
  try {
    spec = ExpandExpression(FFileSpec, true);
  } catch (const std::exception& e) {
    LogError(MessageOf(e));
    return false;
  }
  // Validate sees only the unexpanded text, so an expression that expands to nothing has to be
  // caught here.
  if (spec.empty()) {
    LogError(u"File spec is blank");
    return false;
  }
  LogInfo(u"Touching " + spec + u" using Date/Time: " + DateTimeToStr(FDateTime));
  if (FLogFilesAffected) {
    StartMessageGroup(u"Files Touched", gtMessages, TStatusTag::Information);
    FGroupOpen = true;
  }
  const bool result = ProcessFiles(ToPath(spec));
  CloseGroup();
  if (result)
    LogSuccess(u"Processed " + IntToStr(FFileCount) + u" file(s)");
  else
    LogError(u"Processed " + IntToStr(FFileCount) + u" file(s) before error occurred");
  return result;
}

}  // namespace ql::filepack
