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

}  // namespace ql::dotnetpack
