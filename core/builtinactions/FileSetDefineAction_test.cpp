// The file-set actions over a temporary tree: defining a set and listing what it found, handing
// its paths to a variable, logging them, scanning again, folders that are missing or cannot be
// read, and a set that a project file stores with its define action.
#include "core/builtinactions/FileSetDefineAction.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/builtinactions/FileSetLogFilesAction.h"
#include "core/builtinactions/FileSetRefreshAction.h"
#include "core/builtinactions/FileSetToVariableAction.h"
#include "core/builtinactions/ListDefineAction.h"
#include "core/builtinactions/TestSupport.h"
#include "core/foundation/FileDate.h"
#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "core/variables/filesets/FileSetTestSupport.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"

namespace ql::bitest {
namespace {

using Texts = std::vector<String>;

// The real file system, with a hook before each folder listing; a listing the hook refuses fails
// as that of a folder that cannot be read.
class THookedListing final : public IFileSystem {
 public:
  // The hook sees the path of each folder about to be listed. It may also act on the test, as the
  // stop test does; returning true lets the real listing go on.
  explicit THookedListing(std::function<bool(const std::string&)> hook) : FHook(std::move(hook)) {}
  std::unique_ptr<IReadableFile> OpenFile(const std::string& path, const TReadOptions& options) override {
    return RealFileSystem().OpenFile(path, options);
  }
  void ReplaceFile(const std::string& path, std::string_view bytes, const TReplaceOptions& options) override {
    RealFileSystem().ReplaceFile(path, bytes, options);
  }
  bool Stat(const std::string& path, TFileStatus& status, bool followLinks) override {
    return RealFileSystem().Stat(path, status, followLinks);
  }
  bool ListDirectory(const std::string& path, TDirectoryListing& listing, bool followLinks) override {
    // The listing is emptied so that a caller which reuses it cannot take entries of an earlier
    // folder for this one's.
    if (!FHook(path)) {
      listing.Clear();
      return false;
    }
    return RealFileSystem().ListDirectory(path, listing, followLinks);
  }
  void MakeDirectory(const std::string& path, unsigned mode) override { RealFileSystem().MakeDirectory(path, mode); }
  bool RemoveFile(const std::string& path) override { return RealFileSystem().RemoveFile(path); }
  bool RemoveDirectory(const std::string& path) override { return RealFileSystem().RemoveDirectory(path); }
  bool RenameFile(const std::string& from, const std::string& to) override {
    return RealFileSystem().RenameFile(from, to);
  }

 private:
  std::function<bool(const std::string&)> FHook;
};

// Each test gets a new project, a temporary tree of three files and a define action whose set,
// named src, finds a.txt and sub/b.txt but not notes.md. Tests change the set or the action, run
// actions in the tree's context and compare the messages sent.
class FileSetActions : public ::testing::Test {
 protected:
  void SetUp() override {
    fstest::RegisterAll();
    tree.FRoot->SetRootObject(project->AsSerializable());
    tree.AddVariable(u"V", u"");
    files.Text("a.txt", "abc");
    files.Text("sub/b.txt", "hello");
    files.Text("notes.md", "skip");
    // One time for both files, so a single date text serves for both lines of the listing.
    files.SetTime("a.txt", 1700000000);
    files.SetTime("sub/b.txt", 1700000000);
    define = tree.Add<TQLFileSetDefineAction>();
    define->SetFileSetName(u"src");
    set = std::make_shared<TQLFileSetObject>();
    fstest::AddPattern(set->GetPatternList(), u"*.txt", true, FilesOnly);
    set->SetSortBy(fsNameASCII);
    set->SetSortAscending(true);
    // The set takes the action's name here, and SetBaseDirectory only reaches a set that is
    // already there, so the child goes between the two calls.
    define->AddChildObject(set);
    define->SetBaseDirectory(files.URoot());
  }
  template <class T>
  std::shared_ptr<T> On(const String& name = u"src") {
    auto action = tree.Add<T>();
    action->SetFileSetName(name);
    return action;
  }
  // Returns the messages since the last call and clears them with the groups, so each comparison
  // covers one step only. Called alone, it discards what earlier runs logged.
  Texts Sent() {
    Texts texts = tree.Texts();
    tree.Context->Messages.clear();
    tree.Context->Groups.clear();
    return texts;
  }
  String A() const { return files.URoot() + u"/a.txt"; }
  String B() const { return files.URoot() + u"/sub/b.txt"; }

  std::shared_ptr<TQLProject> project = TQLProject::Create();
  TTree tree;
  fstest::TTempTree files;
  std::shared_ptr<TQLFileSetDefineAction> define;
  std::shared_ptr<TQLFileSetObject> set;
};

// The sizes come from the texts written in SetUp: abc is 3 bytes and hello is 5. Both paths arrive
// in one message because two lines are far below the limit of a block.
TEST_F(FileSetActions, DefineListsWhatItFoundInAGroup) {
  EXPECT_EQ(define->GetBaseDirectory(), files.URoot()) << "the base folder is the set's";
  EXPECT_EQ(define->GetDescription(), u"FileSet define [ src ]");
  ASSERT_TRUE(RunOnce(*define, tree.Context));
  const String date = DateTimeToStr(PackedDateTimeToDateTime(UnixToPackedDateTime(1700000000)));
  // Read before Sent, which clears the groups.
  EXPECT_EQ(tree.Context->Groups.front().Text, u"start Found 2 files");
  EXPECT_EQ(Sent(), (Texts{u"Fileset Base directory is : " + files.URoot(),
                           A() + u", Size:3, Date:" + date + u"\r\n" + B() + u", Size:5, Date:" + date,
                           u"Files ASCII sorted by name", u"FileSet src defined."}));

  define->SetIncludeDateSizeInLog(false);
  // Largest first puts b.txt with 5 bytes before a.txt with 3, the reverse of the name order
  // above.
  set->SetSortBy(fsSize);
  set->SetSortAscending(false);
  ASSERT_TRUE(RunOnce(*define, tree.Context));
  EXPECT_EQ(Sent(), (Texts{u"Fileset Base directory is : " + files.URoot(), B() + u"\r\n" + A(),
                           u"Files sorted by size (Descending)", u"FileSet src defined."}));
}

// The set's own output settings are single quotes and semicolons. A flag that is true takes the
// set's value and ignores the action's own: in the first row the action's tab separator is not
// used and the semicolon is. In the fourth row only the quote is the action's, which gives double
// quotes around paths joined by a semicolon.
TEST_F(FileSetActions, ToVariableJoinsThePathsAsItsFlagsSay) {
  ASSERT_TRUE(RunOnce(*define, tree.Context));
  set->SetOutputQuoting(qtSingle);
  set->SetOutputSeparator(spSemiColon);
  struct TCase {
    bool DefaultQuote, DefaultSeparator;
    TFileSetQuoteType Quote;
    TFileSetSepType Separator;
    const char16_t* SeparatorChar;
    String Expected;
  } cases[] = {
      {true, true, qtNone, spTab, u"", u"'" + A() + u"';'" + B() + u"'"},
      {true, false, qtNone, spOther, u" + ", u"'" + A() + u"' + '" + B() + u"'"},
      {true, false, qtNone, spComma, u"", u"'" + A() + u"','" + B() + u"'"},
      {false, true, qtDouble, spTab, u"", u"\"" + A() + u"\";\"" + B() + u"\""},
      {false, false, qtNone, spOther, u"|", A() + u"|" + B()},
      {false, false, qtNone, spCRLF, u"", A() + u"\r\n" + B()},
  };
  for (const TCase& c : cases) {
    auto toVariable = On<TQLFileSetToVariableAction>();
    toVariable->SetQLVariable(u"V");
    toVariable->SetUseDefaultQuote(c.DefaultQuote);
    toVariable->SetUseDefaultSeparator(c.DefaultSeparator);
    toVariable->SetQuoteType(c.Quote);
    toVariable->SetSeparatorType(c.Separator);
    toVariable->SetSeparatorChar(c.SeparatorChar);
    Sent();
    EXPECT_TRUE(RunOnce(*toVariable, tree.Context));
    EXPECT_EQ(tree.Value(u"V"), c.Expected) << ToUtf8(c.Expected);
    EXPECT_EQ(Sent(), (Texts{u"Using FileSet: src", u"Setting variable: V", u"Success"}));
    EXPECT_EQ(toVariable->GetDescription(), u"FileSet to Variable [ src ] -> [ V ]");
  }

  auto toVariable = On<TQLFileSetToVariableAction>();
  toVariable->SetSeparatorType(spOther);  // with no separator text
  toVariable->SetQLVariable(u"V");
  EXPECT_FALSE(RunOnce(*toVariable, tree.Context));
  toVariable->SetSeparatorType(spComma);
  // The separator is valid now, so the empty variable name is the one reason left to fail.
  toVariable->SetQLVariable(u"");
  EXPECT_FALSE(RunOnce(*toVariable, tree.Context));
  EXPECT_EQ(Sent().back(), u"Error: Variable not set");
}

// The set keeps the list of its last scan. c.txt is written after the define run, so logging still
// gives 2 files; the refresh action then rescans the same set object and finds 3.
TEST_F(FileSetActions, LogAndRefreshUseTheSetAsLastScanned) {
  ASSERT_TRUE(RunOnce(*define, tree.Context));
  files.Text("sub/c.txt", "new");
  Sent();
  EXPECT_TRUE(RunOnce(*On<TQLFileSetLogFilesAction>(), tree.Context));
  EXPECT_EQ(Sent(), (Texts{u"Using FileSet: src", A() + u"\r\n" + B(), u"Logged 2 files"}));
  EXPECT_TRUE(RunOnce(*On<TQLFileSetRefreshAction>(), tree.Context));
  EXPECT_EQ(Sent(), (Texts{u"Using FileSet: src", u"Fileset Base directory is : " + files.URoot(), u"Files found: 3",
                           u"FileSet src refreshed"}));
  EXPECT_EQ(set->GetCount(), 3);
}

// Missing and unreadable folders count as empty, not as errors: the run ends as FailIfNoFiles
// says. An empty base folder is different, since the scan throws and the run fails whatever the
// flag.
TEST_F(FileSetActions, FoldersThatAreMissingOrCannotBeReadFindNothing) {
  const std::string unreadable = files.Root() + "/sub";
  // rfind with position 0 tests for a prefix: the hook refuses paths that begin with that of sub
  // and lets the others through.
  THookedListing unlistable([&](const std::string& path) { return path.rfind(unreadable, 0) != 0; });
  struct TCase {
    String Base;
    bool FailIfNoFiles;
    bool Result;
    Texts Tail;  // the messages after the base folder's
  } cases[] = {
      {files.URoot() + u"/missing",
       false,
       true,
       {u"No files found", u"Files ASCII sorted by name", u"FileSet src defined."}},
      {files.URoot() + u"/missing", true, false, {u"No files found", u"Unable to define fileset, no files found."}},
      {files.URoot() + u"/sub", true, false, {u"No files found", u"Unable to define fileset, no files found."}},
  };
  TFileSystemOverride use(unlistable);
  for (const TCase& c : cases) {
    define->SetBaseDirectory(c.Base);
    define->SetFailIfNoFiles(c.FailIfNoFiles);
    EXPECT_EQ(RunOnce(*define, tree.Context), c.Result) << ToUtf8(c.Base);
    Texts sent = Sent();
    // Guards the begin() + 1 below, which skips the message that names the base folder.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Texts(sent.begin() + 1, sent.end()), c.Tail) << ToUtf8(c.Base);
  }
  define->SetBaseDirectory(u"");
  EXPECT_FALSE(RunOnce(*define, tree.Context));
  EXPECT_EQ(Sent(), (Texts{u"BaseDirectory is empty", u"Failed to define file set:", u"Failed to prepare FileSet."}));
}

TEST_F(FileSetActions, AStopDuringTheScanFailsTheDefinition) {
  THookedListing stopping([&](const std::string&) {
    // The stop comes while the scan lists a folder, and the listing itself goes through, so the
    // failure is due to the stop and not to an unreadable folder.
    define->StopSignalled();
    return true;
  });
  TFileSystemOverride use(stopping);
  EXPECT_FALSE(RunOnce(*define, tree.Context));
  EXPECT_EQ(Sent().back(), u"Stop Requested");
}

// One action passes through the checks in the order Execute makes them: no name, then a name
// without a set, then a set under a name with a space. Each step mends the fault before it, so the
// next message shows the next check. The log action then fails on an empty and on an unknown name,
// each with its own message.
TEST_F(FileSetActions, ChecksBeforeAnyScan) {
  auto spaced = tree.Add<TQLFileSetDefineAction>();
  EXPECT_FALSE(RunOnce(*spaced, tree.Context));
  spaced->SetFileSetName(u"my set");
  EXPECT_FALSE(RunOnce(*spaced, tree.Context));
  spaced->AddChildObject(std::make_shared<TQLFileSetObject>());
  EXPECT_FALSE(RunOnce(*spaced, tree.Context));
  EXPECT_FALSE(RunOnce(*On<TQLFileSetLogFilesAction>(u""), tree.Context));
  EXPECT_FALSE(RunOnce(*On<TQLFileSetLogFilesAction>(u"other"), tree.Context));
  EXPECT_EQ(Sent(), (Texts{u"File set name is blank", u"File set object is nil - have you set the file set name?",
                           u"File Set names cannot contain spaces.", u"File set name is not set",
                           u"File set object not found: other"}));

  auto copy = tree.Add<TQLFileSetDefineAction>();
  // Name clashes ignore case: SRC meets the registered src and is renamed, keeping the letters
  // asked for.
  copy->SetFileSetName(u"SRC");
  EXPECT_EQ(copy->GetFileSetName(), u"Copy_of_SRC");
  EXPECT_FALSE(define->ShowInCodeCompleteEx(u"IQLFileSet", u"FileSetObject"));
  EXPECT_FALSE(define->ShowInCodeCompleteEx(u"Variant", u"FileSet"));
  EXPECT_TRUE(define->GetCanTerminate());
}

class DefineActionsInAProjectFile : public projtest::TTempDirTest {};

// Writes a project with a file set and a list to a file and reads it back. The objects are then
// looked up through the service without running an action, so it is the loading that must have
// registered them.
TEST_F(DefineActionsInAProjectFile, StoreTheirObjectsAndRegisterThemWhenLoaded) {
  fstest::RegisterAll();
  RegisterListTypes();
  auto project = TQLProject::Create();
  IQLActionPtr root = project->GetActionLists()->GetStartActionList()->GetRootAction();
  auto define = std::make_shared<TQLFileSetDefineAction>();
  define->SetParent(root);
  define->SetFileSetName(u"src");
  auto set = std::make_shared<TQLFileSetObject>();
  fstest::AddPattern(set->GetPatternList(), u"*.txt", true, FilesOnly);
  define->AddChildObject(set);
  define->SetBaseDirectory(u"/some/where");
  // In a target that is not the start target too: its tree could stay text until run.
  auto lists = std::make_shared<TQLListDefineAction>();
  lists->SetParent(project->GetActionLists()->AddNewActionList(u"Other")->GetRootAction());
  lists->SetListName(u"jobs");
  auto stack = std::make_shared<TQLListObject>();
  stack->SetListType(ltStack);
  // Pushed so that the empty list at the end proves something: without an item the check would
  // pass in any case.
  stack->Push(u"not stored");
  lists->AddChildObject(stack);
  const String file = Path("p.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(project, file, TEncoding::UTF8()));

  TDSLProjectReader reader(cCurrentProjectFileVersion);
  auto loaded = std::dynamic_pointer_cast<TQLProject>(reader.LoadFromFile(file));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(reader.GetLoadWarnings().empty());
  auto service = loaded->GetProjectObjectService();
  auto fileSet = std::dynamic_pointer_cast<IQLFileSet>(service->GetRegisteredObject(u"src", kFileSetObjectCategory));
  ASSERT_NE(fileSet, nullptr);
  // The action does not store this property itself, so finding the value after loading shows that
  // it travelled with the set.
  EXPECT_EQ(fileSet->GetBaseDirectory(), u"/some/where");
  EXPECT_EQ(fileSet->GetPatternList()->GetCount(), 1);
  auto list = std::dynamic_pointer_cast<IQLList>(service->GetRegisteredObject(u"jobs", kListObjectCategory));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetListType(), ltStack);
  EXPECT_TRUE(list->IsEmpty()) << "items are never stored";
}

}  // namespace
}  // namespace ql::bitest
