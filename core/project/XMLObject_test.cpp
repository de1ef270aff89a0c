// XML document objects: stored by name, listed by type through the design-time service (as file
// sets are), and their class registry.
#include "core/project/XMLObject.h"
#include "core/variables/ProjectObjects.h"

#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "core/project/SerializationXML.h"
#include "core/variables/filesets/Interfaces.h"
#include "core/variables/filesets/Objects.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

// Checks how XML document objects are saved, listed and registered. The fixture registers the base
// class before each test, on top of the temporary directory set-up. The tests then write and copy
// an object, query the design-time service over a project that also holds a file set, and look
// classes up by type name.
class XMLObjectTest : public projtest::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    RegisterXMLObjectTypes();
  }
};

TEST_F(XMLObjectTest, StoredByNameAlone) {
  auto config = std::make_shared<TQLXMLObject>();
  config->SetName(u"Config");
  config->SetSourceFile(u"/tmp/c.xml");
  // The document and the source path are filled so that their absence from the text and the copy
  // proves something.
  config->SetXMLObject(TXMLDocument::Parse(u"<a/>"));
  TXMLWriter writer;
  ASSERT_TRUE(writer.WriteRootObject(config));
  const String text = writer.SaveAsXMLString();
  EXPECT_NE(text.find(u"<quillon><xmldoc><name>Config</name></xmldoc></quillon>"), String::npos) << ToUtf8(text);
  ISerializablePtr copy;
  CopyXMLObject(config, nullptr, copy);
  auto object = std::dynamic_pointer_cast<IQLXMLObject>(copy);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Get_Name(), u"Config");
  EXPECT_EQ(object->GetXMLObject(), nullptr);
  EXPECT_EQ(object->GetSourceFile(), u"");
}

TEST_F(XMLObjectTest, DesignServiceListsByTypeAndFileSetsToo) {
  auto project = TQLProject::Create();
  auto config = std::make_shared<TQLXMLObject>();
  config->SetName(u"Config");
  auto files = std::make_shared<TQLFileSetObject>();
  files->Set_Name(u"Sources");
  project->GetProjectObjectService()->RegisterObject(config);
  project->GetProjectObjectService()->RegisterObject(files);

  EXPECT_EQ(TXMLObjectDesignService::GetXMLObjectList(u"")->GetCount(), 0);  // no design service
  auto design = std::make_shared<TQLProjectObjectDesignServiceImpl>();
  design->SetProject(project);
  SetQLProjectObjectDesignServices(design);
  // Two objects are registered, yet the empty text counts 1: the file set is left out. The quoted
  // "base xml" matches nothing, and in the last case the unknown "x" does not stop "basexmlobject"
  // from matching in lower case.
  const struct {
    const Char* types;
    int count;
  } cases[] = {{u"BaseXMLObject", 1}, {u"Other, \"base xml\"", 0}, {u"", 1}, {u"x,basexmlobject", 1}};
  for (const auto& c : cases) {
    auto list = TXMLObjectDesignService::GetXMLObjectList(c.types);
    EXPECT_EQ(list->GetCount(), c.count) << ToUtf8(c.types);
  }
  auto list = TXMLObjectDesignService::GetXMLObjectList(u"");
  EXPECT_EQ(list->FindXMLObjectByName(u"config"), config);
  EXPECT_EQ(list->FindXMLObjectByName(u"nothing"), nullptr);
  // Index 1 is one past the only item.
  EXPECT_THROW(list->GetXMLObject(1), EListError);
  IQLFileSetListPtr sets = TCoreFileSets::DesignService()->GetFileSets();
  ASSERT_EQ(sets->GetCount(), 1);
  EXPECT_EQ(sets->GetFileSet(0)->Get_Name(), u"Sources");
  // The design service is global state: cleared here, because this test's first check expects none
  // to be set.
  SetQLProjectObjectDesignServices(nullptr);
}

TEST_F(XMLObjectTest, RegistryKeepsOneEntryPerTypeName) {
  // SetUp has registered this class already, so this second registration must leave the count at
  // 1.
  TXMLObjectTypeRegistry::RegisterXMLObjectClass(TQLXMLObject::StaticClassInfo());
  TXMLObjectClassList list;
  TXMLObjectTypeRegistry::GetClassList(list);
  int base = 0;
  for (const auto& [name, cls] : list) base += name == u"BaseXMLObject";
  EXPECT_EQ(base, 1);
  EXPECT_EQ(TXMLObjectTypeRegistry::GetClass(u"basexmlobject"), &TQLXMLObject::StaticClassInfo());
  EXPECT_EQ(TSerializationRegistry::FindClass(u"xmldoc"), &TQLXMLObject::StaticClassInfo());
}

}  // namespace
}  // namespace ql
