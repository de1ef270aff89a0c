/*
 * Checks the text that the two help-compiler actions produce and the text they read back. The
 * parameters-file tests set properties on a hosted action, call GenerateHMIni and compare the
 * lines, whose order counts. The output tests feed captured compiler text to ProcessOutput and
 * compare the metrics and messages recorded by the context. File names, command lines and caption
 * codes are checked through static or free functions that need no host.
 */
#include "packages/helpauthoring/actions/HMActions.h"

#include <gtest/gtest.h>

#include "core/process/Spawn.h"
#include "tests/support/ActionHost.h"

namespace ql::helpauthpack {
namespace {

// An action under a root with a namespace, running under a recording context.
template <class A>
struct THosted : testsupport::TActionHost {
  // The action must exist before the constructor body hands it to Start, which the member
  // initialiser ensures.
  std::shared_ptr<A> Action = std::make_shared<A>();
  THosted() { Start(Action); }
  // Joins the lines with commas for a short comparison. CommaText puts quotes around a line that
  // itself holds a comma or a space, so such lines look different here from what is in the list.
  String Lines(const String& variables = String()) {
    TStringList lines;
    Action->GenerateHMIni(lines, variables);
    return lines.CommaText();
  }
};

TEST(HMParameters, Version3Lines) {
  THosted<THM3Action> h;
  h.Action->SetCompileHTMLHelp(true);
  // No output file is set, so the format's line is the bare key; the 4 is the default mask.
  EXPECT_EQ(h.Lines(), u"chm,I=4");
  h.Action->SetHTMLHelpOpt(0);  // a mask of 0 writes no "I="
  h.Action->SetCompilePDF(true);
  h.Action->SetPDFFile(u"out.pdf");
  h.Action->SetPDFTemplateFile(u"t.mnl");
  h.Action->SetCompileEPub(true);  // nothing for version 3
  h.Action->SetKeepTemp(true);
  h.Action->SetDontClose(true);
  // The variables file is trimmed and repeated in both format blocks, while the two switches come
  // once at the end. PDF still has its default mask of 64.
  EXPECT_EQ(h.Lines(u" vars.txt "), u"chm,V=vars.txt,pdf=out.pdf,Template=t.mnl,I=64,V=vars.txt,/keeptemp,/dontclose");
}

TEST(HMParameters, Version4BlocksByVersion) {
  THosted<TQLHM4Action> h;
  h.Action->SetCompileWinHelp(true);
  h.Action->SetCompileRTF(true);
  h.Action->SetCompileMobiHelp(true);
  h.Action->SetDontClose(true);
  h.Action->SetHMVersion(hm7);
  // With hm7, WinHelp and RTF are dropped although switched on, and so is /dontclose. EBOOK is the
  // default option text of the Mobi format.
  EXPECT_EQ(h.Lines(), u"MOBI,I=EBOOK");
  h.Action->SetHMVersion(hm6);
  EXPECT_EQ(h.Lines(), u"HLP,I=HLP,RTF,I=RTF,/dontclose");
  h.Action->SetHMVersion(hm8);
  // Above hm7 none of the three chosen formats is written, which leaves the switch alone.
  EXPECT_EQ(h.Lines(), u"/dontclose");
}

TEST(HMParameters, SkinsAndOptionCaptions) {
  THosted<TQLHM4Action> h;
  h.Action->SetCompileHTMLHelp(true);
  // An empty skin still gives an "O=" line.
  EXPECT_EQ(h.Lines(), u"CHM,I=CHM,O=");
  h.Action->SetHTMLHelpOpt(u"CHM,breadcrumb TRAIL,Auto-TOC,Auto-TOC");
  h.Action->SetSkinFileName(u"a.hmskin;/my skins/b.hmskin");
  TStringList lines;
  h.Action->GenerateHMIni(lines, String());
  // Compares the raw text because CommaText would add its own quotes. The second Auto-TOC stays,
  // as one occurrence of a caption is replaced, and only the skin path with a space is quoted.
  EXPECT_EQ(lines.Text(),
            u"CHM\r\nI=CHM,OPT_BREADTRAIL,OPT_ATOC,Auto-TOC\r\nO=a.hmskin\r\nO=\"/my skins/b.hmskin\"\r\n");
  // The multimedia block keeps its captions as they are.
  h.Action->SetCompileHTMLHelp(false);
  h.Action->SetCompileMMH(true);
  h.Action->SetMMHOpt(u"EBOOK,Print button");
  EXPECT_EQ(h.Lines(), u"EBOOK,\"I=EBOOK,Print button\",O=");
}

TEST(HMParameters, FileNamesAndCommandLine) {
  EXPECT_EQ(TCustomHMAction::ParametersFileOf(u"/docs/Manual.hmxz"), u"/docs/ManualQL.ini");
  // The dot belongs to the folder, so it must not be taken for the start of an extension.
  EXPECT_EQ(TCustomHMAction::ParametersFileOf(u"/my.docs/Manual"), u"/my.docs/ManualQL.ini");
  EXPECT_EQ(TCustomHMAction::CommandLineOf(u"/My Docs/Guide.hmxz", u"/My Docs/GuideQL.ini"),
            u"\"/My Docs/Guide.hmxz\" \"/My Docs/GuideQL.ini\" ");
  // The project file is quoted when it needs it, the parameters file in both cases, and the line
  // ends with a space.
  EXPECT_EQ(TCustomHMAction::CommandLineOf(u"/Docs/Guide.hmxz", u"/Docs/GuideQL.ini"),
            u"/Docs/Guide.hmxz \"/Docs/GuideQL.ini\" ");
  // Each file one argument whatever it holds, and never a switch.
  EXPECT_EQ(SplitCommandLine(TCustomHMAction::CommandLineOf(u"x\" /breakout \"y.hmxz", u"/d/a\"b.ini")),
            (std::vector<String>{u"x\" /breakout \"y.hmxz", u"/d/a\"b.ini"}));
  // The leading "./" keeps a project name that starts with a dash from being read as an option.
  EXPECT_EQ(SplitCommandLine(TCustomHMAction::CommandLineOf(u"-Guide.hmxz", u"-GuideQL.ini")),
            (std::vector<String>{u"./-Guide.hmxz", u"-GuideQL.ini"}));
}

TEST(HMOutput, SummaryMetricsAndWarningLines) {
  THosted<TQLHM4Action> h;
  TStringList entries;
  // A delivery of several lines: the trigger and its data in the same one.
  entries.Add(
      u"Microsoft HTML Help Compiler 4.74\r\n 22\tTopics\r\n 1234\tLocal links\r\n 3\tInternet links\r\n"
      u" 5\tGraphics\r\nCreated c:\\x.chm, 305,612 bytes");
  entries.Add(u"[Warning] a\r\nplain\r\n[Warning] b");
  entries.Add(u" 9\tTopics");  // no trigger in this delivery: no metric
  entries.Add(u"[Warning] c");
  entries.Add(
      u"[Compiler Results] Start indexing (offline mode) Indexing completed INDEX SUMMARY "
      u"Files indexed: 1,234 Errors: x ");
  EXPECT_TRUE(h.Action->ProcessOutput(entries));
  // The 22 topics come from the first entry; the later 9 adds nothing. Thousands separators are
  // removed, so 305,612 becomes 305612. Warnings are counted across all entries: two in the second
  // and one in the fourth make 3.
  const std::vector<String> expected = {u"Help_Compilers/Topics=22",        u"Help_Compilers/Local_Links=1234",
                                        u"Help_Compilers/Internet_Links=3", u"Help_Compilers/Graphics=5",
                                        u"Help_Compilers/File_Size=305612", u"Help_Compilers/Files_Indexed=1234",
                                        u"Help_Compilers/Warnings=3"};
  EXPECT_EQ(h.Context->Metrics, expected);
  h.Action->SetFailOnWarnings(true);
  // Clears the metrics of the first run before the same entries are processed again, this time
  // expecting failure.
  h.Context->Metrics.clear();
  EXPECT_FALSE(h.Action->ProcessOutput(entries));
  EXPECT_EQ(h.Context->Messages.back().Text, u"Warnings found - failing");
}

TEST(HMOutput, HelpCompilerRtfSummary) {
  THosted<THM3Action> h;
  TStringList entries;
  entries.Add(
      u"Microsoft (R) Help Compiler HCRTF 4.03\r\nTopics 12 Jumps 7 Keywords 30 Bitmaps 2\r\n"
      u"Created x.hlp, 4,096 bytes\r\nCompile: 1 notes, 2 warnings");
  EXPECT_TRUE(h.Action->ProcessOutput(entries));
  // Warnings appears twice on purpose: 2 is taken from the compiler's summary line, and the
  // closing 0 is the count of "[Warning]" lines, of which this text has none.
  const std::vector<String> expected = {u"Help_Compilers/Topics=12",      u"Help_Compilers/Local_Links=7",
                                        u"Help_Compilers/Keywords=30",    u"Help_Compilers/Graphics=2",
                                        u"Help_Compilers/File_Size=4096", u"Help_Compilers/Notes=1",
                                        u"Help_Compilers/Warnings=2",     u"Help_Compilers/Warnings=0"};
  EXPECT_EQ(h.Context->Metrics, expected);
}

TEST(HMOptionsText, FixupSkinOptions) {
  EXPECT_EQ(FixupSkinOptions(u"CHM,Breadcrumb trail,Auto-TOC"), u"CHM,OPT_BREADTRAIL,OPT_ATOC");
  // Neither the case of a caption nor its position in the text has to follow the table.
  EXPECT_EQ(FixupSkinOptions(u"show/hide navigation pane BUTTON,3-Frame Layout"), u"OPT_TOGTOC,OPT_3FRAME");
}

}  // namespace
}  // namespace ql::helpauthpack
