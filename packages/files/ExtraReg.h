// The registrations of the variable-file, file-set copy, random, mutex and image action types
// and their page lists, called from the package's registration in its order.
#pragma once

namespace ql::filepack {

void RegisterVariableFileSetImageMutexTypes();
void RegisterVariableFileSetImageMutexPages();

}  // namespace ql::filepack
