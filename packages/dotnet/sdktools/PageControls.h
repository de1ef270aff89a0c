// Making the controls of a page model: each owned by the page, placed on a parent, captioned.
#pragma once

#include "packages/dotnet/pages/DotNetToolPages.h"

namespace ql::dotnetpack {

template <class T>
T* PageControl(TComponent& owner, TControl* parent, const String& name, const String& caption = String()) {
  T* control = owner.Create<T>(name);
  control->SetParent(parent);
  control->SetCaption(caption);
  return control;
}

// On the page itself.
template <class T>
T* PageControl(TControl& page, const String& name, const String& caption = String()) {
  return PageControl<T>(page, &page, name, caption);
}

// Captions the control and binds it to the property it edits, whose help in the action reference
// is the hint, else that caption.
inline void LabelBound(TControl* control, const String& caption, const String& property,
                       const String& hint = String()) {
  control->SetCaption(caption);
  control->Bind(property, hint);
}

}  // namespace ql::dotnetpack
