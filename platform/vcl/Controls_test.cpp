/*
 * Checks the headless control model through a form and standalone value controls. The first test
 * follows components from creation by their owner, through name lookup and parent lists, to frames
 * made from a type table. The second checks how the combo box and spin edit settle their values
 * after each setter, so its steps depend on the state left by earlier ones.
 */
#include "platform/vcl/Controls.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql {

class TDemoFrame final : public TFrame {
  QL_CLASS(TDemoFrame)
};
QL_DEFINE_CLASS(TDemoFrame, TFrame) {}

namespace {

TEST(VclControlsTest, OwnersFindTheirComponentsAndParentsListTheirControls) {
  TForm form;
  auto* edit = form.Create<TEdit>(u"PathEdit");
  auto* check = form.Create<TCheckBox>(u"Enabled");
  edit->SetParent(&form);
  check->SetParent(&form);
  EXPECT_EQ(form.FindComponent(u"pathedit"), edit);
  EXPECT_EQ(form.FindComponent(u""), nullptr);
  EXPECT_EQ(edit->GetOwner(), &form);
  ASSERT_EQ(form.GetControlCount(), 2);
  check->SetParent(nullptr);
  EXPECT_EQ(form.GetControlCount(), 1);
  EXPECT_THROW(form.GetControl(1), EListError);

  TFrame* frame = CreateFrame(&TDemoFrame::StaticClassInfo(), form, u"Page");
  EXPECT_EQ(frame->ClassName(), u"TDemoFrame");
  EXPECT_EQ(form.FindComponent(u"Page"), frame);
  EXPECT_THROW(CreateFrame(&TEdit::StaticClassInfo(), form), EInvalidCast);
  EXPECT_THROW(CreateFrame(nullptr, form), EInvalidCast);
}

TEST(VclControlsTest, ValueControls) {
  TComboBox combo;
  combo.GetItems().Add(u"Blowfish");
  combo.GetItems().Add(u"AES256");
  combo.SetText(u"aes256");
  EXPECT_EQ(combo.GetItemIndex(), 1);
  EXPECT_EQ(combo.GetText(), u"AES256");
  combo.SetItemIndex(5);
  EXPECT_EQ(combo.GetItemIndex(), -1);
  combo.SetText(u"other");
  EXPECT_EQ(combo.GetText(), u"other");

  TSpinEdit spin;
  spin.SetValue(-4);
  EXPECT_EQ(spin.GetValue(), -4);
  // The value is still -4 here, because equal limits (0 and 0) mean no range. Setting 0 to 10
  // pulls it up to 0.
  spin.SetRange(0, 10);
  EXPECT_EQ(spin.GetValue(), 0);
  spin.SetValue(11);
  EXPECT_EQ(spin.GetValue(), 10);
}

}  // namespace
}  // namespace ql
