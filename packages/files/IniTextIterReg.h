// The registrations of the INI, registry, text-file, iterator and version-information action types,
// their editors and their page lists, called from the package's registration in its order.
#pragma once

namespace ql::filepack {

void RegisterIniRegistryTextIteratorTypes(bool isIDE);
void RegisterIniRegistryTextIteratorEditors();
void RegisterIniRegistryTextIteratorPages();

}  // namespace ql::filepack
