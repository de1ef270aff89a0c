// The action reference's help texts: the type's own or declared, else those of the page controls
// bound to the properties, else the property list's captions; and a page bound to a property its
// types lack.
#include "core/startup/ActionReference.h"

#include <gtest/gtest.h>

#include <map>

#include "base/Exception.h"
#include "core/actions/Base.h"
#include "core/actions/Service.h"
#include "platform/vcl/Controls.h"

namespace ql {
namespace {

// Each string property here gets its help from a different source, or has rival sources, so the
// first test can check the order of precedence one property at a time.
class THelpedAction : public TQLAction {
  QL_ACTION_CLASS(THelpedAction)

 public:
  String GetHinted() const { return FHinted; }
  void SetHinted(const String& value) { FHinted = value; }
  String GetCaptioned() const { return FCaptioned; }
  void SetCaptioned(const String& value) { FCaptioned = value; }
  String GetDescribed() const { return FDescribed; }
  void SetDescribed(const String& value) { FDescribed = value; }
  String GetPlain() const { return FPlain; }
  void SetPlain(const String& value) { FPlain = value; }
  String GetDeclared() const { return FDeclared; }
  void SetDeclared(const String& value) { FDeclared = value; }
  String GetAliased() const { return FAliased; }
  void SetAliased(const String& value) { FAliased = value; }
  void GetPropertyHelp(TStringList& desc) override {
    // The base fills the list first, so inherited properties keep their help beside the line added
    // here.
    TQLAction::GetPropertyHelp(desc);
    desc.Add(u"Described=The type's own words");
  }
  void GetPropertyAlias(TStringList& alias) override {
    TQLAction::GetPropertyAlias(alias);
    // The lines read name=caption. Aliased has no other source, Plain's caption merely repeats its
    // name, Hinted's loses to a page hint, and Declared has a name without a caption.
    for (const Char* line : {u"Aliased=Shown As", u"Plain=plain", u"Hinted=Never Reached", u"Declared"})
      alias.Add(line);
  }

 private:
  String FHinted, FCaptioned, FDescribed, FPlain, FDeclared, FAliased;
};

QL_DEFINE_CLASS(THelpedAction, TQLAction) {
  // HelpOf picks this type out of the registry by this id, so the two strings must stay equal.
  b.SerializeAs(u"action.test.helped");
  b.String(u"Hinted", &THelpedAction::GetHinted, &THelpedAction::SetHinted);
  b.String(u"Captioned", &THelpedAction::GetCaptioned, &THelpedAction::SetCaptioned);
  b.String(u"Described", &THelpedAction::GetDescribed, &THelpedAction::SetDescribed);
  b.String(u"Plain", &THelpedAction::GetPlain, &THelpedAction::SetPlain);
  b.String(u"Declared", &THelpedAction::GetDeclared, &THelpedAction::SetDeclared);
  b.String(u"Aliased", &THelpedAction::GetAliased, &THelpedAction::SetAliased);
}

const TQLActionTypeInfo& THelpedAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Helped", String(), false};
  return info;
}

// The controls sit in a panel, as a page's groups hold them.
class THelpPage : public TFrame {
  QL_CLASS(THelpPage)
 public:
  THelpPage() {
    auto* group = Create<TControl>(u"grpDetails");
    group->SetParent(this);
    group->SetCaption(u"Details");
    // Created by the group and not by the page, so the reference has to look inside nested
    // controls to find this binding.
    auto* hinted = group->Create<TEdit>(u"txtHinted");
    hinted->SetCaption(u"Hinted:");
    hinted->Bind(u"Hinted", u"What the pointer shows");
    group->Create<TCheckBox>(u"chkCaptioned")->SetCaption(u"Captioned :");
    // Bound without a hint, which leaves the control's caption as the best text the page offers.
    dynamic_cast<TControl*>(group->FindComponent(u"chkCaptioned"))->Bind(u"Captioned");
    Create<TEdit>(u"txtDescribed")->Bind(u"Described", u"A hint the type's own text outweighs");
    // A second control on the same property: the test expects the hint of txtHinted, so the
    // earlier binding has to win.
    Create<TEdit>(u"txtSecond")->Bind(u"Hinted", u"Later on the page");
    Create<TEdit>(u"txtDeclared")->Bind(u"Declared", u"A hint the declared text outweighs");
  }
};
QL_DEFINE_CLASS(THelpPage, TFrame) {}

class TStalePage : public TFrame {
  QL_CLASS(TStalePage)
 public:
  // No action class here has a property of this name, which is what makes the page stale.
  TStalePage() { Create<TEdit>(u"txtOld")->Bind(u"RenamedLongAgo", u"Lost"); }
};
QL_DEFINE_CLASS(TStalePage, TFrame) {}

// Maps each property name of the test type to its help text. Names come back in lower case, hence
// the lower-case keys in the tests; were the type not registered, the map would be empty and at()
// would throw.
std::map<String, String> HelpOf(const TCoreActionService& registry) {
  std::map<String, String> help;
  for (const TActionTypeReference& type : DescribeActionTypes(registry))
    if (type.TypeID == u"action.test.helped")
      for (const TActionPropertyReference& p : type.Properties) help[p.Name] = p.Help;
  return help;
}

TEST(ActionReferenceTest, HelpComesFromTheTypeElseTheBoundControlsHintElseItsCaptionElseItsListCaption) {
  // Declared as "declared" while the class says "Declared", so the lookup has to ignore case. The
  // line break in the text comes out as one space in the expectation below.
  DeclarePropertyHelp(THelpedAction::StaticClassInfo(), u"declared", u"Declared\r\nbeside the type");
  // Described also has a line in the type's own help list, which must win over this declaration.
  DeclarePropertyHelp(THelpedAction::StaticClassInfo(), u"Described", u"Not the type's own words");
  TCoreActionService registry;
  registry.RegisterActionType(u"Testing", ActionClassOf<THelpedAction>(), String());
  registry.RegisterPropertyPages(ActionClassOf<THelpedAction>(), RegisteredFrameNames<THelpPage>());
  const std::map<String, String> help = HelpOf(registry);
  EXPECT_EQ(help.at(u"hinted"), u"What the pointer shows");
  EXPECT_EQ(help.at(u"captioned"), u"Captioned");  // the label's colon left out
  EXPECT_EQ(help.at(u"described"), u"The type's own words");
  EXPECT_EQ(help.at(u"declared"), u"Declared beside the type");
  EXPECT_EQ(help.at(u"aliased"), u"Shown As");
  EXPECT_EQ(help.at(u"plain"), u"");  // a caption that only repeats the name says nothing
  EXPECT_EQ(help.at(u"enabled"), u"Enables/Disables the Action");
  // The base's id is described for every type.
  EXPECT_NE(help.at(u"id"), u"");

  // Without its page the type has its own words and its property list's captions.
  TCoreActionService bare;
  // With no page registered, Hinted loses its hint and falls through to the property-list caption
  // that the first registry never reached.
  bare.RegisterActionType(u"Testing", ActionClassOf<THelpedAction>(), String());
  EXPECT_EQ(HelpOf(bare).at(u"hinted"), u"Never Reached");
}

TEST(ActionReferenceTest, APageBoundToAPropertyNoneOfItsTypesHasStopsTheReference) {
  TCoreActionService registry;
  registry.RegisterActionType(u"Testing", ActionClassOf<THelpedAction>(), String());
  // THelpPage binds properties that exist, so the error can come from TStalePage alone, even
  // though it is registered beside a good page.
  registry.RegisterPropertyPages(ActionClassOf<THelpedAction>(), RegisteredFrameNames<THelpPage, TStalePage>());
  try {
    DescribeActionTypes(registry);
    FAIL() << "a stale binding passed";
  } catch (const Exception& e) {
    // The message must name both the page and the property; without them nobody could tell which
    // binding to correct.
    EXPECT_NE(e.Message().find(u"TStalePage"), String::npos) << ToUtf8(e.Message());
    EXPECT_NE(e.Message().find(u"RenamedLongAgo"), String::npos) << ToUtf8(e.Message());
  }
}

}  // namespace
}  // namespace ql
