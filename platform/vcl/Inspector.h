// The designer's property inspector without a screen: an editor shows one published property of the
// components selected in the designer as text, and may offer a list of values or a dialog button.
// The inspector finds the editor of a property through a registry keyed on the property's type,
// the component's class and the property's name.
// Thread-safety: editors belong to the designer's main thread; the registry takes a lock, and is
// filled at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

class TStringList;

// Bits of an editor's attribute set; package editors test for them by value.
using TDCPropertyAttributes = uint32_t;
inline constexpr TDCPropertyAttributes kEditorValueList = 0x2;        // offers the names of GetValues
inline constexpr TDCPropertyAttributes kEditorDialog = 0x8;           // a button that calls Edit
inline constexpr TDCPropertyAttributes kEditorSubProperties = 0x100;  // the value's properties unfold below it
inline constexpr TDCPropertyAttributes kEditorReadOnly = 0x200;       // the text cannot be typed

// The editor kind of the inspector; the base edits a text property of every selected component.
class TDCDsgnPropertyEditor : public TObject {
  QL_CLASS(TDCDsgnPropertyEditor)
 public:
  // The components (not owned) all have the property; the first one is read.
  void Initialize(std::vector<TObject*> components, const TPropInfo* propInfo);
  int PropCount() const { return static_cast<int>(FComponents.size()); }
  TObject* GetComponent(int index) const;  // EListError out of range
  const TPropInfo* GetPropInfo() const { return FPropInfo; }
  String GetName() const;

  virtual TDCPropertyAttributes GetAttributes() const { return 0; }
  // The text the inspector shows.
  virtual String GetValue() const { return GetStrValue(); }
  // What the user typed or picked.
  virtual void SetValue(const String& value) { SetStrValue(value); }
  // The entries of a value list.
  virtual void GetValues(TStringList& values);
  // The dialog button.
  virtual void Edit() {}

 protected:
  // The first component's text; empty without a component.
  String GetStrValue() const;
  // Sets the text in every component.
  void SetStrValue(const String& value);

 private:
  std::vector<TObject*> FComponents;
  const TPropInfo* FPropInfo = nullptr;
};

// The editor of a class-typed property: read-only, its value's properties below it.
class TDCDsgnClassProperty : public TDCDsgnPropertyEditor {
  QL_CLASS(TDCDsgnClassProperty)
 public:
  TDCPropertyAttributes GetAttributes() const override { return kEditorSubProperties | kEditorReadOnly; }
  // "(" class name ")", or empty text when the property holds no object.
  String GetValue() const override;
};

// A concrete class derived from TDCDsgnPropertyEditor.
using TPropertyEditorClass = const TClassInfo*;

// propertyType: the declared type name of the property (ASCII case ignored), where "TObject" stands
// for every class-typed property; componentClass: nullptr for any class; propertyName: empty for
// any name. EArgumentException for an editor class that is no concrete editor.
void RegisterPropertyEditor(StringView propertyType, const TClassInfo* componentClass, StringView propertyName,
                            TPropertyEditorClass editorClass);
// The editor of the property on a component of that class, nullptr when none is registered. A
// registration naming the property beats one that does not, then the more derived component
// class, then the exact type over "TObject"; among equals the later one wins.
TPropertyEditorClass GetPropertyEditorClass(const TClassInfo& componentClass, const TPropInfo& propInfo);
// A new editor over the components for that property (looked up for the first component's class);
// nullptr without components or without a registered editor.
std::shared_ptr<TDCDsgnPropertyEditor> CreatePropertyEditor(const std::vector<TObject*>& components,
                                                            const TPropInfo& propInfo);

}  // namespace ql
