// The action reference's help texts: the type's own, else those of the page controls bound to the
// properties, and a page bound to a property its types lack.
#include "core/startup/ActionReference.h"

#include <gtest/gtest.h>

#include <map>

#include "base/Exception.h"
#include "core/actions/Base.h"
#include "core/actions/Service.h"
#include "platform/vcl/Controls.h"

namespace ql {
namespace {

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
  void GetPropertyHelp(TStringList& desc) override {
    TQLAction::GetPropertyHelp(desc);
    desc.Add(u"Described=The type's own words");
  }

 private:
  String FHinted, FCaptioned, FDescribed, FPlain;
};

QL_DEFINE_CLASS(THelpedAction, TQLAction) {
  b.SerializeAs(u"action.test.helped");
  b.String(u"Hinted", &THelpedAction::GetHinted, &THelpedAction::SetHinted);
  b.String(u"Captioned", &THelpedAction::GetCaptioned, &THelpedAction::SetCaptioned);
  b.String(u"Described", &THelpedAction::GetDescribed, &THelpedAction::SetDescribed);
  b.String(u"Plain", &THelpedAction::GetPlain, &THelpedAction::SetPlain);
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
    auto* hinted = group->Create<TEdit>(u"txtHinted");
    hinted->SetCaption(u"Hinted:");
    hinted->Bind(u"Hinted", u"What the pointer shows");
    group->Create<TCheckBox>(u"chkCaptioned")->SetCaption(u"Captioned :");
    dynamic_cast<TControl*>(group->FindComponent(u"chkCaptioned"))->Bind(u"Captioned");
    Create<TEdit>(u"txtDescribed")->Bind(u"Described", u"A hint the type's own text outweighs");
    Create<TEdit>(u"txtSecond")->Bind(u"Hinted", u"Later on the page");
  }
};
QL_DEFINE_CLASS(THelpPage, TFrame) {}

class TStalePage : public TFrame {
  QL_CLASS(TStalePage)
 public:
  TStalePage() { Create<TEdit>(u"txtOld")->Bind(u"RenamedLongAgo", u"Lost"); }
};
QL_DEFINE_CLASS(TStalePage, TFrame) {}

std::map<String, String> HelpOf(const TCoreActionService& registry) {
  std::map<String, String> help;
  for (const TActionTypeReference& type : DescribeActionTypes(registry))
    if (type.TypeID == u"action.test.helped")
      for (const TActionPropertyReference& p : type.Properties) help[p.Name] = p.Help;
  return help;
}

TEST(ActionReferenceTest, HelpComesFromTheTypeElseTheBoundControlsHintElseItsCaption) {
  TCoreActionService registry;
  registry.RegisterActionType(u"Testing", ActionClassOf<THelpedAction>(), String());
  registry.RegisterPropertyPages(ActionClassOf<THelpedAction>(), RegisteredFrameNames<THelpPage>());
  const std::map<String, String> help = HelpOf(registry);
  EXPECT_EQ(help.at(u"hinted"), u"What the pointer shows");
  EXPECT_EQ(help.at(u"captioned"), u"Captioned");  // the label's colon left out
  EXPECT_EQ(help.at(u"described"), u"The type's own words");
  EXPECT_EQ(help.at(u"plain"), u"");
  EXPECT_EQ(help.at(u"enabled"), u"Enables/Disables the Action");

  // Without its page the type has only its own words.
  TCoreActionService bare;
  bare.RegisterActionType(u"Testing", ActionClassOf<THelpedAction>(), String());
  EXPECT_EQ(HelpOf(bare).at(u"hinted"), u"");
}

TEST(ActionReferenceTest, APageBoundToAPropertyNoneOfItsTypesHasStopsTheReference) {
  TCoreActionService registry;
  registry.RegisterActionType(u"Testing", ActionClassOf<THelpedAction>(), String());
  registry.RegisterPropertyPages(ActionClassOf<THelpedAction>(), RegisteredFrameNames<THelpPage, TStalePage>());
  try {
    DescribeActionTypes(registry);
    FAIL() << "a stale binding passed";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(u"TStalePage"), String::npos) << ToUtf8(e.Message());
    EXPECT_NE(e.Message().find(u"RenamedLongAgo"), String::npos) << ToUtf8(e.Message());
  }
}

}  // namespace
}  // namespace ql
