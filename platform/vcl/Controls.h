// A headless model of components, controls, frames and forms: pages are built as objects whose
// controls hold values, so that their load and save logic runs without a screen. Nothing is drawn.
// Thread-safety: none; a form and its controls belong to the thread that made them.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// Owns the components made for it and finds them by name (ASCII case ignored).
class TComponent : public TObject {
  QL_CLASS(TComponent)
 public:
  TComponent();
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const String& GetName() const { return FName; }
  void SetName(const String& name) { FName = name; }
  TComponent* GetOwner() const { return FOwner; }

  int GetComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* GetComponent(int index) const;  // EListError out of range
  // The owned component of that name, or nullptr.
  TComponent* FindComponent(StringView name) const;

  // Takes ownership of the component.
  TComponent* InsertComponent(std::shared_ptr<TComponent> component);
  // A new T owned by this component.
  template <class T>
  T* Create(const String& name = String()) {
    auto component = std::make_shared<T>();
    component->SetName(name);
    InsertComponent(component);
    return component.get();
  }

 private:
  String FName;
  TComponent* FOwner = nullptr;
  std::vector<std::shared_ptr<TComponent>> FComponents;
};

// A component with a place in a parent's child list (not owned by the parent).
class TControl : public TComponent {
  QL_CLASS(TControl)
 public:
  ~TControl() override;
  TControl* GetParent() const { return FParent; }
  // Moves the control into the parent's child list; nullptr takes it out.
  void SetParent(TControl* parent);
  int GetControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* GetControl(int index) const;  // EListError out of range
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& value) { FCaption = value; }
  // The text shown when the pointer rests on the control.
  const String& GetHint() const { return FHint; }
  void SetHint(const String& value) { FHint = value; }
  // The action property the control edits, empty for none: where the type has no help text for
  // the property, the reference of the action types takes the control's hint, else its caption.
  const String& GetBoundProperty() const { return FBoundProperty; }
  // Names the property and gives the hint in one step; returns the control.
  TControl* Bind(const String& property, const String& hint = String());

 private:
  TControl* FParent = nullptr;
  std::vector<TControl*> FControls;
  bool FEnabled = true;
  bool FVisible = true;
  String FCaption;
  String FHint;
  String FBoundProperty;
};

// Captions the control and binds it to the action property it edits (none when empty), whose help
// in the action reference is the hint, else the caption; returns the control.
TControl* LabelBound(TControl* control, const String& caption, const String& property, const String& hint = String());
// A control's caption and the action property it edits (nullptr for none).
struct TControlLabel {
  TControl* Control;
  const Char* Caption;
  const Char* Property;
};
void LabelControls(std::initializer_list<TControlLabel> labels);

// A reusable group of controls placed on a form (a property page is one).
class TFrame : public TControl {
  QL_CLASS(TFrame)
};

class TForm : public TControl {
  QL_CLASS(TForm)
};

// A class of frames (a TFrame descendant's type table), as page classes are registered.
using TFrameClass = const TClassInfo*;
using TFrameClasses = std::vector<TFrameClass>;
// A new frame of that class owned by owner; EInvalidCast when the class is no concrete frame.
TFrame* CreateFrame(TFrameClass frameClass, TComponent& owner, const String& name = String());
// Makes the frame class known by its class name (as property pages are registered) and returns
// that name. A class of a package stays known after the package is unloaded: look names up only
// while the packages that registered them are loaded. Thread-safe.
String RegisterFrameClass(TFrameClass frameClass);
// The frame class registered under that name (ASCII case ignored), or nullptr.
TFrameClass FindFrameClass(StringView name);
// The names of the frame classes, each registered.
template <class... Frames>
std::vector<String> RegisteredFrameNames() {
  return {RegisterFrameClass(&Frames::StaticClassInfo())...};
}

class TEdit : public TControl {
  QL_CLASS(TEdit)
 public:
  const String& GetText() const { return FText; }
  void SetText(const String& value) { FText = value; }

 private:
  String FText;
};

class TCheckBox : public TControl {
  QL_CLASS(TCheckBox)
 public:
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool value) { FChecked = value; }

 private:
  bool FChecked = false;
};

// Items with a selected index (-1 for none); the text follows the selection.
class TComboBox : public TControl {
  QL_CLASS(TComboBox)
 public:
  TStringList& GetItems() { return FItems; }
  const TStringList& GetItems() const { return FItems; }
  int GetItemIndex() const { return FItemIndex; }
  // An index outside the items selects none.
  void SetItemIndex(int value);
  // The selected item's text, else the typed text.
  String GetText() const;
  // Selects the item of that text (ASCII case ignored) when there is one.
  void SetText(const String& value);

 private:
  TStringList FItems;
  int FItemIndex = -1;
  String FText;
};

// An integer kept within [MinValue, MaxValue] when MaxValue > MinValue.
class TSpinEdit : public TControl {
  QL_CLASS(TSpinEdit)
 public:
  int GetValue() const { return FValue; }
  void SetValue(int value);
  int GetMinValue() const { return FMinValue; }
  int GetMaxValue() const { return FMaxValue; }
  void SetRange(int minValue, int maxValue);

 private:
  int FValue = 0;
  int FMinValue = 0;
  int FMaxValue = 0;
};

}  // namespace ql
