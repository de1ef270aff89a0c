/*
 * Exercises file-set scanning end to end, mostly on real temporary folders and once on a fake file
 * system. The fixture points one file set at a fresh tree; a test creates files, adds include and
 * exclude patterns, then refreshes and compares the resulting list. Patterns and settings persist
 * on the file set between refreshes, so table-driven tests clear the lists before each case, and
 * results reflect the state at the last refresh. The closing tests hand a scanned set to a
 * counting service and check that acquired objects are given back.
 */
#include "core/variables/filesets/Objects.h"

#include <gtest/gtest.h>

#include <map>

#include "core/variables/filesets/FileSetTestSupport.h"
#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace fstest {

// Holds one tree and one file set per test. SetUp registers the types before creating the set,
// because adding a pattern resolves its interface through the container.
class FileSetScan : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAll();
    fs = std::make_shared<TQLFileSetObject>();
    fs->SetBaseDirectory(tree.URoot());
  }
  // The listed names relative to the tree, in list order.
  std::vector<std::string> Names() {
    // Rescans on each call, so a changed setting or pattern shows up without a separate refresh in
    // the test.
    RefreshWithoutAction();
    std::vector<std::string> out;
    // Drops the root and the slash after it: with root /tmp/t, the name /tmp/t/sub/a.txt becomes
    // sub/a.txt. This relies on the listed names starting with the root exactly as the tree spells
    // it.
    for (const TFileSetItem& i : fs->GetFileList()) out.push_back(ToUtf8(i.FileName).substr(tree.Root().size() + 1));
    return out;
  }
  // With a null action, patterns are used as written, with no expression expansion.
  void RefreshWithoutAction() { fs->RefreshFileSet(nullptr); }
  IQLFileSetPatternPtr Include(const String& item, bool recurse, TIncludedAttributes a = FilesAndDirectories) {
    return AddPattern(fs->GetPatternList(), item, recurse, a);
  }
  void Exclude(const String& item) { AddPattern(fs->GetExcludePatternList(), item, false); }

  TTempTree tree;
  std::shared_ptr<TQLFileSetObject> fs;
};

using V = std::vector<std::string>;

TEST_F(FileSetScan, RecursiveIncludeWithExcludedFolderSizeFilterAndNaturalSort) {
  tree.File("file10.txt", 300);
  tree.File("file2.txt", 200);
  tree.File("file1.txt", 50);  // too small
  tree.File("notes.md", 500);
  tree.File("sub/a10.txt", 150);
  tree.File("sub/a9.txt", 150);
  tree.File("obj/big.txt", 900);
  tree.Link("sub/back", "..");  // a loop back to the base
  Include(u"*.txt", true);
  Exclude(u"\\obj\\");
  auto size = std::make_shared<TQLFileSetFilterSize>();
  size->SetSize(100);
  size->SetCompareBy(scMore);
  fs->GetFilterList()->AddFileSetFilter(size);
  // Natural order compares digit runs as numbers, so file2 precedes file10 and a9 precedes a10. A
  // plain character sort would reverse both pairs.
  fs->SetSortBy(fsNameNatural);
  fs->SetSortAscending(true);
  RefreshWithoutAction();
  const String r = tree.URoot();
  EXPECT_EQ(fs->GetFileListAsString(),
            u"\"" + r + u"/file2.txt\",\"" + r + u"/file10.txt\",\"" + r + u"/sub/a9.txt\",\"" + r + u"/sub/a10.txt\"");
  // 200 + 300 + 150 + 150; the filtered file1.txt and the unmatched notes.md add nothing.
  EXPECT_EQ(fs->GetTotalSize(), 800u);
  EXPECT_EQ(fs->GetCount(), 4);
}

TEST_F(FileSetScan, SplitRulesAnchoredAndContainedFolders) {
  tree.File("a.pas");
  tree.File("src/b.pas");
  tree.File("src/c.txt");
  tree.File("x/src/d.pas");
  tree.File("x/src/deeper/e.pas");
  tree.Dir("src/inner");
  // A pattern splits at its last slash. src\*.pas gives the contained folder /src/ and the mask
  // *.pas. In /x/src/ the folder is found at 2 and 2 + 5 equals the length 7, so files are taken
  // even without recursion; in /x/src/deeper/ the match ends before the path does, so recursion is
  // needed.
  struct Case {
    const Char* item;
    bool recurse;
    V expected;
  } cases[] = {
      {u"*.pas", false, {"a.pas"}},
      // Every folder is searched; only those ending with /src/ give files.
      {u"src\\*.pas", false, {"src/b.pas", "x/src/d.pas"}},
      {u"src/*.pas", true, {"src/b.pas", "x/src/d.pas", "x/src/deeper/e.pas"}},
      {u"\\src\\*.pas", false, {"src/b.pas"}},
      // Trailing delimiter: every entry, folders included.
      {u"\\src\\", false, {"src/b.pas", "src/c.txt", "src/inner"}},
      {u"*.pas", true, {"a.pas", "src/b.pas", "x/src/d.pas", "x/src/deeper/e.pas"}},
      // An absolute Windows folder becomes a contained path that nothing contains.
      {u"C:\\x\\*.pas", true, {}},
  };
  for (const Case& c : cases) {
    fs->GetPatternList()->Clear();
    Include(c.item, c.recurse);
    EXPECT_EQ(Names(), c.expected) << ToUtf8(c.item);
  }
}

TEST_F(FileSetScan, ExcludePatterns) {
  tree.File("a.txt");
  tree.File("a.bak");
  tree.File("src/b.bak");
  tree.File("src/b.txt");
  tree.File("src/obj/c.txt");
  tree.File("obj/d.txt");
  tree.File("lib/obj/e.txt");
  struct Case {
    const Char* exclude;
    V expected;
  } cases[] = {
      {u"\\obj\\", {"a.bak", "a.txt", "lib/obj/e.txt", "src/b.bak", "src/b.txt", "src/obj/c.txt"}},
      {u"obj\\", {"a.bak", "a.txt", "src/b.bak", "src/b.txt"}},
      {u"*.BAK", {"a.txt", "lib/obj/e.txt", "obj/d.txt", "src/b.txt", "src/obj/c.txt"}},
      {u"\\src\\*.bak", {"a.bak", "a.txt", "lib/obj/e.txt", "obj/d.txt", "src/b.txt", "src/obj/c.txt"}},
  };
  for (const Case& c : cases) {
    fs->GetPatternList()->Clear();
    fs->GetExcludePatternList()->Clear();
    // FilesOnly keeps lib, obj and src themselves out of the lists. A folder exclude stops the
    // walk into a folder but does not remove the folder's own entry.
    Include(u"*.*", true, FilesOnly);
    Exclude(c.exclude);
    // Each folder's own files come before its subfolders; folders in name order.
    EXPECT_EQ(Names(), c.expected) << ToUtf8(c.exclude);
  }
}

TEST_F(FileSetScan, SearchMasksFollowDirectorySearchRules) {
  // Expected lists follow byte order, in which upper-case letters sort before lower-case ones, so
  // README and X.TXT come before a.txt.
  for (const char* n : {"README", "a.txt", "ab.txt", "abc.txt", "file", "file.c", "X.TXT"}) tree.File(n);
  struct Case {
    const Char* mask;
    V expected;
  } cases[] = {
      {u"*.*", {"README", "X.TXT", "a.txt", "ab.txt", "abc.txt", "file", "file.c"}},
      {u"*.txt", {"X.TXT", "a.txt", "ab.txt", "abc.txt"}},
      {u"a?.txt", {"a.txt", "ab.txt"}},
      {u"file.*", {"file", "file.c"}},
      {u"*.", {"README", "file"}},
      {u"<>|*.txt", {}},
  };
  // The masks follow Windows search habits: *.* also matches names without a dot, file.* matches
  // plain file, and *. matches just the names that have no extension.
  for (const Case& c : cases) {
    fs->GetPatternList()->Clear();
    Include(c.mask, false);
    EXPECT_EQ(Names(), c.expected) << ToUtf8(c.mask);
  }
}

TEST_F(FileSetScan, DuplicatesHiddenFoldersAndEntryKinds) {
  tree.File("a.txt");
  tree.File("A.TXT");  // another file on Linux, though the same name without case
  tree.File(".hidden/h.txt");
  tree.File("d/x.txt");
  Include(u"*.txt", true);
  Include(u"d\\*.txt", false);  // lists d/x.txt again: kept once, at its first position
  EXPECT_EQ(Names(), (V{"A.TXT", "a.txt", "d/x.txt"}));
  // Folders whose names start with a dot are walked only with this setting on. The hidden file
  // then comes before d/x.txt because a dot sorts before letters.
  fs->SetRecurseHiddenSystem(true);
  EXPECT_EQ(Names(), (V{"A.TXT", "a.txt", ".hidden/h.txt", "d/x.txt"}));

  fs->GetPatternList()->Clear();
  fs->SetRecurseHiddenSystem(false);
  Include(u"*", false, DirectoriesOnly);
  EXPECT_EQ(Names(), (V{".hidden", "d"}));  // the entry search sees hidden entries
  auto p = fs->GetPatternList()->GetFileSetPattern(0);
  // Turning DirectoriesOnly off selects FilesOnly; it does not bring back FilesAndDirectories. The
  // next scan therefore lists the two files and no folders.
  p->SetDirectoriesOnly(false);
  EXPECT_EQ(p->GetIncludedAttributes(), FilesOnly);
  EXPECT_EQ(Names(), (V{"A.TXT", "a.txt"}));
}

TEST_F(FileSetScan, PathsDifferingOnlyInCaseAreDistinctFiles) {
  tree.File("A.txt");
  tree.File("a.txt");
  tree.File("sub/B.txt");
  tree.File("sub/b.txt");
  Include(u"*.txt", true);
  Include(u"SUB\\*.TXT", false);  // the masks ignore case; sub/B.txt and sub/b.txt again, each kept once
  // The anchored folder is joined to the base as written, so its case must fit the disk, whereas
  // the mask b.TXT ignores case and matches both B.txt and b.txt.
  Include(u"\\sub\\b.TXT", false);
  EXPECT_EQ(Names(), (V{"A.txt", "a.txt", "sub/B.txt", "sub/b.txt"}));
}

TEST_F(FileSetScan, BadFoldersYieldNothingAndLoopsEnd) {
  tree.File("ok/a.txt");
  tree.File("locked/b.txt");
  // Both links lead back into the tree. Walking into them would list ok/a.txt again under longer
  // paths, so the single expected name also shows that they were not followed.
  tree.Link("ok/self", ".");
  tree.Link("ok/up", "..");
  tree.Link("dangling", "/nonexistent/qlfs");
  tree.Lock("locked");
  Include(u"*.txt", true);
  V names = Names();
  if (geteuid() != 0) {
    EXPECT_EQ(names, (V{"ok/a.txt"}));  // root reads locked folders regardless
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "ok/a.txt"), names.end());

  // A base folder that does not exist gives an empty list, not an exception.
  fs->SetBaseDirectory(tree.URoot() + u"/missing");
  RefreshWithoutAction();
  EXPECT_EQ(fs->GetCount(), 0);
}

TEST_F(FileSetScan, LinkedFoldersAreListedAsLinksAndNeverWalked) {
  TTempTree outside;
  outside.File("o.txt");
  outside.File("deep/o2.txt");
  tree.File("a.txt");
  tree.File("sub/b.txt");
  tree.Link("sub/out", outside.Root());
  Include(u"*.txt", true);
  Include(u"out\\*.txt", false);        // searches every folder for a relative path ending in /out/
  // Without a trailing slash this splits into the folder /sub and the mask out, so the link is
  // matched as an entry of sub. The two patterns after it make /sub/out the folder itself, and the
  // scan returns before listing it.
  Include(u"\\sub\\out", false);        // names the link: it is an entry of the set
  Include(u"\\sub\\out\\*.txt", true);  // a folder behind the link is not the set's
  Include(u"\\sub\\out\\", false);
  EXPECT_EQ(Names(), (V{"a.txt", "sub/b.txt", "sub/out"}));
}

TEST_F(FileSetScan, SortOrdersAndListText) {
  tree.File("b", 30);
  tree.File("a", 10);
  tree.File("c", 20);
  Include(u"*", false);
  fs->SetSortBy(fsSize);
  EXPECT_EQ(Names(), (V{"b", "c", "a"}));  // descending: largest first
  fs->SetSortAscending(true);
  EXPECT_EQ(Names(), (V{"a", "c", "b"}));
  // Without sorting, the scan's own name order a, b, c remains, so index 1 is b with size 30.
  fs->SetSortBy(fsNone);
  RefreshWithoutAction();  // sizes are read on demand here
  EXPECT_EQ(fs->GetTotalSize(), 60u);
  EXPECT_EQ(fs->GetFileList()[1].Rec.Size, 30);
  EXPECT_EQ(fs->GetFileList()[1].Rec.OriginalOrder, 1);
  fs->SetSortBy(fsNameASCII);
  fs->SetSortAscending(false);
  EXPECT_EQ(Names(), (V{"c", "b", "a"}));

  const String r = tree.URoot() + u"/";
  fs->SetSortAscending(true);
  RefreshWithoutAction();
  EXPECT_EQ(fs->GetFileListAsString(qtSingle, spSemiColon), u"'" + r + u"a';'" + r + u"b';'" + r + u"c'");
  EXPECT_EQ(fs->GetFileListAsString(qtNone, spNone), r + u"a" + r + u"b" + r + u"c");
  // spOther carries no text of its own and joins like spNone; the overload taking a string
  // supplies a custom separator.
  EXPECT_EQ(fs->GetFileListAsString(qtNone, spOther), r + u"a" + r + u"b" + r + u"c");
  EXPECT_EQ(fs->GetFileListAsString(qtNone, String(u" | ")), r + u"a | " + r + u"b | " + r + u"c");
  // The two accessors treat a bad index differently: GetFileName returns an empty string, while
  // GetFile throws.
  EXPECT_EQ(fs->GetFileName(-1), u"");
  EXPECT_EQ(fs->GetFileName(3), u"");
  EXPECT_EQ(fs->GetFileName(0), r + u"a");
  EXPECT_THROW(fs->GetFile(3), EListError);
  fs->Reset();
  EXPECT_EQ(fs->GetFileListAsString(), u"");
}

TEST_F(FileSetScan, RunningActionExpandsLogsFailsAndStops) {
  tree.File("a.txt");
  tree.File("b.txt");
  tree.File("s/c.txt");
  fs->SetBaseDirectory(u"%BASE%");
  Include(u"*.txt", true);
  TFakeAction action;
  action.Base = tree.URoot();
  fs->RefreshFileSet(&action);
  EXPECT_EQ(fs->GetCount(), 3);
  EXPECT_EQ(fs->GetExpandedBaseDirectory(), tree.URoot());
  EXPECT_EQ(action.Messages.front(), u"Fileset Base directory is : " + tree.URoot());

  // The earlier refresh listed three files, so the zero count afterwards shows that a failed
  // refresh leaves no old results behind.
  action.Base.clear();  // expands to nothing
  try {
    fs->RefreshFileSet(&action);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Failed to prepare FileSet.");
  }
  EXPECT_EQ(action.Messages.back(), u"BaseDirectory is empty");
  EXPECT_EQ(fs->GetCount(), 0);

  TFakeAction stopping;
  stopping.Base = tree.URoot();
  // The scan polls for a stop before each pattern, each entry it tests and each subfolder it
  // enters. A stop ends it early without an exception, so the test asks just for fewer than the
  // full three files.
  stopping.StopAfterPolls = 2;
  fs->RefreshFileSet(&stopping);
  EXPECT_LT(fs->GetCount(), 3);
}

TEST_F(FileSetScan, PropertiesByNameAndStoredChildren) {
  fs->Set_Name(u"Sources");
  EXPECT_EQ(fs->Get_Category(), u"FileSetObject");
  EXPECT_TRUE(fs->HasProperty(u"sortby"));
  EXPECT_FALSE(fs->HasProperty(u"Nope"));
  // An enum property reads as the name of its value. The second argument decides what an unknown
  // property does: false gives an empty string, true throws.
  EXPECT_EQ(fs->GetPropertyAsString(u"OutputSeparator", false), u"spComma");
  EXPECT_EQ(fs->GetPropertyAsString(u"Name", false), u"Sources");
  EXPECT_EQ(fs->GetPropertyAsString(u"Nope", false), u"");
  try {
    fs->GetPropertyAsString(u"Nope", true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Object does not have a property named : Nope");
  }
  EXPECT_EQ(TSerializationRegistry::FindClass(u"fileset"), &TQLFileSetObject::StaticClassInfo());
  EXPECT_EQ(TSerializationRegistry::FindClass(u"fileset.patternlist"), &TQLFileSetPatternList::StaticClassInfo());

  std::vector<String> childNames;
  fs->GetChildren([&](const ISerializablePtr& c) {
    if (auto l = std::dynamic_pointer_cast<IQLFileSetPatternList>(c)) {
      childNames.push_back(l->GetName());
    } else {
      childNames.push_back(u"filters");
    }
  });
  EXPECT_EQ(childNames, (std::vector<String>{u"PATTERNLIST", u"EXCLUDEPATTERNLIST", u"filters"}));

  // A stored list replaces the include list when its name matches, regardless of case. A list with
  // another name, such as whatever below, becomes the exclude list. The set adopts the very
  // object, not a copy.
  auto read = std::make_shared<TQLFileSetPatternList>();
  read->SetName(u"patternlist");
  read->AddFileSetPattern()->SetItem(u"*.x");
  fs->AddChildObject(read);
  EXPECT_EQ(fs->GetPatternList(), read);
  auto other = std::make_shared<TQLFileSetPatternList>();
  other->SetName(u"whatever");
  fs->AddChildObject(other);
  EXPECT_EQ(fs->GetExcludePatternList(), other);
}

// The walk, the files' facts and a size filter all come through the current file system.
TEST(FileSetSeam, ScansTheCurrentFileSystem) {
  RegisterAll();
  TFakeFileSystem fake;
  // Must be in place before the refresh, since the scanner picks up the current file system when
  // it is built. Declared after the fake, it is destroyed first and so never outlives it.
  TFileSystemOverride use(fake);
  fake.AddFile("/b/a.txt", "12345");
  fake.AddFile("/b/sub/c.txt", "1");
  fake.AddFile("/b/sub/d.dat", "");
  fake.AddFile("/b/sub/deeper/e.txt", "123");
  auto set = std::make_shared<TQLFileSetObject>();
  set->SetBaseDirectory(u"/b");
  AddPattern(set->GetPatternList(), u"*.txt", true);
  set->RefreshFileSet(nullptr);
  EXPECT_EQ(set->GetFileListAsString(), u"\"/b/a.txt\",\"/b/sub/c.txt\",\"/b/sub/deeper/e.txt\"");
  // 5 + 1 + 3 bytes; the filter below then drops c.txt, whose size 1 is not more than 2.
  EXPECT_EQ(set->GetTotalSize(), 9u);

  auto size = std::make_shared<TQLFileSetFilterSize>();
  size->SetSize(2);
  size->SetCompareBy(scMore);
  set->GetFilterList()->AddFileSetFilter(size);
  set->RefreshFileSet(nullptr);
  EXPECT_EQ(set->GetFileListAsString(), u"\"/b/a.txt\",\"/b/sub/deeper/e.txt\"");
}

// Hands out what it holds by name and counts what is given back.
class TRecordingObjectService : public IProjectObjectService {
 public:
  std::map<String, IProjectObjectPtr> objects;
  // Failed lookups are not counted as acquired, so balanced use ends with both counters equal.
  int acquired = 0, released = 0;
  void RegisterObject(const IProjectObjectPtr&) override {}
  void UnRegisterObject(const IProjectObjectPtr&) override {}
  IProjectObjectPtr GetRegisteredObject(const String&, const String&) override { return nullptr; }
  bool IsDuplicateObject(const String&, const String&) override { return false; }
  IProjectObjectPtr AquireProjectObject(const String& name, const String&) override {
    auto found = objects.find(name);
    if (found == objects.end()) return nullptr;
    ++acquired;
    return found->second;
  }
  void ReleaseObject(const IProjectObjectPtr&) override { ++released; }
};

// A valid project object without the file-set interface, so acquiring it succeeds but its use as a
// file set must fail.
class TNotAFileSet : public IProjectObject {
 public:
  String Get_Category() const override { return kPropertySetObjectCategory; }
  String Get_Name() const override { return u"props"; }
  void Set_Name(const String&) override {}
  void Reset() override {}
};

TEST(AcquiredFileSet, ListsTheNamesAndGivesBackWhateverItTook) {
  RegisterAll();
  TTempTree tree;
  tree.File("a.txt");
  tree.File("b.txt");
  auto fs = std::make_shared<TQLFileSetObject>();
  fs->SetBaseDirectory(tree.URoot());
  AddPattern(fs->GetPatternList(), u"*.txt", false);
  fs->RefreshFileSet(nullptr);
  auto service = std::make_shared<TRecordingObjectService>();
  service->objects[u"set"] = fs;
  service->objects[u"props"] = std::make_shared<TNotAFileSet>();

  const auto names = AcquiredFileSetNames(service, u"set");
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<String>{tree.URoot() + u"/a.txt", tree.URoot() + u"/b.txt"}));
  EXPECT_EQ(service->released, 1);

  EXPECT_FALSE(AcquiredFileSetNames(service, u"missing").has_value());
  EXPECT_EQ(service->released, 1);  // nothing was taken
  EXPECT_FALSE(AcquiredFileSetNames(service, u"props").has_value());
  EXPECT_EQ(service->released, 2);  // taken, not a file set, given back
  // A null service gives no result, just as an unknown name does.
  EXPECT_FALSE(AcquiredFileSetNames(nullptr, u"set").has_value());

  {
    const TAcquiredFileSet held(service, u"set");
    ASSERT_TRUE(held);
    EXPECT_EQ(held.Get(), fs);
    EXPECT_EQ(service->released, 2);  // held for the holder's life
  }
  // Two acquisitions of set and one of props; missing did not count. The third release comes from
  // the holder's destructor at the end of the block above.
  EXPECT_EQ(service->acquired, 3);
  EXPECT_EQ(service->released, 3);
}

}  // namespace fstest
}  // namespace ql
