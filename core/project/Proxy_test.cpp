// The project proxy: own project objects hide the real project's of the same name and category;
// everything else is the real project's.
#include "core/project/Proxy.h"

#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "core/variables/filesets/Objects.h"

namespace ql {
namespace {

class ProjectProxyTest : public projtest::TTempDirTest {};

std::shared_ptr<TQLFileSetObject> FileSet(const String& name) {
  auto fs = std::make_shared<TQLFileSetObject>();
  fs->Set_Name(name);
  return fs;
}

TEST_F(ProjectProxyTest, OwnObjectsHideTheRealProjectsOfTheSameKind) {
  auto project = TQLProject::Create();
  auto a = FileSet(u"A"), b = FileSet(u"B");
  project->GetProjectObjectService()->RegisterObject(a);
  project->GetProjectObjectService()->RegisterObject(b);
  auto proxy = TProjectProxy::CreateProxy(project);
  EXPECT_EQ(proxy->RootProject(), project);

  EXPECT_EQ(proxy->GetFileSetByName(u"a"), a);
  EXPECT_EQ(proxy->GetFileSetIndex(u"B"), 1);
  EXPECT_EQ(proxy->GetFileSetList()->GetCount(), 2);
  // Past the merged list: the real project's file sets.
  EXPECT_EQ(proxy->GetFileSetByIndex(2), a);

  auto ownA = FileSet(u"A");
  proxy->GetProjectObjectService()->RegisterObject(ownA);
  EXPECT_EQ(proxy->GetFileSetByName(u"A"), ownA);
  EXPECT_EQ(project->GetFileSetByName(u"A"), a);
  auto merged = proxy->GetProjectObjectList();
  ASSERT_EQ(merged->GetCount(), 2);
  EXPECT_EQ(merged->GetObject(0), ownA);
  EXPECT_EQ(merged->GetObject(1), b);
  EXPECT_EQ(project->GetProjectObjectList()->GetCount(), 2);

  project->SetModified(false);
  proxy->SetModified(true);
  EXPECT_TRUE(project->GetModified());
  EXPECT_EQ(proxy->GetActionLists(), project->GetActionLists());
  const long before = proxy->GetMyRefCount();
  auto extra = proxy;
  EXPECT_EQ(proxy->GetMyRefCount(), before + 1);
}

}  // namespace
}  // namespace ql
