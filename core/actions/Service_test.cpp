// The action type registry: category order, lookups, custom types with image-slot reuse,
// property pages and editors, and listeners with replay.
#include "core/actions/Service.h"

#include <gtest/gtest.h>

#include "core/actions/TestSupport.h"

namespace ql::acttest {
namespace {

// A type per display name, so one registry can hold several.
template <int N>
class TNamedAction : public TQLAction {
 public:
  // The table is built on the first call for each N and reused from then on. N goes into both
  // names, so TNamedAction<2> becomes class TNamedAction2 with the serialized name
  // action.test.named2, and two instantiations in one registry do not collide.
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo* info = TClassBuilder<TNamedAction>::Build(
        u"TNamedAction" + IntToStr(N), &TQLAction::StaticClassInfo(),
        [](TClassBuilder<TNamedAction>& b) { b.SerializeAs(u"action.test.named" + IntToStr(N)); });
    return *info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  static const TQLActionTypeInfo& StaticActionTypeInfo() {
    static const TQLActionTypeInfo info{u"Named " + IntToStr(N), u"kw" + IntToStr(N), false};
    return info;
  }
  const TQLActionTypeInfo& ActionTypeInfo() const override { return StaticActionTypeInfo(); }
};

// Writes every callback into one flat list, so a test can compare the whole sequence across
// different callbacks. An addition is logged with the type's display name, but a removal with the
// key it was given, so the same type can show as "+Custom X" and then "-x".
class TRecordingNotifier final : public IActionRegistrationNotifier {
 public:
  void RegistrationStarting() override { Calls.push_back(u"starting"); }
  void BeginUpdate() override { Calls.push_back(u"begin"); }
  void ActionTypeRegistered(const TQLActionTypeData& data) override { Calls.push_back(u"+" + data.Name); }
  void ActionTypeUnregistered(const String& key) override { Calls.push_back(u"-" + key); }
  void EndUpdate() override { Calls.push_back(u"end"); }
  void RegistrationFinished() override { Calls.push_back(u"finished"); }
  std::vector<String> Calls;
};

// Custom types share one class here; registering it under their ids is what the registry does.
TCustomActionRegoRec Custom(const String& id, int size) {
  TCustomActionRegoRec rec;
  rec.Name = u"Custom " + id;
  rec.Category = u"Custom";
  rec.Package = u"defs.qlap";
  rec.ActionClass = ActionClassOf<TNamedAction<9>>();
  rec.CustomActionID = id;
  // Lower-cased on its own, so Custom(u"One", 16) serializes as "custom.one" while the id stays
  // "One". The tests then look the id up in other casings.
  rec.SerializeAs = u"custom." + LowerCase(id);
  // A size of 0 leaves the bitmap null, which gives a type without an image. Otherwise the id
  // becomes the image's name, which lets the slot test see whose picture sits in a slot.
  if (size > 0) rec.Bitmap = std::make_shared<TActionImage>(TActionImage{id, size, size});
  return rec;
}

// "B" joins the category that "b" opened, so the case of the first registration is the one shown,
// and "A" sorts ahead although it came second. The class behind Named 1 is already known when "Z"
// arrives, so no Z category may appear in the result.
TEST(ActionServiceTest, CategoriesInNameOrderKeepTheirFirstName) {
  TCoreActionService service;
  service.RegisterActionType(u"b", ActionClassOf<TNamedAction<1>>(), String());
  service.RegisterActionType(u"A", ActionClassOf<TNamedAction<2>>(), String());
  service.RegisterActionType(u"B", ActionClassOf<TNamedAction<3>>(), String());
  service.RegisterActionType(u"Z", ActionClassOf<TNamedAction<1>>(), String());  // a class registers once
  std::vector<String> names;
  for (const IBuildActionCategoryPtr& c : service.GetCategories()) {
    // Flattens a category to one line, such as "b: Named 1 Named 3", so a single comparison checks
    // category order, category name and the order of types inside it.
    String line = c->Name() + u":";
    for (const IBuildActionInfoPtr& t : c->Actions()) line += u" " + t->Name();
    names.push_back(line);
  }
  EXPECT_EQ(names, (std::vector<String>{u"A: Named 2", u"b: Named 1 Named 3"}));
  // This lookup goes by display name, the package and image lookups below by class name. Both must
  // ignore case, and an unknown name must give null and not an exception.
  EXPECT_EQ(service.FindActionClass(u"NAMED 3"), (ActionClassOf<TNamedAction<3>>()));
  EXPECT_EQ(service.FindActionClass(u"nothing"), nullptr);
  EXPECT_EQ(service.GetPackageOfActionType(u"tnamedaction2"), u"Core");
  EXPECT_EQ(service.GetActionNameOfType(u"TNamedAction1"), u"Named 1");
  EXPECT_EQ(service.GetTypeImageIndex(u"TNamedAction1"), -1);  // outside the IDE
  EXPECT_EQ(TSerializationRegistry::FindClass(u"action.test.named2"), &TNamedAction<2>::StaticClassInfo());
}

// Groups registered out of turn (a lookup names a late one first) still list in group order, and
// ahead of what registers outside a group, whenever that came.
TEST(ActionServiceTest, OrderedGroupsKeepTheirPlaceWhateverTheOrderTheyCome) {
  // The number in each class name is its expected place: 10 from group 0, 12 from group 2, 15 and
  // 16 from group 5. 17 and 18 are registered outside a group, so they come last in their own
  // order, even though 17 arrives before groups 2 and 0.
  TCoreActionService service;
  service.BeginOrderedGroup(5);
  service.RegisterActionType(u"Flow", ActionClassOf<TNamedAction<15>>(), String());
  service.RegisterActionType(u"Flow", ActionClassOf<TNamedAction<16>>(), String());
  // Until this call, registrations belong to the group opened above. Without it Named 17 would
  // count as part of group 5 and the test would no longer cover ungrouped types.
  service.EndOrderedGroup();
  service.RegisterActionType(u"Flow", ActionClassOf<TNamedAction<17>>(), String());  // a package's
  service.BeginOrderedGroup(2);
  service.RegisterActionType(u"Flow", ActionClassOf<TNamedAction<12>>(), String());
  service.EndOrderedGroup();
  service.BeginOrderedGroup(0);
  service.RegisterActionType(u"Flow", ActionClassOf<TNamedAction<10>>(), String());
  service.EndOrderedGroup();
  service.RegisterActionType(u"Flow", ActionClassOf<TNamedAction<18>>(), String());
  std::vector<String> names;
  for (const IBuildActionCategoryPtr& c : service.GetCategories())
    for (const IBuildActionInfoPtr& t : c->Actions()) names.push_back(t->Name());
  EXPECT_EQ(names, (std::vector<String>{u"Named 10", u"Named 12", u"Named 15", u"Named 16", u"Named 17",
                                        u"Named 18"}));
}

TEST(ActionServiceTest, AClassImageIndexFollowsTheRegisteredTypes) {
  // Remembered per class, and looked up again once the registry's types change.
  const TClassInfo& cls = TNamedAction<8>::StaticClassInfo();
  // ClassImageIndex takes no service argument, so this test works on the shared registry and not
  // on a local TCoreActionService. Whatever it registers has to be taken out again before it ends.
  const auto registry = CustomActionRegister();
  // Asking before the type exists also makes the -1 a remembered answer, so the later call proves
  // that a registration causes a new lookup.
  EXPECT_EQ(ClassImageIndex(cls), -1);
  TCustomActionRegoRec rec = Custom(u"TNamedAction8", 16);  // a type under the class's own name
  // Custom fills in TNamedAction<9>. The record has to carry the class whose image is asked for.
  rec.ActionClass = ActionClassOf<TNamedAction<8>>();
  registry->RegisterCustomActionType(rec);
  const int index = ClassImageIndex(cls);
  // Built-in images take indexes 0 to 14, so a custom one starts at 15. The exact slot is left
  // open because the image list is shared beyond this test.
  EXPECT_GE(index, 15);
  EXPECT_EQ(ClassImageIndex(cls), ActionImageManager()->GetClassImageIndex(cls));
  // Puts the shared registry back and checks the other direction too: the index remembered a
  // moment ago must be dropped, even though the key is given in a different case.
  registry->UnregisterActionType(rec.Name, rec.Category, u"tnamedaction8");
  EXPECT_EQ(ClassImageIndex(cls), -1);
}

TEST(ActionServiceTest, BuiltInImagesAndCustomSlotReuse) {
  TCoreActionService service;
  // Fifteen built-in images fill slots 0 to 14, with aiExecuteCondition in the last one. That is
  // why the first custom image below is expected at 15.
  EXPECT_EQ(service.GetSharedImageList().GetCount(), 15);
  EXPECT_EQ(service.GetBuiltInImageIndex(aiExecuteCondition), 14);
  EXPECT_EQ(service.GetSharedImageList().GetImage(12)->Name, u"ProgramOutput");

  service.RegisterCustomActionType(Custom(u"One", 16));
  // A 32 by 32 bitmap gets no slot: the type is registered but its image index stays -1.
  service.RegisterCustomActionType(Custom(u"Big", 32));
  EXPECT_EQ(service.GetTypeImageIndex(u"ONE"), 15);
  EXPECT_EQ(service.GetTypeImageIndex(u"big"), -1);
  service.UnregisterActionType(u"Custom One", u"Custom", u"one");
  EXPECT_EQ(service.GetTypeImageIndex(u"one"), -1);
  // Slot 15 was freed by removing One, so Two must take it over. The list then holds 15 + 1 = 16
  // images; a count of 17 would mean the old slot was left behind.
  service.RegisterCustomActionType(Custom(u"Two", 16));
  EXPECT_EQ(service.GetTypeImageIndex(u"two"), 15);
  EXPECT_EQ(service.GetSharedImageList().GetImage(15)->Name, u"Two");
  EXPECT_EQ(service.GetSharedImageList().GetCount(), 16);
  EXPECT_EQ(service.GetPackageOfActionName(u"custom two"), u"defs.qlap");

  TCustomActionRegoRec unnamed = Custom(u"Three", 0);
  unnamed.SerializeAs.clear();
  try {
    service.RegisterCustomActionType(unnamed);
    // Reached only if the registration returns normally. Without this line a registry that
    // accepted the record would pass the test unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Action [Custom Three] had no serialize as value");
  }
}

TEST(ActionServiceTest, ListenersReplayAndFollow) {
  TCoreActionService service;
  service.RegisterActionType(u"Late", ActionClassOf<TNamedAction<5>>(), String());
  service.RegisterActionType(u"Early", ActionClassOf<TNamedAction<4>>(), String());
  auto notifier = std::make_shared<TRecordingNotifier>();
  // Passing true asks for the types already registered. They are replayed in category order, so
  // Named 4 from "Early" comes before Named 5 from "Late" although it was registered second, and
  // the replay is wrapped in one begin/end pair.
  service.AddRegistrationNotifier(notifier, true);
  EXPECT_EQ(notifier->Calls, (std::vector<String>{u"begin", u"+Named 4", u"+Named 5", u"end"}));
  // Drops the replayed calls, so the next comparison covers live changes alone.
  notifier->Calls.clear();
  service.NotifyRegistrationStarting();
  service.RegisterCustomActionType(Custom(u"X", 0));
  // The id alone is enough to find the type, with no name given and in another case. The listener
  // gets the key as "x", and each single change has its own begin/end pair.
  service.UnregisterActionType(String(), u"Custom", u"x");
  service.NotifyRegistrationFinished();
  EXPECT_EQ(notifier->Calls,
            (std::vector<String>{u"starting", u"begin", u"+Custom X", u"end", u"begin", u"-x", u"end", u"finished"}));
  service.RemoveRegistrationNotifier(notifier);
  service.RegisterActionType(u"Late", ActionClassOf<TNamedAction<6>>(), String());
  // Still the eight calls compared above: a removed listener hears nothing about Named 6.
  EXPECT_EQ(notifier->Calls.size(), 8u);
}

TEST(ActionServiceTest, PagesAndEditorsAreRecorded) {
  TCoreActionService service;
  TQLActionClass cls = ActionClassOf<TTestCopyAction>();
  EXPECT_TRUE(service.GetPropertyPageClasses(cls).empty());
  // Two calls for the same class must add up, with the pages kept in the order they were given. A
  // second call that replaced the first would lose TGeneralPage.
  service.RegisterPropertyPages(cls, {u"TGeneralPage"});
  service.RegisterPropertyPages(cls, {u"TFilesPage", u"TOptionsPage"});
  EXPECT_EQ(service.GetPropertyPageClasses(cls),
            (std::vector<TPropertyPageClass>{u"TGeneralPage", u"TFilesPage", u"TOptionsPage"}));
  std::vector<String> forwarded;
  SetRegisterPropertyEditorProc([&](const String& t, const String& c, const String& p, const String& e) {
    forwarded.push_back(t + u"|" + c + u"|" + p + u"|" + e);
  });
  service.RegisterPropertyEditor(u"TVariableName", u"TTestCopyAction", u"LogToVariable", u"TVarEditor");
  // The hook is global and its lambda refers to the local vector, so it must be cleared before the
  // test returns. A later registration would otherwise write to a vector that is gone.
  SetRegisterPropertyEditorProc(nullptr);
  EXPECT_EQ(forwarded, std::vector<String>{u"TVariableName|TTestCopyAction|LogToVariable|TVarEditor"});
}

}  // namespace
}  // namespace ql::acttest
