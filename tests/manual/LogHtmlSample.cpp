// Records a small but typical build in a log archive and exports it through both built-in log
// pages, for a person (or a screenshot) to look at. Run by scripts/screenshot-log-html.sh, never
// by ctest. Usage: ql_log_html_sample OUTPUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/startup/CoreModules.h"
#include "core/logging/Archive.h"
#include "core/logging/Export.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"

namespace {

using namespace ql;

// Feeds an invented build, event by event, into a fresh log archive, then renders it as a flat
// light page and a tree-style dark page. A small recorder holds the archive and a simulated clock,
// so durations come from the script and not from real time. The environment is pointed at a work
// folder before the core starts, and the build must be fully recorded before its id is fetched for
// export. Each page passes through a temporary XML file that is deleted once the HTML is made.
// Dates count in days, hence a second is 1/86400.
constexpr TDateTime kSecond = 1.0 / 86400;

// Keeps a reference to the archive, which must outlive it. Only Tick moves the clock, so start
// events and messages take the current time, while end events first advance it.
class TBuild {
 public:
  TBuild(IQLLogArchive& archive, TDateTime start) : FA(archive), FNow(start) {}

  void Target(const String& id, const String& name) { FA.Receiver_StartActionList(id, String(), name, 1, 0, FNow); }
  // Closing a target costs one simulated second on top of its actions.
  void EndTarget(const String& id, bool ok) { FA.Receiver_EndActionList(id, 1, Tick(1), ok); }
  // The id and the type are each passed twice to the receiver. An empty parent marks a top-level
  // action and gives 0 where a nested one gives 1.
  void Action(const String& id, const String& target, const String& parent, const String& type, const String& name) {
    FA.Receiver_StartAction(id, id, target, parent, type, type, name, 1, parent.empty() ? 0 : 1, 1, bsRunning, FNow,
                            false);
  }
  // The seconds are added to the shared clock, so an action's span also covers whatever ended
  // inside it. The success flag is true for bsCompleted alone; bsErrorIgnored passes false along
  // with its own status.
  void End(const String& id, const String& target, TQLActionStatus status, int seconds) {
    FA.Receiver_EndAction(id, target, 1, 1, status == bsCompleted, status, Tick(seconds), false);
  }
  void Say(const String& id, const String& text, TStatusTag tag = TStatusTag::Information) {
    FA.Receiver_LogMessage(id, 1, text, tag, FNow);
  }
  void Group(const String& id, const String& title) {
    FA.Receiver_StartMessageGroup(id, 1, title, gtConsole, TStatusTag::Information);
  }
  void EndGroup(const String& id, TStatusTag tag) { FA.Receiver_EndMessageGroup(id, 1, tag); }
  // Advances the clock and returns the new time, so a call has a lasting effect on every later
  // event.
  TDateTime Tick(int seconds) { return FNow += seconds * kSecond; }

 private:
  IQLLogArchive& FA;
  TDateTime FNow;
};

void RecordSampleBuild(IQLLogArchive& archive) {
  // A fixed start gives the same recorded times on every run.
  const TDateTime start = EncodeDateTime(2026, 12, 15, 9, 30, 0, 0);
  archive.Receiver_StartBuild(u"Nightly build", start, false, String(), false, u"builder");
  // The clock starts at the time given to Receiver_StartBuild, so the first target begins exactly
  // with the build.
  TBuild b(archive, start);

  b.Target(u"{T1}", u"Build");
  b.Action(u"{A1}", u"{T1}", String(), u"TSetVariableAction", u"Set VERSION to 8.1.0");
  b.Say(u"{A1}", u"VERSION = 8.1.0");
  b.End(u"{A1}", u"{T1}", bsCompleted, 1);

  // Stays open while {A3} and {A4} run as its children, and is ended after both.
  b.Action(u"{A2}", u"{T1}", String(), u"TGroupAction", u"Compile the libraries");
  b.Action(u"{A3}", u"{T1}", u"{A2}", u"TRunProgramAction", u"Compile libcore");
  b.Say(u"{A3}", u"Running: make -C core -j8");
  b.Group(u"{A3}", u"Compiler output");
  // One message can hold several lines: this one has three, separated by CR LF, so the pages are
  // also shown multi-line text.
  b.Say(u"{A3}", u"cc -O2 -c strings.c -o strings.o\r\ncc -O2 -c paths.c -o paths.o\r\ncc -O2 -c xml.c -o xml.o");
  b.Say(u"{A3}", u"xml.c:214:9: warning: unused variable 'depth' [-Wunused-variable]", TStatusTag::Warning);
  b.Say(u"{A3}", u"ar rcs libcore.a strings.o paths.o xml.o");
  b.EndGroup(u"{A3}", TStatusTag::Warning);
  b.Say(u"{A3}", u"Exit code 0", TStatusTag::Success);
  b.End(u"{A3}", u"{T1}", bsCompleted, 42);
  b.Action(u"{A4}", u"{T1}", u"{A2}", u"TRunProgramAction", u"Compile libnet");
  b.Say(u"{A4}", u"Running: make -C net -j8");
  b.Say(u"{A4}", u"Exit code 0", TStatusTag::Success);
  b.End(u"{A4}", u"{T1}", bsCompleted, 17);
  // Zero extra seconds, yet the group spans 42 + 17 = 59 seconds, because its children moved the
  // same clock.
  b.End(u"{A2}", u"{T1}", bsCompleted, 0);

  b.Action(u"{A5}", u"{T1}", String(), u"TRunProgramAction", u"Run the unit tests");
  b.Say(u"{A5}", u"Running: ./run-tests --all");
  b.Group(u"{A5}", u"Test output");
  b.Say(u"{A5}", u"[ RUN      ] Paths.JoinKeepsOneSlash\r\n[       OK ] Paths.JoinKeepsOneSlash (0 ms)");
  b.Say(u"{A5}",
        u"[ RUN      ] Xml.ParsesEntities\r\nxml_test.c:88: expected 3 entities, got 2\r\n[  FAILED  ] "
        u"Xml.ParsesEntities (1 ms)",
        TStatusTag::Error);
  b.EndGroup(u"{A5}", TStatusTag::Error);
  b.Say(u"{A5}", u"1 of 212 tests failed; the failure is ignored on nightly builds", TStatusTag::Warning);
  // The action reports an ignored error, and its target still ends as successful below. This gives
  // the pages a state between success and failure.
  b.End(u"{A5}", u"{T1}", bsErrorIgnored, 9);
  b.Action(u"{A6}", u"{T1}", String(), u"TCommentAction", u"Packaging follows in its own target");
  b.End(u"{A6}", u"{T1}", bsCompleted, 0);
  b.EndTarget(u"{T1}", true);

  b.Target(u"{T2}", u"Package");
  b.Action(u"{A7}", u"{T2}", String(), u"TCopyFilesAction", u"Copy the binaries to the staging folder");
  b.Say(u"{A7}", u"Copied 14 files to /srv/staging/8.1.0");
  b.End(u"{A7}", u"{T2}", bsCompleted, 2);
  b.Action(u"{A8}", u"{T2}", String(), u"TUploadAction", u"Upload the archive");
  b.Say(u"{A8}", u"Connecting to releases.example.org ...");
  b.Say(u"{A8}", u"Upload failed: connection refused (port 443)", TStatusTag::Error);
  // A real error this time: the target ends as failed, and so does the build, which names {A8} in
  // its closing call.
  b.End(u"{A8}", u"{T2}", bsError, 5);
  b.EndTarget(u"{T2}", false);

  // The steps add up to 1 + 42 + 17 + 9 + 1 + 2 + 5 + 1 + 1 = 79 seconds, so a build begun at
  // 9:30:00 ends at 9:31:19.
  archive.Receiver_EndBuild(false, b.Tick(1), false, u"{A8}", 1);
}

// Returns 1 so that callers can report and leave in one statement.
int Fail(const std::string& what) {
  std::fprintf(stderr, "ql_log_html_sample: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: ql_log_html_sample OUTPUT_FOLDER");
  // Made absolute so that the paths put in the environment do not depend on the working folder.
  const std::filesystem::path out = std::filesystem::absolute(argv[1]);
  // Everything the core writes stays in the output folder: settings, the lock folder, the archive.
  for (const char* sub : {"machine", "user", "run"}) std::filesystem::create_directories(out / "work" / sub);
  // Creating a folder is subject to the umask, so the owner-only mode is set explicitly.
  chmod((out / "work" / "run").c_str(), 0700);
  // These must be set before InitializeCoreModules, because the folder lookups read the
  // environment when called; set later, start-up could already have used the user's real folders.
  setenv("QL_MACHINE_DIR", (out / "work" / "machine").c_str(), 1);
  setenv("QL_USER_DIR", (out / "work" / "user").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (out / "work" / "run").c_str(), 1);

  try {
    InitializeCoreModules();
    auto archive = std::make_shared<TQLLogArchive>();
    const String archiveFile = FromUtf8((out / "work" / "sample.qll8").string());
    // Drops the archive of an earlier run, so the new one holds just this build. A missing file is
    // no error here.
    std::filesystem::remove(out / "work" / "sample.qll8");
    if (!archive->Open(archiveFile, false, nullptr)) return Fail(ToUtf8(archive->GetErrorMessage()));
    RecordSampleBuild(*archive);
    const String build = archive->GetLatestBuildHistoryItem()->GetBuildID();
    // The same set goes to both the XML export and the HTML transform, so the two stages agree on
    // what is included.
    const TQLLogExportOptions options{eoIncludeXMLRoot,         eoIncludeActionOutput,  eoIncludeActionType,
                                      eoIncludeActionStartTime, eoIncludeActionRunTime, eoIncludeHeading,
                                      eoIncludeSummary,         eoIncludeLineNumbers,   eoIncludeSearch};
    const struct {
      const char* file;
      TLogExportHTMLStyle style;
      TLogExportHtmlTheme theme;
      // Extra settings as text lines of the form name=value; only the tree page has one.
      const char16_t* extra;
    } pages[] = {
        {"flat.html", TLogExportHTMLStyle::Flat, TLogExportHtmlTheme::Light, u""},
        {"tree.html", TLogExportHTMLStyle::Tree, TLogExportHtmlTheme::Dark, u"ExpandAll=1"},
    };
    for (const auto& page : pages) {
      String xml;
      // Fills xml with the path of the exported file, which the transform then reads. Exporting
      // again for each page is needed because the file is removed at the end of every round.
      if (!archive->ExportBuildLog(efXML, build, String(), u"/home/builder/projects/nightly.qlp8", xml, options))
        return Fail(ToUtf8(archive->GetErrorMessage()));
      TStringList extra;
      extra.SetText(page.extra);
      const String html = FromUtf8((out / page.file).string());
      CreateLogTransformer(nullptr)->Transform(nullptr, html, String(), extra, options, page.theme, page.style, efHTML,
                                               xml);
      std::filesystem::remove(ToUtf8(xml));
      // Only finished page paths go to stdout, while errors go to stderr, so a calling script can
      // read the output as a list of files.
      std::printf("%s\n", ToUtf8(html).c_str());
    }
    archive->Close();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}
