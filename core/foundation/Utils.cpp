// Product file locations, GUIDs, host hooks and the crash report.
#include "core/foundation/Utils.h"

#include "platform/rtl/Guid.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/Exception.h"
#include "core/foundation/Path.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/ShellFolders.h"

namespace ql {

namespace {
// -1 until first asked.
std::atomic<int> GFastPathsOn{-1};
}  // namespace

bool FastPathsOn() {
  int on = GFastPathsOn.load(std::memory_order_relaxed);
  if (on < 0) {
    on = PlainPathChosen() ? 0 : 1;
    GFastPathsOn.store(on, std::memory_order_relaxed);
  }
  return on != 0;
}

void SetFastPathsOn(bool on) { GFastPathsOn.store(on ? 1 : 0, std::memory_order_relaxed); }

namespace {

const Char kProductWord[] = u"Quillon";
const Char kProductName[] = u"Quillon8";
constexpr size_t kBugReportKeep = 0x80000;

String WithSlash(String dir) {
  if (dir.empty() || dir.back() != u'/') dir += u'/';
  return dir;
}

TGlobalErrorReportingProc gErrorProc;
TStackTraceProc gStackTraceProc = nullptr;

}  // namespace

String NewGUIDString() { return NewGUIDText(); }

// The mapped machine and user folders are the product's own folders already, so the product's
// sub-folders are not added again.
String GetProductIniFileName() { return TPathUtils::GetCommonAppDataFolder() + kProductName + u".ini"; }

String GetProductUserIniFileName() { return WithSlash(TPathUtils::GetUserAppDataFolder()) + kProductName + u".ini"; }

String GetQLUserVariablesIniFileName() {
  return WithSlash(TPathUtils::GetUserAppDataFolder()) + u"QLUserVariables.ini";
}

String GetUserPersistentVarFile() { return WithSlash(TPathUtils::GetUserAppDataFolder()) + u"QLPersistentVars.xml"; }

String GetDefaultProjectDir() {
  try {
    const String docs = TPathUtils::GetMyDocumentsFolder();
    const String dir =
        !docs.empty() ? WithSlash(docs) + kProductWord + u" Projects/" : TPathUtils::GetAppPath() + u"Projects/";
    win::ForceDirectories(ToUtf8(dir));
    return TPathUtils::DirectoryExists(dir) ? dir : String();
  } catch (...) {
    return {};
  }
}

bool IsQuillonINIWritable() {
  static std::once_flag once;
  static bool writable = false;
  std::call_once(once, [] {
    try {
      const int fd = open(ToUtf8(GetProductIniFileName()).c_str(), O_WRONLY | O_CLOEXEC);
      writable = fd >= 0;
      if (fd >= 0) close(fd);
    } catch (const Exception&) {
      writable = false;
    }
  });
  return writable;
}

void AssignGlobalErrorReportingProcedure(TGlobalErrorReportingProc proc) { gErrorProc = proc; }

void RemoveGlobalErrorReportingProcedure(TGlobalErrorReportingProc proc) {
  if (gErrorProc.Code == proc.Code) gErrorProc = {};
}

void ReportGlobalError(const String& text) {
  if (!gErrorProc.Code) throw Exception(u"Unable to report global error : " + text);
  gErrorProc.Code(gErrorProc.Data, text);
}

void AssignStackTraceProc(TStackTraceProc proc) { gStackTraceProc = proc; }

String GetStackTrace(bool a, bool b, bool c) { return gStackTraceProc ? gStackTraceProc(a, b, c) : String(); }

String GetBugReportFileName() {
  const String folder = win::GetUserStateFolder();
  if (folder.empty()) return {};
  return folder + u"/" + LowerCase(kProductWord) + u" BugReport.txt";
}

void WriteBugReportFile(const String& text) {
  try {
    const String fileName = GetBugReportFileName();
    if (fileName.empty()) return;
    // Reports may hold paths and messages: keep them in a folder only the user can read.
    win::ForceDirectories(ToUtf8(win::GetUserStateFolder()), 0700);
    const std::string path = ToUtf8(fileName);
    IFileSystem& files = CurrentFileSystem();

    // A link or anything else but a regular file at the report's name was not made here: it is
    // neither read nor written through.
    TFileStatus status;
    if (files.Stat(path, status, false) && !status.IsRegular()) return;

    TStringList lines;
    if (status.IsRegular()) {
      try {
        const std::string bytes = files.ReadFile(path);
        TBytesStream in(TBytes(bytes.begin(), bytes.end()));
        lines.LoadFromStream(in);
        const String old = lines.Text();
        if (old.size() > kBugReportKeep) {
          lines.SetText(StringView(old).substr(0, kBugReportKeep));
          lines.Add(u"(Excess information trimmed.)");
        }
      } catch (...) {
        // An unreadable old report does not stop the new one.
      }
    }

    lines.Insert(0, text);
    TBytesStream out;
    lines.SetWriteBOM(true);
    lines.SaveToStream(out, TEncoding::Unicode());
    // Replaced, not rewritten in place: a failed write keeps the old reports.
    TReplaceOptions options;
    options.NewMode = 0600;
    files.ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(out.Memory()), out.Bytes().size()), options);
  } catch (...) {
    // Crash reporting must never fail the caller.
  }
}

}  // namespace ql
