// The file-set delete action over a temporary tree: files and purged folders go, links go as
// links (what they lead to stays), read-only files, failures stopped at or passed over, and
// nothing the set does not name.
#include "core/builtinactions/FileSetDeleteAction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/builtinactions/FileSetDefineAction.h"
#include "core/builtinactions/TestSupport.h"
#include "core/project/Project.h"
#include "core/variables/filesets/FileSetTestSupport.h"

namespace ql::bitest {
namespace {

using DeleteTexts = std::vector<String>;
namespace fs = std::filesystem;

// Runs the delete action against real files in a temporary tree and checks both what is left on
// disk and which messages were sent. A define action and the delete action share the set name
// junk: the first scans work/ and the second removes what that scan listed, so the define action
// has to run first. Delete() performs both steps in that order. Folders made beside work/ lie
// outside the set's base directory, which lets a test prove that nothing beyond it is touched.
class FileSetDelete : public ::testing::Test {
 protected:
  void SetUp() override {
    fstest::RegisterAll();
    tree.FRoot->SetRootObject(project->AsSerializable());
    define = tree.Add<TQLFileSetDefineAction>();
    define->SetFileSetName(u"junk");
    set = std::make_shared<TQLFileSetObject>();
    // A fixed ASCII order makes the order of deletions, and so of the messages, predictable enough
    // to compare.
    set->SetSortBy(fsNameASCII);
    set->SetSortAscending(true);
    define->AddChildObject(set);
    define->SetBaseDirectory(files.URoot() + u"/work");
    deleter = tree.Add<TQLFileSetDeleteAction>();
    deleter->SetFileSetName(u"junk");
  }
  // Defines the set over work/ with one include pattern, then deletes what it found.
  bool Delete(const String& pattern, TIncludedAttributes attributes = FilesOnly, bool recurse = false) {
    // The pattern is added to those already there, so a test that calls Delete twice clears the
    // list in between.
    fstest::AddPattern(set->GetPatternList(), pattern, recurse, attributes);
    EXPECT_TRUE(RunOnce(*define, tree.Context));
    // Drops the messages of the define run, so that Texts() afterwards holds only what the delete
    // action sent.
    tree.Context->Messages.clear();
    return RunOnce(*deleter, tree.Context);
  }
  bool Exists(const std::string& rel) const {
    // symlink_status looks at the link itself, not at its target, so a link counts as existing
    // even if what it points to is gone.
    return fs::symlink_status(files.Root() + "/" + rel).type() != fs::file_type::not_found;
  }
  String Path(const std::string& rel) const { return files.URoot() + u"/" + FromUtf8(rel); }

  std::shared_ptr<TQLProject> project = TQLProject::Create();
  TTree tree;
  fstest::TTempTree files;
  std::shared_ptr<TQLFileSetDefineAction> define;
  std::shared_ptr<TQLFileSetObject> set;
  std::shared_ptr<TQLFileSetDeleteAction> deleter;
};

TEST_F(FileSetDelete, DeletesTheListedFilesOnly) {
  files.File("work/a.log");
  files.File("work/b.log");
  files.File("work/keep.txt");
  files.File("work/sub/c.log");
  deleter->SetLogEachFileDelete(true);
  EXPECT_TRUE(Delete(u"*.log"));
  EXPECT_FALSE(Exists("work/a.log"));
  EXPECT_FALSE(Exists("work/b.log"));
  EXPECT_TRUE(Exists("work/keep.txt"));
  EXPECT_TRUE(Exists("work/sub/c.log")) << "the pattern does not recurse";
  EXPECT_EQ(tree.Texts(), (DeleteTexts{u"Using FileSet: junk", u"Deleted: " + Path("work/a.log"),
                                       u"Deleted: " + Path("work/b.log"), u"Deleted 2 files."}));
  // The last group record has to be the closing one, after the deletions are done.
  EXPECT_EQ(tree.Context->Groups.back().Text, u"end");
}

TEST_F(FileSetDelete, PurgeNeverFollowsALinkOutOfTheTree) {
  files.File("outside/precious.txt");
  files.File("outside/deeper/more.txt");
  files.File("work/build/x.o");
  files.File("work/build/deep/y.o");
  files.Link("work/build/escape", files.Root() + "/outside");
  // This link stands directly in work/, so the set lists it like a folder, while escape is only
  // met during the purge of build.
  files.Link("work/linked", files.Root() + "/outside");
  deleter->SetPurgeFolders(true);
  deleter->SetLogEachFileDelete(true);
  EXPECT_TRUE(Delete(u"*", DirectoriesOnly));
  EXPECT_TRUE(Exists("outside/precious.txt"));
  EXPECT_TRUE(Exists("outside/deeper/more.txt"));
  EXPECT_FALSE(Exists("work/build"));
  EXPECT_FALSE(Exists("work/linked")) << "a listed link goes as a link";
  const DeleteTexts sent = tree.Texts();
  // Only files and links are counted; the removed folders build and deep add nothing to the 4.
  EXPECT_EQ(sent.back(), u"Deleted 4 files.") << "x.o, y.o, the link inside and the listed link";
  // The test looks for these lines anywhere in the list, so it does not depend on the order in
  // which the purge visits a folder.
  EXPECT_NE(std::find(sent.begin(), sent.end(), u"Deleted: " + Path("work/build/escape")), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), u"Removing directory [" + Path("work/build/deep") + u"]"), sent.end());
}

TEST_F(FileSetDelete, FoldersWithoutPurgeAndReadOnlyFilesFail) {
  files.File("work/dir/inside.txt");
  // Purging is off here, so a listed folder is an error even though the set asked for folders, and
  // the action returns false.
  EXPECT_FALSE(Delete(u"dir", DirectoriesOnly));
  EXPECT_TRUE(Exists("work/dir/inside.txt"));
  EXPECT_EQ(tree.Texts().back(), u"Delete failed (" + SysErrorMessage(EISDIR) + u") : " + Path("work/dir"));

  // Read-only inside a purged folder goes; listed directly it stays.
  files.File("work/dir/locked.txt");
  chmod((files.Root() + "/work/dir/locked.txt").c_str(), 0444);
  files.File("work/top.txt");
  // On POSIX systems, removing a file depends on the rights of its folder, not on the file's own
  // mode, so the refusal expected below has to come from the action's own check.
  chmod((files.Root() + "/work/top.txt").c_str(), 0444);
  files.File("work/zzz.txt");
  deleter->SetPurgeFolders(true);
  deleter->SetIgnoreDeleteFailures(true);
  // Removes the pattern dir of the first half, so that only the new one decides what is listed.
  set->GetPatternList()->Clear();
  // In ASCII order the set gives dir, top.txt, zzz.txt. The failure at top.txt therefore comes
  // before zzz.txt, whose removal shows that the run went on.
  EXPECT_TRUE(Delete(u"*", FilesAndDirectories));
  EXPECT_FALSE(Exists("work/dir"));
  EXPECT_TRUE(Exists("work/top.txt"));
  EXPECT_FALSE(Exists("work/zzz.txt")) << "a failure passed over does not stop the rest";
  const DeleteTexts sent = tree.Texts();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], u"Delete failed (" + SysErrorMessage(EACCES) + u") : " + Path("work/top.txt"));
  // Texts() and Messages share their indexes. A failure that is passed over is sent as
  // information.
  EXPECT_EQ(tree.Context->Messages[sent.size() - 2].Tag, TStatusTag::Information);
  // The 3 are inside.txt, locked.txt and zzz.txt.
  EXPECT_EQ(sent.back(), u"Deleted 3 files.");
}

}  // namespace
}  // namespace ql::bitest
