#include "core/variables/propertysets/Registry.h"
#include "core/variables/ProjectObjects.h"

#include <gtest/gtest.h>

#include <map>

#include "core/appservices/ioc/IoC.h"
#include "core/variables/propertysets/Custom.h"
#include "core/variables/propertysets/List.h"
#include "core/variables/propertysets/Service.h"
#include "core/customactions/Types.h"
#include "core/variables/propertysets/UserDef.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

// A user-defined type with four properties, as a package declares it.
std::shared_ptr<TQLUserPropertySetDef> SetDef(const String& name) {
  using T = TQLUserActionPropertyType;
  auto def = std::make_shared<TQLUserPropertySetDef>();
  def->SetTypeName(name);
  // The names are deliberately not in alphabetical order, so a list that came back sorted would
  // fail the order checks. Ratio has an empty default to show what a double reads as without one.
  const struct {
    const char16_t* name;
    T type;
    const char16_t* value;
  } props[] = {{u"Zeta", T::ptString, u"z"}, {u"Count", T::ptInteger, u"5"}, {u"Enabled", T::ptBoolean, u"True"},
               {u"Ratio", T::ptDouble, u""}};
  for (const auto& p : props) {
    auto prop = std::make_shared<TQLUserActionPropertyDef>();
    prop->SetName(p.name);
    prop->SetPropertyType(p.type);
    prop->SetDefaultValue(p.value);
    def->AddPropertyDef(prop);
  }
  return def;
}

// Keeps each written property with its type and text in call order, so a test can check the stored
// form and then replay it into a second object.
class TRecordingWriter : public ICustomPropertyWriter {
 public:
  void WriteProperty(const String& name, TCustomPropType type, const String& value) override {
    written.push_back({name, type, value});
  }
  struct Entry {
    String name;
    TCustomPropType type;
    String value;
  };
  std::vector<Entry> written;
};

// Shared setup for the tests: the container registrations come first, then the built-in types are
// added to the registry they made available.
class PropertySetRegistry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    PropertySetsRegistry::RegisterTypes();
    PropertySetsDesign::RegisterTypes();
    PropertySetsRegistry::RegisterPropertySetTypes();
  }
  // Initialized for each test object, which GoogleTest constructs after SetUpTestSuite, so the
  // registrations are already in place.
  std::shared_ptr<IQLPropertySetTypeRegistry> registry = TPropertySetServices::TypeRegistry();
};

TEST_F(PropertySetRegistry, BuiltInTypesFirstRegistrationWinsAndNamesIgnoreCase) {
  PropertySetsRegistry::RegisterPropertySetTypes();  // again: nothing changes
  registry->RegisterPropertySetClass(TQLDotNetVersionInfoPropertySetObject::StaticClassInfo());
  TStringList names;
  registry->GetTypeNames(names);
  // At least four, not exactly four: user types registered by other tests may follow the built-in
  // ones in the shared registry.
  ASSERT_GE(names.Count(), 4);
  EXPECT_EQ(names[0], u"Win32 Version Numbers");
  EXPECT_EQ(names[1], u"Win32 Version Info");
  EXPECT_EQ(names[2], u".Net Assembly Numbers");
  EXPECT_EQ(names[3], u".Net Assembly Info");
  EXPECT_EQ(names.IndexOf(u".Net Assembly Info"), 3);

  // The lower-case request finds the type, while TypeName still answers in the registered
  // spelling.
  IPropertySetPtr set = registry->CreatePropertySet(u"win32 version numbers");
  EXPECT_NE(std::dynamic_pointer_cast<TQLWin32VersionNumberPropertySetObject>(set), nullptr);
  EXPECT_EQ(set->TypeName(), u"Win32 Version Numbers");
  try {
    // The call must throw; FAIL is reached only if it returns. The message repeats the requested
    // name as it was given.
    registry->CreatePropertySet(u"No Such Type");
    FAIL();
  } catch (const EPropertySetException& e) {
    EXPECT_EQ(e.Message(), u"Invalid property set type : No Such Type");
  }
  // The serialization registry uses identifiers of its own, separate from the display names used
  // by the type registry.
  EXPECT_EQ(TSerializationRegistry::FindClass(u"propertyset.win32.info"),
            &TQLWin32VersionInfoPropertySet::StaticClassInfo());
  // Each name is quoted because it contains blanks; this is the comma text that FilterPropertySets
  // splits again.
  EXPECT_EQ(GetWin32PropertySetsStrs(), u"\"Win32 Version Numbers\",\"Win32 Version Info\"");
}

TEST_F(PropertySetRegistry, UserTypeRoundTripsThroughItsStore) {
  auto def = SetDef(u"My Build.Info");
  registry->RegisterUserPropertySet(def);
  registry->RegisterUserPropertySet(SetDef(u"MY BUILD.INFO"));  // ignored
  // Compares pointers, which proves that the first definition was kept and the second, differing
  // only in case, was dropped.
  EXPECT_EQ(registry->GetPropertySetDef(u"my build.info"), def);
  // "My Build.Info" in lower case, without its blank and dot, becomes "mybuildinfo" behind the
  // "propertyset." prefix.
  EXPECT_EQ(TSerializationRegistry::FindClass(u"propertyset.mybuildinfo"),
            &TQLCustomPropertySetObject::StaticClassInfo());

  IPropertySetPtr set = registry->CreatePropertySet(u"My Build.Info");
  set->Set_Name(u"Info");
  EXPECT_EQ(set->GetPropertyList(), u"Zeta,Count,Enabled,Ratio");  // definition order
  EXPECT_EQ(set->GetPropertyAsString(u"count", true), u"5");
  // The empty default of a double reads as "0", not as empty text.
  EXPECT_EQ(set->GetPropertyAsString(u"Ratio", true), u"0");
  auto custom = std::dynamic_pointer_cast<TQLCustomPropertySetObject>(set);
  EXPECT_EQ(custom->GetSerializeAs(), u"propertyset.mybuildinfo");
  EXPECT_EQ(custom->TypeID(), u"propertyset.mybuildinfo");
  try {
    // With true a missing property throws and the message names both the property and the set;
    // with false, further down, the same request gives empty text.
    set->GetPropertyAsString(u"Missing", true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Property :Missing not found on PropertySet : Info");
  }
  EXPECT_EQ(set->GetPropertyAsString(u"Missing", false), u"");
  String typeName;
  // The type name is filled in even when the value is refused, so a caller can say what was
  // expected. Empty text counts as acceptable for a boolean.
  EXPECT_FALSE(set->CanAcceptValue(u"Count", u"x", typeName));
  EXPECT_EQ(typeName, u"Integer");
  EXPECT_TRUE(set->CanAcceptValue(u"Enabled", u"", typeName));
  EXPECT_EQ(typeName, u"Boolean");

  // Every value differs from its default (Count goes from 5 to 12, Enabled from True to False), so
  // a reload that fell back to the defaults would be noticed below.
  set->SetPropertyAsString(u"Zeta", u"written", true);
  set->SetPropertyAsString(u"Count", u"12", true);
  set->SetPropertyAsString(u"Enabled", u"False", true);
  set->SetPropertyAsString(u"Ratio", u"1.5", true);
  TRecordingWriter writer;
  custom->WriteProperties(writer);
  ASSERT_EQ(writer.written.size(), 4u);
  // Entries follow the definition order: 1 is Count, 2 is Enabled and 3 is Ratio.
  EXPECT_EQ(writer.written[1].type, ptInteger);
  EXPECT_EQ(writer.written[2].type, ptString);  // booleans are written as text
  EXPECT_EQ(writer.written[3].type, ptDouble);

  // A reader makes the class from its stored type, sets the type name, then the values.
  auto loaded = std::dynamic_pointer_cast<TQLCustomPropertySetObject>(
      TSerializationRegistry::FindClass(u"propertyset.mybuildinfo")->NewInstance());
  // Setting the type name through the class's property information is how the bare instance learns
  // which user type it is; it was made by NewInstance, without the Setup call that
  // CreatePropertySet makes.
  const TPropInfo* typeProp = loaded->ClassInfo().FindProperty(u"CustomPropertySetTypeName");
  ASSERT_NE(typeProp, nullptr);
  typeProp->SetString(*loaded, custom->GetCustomPropertySetTypeName());
  for (const auto& w : writer.written) loaded->UpdateProperty(w.name, w.value);
  // A stored value with no matching property is dropped without an exception, and the count of 4
  // below shows that it added nothing to the store.
  loaded->UpdateProperty(u"Unknown", u"ignored");
  for (const Char* name : {u"Zeta", u"Count", u"Enabled", u"Ratio"})
    EXPECT_EQ(loaded->GetPropertyAsString(name, true), set->GetPropertyAsString(name, true)) << ToUtf8(name);
  EXPECT_EQ(loaded->GetPropertyStore()->Count(), 4);
}

TEST_F(PropertySetRegistry, CustomScriptObjectByName) {
  registry->RegisterUserPropertySet(SetDef(u"Scripted Type"));
  IPropertySetPtr set = registry->CreatePropertySet(u"Scripted Type");
  auto custom = std::dynamic_pointer_cast<TQLCustomPropertySetObject>(set);
  Variant object = custom->GetDispatchObject();
  IDispatch& d = *object.AsDispatch();
  std::vector<DISPID> ids;
  ASSERT_EQ(d.GetIDsOfNames({u"HASPROPERTY", u"TypeName", u"zeta", u"RATIO"}, ids), S_OK);
  // HasProperty and TypeName have fixed ids, while the user properties are numbered from 10 in
  // definition order: Zeta is first and gets 10, Ratio is fourth and gets 13.
  EXPECT_EQ(ids, (std::vector<DISPID>{0, 4, 10, 13}));
  EXPECT_EQ(DispatchGet(d, u"cOuNt").AsInteger(), 5);
  // The write goes through the script object and is read from the set, so both work on the same
  // values.
  DispatchPut(d, u"count", Variant(8));
  EXPECT_EQ(set->GetPropertyAsString(u"Count", true), u"8");
  EXPECT_TRUE(DispatchCall(d, u"HasProperty", {Variant(u"enabled")}).AsBoolean());
  DispatchCall(d, u"SetPropertyAsString", {Variant(u"Zeta"), Variant(u"v")});
  EXPECT_EQ(DispatchCall(d, u"GetPropertyAsString", {Variant(u"zeta")}).AsString(), u"v");
  EXPECT_EQ(DispatchCall(d, u"GetPropertyList").AsString(), u"Zeta,Count,Enabled,Ratio");
  EXPECT_EQ(DispatchGet(d, u"TypeName").AsString(), u"Scripted Type");
  try {
    DispatchCall(d, u"GetPropertyAsString", {Variant(u"Nope")});
    FAIL();
  } catch (const EOleException& e) {
    // The script path has its own wording, without the set's name, and raises EOleException
    // instead of the exception of a direct call.
    EXPECT_EQ(e.Message(), u"Property :Nope not found");
    EXPECT_EQ(e.Code(), 9999);
  }
  // Asking for the id of an unknown name reports a result code and does not throw.
  EXPECT_EQ(d.GetIDsOfNames({u"Nope"}, ids), DISP_E_UNKNOWNNAME);
}

// A project for the property-set services.
class TProject : public IQLProjectObjectHost {
 public:
  std::shared_ptr<TQLProjectObjectList> list = std::make_shared<TQLProjectObjectList>();
  // Null until a test assigns it, because the service is built over the list above and so needs
  // the project to exist first.
  std::shared_ptr<IProjectObjectService> service;
  std::shared_ptr<TQLProjectObjectList> GetProjectObjectList() override { return list; }
  std::shared_ptr<IProjectObjectService> GetProjectObjectService() override { return service; }
};

// A project object that is not an IPropertySet and has another category, used to show that the
// filters and name lookups pass over it.
class TFileSet : public IProjectObject {
 public:
  String Get_Category() const override { return u"FileSetObject"; }
  String Get_Name() const override { return u"Files"; }
  void Set_Name(const String&) override {}
  void Reset() override {}
};

// Creates a set through the shared registry and names it, since lists and services look sets up by
// name.
IPropertySetPtr NewPropertySet(const String& type, const String& name) {
  IPropertySetPtr set = TPropertySetServices::TypeRegistry()->CreatePropertySet(type);
  set->Set_Name(name);
  return set;
}

TEST_F(PropertySetRegistry, ServicesFilterAndCombineWithTheRoot) {
  auto root = std::make_shared<TProject>();
  root->service = std::make_shared<TQLProjectObjectServiceImpl>(root->list);
  auto included = std::make_shared<TProject>();
  // Only the included project's service is given the root; the root's own service works on its
  // list alone.
  included->service = std::make_shared<TQLProjectObjectServiceImpl>(included->list, root);

  // The foreign object sits between the two sets on purpose: the combined order is Own 0, Net 1,
  // RootA 2, RootB 3, with no index spent on it.
  included->list->AddObject(NewPropertySet(u"Win32 Version Info", u"Own"));
  included->list->AddObject(std::make_shared<TFileSet>());
  included->list->AddObject(NewPropertySet(u".Net Assembly Numbers", u"Net"));
  root->list->AddObject(NewPropertySet(u"Win32 Version Numbers", u"RootA"));
  root->list->AddObject(NewPropertySet(u"Win32 Version Numbers", u"RootB"));

  TQLPropertySetServiceImpl service(included->list, root);
  EXPECT_EQ(service.GetPropertySetList(u"")->Get_Count(), 2);  // not the file set, not the root's
  std::shared_ptr<IPropertySetList> win32 = service.GetPropertySetList(GetWin32PropertySetsStrs());
  // RootA and RootB also have a requested type, but GetPropertySetList looks only at the project's
  // own list.
  ASSERT_EQ(win32->Get_Count(), 1);
  EXPECT_EQ(win32->PropertySets(0)->Get_Name(), u"Own");
  EXPECT_EQ(service.GetPropertySetList(u"\".net assembly numbers\"")->Get_Count(), 1);

  // RootA is not in the included list, so this result comes from the fallback to the root's
  // service.
  EXPECT_EQ(service.GetPropertySetByName(u"roota")->Get_Name(), u"RootA");
  // An object named Files exists, but its category is not that of property sets.
  EXPECT_EQ(service.GetPropertySetByName(u"Files"), nullptr);
  EXPECT_EQ(service.GetPropertySetIndex(u"ROOTB"), 3);
  EXPECT_EQ(service.GetPropertySetIndex(u"Missing"), -1);
  EXPECT_EQ(service.GetPropertySetByIndex(3)->Get_Name(), u"RootB");
  EXPECT_EQ(service.GetPropertySetByIndex(4), nullptr);
  EXPECT_EQ(service.GetPropertySetByIndex(-1), nullptr);

  // By name: the service, then the list it returns.
  Variant list = DispatchCall(service, u"getpropertysetlist", {Variant(u"")});
  EXPECT_EQ(DispatchGet(*list.AsDispatch(), u"COUNT").AsInteger(), 2);
  EXPECT_EQ(DispatchCall(service, u"GetPropertySetIndex", {Variant(u"Net")}).AsInteger(), 1);
  // The list holds two sets, so 7 is out of range; through dispatch this throws, unlike
  // GetPropertySetByIndex, which returns null.
  EXPECT_THROW(DispatchCall(*list.AsDispatch(), u"PropertySets", {Variant(7)}), EOleException);
}

TEST_F(PropertySetRegistry, ListFindsTheFirstOfAName) {
  std::shared_ptr<IPropertySetList> list = TCoreIoC::Resolve<IPropertySetList>();
  EXPECT_NE(list, TCoreIoC::Resolve<IPropertySetList>());  // a new list each time
  auto add = std::dynamic_pointer_cast<IQLPropertySetListPrivate>(list);
  IPropertySetPtr first = NewPropertySet(u"Win32 Version Numbers", u"Same");
  add->Add(first);
  // The name differs from the first only in case. The list keeps both, and a lookup returns the
  // one added earlier.
  add->Add(NewPropertySet(u".Net Assembly Info", u"SAME"));
  EXPECT_EQ(list->Get_Count(), 2);
  EXPECT_EQ(list->FindPropertySetByName(u"same"), first);
  EXPECT_EQ(list->FindPropertySetByName(u"other"), nullptr);
}

TEST_F(PropertySetRegistry, DesignServiceUsesTheInstalledProjectObjectService) {
  std::shared_ptr<IPropertySetDesignService> design = TPropertySetServices::DesignService();
  // Without an installed service the answer is an empty list, not null, so Get_Count can be called
  // directly.
  EXPECT_EQ(design->GetPropertySetList(u"")->Get_Count(), 0);  // none installed

  auto project = std::make_shared<TProject>();
  project->service = std::make_shared<TQLProjectObjectServiceImpl>(project->list);
  project->list->AddObject(NewPropertySet(u"Win32 Version Info", u"A"));
  project->list->AddObject(NewPropertySet(u".Net Assembly Info", u"B"));
  project->list->AddObject(std::make_shared<TFileSet>());
  auto objects = std::make_shared<TQLProjectObjectDesignServiceImpl>();
  objects->SetProject(project);
  // The design service looks this up on each call, so the object fetched at the start of the test
  // sees the project now.
  SetQLProjectObjectDesignServices(objects);
  EXPECT_EQ(design->GetPropertySetList(u"")->Get_Count(), 2);
  std::shared_ptr<IPropertySetList> dotnet = design->GetPropertySetList(GetDotNetPropertySetStrs());
  ASSERT_EQ(dotnet->Get_Count(), 1);
  EXPECT_EQ(dotnet->PropertySets(0)->Get_Name(), u"B");
  // The installed service is global state; clearing it restores the condition the first check of
  // this test starts from.
  SetQLProjectObjectDesignServices(nullptr);
}

}  // namespace
}  // namespace ql
