/*
 * Exercises the file-set service, its wrappers and the related lists mostly as a script would,
 * resolving members by name through dispatch calls. Lookups run against in-memory file sets from
 * two lambdas, with a fake project-object service recording acquire and release calls. The output
 * test instead scans real files in a temporary folder. The remaining tests cover code completion,
 * script constants, method registration and how lists find their items. Tests that need registered
 * types call RegisterAll first.
 */
#include "core/variables/filesets/Service.h"

#include <gtest/gtest.h>

#include "core/appservices/scripting/ScriptingService.h"
#include "core/variables/filesets/FileSetTestSupport.h"
#include "platform/com/Dispatch.h"

namespace ql {
namespace fstest {

namespace {

// Sets nothing but the name, which is enough for lookups; a test that needs files adds a folder
// and patterns itself.
std::shared_ptr<TQLFileSetObject> NewSet(const String& name) {
  auto fs = std::make_shared<TQLFileSetObject>();
  fs->Set_Name(name);
  return fs;
}

// Answers with a wrapper of a newly made file set, so tests can check the recorded calls but not
// the identity of the returned object.
class TFakeObjectService : public IFileSetProjectObjectService {
 public:
  std::vector<String> Acquired;
  int Released = 0;
  std::shared_ptr<IDispatch> AcquireProjectObject(const String& name, const String& category) override {
    // Recorded as category:name, so one string comparison checks both arguments.
    Acquired.push_back(category + u":" + name);
    return std::make_shared<TQLFileSetWrapperImpl>(NewSet(name));
  }
  void ReleaseProjectObject(const std::shared_ptr<IDispatch>&) override { ++Released; }
};

}  // namespace

TEST(FileSetService, LookupsListsAndWrappers) {
  RegisterAll();
  std::vector<IQLFileSetPtr> own = {NewSet(u"FS1"), NewSet(u"Two"), NewSet(u"Three")};
  std::vector<IQLFileSetPtr> root = {NewSet(u"RootSet")};
  auto objects = std::make_shared<TFakeObjectService>();
  // The lambdas capture by reference and run again on each lookup, so both vectors must outlive
  // the service's use. The service keeps only a weak pointer to the fake.
  auto service = std::make_shared<TQLFileSetServiceImpl>([&] { return own; }, [&] { return root; }, objects);

  Variant list = DispatchCall(*service, u"GetFileSetList");
  EXPECT_EQ(DispatchGet(*list.AsDispatch(), u"Count").AsInteger(), 3);  // without the root's sets
  Variant first = DispatchCall(*list.AsDispatch(), u"FileSets", {Variant(0)});
  EXPECT_EQ(DispatchGet(*first.AsDispatch(), u"name").AsString(), u"FS1");
  // Three items have indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_TRUE(DispatchCall(*list.AsDispatch(), u"FileSets", {Variant(3)}).IsEmpty());
  EXPECT_EQ(
      DispatchGet(*DispatchCall(*list.AsDispatch(), u"FindFileSetByName", {Variant(u"two")}).AsDispatch(), u"Name")
          .AsString(),
      u"Two");

  EXPECT_EQ(
      DispatchGet(*DispatchCall(*service, u"GetFileSetByName", {Variant(u"fs1")}).AsDispatch(), u"Name").AsString(),
      u"FS1");
  EXPECT_FALSE(DispatchCall(*service, u"GetFileSetByName", {Variant(u"RootSet")}).IsEmpty());
  // The own sets take 0 to 2, which puts the single root set at 3; the lower-case spelling also
  // checks that case is ignored.
  EXPECT_EQ(DispatchCall(*service, u"GetFileSetIndex", {Variant(u"rootset")}).AsInteger(), 3);
  EXPECT_EQ(DispatchCall(*service, u"GetFileSetIndex", {Variant(u"none")}).AsInteger(), -1);
  EXPECT_TRUE(DispatchCall(*service, u"GetFileSetByIndex", {Variant(4)}).IsEmpty());
  std::vector<DISPID> ids;
  EXPECT_EQ(service->GetIDsOfNames({u"Bogus"}, ids), DISP_E_UNKNOWNNAME);

  // Exclusive use goes through the project-object service while it lives.
  EXPECT_NE(service->AquireFileSetByName(u"two"), nullptr);
  // The lookup used "two", but the file set's own spelling "Two" is what gets passed on.
  EXPECT_EQ(objects->Acquired, (std::vector<String>{u"FileSetObject:Two"}));
  // Null is forwarded unchanged, and the fake counts calls without looking at the argument.
  service->ReleaseFileSet(nullptr);
  EXPECT_EQ(objects->Released, 1);
  // Drops the only owning pointer, so the service's weak pointer expires and the next acquire
  // takes the fallback.
  objects.reset();
  EXPECT_NE(service->AquireFileSetByIndex(0), nullptr);  // service gone: the plain wrapper
}

TEST(FileSetService, WrapperReadsAndWritesOutputTypes) {
  RegisterAll();
  TTempTree tree;
  tree.File("a.txt", 5);
  tree.File("b.txt", 7);
  auto fs = NewSet(u"S");
  fs->SetBaseDirectory(tree.URoot());
  AddPattern(fs->GetPatternList(), u"*.txt", false);
  fs->RefreshFileSet(nullptr);
  auto w = std::make_shared<TQLFileSetWrapperImpl>(fs);
  const String a = tree.URoot() + u"/a.txt", b = tree.URoot() + u"/b.txt";
  // Double quotes and commas are the defaults, as nothing has set the output types yet.
  EXPECT_EQ(DispatchCall(*w, u"GetFileList").AsString(), u"\"" + a + u"\",\"" + b + u"\"");
  // Type 2 is fsqtNone, so the next list has bare paths.
  DispatchPut(*w, u"OutputQuoteType", Variant(2));
  EXPECT_EQ(DispatchCall(*w, u"GetFileList").AsString(), a + u"," + b);
  EXPECT_EQ(DispatchGet(*w, u"OutputQuoteType").AsInteger(), 2);
  EXPECT_EQ(DispatchCall(*w, u"GetFileListEx", {Variant(1), Variant(7)}).AsString(), u"'" + a + u"';'" + b + u"'");
  // The two files hold 5 and 7 bytes.
  EXPECT_EQ(DispatchGet(*w, u"GetTotalSize").AsInt64(), 12);
  EXPECT_EQ(DispatchGet(*w, u"Count").AsInteger(), 2);
  // An index past the end gives an empty string, not an exception.
  EXPECT_EQ(DispatchGet(*w, u"FileName", {Variant(5)}).AsString(), u"");
  EXPECT_FALSE(DispatchGet(*w, u"IsEmpty").AsBoolean());
  EXPECT_THROW(DispatchCall(*w, u"FileName"), Exception);  // wrong argument count
}

TEST(FileSetService, CompletionRulesConstantsAndDesignList) {
  EXPECT_FALSE(TFileSetCodeCompletion::ShowInCodeCompletion(u"patternlist"));
  EXPECT_FALSE(TFileSetCodeCompletion::ShowInCodeCompletion(u"BaseDirectory"));
  EXPECT_TRUE(TFileSetCodeCompletion::ShowInCodeCompletion(u"Count"));
  EXPECT_TRUE(TFileSetCodeCompletion::IsFileSetClass(TQLFileSetObject::StaticClassInfo()));
  EXPECT_FALSE(TFileSetCodeCompletion::IsFileSetClass(TQLFileSetPattern::StaticClassInfo()));
  // Each matching constant with the expected value adds 1, so 2 means both were found; a missing
  // name or a wrong value leaves the sum short.
  int found = 0;
  for (const auto& c : FileSetScriptConstants()) {
    if (String(c.Name) == u"fsqtNone") found += c.Value == 2;
    if (String(c.Name) == u"fsuGBs") found += c.Value == 3;
  }
  EXPECT_EQ(found, 2);
  RegisterAll();
  EXPECT_EQ(TCoreFileSets::DesignService()->GetFileSets()->GetCount(), 0);

  TQLFileSetList list;
  list.Add(NewSet(u"FS1"));
  EXPECT_EQ(list.GetFileSetByName(u"fs1")->Get_Name(), u"FS1");
  EXPECT_EQ(list.GetFileSetByName(u"x"), nullptr);
  EXPECT_EQ(list.GetFileSet(1), nullptr);
}

}  // namespace fstest
}  // namespace ql

namespace ql {
namespace fstest {

TEST(FileSetService, ScriptRegistrationAndListMethodsByAutomationObject) {
  RegisterAll();
  RegisterScriptFunctions();
  auto service = std::dynamic_pointer_cast<TCoreScriptingService>(CoreScriptingService());
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->FindMethod(TQLFileSetObject::StaticClassInfo(), u"GetFile"), u"File");
  EXPECT_EQ(service->FindMethod(TQLFileSetFilterList::StaticClassInfo(), u"AddFilter"), u"AddFilter");
  Variant v;
  ASSERT_TRUE(service->FindConstant(u"spSemiColon", v));
  EXPECT_EQ(v.AsInteger(), 7);

  auto list = std::make_shared<TQLFileSetPatternList>();
  Variant first = list->AddPattern();
  Variant second = list->AddPattern();
  ASSERT_EQ(first.VarType(), varDispatch);
  // Both patterns are newly added and unchanged, so getting 1 and not 0 shows that the search goes
  // by object, not by content.
  EXPECT_EQ(list->IndexOf(second), 1);
  EXPECT_EQ(list->IndexOf(list->GetPattern(0)), 0);
  // A pattern that belongs to another list is not found, even though it was made the same way.
  EXPECT_EQ(list->IndexOf(std::make_shared<TQLFileSetPatternList>()->AddPattern()), -1);
  EXPECT_TRUE(list->GetPattern(2).IsEmpty());
  // Written through automation and read back through the typed getter, which proves that both
  // reach the same pattern.
  DispatchPut(*first.AsDispatch(), u"Item", Variant(u"*.pas"));
  EXPECT_EQ(list->GetFileSetPattern(0)->GetItem(), u"*.pas");

  auto filters = std::make_shared<TQLFileSetFilterList>();
  Variant size = filters->AddFilter(u"Size");
  EXPECT_EQ(filters->IndexOf(size), 0);
  // An object of another kind, here a pattern, gives -1 and does not raise.
  EXPECT_EQ(filters->IndexOf(first), -1);
}

}  // namespace fstest
}  // namespace ql
