/*
 * Runs the disc actions against model recorders and images instead of hardware, and checks three
 * things: the log text, the state left in the model, and the files left on disk. The log lives in
 * the shared Context, so a test clears its messages before a run whose text it inspects. Within a
 * test the same action and recorder are often run several times, and the state one run leaves
 * behind, such as written data or a pending error, is the starting point of the next. The steps of
 * such a test therefore depend on their order.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "packages/disc/actions/BurnCDAction.h"
#include "packages/disc/actions/CheckEraseActions.h"
#include "packages/disc/actions/ISOActions.h"
#include "tests/support/DiscTest.h"
#include "tests/support/ValidationErrors.h"

namespace ql::discpack {
namespace {

using media::TModelRecorder;

class DiscOptions : public TDiscTest {};
class DiscActions : public TDiscTest {};

// Index 1 is absent, so loading ends after the pair with index 0. The pair with index 2 is
// complete but is not read.
TEST_F(DiscOptions, LoadStopsAtTheFirstMissingIndexAndSavesBack) {
  Seed(ktMachine, u"CDBurning",
       {{u"BurnerAlias0", u"Backup"},
        {u"Burner0", u"stdio:/tmp/a.img WARP DRIVE"},
        {u"BurnerAlias2", u"Later"},
        {u"Burner2", u"E:\\ BD-RE DRIVE"},
        {u"DefaultMaxImageSize", u"700"}});
  // The loaded documents and the options service are dropped after seeding, so that the options
  // registered next start from the seeded values and not from ones already in memory.
  ReleaseOptionDocuments();
  TCoreIoC::ReleaseSingleton<IOptionsService>();
  RegisterOptions();
  IQLCDOptionsPtr options = CDOptions();
  ASSERT_TRUE(options);
  EXPECT_EQ(options->GetBurnerAliases().Count(), 1);
  EXPECT_EQ(options->GetBurnerList()[0], u"stdio:/tmp/a.img WARP DRIVE");
  // A newly constructed action takes its size limit from the options, which is why fresh
  // temporaries are enough here.
  EXPECT_EQ(TQLCDBurnCDAction().GetMaxImageSize(), 700);
  EXPECT_EQ(TQLCDCreateISOAction().GetMaxImageSize(), 700);

  // The look-up ignores case, and it returns its error text as the result instead of throwing.
  // "Later" is unknown because its index was never reached.
  const struct {
    const Char* alias;
    const Char* result;
  } lookups[] = {
      {u"backup", u"stdio:/tmp/a.img WARP DRIVE"},
      {u"", u"ERROR! No CD Burner alias selected"},
      {u"Later",
       u"ERROR! CD Burner not found for alias: Later\r\nPlease make sure the alias is defined in the CD Burner "
       u"Options"},
  };
  for (const auto& l : lookups) EXPECT_EQ(AliasToBurner(l.alias), l.result) << ToUtf8(l.alias);

  // Saving writes the list as it was loaded, so the leftover entry with index 2 disappears from
  // the store while index 0 survives.
  options->SetDefaultMaxImageSize(650);
  OptionsList()->SaveOptions(false, false);
  EXPECT_EQ(Raw(ktMachine, u"CDBurning", u"DefaultMaxImageSize"), u"650");
  EXPECT_EQ(Raw(ktMachine, u"CDBurning", u"BurnerAlias0"), u"Backup");
  EXPECT_EQ(Raw(ktMachine, u"CDBurning", u"BurnerAlias2"), u"<missing>");
}

TEST_F(DiscActions, TheAliasChoosesOneRecorder) {
  DefineAlias(u"Backup", u"D:\\ DVD RW DRIVE");
  auto first = std::make_shared<TModelRecorder>(std::vector<std::string>{"d:\\"}, "DVD RW DRIVE   ");
  auto second = std::make_shared<TModelRecorder>(std::vector<std::string>{"E:\\"}, "DVD RW DRIVE");
  auto none = std::make_shared<TModelRecorder>(std::vector<std::string>{}, "DVD RW DRIVE");
  // The recorder without a path comes first and the wanted one last, so a match on the name alone
  // would pick the wrong recorder.
  Model.Recorders = {none, second, first};
  const struct {
    const Char* description;
    TModelRecorder* chosen;
    const char* line;
  } cases[] = {
      {u"D:\\ dvd rw drive", first.get(), "I Using burner [D:\\ dvd rw drive]"},
      {u"E:\\ DVD RW DRIVE", second.get(), "I Using burner [E:\\ DVD RW DRIVE]"},
      {u"F:\\ DVD RW DRIVE", nullptr,
       "E Unabled to match Burner Alias : [Backup] to a burner on this machine! Check your configured burner aliases "
       "in the options."},
      {u"DVD RW DRIVE", nullptr, "E Error : invalid Burner Alias format - please redefine your alias"},
      {u"stdio:/x.img WARP DRIVE", nullptr, "E Unabled to match Burner Alias"},
  };
  for (const auto& c : cases) {
    DefineAlias(u"Backup", c.description);
    Context->Messages.clear();
    auto action = std::make_shared<TQLCDCheckReadyAction>();
    action->SetCDBurner(u"Backup");
    // InitBurner is called directly here, so the parent and the context have to be set by hand
    // beforehand.
    action->SetParent(Root);
    action->StartAction(Context);
    EXPECT_EQ(action->InitBurner(), c.chosen != nullptr) << ToUtf8(c.description);
    EXPECT_EQ(action->CurrentRecorder().get(), c.chosen);
    EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
  }
  // An alias nobody defined fails as a bad format, not with the look-up's own text.
  auto undefined = std::make_shared<TQLCDEraseCDRWAction>();
  undefined->SetCDBurner(u"Nobody");
  Context->Messages.clear();
  EXPECT_FALSE(Run(*undefined));
  EXPECT_EQ(Log(), "E Error : invalid Burner Alias format - please redefine your alias\n");
  // This is still the address from the last case of the loop: the run with the unknown alias
  // failed before it gave the model a new one.
  EXPECT_EQ(Model.Addresses.back(), "stdio:/x.img");
}

TEST_F(DiscActions, EveryDiscActionSharesOneLockAndValidatesItsInputs) {
  TQLCDBurnCDAction burn;
  TQLCDCreateISOAction create;
  TQLCDBurnISOAction burnIso;
  TQLCDCheckReadyAction check;
  TQLCDEraseCDRWAction erase;
  // The same lock ID on all five keeps these actions in one lock group, whatever their type.
  for (TQLAction* action : std::initializer_list<TQLAction*>{&burn, &create, &burnIso, &check, &erase})
    EXPECT_EQ(action->GetEffectiveLockID(), u"VadudUZIziruv");
  EXPECT_EQ(ValidationErrors(burn),
            u"CD/DVD Burner=A CD/DVD Burner has not been selected; Files list=No files have been specified");
  // The switch changes which source is validated: the file set name is now required and the empty
  // files list no longer matters.
  burn.SetUseFileSet(true);
  EXPECT_EQ(ValidationErrors(burn),
            u"CD/DVD Burner=A CD/DVD Burner has not been selected; FileSet=No FileSet has been specified");
  // Creating an image needs no recorder, so no burner error appears. Both remaining errors are
  // reported together, not just the first.
  EXPECT_EQ(ValidationErrors(create),
            u"ISO File=A ISO file has not been selected; Files list=No files have been specified");
  EXPECT_EQ(ValidationErrors(burnIso),
            u"CD/DVD Burner=A CD/DVD Burner has not been selected; ISO File=A ISO file has not been selected");
  EXPECT_EQ(ValidationErrors(erase), u"CD/DVD Burner=A CD/DVD Burner has not been selected");
  burn.SetCDBurner(u"Backup");
  burn.SetFileSetName(u"Sources");
  EXPECT_EQ(burn.GetFormattedDescription(), u"Burn CD/DVD [ Backup - ( FileSet : Sources ) ]");
  EXPECT_TRUE(burn.GetCanTerminate());
  EXPECT_FALSE(erase.GetCanTerminate());
}

TEST_F(DiscActions, CheckReadyStepsAndErase) {
  auto recorder = AddBackupRecorder();
  auto check = std::make_shared<TQLCDCheckReadyAction>();
  check->SetCDBurner(u"Backup");
  EXPECT_TRUE(Run(*check));
  // With the steps left at their defaults the run succeeds without looking at the recorder.
  EXPECT_EQ(recorder->Looks, 0);

  // A failing eject stops the steps.
  recorder->EjectError = static_cast<HRESULT>(0xC0AA0210u);
  check->SetAction1(cdatEject);
  check->SetAction2(cdatLoad);
  Context->Messages.clear();
  EXPECT_FALSE(Run(*check));
  EXPECT_TRUE(Logged("E Disc eject failed : The tray did not open")) << Log();
  EXPECT_EQ(Log().find("Disc loaded"), std::string::npos);
  // The steps set above stay in the action, so only the error has to be cleared for eject and load
  // to run through.
  recorder->EjectError = 0;
  Context->Messages.clear();
  EXPECT_TRUE(Run(*check));
  EXPECT_TRUE(Logged("S Disc ejected") && Logged("S Disc loaded")) << Log();
  EXPECT_TRUE(recorder->MediaPresent);

  auto erase = std::make_shared<TQLCDEraseCDRWAction>();
  erase->SetCDBurner(u"Backup");
  for (bool quick : {true, false}) {
    erase->SetQuickErase(quick);
    // The medium is filled again on each pass; otherwise the second erase would find it empty
    // already and the check below would prove nothing.
    recorder->Written = "data";
    Context->Messages.clear();
    EXPECT_TRUE(Run(*erase)) << Log();
    EXPECT_EQ(recorder->LastEraseFull, !quick);
    EXPECT_TRUE(recorder->Written.empty());
    EXPECT_FALSE(recorder->Exclusive);
    // The whole log is compared, so an additional message, such as progress written to the log,
    // would fail the test.
    EXPECT_EQ(
        Log(),
        "I Using burner [stdio:/dev/null WARP DRIVE]\nI Media in drive is : [CD-RW]\nI Erasing...\nS Erasing done.\n");
  }
  recorder->EraseError = static_cast<HRESULT>(0x80AA0904u);
  Context->Messages.clear();
  EXPECT_FALSE(Run(*erase));
  EXPECT_TRUE(Logged("E Error erasing : The drive reported that the media is not erasable.")) << Log();
  // Exclusive access must be given up after a failed erase as well as after a successful one.
  EXPECT_FALSE(recorder->Exclusive);
  // EraseError is still set, so the expected message also shows that the medium is checked before
  // the erase is tried.
  recorder->MediaPresent = false;
  Context->Messages.clear();
  EXPECT_FALSE(Run(*erase));
  EXPECT_TRUE(Logged("E No supported media loaded in drive!")) << Log();
  // 1 of 3 seconds is 33.3 percent, rounded to 33. A total of 0 gives 0 without a division.
  EXPECT_EQ(TQLCDEraseCDRWAction::ErasePercent(1, 3), 33);
  EXPECT_EQ(TQLCDEraseCDRWAction::ErasePercent(0, 3), 0);
  EXPECT_EQ(TQLCDEraseCDRWAction::ErasePercent(2, 0), 0);
}

TEST_F(DiscActions, BurnFilesTestWriteRealWriteAndTermination) {
  auto recorder = AddBackupRecorder();
  const std::string file = File("a.txt", std::string(5000, 'a'));
  auto burn = std::make_shared<TQLCDBurnCDAction>();
  burn->SetCDBurner(u"Backup");
  burn->GetFileListStr().Add(Selection(false, file, u"", false, u"\\"));
  // A test write goes through the whole burn but must leave the medium blank. The 46KB in the log
  // are 23 blocks of 2048 bytes, three of them for the 5000 bytes of the file.
  burn->SetTestWrite(true);
  burn->SetImportSession(true);
  EXPECT_TRUE(Run(*burn)) << Log();
  EXPECT_TRUE(recorder->Written.empty());
  EXPECT_FALSE(Model.Built.Imported);  // a blank disc has no session to import
  EXPECT_TRUE(Model.Built.SizedFromDevice);
  for (const char* line : {"I Media in drive is : [CD-RW]", "I Image Size is : 46KB", "I Starting Burn....",
                           "I Test Write mode active.. not actually burning.", "S Burn successful."})
    EXPECT_TRUE(Logged(line)) << line << "\n" << Log();

  burn->SetTestWrite(false);
  burn->SetCloseDisc(true);
  burn->SetBurnVerificationLevel(TIMAPI2BurnVerificationLevel::Full);
  Context->Messages.clear();
  EXPECT_TRUE(Run(*burn)) << Log();
  // The import setting is still on, but the test write left the disc blank, so this is again a
  // first session of 23 blocks.
  EXPECT_EQ(recorder->Written.size(), 23u * 2048);
  EXPECT_TRUE(recorder->LastOptions.CloseDisc);
  EXPECT_EQ(recorder->LastOptions.VerificationLevel, 2);
  EXPECT_TRUE(Logged("I STATUS : Writing Data") && Logged("I STATUS : Completed")) << Log();

  // Written now: the next burn imports its session. The user stops it during the write.
  recorder->DuringWrite = [&] { burn->TerminateAction(); };
  Context->Messages.clear();
  EXPECT_FALSE(Run(*burn));
  EXPECT_TRUE(Model.Built.Imported);
  const std::string log = Log();
  // A text that is not found yields npos, the largest size_t. The rising order together with the
  // check on the last position therefore proves that all three lines are present.
  const size_t waiting = log.find("I Waiting to abort..."), aborting = log.find("W Aborting burn"),
               failed = log.find("E Error burning : The write was cancelled");
  EXPECT_TRUE(waiting < aborting && aborting < failed && failed != std::string::npos) << log;
  EXPECT_EQ(recorder->Written.size(), 23u * 2048);  // the medium keeps what it had

  // A terminated run does not stop the next one.
  recorder->DuringWrite = nullptr;
  Context->Messages.clear();
  EXPECT_TRUE(Run(*burn)) << Log();

  recorder->MediaPresent = false;
  Context->Messages.clear();
  EXPECT_FALSE(Run(*burn));
  EXPECT_TRUE(Logged("E No supported media loaded in drive!"));
  // The medium is put back so that the next failure can come only from the unsupported recorder.
  recorder->MediaPresent = true;
  recorder->RecorderSupported = false;
  Context->Messages.clear();
  EXPECT_FALSE(Run(*burn));
  EXPECT_TRUE(Logged("E Selected recorder is not supported by IMAPI2!"));
}

TEST_F(DiscActions, FileSetsByName) {
  AddBackupRecorder();
  auto burn = std::make_shared<TQLCDBurnCDAction>();
  burn->SetCDBurner(u"Backup");
  burn->SetUseFileSet(true);
  // The run is made without a name on purpose: the action checks this itself, with another text
  // than the one from Validate.
  EXPECT_FALSE(Run(*burn));
  EXPECT_TRUE(Logged("E FileSet name not set")) << Log();
  burn->SetFileSetName(u"Nowhere");
  Context->Messages.clear();
  EXPECT_FALSE(Run(*burn));
  EXPECT_TRUE(Logged("E File set object not found: Nowhere")) << Log();
}

TEST_F(DiscActions, CreateIsoLeavesNoPartialFile) {
  const std::string file = File("a.txt", "abc");
  const std::string iso = dir_ + "/out/image.iso";
  std::filesystem::create_directories(dir_ + "/out");
  auto create = std::make_shared<TQLCDCreateISOAction>();
  create->SetISOFile(FromUtf8(iso));
  create->GetFileListStr().Add(Selection(false, file, u"", false, u"\\"));
  ASSERT_TRUE(Run(*create)) << Log();
  // The three bytes of the file fill one block; the other 20 are the structure of the image.
  EXPECT_EQ(std::filesystem::file_size(iso), 21u * 2048);
  EXPECT_TRUE(Logged("S ISO file writtten."));
  EXPECT_EQ(Model.Built.FileSystems, media::kFsISO9660 | media::kFsJoliet);

  // A source that fails while the blocks are copied: the old ISO stays, nothing else is left.
  Model.OnNewImage = [](media::TModelImage& image) { image.FailReadAfter = 5; };
  Context->Messages.clear();
  EXPECT_FALSE(Run(*create));
  EXPECT_TRUE(Logged("E Error writing ISO file : A source file is gone")) << Log();
  EXPECT_EQ(std::filesystem::file_size(iso), 21u * 2048);
  // Without an old ISO the folder must end up empty, which rules out both a partial target and a
  // forgotten temporary file.
  std::filesystem::remove(iso);
  Context->Messages.clear();
  EXPECT_FALSE(Run(*create));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/out"));

  // UDF only with Joliet off; Joliet and UDF without ISO 9660.
  Model.OnNewImage = nullptr;
  // UDF takes the place of ISO 9660, while Joliet stays on by default.
  create->SetUDFFS(true);
  EXPECT_TRUE(Run(*create));
  EXPECT_EQ(Model.Built.FileSystems, media::kFsJoliet | media::kFsUDF);
  create->SetJolietFS(false);
  EXPECT_TRUE(Run(*create));
  EXPECT_EQ(Model.Built.FileSystems, media::kFsUDF);

  EXPECT_EQ(TQLCDCreateISOAction::BlockPercent(0, 1), 100);  // one block: done, no division by zero
  EXPECT_EQ(TQLCDCreateISOAction::BlockPercent(0, 2), 0);
  // The index is measured against the last one: 1 of 0 to 2 is 50 percent, and 2 is 100.
  EXPECT_EQ(TQLCDCreateISOAction::BlockPercent(1, 3), 50);
  EXPECT_EQ(TQLCDCreateISOAction::BlockPercent(2, 3), 100);
}


// A write cut short by the file size limit, as by a full disk: the old ISO stays whole and no
// temporary file is left.
TEST_F(DiscActions, CreateIsoOnAFullDiskKeepsTheOldFile) {
  const std::string iso = dir_ + "/out/image.iso";
  std::filesystem::create_directories(dir_ + "/out");
  std::ofstream(iso) << "old image";
  auto create = std::make_shared<TQLCDCreateISOAction>();
  create->SetISOFile(FromUtf8(iso));
  create->GetFileListStr().Add(Selection(false, File("a.txt", "abc"), u"", false, u"\\"));
  // The size limit holds for a whole process, so the run is made in a child and the test process
  // keeps its own limits.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 4096 bytes hold two blocks of the image, so the write must fail part-way. With SIGXFSZ
    // ignored, it fails with an error instead of killing the child.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The result travels in the exit status. _exit leaves the child at once, without running the
    // exit handlers it inherited from the test process.
    const bool ran = Run(*create);
    ::_exit(!ran && Logged("E Error writing ISO file : File too large") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  std::ifstream in(iso);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old image");
  // The single entry is the old ISO itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ + "/out"), {}), 1);
}
TEST_F(DiscActions, BurnIso) {
  auto recorder = AddBackupRecorder();
  auto burnIso = std::make_shared<TQLCDBurnISOAction>();
  burnIso->SetCDBurner(u"Backup");
  burnIso->SetISOFile(FromUtf8(dir_ + "/none.iso"));
  EXPECT_FALSE(Run(*burnIso));
  EXPECT_TRUE(Logged("E ISO file not found: " + dir_ + "/none.iso")) << Log();
  burnIso->SetISOFile(FromUtf8(File("some.iso", std::string(4096, 'i'))));
  Context->Messages.clear();
  EXPECT_TRUE(Run(*burnIso)) << Log();
  // The image arrives byte for byte: 4096 bytes in the file, 4096 on the medium.
  EXPECT_EQ(recorder->Written.size(), 4096u);
  EXPECT_EQ(burnIso->GetFormattedDescription(), u"Burn ISO Image [ Backup - " + FromUtf8(dir_) + u"/some.iso ]");
}

}  // namespace
}  // namespace ql::discpack
