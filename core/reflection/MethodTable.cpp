// The process-wide method tables.
#include "core/reflection/MethodTable.h"

#include <map>
#include <mutex>

#include "platform/rtl/SysUtils.h"

namespace ql {

void TRttiMethod::Invoke(TObject* self, std::vector<TRttiValue>& args, TRttiValue& result) const {
  // Invokers index args once per parameter without checking, so the count has to match before the
  // call.
  if (args.size() != Params.size()) throw EInvocationError(u"Parameter count mismatch");
  Invoker(self, args, result);
}

const TRttiMethod* TRttiClassMembers::FindMethod(StringView name) const {
  for (const auto& m : FMethods)
    if (SameText(m->Name, name)) return m.get();
  return nullptr;
}

const TMemberAttributes* TRttiClassMembers::PropertyAttributes(StringView name) const {
  for (const auto& [property, attributes] : FPropertyAttributes)
    if (SameText(property, name)) return &attributes;
  return nullptr;
}

namespace {

struct TTables {
  std::mutex Lock;
  // Tables are keyed by the address of the class info and are not removed, so a pointer from Find
  // stays valid after the lock is released, even as the map grows.
  std::map<const TClassInfo*, std::unique_ptr<TRttiClassMembers>> ByClass;
};

TTables& Tables() {
  // Built on first use, so a registration that runs during static initialisation finds it ready.
  static TTables tables;
  return tables;
}

}  // namespace

void TRttiMethodTables::Add(std::unique_ptr<TRttiClassMembers> table) {
  TTables& t = Tables();
  std::lock_guard<std::mutex> guard(t.Lock);
  // The key is read before table is moved from.
  const TClassInfo* cls = &table->ClassType();
  // emplace keeps an existing entry, so when two threads declare one class at once, the later
  // table is dropped.
  t.ByClass.emplace(cls, std::move(table));
}

const TRttiClassMembers* TRttiMethodTables::Find(const TClassInfo& cls) {
  TTables& t = Tables();
  std::lock_guard<std::mutex> guard(t.Lock);
  auto it = t.ByClass.find(&cls);
  return it == t.ByClass.end() ? nullptr : it->second.get();
}

bool TRttiMethodTables::HasTable(const TClassInfo& cls) {
  for (const TClassInfo* c = &cls; c; c = c->Parent())
    if (Find(*c)) return true;
  return false;
}

const TRttiMethod* TRttiMethodTables::FindMethod(const TClassInfo& cls, StringView name) {
  // Find takes the lock itself for each level; holding it here would deadlock, as the mutex is not
  // recursive.
  for (const TClassInfo* c = &cls; c; c = c->Parent())
    if (const TRttiClassMembers* table = Find(*c))
      if (const TRttiMethod* m = table->FindMethod(name)) return m;
  return nullptr;
}

String GetMemberAlias(const String& name, const TMemberAttributes& attributes) {
  return attributes.Alias.empty() ? name : attributes.Alias;
}

bool GetMemberHidden(const TMemberAttributes& attributes) { return attributes.Hide; }

}  // namespace ql
