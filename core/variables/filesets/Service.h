// The run-time file-set service of a project and its automation wrappers of a file-set list and
// of one file set, as custom actions and scripts reach them by name.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/reflection/InterfacedDispatchWrapper.h"
#include "core/variables/filesets/Objects.h"

namespace ql {

// The automation view of one file set. Thread-safety: none; takes no locks (callers acquire the
// file set through the service first).
class TQLFileSetWrapperImpl : public TQLInterfacedDispatchWrapper {
 public:
  explicit TQLFileSetWrapperImpl(IQLFileSetPtr fileSet) : FFileSet(std::move(fileSet)) {}
  const IQLFileSetPtr& FileSet() const { return FFileSet; }

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;
  bool InvokePropertyPut(DISPID id, const Variant& value) override;

 private:
  IQLFileSetPtr FFileSet;
};

// An automation list of file-set wrappers. Thread-safety: none.
class TQLFileSetListImpl : public TQLInterfacedDispatchWrapper {
 public:
  void Add(std::shared_ptr<TQLFileSetWrapperImpl> item) { FItems.push_back(std::move(item)); }
  int Count() const { return static_cast<int>(FItems.size()); }

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  std::vector<std::shared_ptr<TQLFileSetWrapperImpl>> FItems;
};

// What the service needs of the project-object side (stand-in until that module lands): the
// file sets of a project-object list, and the service that locks project objects for a caller.
using TFileSetSource = std::function<std::vector<IQLFileSetPtr>()>;
class IFileSetProjectObjectService {
 public:
  virtual ~IFileSetProjectObjectService() = default;
  // The named object of that category, locked for the caller; nullptr when none.
  virtual std::shared_ptr<IDispatch> AcquireProjectObject(const String& name, const String& category) = 0;
  virtual void ReleaseProjectObject(const std::shared_ptr<IDispatch>& object) = 0;
};

// The file-set service of one project. Thread-safety: lookups only read; exclusive use of a
// file set goes through Aquire/Release.
class TQLFileSetServiceImpl : public TQLInterfacedDispatchWrapper {
 public:
  // `own` gives the file sets of the service's own project-object list, `root` those of the root
  // project (empty when there is none).
  TQLFileSetServiceImpl(TFileSetSource own, TFileSetSource root,
                        std::weak_ptr<IFileSetProjectObjectService> projectObjectService);

  std::shared_ptr<IDispatch> GetFileSetList();
  std::shared_ptr<IDispatch> GetFileSetByName(const String& name);
  std::shared_ptr<IDispatch> GetFileSetByIndex(int index);
  int GetFileSetIndex(const String& name);
  std::shared_ptr<IDispatch> AquireFileSetByName(const String& name);
  std::shared_ptr<IDispatch> AquireFileSetByIndex(int index);
  void ReleaseFileSet(const std::shared_ptr<IDispatch>& fileSet);

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  std::vector<IQLFileSetPtr> Collected() const;
  std::shared_ptr<IDispatch> Acquire(const IQLFileSetPtr& fileSet);

  TFileSetSource FOwn;
  TFileSetSource FRoot;
  std::weak_ptr<IFileSetProjectObjectService> FProjectObjectService;
};

// Registers every file-set type (patterns, filters, objects, lists, interfaces); a second call
// does nothing.
void RegisterFileSetTypes();

}  // namespace ql
