// Targets, their parameters and the target collection, in memory and in project files.
#include "core/engine/Stepping.Target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/builtinactions/ExportLogAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/appservices/ioc/IoC.h"
#include "core/engine/Stepping.Target.Dependency.h"
#include "core/foundation/Utils.h"
#include "core/engine/Stepping.Target.DependencyResolver.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "core/variables/TargetParamValues.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/Waiting.h"

namespace ql {
namespace {

// The name comes from the object behind the interface, so a child seen as a plain ISerializable
// still reports the block type it is written under, such as "rootaction".
String Kind(const ISerializablePtr& object) { return GetSerializeName(*object->GetImplementation()); }

// GetChildren hands over children in the order a save writes them, so the returned list checks
// both which blocks are present and their order.
std::vector<String> ChildKinds(ISerializable& object) {
  std::vector<String> kinds;
  object.GetChildren([&](const ISerializablePtr& child) { kinds.push_back(Kind(child)); });
  return kinds;
}

// Nothing is added to the parent directly: SetParent is what hangs the group under it, after any
// children it already has. Returning the new group lets calls nest, as in AddGroup(AddGroup(root,
// a), b), which makes b a child of a.
IQLActionPtr AddGroup(const IQLActionPtr& parent, const String& description) {
  auto group = std::make_shared<TGroupAction>();
  group->SetDescription(description);
  group->SetParent(parent);
  return group;
}

class TargetTest : public projtest::TTempDirTest {};

// Files name types by these strings, so a name dropped from the registry would make existing
// project files unreadable. Current and older block names must lead to the same class object; the
// pointers are compared, not the names.
TEST_F(TargetTest, TypesAreRegisteredUnderTheirNamesAndOlderOnes) {
  const std::pair<const Char*, const TClassInfo*> types[] = {
      {u"target", &TTarget::StaticClassInfo()},
      {u"actionlist", &TTarget::StaticClassInfo()},
      {u"targets", &TTargetCollection::StaticClassInfo()},
      {u"actionlists", &TTargetCollection::StaticClassInfo()},
      {u"target.args", &TTargetParametersCollection::StaticClassInfo()},
      {u"actionlist.parameters", &TTargetParametersCollection::StaticClassInfo()},
      {u"target.arg", &TTargetParameter::StaticClassInfo()},
      {u"target.dependency", &TTargetDependency::StaticClassInfo()},
      {u"target.dependencies", &TTargetDependencies::StaticClassInfo()}};
  for (const auto& [name, cls] : types) EXPECT_EQ(TSerializationRegistry::FindClass(name), cls) << ToUtf8(name);
  // Older class names are a separate table from the block names above: an alias gives the current
  // class name as text, not a class object.
  const std::pair<const Char*, const Char*> classes[] = {
      {u"TQLActionList", u"TTarget"},
      {u"TQLActionListCollection", u"TTargetCollection"},
      {u"TQLActionListParametersCollection", u"TTargetParametersCollection"},
      {u"TQLActionListParameter", u"TTargetParameter"}};
  for (const auto& [old, current] : classes) EXPECT_EQ(TSerializationRegistry::GetClassAlias(old), current);
  // This must be an ASSERT, because the next statement calls the convertor and an empty one cannot
  // be called. The stored value "paFloat" passes through unchanged, since only the enumeration's
  // type name differs.
  ASSERT_TRUE(TSerializationRegistry::GetTypeConvertor(u"TQLActionListParamType", u"TTargetParamType"));
  EXPECT_EQ(TSerializationRegistry::GetTypeConvertor(u"TQLActionListParamType", u"TTargetParamType")(u"paFloat"),
            u"paFloat");
  // The container hands out interfaces; the cast gives null if another implementation were
  // registered, so these lines pin the concrete classes too.
  EXPECT_NE(std::dynamic_pointer_cast<TTarget>(TCoreIoC::Resolve<ITarget>()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<TTargetCollection>(TCoreIoC::Resolve<ITargetCollection>()), nullptr);
}

// A parameter carries two types, its own and that of the variable it is. SetParamType has to move
// both together; the loop fails for any pair where the variable type stays behind.
TEST_F(TargetTest, ParametersAreTypedVariablesOfParameterScope) {
  const std::pair<TTargetParamType, TVariableType> types[] = {{paString, btString},
                                                              {paInteger, btInteger},
                                                              {paFloat, btDouble},
                                                              {paBoolean, btBoolean},
                                                              {paDateTime, btDateTime}};
  auto parameters = std::make_shared<TTargetParametersCollection>();
  EXPECT_EQ(parameters->GetName(), u"TargetParameters");
  ITargetParameterPtr p = parameters->AddNewParameter(u"Flag");
  EXPECT_EQ(p->GetParamType(), paString);
  EXPECT_EQ(p->GetVariableType(), btString);
  EXPECT_EQ(p->GetDisplayOrder(), 0);
  // One parameter goes through the types in turn, so each step also shows that a type can be
  // changed after an earlier one was set. paString comes first and matches the state of a new
  // parameter.
  for (const auto& [paramType, variableType] : types) {
    p->SetParamType(paramType);
    EXPECT_EQ(p->GetVariableType(), variableType) << static_cast<int>(paramType);
  }
  // SetVariableScope is an empty override, so asking for project scope is silently ignored rather
  // than refused.
  p->SetVariableScope(vtProject);
  EXPECT_EQ(p->GetVariableScope(), vtParameters);

  // Every property gets a value other than its default (paString, empty, 0) before the clone is
  // taken; otherwise a property the clone forgot would still compare equal.
  p->SetParamType(paBoolean);
  p->SetDefaultValue(u"True");
  p->SetReturnValueToVariable(u"Back");
  p->SetDisplayOrder(2);
  parameters->AddNewParameter(u"Another");
  // Lookup ignores case: "FLAG" finds the very object added as "Flag". A missing name gives null,
  // not an exception, so callers have to check.
  EXPECT_EQ(parameters->GetParamByName(u"FLAG"), p);
  EXPECT_EQ(parameters->GetParamByName(u"Missing"), nullptr);

  // The clone does not take over the source's name, but keeps the parameter scope. "Another" was
  // added after "Flag" and still comes first in ToList, so callers cannot rely on the order of
  // adding.
  ITargetParametersCollectionPtr clone = parameters->Clone();
  EXPECT_EQ(clone->GetName(), u"ClonedTargetParameters");
  EXPECT_EQ(clone->GetNameSpaceScope(), vtParameters);
  ASSERT_EQ(clone->ToList().size(), 2u);
  EXPECT_EQ(clone->ToList()[0]->GetName(), u"Another");  // namespace order
  ITargetParameterPtr copy = clone->GetParamByName(u"Flag");
  ASSERT_NE(copy, nullptr);
  // The copy must be another object, or setting a value in a clone's run would change the source
  // target's parameter.
  EXPECT_NE(copy, p);
  EXPECT_EQ(copy->GetParamType(), paBoolean);
  EXPECT_EQ(copy->GetVariableType(), btBoolean);
  EXPECT_EQ(copy->GetDefaultValue(), u"True");
  EXPECT_EQ(copy->GetReturnValueToVariable(), u"Back");
  EXPECT_EQ(copy->GetDisplayOrder(), 2);
  // The thread-safe copy the engine makes is the same clone.
  EXPECT_NE(std::dynamic_pointer_cast<ITargetParametersCollection>(parameters->ThreadSafeClone()), nullptr);

  // Two parameters were added and one is removed, leaving 1. Removing null is accepted and changes
  // nothing.
  parameters->RemoveParam(p);
  parameters->RemoveParam(nullptr);
  EXPECT_EQ(parameters->GetCount(), 1);
}

// The tree built here is root, then first and second, with x, y and z under second. The same tree
// serves the searches, the clone, the pseudo target, Reset and finally Clear, so the order of
// these parts matters.
TEST_F(TargetTest, TreeSearchesCountsChildrenAndClones) {
  auto project = TQLProject::Create();
  ITargetCollectionPtr targets = project->GetActionLists();
  ITargetPtr target = targets->AddNewActionList(u"Build");
  // A target with neither parameters nor dependencies writes only its root action; the empty
  // collections are left out rather than written as empty blocks.
  EXPECT_EQ(ChildKinds(*target), (std::vector<String>{u"rootaction"}));
  EXPECT_FALSE(target->HasActions());

  IQLActionPtr root = target->GetRootAction();
  IQLActionPtr first = AddGroup(root, u"first");
  IQLActionPtr second = AddGroup(root, u"second");
  for (const char16_t* d : {u"x", u"y", u"z"}) AddGroup(second, d);
  // The root itself is not counted: first, second, x, y and z make 5. HasActions likewise was
  // false while only the root existed.
  EXPECT_EQ(target->GetActionCount(), 5);
  EXPECT_TRUE(target->HasActions());
  // The search by id does include the root, unlike the count.
  EXPECT_EQ(target->FindActionByID(root->GetObjectID()), root);
  // Descriptions match by exact case, unlike target and parameter names, so "Y" finds nothing. The
  // children of second are in the order added, which puts y at index 1.
  EXPECT_EQ(target->FindActionByDescription(u"y"), second->GetChildAction(1));
  EXPECT_EQ(target->FindActionByDescription(u"Y"), nullptr);
  EXPECT_EQ(target->FindActionByOriginalID(first->GetOriginalActionID()), first);

  ITargetParameterPtr parameter = target->GetParameters()->AddNewParameter(u"Config");
  parameter->SetDefaultValue(u"Release");
  target->GetDependencies()->Add(targets->GetStartActionList()->GetTargetID(), nullptr, false, true);
  // Now that both collections hold something, their blocks appear around the root action. The
  // parameters come first, before the actions that use them as their namespace.
  EXPECT_EQ(ChildKinds(*target), (std::vector<String>{u"target.args", u"rootaction", u"target.dependencies"}));
  // Names are looked up through a chain: the root action's namespace is the target's parameters,
  // whose parent is the project's variables. Breaking either link would hide variables from the
  // actions.
  EXPECT_EQ(target->GetParameters()->GetParentNamespace(), project->GetVariables());
  EXPECT_EQ(root->GetVariableNameSpace(), target->GetParameters());

  // A separate namespace stands for that of a run. The clone's parameters must hang under it and
  // not under the project's variables, as the parent check further down shows.
  auto runSpace = TCoreIoC::Resolve<IVariableNameSpace>();
  ITargetPtr clone = target->Clone(nullptr, runSpace);
  // The clone keeps the target id but gets an object id of its own. The shared target id is what
  // lets PushTarget find the entry that the clone is to stand in for.
  EXPECT_EQ(clone->GetTargetID(), target->GetTargetID());
  EXPECT_NE(clone->GetID(), target->GetID());
  EXPECT_EQ(clone->GetListName(), u"Build");
  EXPECT_EQ(clone->GetActionCount(), 5);
  EXPECT_EQ(clone->FindActionByID(first->GetObjectID()), nullptr) << "the copied actions have ids of their own";
  EXPECT_NE(clone->FindActionByDescription(u"first"), nullptr);
  // No new root was passed, so the clone takes the root object of the source's tree, which is the
  // project.
  EXPECT_EQ(std::dynamic_pointer_cast<TTarget>(clone)->GetProxy(), project->AsSerializable());
  ITargetParameterPtr copied = clone->GetParameters()->GetParamByName(u"Config");
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, parameter);
  EXPECT_EQ(copied->GetDefaultValue(), u"Release");
  EXPECT_EQ(clone->GetParameters()->GetParentNamespace(), runSpace);
  EXPECT_EQ(clone->GetRootAction()->GetVariableNameSpace(), clone->GetParameters());
  ASSERT_EQ(clone->GetDependencies()->GetCount(), 1);
  EXPECT_NE(clone->GetDependencies()->GetItem(0), target->GetDependencies()->GetItem(0));

  // A clone needs a root object to live under.
  auto loose = std::make_shared<TTarget>();
  EXPECT_THROW(loose->Clone(nullptr, runSpace), EAssertionFailed);

  // A pseudo target borrows the target id of the real one but starts with its own root and its own
  // parameter namespace. It is marked as pseudo, and its root runs once.
  auto pseudo = TTarget::CreatePseudoTarget(target->GetTargetID(), runSpace);
  EXPECT_TRUE(pseudo->GetIsPseudoActionList());
  EXPECT_EQ(pseudo->GetTargetID(), target->GetTargetID());
  EXPECT_EQ(pseudo->GetParameters()->GetName(), u"PseudoTargetParameters");
  EXPECT_EQ(pseudo->GetParameters()->GetParentNamespace(), runSpace);
  EXPECT_EQ(pseudo->GetRootAction()->GetRunCount(), 1);

  // Reset keeps the run count of an included target.
  target->SetRunInstance(3);
  target->Reset();
  EXPECT_EQ(target->GetRunInstance(), 0);
  target->IncRunInstance();
  target->SetIsIncluded(true);
  target->Reset();
  EXPECT_EQ(target->GetRunInstance(), 1);
  EXPECT_EQ(target->GetStatus(), asStopped);

  target->Clear();
  EXPECT_EQ(target->GetActionCount(), 0);
}

// The list's length and indexes carry on from one part to the next: Default at 0 and Build at 1,
// then a third target inserted, swapped and removed, and at last the list reset to a single entry.
TEST_F(TargetTest, CollectionNamesIdsAndPushedTargets) {
  auto project = TQLProject::Create();
  ITargetCollectionPtr targets = project->GetActionLists();
  // A new project already holds its start target, so targets added afterwards begin at index 1.
  ASSERT_EQ(targets->GetCount(), 1);
  EXPECT_TRUE(targets->GetStartActionList()->GetIsMain());

  // The name alone does not make a start target here: AddNewActionList leaves the main flag off,
  // whereas a target named "Default" that comes in through AddChildObject becomes the start
  // target.
  auto empty = std::make_shared<TTargetCollection>();
  EXPECT_FALSE(empty->AddNewActionList(u"Default")->GetIsMain());

  ITargetPtr build = targets->AddNewActionList(u"Build");
  // Adding through the collection also ties the new tree to the project. Clone depends on that
  // root object when it is given none.
  EXPECT_EQ(build->GetRootAction()->GetRootObject(), project->AsSerializable());
  EXPECT_EQ(targets->GetListByName(u"BUILD"), build);
  // A try block is used instead of EXPECT_THROW because the wording is checked as well. The
  // message quotes the name as asked for, "BUILD", not the spelling of the existing target.
  // ADD_FAILURE only records, so it does not end up in the catch.
  try {
    targets->AddNewActionList(u"BUILD");
    ADD_FAILURE() << "a second Build";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Target : [BUILD] already exists");
  }
  // Entries are keyed by target id without regard to case, so an id typed or stored in lower case
  // still finds its target.
  EXPECT_EQ(targets->GetListByTargetID(LowerCase(build->GetTargetID())), build);
  try {
    targets->AddChildObject(std::make_shared<TTargetDependency>());
    ADD_FAILURE() << "a dependency taken as a target";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Attempting to add TTargetDependency to ActionListCollection");
  }

  // A clone stands in for its source while pushed; the source is what a save writes.
  ITargetPtr clone = build->Clone(nullptr, project->GetVariables());
  targets->PushTarget(clone);
  EXPECT_EQ(targets->GetListByTargetID(build->GetTargetID()), clone);
  std::vector<ISerializablePtr> written;
  // Only what GetChildren passes on is saved. While the clone is pushed, lookups return it, but
  // index 1 must still give build here, or a save during a run would write the clone's state into
  // the file.
  targets->GetChildren([&](const ISerializablePtr& t) { written.push_back(t); });
  EXPECT_EQ(written[1], std::dynamic_pointer_cast<ISerializable>(build));
  // The three refusals differ: pushing an id that is already pushed is an EListError, while
  // popping one that is not pushed, or pushing one that is not in the list, is a failed assertion.
  // Pushes therefore do not nest for one id.
  EXPECT_THROW(targets->PushTarget(clone), EListError);
  targets->PopTarget(clone);
  EXPECT_EQ(targets->GetListByIndex(1), build);
  EXPECT_THROW(targets->PopTarget(clone), EAssertionFailed);
  EXPECT_THROW(targets->PushTarget(std::make_shared<TTarget>()), EAssertionFailed);

  // Entries stay under the id they were added with until FixUpIds.
  const String oldID = build->GetTargetID();
  // GenerateNewID changes the object id and the target id together, but the collection is not
  // told. A lookup by the new id finds nothing until FixUpIds takes the keys afresh from the
  // targets, after which the old id is gone.
  build->GenerateNewID();
  EXPECT_EQ(build->GetTargetID(), build->GetID());
  EXPECT_EQ(targets->GetListByTargetID(build->GetTargetID()), nullptr);
  targets->FixUpIds();
  EXPECT_EQ(targets->GetListByTargetID(build->GetTargetID()), build);
  EXPECT_EQ(targets->GetListByTargetID(oldID), nullptr);

  ITargetPtr last = std::make_shared<TTarget>();
  // The list holds two targets, so index 9 is past the end and the target goes last, at index 2,
  // instead of raising an error. Insert also links its parameters to the project's variables.
  targets->Insert(last, 9);
  EXPECT_EQ(targets->GetListByIndex(2), last);
  EXPECT_EQ(last->GetParameters()->GetParentNamespace(), project->GetVariables());
  targets->Swap(0, 2);
  EXPECT_EQ(targets->GetListByIndex(0), last);
  // The second removal finds nothing and is harmless; the count goes from 3 to 2 only once.
  targets->RemoveActionList(last);
  targets->RemoveActionList(last);
  EXPECT_EQ(targets->GetCount(), 2);

  // Reset does not leave an empty list: a start target is there afterwards, marked as main. The
  // local pointer keeps build alive, which is how its emptied tree can still be seen.
  targets->Reset();
  ASSERT_EQ(targets->GetCount(), 1);
  EXPECT_TRUE(targets->GetListByIndex(0)->GetIsMain());
  EXPECT_EQ(build->GetActionCount(), 0) << "the targets' actions are cleared first";
}

// Parallel groups clone one target from several threads at once.
TEST_F(TargetTest, OneTargetClonesOnSeveralThreadsAtOnce) {
  auto project = TQLProject::Create();
  ITargetPtr target = project->GetActionLists()->AddNewActionList(u"Build");
  // Each pass adds an outer group with one inner group, so 20 passes give the 40 actions expected
  // of every clone.
  for (int i = 0; i < 20; ++i) AddGroup(AddGroup(target->GetRootAction(), u"outer"), u"inner");
  target->GetParameters()->AddNewParameter(u"P")->SetDefaultValue(u"v");
  // The target depends on itself, which would be refused when dependencies are resolved. Cloning
  // only copies the entry, so any id will do here.
  target->GetDependencies()->Add(target->GetTargetID(), nullptr, false, true);
  // The vector has its full size before the threads start and each thread writes only its own
  // element, so the results need no lock.
  std::vector<ITargetPtr> clones(4);
  {
    std::vector<std::thread> threads;
    for (size_t t = 0; t < clones.size(); ++t)
      threads.emplace_back([&, t] { clones[t] = target->Clone(nullptr, project->GetVariables()); });
    // Every thread has to be joined before the vector goes out of scope, since destroying a
    // joinable std::thread ends the process. The join also makes the results visible to the checks
    // below.
    for (std::thread& thread : threads) thread.join();
  }
  for (const ITargetPtr& clone : clones) {
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetActionCount(), 40);
    EXPECT_EQ(clone->GetParameters()->GetParamByName(u"P")->GetDefaultValue(), u"v");
    EXPECT_EQ(clone->GetDependencies()->GetCount(), 1);
  }
  // The clones must not share action ids even when made at the same moment, so the same position
  // in two clones is compared.
  EXPECT_NE(clones[0]->GetRootAction()->GetChildAction(0)->GetObjectID(),
            clones[1]->GetRootAction()->GetChildAction(0)->GetObjectID());
}

// ---- project files -------------------------------------------------------------------------

class TargetFileTest : public projtest::TTempDirTest {
 protected:
  // The values that dependencies pass to parameters are types registered separately from the
  // targets, and the fixture file contains them. SetUp runs before each test, so the registration
  // is repeated within one process.
  void SetUp() override {
    TTempDirTest::SetUp();
    RegisterTargetParamValueTypes();
  }
  // Each load replaces FWarnings, so a test has to look at them before it loads again. The cast
  // gives null when the reader returns no project, which is why callers assert on the result
  // first.
  std::shared_ptr<TQLProject> Load(const String& file) {
    TDSLProjectReader reader(cCurrentProjectFileVersion);
    auto project = std::dynamic_pointer_cast<TQLProject>(reader.LoadFromFile(file));
    FWarnings = WordedWarnings(reader.GetLoadWarnings());
    return project;
  }
  // Each call overwrites the same text.qlp8. Tests that check source places rely on that name to
  // find the file's index.
  std::shared_ptr<TQLProject> LoadText(const std::string& text) {
    const String file = Path("text.qlp8");
    WriteBytes(file, text);
    return Load(file);
  }
  // The bytes are returned undecoded, so comparisons cover line ends and encoding as well as the
  // wording. Writing walks the children of the targets, so trees still kept as text are made by a
  // save.
  std::string Save(const IQLProjectPtr& project, const char* name) {
    const String file = Path(name);
    EXPECT_TRUE(TDSLProjectWriter().WriteToFile(project, file, TEncoding::UTF8()));
    return ReadBytes(file);
  }
  std::vector<String> FWarnings;
};

// The indent applies to the type, begin and end lines only; the body has to bring its own indent
// and line ends. The layout matters: trees in the writer's form can be kept as text, and the
// column checks count these spaces.
std::string Block(const std::string& type, const std::string& body, const std::string& indent = "  ") {
  return indent + type + "\r\n" + indent + "begin\r\n" + body + indent + "end\r\n";
}

std::string TargetText(const std::string& name, const std::string& id, const std::string& children = "") {
  // The target adds two property lines after its type and begin lines, so its children start on
  // the fifth line of the block, before its closing end.
  return Block("target", "    name = " + name + "\r\n    targetid = " + id + "\r\n" + children);
}

std::string ProjectText(const std::string& body) { return "project\r\nbegin\r\n  name = P\r\n" + body + "end\r\n"; }

// Regression: a start target not spelt "Default" was appended, so a loaded project started the
// wrong target or had two start targets.
TEST_F(TargetFileTest, AStartTargetInAnyCaseGoesFirstAndReplacesTheOneBefore) {
  // Traced: Build is appended, "default" goes in front of it, then "DEFAULT" takes the place of
  // "default". That leaves two targets, with the one ending in 3 at index 0 and Build at index 1.
  auto project = LoadText(ProjectText(TargetText("Build", "{A1A1A1A1-0000-4000-8000-000000000001}") +
                                      TargetText("default", "{A1A1A1A1-0000-4000-8000-000000000002}") +
                                      TargetText("DEFAULT", "{A1A1A1A1-0000-4000-8000-000000000003}")));
  ASSERT_NE(project, nullptr);
  EXPECT_TRUE(FWarnings.empty());
  ITargetCollectionPtr targets = project->GetActionLists();
  ASSERT_EQ(targets->GetCount(), 2);
  EXPECT_EQ(targets->GetListByIndex(0)->GetListName(), u"DEFAULT");
  EXPECT_EQ(targets->GetListByIndex(0)->GetTargetID(), u"{A1A1A1A1-0000-4000-8000-000000000003}");
  EXPECT_TRUE(targets->GetListByIndex(0)->GetIsMain());
  EXPECT_EQ(targets->GetStartActionList(), targets->GetListByIndex(0));
  EXPECT_EQ(targets->GetListByIndex(1)->GetListName(), u"Build");
  EXPECT_FALSE(targets->GetListByIndex(1)->GetIsMain());
}

// The parameter block moved to the head of its target: the stand-ins wrote the blocks they did not
// know after the target's own children, the target writes its parameters first.
std::string WithParametersFirst(std::string text) {
  // After a block is moved it lies before the position searched from, at + 1, so the loop goes on
  // to the next target instead of finding the same block again.
  for (size_t at = text.find("    target.args\r\n"); at != std::string::npos;
       at = text.find("    target.args\r\n", at + 1)) {
    // The pattern is 11 characters long: two line ends of 2 each, four spaces and "end". With
    // exactly four spaces after the line end it skips the deeper ends of the single parameters and
    // stops at the end of the block itself.
    const size_t end = text.find("\r\n    end\r\n", at) + 11;
    const std::string block = text.substr(at, end - at);
    // The root action is searched for backwards from the block, which finds the one of the same
    // target. It lies before the erased text, so its position still holds after the erase.
    const size_t root = text.rfind("    rootaction\r\n", at);
    text.erase(at, end - at);
    text.insert(root, block);
  }
  return text;
}

TEST_F(TargetFileTest, ParametersAndDependencyValuesSavedByTheStandInsLoad) {
  // The fixture is a file on disk rather than text built here, so its bytes can also serve as the
  // expected output of the save at the end.
  const String fixture = FromUtf8(testsupport::FixturesDir() + "/standin_target_parameters.qlp8");
  auto project = Load(fixture);
  ASSERT_NE(project, nullptr);
  for (const String& w : FWarnings) ADD_FAILURE() << ToUtf8(w);
  ITargetCollectionPtr targets = project->GetActionLists();
  ASSERT_EQ(targets->GetCount(), 3);

  ITargetPtr compile = targets->GetListByName(u"Compile");
  ASSERT_NE(compile, nullptr);
  // The rows are in namespace order, the order ToList gives. Display order is separate: Stamp is
  // listed third but has 3, while Verbose is listed last and has 2.
  const struct {
    const char16_t* name;
    TTargetParamType type;
    TVariableType variableType;
    const char16_t* defaultValue;
    int displayOrder;
    const char16_t* returnTo;
  } expected[] = {{u"Config", paString, btString, u"Debug", 0, u"LastConfig"},
                  {u"Count", paInteger, btInteger, u"2", 1, u""},
                  {u"Stamp", paDateTime, btDateTime, u"6/7/2025", 3, u""},
                  {u"Verbose", paBoolean, btBoolean, u"True", 2, u""}};
  const std::vector<ITargetParameterPtr> parameters = compile->GetParameters()->ToList();
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(parameters.size(), std::size(expected));
  for (size_t i = 0; i < parameters.size(); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(parameters[i]->GetName(), e.name);
    EXPECT_EQ(parameters[i]->GetParamType(), e.type) << ToUtf8(e.name);
    EXPECT_EQ(parameters[i]->GetVariableType(), e.variableType) << ToUtf8(e.name);
    EXPECT_EQ(parameters[i]->GetDefaultValue(), e.defaultValue) << ToUtf8(e.name);
    EXPECT_EQ(parameters[i]->GetDisplayOrder(), e.displayOrder) << ToUtf8(e.name);
    EXPECT_EQ(parameters[i]->GetReturnValueToVariable(), e.returnTo) << ToUtf8(e.name);
    EXPECT_EQ(parameters[i]->GetVariableScope(), vtParameters);
  }
  // The parameters are the namespace of the target's actions, under the project's variables.
  EXPECT_EQ(compile->GetRootAction()->GetVariableNameSpace(), compile->GetParameters());
  EXPECT_EQ(compile->GetParameters()->GetParentNamespace(), project->GetVariables());
  EXPECT_EQ(compile->GetRootAction()->GetChildAction(0)->GetDescription(), u"Compile sources");
  EXPECT_EQ(targets->GetListByName(u"Package")->GetParameters()->GetParamByName(u"Ratio")->GetVariableType(), btDouble);

  // The first dependency passes values, the second none; the second is also disabled. Both kinds
  // have to keep their flags and their lists, including an empty list, which is there and not
  // null.
  ITargetDependenciesPtr deps = targets->GetStartActionList()->GetDependencies();
  ASSERT_EQ(deps->GetCount(), 2);
  ITargetParamValueListPtr values = deps->GetItem(0)->GetParams();
  ASSERT_EQ(values->GetCount(), 2);
  EXPECT_EQ(values->GetParameterValueItem(0)->GetVariableName(), u"Config");
  EXPECT_EQ(values->GetParameterValueItem(0)->GetValue(), u"Release");
  EXPECT_EQ(values->GetParameterValueItem(1)->GetOutVariableName(), u"BuiltFiles");
  EXPECT_TRUE(deps->GetItem(0)->GetEnabled());
  EXPECT_FALSE(deps->GetItem(1)->GetEnabled());
  EXPECT_TRUE(deps->GetItem(1)->GetResetDependencyChain());
  EXPECT_EQ(deps->GetItem(1)->GetParams()->GetCount(), 0);
  // A dependency stores only the id of its target, so the link is made by looking it up in the
  // collection.
  EXPECT_EQ(targets->GetListByTargetID(deps->GetItem(0)->GetTargetID()), compile);

  // Saved, nothing is lost or changed but the place of the parameter blocks; saved again, the
  // same bytes.
  const std::string saved = Save(project, "saved.qlp8");
  EXPECT_EQ(saved, WithParametersFirst(ReadBytes(fixture)));
  // The second comparison needs no rearranging, because the first save has already put the
  // parameters first. Load, save and load again must then be stable.
  EXPECT_EQ(Save(Load(Path("saved.qlp8")), "again.qlp8"), saved);
}

// Bad input loads: the errors come when the dependencies are resolved, naming the targets.
TEST_F(TargetFileTest, BadTargetsLoadAndResolvingNamesThem) {
  const std::string missing = "{B0B0B0B0-0000-4000-8000-00000000DEAD}";
  // The lambda is called at once; it only wraps the nested blocks for a dependency on an id that
  // no target in this project has.
  const std::string dependsOn = [&] {
    return Block("target.dependencies", Block("target.dependency", "        targetid = " + missing + "\r\n", "      "),
                 "    ");
  }();
  // This is the id given to Loop below, so the target depends on itself, the shortest possible
  // cycle.
  const std::string self = Block(
      "target.dependencies",
      Block("target.dependency", "        targetid = {B0B0B0B0-0000-4000-8000-000000000002}\r\n", "      "), "    ");
  // Two faults of different kinds: a known property with an unknown value, and an unknown block
  // type. Each gives a warning, in the order they stand in the file, and neither stops the load.
  const std::string parameters =
      Block("target.args",
            Block("target.arg", "        name = Mode\r\n        paramtype = paNoSuchType\r\n", "      ") +
                Block("target.argx", "        name = Odd\r\n", "      "),
            "    ");
  auto project = LoadText(ProjectText(TargetText("Default", "{B0B0B0B0-0000-4000-8000-000000000001}", dependsOn) +
                                      TargetText("Loop", "{B0B0B0B0-0000-4000-8000-000000000002}", self) +
                                      TargetText("Odd", "{B0B0B0B0-0000-4000-8000-000000000003}", parameters)));
  ASSERT_NE(project, nullptr);
  ASSERT_EQ(FWarnings.size(), 2u);
  EXPECT_NE(FWarnings[0].find(u"Unknown value \"paNoSuchType\" of \"paramtype\""), String::npos)
      << ToUtf8(FWarnings[0]);
  EXPECT_NE(FWarnings[1].find(u"Unknown object type \"target.argx\""), String::npos) << ToUtf8(FWarnings[1]);
  ITargetCollectionPtr targets = project->GetActionLists();
  ASSERT_EQ(targets->GetCount(), 3);

  // A missing target has no name to show, so the message carries the id from the dependency. The
  // cycle below can give names, here the same one twice.
  try {
    TTargetDependencyResolver::ResolveDependenciesFor(targets->GetListByName(u"Default"), targets);
    ADD_FAILURE() << "resolved";
  } catch (const EDependencyNotFound& e) {
    EXPECT_EQ(e.Message(), u"Target [" + FromUtf8(missing) + u"] not found in Target Collection provided");
  }
  try {
    TTargetDependencyResolver::ResolveDependenciesFor(targets->GetListByName(u"Loop"), targets);
    ADD_FAILURE() << "resolved";
  } catch (const EDependencyCircularReference& e) {
    EXPECT_EQ(e.Message(), u"Item [Loop] and [Loop] reference each other.");
  }
  // A type no parameter has leaves the parameter a string; the unknown block is written back.
  ITargetParameterPtr mode = targets->GetListByName(u"Odd")->GetParameters()->GetParamByName(u"Mode");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->GetParamType(), paString);
  EXPECT_EQ(mode->GetVariableType(), btString);
  // Keeping the unknown block matters to users: opening and saving a file must not drop content
  // that this program does not understand.
  EXPECT_NE(Save(project, "bad.qlp8").find("target.argx"), std::string::npos);
}

// An older file: the parameters directly under the target, the tree under a plain action.
TEST_F(TargetFileTest, OlderFormsJoinTheParametersAndTheRootAction) {
  // The outer action.group takes the place of a rootaction block. Its two children have to end up
  // directly under the target's root, so the child count is 2 and not 1 with the group in between.
  auto project = LoadText(
      ProjectText(TargetText("Default", "{C0C0C0C0-0000-4000-8000-000000000001}",
                             Block("target.arg", "      name = Old\r\n      paramtype = paInteger\r\n", "    ") +
                                 Block("action.group",
                                       Block("action.group", "        description = inner\r\n", "      ") +
                                           Block("action.group", "        description = second\r\n", "      "),
                                       "    "))));
  ASSERT_NE(project, nullptr);
  for (const String& w : FWarnings) ADD_FAILURE() << ToUtf8(w);
  ITargetPtr target = project->GetActionLists()->GetStartActionList();
  ITargetParameterPtr old = target->GetParameters()->GetParamByName(u"Old");
  ASSERT_NE(old, nullptr);
  // The parameter had no collection block around it in the file, yet it must land in the target's
  // own collection with the same scope and typing as one read from target.args.
  EXPECT_EQ(old->GetVariableScope(), vtParameters);
  EXPECT_EQ(old->GetVariableType(), btInteger);
  IQLActionPtr root = target->GetRootAction();
  ASSERT_EQ(root->GetChildActionCount(), 2);
  EXPECT_EQ(root->GetChildAction(0)->GetDescription(), u"inner");
  EXPECT_EQ(root->GetChildAction(1)->GetParent(), root);
}

// ---- trees kept as text until first needed -------------------------------------------------

// The start target "Default" (empty) first, then "Later" holding `actions` in its root block.
std::string LaterTargetText(const std::string& actions, const std::string& rootValues = "") {
  return ProjectText(TargetText("Default", "{C0C0C0C0-0000-4000-8000-00000000000A}") +
                     TargetText("Later", "{C0C0C0C0-0000-4000-8000-00000000000B}",
                                Block("rootaction", rootValues + actions, "    ")));
}

// Each action is followed by its descendants before its next sibling, and each level of nesting
// adds two spaces, so one flat list shows the shape of the tree as well as its order.
std::vector<String> Descriptions(const IQLActionPtr& action) {
  std::vector<String> out;
  for (int i = 0; i < action->GetChildActionCount(); ++i) {
    out.push_back(action->GetChildAction(i)->GetDescription());
    for (const String& d : Descriptions(action->GetChildAction(i))) out.push_back(u"  " + d);
  }
  return out;
}

TEST_F(TargetFileTest, AKeptTreeIsMadeWhenFirstAskedForAsTheLoadWouldHaveMadeIt) {
  // The escaped quotes and the equals sign inside the text must come out as part of the value, as
  // the expected entry with "hi" shows.
  const std::string inner = Block("action.group", "          description = \"say \\\"hi\\\" = ok\"\r\n", "        ");
  // A line of another shape than the writer's has the parser read the tree at load.
  const std::string spaced = Block("action.group", "        description  =  spaced\r\n", "      ");
  // A script as the writer writes it; the start target, read at load, has the same one.
  const std::string script = Block("action.group",
                                   "        description >\r\n        beginscript\r\n          one\r\n\r\n"
                                   "            two + x = \"endscript\"\r\n        endscript\r\n",
                                   "      ");
  // The parts joined by "+" become two lines of one value, "one", a line break and "two". The
  // spaces after the closing quote are accepted and not part of it.
  const std::string continued = Block("action.group", "        description = \"one\" +\r\n          \"two\"  \r\n", "      ");
  // Three targets cover the three ways: Default is read at load as the start target, Spaced
  // because of its layout, and Later is kept. Its "plain" line ends in a bare line feed, which
  // does not prevent keeping it.
  auto project = LoadText(ProjectText(
      TargetText("Default", "{C0C0C0C0-0000-4000-8000-00000000000A}", Block("rootaction", script, "    ")) +
      TargetText("Spaced", "{C0C0C0C0-0000-4000-8000-00000000000C}", Block("rootaction", spaced, "    ")) +
      TargetText("Later", "{C0C0C0C0-0000-4000-8000-00000000000B}",
                 Block("rootaction",
                       "      description = Top\r\n" +
                           Block("action.group", "        description = outer\r\n" + inner, "      ") +
                           Block("action.group", "        description = plain\n", "      ") + continued + script,
                       "    "))));
  ASSERT_NE(project, nullptr);
  for (const String& w : FWarnings) ADD_FAILURE() << ToUtf8(w);
  const ITargetCollectionPtr targets = project->GetActionLists();
  const ITargetPtr later = targets->GetListByName(u"Later");
  // The start target, which a run without target names runs, is read at load.
  EXPECT_FALSE(targets->GetStartActionList()->GetActionsDeferred());
  EXPECT_FALSE(targets->GetListByName(u"Spaced")->GetActionsDeferred());
  EXPECT_TRUE(later->GetActionsDeferred());

  // Any walk makes the tree first.
  EXPECT_EQ(later->GetActionCount(), 5);
  EXPECT_FALSE(later->GetActionsDeferred());
  const IQLActionPtr root = later->GetRootAction();
  EXPECT_EQ(root->GetDescription(), u"Top");
  // The expected text is taken from the start target, which the load read directly. The comparison
  // thus holds the kept tree to the same result for blank lines, indent and the quoted "endscript"
  // within the script.
  const String scripted = targets->GetStartActionList()->GetRootAction()->GetChildAction(0)->GetDescription();
  EXPECT_NE(scripted.find(u"two + x"), String::npos);
  EXPECT_EQ(Descriptions(root),
            std::vector<String>({u"outer", u"  say \"hi\" = ok", u"plain", u"one\r\ntwo", scripted}));
  // A tree made late must be tied in like one made at load: root object, namespace and parents.
  // These links are set when the target joins the project, at which time the tree did not exist
  // yet.
  EXPECT_EQ(root->GetRootObject(), project->AsSerializable());
  EXPECT_EQ(root->GetVariableNameSpace(), later->GetParameters());
  EXPECT_EQ(root->GetChildAction(0)->GetParent(), root);
  EXPECT_TRUE(later->TakeLoadWarnings().empty());

  // A save makes every kept tree, and saving what that loads gives the same bytes.
  auto again = LoadText(Save(project, "first.qlp8"));
  EXPECT_TRUE(again->GetActionLists()->GetListByName(u"Later")->GetActionsDeferred());
  EXPECT_EQ(Save(again, "second.qlp8"), ReadBytes(Path("first.qlp8")));
}

// Where a block or line stands, read at load or from a kept tree when first needed: the same
// places, naming the file they were read from.
TEST_F(TargetFileTest, EveryObjectStandsWhereItsBlockDoesReadAtLoadOrLater) {
  const std::string group =
      Block("action.group", "        description = \"%Set.Member% and %%not.this%%\"\r\n", "      ");
  const std::string dependency =
      Block("target.dependency", "      targetid = {C0C0C0C0-0000-4000-8000-00000000000B}\r\n", "    ");
  // Default puts its dependencies before its root action, and Later has no targetid line. Both
  // shift the lines that follow, so the expected places below depend on this exact layout.
  auto project = LoadText(
      ProjectText(TargetText("Default", "{C0C0C0C0-0000-4000-8000-00000000000A}",
                             Block("target.dependencies", dependency, "    ") + Block("rootaction", group, "    ")) +
                  Block("target", "    name = Later\r\n" + Block("rootaction", group, "    "))));
  ASSERT_NE(project, nullptr);
  const uint32_t file = SourceFileIndex(Path("text.qlp8"));
  const ITargetCollectionPtr targets = project->GetActionLists();
  const ITargetPtr start = targets->GetStartActionList(), later = targets->GetListByName(u"Later");
  ASSERT_TRUE(later->GetActionsDeferred());
  // The tuple lets one comparison cover line, column and file, and a failure shows all three.
  auto at = [](TSourcePlace place) { return std::make_tuple(place.Line, place.Column, place.File); };
  EXPECT_EQ(at(project->GetSourcePlace()), std::make_tuple(1, 1, file));
  EXPECT_EQ(at(start->GetBlockPlace()), std::make_tuple(4, 3, file));
  EXPECT_EQ(at(start->GetTargetIDPlace()), std::make_tuple(7, 5, file));
  EXPECT_FALSE(later->GetTargetIDPlace().Known());  // its id is made at every load
  const ITargetDependencyPtr needs = start->GetDependencies()->GetItem(0);
  EXPECT_EQ(at(SourcePlaceOf(*needs)), std::make_tuple(10, 5, file));
  EXPECT_EQ(at(needs->GetTargetIDPlace()), std::make_tuple(12, 7, file));
  EXPECT_EQ(at(SourcePlaceOf(*start->GetRootAction()->GetChildAction(0))), std::make_tuple(17, 7, file));
  // Made only now, from the text kept at load.
  EXPECT_EQ(at(SourcePlaceOf(*later->GetRootAction()->GetChildAction(0))), std::make_tuple(28, 7, file));
  // The references each tree holds, "%%" being a percent sign, come with the tree's warnings.
  std::vector<std::tuple<int, int, String, String>> references;
  for (const TLoadWarning& warning : later->TakeLoadWarnings())
    if (warning.Kind == TLoadWarningKind::Reference)
      references.emplace_back(warning.At.Line, warning.At.Column, warning.Subject, warning.Text);
  EXPECT_EQ(references, (std::vector<std::tuple<int, int, String, String>>{{30, 24, u"Set", u"%Set.Member%"}}));
}

// A fault in a target that is never asked for is still a load error, in the same place and words
// as the parser gives: the check at load passes on every line it is not sure of to the parser.
TEST_F(TargetFileTest, FaultsInAKeptTreeFailTheLoadWhereTheParserWould) {
  const std::string group = "      action.group\r\n      begin\r\n";
  // The project, the target and the root action already make three levels. The 998th group is
  // therefore the 1001st level, and its type line is 15 + 2 * 997 = 2009, where the error is
  // expected.
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "action.group\r\nbegin\r\n";
  for (int i = 0; i < 1000; ++i) deep += "end\r\n";
  struct Case {
    const char* name;
    std::string text;
    int line, column;
    const char* reason;
  };
  const Case cases[] = {
      {"no equals", LaterTargetText(group + "        description \"x\"\r\n      end\r\n"), 17, 22,
       "Expected = or > or CRLF but got \"x\""},
      {"open quote", LaterTargetText(group + "        description = \"x\r\n      end\r\n"), 17, 23,
       "Expected a closing quote before the end of the line"},
      {"keyword value", LaterTargetText(group + "        description = end\r\n      end\r\n"), 17, 23,
       "Expected Text but got \"end\""},
      {"continued part open", LaterTargetText(group + "        description = \"a\" +\r\n          \"b\r\n      end\r\n"), 18,
       11, "Expected a closing quote before the end of the line"},
      // The word after the "+" line starts a line of its own: a block's type id, so "end" is no begin.
      {"continued by a word", LaterTargetText(group + "        description = \"a\" +\r\n          b\r\n      end\r\n"), 19,
       7, "Expected begin but got \"end\""},
      {"script word inside", LaterTargetText(group + "        description >\r\n        beginscript\r\n          a +endscript b\r\n"
                                                     "        endscript\r\n      end\r\n"),
       20, 9, "Expected begin but got \"endscript\""},
      {"no begin", LaterTargetText("      action.group\r\n        description = x\r\n      end\r\n"), 16, 9,
       "Expected begin but got \"description\""},
      {"words after end", LaterTargetText(group + "      end x\r\n"), 17, 11, "Expected CRLF but got \"x\""},
      {"begin alone", LaterTargetText(group + "        begin\r\n      end\r\n"), 17, 9, "Expected end but got \"begin\""},
      {"quote first", LaterTargetText(group + "        \"x\" = y\r\n      end\r\n"), 17, 10,
       "Expected end but got \"x\""},
      {"script not ended", LaterTargetText(group + "        description > beginscript\r\n          x\r\n      end\r\n"),
       23, 1, "Expected endscript but got \"\""},
      {"text cut short",
       LaterTargetText("").substr(0, LaterTargetText("").find("    end\r\n  end\r\nend")) + group +
           "        description = x\r\n",
       18, 1, "Expected end but got \"\""},
      {"too deep", LaterTargetText(deep), 2009, 1, "Blocks nested more than 1000 deep"},
  };
  // SCOPED_TRACE puts the name of the case into each failure message, since the checks in the loop
  // are the same for all of them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      LoadText(c.text);
      ADD_FAILURE() << "loaded";
    } catch (const EProjectParseError& e) {
      // The list must not be empty before its first entry is read. Only that first error is
      // compared, and its reason only in part, so further errors or added words do not matter.
      ASSERT_FALSE(e.Errors().empty());
      EXPECT_EQ(e.Errors()[0].At.Line, c.line);
      EXPECT_EQ(e.Errors()[0].At.Column, c.column);
      EXPECT_NE(ToUtf8(e.Errors()[0].Reason).find(c.reason), std::string::npos) << ToUtf8(e.Errors()[0].Reason);
    }
  }
}

// What the load would have warned of in a kept tree is said when the tree is made, in its place.
TEST_F(TargetFileTest, AKeptTreeWarnsWhenMade) {
  auto project = LoadText(LaterTargetText(Block("action.group", "        bogus = 1\r\n", "      ")));
  ASSERT_NE(project, nullptr);
  EXPECT_TRUE(FWarnings.empty());
  const ITargetPtr later = project->GetActionLists()->GetListByName(u"Later");
  ASSERT_TRUE(later->GetActionsDeferred());
  // Asking for the root action is what makes the tree; the warnings exist only after that. Taking
  // them empties the list, so the second call returns nothing and no warning is shown twice.
  ASSERT_EQ(later->GetRootAction()->GetChildActionCount(), 1);
  const std::vector<TLoadWarning> warnings = later->TakeLoadWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].At.Line, 17);
  EXPECT_EQ(warnings[0].At.Column, 9);
  EXPECT_NE(warnings[0].Text.find(u"bogus"), String::npos);
  EXPECT_TRUE(later->TakeLoadWarnings().empty());
}

// A tree read at load (an unknown type in it, or the plain path) says its warnings as a kept one
// does, when the target is reached; an unknown type is the load's, wherever it stands.
TEST_F(TargetFileTest, ATreeReadAtLoadKeepsItsWarningsAsAKeptOneDoes) {
  const std::string text = LaterTargetText(Block("action.nosuch", "        x = 1\r\n", "      ") +
                                           Block("action.group", "        bogus = 1\r\n", "      "));
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast paths" : "plain paths");
    // The switch outlives the call, so it is turned on again right after the load. An ASSERT
    // leaves the function when it fails, and doing this later could leave the plain paths on for
    // the tests that follow.
    SetFastPathsOn(fast);
    auto project = LoadText(text);
    SetFastPathsOn(true);
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(FWarnings.size(), 1u);
    EXPECT_NE(FWarnings[0].find(u"Unknown object type \"action.nosuch\""), String::npos) << ToUtf8(FWarnings[0]);
    const ITargetPtr later = project->GetActionLists()->GetListByName(u"Later");
    // The tree is read at load in both rounds, first because of the unknown type and then because
    // the fast paths are off. The warnings must be handed over in the same way either way.
    EXPECT_FALSE(later->GetActionsDeferred());
    const std::vector<TLoadWarning> warnings = later->TakeLoadWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].At.Line, 21);
    EXPECT_NE(warnings[0].Text.find(u"bogus"), String::npos);
  }
}

// The load leaves the tree as text, so the four threads are the first to ask for it. Root() must
// let one of them make it under the lock while the others wait for the result.
TEST_F(TargetFileTest, AKeptTreeIsMadeOnceWhenThreadsAskAtOnce) {
  std::string actions;
  for (int i = 0; i < 200; ++i) actions += Block("action.group", "        description = g\r\n", "      ");
  auto project = LoadText(LaterTargetText(actions));
  const ITargetPtr later = project->GetActionLists()->GetListByName(u"Later");
  ASSERT_TRUE(later->GetActionsDeferred());
  IQLActionPtr seen[4];
  std::vector<std::thread> threads;
  // Each thread stores into its own array element, so the array needs no lock. The captured
  // references stay valid, because both the array and the target outlive the joins.
  for (IQLActionPtr& root : seen) threads.emplace_back([&root, &later] { root = later->GetRootAction(); });
  for (std::thread& t : threads) t.join();
  // The pointers are compared, not the contents: two trees made from the same text would look
  // alike, and only the same object shows that it was made once. The count of 200 shows that no
  // thread added its actions a second time.
  for (const IQLActionPtr& root : seen) EXPECT_EQ(root, seen[0]);
  EXPECT_EQ(seen[0]->GetChildActionCount(), 200);
}

}  // namespace
}  // namespace ql
