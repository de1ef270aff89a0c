// The inspector's editors and the registry that picks them.
#include "platform/vcl/Inspector.h"

#include <mutex>
#include <tuple>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

QL_DEFINE_CLASS(TDCDsgnPropertyEditor, TObject) {}
QL_DEFINE_CLASS(TDCDsgnClassProperty, TDCDsgnPropertyEditor) {}

void TDCDsgnPropertyEditor::Initialize(std::vector<TObject*> components, const TPropInfo* propInfo) {
  FComponents = std::move(components);
  FPropInfo = propInfo;
}

TObject* TDCDsgnPropertyEditor::GetComponent(int index) const {
  if (index < 0 || index >= PropCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FComponents[index];
}

String TDCDsgnPropertyEditor::GetName() const { return FPropInfo ? FPropInfo->Name() : String(); }

void TDCDsgnPropertyEditor::GetValues(TStringList&) {}

// Only the first component is read, so differing values in a multiple selection are not shown as
// such.
String TDCDsgnPropertyEditor::GetStrValue() const {
  if (!FPropInfo || FComponents.empty()) return String();
  return FPropInfo->GetString(*FComponents.front());
}

void TDCDsgnPropertyEditor::SetStrValue(const String& value) {
  if (!FPropInfo) return;
  for (TObject* component : FComponents) FPropInfo->SetString(*component, value);
}

// A string list shows the declared type name of the property, while an object shows the run-time
// class of the value it holds now. A property declared with a base class therefore shows the
// derived class name.
String TDCDsgnClassProperty::GetValue() const {
  const TPropInfo* prop = GetPropInfo();
  if (!prop || PropCount() == 0) return String();
  TObject& component = *GetComponent(0);
  if (prop->Kind() == TPropKind::Strings)
    return prop->GetStrings(component) ? u"(" + prop->TypeName() + u")" : String();
  const std::shared_ptr<TObject> value = prop->GetObject(component);
  return value ? u"(" + value->ClassName() + u")" : String();
}

namespace {

struct TEditorRegistration {
  String PropertyType;
  const TClassInfo* ComponentClass;
  String PropertyName;
  TPropertyEditorClass EditorClass;
};

// Lock guards Entries for both registration and lookup. The order of Entries matters, since it
// settles ties.
struct TEditorRegistry {
  std::mutex Lock;
  std::vector<TEditorRegistration> Entries;
};

TEditorRegistry& Registry() {
  static TEditorRegistry registry;
  return registry;
}

bool IsClassTyped(const TPropInfo& propInfo) {
  return propInfo.Kind() == TPropKind::Object || propInfo.Kind() == TPropKind::Strings;
}

// Counts the class itself and its ancestors: nullptr gives 0 and a root class 1. A registration
// for any component class thus ranks below one for a specific class.
int DepthOf(const TClassInfo* cls) {
  int depth = 0;
  for (; cls; cls = cls->Parent()) ++depth;
  return depth;
}

}  // namespace

// The editor class is checked before the lock is taken, so a rejected registration leaves the
// registry unchanged. Duplicates are kept, and the later one wins at lookup.
void RegisterPropertyEditor(StringView propertyType, const TClassInfo* componentClass, StringView propertyName,
                            TPropertyEditorClass editorClass) {
  if (!editorClass || editorClass->IsAbstract() || !editorClass->InheritsFrom(TDCDsgnPropertyEditor::StaticClassInfo()))
    throw EArgumentException(u"The editor class of a property editor registration is no property editor.");
  TEditorRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.Lock);
  registry.Entries.push_back({String(propertyType), componentClass, String(propertyName), editorClass});
}

TPropertyEditorClass GetPropertyEditorClass(const TClassInfo& componentClass, const TPropInfo& propInfo) {
  TEditorRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.Lock);
  TPropertyEditorClass best = nullptr;
  // (names the property, depth of the component class, exact type)
  std::tuple<bool, int, bool> bestScore{false, -1, false};
  for (const TEditorRegistration& entry : registry.Entries) {
    const bool exactType = SameText(entry.PropertyType, propInfo.TypeName());
    // "TObject" acts as a wildcard for object and string list properties only; a text property
    // never matches it unless its declared type has that name.
    if (!exactType && !(SameText(entry.PropertyType, u"TObject") && IsClassTyped(propInfo))) continue;
    if (entry.ComponentClass && !componentClass.InheritsFrom(*entry.ComponentClass)) continue;
    if (!entry.PropertyName.empty() && !SameText(entry.PropertyName, propInfo.Name())) continue;
    const std::tuple<bool, int, bool> score{!entry.PropertyName.empty(), DepthOf(entry.ComponentClass), exactType};
    // Tuples compare from left to right: {true, 0, false}, which names the property for any class,
    // beats {false, 4, true}. The starting depth of -1 lets the first match in, since real depths
    // start at 0, and >= rather than > hands ties to the later registration.
    if (score >= bestScore) {
      best = entry.EditorClass;
      bestScore = score;
    }
  }
  return best;
}

// The first component's class picks the editor for the whole selection. The editor keeps a pointer
// to propInfo and to the components, so they must all outlive its use.
std::shared_ptr<TDCDsgnPropertyEditor> CreatePropertyEditor(const std::vector<TObject*>& components,
                                                            const TPropInfo& propInfo) {
  if (components.empty() || !components.front()) return nullptr;
  const TPropertyEditorClass editorClass = GetPropertyEditorClass(components.front()->ClassInfo(), propInfo);
  if (!editorClass) return nullptr;
  auto editor = std::dynamic_pointer_cast<TDCDsgnPropertyEditor>(editorClass->NewInstance());
  if (!editor) return nullptr;
  editor->Initialize(components, &propInfo);
  return editor;
}

}  // namespace ql
