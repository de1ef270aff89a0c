// File-set patterns (folder part and mask of one include or exclude rule) and named pattern lists.
#pragma once

#include <vector>

#include "core/variables/filesets/Interfaces.h"

namespace ql {

// One pattern. Thread-safety: none; belongs to its file set's thread.
class TQLFileSetPattern : public TSerializableObject, public IQLFileSetPattern {
  QL_CLASS(TQLFileSetPattern)
 public:
  bool GetRecurse() const override { return FRecurse; }
  void SetRecurse(bool value) override { FRecurse = value; }
  String GetItem() const override { return FItem; }
  void SetItem(const String& value) override { FItem = value; }
  String GetComment() const override { return FComment; }
  void SetComment(const String& value) override { FComment = value; }
  String GetExpandedItem() const override { return FExpandedItem; }
  Variant GetDispatch() override;
  Variant DispatchProperty() const { return const_cast<TQLFileSetPattern*>(this)->GetDispatch(); }
  bool Prepare(IQLActionInternal* AAction, bool isInclude) override;
  bool GetDirectoriesOnly() const override { return FIncludedAttributes == DirectoriesOnly; }
  void SetDirectoriesOnly(bool value) override { FIncludedAttributes = value ? DirectoriesOnly : FilesOnly; }
  TIncludedAttributes GetIncludedAttributes() const override { return FIncludedAttributes; }
  void SetIncludedAttributes(TIncludedAttributes value) override { FIncludedAttributes = value; }

 private:
  String FItem;
  String FComment;
  bool FRecurse = false;
  TIncludedAttributes FIncludedAttributes = FilesAndDirectories;
  String FExpandedItem;
};

// An ordered, named list of patterns. Thread-safety: none.
class TQLFileSetPatternList : public TSerializableObject, public IQLFileSetPatternList {
  QL_CLASS(TQLFileSetPatternList)
 public:
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  IQLFileSetPatternPtr GetFileSetPattern(int index) const override;
  void Clear() override { FItems.clear(); }
  IQLFileSetPatternPtr AddFileSetPattern() override;
  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  Variant GetDispatch() override;
  Variant DispatchProperty() const { return const_cast<TQLFileSetPatternList*>(this)->GetDispatch(); }

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  // Script methods.
  Variant AddPattern();
  void Delete(int index);  // ignored outside the list
  int IndexOf(const Variant& pattern) const;
  Variant GetPattern(int index);

 private:
  String FName;
  std::vector<IQLFileSetPatternPtr> FItems;
};

// Registers both pattern classes with the serialization registry and the IoC container (also run
// at library load; a second call does nothing).
void RegisterFileSetPatternTypes();
// Registers the pattern-list script methods with the scripting service.
void RegisterPatternScriptFunctions();

}  // namespace ql
