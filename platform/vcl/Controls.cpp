/*
 * Keeps two separate relations between controls: an owner holds its components through shared
 * pointers and so keeps them alive, while parent and child controls know each other only by plain
 * pointers that must be unlinked on destruction. Frames are made from a class reference, which can
 * be looked up by name in a registry guarded by one lock, and are then handed to their owner. The
 * remaining code attaches captions and property bindings, and keeps a combo box's index in step
 * with its text and a spin edit's value within its range.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "base/Exception.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

QL_DEFINE_CLASS(TComponent, TObject) { b.NoFactory(); }
QL_DEFINE_CLASS(TControl, TComponent) {}
QL_DEFINE_CLASS(TFrame, TControl) {}
QL_DEFINE_CLASS(TForm, TControl) {}
QL_DEFINE_CLASS(TEdit, TControl) {}
QL_DEFINE_CLASS(TCheckBox, TControl) {}
QL_DEFINE_CLASS(TComboBox, TControl) {}
QL_DEFINE_CLASS(TSpinEdit, TControl) {}

TComponent::TComponent() = default;
TComponent::~TComponent() = default;

TComponent* TComponent::GetComponent(int index) const {
  if (index < 0 || index >= GetComponentCount())
    throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FComponents[index].get();
}

TComponent* TComponent::FindComponent(StringView name) const {
  // Unnamed components have an empty name, so without this test an empty search would match the
  // first of them.
  if (name.empty()) return nullptr;
  // Only directly owned components are searched, ignoring case; the first match wins.
  for (const auto& c : FComponents)
    if (SameText(c->FName, name)) return c.get();
  return nullptr;
}

// The component must not be null. The returned pointer does not own it; the list does.
TComponent* TComponent::InsertComponent(std::shared_ptr<TComponent> component) {
  component->FOwner = this;
  FComponents.push_back(std::move(component));
  return FComponents.back().get();
}

TControl::~TControl() {
  // Owned controls go before their owner; keep neither side pointing at a freed control.
  SetParent(nullptr);
  // The links are cleared directly because SetParent would erase from FControls while this loop
  // walks it.
  for (TControl* child : FControls) child->FParent = nullptr;
}

void TControl::SetParent(TControl* parent) {
  // Setting the same parent again keeps the control's place in the parent's list.
  if (parent == FParent) return;
  if (FParent) {
    auto& list = FParent->FControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  FParent = parent;
  if (parent) parent->FControls.push_back(this);
}

TControl* TControl::GetControl(int index) const {
  if (index < 0 || index >= GetControlCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FControls[index];
}

TFrame* CreateFrame(TFrameClass frameClass, TComponent& owner, const String& name) {
  // A null class or one not derived from TFrame yields no object, so the cast below fails and the
  // exception is raised before the owner is touched.
  std::shared_ptr<TObject> object =
      frameClass && frameClass->InheritsFrom(TFrame::StaticClassInfo()) ? frameClass->NewInstance() : nullptr;
  auto frame = std::dynamic_pointer_cast<TFrame>(object);
  if (!frame) throw EInvalidCast(u"Invalid class typecast");
  frame->SetName(name);
  owner.InsertComponent(frame);
  return frame.get();
}

namespace {

struct TFrameClassRegistry {
  std::mutex Lock;
  std::map<String, TFrameClass> ByName;  // class name in lower case
};

TFrameClassRegistry& FrameClasses() {
  // Built on first use, so registrations made during static initialisation find it ready.
  static TFrameClassRegistry registry;
  return registry;
}

}  // namespace

String RegisterFrameClass(TFrameClass frameClass) {
  if (!frameClass) return String();
  TFrameClassRegistry& registry = FrameClasses();
  std::lock_guard lock(registry.Lock);
  // Names differing only in case share one entry, and a later registration replaces the earlier
  // one.
  registry.ByName[LowerCase(frameClass->ClassName())] = frameClass;
  return frameClass->ClassName();
}

TFrameClass FindFrameClass(StringView name) {
  TFrameClassRegistry& registry = FrameClasses();
  std::lock_guard lock(registry.Lock);
  const auto found = registry.ByName.find(LowerCase(String(name)));
  return found == registry.ByName.end() ? nullptr : found->second;
}

TControl* TControl::Bind(const String& property, const String& hint) {
  FBoundProperty = property;
  if (!hint.empty()) FHint = hint;
  return this;
}

TControl* LabelBound(TControl* control, const String& caption, const String& property, const String& hint) {
  control->SetCaption(caption);
  // With an empty property the hint is ignored too, and any earlier binding stays.
  if (!property.empty()) control->Bind(property, hint);
  return control;
}

void LabelControls(std::initializer_list<TControlLabel> labels) {
  for (const TControlLabel& label : labels)
    LabelBound(label.Control, label.Caption, label.Property ? label.Property : u"");
}

// An index outside the list means no selection: with three items, 3 becomes -1 and GetText falls
// back to FText.
void TComboBox::SetItemIndex(int value) { FItemIndex = value >= 0 && value < FItems.Count() ? value : -1; }

String TComboBox::GetText() const { return FItemIndex >= 0 ? FItems[FItemIndex] : FText; }

void TComboBox::SetText(const String& value) {
  FText = value;
  FItemIndex = -1;
  for (int i = 0; i < FItems.Count(); ++i) {
    // A match ignores case and GetText then answers the item's spelling: with an item "Red",
    // setting "red" reads back as "Red".
    if (SameText(FItems[i], value)) {
      FItemIndex = i;
      break;
    }
  }
}

void TSpinEdit::SetValue(int value) {
  // Limits apply only when the maximum exceeds the minimum; a range such as 0 to 0 leaves the
  // value unrestricted.
  if (FMaxValue > FMinValue) value = std::clamp(value, FMinValue, FMaxValue);
  FValue = value;
}

void TSpinEdit::SetRange(int minValue, int maxValue) {
  FMinValue = minValue;
  FMaxValue = maxValue;
  // Setting the value again pulls it into the new range: 50 under 0 to 10 becomes 10.
  SetValue(FValue);
}

}  // namespace ql
