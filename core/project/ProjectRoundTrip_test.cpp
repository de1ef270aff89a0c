// A whole project through the text format and back: targets, nested actions, variables of every
// type and the project's own stored properties survive a save and a load, and saving the loaded
// project again gives the same bytes.
#include <fstream>
#include <functional>

#include "core/actions/Root.h"
#include "core/builtinactions/ExportLogAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "core/variables/TargetParamValues.h"
#include "core/variables/filesets/Objects.h"
#include "core/variables/filesets/Service.h"
#include "core/variables/propertysets/Interfaces.h"
#include "core/variables/propertysets/Objects.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

class ProjectRoundTripTest : public projtest::TTempDirTest {};

std::shared_ptr<TQLAction> AttachChild(const std::shared_ptr<TQLAction>& action, const IQLActionPtr& parent,
                                       const String& description) {
  action->SetDescription(description);
  action->SetParent(parent);
  return action;
}

std::shared_ptr<TQLProject> BuildProject() {
  RegisterFileSetTypes();
  auto project = TQLProject::Create();
  project->SetName(u"Round Trip");
  project->SetProjectAuthor(u"A. Builder");
  project->SetProjectNotes(u"line one\r\nline \"two\"\ttabbed");
  project->SetCryptoAlgorithm(TCryptoAlgorithm::AES256);
  project->SetEditPassword(u"edit-me");
  project->GetProjectGlobalScript(u"JavaScript")->SetScript(u"function f() { return 1; }\n");

  ITargetCollectionPtr targets = project->GetActionLists();
  ITargetPtr main = targets->GetStartActionList();
  ITargetPtr build = targets->AddNewActionList(u"Build");
  ITargetPtr deploy = targets->AddNewActionList(u"Deploy");

  auto group = AttachChild(std::make_shared<TGroupAction>(), main->GetRootAction(), u"Outer group");
  auto run = std::static_pointer_cast<TRunActionListAction>(
      AttachChild(std::make_shared<TRunActionListAction>(), group, u"Run build"));
  run->SetActionListID(build->GetTargetID());
  run->FFailIfActionListEmpty = true;
  auto exportLog = std::static_pointer_cast<TExportLogAction>(
      AttachChild(std::make_shared<TExportLogAction>(), run, u"Export the log"));
  exportLog->FExportFragment = expActionList;
  exportLog->FActionListID = build->GetTargetID();
  exportLog->FRecursiveActions = false;
  exportLog->SetEnabled(false);
  exportLog->SetMaxRetryAttempts(4);
  AttachChild(std::make_shared<TGroupAction>(), main->GetRootAction(), u"Second top-level group");
  AttachChild(std::make_shared<TRunActionListAction>(), build->GetRootAction(), u"Inside build");

  deploy->GetDependencies()->Add(build->GetTargetID(), nullptr, false, true);

  const std::pair<TVariableType, const Char*> values[] = {
      {btVariant, u"anything"},  {btString, u"some text"}, {btInteger, u"42"},      {btDouble, u"2.25"},
      {btDateTime, u"3/4/2024"}, {btBoolean, u"True"},     {btPassword, u"hunter2"}};
  for (const auto& [type, value] : values)
    project->GetVariables()->AddVariable(u"Var" + TVariableTypeHelper::Name(type), u"Group", type, u"", value, false,
                                         false, false, u"", u"comment for " + TVariableTypeHelper::Name(type));

  auto set = std::make_shared<TQLWin32VersionInfoPropertySet>();
  set->Set_Name(u"Versions");
  set->FCompanyName = u"Example Co";
  project->GetProjectObjectService()->RegisterObject(set);
  auto files = std::make_shared<TQLFileSetObject>();
  files->Set_Name(u"Sources");
  files->SetBaseDirectory(u"/src");
  project->GetProjectObjectService()->RegisterObject(files);
  return project;
}

String RoundTripKind(const ISerializable& object) {
  return GetSerializeName(*const_cast<ISerializable&>(object).GetImplementation());
}

// Walks both action trees side by side; actions keep their ids (targets and the project keep
// their target and project ids instead, compared by the caller).
void ExpectSameActions(const IQLActionPtr& a, const IQLActionPtr& b, const std::string& where) {
  ASSERT_NE(a, nullptr) << where;
  ASSERT_NE(b, nullptr) << where;
  EXPECT_EQ(RoundTripKind(*a), RoundTripKind(*b)) << where;
  EXPECT_EQ(a->GetDescription(), b->GetDescription()) << where;
  EXPECT_EQ(a->GetEnabled(), b->GetEnabled()) << where;
  if (!std::dynamic_pointer_cast<TRootAction>(a)) {
    EXPECT_EQ(a->GetObjectID(), b->GetObjectID()) << where;
  }
  if (auto ra = std::dynamic_pointer_cast<TRunActionListAction>(a)) {
    auto rb = std::dynamic_pointer_cast<TRunActionListAction>(b);
    ASSERT_NE(rb, nullptr) << where;
    EXPECT_EQ(ra->GetActionListID(), rb->GetActionListID()) << where;
    EXPECT_EQ(ra->FFailIfActionListEmpty, rb->FFailIfActionListEmpty) << where;
  }
  if (auto ea = std::dynamic_pointer_cast<TExportLogAction>(a)) {
    auto eb = std::dynamic_pointer_cast<TExportLogAction>(b);
    ASSERT_NE(eb, nullptr) << where;
    EXPECT_EQ(ea->FExportFragment, eb->FExportFragment) << where;
    EXPECT_EQ(ea->FActionListID, eb->FActionListID) << where;
    EXPECT_EQ(ea->FRecursiveActions, eb->FRecursiveActions) << where;
    EXPECT_EQ(ea->GetMaxRetryAttempts(), eb->GetMaxRetryAttempts()) << where;
  }
  ASSERT_EQ(a->GetChildActionCount(), b->GetChildActionCount()) << where;
  for (int i = 0; i < a->GetChildActionCount(); ++i) {
    EXPECT_EQ(b->GetChildAction(i)->GetParent(), b) << where;
    ExpectSameActions(a->GetChildAction(i), b->GetChildAction(i), where + "/" + std::to_string(i));
  }
}

int Depth(const IQLActionPtr& action) {
  int deepest = 0;
  for (int i = 0; i < action->GetChildActionCount(); ++i) deepest = std::max(deepest, Depth(action->GetChildAction(i)));
  return deepest + 1;
}

TEST_F(ProjectRoundTripTest, SaveLoadSaveKeepsTheProjectAndTheBytes) {
  ASSERT_EQ(TSerializationRegistry::FindClass(u"project"), &TQLProject::StaticClassInfo());
  auto original = BuildProject();
  const String first = Path("first.qlp8");
  const String second = Path("second.qlp8");

  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(original, first, TEncoding::UTF8()));
  TDSLProjectReader reader(cCurrentProjectFileVersion);
  TProjectPtr loadedRoot = reader.LoadFromFile(first);
  for (const String& warning : WordedWarnings(reader.GetLoadWarnings())) ADD_FAILURE() << "load warning: " << ToUtf8(warning);
  EXPECT_FALSE(reader.GetIsModified());
  auto loaded = std::dynamic_pointer_cast<TQLProject>(loadedRoot);
  ASSERT_NE(loaded, nullptr) << "the reader did not make the real project class";

  // The project's own stored properties.
  EXPECT_EQ(loaded->GetName(), original->GetName());
  EXPECT_EQ(loaded->GetProjectID(), original->GetProjectID());
  EXPECT_EQ(loaded->GetProjectAuthor(), original->GetProjectAuthor());
  EXPECT_EQ(loaded->GetProjectNotes(), original->GetProjectNotes());
  EXPECT_EQ(loaded->GetCryptoAlgorithm(), TCryptoAlgorithm::AES256);
  EXPECT_EQ(loaded->GetEditPassword(), u"edit-me");
  ASSERT_EQ(loaded->GetProjectGlobalScriptCount(), 1);
  EXPECT_EQ(std::as_const(*loaded).GetProjectGlobalScript(0)->GetScriptLanguage(), String(u"JavaScript"));
  // The writer stores a script without its surrounding white space.
  EXPECT_EQ(std::as_const(*loaded).GetProjectGlobalScript(0)->GetScript(), String(u"function f() { return 1; }"));

  // Targets, in order, with their ids, dependencies and action trees.
  ITargetCollectionPtr a = original->GetActionLists(), b = loaded->GetActionLists();
  ASSERT_EQ(b->GetCount(), 3);
  for (int i = 0; i < a->GetCount(); ++i) {
    ITargetPtr ta = a->GetListByIndex(i), tb = b->GetListByIndex(i);
    const std::string where = ToUtf8(ta->GetListName());
    EXPECT_EQ(tb->GetListName(), ta->GetListName()) << where;
    EXPECT_EQ(tb->GetTargetID(), ta->GetTargetID()) << where;
    EXPECT_EQ(tb->GetIsMain(), ta->GetIsMain()) << where;
    ASSERT_EQ(tb->GetDependencies()->GetCount(), ta->GetDependencies()->GetCount()) << where;
    for (int d = 0; d < ta->GetDependencies()->GetCount(); ++d)
      EXPECT_EQ(tb->GetDependencies()->GetItem(d)->GetTargetID(), ta->GetDependencies()->GetItem(d)->GetTargetID());
    ExpectSameActions(ta->GetRootAction(), tb->GetRootAction(), where);
  }
  EXPECT_EQ(b->GetStartActionList()->GetListName(), u"Default");
  EXPECT_EQ(Depth(b->GetStartActionList()->GetRootAction()), 4);  // root -> group -> run -> export
  EXPECT_TRUE(loaded->GetProjectHasActions());
  EXPECT_EQ(loaded->ValidateProjectIDs()->Count(), 0);

  // Variables: one of every type, with type, value, group and comment.
  ASSERT_EQ(loaded->GetVariables()->GetCount(), 7);
  for (const IVariablePtr& va : original->GetVariables()->Variables()) {
    IVariablePtr vb = loaded->GetVariables()->GetVariable(va->GetName());
    ASSERT_NE(vb, nullptr) << ToUtf8(va->GetName());
    const std::string where = ToUtf8(va->GetName());
    EXPECT_EQ(vb->GetVariableType(), va->GetVariableType()) << where;
    EXPECT_EQ(vb->GetDefaultValue(), va->GetDefaultValue()) << where;
    // A loaded variable takes its value from its default when reset, as a build does.
    va->Reset();
    vb->Reset();
    EXPECT_EQ(vb->GetAsString(), va->GetAsString()) << where;
    EXPECT_EQ(vb->GetGroupName(), va->GetGroupName()) << where;
    EXPECT_EQ(vb->GetComment(), va->GetComment()) << where;
  }
  EXPECT_EQ(loaded->GetVariables()->GetVariable(u"VarPassword")->GetAsString(), u"hunter2");
  EXPECT_EQ(loaded->GetVariables()->GetVariable(u"VarInteger")->GetAsString(), u"42");
  EXPECT_EQ(loaded->GetVariables()->GetProject(), loaded->AsSerializable());

  // Property sets and file sets are run-time project objects, defined by actions as a build
  // runs: the project file does not carry them.
  EXPECT_EQ(original->GetProjectObjectList()->Get_Count(), 2);
  EXPECT_EQ(loaded->GetProjectObjectList()->Get_Count(), 0);

  // Saving what was loaded gives the same file.
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(loaded, second, TEncoding::UTF8()));
  const std::string bytes1 = ReadBytes(first), bytes2 = ReadBytes(second);
  EXPECT_FALSE(bytes1.empty());
  EXPECT_EQ(bytes1, bytes2);
  // The written text holds neither secret in the clear.
  EXPECT_EQ(bytes1.find("hunter2"), std::string::npos);
  EXPECT_EQ(bytes1.find("edit-me"), std::string::npos);
}

// A NUL in a value neither cuts the project short when saved and loaded again nor turns a later
// property into something else; and a file cut short anywhere is an error, never a smaller project.
TEST_F(ProjectRoundTripTest, NulInValuesAndCutFilesLoseNothingSilently) {
  using namespace std::string_literals;
  auto project = TQLProject::Create();
  project->SetName(u"Nul");
  const String values[] = {u"before"s, u"a\0b"s, u"\0"s, u"\\0 and \0 in words"s};
  for (int i = 0; i < 4; ++i)
    project->GetVariables()->AddVariable(u"V" + IntToStr(i), u"", btString, u"", values[i], false, false, false, u"",
                                         u"");
  const String file = Path("nul.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(project, file, TEncoding::UTF8()));
  auto loaded = std::dynamic_pointer_cast<TQLProject>(TDSLProjectReader(cCurrentProjectFileVersion).LoadFromFile(file));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetVariables()->GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    IVariablePtr v = loaded->GetVariables()->GetVariable(u"V" + IntToStr(i));
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(v->GetDefaultValue(), values[i]) << i;
  }

  // Every prefix that ends at a line end lacks at least the project's "end".
  const std::string bytes = ReadBytes(file);
  const String cut = Path("cut.qlp8");
  int line = 1;
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) {
    ++line;
    WriteBytes(cut, bytes.substr(0, at + 2));
    try {
      TDSLProjectReader(cCurrentProjectFileVersion).LoadFromFile(cut);
      ADD_FAILURE() << "a file cut after line " << line - 1 << " loaded";
    } catch (const Exception& e) {
      // The end of the text, at the start of the line after the last one kept.
      const String expected = u"Error parsing project. Errors Reported: Error 1 [" + IntToStr(line) + u"],[1] ";
      EXPECT_EQ(e.Message().substr(0, expected.size()), expected) << ToUtf8(e.Message());
    }
  }
  EXPECT_GT(line, 10);
}

// Older files keep their targets in a collection block. The project takes them as it takes target
// blocks: it keeps its start target when the block has none, and what it saves loads to the same.
TEST_F(ProjectRoundTripTest, TargetCollectionBlockLoadsLikeTargetBlocks) {
  const struct {
    const char* what;
    std::string targets;  // target blocks inside the collection block
    std::vector<String> names;
  } cases[] = {
      {"no start target", "    target\r\n    begin\r\n      name = Build\r\n    end\r\n", {u"Default", u"Build"}},
      {"its own start target",
       "    target\r\n    begin\r\n      name = Build\r\n    end\r\n"
       "    target\r\n    begin\r\n      name = Default\r\n      targetid = {FE2F45C8-B02B-45F3-A5D8-E23409FFCBDC}\r\n"
       "    end\r\n",
       {u"Default", u"Build"}},
  };
  const String source = Path("source.qlp8"), saved = Path("saved.qlp8"), again = Path("again.qlp8");
  for (const auto& c : cases) {
    WriteBytes(source, "project\r\nbegin\r\n  name = P\r\n  targets\r\n  begin\r\n" + c.targets + "  end\r\nend");
    auto loaded =
        std::dynamic_pointer_cast<TQLProject>(TDSLProjectReader(cCurrentProjectFileVersion).LoadFromFile(source));
    ASSERT_NE(loaded, nullptr) << c.what;
    ITargetCollectionPtr targets = loaded->GetActionLists();
    ASSERT_EQ(targets->GetCount(), static_cast<int>(c.names.size())) << c.what;
    for (int i = 0; i < targets->GetCount(); ++i)
      EXPECT_EQ(targets->GetListByIndex(i)->GetListName(), c.names[i]) << c.what;
    ASSERT_NE(targets->GetStartActionList(), nullptr) << c.what;
    if (c.targets.find("targetid") != std::string::npos) {
      EXPECT_EQ(targets->GetStartActionList()->GetTargetID(), u"{FE2F45C8-B02B-45F3-A5D8-E23409FFCBDC}") << c.what;
    }
    ASSERT_TRUE(TDSLProjectWriter().WriteToFile(loaded, saved, TEncoding::UTF8()));
    TProjectPtr reloaded = TDSLProjectReader(cCurrentProjectFileVersion).LoadFromFile(saved);
    ASSERT_TRUE(TDSLProjectWriter().WriteToFile(reloaded, again, TEncoding::UTF8()));
    EXPECT_EQ(ReadBytes(again), ReadBytes(saved)) << c.what;
  }
}

// Blocks the stand-in actions do not use, of known type (argument values) or not (a block under a
// target that no class is registered for), are written back when the project is saved.
TEST_F(ProjectRoundTripTest, BlocksTheStandInsDoNotUseAreKept) {
  RegisterTargetParamValueTypes();
  const std::string text =
      "project\r\nbegin\r\n  name = P\r\n  projectid = {19E95F2A-69E7-47A8-8143-DF4AA2AE3E9D}\r\n"
      "  target\r\n  begin\r\n    name = Default\r\n    targetid = {FE2F45C8-B02B-45F3-A5D8-E23409FFCBDC}\r\n"
      "    rootaction\r\n    begin\r\n      action.target.execute\r\n      begin\r\n"
      "        description = \"Run it\"\r\n        id = {2D3B573F-2A77-4538-A6C7-725E78BA6A4D}\r\n"
      "        target.argvalues\r\n        begin\r\n          target.argvalue\r\n          begin\r\n"
      "            value = 5\r\n            variablename = N\r\n          end\r\n        end\r\n"
      "      end\r\n    end\r\n"
      "    target.parameters\r\n    begin\r\n      something = 1\r\n    end\r\n"
      "  end\r\nend\r\n";
  const String source = Path("source.qlp8"), saved = Path("saved.qlp8");
  {
    std::ofstream out(ToUtf8(source), std::ios::binary);
    out << text;
  }
  TDSLProjectReader reader(cCurrentProjectFileVersion);
  TProjectPtr loaded = reader.LoadFromFile(source);
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(loaded, saved, TEncoding::UTF8()));
  const std::string bytes = ReadBytes(saved);
  EXPECT_NE(bytes.find("target.argvalues"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("variablename = N"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("target.parameters"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("something = 1"), std::string::npos) << bytes;
}

// Blocks of unknown type inside the "targets" and "variables" blocks, which the project reads but
// writes flat: the project loads, says so in its load warnings, and the blocks are written with
// the project's own, the same each time it is saved.
TEST_F(ProjectRoundTripTest, UnknownBlocksInFlatWrittenBlocksAreKept) {
  const std::string futureTarget =
      "future.target\r\nbegin\r\n  colour = \"dark red\"\r\n  notes >\r\n  beginscript\r\n    a\r\n      b\r\n"
      "  endscript\r\n  inner\r\n  begin\r\n    x = 1\r\n  end\r\nend\r\n";
  const std::string futureVariable = "future.variable\r\nbegin\r\n  y = 2\r\nend\r\n";
  const auto indent = [](const std::string& block, const std::string& by) {
    std::string out;
    for (size_t at = 0; at < block.size();) {
      const size_t end = block.find("\r\n", at) + 2;
      out += by + block.substr(at, end - at);
      at = end;
    }
    return out;
  };
  const std::string text =
      "project\r\nbegin\r\n  name = P\r\n  projectid = {19E95F2A-69E7-47A8-8143-DF4AA2AE3E9D}\r\n"
      "  targets\r\n  begin\r\n    target\r\n    begin\r\n      name = Default\r\n"
      "      targetid = {FE2F45C8-B02B-45F3-A5D8-E23409FFCBDC}\r\n    end\r\n" +
      indent(futureTarget, "    ") + "  end\r\n  variables\r\n  begin\r\n" + indent(futureVariable, "    ") +
      "    variable\r\n    begin\r\n      name = V\r\n    end\r\n  end\r\nend\r\n";
  const String source = Path("source.qlp8"), first = Path("first.qlp8"), second = Path("second.qlp8");
  WriteBytes(source, text);
  TDSLProjectReader reader(cCurrentProjectFileVersion);
  TProjectPtr loaded = reader.LoadFromFile(source);
  auto project = std::dynamic_pointer_cast<IQLProject>(loaded);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->GetActionLists()->GetCount(), 1);
  EXPECT_NE(project->GetVariables()->GetVariable(u"V"), nullptr);
  const std::vector<String> expected = {
      u"[20],[7] Unknown object type \"inner\": the block is kept as it is",
      u"[12],[5] Unknown object type \"future.target\": the block is kept as it is",
      u"[28],[5] Unknown object type \"future.variable\": the block is kept as it is"};
  EXPECT_EQ(WordedWarnings(reader.GetLoadWarnings()), expected);

  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(loaded, first, TEncoding::UTF8()));
  const std::string bytes1 = ReadBytes(first);
  EXPECT_NE(bytes1.find(indent(futureTarget, "  ") + indent(futureVariable, "  ") + "end"), std::string::npos)
      << bytes1;
  TDSLProjectReader again(cCurrentProjectFileVersion);
  TProjectPtr reloaded = again.LoadFromFile(first);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(again.GetLoadWarnings().size(), 3u);
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(reloaded, second, TEncoding::UTF8()));
  EXPECT_EQ(ReadBytes(second), bytes1);
}

}  // namespace
}  // namespace ql
