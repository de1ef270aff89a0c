/*
 * Drives the application instance against real project files in a temporary folder. Most tests
 * save an empty project with one throwaway instance, load it with a second, and then check the
 * variables, the log archive or the exception that results. The constructor's archive factory
 * hands over an object the test also holds, so the test can read which names the instance opened
 * and feed build events straight into the archive. Such events come after a load has opened the
 * archive, and the passwords are collected before the text that contains them is logged.
 */
#include "core/startup/Application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "core/foundation/Files.h"
#include "core/logging/Archive.h"
#include "core/logging/Export.h"
#include "core/project/TestSupport.h"
#include "core/variables/expressions/Expander.h"

namespace ql {

// Declared outside the unnamed namespace on purpose: inside it, this would name a separate
// function local to this file and would not link to the real one.
void RegisterExpressionExpander();

namespace {

// The real archive, recording what the instance opens.
class TFakeLogArchive final : public TQLLogArchive {
 public:
  // The name is recorded before the real open runs, so an attempt that fails or throws still shows
  // up in the list.
  bool Open(const String& fileName, bool readOnly, const TArchiveProgressCallback& progress) override {
    Opened.push_back(fileName);
    LastReadOnly = readOnly;
    return TQLLogArchive::Open(fileName, readOnly, progress);
  }

  // In call order; an empty list means the instance did not ask for any archive.
  std::vector<String> Opened;
  bool LastReadOnly = false;
};

class ApplicationInstance : public projtest::TTempDirTest {
 protected:
  // Runs once per test, so registering the expander has to tolerate being repeated in one process.
  void SetUp() override {
    TTempDirTest::SetUp();
    RegisterExpressionExpander();
  }
  // A new project saved as `name` under the temporary folder; returns its full name.
  String SaveNewProject(const std::string& name) {
    // The name may hold subfolders, as "work/my.qlp8" does. For a bare "good.qlp8" the parent is
    // the temporary folder itself, and creating an existing folder is no error.
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + name).parent_path());
    TQLApplication app(false);
    app.NewProject();
    // An EXPECT, because ASSERT_TRUE returns without a value and does not compile in a function
    // that returns a String.
    EXPECT_TRUE(app.SaveProject(Path(name), true));
    return Path(name);
  }
  // Passing an archive also switches the log on; without one the log is off and the factory yields
  // null. The lambda holds its own reference, and each call returns the same archive, so a test
  // sees what the instance did to it.
  std::shared_ptr<TQLApplication> NewInstance(std::shared_ptr<TFakeLogArchive> archive = nullptr) {
    return std::make_shared<TQLApplication>(archive != nullptr, [archive]() -> IQLLogArchivePtr { return archive; });
  }
  // The resolved variable is used without a null check, so ask only for names that the load is
  // expected to define.
  static String Value(const std::shared_ptr<TQLApplication>& app, const String& name) {
    return app->GetVariableNameSpace()->ResolveVariable(name)->GetAsString();
  }
};

TEST_F(ApplicationInstance, LoadingSetsTheProjectPathVariables) {
  const String file = SaveNewProject("work/my.qlp8");
  auto app = NewInstance();
  ASSERT_TRUE(app->LoadProject(file, Load, nullptr, false, nullptr));
  EXPECT_TRUE(app->GetProjectLoaded());
  const String folder = Path("work");
  EXPECT_EQ(Value(app, u"QLPROJECTDIR"), folder);
  EXPECT_EQ(Value(app, u"QLPROJECT"), file);
  EXPECT_EQ(Value(app, u"QLPROJECTFILENAME"), u"my.qlp8");
  // The base name and the extension split at the dot, which stays with the extension: "my" and
  // ".qlp8" together give QLPROJECTFILENAME.
  EXPECT_EQ(Value(app, u"QLPROJECTFILE"), u"my");
  EXPECT_EQ(Value(app, u"QLPROJECTEXT"), u".qlp8");
  EXPECT_EQ(app->GetVariableDefaultValue(u"QLPROJECTDIR"), folder);
  // The project's variables hang under the application namespace, which hangs under the environment.
  IVariableNameSpacePtr application = app->GetVariableNameSpace()->GetParentNamespace();
  // ASSERT stops the test here, since the next lines dereference the pointer.
  ASSERT_NE(application, nullptr);
  ASSERT_NE(application->GetParentNamespace(), nullptr);
  EXPECT_EQ(application->GetParentNamespace()->GetNameSpaceScope(), vtEnvironment);
  app->CloseProject();
  EXPECT_EQ(app->GetProject(), nullptr);
}

TEST_F(ApplicationInstance, AMissingFileIsNamedAndNothingChanges) {
  auto app = NewInstance();
  const String missing = Path("nowhere/none.qlp8");
  // Caught by hand rather than with EXPECT_THROW, because the full message, including the file
  // name, is compared. FAIL leaves the test at once if nothing is thrown.
  try {
    app->LoadProject(missing, Load, nullptr, false, nullptr);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"File : " + missing + u" - does not exist!");
  }
  EXPECT_EQ(app->GetProject(), nullptr);
  EXPECT_FALSE(app->GetProjectLoaded());
}

TEST_F(ApplicationInstance, FilesThatAreNotProjectsRaiseTheLoadErrorAndStayAsTheyWere) {
  const std::string good = ReadBytes(SaveNewProject("good.qlp8"));
  // The first literal is split after \x7f because E and F are hex digits and would be read into
  // the escape. The explicit length of 10 (1 + 3 + 3 + 3) keeps the three zero bytes, where a
  // plain C string would end at the first.
  const std::pair<const char*, std::string> cases[] = {
      {"binary.qlp8", std::string("\x7f"
                                  "ELF\x02\x01\x01\0\0\0",
                                  10)},
      {"empty.qlp8", ""},
      {"truncated.qlp8", good.substr(0, good.size() / 2)},
      {"other.qlp8", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    WriteBytes(Path(name), bytes);
    // A fresh instance for each case, so the loaded flag checked below cannot come from an earlier
    // one.
    auto app = NewInstance();
    EXPECT_THROW(app->LoadProject(Path(name), Load, nullptr, false, nullptr), EQLProjectLoadException);
    EXPECT_FALSE(app->GetProjectLoaded());
    // Comparing the bytes shows that a refused load did not rewrite the file.
    EXPECT_EQ(ReadBytes(Path(name)), bytes);
  }
}

TEST_F(ApplicationInstance, TheLogArchiveNameIsNotExpanded) {
  const String file = SaveNewProject("x%QLDIR%y/My Build-1.qlp8");
  auto archive = std::make_shared<TFakeLogArchive>();
  auto app = NewInstance(archive);
  ASSERT_TRUE(app->LoadProject(file, Load, nullptr, false, nullptr));
  ASSERT_EQ(archive->Opened.size(), 1u);
  // The folder contains what looks like a variable reference and must come through untouched. The
  // space and the hyphen in the file name also survive; only the extension changes, from ".qlp8"
  // to ".qll8".
  EXPECT_EQ(archive->Opened[0], Path("x%QLDIR%y/My Build-1.qll8"));
  EXPECT_EQ(Value(app, u"QLPROJECTDIR"), Path("x%QLDIR%y"));
}

TEST_F(ApplicationInstance, LogModes) {
  const String file = SaveNewProject("p/Weird+Name.qlp8");
  {
    auto archive = std::make_shared<TFakeLogArchive>();
    auto app = NewInstance(archive);
    app->LoadProject(file, DontLoad, nullptr, false, nullptr);
    // The log is switched on here, so it is the mode alone that keeps the archive from being
    // opened.
    EXPECT_TRUE(archive->Opened.empty());
  }
  {
    auto archive = std::make_shared<TFakeLogArchive>();
    auto app = NewInstance(archive);
    app->LoadProject(file, UseTemp, nullptr, false, nullptr);
    ASSERT_EQ(archive->Opened.size(), 1u);
    const String temp = archive->Opened[0];
    EXPECT_NE(temp.find(u"QLTempLog-"), String::npos);
    // Inside the build's temporary folder, which a later start sweeps, not the bare temporary root.
    EXPECT_EQ(temp.rfind(TBuildTempFolder::Path(), 0), 0u) << ToUtf8(temp);
    EXPECT_EQ(temp.find_first_of(u"{}"), String::npos);
    app->CloseProject();
  }
  {
    // A ".qllcfg" beside the project with only "default"/"default" places the archive there.
    WriteBytes(Path("p/Weird+Name.qllcfg"), "[default]\ndefault=" + dir_ + "/logs/deep\n");
    auto archive = std::make_shared<TFakeLogArchive>();
    auto app = NewInstance(archive);
    app->LoadProject(file, UseConfig, nullptr, false, nullptr);
    ASSERT_EQ(archive->Opened.size(), 1u);
    // The configured folder replaces the project's own "p", and the safe name turns "+" into "_":
    // "Weird+Name" becomes "Weird_Name".
    EXPECT_EQ(archive->Opened[0], Path("logs/deep/Weird_Name.qll8"));
  }
}

// HTML goes through the XML export and a stylesheet; the stylesheet's errors come out as export
// errors, which the export-log action reports without stopping the build.
TEST_F(ApplicationInstance, ExportsTheCurrentBuildAsHTML) {
  const String file = SaveNewProject("h/site.qlp8");
  auto archive = std::make_shared<TFakeLogArchive>();
  auto app = NewInstance(archive);
  ASSERT_TRUE(app->LoadProject(file, Load, nullptr, false, nullptr));
  const TDateTime start = EncodeDateTime(2026, 5, 6, 7, 8, 9, 0);
  // These calls play a whole build by hand, each start closed by its end from the inside out:
  // action, target, then build. The ids tie the entries together, so the message reaches "{A}" and
  // that action belongs to "{T}".
  archive->Receiver_StartBuild(u"site", start, false, String(), false, u"tester");
  archive->Receiver_StartActionList(u"{T}", String(), u"Publish", 1, 0, start);
  archive->Receiver_StartAction(u"{A}", u"{A}", u"{T}", String(), u"Upload", u"TUpload", u"Upload pages", 1, 0, 1,
                                bsRunning, start, false);
  archive->Receiver_LogMessage(u"{A}", 1, u"sent 12 files", TStatusTag::Information, start);
  archive->Receiver_EndAction(u"{A}", u"{T}", 1, 1, true, bsCompleted, start, false);
  archive->Receiver_EndActionList(u"{T}", 1, start, true);
  // A target without actions, which must still appear in the page.
  archive->Receiver_StartActionList(u"{T2}", String(), u"Verify", 1, 0, start);
  archive->Receiver_EndActionList(u"{T2}", 1, start, true);
  archive->Receiver_EndBuild(true, start, false, String(), 1);

  // No root asked for, and two targets: the page is made from one document all the same.
  ASSERT_TRUE(app->ExportCurrentLog(nullptr, Path("h/log.html"), efHTML, u"Tree", u"Dark", {eoIncludeActionOutput},
                                    u"Title=Site build", String(), String(), false));
  const std::string page = ReadBytes(Path("h/log.html"));
  // "Site build" arrives through the Title parameter and "theme-dark" through the theme argument;
  // the other texts come from the recorded events.
  for (const char* text : {"Site build", "Publish", "Verify", "Upload pages", "sent 12 files", "theme-dark"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
  // The test never creates mine.xsl, so the custom style has no stylesheet to work with. The check
  // after this one makes sure the failed export leaves no output file behind.
  EXPECT_THROW(app->ExportCurrentLog(nullptr, Path("h/log2.html"), efHTML, u"Custom", u"Dark", {}, String(),
                                     Path("h/mine.xsl"), String(), false),
               ExportIOException);
  EXPECT_FALSE(std::filesystem::exists(ToUtf8(Path("h/log2.html"))));
  app->CloseProject();
}

// An archive the instance cannot open costs the log, not the load: the project is loaded whole,
// and a host can still name another archive.
TEST_F(ApplicationInstance, AnArchiveThatCannotBeOpenedLeavesTheProjectLoaded) {
  const String file = SaveNewProject("w/site.qlp8");
  std::string notes;
  for (int i = 0; i < 40; ++i) notes += "not a database, just notes\n";
  // This is the name the load derives for site.qlp8, so the instance runs into 1080 bytes of plain
  // text where it expects an archive.
  WriteBytes(Path("w/site.qll8"), notes);
  auto archive = std::make_shared<TFakeLogArchive>();
  auto app = NewInstance(archive);
  // The derived exception is caught first, or the base handler would take it too. It counts as a
  // failure here because it would blame the project file, while the expected error names the log.
  try {
    app->LoadProject(file, Load, nullptr, false, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const EQLProjectLoadException& e) {
    ADD_FAILURE() << ToUtf8(e.Message());
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind(u"Unable to read log file: ", 0), 0u) << ToUtf8(e.Message());
  }
  // LoadProject left by an exception, yet the project and its variables must already be in place.
  EXPECT_TRUE(app->GetProjectLoaded());
  EXPECT_EQ(Value(app, u"QLPROJECTFILENAME"), u"site.qlp8");
  EXPECT_FALSE(archive->GetIsOpen());
  EXPECT_EQ(ReadBytes(Path("w/site.qll8")), notes);

  EXPECT_THROW(app->UseLogFile(Path("w/site.qll8")), Exception);
  EXPECT_FALSE(archive->GetIsOpen());
  // No such file exists yet, so this open starts a new archive. It also shows that the same
  // archive object is still usable after two failed opens.
  app->UseLogFile(Path("w/other.qll8"));
  EXPECT_TRUE(archive->GetIsOpen());
  EXPECT_EQ(archive->GetFileName(), Path("w/other.qll8"));
}

TEST_F(ApplicationInstance, ThePasswordValuesAreHandedToTheArchive) {
  const String file = SaveNewProject("m/site.qlp8");
  auto archive = std::make_shared<TFakeLogArchive>();
  auto app = NewInstance(archive);
  ASSERT_TRUE(app->LoadProject(file, Load, nullptr, false, nullptr));
  const std::tuple<const char16_t*, TVariableType, const char16_t*> variables[] = {{u"Key", btPassword, u"s3cret"},
                                                                                   {u"Empty", btPassword, u""},
                                                                                   {u"Same", btPassword, u"s3cret"},
                                                                                   {u"Plain", btString, u"shown"}};
  for (const auto& [name, type, value] : variables)
    app->GetProject()
        ->GetVariables()
        ->AddVariable(name, String(), type, String(), value, false, false, false, String(), String())
        ->SetAsVariant(Variant(String(value)));
  // Four variables give one value: the empty password is dropped, the repeated one is listed once,
  // and "Plain" is not a password type.
  EXPECT_EQ(app->MaskPasswordValues(), std::vector<String>{u"s3cret"});

  archive->Receiver_StartBuild(u"site.qlp8", 46000.5, false, String(), false, u"me");
  archive->Receiver_SetLogTitle(u"deploy with s3cret");
  archive->Receiver_EndBuild(true, 46000.6, false, String(), 0);
  // The title is masked as it is stored. The secret has six characters and the mask five, so the
  // length is not kept either.
  EXPECT_EQ(archive->GetLatestBuildHistoryItem()->GetBuildTitle(), u"deploy with *****");
}

TEST_F(ApplicationInstance, ProjectFileVersionFromTheExtension) {
  // "a.qlx8" gives 8 through the fallback for unknown extensions, not through its digit, just as
  // "noext" does; ".qlp" without a digit counts as 1.
  const std::pair<const char16_t*, int> cases[] = {{u"/p/Build.QLZ7", 7}, {u"/p/a.qlp", 1},  {u"/p/a.qlp3", 3},
                                                   {u"/p/a.qlp8", 8},     {u"/p/a.qlx8", 8}, {u"/p/noext", 8}};
  TQLApplication app(false);
  for (const auto& [name, version] : cases) {
    // Setting the name is enough: the version is read from the text, and none of these files
    // exist.
    app.SetProjectFileName(name);
    EXPECT_EQ(app.GetProjectFileVersion(), version) << ToUtf8(name);
  }
}

}  // namespace
}  // namespace ql
