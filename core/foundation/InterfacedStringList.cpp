// The shared string list with interface references.
#include "core/foundation/InterfacedStringList.h"

namespace ql {

TBaseInterfacedStringList::TBaseInterfacedStringList(bool) {}
TBaseInterfacedStringList::~TBaseInterfacedStringList() = default;

int TBaseInterfacedStringList::GetCount() const { return FList.Count(); }
// The reference is returned by value, so a caller that keeps it holds the object alive even after
// the entry is gone.
TInterfaceRef TBaseInterfacedStringList::GetObject(int Index) const { return FList.Objects(Index); }
// The reference comes by value and is moved on, so the entry gets its own share of ownership
// without another count change.
void TBaseInterfacedStringList::SetObject(int Index, TInterfaceRef AObject) {
  FList.PutObject(Index, std::move(AObject));
}
String TBaseInterfacedStringList::GetString(int Index) const { return FList.Get(Index); }
void TBaseInterfacedStringList::SetString(int Index, const String& Value) { FList.Put(Index, Value); }
TDuplicates TBaseInterfacedStringList::GetDuplicates() const { return FList.Duplicates(); }
void TBaseInterfacedStringList::SetDuplicates(TDuplicates Value) { FList.SetDuplicates(Value); }
String TBaseInterfacedStringList::GetText() const { return FList.Text(); }
void TBaseInterfacedStringList::SetText(StringView Value) { FList.SetText(Value); }
int TBaseInterfacedStringList::Add(const String& S) { return FList.Add(S); }
int TBaseInterfacedStringList::AddObject(const String& S, TInterfaceRef AObject) {
  return FList.AddObject(S, std::move(AObject));
}
void TBaseInterfacedStringList::Clear() { FList.Clear(); }

void TBaseInterfacedStringList::Delete(int Index) {
  // Must come before the inner call, whose index errors would otherwise reach the caller. In a
  // list of three, -1 and 3 are ignored while 2 deletes the last entry.
  if (Index < 0 || Index >= FList.Count()) return;
  FList.Delete(Index);
}

// Uses IndexOfObject, so a null reference finds nothing and entries without an interface stay. One
// call removes one entry; a reference held by several entries needs several calls.
void TBaseInterfacedStringList::Remove(const TInterfaceRef& AObject) {
  const int index = IndexOfObject(AObject);
  // The index has just been found and so lies in range; the inner Delete needs no further check.
  if (index >= 0) FList.Delete(index);
}

void TBaseInterfacedStringList::Exchange(int Index1, int Index2) { FList.Exchange(Index1, Index2); }
bool TBaseInterfacedStringList::Find(StringView S, int& Index) const { return FList.Find(S, Index); }
int TBaseInterfacedStringList::IndexOf(StringView S) const { return FList.IndexOf(S); }
int TBaseInterfacedStringList::IndexOfName(StringView Name) const { return FList.IndexOfName(Name); }

int TBaseInterfacedStringList::IndexOfObject(const TInterfaceRef& AObject) const {
  if (!AObject) return -1;  // entries without an interface hold no reference to match
  // Only the held address is passed on, so equal contents in another object do not match.
  return FList.IndexOfObject(AObject.get());
}

void TBaseInterfacedStringList::Insert(int Index, const String& S) { FList.Insert(Index, S); }
void TBaseInterfacedStringList::InsertObject(int Index, const String& S, TInterfaceRef AObject) {
  FList.InsertObject(Index, S, std::move(AObject));
}
void TBaseInterfacedStringList::Move(int CurIndex, int NewIndex) { FList.Move(CurIndex, NewIndex); }
void TBaseInterfacedStringList::Sort() { FList.Sort(); }

}  // namespace ql
