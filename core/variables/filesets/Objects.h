// The file set: a named, stored query over the file system (base folder, include and exclude
// patterns, filters, sorting and output format) and the ordered list its last refresh found.
#pragma once

#include <optional>
#include <vector>

#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/Interfaces.h"

namespace ql {

// One listed entry: its full name and record.
struct TFileSetItem {
  String FileName;
  TFileRec Rec;
};

// A file set is a project object (category, name, reset) of its project's list.
class IQLFileSet : public virtual IProjectObject {
 public:
  virtual std::shared_ptr<TObject> GetObject() = 0;
  virtual String GetPropertyAsString(const String& name, bool raiseIfMissing) const = 0;
  virtual bool HasProperty(const String& name) const = 0;
  virtual void RefreshFileSet(IQLActionInternal* action) = 0;
  virtual void Refresh() = 0;
  virtual const std::vector<TFileSetItem>& GetFileList() const = 0;
  virtual IQLFileSetPatternListPtr GetPatternList() const = 0;
  virtual void SetPatternList(const IQLFileSetPatternListPtr& value) = 0;
  virtual IQLFileSetPatternListPtr GetExcludePatternList() const = 0;
  virtual void SetExcludePatternList(const IQLFileSetPatternListPtr& value) = 0;
  virtual IQLFileSetFilterListPtr GetFilterList() const = 0;
  virtual void SetFilterList(const IQLFileSetFilterListPtr& value) = 0;
  virtual String GetBaseDirectory() const = 0;
  virtual void SetBaseDirectory(const String& value) = 0;
  virtual String GetExpandedBaseDirectory() const = 0;
  virtual TFileSetQuoteType GetOutputQuoting() const = 0;
  virtual TFileSetSepType GetOutputSeparator() const = 0;
  virtual void SetOutputQuoting(TFileSetQuoteType value) = 0;
  virtual void SetOutputSeparator(TFileSetSepType value) = 0;
  virtual String GetFileListAsString() const = 0;
  virtual String GetFileListAsString(TFileSetQuoteType quote) const = 0;
  virtual String GetFileListAsString(TFileSetSepType separatorType) const = 0;
  virtual String GetFileListAsString(TFileSetQuoteType quote, TFileSetSepType separatorType) const = 0;
  virtual String GetFileListAsString(TFileSetQuoteType quote, const String& separatorText) const = 0;
  virtual String GetFileListAsString(const String& separatorText) const = 0;
  virtual uint64_t GetTotalSize() const = 0;
  virtual bool GetRecurseHiddenSystem() const = 0;
  virtual void SetRecurseHiddenSystem(bool value) = 0;
  virtual int GetCount() const = 0;
  // The empty text outside the list.
  virtual String GetFileName(int index) const = 0;
  virtual bool GetSortAscending() const = 0;
  virtual TFileSetSorting GetSortBy() const = 0;
  virtual void SetSortAscending(bool value) = 0;
  virtual void SetSortBy(TFileSetSorting value) = 0;
};

// Thread-safety: one thread refreshes and reads a file set at a time; share it between threads
// only through the project-object service's acquire and release.
class TQLFileSetObject : public TSerializableObject, public IQLFileSet {
  QL_CLASS(TQLFileSetObject)
 public:
  TQLFileSetObject();
  ~TQLFileSetObject() override;

  String Get_Category() const override { return kFileSetObjectCategory; }
  String Get_Name() const override { return FName; }
  void Set_Name(const String& value) override { FName = value; }
  void Reset() override;

  std::shared_ptr<TObject> GetObject() override;
  String GetPropertyAsString(const String& name, bool raiseIfMissing) const override;
  bool HasProperty(const String& name) const override;
  // Raises "Failed to prepare FileSet." when a base folder, pattern or filter fails to prepare.
  void RefreshFileSet(IQLActionInternal* action) override;
  void Refresh() override;
  // Expands the base folder, filters and patterns for the next scan; false on the first failure.
  bool Prepare(IQLActionInternal* action);
  const std::vector<TFileSetItem>& GetFileList() const override {
    EnsureRecords();
    return FFileList;
  }
  IQLFileSetPatternListPtr GetPatternList() const override { return FPatternList; }
  void SetPatternList(const IQLFileSetPatternListPtr& value) override { FPatternList = value; }
  IQLFileSetPatternListPtr GetExcludePatternList() const override { return FExcludePatternList; }
  void SetExcludePatternList(const IQLFileSetPatternListPtr& value) override { FExcludePatternList = value; }
  IQLFileSetFilterListPtr GetFilterList() const override { return FFilterList; }
  void SetFilterList(const IQLFileSetFilterListPtr& value) override { FFilterList = value; }
  String GetBaseDirectory() const override { return FBaseDirectory; }
  void SetBaseDirectory(const String& value) override { FBaseDirectory = value; }
  String GetExpandedBaseDirectory() const override { return FExpandedBaseDirectory; }
  TFileSetQuoteType GetOutputQuoting() const override { return FOutputQuoting; }
  TFileSetSepType GetOutputSeparator() const override { return FOutputSeparator; }
  void SetOutputQuoting(TFileSetQuoteType value) override { FOutputQuoting = value; }
  void SetOutputSeparator(TFileSetSepType value) override { FOutputSeparator = value; }
  String GetFileListAsString() const override;
  String GetFileListAsString(TFileSetQuoteType quote) const override;
  String GetFileListAsString(TFileSetSepType separatorType) const override;
  String GetFileListAsString(TFileSetQuoteType quote, TFileSetSepType separatorType) const override;
  String GetFileListAsString(TFileSetQuoteType quote, const String& separatorText) const override;
  String GetFileListAsString(const String& separatorText) const override;
  uint64_t GetTotalSize() const override {
    EnsureRecords();
    return FTotalSize;
  }
  bool GetRecurseHiddenSystem() const override { return FRecurseHiddenSystem; }
  void SetRecurseHiddenSystem(bool value) override { FRecurseHiddenSystem = value; }
  int GetCount() const override { return static_cast<int>(FFileList.size()); }
  String GetFileName(int index) const override;
  bool GetSortAscending() const override { return FSortAscending; }
  TFileSetSorting GetSortBy() const override { return FSortBy; }
  void SetSortAscending(bool value) override { FSortAscending = value; }
  void SetSortBy(TFileSetSorting value) override { FSortBy = value; }

  // Script method "File": EListError for an index outside the list.
  String GetFile(int index) const;
  Variant GetAsIDispatch();

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  // The lists as stored objects and as automation objects, for the type table.
  std::shared_ptr<TObject> PatternListObject() const;
  std::shared_ptr<TObject> ExcludePatternListObject() const;
  std::shared_ptr<TObject> FilterListObject() const;
  Variant IncludePatternsDispatch() const;
  Variant ExcludePatternsDispatch() const;
  Variant FiltersDispatch() const;

 private:
  void Sort();
  // Reads the sizes and times the scan left for later.
  void EnsureRecords() const;

  String FName;
  String FBaseDirectory;
  String FExpandedBaseDirectory;
  IQLFileSetPatternListPtr FPatternList;
  IQLFileSetPatternListPtr FExcludePatternList;
  IQLFileSetFilterListPtr FFilterList;
  mutable std::vector<TFileSetItem> FFileList;
  mutable uint64_t FTotalSize = 0;
  mutable bool FRecordsPending = false;
  TFileSetQuoteType FOutputQuoting = qtDouble;
  TFileSetSepType FOutputSeparator = spComma;
  bool FRecurseHiddenSystem = false;
  TFileSetSorting FSortBy = fsNone;
  bool FSortAscending = false;
  IQLActionInternal* FRunningAction = nullptr;
};

// The separator text of a separator type (empty for spOther and spNone).
String FileSetSeparatorText(TFileSetSepType separatorType);

// A file set taken for itself through the project-object service while this lives, and given
// back when it goes; empty when the service has no file set of that name.
class TAcquiredFileSet {
 public:
  TAcquiredFileSet(std::shared_ptr<IProjectObjectService> service, const String& name);
  ~TAcquiredFileSet();
  TAcquiredFileSet(const TAcquiredFileSet&) = delete;
  TAcquiredFileSet& operator=(const TAcquiredFileSet&) = delete;

  explicit operator bool() const { return FFileSet != nullptr; }
  const IQLFileSetPtr& Get() const { return FFileSet; }
  IQLFileSet& operator*() const { return *FFileSet; }
  IQLFileSet* operator->() const { return FFileSet.get(); }

 private:
  std::shared_ptr<IProjectObjectService> FService;
  IProjectObjectPtr FObject;
  IQLFileSetPtr FFileSet;
};

// The names the file set `name` lists, read while it is taken; nothing when there is no such set.
std::optional<std::vector<String>> AcquiredFileSetNames(const std::shared_ptr<IProjectObjectService>& service,
                                                        const String& name);

// Registers the file set with the serialization registry and the IoC container (also run at
// library load; a second call does nothing).
void RegisterFileSetObjectTypes();

}  // namespace ql
