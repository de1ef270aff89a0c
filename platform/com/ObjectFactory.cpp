// The process's table of named object factories.
#include "platform/com/ObjectFactory.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "platform/com/AutoObject.h"

namespace ql {

namespace {

struct TEntry {
  String Name;  // as registered
  TObjectFactoryFunc Factory;
};

// The map key is the lower-case name and the entry keeps the spelling given, so lookups ignore
// case while listings show the name as registered. Readers share Lock; changes to Entries take it
// exclusively.
struct TFactoryTable {
  std::shared_mutex Lock;
  std::map<String, TEntry> Entries;  // by lower-case name
};

TFactoryTable& Table() {
  static TFactoryTable* table = new TFactoryTable();  // lives as long as the library: objects outlive statics
  return *table;
}

// Both failures of Create end here, so an unknown name and a factory that answers null look the
// same to the caller. The message shows the name as the caller spelled it.
[[noreturn]] void CannotCreate(StringView className) {
  throw EOleSysError(ScriptErrorText(kErrCannotCreate) + u": '" + String(className) + u"'",
                     kControlFacilityBase | kErrCannotCreate);
}

}  // namespace

void TObjectFactory::Register(StringView className, TObjectFactoryFunc factory) {
  if (className.empty()) throw EArgumentException(u"An object factory needs a class name.");
  if (!factory) throw EArgumentException(u"The object factory of " + String(className) + u" is empty.");
  TFactoryTable& t = Table();
  std::unique_lock<std::shared_mutex> guard(t.Lock);
  // Assignment replaces an earlier entry whole, spelling included: after One and then ONE the
  // table holds a single entry, ONE.
  t.Entries[AsciiLower(className)] = TEntry{String(className), std::move(factory)};
}

bool TObjectFactory::Unregister(StringView className) {
  TFactoryTable& t = Table();
  std::unique_lock<std::shared_mutex> guard(t.Lock);
  return t.Entries.erase(AsciiLower(className)) != 0;
}

bool TObjectFactory::IsRegistered(StringView className) {
  TFactoryTable& t = Table();
  std::shared_lock<std::shared_mutex> guard(t.Lock);
  return t.Entries.count(AsciiLower(className)) != 0;
}

std::vector<String> TObjectFactory::RegisteredNames() {
  std::vector<String> names;
  TFactoryTable& t = Table();
  std::shared_lock<std::shared_mutex> guard(t.Lock);
  // The map iterates in key order, which is what makes the result sorted without case.
  for (const auto& [key, entry] : t.Entries) names.push_back(entry.Name);
  return names;
}

std::shared_ptr<IDispatch> TObjectFactory::Create(StringView className) {
  // The function is copied under the shared lock and run after its release. A factory can then
  // register or create other classes without deadlocking on Lock, and a concurrent Unregister
  // cannot destroy the function while it runs.
  TObjectFactoryFunc factory;
  {
    TFactoryTable& t = Table();
    std::shared_lock<std::shared_mutex> guard(t.Lock);
    auto it = t.Entries.find(AsciiLower(className));
    if (it != t.Entries.end()) factory = it->second.Factory;
  }
  if (!factory) CannotCreate(className);
  std::shared_ptr<IDispatch> object = factory();
  if (!object) CannotCreate(className);
  return object;
}

std::shared_ptr<IDispatch> CreateObjectByName(StringView className) { return TObjectFactory::Create(className); }

}  // namespace ql
