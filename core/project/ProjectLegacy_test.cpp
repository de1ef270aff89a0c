// The legacy formats: the object XML writer and reader, the import of versions 1 to 7 with its
// repairs, and the upgrade of their targets.
#include "core/actions/Base.h"
#include "core/builtinactions/ExportLogAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/reflection/Rtti.h"
#include "core/project/Project.h"
#include "core/project/ProjectFactories.h"
#include "core/project/ProjectOVXML.h"
#include "core/project/ProjectUtils.h"
#include "core/project/SerializationOVXML.h"
#include "core/project/TestSupport.h"
#include "core/project/ZipStreams.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Throwaway flow-control classes for the upgrade, registered under the stored ids only while no
// real class holds them.
class TTestUpgradeTry : public TQLAction {
  // Nothing is added to TQLAction but type information of its own, which is enough for the upgrade
  // to create, attach and enable such an action.
  QL_ACTION_CLASS(TTestUpgradeTry)
};
class TTestUpgradeCatch : public TQLAction {
  QL_ACTION_CLASS(TTestUpgradeCatch)
};
class TTestUpgradeStop : public TQLAction {
  QL_ACTION_CLASS(TTestUpgradeStop)
};
class TTestUpgradeEnd : public TQLAction {
  QL_ACTION_CLASS(TTestUpgradeEnd)
};
QL_DEFINE_CLASS(TTestUpgradeTry, TQLAction) {}
QL_DEFINE_CLASS(TTestUpgradeCatch, TQLAction) {}
QL_DEFINE_CLASS(TTestUpgradeStop, TQLAction) {}
QL_DEFINE_CLASS(TTestUpgradeEnd, TQLAction) {}
// The info object is a function-local static, so the returned reference stays valid for the rest
// of the run. The macro is undefined after its four uses to keep the name out of the tests below.
#define QL_TEST_TYPE_INFO(cls, caption)                       \
  const TQLActionTypeInfo& cls::StaticActionTypeInfo() {      \
    static const TQLActionTypeInfo info{caption, u"", false}; \
    return info;                                              \
  }
QL_TEST_TYPE_INFO(TTestUpgradeTry, u"Try")
QL_TEST_TYPE_INFO(TTestUpgradeCatch, u"Catch")
QL_TEST_TYPE_INFO(TTestUpgradeStop, u"Stop")
QL_TEST_TYPE_INFO(TTestUpgradeEnd, u"End")
#undef QL_TEST_TYPE_INFO

namespace {

// An id that FindClass already resolves is skipped, so repeated calls change nothing. The upgrade
// creates these four actions by id, and NewAction throws ESerializableClassNotFound for one that
// is not registered.
void EnsureFlowControlIds() {
  const std::pair<const Char*, const TClassInfo*> ids[] = {{u"action.try", &TTestUpgradeTry::StaticClassInfo()},
                                                           {u"action.catch", &TTestUpgradeCatch::StaticClassInfo()},
                                                           {u"action.build.stop", &TTestUpgradeStop::StaticClassInfo()},
                                                           {u"action.end", &TTestUpgradeEnd::StaticClassInfo()}};
  for (const auto& [id, cls] : ids)
    if (!TSerializationRegistry::FindClass(id)) TSerializationRegistry::RegisterClass(*cls, id);
}

class ProjectLegacyTest : public projtest::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    // This has to come before any Load, because the upgrade looks up the flow-control ids while it
    // builds the new start target.
    EnsureFlowControlIds();
  }
  // Writes the bytes to a temporary file and reads them back through the factory. The extension in
  // the name selects the version, so the same XML can be sent down different import paths. The
  // result is null when the loaded object is no IQLProject, and callers assert on that before they
  // use it.
  std::shared_ptr<IQLProject> Load(const std::string& name, const std::string& bytes) {
    const String file = Path(name);
    WriteBytes(file, bytes);
    auto reader = TProjectReaderFactory::CreateReader(file);
    auto project = std::dynamic_pointer_cast<IQLProject>(reader->LoadFromFile(file));
    // An imported project no longer matches the file it came from, so every legacy load is
    // expected to report a modification.
    EXPECT_TRUE(reader->GetIsModified());
    return project;
  }
};

// Uses one id as both XMLID and TargetID, and derives the root action's id from it ("m" gives
// "root-m"), so distinct ids keep the whole document free of duplicates. The strings are pasted in
// without escaping. Empty actions produce a root action without children, the case the upgrade
// treats specially for OnFailure.
std::string Target(const std::string& name, const std::string& id, const std::string& actions) {
  return "<Object Class=\"TTarget\" XMLID=\"" + id + "\"><Property MultiValue=\"0\" name=\"Name\" type=\"string\">" +
         name + "</Property><Property MultiValue=\"0\" name=\"TargetID\" type=\"string\">" + id +
         "</Property><Object Class=\"TQLAction\" XMLID=\"root-" + id + "\">" + actions + "</Object></Object>";
}

// The description sits in CDATA, so it may hold markup characters but not the sequence that closes
// a CDATA section.
std::string Group(const std::string& id, const std::string& description) {
  return "<Object Class=\"TGroupAction\" XMLID=\"" + id +
         "\"><Property MultiValue=\"1\" name=\"Description\" type=\"string\"><![CDATA[" + description +
         "]]></Property></Object>";
}

// The extra XML becomes a direct child of the project element, ahead of the targets.
// ConvertGlobalScripts searches only direct children, so script properties have to be placed
// there.
std::string Legacy(const std::string& targets, const std::string& extra = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OVXML><Object Class=\"TQLProject\" XMLID=\"p\">"
         "<Property MultiValue=\"0\" name=\"Name\" type=\"string\">Old</Property>" +
         extra + "<Object Class=\"TTargetCollection\" XMLID=\"c\">" + targets + "</Object></Object></OVXML>";
}

// Identifies an action by its registered id rather than its C++ class, so the checks hold
// whichever class owns the id.
String Kind(const IQLActionPtr& action) { return GetSerializeName(*action->GetImplementation()); }

// Reads by reflection the same property that SetRunTarget fills, so it is meant for run-target
// actions only.
String RunsTarget(const IQLActionPtr& action) {
  TObject* impl = action->GetImplementation();
  return GetPropAsString(*impl, impl->ClassInfo().FindProperty(u"ActionListID"));
}

TEST_F(ProjectLegacyTest, VersionSevenWithAnEmptyOnFailureRenamesMain) {
  // OnFailure has an empty root action, so UpgradeTo8 takes its short path: it drops OnFailure,
  // renames Main and builds no try block.
  auto project = Load("old.qlp7", Legacy(Target("Main", "m", Group("g1", "build it")) + Target("OnFailure", "f", "")));
  ASSERT_NE(project, nullptr);
  ITargetCollectionPtr targets = project->GetActionLists();
  // Main, OnFailure and the new project's own Default make three. Load removes the stray Default
  // and the upgrade removes OnFailure, which leaves one.
  ASSERT_EQ(targets->GetCount(), 1);
  ITargetPtr start = targets->GetStartActionList();
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->GetTargetID(), u"m");
  EXPECT_TRUE(start->GetIsMain());
  ASSERT_EQ(start->GetRootAction()->GetChildActionCount(), 1);
  EXPECT_EQ(start->GetRootAction()->GetChildAction(0)->GetDescription(), u"build it");
  EXPECT_EQ(project->GetName(), u"Old");
}

TEST_F(ProjectLegacyTest, VersionThreeWithOnFailureActionsGetsATryBlock) {
  // The scope is stored under the old property name VariableType and the old type name. The import
  // has to rename the property and convert the type before the value can arrive.
  const std::string variable =
      "<Object Class=\"TQLVariablesCollection\" XMLID=\"vars\"><Object Class=\"TQLVariable\" XMLID=\"v\">"
      "<Property MultiValue=\"0\" name=\"Name\" type=\"string\">V</Property>"
      "<Property MultiValue=\"0\" name=\"VariableType\" type=\"TQLVariableScope\">vtProject</Property>"
      "</Object></Object>";
  // This file brings a Default of its own, so Load must keep it although it is empty, and the
  // upgrade must move it out of the way of the new start target.
  auto project = Load("old.qlp3", Legacy(Target("Main", "m", Group("g1", "build")) +
                                             Target("OnFailure", "f", Group("g2", "mail")) + Target("Default", "d", ""),
                                         variable));
  ASSERT_NE(project, nullptr);
  ITargetCollectionPtr targets = project->GetActionLists();
  // Main, OnFailure and the renamed Default_ stay, and the generated Default is the fourth.
  ASSERT_EQ(targets->GetCount(), 4);
  EXPECT_EQ(targets->GetListByIndex(0)->GetListName(), u"Default");
  EXPECT_TRUE(targets->GetListByIndex(0)->GetIsMain());
  EXPECT_FALSE(targets->GetListByName(u"Main")->GetIsMain());
  EXPECT_EQ(targets->GetListByTargetID(u"d")->GetListName(), u"Default_");

  IQLActionPtr root = targets->GetListByIndex(0)->GetRootAction();
  // Try, catch and end are siblings under the root, in the order the upgrade creates them.
  ASSERT_EQ(root->GetChildActionCount(), 3);
  IQLActionPtr tryAction = root->GetChildAction(0), except = root->GetChildAction(1);
  EXPECT_EQ(Kind(tryAction), u"action.try");
  EXPECT_EQ(Kind(except), u"action.catch");
  EXPECT_EQ(Kind(root->GetChildAction(2)), u"action.end");
  ASSERT_EQ(tryAction->GetChildActionCount(), 1);
  EXPECT_EQ(Kind(tryAction->GetChildAction(0)), u"action.target.execute");
  EXPECT_EQ(RunsTarget(tryAction->GetChildAction(0)), u"m");
  ASSERT_EQ(except->GetChildActionCount(), 2);
  EXPECT_EQ(RunsTarget(except->GetChildAction(0)), u"f");
  // OnFailure holds an enabled group, so HasExecutableChild is true and the run action is not
  // switched off.
  EXPECT_TRUE(except->GetChildAction(0)->GetEnabled());
  EXPECT_EQ(Kind(except->GetChildAction(1)), u"action.build.stop");
  EXPECT_EQ(except->GetChildAction(1)->GetParent(), except);

  IVariablePtr v = project->GetVariables()->GetVariable(u"V");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetVariableScope(), vtProject);
}

TEST_F(ProjectLegacyTest, UpgradeMakesOnlyTheRunsWhoseTargetsExist) {
  // With neither Main nor OnFailure in the file, the long path still builds try, catch and end,
  // but leaves out both run actions. Only the stop action remains inside the catch.
  auto project = Load("old.qlp6", Legacy(Target("Build", "b", Group("g", "x"))));
  ASSERT_NE(project, nullptr);
  IQLActionPtr root = project->GetActionLists()->GetStartActionList()->GetRootAction();
  ASSERT_EQ(root->GetChildActionCount(), 3);
  EXPECT_EQ(root->GetChildAction(0)->GetChildActionCount(), 0);
  ASSERT_EQ(root->GetChildAction(1)->GetChildActionCount(), 1);
  EXPECT_EQ(Kind(root->GetChildAction(1)->GetChildAction(0)), u"action.build.stop");
}

TEST_F(ProjectLegacyTest, VersionFourGlobalScriptsBecomeScriptObjects) {
  // One script is CDATA and the other is plain text with a character reference, which covers both
  // node types that ConvertGlobalScripts accepts. The reference must come back decoded, as "Sub
  // S".
  const std::string scripts =
      "<Property MultiValue=\"1\" name=\"GlobalJScript\" type=\"string\"><![CDATA[function f() {}]]></Property>"
      "<Property MultiValue=\"0\" name=\"GlobalVBScript\" type=\"string\">Sub&#32;S</Property>";
  auto project = Load("old.qlp4", Legacy(Target("Main", "m", Group("g", "x")) + Target("OnFailure", "f", ""), scripts));
  ASSERT_NE(project, nullptr);
  ASSERT_EQ(project->GetProjectGlobalScriptCount(), 2);
  EXPECT_EQ(project->GetProjectGlobalScript(u"JavaScript")->GetScript(), u"function f() {}");
  EXPECT_EQ(project->GetProjectGlobalScript(u"VBScript")->GetScript(), u"Sub S");
}

TEST_F(ProjectLegacyTest, FirstGenerationFileIsConvertedAndUpgraded) {
  // The first action uses prefixed attributes and the second plain ones, and both must import
  // alike. The namespace declaration on the root switches the text fix-ups on; without it
  // TBuildAction would not become TQLAction and no action would be found. Any URI matches as long
  // as none is configured.
  const std::string text =
      "<?xml version=\"1.0\"?><root xmlns:orvel=\"urn:first-generation\">"
      "<Object orvel:Class=\"TBuildAction\"><Object Class=\"TGroupAction\"><Property orvel:PropertyName="
      "\"Description\" orvel:PropertyType=\"string\" MultiValue=\"0\">main</Property></Object></Object>"
      "<Object Class=\"TBuildAction\"><Object Class=\"TGroupAction\"><Property name=\"Description\" "
      "type=\"string\" MultiValue=\"0\">failure</Property></Object></Object>"
      "<projectvariable name=\"OUT\" defaultvalue=\"bin\" makeenv=\"0\"/></root>";
  auto project = Load("old.qlp", text);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->GetName(), u"Imported QL1 Project");
  ITargetCollectionPtr targets = project->GetActionLists();
  // The two actions become Main and OnFailure, and since OnFailure is not empty the upgrade adds a
  // new Default in front of them.
  ASSERT_EQ(targets->GetCount(), 3);
  EXPECT_EQ(targets->GetListByIndex(0)->GetListName(), u"Default");
  ASSERT_NE(targets->GetListByName(u"Main"), nullptr);
  EXPECT_EQ(targets->GetListByName(u"Main")->GetRootAction()->GetChildAction(0)->GetDescription(), u"main");
  EXPECT_EQ(targets->GetListByName(u"OnFailure")->GetRootAction()->GetChildAction(0)->GetDescription(), u"failure");
  IVariablePtr v = project->GetVariables()->GetVariable(u"OUT");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetDefaultValue(), u"bin");
  EXPECT_EQ(v->GetVariableScope(), vtProject);
}

TEST_F(ProjectLegacyTest, CompressedLegacyFileReadsThroughItsFirstEntry) {
  const String file = Path("old.qlz5");
  TStringStream text(FromUtf8(Legacy(Target("Main", "m", Group("g", "x")) + Target("OnFailure", "f", ""))));
  // The container names its entry "project.qlp8"; a version-5 reader looks for "project.qlp5".
  NewProjectZipStream()->ZipProjectFromStream(file, text, false);
  auto reader = TProjectReaderFactory::CreateReader(file);
  // The version follows from the file's extension, not from the name of the entry inside the
  // container.
  EXPECT_EQ(reader->GetProjectVersion(), ql5);
  auto project = std::dynamic_pointer_cast<IQLProject>(reader->LoadFromFile(file));
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->GetActionLists()->GetStartActionList()->GetTargetID(), u"m");
}

TEST_F(ProjectLegacyTest, ExtensionTable) {
  // The last rows pin down the digits outside the known range: 9 and 0 are both taken as ql8 with
  // the ovxml type instead of being rejected.
  const struct {
    const Char* extension;
    TProjectFileVersion version;
    bool compressed;
    TProjectFileType type;
  } cases[] = {{u".qlz", ql1, true, ovxml},  {u".qlp", ql1, false, ovxml}, {u".qlp3", ql3, false, ovxml},
               {u".qlz7", ql7, true, ovxml}, {u".qlp8", ql8, false, dsl},  {u".qlx8", ql8, false, xml},
               {u".qlz8", ql8, true, ovxml}, {u".qlz9", ql8, true, ovxml}, {u".qlp0", ql8, false, ovxml}};
  for (const auto& c : cases) {
    // The seeds differ from the values expected in many rows, so an output that is not written
    // shows up there.
    bool compressed = false;
    TProjectFileType type = dsl;
    EXPECT_EQ(GetProjectVersion(c.extension, compressed, type), c.version) << ToUtf8(c.extension);
    EXPECT_EQ(compressed, c.compressed) << ToUtf8(c.extension);
    EXPECT_EQ(type, c.type) << ToUtf8(c.extension);
  }
  bool compressed = false;
  TProjectFileType type = dsl;
  EXPECT_THROW(GetProjectVersion(u".txt", compressed, type), EConvertError);
  // LoadFromFile reads the file before Load checks the version, so the expectation names only the
  // base Exception.
  EXPECT_THROW(TOVXMLProjectReader(pfInvalid).LoadFromFile(Path("none")), Exception);
  // The content does not matter, because the version check comes before any parsing.
  TStringStream empty(u"<OVXML/>");
  try {
    TOVXMLProjectReader(ql8).LoadFromStream(empty);
    // Reaching this line means nothing was thrown, which must count as a failure.
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Cannot load QL8 project using TOVXMLProjectReader");
  }
}

// The object layout: types and ids kept, values in text or CDATA as they need, secrets encrypted
// in files only.
TEST_F(ProjectLegacyTest, ObjectXMLWritesAndCopies) {
  auto project = TQLProject::Create();
  project->SetName(u"Word");
  project->SetProjectNotes(u"two words <and> more");
  project->SetEditPassword(u"edit-me");
  auto group = std::make_shared<TGroupAction>();
  group->SetDescription(u"G");
  // Setting the parent is what attaches the group to the start target's root action; the child
  // count of the copy depends on it.
  group->SetParent(project->GetActionLists()->GetStartActionList()->GetRootAction());
  project->GetVariables()->AddVariable(u"N", u"", btInteger, u"", u"5", false, false, false, u"", u"");

  // Encryption is not switched on for this writer, unlike in TOVXMLProjectWriter.
  TOVXMLWriter writer;
  ASSERT_TRUE(writer.WriteRootObject(project));
  const String xml = writer.SaveAsXMLString();
  // The match stops before the XMLID value, which this test does not fix.
  EXPECT_NE(xml.find(u"<OVXML><Object Class=\"TQLProject\" XMLID=\""), String::npos) << ToUtf8(xml);
  EXPECT_NE(xml.find(u"<Property MultiValue=\"0\" name=\"Name\" type=\"string\">Word</Property>"), String::npos);
  // Angle brackets are escaped even inside CDATA, so the copy below also proves that reading
  // undoes the escaping.
  EXPECT_NE(xml.find(u"name=\"ProjectNotes\" type=\"string\"><![CDATA[two words &lt;and&gt; more]]>"), String::npos)
      << ToUtf8(xml);

  ISerializablePtr copy;
  CopyOVXMLObject(project, nullptr, copy);
  auto copied = std::dynamic_pointer_cast<TQLProject>(copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetProjectNotes(), u"two words <and> more");
  EXPECT_EQ(copied->GetEditPassword(), u"edit-me");
  IQLActionPtr root = copied->GetActionLists()->GetStartActionList()->GetRootAction();
  ASSERT_EQ(root->GetChildActionCount(), 1);
  // Copying keeps object ids, so a copied action is the same object as far as its id goes.
  EXPECT_EQ(root->GetChildAction(0)->GetObjectID(), group->GetObjectID());
  EXPECT_EQ(copied->GetVariables()->GetVariable(u"N")->GetDefaultValue(), u"5");

  const String file = Path("export.ovxml");
  ASSERT_TRUE(TProjectWriterFactory::CreateWriter(file)->WriteToFile(project, file, nullptr));
  const std::string bytes = ReadBytes(file);
  // An empty file would pass the password search below without proving anything.
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find("edit-me"), std::string::npos);
}

// The order of the arguments matters: an enumeration name followed by Integer is compatible, while
// Integer followed by an enumeration name is not.
TEST(OVXMLTypes, Compatibility) {
  EXPECT_TRUE(OVXMLTypesCompatible(u"WideString", u"string"));
  EXPECT_TRUE(OVXMLTypesCompatible(u"Integer", u"Int64"));
  EXPECT_TRUE(OVXMLTypesCompatible(u"WordBool", u"Boolean"));
  EXPECT_TRUE(OVXMLTypesCompatible(u"TBuildVariableType", u"Integer"));
  EXPECT_FALSE(OVXMLTypesCompatible(u"Integer", u"TVariableScope"));
  EXPECT_FALSE(OVXMLTypesCompatible(u"Cardinal", u"TBuildVariableType"));
}

}  // namespace
}  // namespace ql
