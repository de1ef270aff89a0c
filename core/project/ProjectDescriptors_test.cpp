// The project's members of the expression root, the project descriptor, the project's file-set
// lookups, and expansions over a real project.
#include "core/project/ProjectDescriptors.h"

#include <atomic>
#include <thread>
#include <vector>

#include "core/project/TestSupport.h"
#include "core/variables/TriggerFiles.h"
#include "core/variables/expressions/ExpansionCheck.h"
#include "core/variables/expressions/Expander.h"
#include "core/variables/expressions/Resolver.h"
#include "core/variables/expressions/Engine.h"
#include "core/variables/AntiRecursion.h"
#include "core/variables/expressions/RootDescriptors.h"
#include "core/variables/expressions/TestEval.h"
#include "core/variables/filesets/FileSetTestSupport.h"
#include "core/variables/filesets/Service.h"
#include "core/variables/propertysets/Objects.h"

namespace ql {
namespace {

using desctest::EvalMember;

// Checks what a project adds to expression expansion at several levels: descriptors asked
// directly, roots built by the factory, and whole texts run through the expander. The fixture
// makes a new project named "Proj" for each test, and the tests add property sets and file sets to
// its object list. The order of that list fixes the indexes, while name clashes are settled by the
// order in which root members are offered. Variables live in the project's namespace and may share
// a name with a root member. The last tests compare the expander with the engine alone and expand
// from four threads over one project.
class ProjectDescriptorsTest : public ::testing::Test {
 protected:
  // Runs before each test, so the registrations must tolerate being repeated in one process. They
  // come first because the tests create, fill and expand the project on top of them.
  void SetUp() override {
    projtest::EnsureProjectTypes();
    fstest::RegisterAll();
    RegisterExpressionExpander();
    project = TQLProject::Create();
    project->SetName(u"Proj");
  }
  // The trigger files are reached through a free function, not through the project, so dropping
  // the project would not reset them. Without this step a file added by one test could change the
  // Count another test reads.
  void TearDown() override { TriggerFilesShutDown(); }

  // The set lands at the end of the object list, so the order of calls to this and AddFileSet
  // decides the index each object gets.
  std::shared_ptr<TQLWin32VersionInfoPropertySet> AddPropertySet(const String& name) {
    auto set = std::make_shared<TQLWin32VersionInfoPropertySet>();
    set->Set_Name(name);
    project->GetProjectObjectList()->AddObject(set);
    return set;
  }
  // A file set over the tree's files a and b, in name order.
  std::shared_ptr<TQLFileSetObject> AddFileSet(const String& name) {
    // Only the definition is set up here; a test that reads the files must create them first and
    // then call RefreshFileSet. The ascending name sort makes indexes independent of directory
    // order: with files a and b, index 0 is a and index 1 is b.
    auto fs = std::make_shared<TQLFileSetObject>();
    fs->Set_Name(name);
    fs->SetBaseDirectory(tree.URoot());
    fstest::AddPattern(fs->GetPatternList(), u"*", false, FilesOnly);
    fs->SetSortBy(fsNameASCII);
    fs->SetSortAscending(true);
    project->GetProjectObjectList()->AddObject(fs);
    return fs;
  }
  // A failed lookup becomes a text that matches no real type name, so the comparison fails
  // readably and no null descriptor is used.
  String TypeOf(const IRootDescriptorPtr& root, const String& member) {
    IDescriptorPtr d;
    return root->TryGetMember(member, d) ? d->GetObjectTypeName() : u"<missing>";
  }

  fstest::TTempTree tree;
  std::shared_ptr<TQLProject> project;
};

TEST_F(ProjectDescriptorsTest, RootMemberOrderAndFirstRegistrationWins) {
  EXPECT_EQ(TRootDescriptorFactory::For_Runtime(project)->GetMemberNames(),
            (std::vector<String>{u"QL", u"QLTriggerFiles"}));

  // Names compare without case and the first offer wins. The set "ql" loses to the built-in "QL",
  // and the file set "a" loses to the property set "A" because property sets are offered before
  // file sets. Four objects thus add just two names, A and Files.
  AddPropertySet(u"A");
  AddPropertySet(u"ql");
  AddFileSet(u"a");
  AddFileSet(u"Files");
  const IRootDescriptorPtr root = TRootDescriptorFactory::For_Runtime(project);
  EXPECT_EQ(root->GetMemberNames(), (std::vector<String>{u"QL", u"A", u"Files", u"QLTriggerFiles"}));
  EXPECT_EQ(TypeOf(root, u"ql"), u"project");
  EXPECT_EQ(TypeOf(root, u"a"), u"propertyset");
  EXPECT_EQ(TypeOf(root, u"FILES"), u"fileset");
  EXPECT_EQ(TypeOf(root, u"qltriggerfiles"), u"TriggerFiles");

  // A set bearing the trigger files' name keeps it.
  AddPropertySet(u"QLTriggerFiles");
  // The built-in trigger files are offered last, so a property set of that name is already
  // registered when their turn comes.
  EXPECT_EQ(TypeOf(TRootDescriptorFactory::For_Runtime(project), u"QLTriggerFiles"), u"propertyset");

  // Anything but a project adds nothing.
  auto plain = std::make_shared<TRootDescriptor>();
  // A variable namespace is not an IQLProject, so the cast fails and the function returns before
  // even "QL" is registered.
  AddProjectRootMembers(project->GetVariables(), *plain);
  EXPECT_TRUE(plain->GetMemberNames().empty());
}

TEST_F(ProjectDescriptorsTest, ProjectNameAndPath) {
  auto d = std::make_shared<TProjectDescriptor>(project);
  EXPECT_EQ(d->GetMemberNames(), (std::vector<String>{u"Name", u"Path"}));
  // The path is everything up to and including the last backslash, slash or colon. In "C:Build"
  // the colon is at index 1, so the first two characters, "C:", remain; with no separator the path
  // is empty.
  const struct {
    const Char* name;
    const Char* path;
  } cases[] = {
      {u"Build", u""}, {u"C:\\Work\\Build", u"C:\\Work\\"}, {u"C:Build", u"C:"}, {u"work/sub/Build", u"work/sub/"},
      {u"", u""},
  };
  // One descriptor serves all cases because it holds the project and reads its name at each
  // lookup, so a rename shows at once.
  for (const auto& c : cases) {
    project->SetName(c.name);
    EXPECT_EQ(EvalMember(d, u"name"), c.name);
    EXPECT_EQ(EvalMember(d, u"PATH"), c.path) << ToUtf8(c.name);
    EXPECT_EQ(d->ToString(), c.name);
  }
  EXPECT_EQ(EvalMember(d, u"FileName"), u"<missing>");
}

TEST_F(ProjectDescriptorsTest, FileSetLookupsOfTheProject) {
  // Added first on purpose: it takes index 0 and pushes the file set to index 1, which tells an
  // index in the whole object list from one among file sets.
  AddPropertySet(u"Numbers");
  auto fs = AddFileSet(u"FS1");
  const auto api = project->GetFileSetAPI();
  ASSERT_TRUE(api);
  EXPECT_EQ(api->GetFileSetList()->GetCount(), 1);
  EXPECT_EQ(api->GetFileSetByName(u"fs1"), fs);
  EXPECT_EQ(api->GetFileSetByName(u"Numbers"), nullptr);
  EXPECT_EQ(api->GetFileSetIndex(u"fs1"), 1);  // the index in the project-object list
  EXPECT_EQ(api->GetFileSetIndex(u"Numbers"), -1);
  // Index 0 is in range but holds a property set, and index 2 is past the end; both give null.
  EXPECT_EQ(api->GetFileSetByIndex(0), nullptr);
  EXPECT_EQ(api->GetFileSetByIndex(1), fs);
  EXPECT_EQ(api->GetFileSetByIndex(2), nullptr);

  // The automation service locks a file set through the project-object service.
  const auto service = project->GetFileSetService();
  ASSERT_TRUE(service);
  // This service counts file sets alone, so FS1 is 0 here but 1 through the project's own lookup.
  // The two indexes are not interchangeable.
  EXPECT_EQ(service->GetFileSetIndex(u"FS1"), 0);
  // Taking the file set by name locks it in the project's object list, and the lock stays until
  // ReleaseFileSet gets the same object back.
  const auto taken = service->AquireFileSetByName(u"fs1");
  ASSERT_TRUE(taken);
  EXPECT_TRUE(project->GetProjectObjectList()->HasLockObject(fs));
  service->ReleaseFileSet(taken);
  EXPECT_FALSE(project->GetProjectObjectList()->HasLockObject(fs));
}

TEST_F(ProjectDescriptorsTest, ExpandsOverARealProject) {
  tree.File("a");
  tree.File("b");
  auto set = AddPropertySet(u"MySet");
  set->SetPropertyAsString(u"MajorVersion", u"3", true);
  // The refresh must follow the creation of a and b, since the expected Count of 2 and the paths
  // below come from it.
  AddFileSet(u"MyFiles")->RefreshFileSet(nullptr);
  TriggerFiles()->Add(u"src/x.c", u"9", u"ann", u"Modified", u"");
  const IVariableNameSpacePtr ns = project->GetVariables();
  auto expand = [&](const String& text) { return TExpressionExpander::ExpandExpression(project, ns, text, true); };
  const String r = tree.URoot();

  EXPECT_EQ(expand(u"%QL.Name% %MySet.MajorVersion% %MyFiles.Count%"), u"Proj 3 2");
  EXPECT_EQ(expand(u"[%MyFiles.File(1)%] [%MyFiles.AllFiles(single,semicolon)%]"),
            u"[" + r + u"/b] ['" + r + u"/a';'" + r + u"/b']");
  EXPECT_EQ(expand(u"%myfiles.isempty% %QL.Name.ToUpper% %QLTriggerFiles.Count% %QLTriggerFiles.File(0).UserName%"),
            u"False PROJ 1 ann");
  // The forms without parentheses format differently: File1 wraps the path in double quotes, while
  // File(1) above returns it bare.
  EXPECT_EQ(expand(u"%MyFiles.File1% %MyFiles.AllFiles:quote=none:sep=space%"),
            u"\"" + r + u"/b\" " + r + u"/a " + r + u"/b");
  // A failing member call fails the expansion the same way alone, inside text and in a value.
  ns->AddVariable(u"Pick", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"%MyFiles.File(5)%");
  for (const String text : {u"<%MyFiles.File(5)%>", u"%MyFiles.File(5)%", u"%Pick%"}) {
    try {
      expand(text);
      ADD_FAILURE() << ToUtf8(text);
    } catch (const EInvalidExpressionException& e) {
      EXPECT_EQ(e.Message(),
                u"Invalid FileSet index. The fileset contains [2] items, the requested index [5] is invalid.");
    }
    // With the last argument false the same failure gives an empty result for the whole text: even
    // the literal "<" and ">" around the reference are lost.
    EXPECT_EQ(TExpressionExpander::ExpandExpression(project, ns, text, false), u"") << ToUtf8(text);
  }
}

}  // namespace
}  // namespace ql

namespace ql {
namespace {

TEST_F(ProjectDescriptorsTest, ProbeNeverMissesAMemberAndSetsShadowVariables) {
  AddPropertySet(u"Text");
  AddFileSet(u"Files");
  const IRootDescriptorPtr root = TRootDescriptorFactory::For_Runtime(project);
  for (const char16_t* name : {u"QL", u"ql", u"text", u"FILES", u"QLTriggerFiles", u"Other", u"Q"}) {
    IDescriptorPtr d;
    // The check runs one way only. The probe may say yes to a name that turns out to have no
    // member, but a no for an existing member would hide it.
    if (root->TryGetMember(name, d)) {
      EXPECT_TRUE(TRootDescriptorFactory::MayHaveRootMember(project, name)) << ToUtf8(name);
    }
  }
  EXPECT_FALSE(TRootDescriptorFactory::MayHaveRootMember(project, u"Other"));
  EXPECT_FALSE(TRootDescriptorFactory::MayHaveRootMember(nullptr, u"QL"));

  // A variable named like a property set: with a dot the set wins, alone the variable does.
  const IVariableNameSpacePtr ns = project->GetVariables();
  ns->AddVariable(u"Text", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"Hello");
  ns->AddVariable(u"Other", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"Hello");
  auto expand = [&](const String& text) { return TExpressionExpander::ExpandExpression(project, ns, text, false); };
  EXPECT_EQ(expand(u"%Text%|%Other.SubString(1,2)%"), u"Hello|He");
  try {  // the set has no such member
    // The variable Text holds "Hello", so falling back to it would give "He". The exception shows
    // that a dotted name stays with the property set once the set is found.
    TExpressionExpander::ExpandExpression(project, ns, u"%Text.SubString(1,2)%", true);
    ADD_FAILURE();
  } catch (const EInvalidExpressionException& e) {
    EXPECT_NE(e.Message().find(u"SubString"), String::npos) << ToUtf8(e.Message());
  }
}

}  // namespace
}  // namespace ql

namespace ql {
namespace {

// The expander takes root objects the direct way; the engine alone must agree on every text.
TEST_F(ProjectDescriptorsTest, DirectWayAgreesWithTheEngineOverProjectObjects) {
  tree.File("a");
  tree.File("b");
  AddPropertySet(u"MySet")->SetPropertyAsString(u"MajorVersion", u"3", true);
  // Shares its name with a variable added below, so the texts cover both "%Shadow%" alone and
  // "%Shadow.SubString(1,2)%" with a dot.
  AddPropertySet(u"Shadow");
  AddFileSet(u"MyFiles")->RefreshFileSet(nullptr);
  AddFileSet(u"MySet");  // named like a property set: not reachable
  TriggerFiles()->Add(u"src/x.c", u"9", u"ann", u"Modified", u"");
  const IVariableNameSpacePtr ns = project->GetVariables();
  ns->AddVariable(u"Shadow", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"Hello");
  ns->AddVariable(u"V", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"<%QL.Name%>");

  // The list mixes valid references, missing members, bad indexes and broken syntax. No result is
  // spelled out, since the test only asks that both ways agree; a new text needs no expected
  // value.
  const char16_t* texts[] = {u"%QL%",
                             u"%QL.Name%",
                             u"%ql.name.ToUpper%",
                             u"%QL.Path%",
                             u"$(QL.Name)",
                             u"%MySet%",
                             u"%MySet.MajorVersion%",
                             u"%MySet.Missing%",
                             u"%MySet.QL%",
                             u"%QL.MySet%",
                             u"%MyFiles.Count%",
                             u"%MyFiles.IsEmpty%",
                             u"%MyFiles.File(0)%",
                             u"%MyFiles.File(5)%",
                             u"%MyFiles.File(1, double)%",
                             u"%MyFiles.AllFiles(single,semicolon)%",
                             u"%MyFiles.AllFiles(Double)%",
                             u"%MyFiles.AllFiles:quote=none:sep=space%",
                             u"%MyFiles.File1%",
                             u"%MyFiles.File7%",
                             u"%MyFiles.Count.Length%",
                             u"%QLTriggerFiles.Count%",
                             u"%QLTriggerFiles.File(0).UserName%",
                             u"%QLTriggerFiles.File(-1)%",
                             u"%Shadow%",
                             u"%Shadow.SubString(1,2)%",
                             u"%V%",
                             u"x %QL.Name% y %MySet% z",
                             u"%QL.%",
                             u"%QL..Name%",
                             u"%QL.Name(%",
                             u"%QL.Name[0]%",
                             u"%QL.Name.%",
                             u"%QL Name%",
                             u"%Nothing.Name%"};
  for (const char16_t* text : texts) {
    // Both modes matter because a failure shows up as an error in one and as plain text in the
    // other.
    for (bool raise : {false, true}) {
      using exptest::TForm;
      const auto facade = exptest::ThroughFacade(TForm::Plain, nullptr, project, ns, text, raise);
      const auto alone = exptest::ThroughEngineAlone(TForm::Plain, nullptr, project, ns, text, raise);
      EXPECT_EQ(facade, alone) << ToUtf8(text) << " raise " << raise << ": " << ToUtf8(facade.text) << " / "
                               << ToUtf8(facade.error) << " vs " << ToUtf8(alone.text) << " / " << ToUtf8(alone.error);
    }
  }
}

// Expansions run on several threads at once over one project and one namespace chain (as
// parallel actions do) and each gets its own, right text.
TEST_F(ProjectDescriptorsTest, ConcurrentExpansionsOverOneProject) {
  AddPropertySet(u"MySet")->SetPropertyAsString(u"MajorVersion", u"3", true);
  AddFileSet(u"MyFiles");
  // All objects and variables are in place before the first thread starts; the threads only
  // expand.
  const IVariableNameSpacePtr ns = project->GetVariables();
  ns->AddVariable(u"Inner", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"[%QL.Name%]");
  ns->AddVariable(u"Outer", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"<%Inner%>");
  // Outer expands through Inner to the project name, giving "<[Proj]>". SubString counts from 1
  // and takes a length, so (2,4) on the stored "[%QL.Name%]" gives "%QL.". The file set is never
  // refreshed, hence Count 0, and "%%" stands for one percent sign.
  const String text = u"%Outer% %MySet.MajorVersion% %MyFiles.Count% %Inner.SubString(2,4)% 100%%";
  const String expected = u"<[Proj]> 3 0 %QL. 100%";  // members read the stored text
  // The threads count mismatches here, so 1200 expansions end in a single check on the main
  // thread.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i)
        if (TExpressionExpander::ExpandExpression(project, ns, text, true) != expected) ++wrong;
    });
  // The threads capture locals by reference, so they must be joined before the counter is read and
  // before those locals go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // One more expansion on the main thread shows that the parallel runs left the project and its
  // variables usable.
  EXPECT_EQ(TExpressionExpander::ExpandExpression(project, ns, text, true), expected);
}

}  // namespace
}  // namespace ql
