// The project root: a new project, scripts, stored properties, ids made unique, validation,
// the edit password across algorithms, run-time variables, and loading through the registry.
#include "core/project/Project.h"

#include <set>
#include <thread>

#include "core/builtinactions/ExportLogAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/appservices/ioc/IoC.h"
#include "core/project/ProjectInfo.h"
#include "core/project/TestSupport.h"
#include "core/variables/propertysets/Interfaces.h"
#include "core/variables/propertysets/Objects.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

using ProjectTest = projtest::TTempDirTest;

// Returns the action under its base type, so a caller that needs the concrete class casts the
// result back. SetParent comes first, so the returned action already hangs in the tree and can
// serve as parent for the next call.
std::shared_ptr<TQLAction> AddAction(const std::shared_ptr<TQLAction>& action, const IQLActionPtr& parent) {
  action->SetParent(parent);
  return action;
}

// Walks the tree depth first and puts each object before its own children. The project's own id is
// not in the result, because the walk starts at its children. The lambda is held in a
// std::function so that it can pass itself down by reference.
std::vector<String> AllObjectIDs(TQLProject& project) {
  std::vector<String> ids;
  std::function<void(const ISerializablePtr&)> visit = [&](const ISerializablePtr& o) {
    ids.push_back(o->GetObjectID());
    o->GetChildren(visit);
  };
  project.GetChildren(visit);
  return ids;
}

TEST_F(ProjectTest, NewProject) {
  auto project = TQLProject::Create();
  EXPECT_TRUE(project->GetModified());
  EXPECT_EQ(project->GetProjectID(), project->GetObjectID());
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(project->GetProjectID().size(), 38u);  // {GUID}
  EXPECT_EQ(project->GetCryptoAlgorithm(), TCryptoAlgorithm::Blowfish);
  EXPECT_EQ(project->GetProjectGlobalScriptCount(), 0);
  EXPECT_EQ(project->GetName(), u"");
  EXPECT_EQ(project->GetVariables()->GetName(), u"Project");
  EXPECT_EQ(project->GetVariables()->GetNameSpaceScope(), vtProject);
  ASSERT_EQ(project->GetActionLists()->GetCount(), 1);
  EXPECT_EQ(project->GetActionLists()->GetStartActionList()->GetListName(), u"Default");
  EXPECT_FALSE(project->GetProjectHasActions());

  project->SetProjectID(u"");
  EXPECT_EQ(project->GetProjectID(), project->GetObjectID());
  project->SetFileName(u"/p/Build.qlp8");
  EXPECT_EQ(project->GetProjectInfoFilename(), u"/p/Build.qlpInf");

  // Made through the registry and the IoC container, a project is linked to its parts too.
  auto made = TCoreIoC::Resolve<IQLProject>();
  // The cast gives both sides the same interface type, so the comparison is between pointers to
  // one object.
  EXPECT_EQ(made->GetVariables()->GetProject(), std::dynamic_pointer_cast<ISerializable>(made));
}

// The threads ask for the same language in different case. Both must get one object and the count
// must stay 1, so finding and creating a script has to be a single step under a lock or its equal,
// and the language has to be compared without regard to case.
TEST_F(ProjectTest, GlobalScriptsOnePerLanguage) {
  auto project = TQLProject::Create();
  IQLProjectGlobalScriptPtr a, b;
  std::thread t1([&] { a = project->GetProjectGlobalScript(u"JavaScript"); });
  std::thread t2([&] { b = project->GetProjectGlobalScript(u"JAVASCRIPT"); });
  t1.join();
  t2.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(project->GetProjectGlobalScriptCount(), 1);
  // Whitespace alone counts as blank. The script still exists in memory, which is why the count
  // rises to 2, but GetChildren leaves it out.
  project->GetProjectGlobalScript(u"Python")->SetScript(u" \r\n\t ");
  EXPECT_EQ(project->GetProjectGlobalScriptCount(), 2);
  a->SetScript(u"var x;");
  int written = 0;
  // Each child that is a global script adds 1, as the comparison yields a bool. Targets and
  // variables add 0.
  project->GetChildren(
      [&](const ISerializablePtr& c) { written += std::dynamic_pointer_cast<IQLProjectGlobalScript>(c) != nullptr; });
  EXPECT_EQ(written, 1);  // the blank one is not written
}

TEST_F(ProjectTest, StoredPropertiesAndTypeIds) {
  auto project = TQLProject::Create();
  const TRttiCacheItem& info = GetObjectTypeInfo(*project);
  std::vector<String> names;
  for (const TPropInfo* p : info.props) names.push_back(p->Name());
  // The whole list is compared, in this order, so a property that is added, renamed or dropped in
  // the class fails here. These names are what identifies the values in a project file.
  EXPECT_EQ(names, (std::vector<String>{u"CryptoLevel", u"EncryptedEditPassword", u"Name", u"ProjectAuthor",
                                        u"ProjectID", u"ProjectNotes"}));
  const TPropInfo* level = project->ClassInfo().FindProperty(u"CryptoLevel");
  // At the default algorithm, Blowfish, the property is not stored. It becomes stored once the
  // value differs, as the AES256 step shows.
  EXPECT_FALSE(level->IsStored(*project));
  project->SetCryptoAlgorithm(TCryptoAlgorithm::AES256);
  EXPECT_TRUE(level->IsStored(*project));
  EXPECT_EQ(level->EnumType()->NameOf(level->GetOrdinal(*project)), u"AES256");
  // No algorithm has the ordinal 7, so the setter falls back to Blowfish instead of keeping a
  // value outside the enumeration.
  level->SetOrdinal(*project, 7);
  EXPECT_EQ(project->GetCryptoAlgorithm(), TCryptoAlgorithm::Blowfish);

  // Pairs of a stored type id and the class it must resolve to. Three classes answer to two ids:
  // TTarget, TTargetCollection and TRunActionListAction. Removing either id of such a pair would
  // leave files that carry it without a class.
  const std::pair<const Char*, const Char*> types[] = {{u"project", u"TQLProject"},
                                                       {u"project.globalscript", u"TQLProjectGlobalScript"},
                                                       {u"target", u"TTarget"},
                                                       {u"ActionList", u"TTarget"},
                                                       {u"targets", u"TTargetCollection"},
                                                       {u"actionlists", u"TTargetCollection"},
                                                       {u"rootaction", u"TRootAction"},
                                                       {u"action.target.execute", u"TRunActionListAction"},
                                                       {u"action.actionlist.run", u"TRunActionListAction"},
                                                       {u"action.log.export", u"TExportLogAction"},
                                                       {u"target.dependencies", u"TTargetDependencies"},
                                                       {u"target.dependency", u"TTargetDependency"},
                                                       {u"action.group", u"TGroupAction"}};
  for (const auto& [stored, cls] : types) {
    const TClassInfo* found = TSerializationRegistry::FindClass(stored);
    // An assertion that ends the test, because the next line dereferences the pointer. The
    // streamed id tells which row failed.
    ASSERT_NE(found, nullptr) << ToUtf8(stored);
    EXPECT_EQ(found->ClassName(), cls);
  }
  // Here the lookup goes from a class name that is no longer a class of its own to the one that
  // takes its place, unlike the table above, which starts from stored type ids.
  EXPECT_EQ(TSerializationRegistry::GetClassAlias(u"TQLActionList"), u"TTarget");
  EXPECT_EQ(TSerializationRegistry::GetClassAlias(u"TQLAction"), u"TRootAction");

  // A project made the way readers make it is linked to its targets and variables.
  auto read = TSerializableObject::NewInstance(*TSerializationRegistry::FindClass(u"project"), nullptr, u"project");
  auto readProject = std::dynamic_pointer_cast<TQLProject>(read);
  ASSERT_NE(readProject, nullptr);
  EXPECT_EQ(readProject->GetVariables()->GetProject(), readProject->AsSerializable());
}

// Changing the algorithm used to leave the password encrypted under the old one, so it no longer
// decrypted and the project could not be opened for editing or saved again.
TEST_F(ProjectTest, EditPasswordFollowsTheAlgorithm) {
  auto project = TQLProject::Create();
  project->SetEditPassword(u"s3cret");
  // Looks at the field rather than the getter, to show that the plain text is not what is kept.
  EXPECT_NE(project->FEncryptedEditPassword, u"s3cret");
  project->SetCryptoAlgorithm(TCryptoAlgorithm::AES256);
  EXPECT_EQ(project->GetEditPassword(), u"s3cret");
  // Decrypts the field directly with AES256. The getter alone would not prove the change, since it
  // would also succeed if field and algorithm had both stayed with Blowfish.
  EXPECT_EQ(TCryptoUtils::DecryptString(TCryptoAlgorithm::AES256, project->FEncryptedEditPassword), u"s3cret");
  project->SetCryptoAlgorithm(TCryptoAlgorithm::Blowfish);
  EXPECT_EQ(project->GetEditPassword(), u"s3cret");
  project->SetEditPassword(u"");
  EXPECT_EQ(project->FEncryptedEditPassword, u"");
  EXPECT_EQ(project->GetEditPassword(), u"");

  // Reading the stored level never re-encrypts what was read beside it.
  auto read = TQLProject::Create();
  read->FEncryptedEditPassword = TCryptoUtils::EncryptString(TCryptoAlgorithm::AES256, u"p");
  // The project is still at Blowfish when the AES256 text is put into the field. SetCryptoLevel
  // changes just the level and leaves the text alone, whereas SetCryptoAlgorithm converts the
  // password and would take this text for Blowfish.
  read->SetCryptoLevel(TCryptoAlgorithm::AES256);
  EXPECT_EQ(read->GetEditPassword(), u"p");

  // The variables' secrets follow the project's algorithm as well.
  IVariablePtr pw =
      project->GetVariables()->AddVariable(u"PW", u"", btPassword, u"", u"x", false, false, false, u"", u"");
  // The project went back to Blowfish above and the variable was added under it, so this is a real
  // change of algorithm and the stored value must be encrypted anew.
  project->SetCryptoAlgorithm(TCryptoAlgorithm::AES256);
  auto* impl = dynamic_cast<TCustomVariable*>(pw->GetImplementation());
  EXPECT_EQ(TCryptoUtils::DecryptString(TCryptoAlgorithm::AES256, impl->GetEncryptedValue()), u"x");
}

TEST_F(ProjectTest, RuntimeDefinedVariablesOnlyForIncludedProjects) {
  auto project = TQLProject::Create();
  try {
    project->AddRuntimeDefinedVariable(u"A", btString, u"", u"", false, false, false);
    // Reached when the call comes back without raising. FAIL leaves the test at once, so the steps
    // below do not run on a wrong premise.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The text is compared in full, odd grammar included, so a change of wording in the project
    // must be made here too.
    EXPECT_EQ(e.Message(),
              u"AddRuntimeDefinedVariable should not be called on a project which is not include another project.");
  }
  project->SetIsIncluded(true);
  IVariablePtr v = project->AddRuntimeDefinedVariable(u"A", btString, u"", u"1", false, false, false);
  EXPECT_EQ(v->GetGroupName(), u"Runtime Defined");
  // Added as "A" and found as "a": names are looked up without regard to case.
  EXPECT_TRUE(project->GetRuntimeDefinedVariables()->ContainsVariable(u"a"));
}

// Three targets, nested actions, variables of every type and a property set, built in memory.
class ProjectModelTest : public ProjectTest {
 protected:
  // The tree is Default > group > run_ > export_, with a further run action under Build and a
  // dependency of Deploy on Build. The base SetUp runs first, as the fixture's own preparation has
  // to be in place.
  void SetUp() override {
    ProjectTest::SetUp();
    project_ = TQLProject::Create();
    ITargetCollectionPtr targets = project_->GetActionLists();
    main_ = targets->GetStartActionList();
    build_ = targets->AddNewActionList(u"Build");
    deploy_ = targets->AddNewActionList(u"Deploy");

    auto group = AddAction(std::make_shared<TGroupAction>(), main_->GetRootAction());
    run_ = std::static_pointer_cast<TRunActionListAction>(AddAction(std::make_shared<TRunActionListAction>(), group));
    // The id of Build is referred to from three kinds of place: this action, the export action and
    // the dependency of Deploy. The test of duplicate target ids checks that all three are
    // updated.
    run_->SetActionListID(build_->GetTargetID());
    export_ = std::static_pointer_cast<TExportLogAction>(AddAction(std::make_shared<TExportLogAction>(), run_));
    export_->FExportFragment = expActionList;
    export_->FActionListID = build_->GetTargetID();
    export_->FOutputFile = u"build.log";  // valid, so that only the project's own clashes are listed
    AddAction(std::make_shared<TRunActionListAction>(), build_->GetRootAction());

    deploy_->GetDependencies()->Add(build_->GetTargetID(), nullptr, false, true);

    const std::pair<TVariableType, const Char*> types[] = {
        {btVariant, u"v"},         {btString, u"s"},     {btInteger, u"3"},  {btDouble, u"1.5"},
        {btDateTime, u"1/2/2024"}, {btBoolean, u"True"}, {btPassword, u"pw"}};
    for (const auto& [t, value] : types)
      project_->GetVariables()->AddVariable(u"Var" + TVariableTypeHelper::Name(t), u"", t, u"", value, false, false,
                                            false, u"", u"");
    // Registered as a project object, not added as a variable. It is thus seen through the
    // services but does not appear among the project's children.
    auto set = std::make_shared<TQLWin32VersionInfoPropertySet>();
    set->Set_Name(u"Versions");
    project_->GetProjectObjectService()->RegisterObject(set);
  }

  std::shared_ptr<TQLProject> project_;
  ITargetPtr main_, build_, deploy_;
  // Kept under their concrete classes because the tests read members, such as FActionListID, that
  // the action interface does not offer.
  std::shared_ptr<TRunActionListAction> run_;
  std::shared_ptr<TExportLogAction> export_;
};

TEST_F(ProjectModelTest, ServicesSeeTheProjectObjects) {
  EXPECT_EQ(project_->GetPropertySetService()->GetPropertySetByName(u"versions")->TypeName(), u"Win32 Version Info");
  EXPECT_EQ(project_->GetProjectObjectList()->Get_Count(), 1);
  EXPECT_TRUE(project_->GetProjectHasActions());
  // release() hands over ownership, so the list has to be deleted by hand. EXPECT_EQ does not
  // leave the test on failure, so the delete is still reached.
  auto* clean = project_->ValidateProjectIDs().release();
  EXPECT_EQ(clean->Count(), 0);
  delete clean;
}

// Build and Deploy share one id for a moment. Build comes first in the collection and keeps it,
// Deploy gets a new one, and the three references set up on the old id move to Deploy.
TEST_F(ProjectModelTest, DuplicateTargetIdsAreRenamedAndReferencesFollow) {
  const String oldID = build_->GetTargetID();
  deploy_->SetTargetID(oldID);  // a copied target
  // The object id is separate from the target id. It is noted here to show at the end that making
  // target ids unique does not touch it.
  const String buildObject = build_->GetObjectID();
  auto messages = project_->ValidateProjectIDs();
  const String newID = deploy_->GetTargetID();
  ASSERT_NE(newID, oldID);
  EXPECT_EQ(build_->GetTargetID(), oldID);
  ASSERT_EQ(messages->Count(), 1);
  EXPECT_EQ((*messages)[0],
            u"Duplicate target id [" + oldID + u"] found. Updated to [" + newID + u"] so that it is unique.");
  // References to the old id now name the renamed target.
  EXPECT_EQ(run_->GetActionListID(), newID);
  EXPECT_EQ(export_->FActionListID, newID);
  EXPECT_EQ(deploy_->GetDependencies()->GetItem(0)->GetTargetID(), newID);
  EXPECT_EQ(project_->GetActionLists()->GetListByTargetID(newID), deploy_);
  EXPECT_EQ(build_->GetObjectID(), buildObject);
}

TEST_F(ProjectModelTest, DuplicateObjectIdsGetNewOnes) {
  const String copied = run_->GetObjectID();
  // export_ lies below run_, so the walk meets run_ first and the copy is the one that changes.
  export_->SetObjectID(copied);  // an action copied with its id, below the original
  auto messages = project_->ValidateProjectIDs();
  ASSERT_EQ(messages->Count(), 1);
  EXPECT_NE(export_->GetObjectID(), copied);
  EXPECT_EQ(run_->GetObjectID(), copied);  // the first in depth-first order keeps it
  EXPECT_EQ((*messages)[0], u"Duplicate action id [" + copied + u"] found. Updated to [" + export_->GetObjectID() +
                                u"] so that it is unique.");
  const std::vector<String> ids = AllObjectIDs(*project_);
  // A set drops repeats, so equal sizes mean that no id occurs twice anywhere in the tree.
  EXPECT_EQ(std::set<String>(ids.begin(), ids.end()).size(), ids.size());
  // A second pass finds nothing left to change, which shows that the new id did not cause another
  // clash.
  EXPECT_EQ(project_->ValidateProjectIDs()->Count(), 0);
}

TEST_F(ProjectModelTest, ValidationListsNameClashesOfProjectObjects) {
  // Differs from the property set "Versions" in case alone, which is enough to count as the same
  // name.
  project_->GetVariables()->AddVariable(u"VERSIONS", u"", btString, u"", u"", false, false, false, u"", u"");
  IQLActionValidateErrorListPtr list = project_->ValidateProject(nullptr);
  ASSERT_EQ(list->GetErrorCount(), 1);
  IQLActionValidationErrorPtr entry = list->GetValidationErrors(0);
  // The clash belongs to no single action, so it is listed under the root action of the start
  // target.
  EXPECT_EQ(entry->GetActionID(), main_->GetRootAction()->GetObjectID());
  ASSERT_EQ(entry->GetErrors().Count(), 1);
  EXPECT_EQ(entry->GetErrors()[0],
            u"\"Versions\"=PropertySetObject \"Versions\"  has the same name as a Quillon variable.");
}

TEST_F(ProjectModelTest, ChildrenInOrderAndReadBack) {
  std::vector<String> kinds;
  project_->GetChildren([&](const ISerializablePtr& c) { kinds.push_back(GetSerializeName(*c->GetImplementation())); });
  // Three targets and seven variables, one for each type. The property set is not counted, and
  // targets come before variables, so index 3 is the first variable.
  ASSERT_EQ(kinds.size(), 3u + 7u);
  EXPECT_EQ(kinds[0], u"target");
  EXPECT_EQ(kinds[3], u"variable");

  // What a reader hands back is sorted into the project's parts.
  auto copy = TQLProject::Create();
  // The same objects are handed over, not clones, which is why main_ and run_ can be compared by
  // pointer below.
  project_->GetChildren([&](const ISerializablePtr& c) { copy->AddChildObject(c); });
  // A fresh project already holds a "Default" target. Adding three beside it would give 4, so the
  // count of 3 shows the replacement.
  EXPECT_EQ(copy->GetActionLists()->GetCount(), 3);  // "Default" replaced the fresh one
  EXPECT_EQ(copy->GetActionLists()->GetStartActionList(), main_);
  EXPECT_TRUE(main_->GetIsMain());
  EXPECT_EQ(copy->GetVariables()->GetCount(), 7);
  EXPECT_EQ(copy->FindActionByOriginalID(run_->GetOriginalActionID()), run_);
}

}  // namespace
}  // namespace ql
