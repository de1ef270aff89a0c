// A shared string list whose entries can carry interface references.
#pragma once

#include <memory>

#include "base/Text.h"
#include "platform/rtl/Classes.h"

namespace ql {

// An interface reference as the list keeps it; entries are matched by the very pointer held.
using TInterfaceRef = std::shared_ptr<void>;

// Texts with an optional interface each. Index errors are the inner list's EStringListError,
// except Delete, which ignores an index outside the list. Not thread-safe.
class IInterfacedStringList {
 public:
  virtual ~IInterfacedStringList() = default;

  virtual int GetCount() const = 0;
  // Null for an entry without an interface.
  virtual TInterfaceRef GetObject(int Index) const = 0;
  virtual void SetObject(int Index, TInterfaceRef AObject) = 0;
  virtual String GetString(int Index) const = 0;
  virtual void SetString(int Index, const String& Value) = 0;
  virtual TDuplicates GetDuplicates() const = 0;
  virtual void SetDuplicates(TDuplicates Value) = 0;
  virtual String GetText() const = 0;
  virtual void SetText(StringView Value) = 0;
  virtual int Add(const String& S) = 0;
  virtual int AddObject(const String& S, TInterfaceRef AObject) = 0;
  virtual void Clear() = 0;
  virtual void Delete(int Index) = 0;
  // Removes the first entry holding exactly this reference; none: nothing.
  virtual void Remove(const TInterfaceRef& AObject) = 0;
  virtual void Exchange(int Index1, int Index2) = 0;
  virtual bool Find(StringView S, int& Index) const = 0;
  virtual int IndexOf(StringView S) const = 0;
  virtual int IndexOfName(StringView Name) const = 0;
  virtual int IndexOfObject(const TInterfaceRef& AObject) const = 0;
  virtual void Insert(int Index, const String& S) = 0;
  virtual void InsertObject(int Index, const String& S, TInterfaceRef AObject) = 0;
  virtual void Move(int CurIndex, int NewIndex) = 0;
  virtual void Sort() = 0;
};

using IInterfacedStringListPtr = std::shared_ptr<IInterfacedStringList>;

// Forwards to an owned string list; each entry's object slot holds the interface reference
// itself (the shared pointer releases it when the entry goes).
class TBaseInterfacedStringList : public IInterfacedStringList {
 public:
  // Hashed asks for hashed name and value lookups; the inner list answers the same either way.
  explicit TBaseInterfacedStringList(bool Hashed);
  ~TBaseInterfacedStringList() override;

  int GetCount() const override;
  TInterfaceRef GetObject(int Index) const override;
  void SetObject(int Index, TInterfaceRef AObject) override;
  String GetString(int Index) const override;
  void SetString(int Index, const String& Value) override;
  TDuplicates GetDuplicates() const override;
  void SetDuplicates(TDuplicates Value) override;
  String GetText() const override;
  void SetText(StringView Value) override;
  int Add(const String& S) override;
  int AddObject(const String& S, TInterfaceRef AObject) override;
  void Clear() override;
  void Delete(int Index) override;
  void Remove(const TInterfaceRef& AObject) override;
  void Exchange(int Index1, int Index2) override;
  bool Find(StringView S, int& Index) const override;
  int IndexOf(StringView S) const override;
  int IndexOfName(StringView Name) const override;
  int IndexOfObject(const TInterfaceRef& AObject) const override;
  void Insert(int Index, const String& S) override;
  void InsertObject(int Index, const String& S, TInterfaceRef AObject) override;
  void Move(int CurIndex, int NewIndex) override;
  void Sort() override;

 protected:
  TStringList FList;
};

class TInterfacedStringList : public TBaseInterfacedStringList {
 public:
  TInterfacedStringList() : TBaseInterfacedStringList(false) {}
};

}  // namespace ql
