// The CI-server build context: loading the context file, reading it natively and as scripts do.
#include "core/integration/HalyardContextImpl.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/foundation/XML.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/DateUtils.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

// The folder is a macro from the build, joined to the file name as adjacent string literals. The
// path is used as it stands, so the tests do not depend on the working directory if the macro is
// absolute.
const String kFixture = FromUtf8(QL_TEST_FIXTURES "/halyard/build-context.xml");

// Builds a new tree on every call, so no test sees what another one did to its context.
std::shared_ptr<TQLHalyardContext> LoadedFixture() {
  auto context = std::make_shared<TQLHalyardContext>();
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not compile in
  // a function that returns one.
  EXPECT_TRUE(context->LoadFromFile(kFixture));
  return context;
}

// A context loaded from XML text.
std::shared_ptr<TQLHalyardContext> FromXml(const std::string& xml) {
  // The document ends with this function while the context lives on, so the nodes must not refer
  // back to the XML. The load result is dropped; callers check the fields instead.
  auto context = std::make_shared<TQLHalyardContext>();
  auto document = TXMLDocument::Parse(FromUtf8(xml));
  context->LoadFromElement(document->DocumentElement());
  return context;
}

// Time parts default to 0, so three arguments mean midnight, as for a date without a time.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return EncodeDateTime(y, mo, d, h, mi, s, 0); }

// Follows the fixture from the root down to the leaves through the native getters, so a field
// filled from the wrong element shows up as a wrong value.
TEST(HalyardContext, LoadsEveryNodeOfTheFile) {
  auto context = LoadedFixture();
  EXPECT_TRUE(context->GetIsRunningUnderHalyard());
  EXPECT_EQ(context->GetErrors(), u"");

  auto build = context->GetBuild();
  EXPECT_EQ(build->GetID(), 4711);
  EXPECT_EQ(build->GetBuildNumber(), 86);
  EXPECT_EQ(build->GetElasped(), 95);
  EXPECT_TRUE(build->GetHasNewChanges());
  EXPECT_EQ(build->GetPriority(), u"High");
  // Start times are fractions of a day in a double, so the comparison allows the few last-place
  // units that EXPECT_DOUBLE_EQ does.
  EXPECT_DOUBLE_EQ(build->GetStartedAt(), At(2026, 3, 14, 9, 26, 53));
  EXPECT_EQ(build->GetTimeOnQueue(), 12);
  EXPECT_EQ(build->GetStartedBy(), u"Nightly trigger");
  EXPECT_EQ(build->GetWorkspacePath(), u"/srv/agent/work/ws-86");
  EXPECT_EQ(build->GetProject()->GetID(), u"p-17");
  EXPECT_EQ(build->GetProject()->GetName(), u"Rigging Tools");
  EXPECT_EQ(build->GetProject()->GetSlug(), u"rigging-tools");
  auto dotNet = build->GetVersion()->GetDotNet();
  auto windows = build->GetVersion()->GetWindows();
  // The extra parentheses are needed: without them the preprocessor would split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ((std::vector<int>{dotNet->GetMajor(), dotNet->GetMinor(), dotNet->GetBuild(), dotNet->GetRevision()}),
            (std::vector<int>{5, 2, 7, 1234}));
  // The same four numbers as above, but the third is now the release and the fourth the build.
  EXPECT_EQ((std::vector<int>{windows->GetMajor(), windows->GetMinor(), windows->GetRelease(), windows->GetBuild()}),
            (std::vector<int>{5, 2, 7, 1234}));

  auto sets = build->GetChangesSet();
  // ASSERT, since the lines below take items 0 and 1 and would dereference null if the list were
  // shorter.
  ASSERT_EQ(sets->GetCount(), 2);
  // The first index past the end answers with null and does not throw.
  EXPECT_EQ(sets->GetChangeSets(2), nullptr);
  auto first = sets->GetChangeSets(0);
  EXPECT_EQ(first->GetRepoChangeSetID(), u"a1b2c3d");
  // Markup characters have to be escaped in XML, so this also checks that the comment arrives
  // unescaped.
  EXPECT_EQ(first->GetComment(), u"Fix the <splice> & knot tables");
  EXPECT_TRUE(first->GetTriggeredBuild());
  EXPECT_DOUBLE_EQ(first->GetCreated(), At(2026, 3, 13, 17, 5, 0));
  EXPECT_EQ(first->GetBranch()->GetBranchName(), u"refs/heads/main");
  EXPECT_EQ(first->GetBranch()->GetDisplayName(), u"main");
  EXPECT_EQ(first->GetRepository()->GetName(), u"rigging");
  auto user = first->GetUser();
  EXPECT_EQ(user->GetName(), u"mara");
  EXPECT_EQ(user->GetFullname(), u"Mara Quell");
  EXPECT_EQ(user->GetFirstName(), u"Mara");
  EXPECT_EQ(user->GetSurname(), u"Quell");
  ASSERT_EQ(first->GetFiles()->GetCount(), 2);
  auto file = first->GetFiles()->GetFiles(0);
  // The file repeats the id of its change set, which is read from the file's own node.
  EXPECT_EQ(file->GetChangeSetID(), u"a1b2c3d");
  EXPECT_EQ(file->GetFilename(), u"Knots.pas");
  EXPECT_EQ(file->GetRelativePath(), u"src");
  EXPECT_EQ(file->GetRelativePathToFile(), u"src/Knots.pas");
  EXPECT_EQ(file->GetRepositoryPath(), u"/trunk/src/Knots.pas");
  EXPECT_EQ(file->GetAction(), u"M");
  EXPECT_EQ(file->GetActionName(), u"Modified");
  EXPECT_EQ(file->GetVersion(), u"a1b2c3d");
  EXPECT_DOUBLE_EQ(file->GetDate(), At(2026, 3, 13, 17, 4, 10));
  EXPECT_DOUBLE_EQ(first->GetFiles()->GetFiles(1)->GetDate(), At(2026, 3, 13));  // a date alone
  ASSERT_EQ(first->GetIssues()->GetCount(), 1);
  auto issue = first->GetIssues()->GetIssues(0);
  EXPECT_EQ(issue->GetURL(), u"https://tracker.example/RIG-42");
  EXPECT_EQ(issue->GetName(), u"RIG-42");
  EXPECT_EQ(issue->GetUserName(), u"mara");
  EXPECT_EQ(issue->GetUserFullname(), u"Mara Quell");
  EXPECT_EQ(issue->GetParams(), u"prio=2");

  auto second = sets->GetChangeSets(1);
  EXPECT_EQ(second->GetComment(), u"Tidy the docs");  // from the misspelt element
  EXPECT_FALSE(second->GetTriggeredBuild());
  // This user has no name in the file, yet the node is there and can be dereferenced.
  EXPECT_EQ(second->GetUser()->GetFullname(), u"");
  // No issues is an empty list and not null.
  EXPECT_EQ(second->GetIssues()->GetCount(), 0);

  auto repos = context->GetRepos();
  ASSERT_EQ(repos->GetCount(), 2);
  auto repo = repos->GetRepo(1);
  EXPECT_EQ(repo->GetRepoName(), u"charts");
  EXPECT_EQ(repo->GetBranchDisplayName(), u"trunk");
  EXPECT_EQ(repo->GetBranch(), u"/trunk");
  EXPECT_EQ(repo->GetRepoType(), u"svn");
  EXPECT_EQ(repo->GetURL(), u"svn://svn.example/charts");

  auto properties = context->GetAgentProperties();
  ASSERT_EQ(properties->GetCount(), 2);
  // The native getter returns the name in its original case, although the lookup for scripts works
  // on lower-case names.
  EXPECT_EQ(properties->GetAgentProperty(0)->GetPropertyName(), u"OS.Name");
  EXPECT_EQ(properties->GetAgentProperty(0)->GetNamespace(), u"agent");
  EXPECT_EQ(properties->GetAgentProperty(0)->GetValue(), u"Linux");
  EXPECT_FALSE(properties->GetAgentProperty(0)->GetIsUserSupplied());
  EXPECT_EQ(properties->GetAgentProperty(1)->GetValue(), u"8");
  EXPECT_TRUE(properties->GetAgentProperty(1)->GetIsUserSupplied());

  auto variables = context->GetVariables();
  ASSERT_EQ(variables->GetCount(), 4);  // equal names are all kept
  // A semicolon and a quotation mark are ordinary characters here and must not cut the value
  // short.
  EXPECT_EQ(variables->GetVariable(1)->GetValue(), u"a;b\"");
  // Both characters of the line break must survive; a loader that reduced them to one would fail
  // here.
  EXPECT_EQ(variables->GetVariable(2)->GetValue(), u"one\r\ntwo");
  EXPECT_EQ(variables->GetVariableByName(u"PATH")->GetValue(), u"/usr/bin");  // the last of equal names
  // Asks in lower case and gets the node whose own name is still spelt "Motto".
  EXPECT_EQ(variables->GetVariableByName(u"motto")->GetName(), u"Motto");
  EXPECT_EQ(variables->GetVariableByName(u"none"), nullptr);
  EXPECT_TRUE(context->GetAutoLoadVariables());
}

// What a script does: names to ids (in any case), then Invoke.
Variant Get(const Variant& object, const String& name, const std::vector<Variant>& args = {}) {
  // Dereferences the object's dispatch pointer, so the variant must hold a node that is not null;
  // the ASSERT on the build node below guards the longest chains.
  return DispatchGet(*object.AsDispatch(), name, args);
}

// Reads the same tree as the test above, but through names and variants. Here the type of each
// variant matters as well as its value, since a script acts on it.
TEST(HalyardContext, ScriptsReadTheTreeByName) {
  auto context = LoadedFixture();
  // The braces matter: with parentheses this line would declare a function that takes a parameter
  // named context.
  Variant root{std::shared_ptr<IDispatch>(context)};
  EXPECT_EQ(Get(root, u"IsRunningUnderHalyard").VarType(), varBoolean);
  EXPECT_TRUE(Get(root, u"isrunningunderhalyard").AsBoolean());

  Variant build = Get(root, u"Build");
  // Stops here if the build is no object, because the reads below go through it.
  ASSERT_EQ(build.VarType(), varDispatch);
  struct TCase {
    const char16_t* name;
    TVarType type;
    const char16_t* text;
  };
  // The names are spelt as the script side knows them, including "HasNewChnages" and
  // "WorlSpacePath"; the mixed case shows that case plays no part.
  for (const TCase& c : std::vector<TCase>{{u"ID", varInteger, u"4711"},
                                           {u"BuildNumber", varInteger, u"86"},
                                           {u"Elasped", varInteger, u"95"},
                                           {u"HasNewChnages", varBoolean, u"True"},
                                           {u"Priority", varUString, u"High"},
                                           {u"TimeOnQueue", varInteger, u"12"},
                                           {u"StartedBy", varUString, u"Nightly trigger"},
                                           {u"WorlSpacePath", varUString, u"/srv/agent/work/ws-86"}}) {
    Variant v = Get(build, c.name);
    EXPECT_EQ(v.VarType(), c.type) << ToUtf8(c.name);
    // Numbers and Booleans are compared through their text form, so one table serves the different
    // types; 4711 becomes "4711" and true becomes "True".
    EXPECT_EQ(v.AsString(), c.text) << ToUtf8(c.name);
  }
  Variant startedAt = Get(build, u"startedat");
  // Dates stay out of the table and are compared as numbers, so the check does not hang on a date
  // format.
  EXPECT_EQ(startedAt.VarType(), varDate);
  EXPECT_DOUBLE_EQ(startedAt.AsDate(), At(2026, 3, 14, 9, 26, 53));
  EXPECT_EQ(Get(Get(build, u"project"), u"slug").AsString(), u"rigging-tools");
  // For version 5.2.7.1234 the release is the third part, 7, and the .NET revision in the next
  // line is the fourth, 1234.
  EXPECT_EQ(Get(Get(Get(build, u"version"), u"windows"), u"release").AsInteger(), 7);
  EXPECT_EQ(Get(Get(Get(build, u"version"), u"dotnet"), u"revision").AsInteger(), 1234);

  Variant sets = Get(build, u"ChangeSets");
  EXPECT_EQ(Get(sets, u"Count").AsInteger(), 2);
  // An item is reached by a name made of digits, which the list turns into id 500 plus the index.
  Variant first = Get(sets, u"0");
  EXPECT_EQ(Get(first, u"comment").AsString(), u"Fix the <splice> & knot tables");
  EXPECT_EQ(Get(first, u"created").VarType(), varDate);
  EXPECT_TRUE(Get(first, u"TriggeredBuild").AsBoolean());
  EXPECT_EQ(Get(Get(first, u"branch"), u"displayname").AsString(), u"main");
  EXPECT_EQ(Get(Get(first, u"repository"), u"name").AsString(), u"rigging");
  EXPECT_EQ(Get(Get(Get(first, u"issues"), u"0"), u"userfullname").AsString(), u"Mara Quell");
  Variant file = Get(Get(first, u"files"), u"1");
  EXPECT_EQ(Get(file, u"RelativePathToFile").AsString(), u"src/Splice.pas");
  EXPECT_EQ(Get(file, u"actionname").AsString(), u"Added");
  EXPECT_EQ(Get(file, u"date").VarType(), varDate);

  Variant repos = Get(root, u"repos");
  EXPECT_EQ(Get(Get(repos, u"1"), u"repotype").AsString(), u"svn");
  // Agent properties also by name, in any case either way.
  Variant properties = Get(root, u"AgentProperties");
  // Stored as "OS.Name" and asked for in lower case; the next line asks in upper case.
  EXPECT_EQ(Get(Get(properties, u"os.name"), u"value").AsString(), u"Linux");
  EXPECT_EQ(Get(Get(properties, u"CPU.COUNT"), u"IsUserSupplied").VarType(), varBoolean);
  EXPECT_EQ(Get(Get(properties, u"cpu.count"), u"namespace").AsString(), u"hardware");

  // The variables are reached natively only; from scripts through a variables node.
  Variant variables(std::dynamic_pointer_cast<IDispatch>(context->GetVariables()));
  EXPECT_EQ(Get(Get(variables, u"GetVariableByName", {Variant(u"PATH")}), u"value").AsString(), u"/usr/bin");
  Variant none = Get(variables, u"getvariablebyname", {Variant(u"nothing")});
  // An unknown variable still gives an object variant, but one that holds null, so a script can
  // test for it without handling an error.
  EXPECT_EQ(none.VarType(), varDispatch);
  EXPECT_EQ(none.AsDispatch(), nullptr);
}

// Pins the numbers themselves. Reading by name would still work after a renumbering, but a caller
// that kept an id would then reach another member.
TEST(HalyardContext, MemberIdsAreFixed) {
  auto context = LoadedFixture();
  // The native interfaces are not used as IDispatch directly. The cast goes sideways through the
  // node object, which implements both.
  auto build = std::dynamic_pointer_cast<IDispatch>(context->GetBuild());
  auto files = std::dynamic_pointer_cast<IDispatch>(context->GetBuild()->GetChangesSet()->GetChangeSets(0)->GetFiles());
  auto user = std::dynamic_pointer_cast<IDispatch>(context->GetBuild()->GetChangesSet()->GetChangeSets(0)->GetUser());
  auto variables = std::dynamic_pointer_cast<IDispatch>(context->GetVariables());
  struct TCase {
    std::shared_ptr<IDispatch> node;
    std::vector<String> names;
    // Pairs with names by position. The loop runs over names, so the two lists of a row must be
    // equally long.
    std::vector<DISPID> ids;
  };
  // The build row takes the first, ninth and last of twelve members: 201, 209 and 212. In the
  // files row "7" gives 507 although the list has two files, because resolving a name does not
  // check the end of the list.
  for (const TCase& c : std::vector<TCase>{
           {context, {u"build", u"repos", u"agentproperties", u"isrunningunderhalyard"}, {201, 202, 203, 204}},
           {build, {u"id", u"worlspacepath", u"version"}, {201, 209, 212}},
           {user, {u"name", u"firstname", u"surname", u"fullname"}, {201, 202, 203, 204}},
           {files, {u"count", u"0", u"7"}, {201, 500, 507}},
           {variables, {u"Count", u"GetVariableByName", u"2"}, {201, 202, 502}}}) {
    for (size_t i = 0; i < c.names.size(); ++i) {
      std::vector<DISPID> ids;
      // Asks for one name per call, so a failure points at that name and ids[0] is its answer.
      EXPECT_EQ(c.node->GetIDsOfNames({c.names[i]}, ids), S_OK) << ToUtf8(c.names[i]);
      EXPECT_EQ(ids[0], c.ids[i]) << ToUtf8(c.names[i]);
    }
  }
}

// Separates three kinds of refusal: a name that does not resolve, an id that resolves but cannot
// be invoked, and a write to a member that can be read.
TEST(HalyardContext, ScriptsCannotWriteOrReachWhatIsNotThere) {
  auto context = LoadedFixture();
  auto files = std::dynamic_pointer_cast<IDispatch>(context->GetBuild()->GetChangesSet()->GetChangeSets(0)->GetFiles());
  std::vector<DISPID> ids;
  // Unknown names; a negative index is no name either.
  EXPECT_EQ(files->GetIDsOfNames({u"items"}, ids), DISP_E_UNKNOWNNAME);
  // If "-1" were taken as an index it would become id 499, below the range of the items.
  EXPECT_EQ(files->GetIDsOfNames({u"-1"}, ids), DISP_E_UNKNOWNNAME);
  // The root holds variables, but it does not offer them to scripts under this name.
  EXPECT_EQ(context->GetIDsOfNames({u"variables"}, ids), DISP_E_UNKNOWNNAME);
  // An index past the end is a known name whose call fails.
  ASSERT_EQ(files->GetIDsOfNames({u"2"}, ids), S_OK);
  Variant result;
  // Failure codes of COM are negative, so this accepts any failure without fixing which one it is.
  EXPECT_LT(files->Invoke(ids[0], DISPATCH_PROPERTYGET, {}, &result, nullptr, nullptr), 0);
  // The tree is read-only.
  EXPECT_THROW(DispatchPut(*context, u"isrunningunderhalyard", Variant(false)), EOleSysError);
  // "count" resolves to an id, so it is the write itself that is refused here.
  EXPECT_THROW(DispatchPut(*files, u"count", Variant(5)), EOleSysError);
  // The refused write must not have changed the value on its way to the error.
  EXPECT_TRUE(context->GetIsRunningUnderHalyard());
  // A missing argument of the one method.
  auto variables = std::dynamic_pointer_cast<IDispatch>(context->GetVariables());
  // The name resolves, so the error comes from the call that finds no argument.
  EXPECT_THROW(DispatchCall(*variables, u"getvariablebyname"), EOleSysError);
}

// The child nodes exist from construction, so the chains below must run without a null check even
// though no file was read.
TEST(HalyardContext, EmptyBeforeAnyLoad) {
  // Lives on the stack, so neither the constructor nor the getters may count on a shared pointer
  // owning the context.
  TQLHalyardContext context;
  EXPECT_FALSE(context.GetIsRunningUnderHalyard());
  EXPECT_FALSE(context.GetAutoLoadVariables());
  EXPECT_EQ(context.GetBuild()->GetChangesSet()->GetCount(), 0);
  EXPECT_EQ(context.GetBuild()->GetPriority(), u"");
  EXPECT_EQ(context.GetBuild()->GetProject()->GetName(), u"");
  EXPECT_EQ(context.GetRepos()->GetCount(), 0);
  EXPECT_EQ(context.GetAgentProperties()->GetCount(), 0);
  EXPECT_EQ(context.GetVariables()->GetCount(), 0);
  // A default node stands for a document without a root element; it is refused and not read as an
  // empty context.
  EXPECT_FALSE(context.LoadFromElement(TXMLNode()));
}

TEST(HalyardContext, FilesThatAreNotAContext) {
  testsupport::TTempFolder folder;
  // Writes the bytes unchanged, hence the binary mode, and returns the path. The stream is a
  // temporary that closes at the end of its statement, so the file is complete before a load opens
  // it.
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder.Path() / name, std::ios::binary) << bytes;
    return FromUtf8((folder.Path() / name).string());
  };
  struct TCase {
    const char* what;
    String file;
    // Two separate results: a file of the wrong major version loads, yet does not count as running
    // under the server.
    bool loads, running;
    const char16_t* errors;
  };
  // The missing file is the path of a written file with a suffix added, so nothing exists there.
  // The major version is compared as text, which is why "02" is refused although its number is 2.
  // An unknown minor version is accepted without a message.
  const std::vector<TCase> cases = {
      {"missing file", write("x", "") + u".missing", false, false, u""},
      {"not XML", write("bad.xml", "<context context-major-version=\"2\">"), false, false, u""},
      {"empty", write("empty.xml", ""), false, false, u""},
      {"another root", write("other.xml", "<project><build><id>3</id></build></project>"), false, false, u""},
      {"no major version", write("nomajor.xml", "<context><build><id>3</id></build></context>"), true, false,
       u"Unknown contextVersion - possibly a halyard/quillon version mismatch"},
      {"major version 02", write("v02.xml", "<context context-major-version=\"02\"/>"), true, false,
       u"Expected Halyard Context version [2] but file is version [02]."},
      {"unknown minor version",
       write("minor.xml", "<context context-major-version=\"2\" context-minor-version=\"99\"/>"), true, true, u""},
  };
  for (const TCase& c : cases) {
    // Names the row in a failure message, as all rows share the same checks.
    SCOPED_TRACE(c.what);
    auto context = LoadedFixture();  // a load that fails must leave this as it is
    const bool loaded = context->LoadFromFile(c.file);
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(context->GetErrors(), c.errors);
    if (!loaded) {
      // After a failed load the old file name and the old build are still in place, so the context
      // goes on answering for the fixture.
      EXPECT_TRUE(context->GetIsRunningUnderHalyard());
      EXPECT_EQ(context->GetBuild()->GetID(), 4711);
      continue;
    }
    EXPECT_EQ(context->GetIsRunningUnderHalyard(), c.running);
    // Two rows carry a build with ID 3, so a loader that went on below their root would show 3
    // here. The row with the unknown minor version is accepted, but has no build element to
    // replace the old one.
    EXPECT_EQ(context->GetBuild()->GetID(), 4711);  // nothing below a refused or foreign root is read
  }
}

// Covers the edges of the mapping: empty text is the oldest member, while "11" lies past the
// newest and "beta" is no number, so both fall back to v10.
TEST(HalyardContext, MinorVersions) {
  struct TCase {
    const char16_t* text;
    ContextMinorVersion version;
  };
  for (const TCase& c : std::vector<TCase>{{u"", ContextMinorVersion::v0},
                                           {u"3", ContextMinorVersion::v3},
                                           {u"10", ContextMinorVersion::v10},
                                           {u"11", ContextMinorVersion::v10},
                                           {u"beta", ContextMinorVersion::v10}})
    EXPECT_EQ(ContextMinorVersionFromText(c.text), c.version) << ToUtf8(c.text);
}

TEST(HalyardContext, FaultyElementsStopTheLoadAndKeepWhatCameBefore) {
  // The second of three variables has no name, so the list can show what happens before and after
  // the fault.
  auto context = std::make_shared<TQLHalyardContext>();
  auto document = TXMLDocument::Parse(
      u"<context context-major-version=\"2\"><variables><variable name=\"A\">1</variable><variable>2</variable>"
      u"<variable name=\"C\">3</variable></variables></context>");
  // Written as try and catch and not as EXPECT_THROW, because the message is checked too;
  // ADD_FAILURE covers the case that nothing is thrown.
  try {
    context->LoadFromElement(document->DocumentElement());
    ADD_FAILURE() << "no error";
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), u"name attribute missing from variable");
  }
  // One item means that the faulty variable was not added half-filled and that the third, which
  // has a name, was not reached.
  ASSERT_EQ(context->GetVariables()->GetCount(), 1);
  EXPECT_EQ(context->GetVariables()->GetVariable(0)->GetName(), u"A");

  // A date that is there must read; a missing or empty one is the zero date.
  for (const char* startedAt : {"", "<started-at/>"}) {
    auto partial = std::make_shared<TQLHalyardContext>();
    auto doc = TXMLDocument::Parse(FromUtf8(std::string("<context context-major-version=\"2\"><build><id>9</id>") +
                                            startedAt + "</build></context>"));
    EXPECT_TRUE(partial->LoadFromElement(doc->DocumentElement())) << startedAt;
    // Both the absent and the empty element end at 0, without an exception.
    EXPECT_EQ(partial->GetBuild()->GetStartedAt(), 0) << startedAt;
  }
  // Three ways to be unreadable: the day first, a "T" between date and time, and a day that
  // February does not have.
  for (const char* startedAt : {"<started-at>14.03.2026</started-at>", "<started-at>2026-03-14T09:26:53</started-at>",
                                "<started-at>2026-02-30</started-at>"}) {
    SCOPED_TRACE(startedAt);
    auto partial = std::make_shared<TQLHalyardContext>();
    auto doc = TXMLDocument::Parse(FromUtf8(std::string("<context context-major-version=\"2\"><build><id>9</id>") +
                                            startedAt + "</build></context>"));
    EXPECT_THROW(partial->LoadFromElement(doc->DocumentElement()), EConvertError);
    // The ID was read before the date raised the error, and it is kept.
    EXPECT_EQ(partial->GetBuild()->GetID(), 9);
  }
}

// Unlike dates, these fields do not raise an error: the load goes on and each kind of field has
// its own fallback value.
TEST(HalyardContext, BuildFieldsThatDoNotRead) {
  auto context = FromXml(
      "<context context-major-version=\"2\"><build><id>x</id><elapsed>soon</elapsed><has-new-changes>yes"
      "</has-new-changes><started-at>2026-01-02</started-at></build>"
      "<variables autoLoadVariables=\"maybe\"/></context>");
  // The ID is present but no number; the build number in the next line is absent. Both give -1, so
  // the two cases cannot be told apart afterwards.
  EXPECT_EQ(context->GetBuild()->GetID(), -1);
  EXPECT_EQ(context->GetBuild()->GetBuildNumber(), -1);
  // The elapsed time falls back to 0 and not to -1.
  EXPECT_EQ(context->GetBuild()->GetElasped(), 0);
  EXPECT_FALSE(context->GetBuild()->GetHasNewChanges());
  EXPECT_FALSE(context->GetAutoLoadVariables());
}

TEST(HalyardContext, VersionTextReadTwoWays) {
  struct TCase {
    const char16_t* text;
    std::vector<int> parts;
  };
  // One object serves every row, so each call must overwrite all four parts. After "7.x.3" the
  // empty text has to give zeros, with no 7 or 3 left over.
  TQLHalyardContextVersion version(ContextMinorVersion::v0);
  // Missing parts are filled with 0 at the end, and "x" becomes 0 in its own place, so the 3
  // behind it stays third. Five parts give zeros throughout and not the first four.
  for (const TCase& c : std::vector<TCase>{{u"5.2", {5, 2, 0, 0}},
                                           {u"1.2.3.4.5", {0, 0, 0, 0}},
                                           {u"7.x.3", {7, 0, 3, 0}},
                                           {u"", {0, 0, 0, 0}},
                                           {u"9.8.7.6", {9, 8, 7, 6}}}) {
    version.SetVersionString(c.text);
    auto d = version.GetDotNet();
    auto w = version.GetWindows();
    EXPECT_EQ((std::vector<int>{d->GetMajor(), d->GetMinor(), d->GetBuild(), d->GetRevision()}), c.parts)
        << ToUtf8(c.text);
    // The expected numbers are the same as for .NET; only the names of the third and fourth getter
    // differ.
    EXPECT_EQ((std::vector<int>{w->GetMajor(), w->GetMinor(), w->GetRelease(), w->GetBuild()}), c.parts)
        << ToUtf8(c.text);
  }
}

TEST(HalyardContext, ProcessWideContextAndItsScriptGlobal) {
  // Drops any context that an earlier test in the same process may have left, so the checks start
  // from a new one.
  HalyardContextUnit::ShutDown();
  auto context = HalyardContext();
  // A second call must return the same object, as native code and scripts are meant to share one
  // tree.
  EXPECT_EQ(HalyardContext(), context);
  EXPECT_FALSE(context->GetIsRunningUnderHalyard());
  HalyardContextUnit::Register();
  auto service = std::dynamic_pointer_cast<TCoreScriptingService>(CoreScriptingService());
  ASSERT_NE(service, nullptr);
  // Compares the objects themselves: the script global has to be the shared context and not a copy
  // of it.
  EXPECT_EQ(service->FindGlobalObject(u"Halyard"), std::dynamic_pointer_cast<IDispatch>(context));
  EXPECT_EQ(service->FindGlobalObject(u"halyard"), nullptr);  // global names keep their case

  HalyardContextUnit::ShutDown();
  // The local pointer keeps the old context alive, so the new one cannot get the same address and
  // the comparison is reliable.
  EXPECT_NE(HalyardContext(), context);
}

}  // namespace
}  // namespace ql
