// The product's file locations, new GUID texts, the host's error and stack-trace hooks, and the
// crash-report writer.
#pragma once

#include "base/Text.h"

namespace ql {

// The answers some hot paths remember (see CONTRIBUTING.md, "Fast paths") are worked out afresh
// every time when this is false: QL_PLAIN_PATHS=1 in the environment makes it so at start, and a
// test that compares both paths sets it either way.
bool FastPathsOn();
void SetFastPathsOn(bool on);

// A new random GUID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
String NewGUIDString();

// The machine INI: <machine folder>/Quillon8.ini.
String GetProductIniFileName();
// The user INI, user-variables INI and persistent-variables file, in the user folder.
String GetProductUserIniFileName();
String GetQLUserVariablesIniFileName();
String GetUserPersistentVarFile();
// "<documents>/Quillon Projects/" (else "<program folder>/Projects/"), created when missing;
// empty when it cannot be had. Never raises.
String GetDefaultProjectDir();
// Whether the machine INI exists and can be opened for writing; tested once per process.
bool IsQuillonINIWritable();

// The host's error sink: a method (Code called with Data). Installed and removed by the host while
// no worker thread runs; the hooks take no lock.
struct TGlobalErrorReportingProc {
  void (*Code)(void* Data, const String& text) = nullptr;
  void* Data = nullptr;
};
void AssignGlobalErrorReportingProcedure(TGlobalErrorReportingProc proc);
// Removes the installed procedure only when it has the same Code.
void RemoveGlobalErrorReportingProcedure(TGlobalErrorReportingProc proc);
// Raises ql::Exception "Unable to report global error : <text>" when none is installed.
void ReportGlobalError(const String& text);

using TStackTraceProc = String (*)(bool, bool, bool);
void AssignStackTraceProc(TStackTraceProc proc);  // nullptr removes it
String GetStackTrace(bool a, bool b, bool c);     // empty when none is installed

// The crash-report file: "quillon BugReport.txt" in the per-user state folder.
String GetBugReportFileName();
// Puts `text` at the top of the crash-report file, keeping at most 0x80000 units of older reports.
// Never raises.
void WriteBugReportFile(const String& text);

}  // namespace ql
