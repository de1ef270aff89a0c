// The registrations of the variable-file, file-set copy, random, mutex and image action types
// and their page lists, called from the package's registration in its order.
#pragma once

#include "core/actions/Service.h"

namespace ql::filepack {

// Registers the page list of an action class, named after the page classes themselves, so that a
// registered page name is always that of a page model.
template <class Action, class... Frames>
void RegisterPagesOf() {
  ActionService()->RegisterPropertyPages(ActionClassOf<Action>(), {Frames::StaticClassInfo().ClassName()...});
}

void RegisterVariableFileSetImageMutexTypes();
void RegisterVariableFileSetImageMutexPages();

}  // namespace ql::filepack
