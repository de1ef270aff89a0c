// A plain ordered list of file sets.
#include "core/variables/filesets/List.h"

#include "core/variables/filesets/Registration.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

IQLFileSetPtr TQLFileSetList::GetFileSet(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  // The range check runs before the cast, so a negative index gives nullptr instead of turning
  // into a huge position.
  return FItems[static_cast<size_t>(index)];
}

IQLFileSetPtr TQLFileSetList::GetFileSetByName(const String& name) const {
  // Null entries are skipped; when names repeat, the one added first wins.
  for (const auto& fs : FItems)
    if (fs && SameText(fs->Get_Name(), name)) return fs;
  return nullptr;
}

void RegisterFileSetListTypes() { filesets_detail::RegisterOnce<IQLFileSetList, TQLFileSetList>(false); }

}  // namespace ql
