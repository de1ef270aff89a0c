/*
 * Exercises the project-object list, the project service and the design service, both through
 * their C++ methods and through script dispatch. TTestObject supplies the named objects, and
 * TTestProject ties a list to a service and optionally to a root project, so that the fallback
 * from an included project to its root can be checked. The two threaded tests hold an object's
 * lock on the main thread while a second thread asks for it, then check that the lock object lasts
 * until the final release. The last test installs the process-wide design service and clears it
 * again.
 */
#include "core/variables/ProjectObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ql {
namespace {

class TTestObject : public IProjectObject {
 public:
  TTestObject(String name, String category) : name_(std::move(name)), category_(std::move(category)) {}
  String Get_Category() const override { return category_; }
  String Get_Name() const override { return name_; }
  void Set_Name(const String& value) override { name_ = value; }
  void Reset() override { ++resets; }
  // Public so that a test can check how often the list called Reset.
  int resets = 0;

 private:
  String name_, category_;
};

std::shared_ptr<TTestObject> Obj(const String& name, const String& category = u"PropertySetObject") {
  return std::make_shared<TTestObject>(name, category);
}

// A project with its list and service; an included one names its root.
class TTestProject : public IQLProjectObjectHost, public std::enable_shared_from_this<TTestProject> {
 public:
  static std::shared_ptr<TTestProject> New(const std::shared_ptr<TTestProject>& root = nullptr) {
    auto p = std::make_shared<TTestProject>();
    p->list = std::make_shared<TQLProjectObjectList>();
    // A null `root` becomes an empty weak pointer, so the service looks no further than its own
    // list. A given root is held weakly, so the test must keep it alive.
    p->service = std::make_shared<TQLProjectObjectServiceImpl>(p->list, root);
    return p;
  }
  std::shared_ptr<TQLProjectObjectList> GetProjectObjectList() override { return list; }
  std::shared_ptr<IProjectObjectService> GetProjectObjectService() override { return service; }
  std::shared_ptr<TQLProjectObjectList> list;
  std::shared_ptr<TQLProjectObjectServiceImpl> service;
};

TEST(ProjectObjects, KeysIgnoreCaseAndEmptyNamesAreNoDuplicates) {
  TQLProjectObjectList list;
  auto first = Obj(u"Version");
  list.AddObject(first);
  list.AddObject(Obj(u"VERSION"));
  list.AddObject(Obj(u"version", u"FileSet"));  // another category is another key
  list.AddObject(nullptr);
  // Of four adds two count: VERSION repeats the first key, and null is ignored.
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetObjectByName(u"vErSiOn", u"propertysetobject"), first);
  EXPECT_TRUE(list.IsDuplicateObject(u"VERSION", u"PropertySetObject"));

  list.AddObject(Obj(u""));
  EXPECT_FALSE(list.IsDuplicateObject(u"", u"PropertySetObject"));

  list.DeleteObject(u"version", u"PROPERTYSETOBJECT");
  EXPECT_EQ(list.GetObjectByName(u"Version", u"PropertySetObject"), nullptr);
  // The FileSet entry was at index 1 and moves to 0 once the entry before it is deleted.
  EXPECT_EQ(list.GetIndexOfObject(u"version", u"FileSet"), 0);
}

TEST(ProjectObjects, FindObjectByNameIgnoresCategoryAndScriptsReachTheList) {
  auto list = std::make_shared<TQLProjectObjectList>();
  auto fileSet = Obj(u"Shared", u"FileSet");
  list->AddObject(fileSet);
  list->AddObject(Obj(u"Shared"));
  // Both entries are called Shared; the FileSet one was added first and wins.
  EXPECT_EQ(list->FindObjectByName(u"shared"), fileSet);
  EXPECT_EQ(list->FindObjectByName(u"none"), nullptr);
  EXPECT_THROW(list->ProjectObjects(2), EListError);

  IDispatch& d = *list;
  EXPECT_EQ(DispatchGet(d, u"count").AsInteger(), 2);
  EXPECT_EQ(DispatchGet(d, u"Get_Count").AsInteger(), 2);
  std::vector<DISPID> ids;
  ASSERT_EQ(d.GetIDsOfNames({u"FindObjectByName", u"ProjectObjects"}, ids), S_OK);
  EXPECT_EQ(ids, (std::vector<DISPID>{201, 202}));
  // The list's EListError for index 9 reaches the dispatch caller as EOleException.
  EXPECT_THROW(DispatchGet(d, u"ProjectObjects", {Variant(9)}), EOleException);

  auto counted = Obj(u"Counted");
  list->AddObject(counted);
  list->ResetObjects();
  EXPECT_EQ(counted->resets, 1);
}

TEST(ProjectObjects, IncludedProjectSeesTheRootsObjects) {
  auto root = TTestProject::New();
  auto included = TTestProject::New(root);
  auto rootOnly = Obj(u"RootSet");
  root->service->RegisterObject(rootOnly);
  EXPECT_EQ(included->service->GetRegisteredObject(u"rootset", u"PropertySetObject"), rootOnly);
  EXPECT_FALSE(included->service->IsDuplicateObject(u"RootSet", u"PropertySetObject"));  // own list only

  // Acquired through the root; released through the included service.
  EXPECT_EQ(included->service->AquireProjectObject(u"RootSet", u"PropertySetObject"), rootOnly);
  // The lock belongs to the root's entry, since the included list has none for this object.
  EXPECT_TRUE(root->list->HasLockObject(rootOnly));
  included->service->ReleaseObject(rootOnly);
  EXPECT_FALSE(root->list->HasLockObject(rootOnly));

  included->service->UnRegisterObject(rootOnly);  // not in the included list: nothing happens
  EXPECT_EQ(root->list->GetCount(), 1);
  EXPECT_EQ(included->service->AquireProjectObject(u"Missing", u"PropertySetObject"), nullptr);
}

TEST(ProjectObjects, SecondAcquirerWaitsForTheFirstRelease) {
  TQLProjectObjectList list;
  auto object = Obj(u"Locked");
  list.AddObject(object);
  ASSERT_EQ(list.AquireObject(u"locked", u"PropertySetObject"), object);

  std::atomic<bool> acquired{false};
  std::thread second([&] {
    IProjectObjectPtr got = list.AquireObject(u"Locked", u"PropertySetObject");
    acquired = true;
    list.ReleaseObject(got);
  });
  // The waiter is counted before it waits, so the lock object stays while it waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Holds however slowly the second thread starts, because the main thread has not released yet.
  EXPECT_FALSE(acquired);
  EXPECT_TRUE(list.HasLockObject(object));
  list.ReleaseObject(object);
  second.join();
  EXPECT_TRUE(acquired);
  EXPECT_FALSE(list.HasLockObject(object));  // gone after the last release
}

TEST(ProjectObjects, RemovingALockedObjectKeepsItsLockUntilReleased) {
  TQLProjectObjectList list;
  auto object = Obj(u"Busy");
  list.AddObject(object);
  list.AquireObject(u"Busy", u"PropertySetObject");
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    list.AquireObject(u"Busy", u"PropertySetObject");
    acquired = true;
    list.ReleaseObject(object);
  });
  // The waiter must be counted before Clear runs; afterwards AquireObject would find no entry and
  // return without waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  // With holder and waiter counted, the entry was retired at count 2, and its lock is still found
  // there.
  EXPECT_TRUE(list.HasLockObject(object));
  // Leaves count 1 and lets the waiter in; the waiter's release brings it to 0, which erases the
  // retired entry.
  list.ReleaseObject(object);
  waiter.join();
  EXPECT_TRUE(acquired);
  EXPECT_FALSE(list.HasLockObject(object));
}

TEST(ProjectObjects, ServiceByNameAndDesignService) {
  auto project = TTestProject::New();
  auto set = Obj(u"Numbers");
  project->service->RegisterObject(set);
  project->service->RegisterObject(Obj(u"Files", u"FileSet"));
  IDispatch& d = *project->service;
  EXPECT_TRUE(DispatchCall(d, u"isduplicateobject", {Variant(u"NUMBERS"), Variant(u"PropertySetObject")}).AsBoolean());
  // An argument that is no project object is not handled.
  EXPECT_THROW(DispatchCall(d, u"RegisterObject", {Variant(5)}), EOleSysError);

  auto design = std::make_shared<TQLProjectObjectDesignServiceImpl>();
  try {
    // No project is set yet, so this must throw; the catch also pins the exact message.
    design->GetObjectList(u"PropertySetObject");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"FProject is nil in TQLProjectObjectDesignServiceImpl.GetObjectList");
  }
  design->SetProject(project);
  std::shared_ptr<IProjectObjectList> sets = design->GetObjectList(u"propertysetobject");
  // Of the two registered objects, just Numbers has the requested category.
  ASSERT_EQ(sets->Get_Count(), 1);
  EXPECT_EQ(sets->ProjectObjects(0), set);
  EXPECT_EQ(design->GetRegisteredObject(u"Files", u"FileSet")->Get_Name(), u"Files");

  // Assumes that nothing in this process installed a service earlier.
  EXPECT_EQ(QLProjectObjectDesignServices(), nullptr);
  SetQLProjectObjectDesignServices(design);
  EXPECT_EQ(QLProjectObjectDesignServices(), design);
  // Clears the global so that this service does not reach later tests.
  SetQLProjectObjectDesignServices(nullptr);
}

}  // namespace
}  // namespace ql
