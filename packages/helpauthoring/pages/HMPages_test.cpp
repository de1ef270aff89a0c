/*
 * Drives the page models directly and compares what they give back with what was put in. The list
 * tests use the options frame alone, in mask mode and in name mode. The page tests read an action,
 * change controls or items, then write and look at the action again. After setting the combo box,
 * the version test calls VersionChanged itself to apply the rules.
 */
#include "packages/helpauthoring/pages/HMPages.h"

#include <gtest/gtest.h>

#include "core/project/TestSupport.h"

namespace ql::helpauthpack {
namespace {

TEST(HMBuildOptions, MaskMode) {
  THMOptionsFrame list;
  // The value 4 is bit 2, which belongs to item 1; checking item 10 adds bit 14, 16384, for 16388
  // in all.
  list.SetOptions(4);
  for (size_t i = 0; i < list.Items.size(); ++i) EXPECT_EQ(list.Items[i].Checked, list.Items[i].Text == u"HTML Help");
  list.Items[10].Checked = true;  // "User Defined 2"
  EXPECT_EQ(list.Items[10].Text, u"User Defined 2");
  EXPECT_EQ(list.GetOptions(), 16388);
}

TEST(HMBuildOptions, NameModeWithSkinsAndCustomBuilds) {
  THMOptionsFrame list;
  list.SetSupportsSkins(true);
  list.SetAllowAddRemove(true);
  // Nine names plus ten skin captions, present because the skin flag was set before the switch to
  // names.
  ASSERT_EQ(list.Items.size(), 19u);
  list.SetStringOptions(u"CHM,MYBUILD,sortable TABLES");
  EXPECT_TRUE(list.Items[1].Checked);
  EXPECT_TRUE(list.Items[17].Checked);  // "Sortable tables", as the list holds it
  EXPECT_EQ(list.Items.back().Text, u"MYBUILD");
  EXPECT_EQ(list.GetStringOptions(), u"CHM,Sortable tables,MYBUILD");
  list.Selected = 8;  // "Docx Help"
  EXPECT_FALSE(list.CanRemove());
  // Position 19 is the custom build, appended behind the 19 fixed items.
  list.Selected = 19;
  list.RemoveSelected();
  EXPECT_EQ(list.GetStringOptions(), u"CHM,Sortable tables");

  // The first answer is already taken, so it is reported and the question repeated; the second is
  // new and ends the loop, so the third is never fetched.
  std::vector<String> answers = {u"Sortable tables", u"NEW", u"ignored"};
  std::vector<String> shown;
  size_t asked = 0;
  list.AddCustomBuild([&](const String&, const String&) { return answers[asked++]; },
                      [&](const String& text) { shown.push_back(text); });
  EXPECT_EQ(asked, 2u);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], u"A Custom Build Named : Sortable tables - already exists!");
  EXPECT_EQ(list.GetStringOptions(), u"CHM,Sortable tables,NEW");
}

TEST(HMSettingsPage, VersionRules) {
  projtest::EnsureProjectTypes();
  TQLHM4Action action;
  action.SetHMVersion(hm6);
  action.SetCompileWinHelp(true);
  action.SetCompileRTF(true);
  THM3SettingsFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.cboVersion->GetText(), u"Help & Manual 6.0");
  EXPECT_TRUE(page.chkWinHelp->GetVisible());
  EXPECT_FALSE(page.chkMobi->GetVisible());
  // Going from 6.0 to 7.0 must clear WinHelp and RTF, and the write then carries this to the
  // action.
  page.cboVersion->SetItemIndex(4);  // 7.0
  page.VersionChanged();
  EXPECT_FALSE(page.chkWinHelp->GetVisible());
  EXPECT_FALSE(page.chkWinHelp->GetChecked());
  EXPECT_FALSE(page.chkRTF->GetChecked());
  EXPECT_TRUE(page.chkMobi->GetVisible());
  page.WriteActionData(action);
  EXPECT_EQ(action.GetHMVersion(), hm7);
  EXPECT_FALSE(action.GetCompileWinHelp());

  THM3Action v3;
  THM3SettingsFrame v3page;
  v3page.ReadActionData(v3);
  EXPECT_FALSE(v3page.cboVersion->GetVisible());
  EXPECT_EQ(v3page.ProjectFilter(), u"Help & Manual3 Files(*.hm3)|*.hm3");
  // The hidden version list is skipped, so the action stays at hm3.
  v3page.WriteActionData(v3);
  EXPECT_EQ(v3.GetHMVersion(), hm3);
}

TEST(HMOutputPages, MaskAndNameOptions) {
  projtest::EnsureProjectTypes();
  THM3Action v3;
  THM3HTMLHelpOutputFrame page;
  page.ReadActionData(v3);
  EXPECT_FALSE(page.txtSecond->GetVisible());  // no skin for version 3
  page.Options->Items[10].Checked = true;
  page.WriteActionData(v3);
  EXPECT_EQ(v3.GetHTMLHelpOpt(), 16388);

  TQLHM4Action v4;
  v4.SetHTMLHelpOpt(u"CHM,MYBUILD");
  v4.SetSkinFileName(u"a.hmskin");
  THM3HTMLHelpOutputFrame page4;
  page4.ReadActionData(v4);
  EXPECT_EQ(page4.txtSecond->GetText(), u"a.hmskin");
  EXPECT_EQ(page4.Options->Items.back().Text, u"MYBUILD");
  page4.WriteActionData(v4);
  EXPECT_EQ(v4.GetHTMLHelpOpt(), u"CHM,MYBUILD");
  THM7DocxOutputFrame docx;
  docx.ReadActionData(v3);  // nothing for version 3
  EXPECT_EQ(docx.PageName(), u"Docx Help Options");
}

}  // namespace
}  // namespace ql::helpauthpack
