// A plain ordered list of file sets for passing them around.
#pragma once

#include <vector>

#include "core/variables/filesets/Objects.h"

namespace ql {

// Thread-safety: none; filled by one thread, then read.
class TQLFileSetList : public IQLFileSetList, public IQLFileSetListPrivate {
 public:
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  // nullptr outside the list.
  IQLFileSetPtr GetFileSet(int index) const override;
  // The first file set of that name (without case), or nullptr.
  IQLFileSetPtr GetFileSetByName(const String& name) const override;
  void Add(const IQLFileSetPtr& fileSet) override { FItems.push_back(fileSet); }

 private:
  std::vector<IQLFileSetPtr> FItems;
};

// Registers the list with the IoC container (also run at library load).
void RegisterFileSetListTypes();

}  // namespace ql
