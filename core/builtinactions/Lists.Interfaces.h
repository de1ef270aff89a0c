// Stacks and queues: the named lists of text items a build pushes to and pops from, the list of
// lists handed to editors, the registry of list types and the design-time service that finds a
// project's lists.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/foundation/InterfacedStringList.h"
#include "core/serialization/Common.h"
#include "core/variables/ProjectObjects.h"

namespace ql {

class TStringList;

QL_ENUM(TQLListType, ltQueue, ltStack)

// The project-object category of every stack and queue.
inline constexpr const Char* kListObjectCategory = u"ListObject";

// A named stack or queue of text items. Index 0 is the head: every read and removal takes it; a
// queue adds at the end, a stack at the head. Item operations raise on failure.
class IQLList : public virtual IProjectObject {
 public:
  virtual String TypeName() const = 0;
  virtual String GetCategory() const = 0;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual void ClearList() = 0;
  virtual int GetCount() const = 0;
  virtual TQLListType GetListType() const = 0;
  virtual void SetListType(TQLListType value) = 0;
  // Every line of the text, empty lines too.
  virtual void AddListItems(const String& text) = 0;
  // Nothing for an empty text.
  virtual void Push(const String& item) = 0;
  // Every item that is neither empty nor exactly CRLF, in list order.
  virtual void Push(const TStringList& items) = 0;
  // Waits up to waitSeconds for an item (polling outside the lock), then takes the head; raises
  // "No items in the list." (with the time-out when it waited) on an empty list.
  virtual String Pop(int waitSeconds) = 0;
  virtual String Peek() const = 0;
  // Nothing for an empty text; an index beyond the end raises EListError.
  virtual void Insert(const String& item, int index) = 0;
  virtual IInterfacedStringListPtr GetListItems() const = 0;
  virtual bool IsEmpty() const = 0;
};
using IQLListPtr = std::shared_ptr<IQLList>;

// Thread-safety: one lock guards the items, the name and the type, so parallel branches may push
// and pop at once; exclusive use across several operations goes through the project-object
// service's acquire and release.
class TQLListObject : public TSerializableObject, public IQLList {
  QL_CLASS(TQLListObject)

 public:
  String Get_Category() const override { return kListObjectCategory; }
  String Get_Name() const override;
  void Set_Name(const String& value) override;
  void Reset() override { ClearList(); }

  String TypeName() const override { return u"BaseList"; }
  String GetCategory() const override { return Get_Category(); }
  String GetName() const override { return Get_Name(); }
  void SetName(const String& value) override { Set_Name(value); }
  void ClearList() override;
  int GetCount() const override;
  TQLListType GetListType() const override;
  void SetListType(TQLListType value) override;
  void AddListItems(const String& text) override;
  void Push(const String& item) override;
  void Push(const TStringList& items) override;
  String Pop(int waitSeconds) override;
  String Peek() const override;
  void Insert(const String& item, int index) override;
  IInterfacedStringListPtr GetListItems() const override;
  bool IsEmpty() const override { return GetCount() <= 0; }

 private:
  void PushLocked(const String& item);  // FLock held

  mutable std::mutex FLock;
  String FName;
  TQLListType FListType = ltQueue;
  std::vector<String> FItems;
};

class IQLListList {
 public:
  virtual ~IQLListList() = default;
  virtual int GetCount() const = 0;
  virtual IQLListPtr GetList(int index) const = 0;
  // Names compare without case; the first match wins; nullptr when none.
  virtual IQLListPtr FindListByName(const String& name) const = 0;
};
using IQLListListPtr = std::shared_ptr<IQLListList>;

class IQLListListPrivate {
 public:
  virtual ~IQLListListPrivate() = default;
  virtual void AddList(const IQLListPtr& list) = 0;
};

// Thread-safety: none; filled once by whoever made it.
class TQLListList final : public IQLListList, public IQLListListPrivate {
 public:
  int GetCount() const override { return static_cast<int>(FLists.size()); }
  IQLListPtr GetList(int index) const override;
  IQLListPtr FindListByName(const String& name) const override;
  void AddList(const IQLListPtr& list) override { FLists.push_back(list); }

 private:
  std::vector<IQLListPtr> FLists;
};

// The class of a list type: the type table of TQLListObject or a descendant.
using TQLListClass = const TClassInfo*;

class IQLListTypeRegistry {
 public:
  virtual ~IQLListTypeRegistry() = default;
  // A second registration of a type name changes nothing.
  virtual void RegisterListClass(TQLListClass listClass) = 0;
  // Fills `list` with the type names, each with its class (as the object, not owned).
  virtual void GetListClasses(TStringList& list) const = 0;
  // Names compare without case; nullptr when none.
  virtual TQLListClass FindListClass(const String& typeName) const = 0;
};

class IQLListDesignServices {
 public:
  virtual ~IQLListDesignServices() = default;
  // The project's lists whose type name is among the comma-separated typeNames (all when empty).
  virtual IQLListListPtr GetLists(const String& typeNames) = 0;
};

// The single instances, created on first use. Safe from any thread.
std::shared_ptr<IQLListTypeRegistry> QLListTypeRegistry();
std::shared_ptr<IQLListDesignServices> QLListDesignServices();

// Registers TQLListObject with the serialization registry and the list-type registry. Once per
// process.
void RegisterListTypes();

}  // namespace ql
