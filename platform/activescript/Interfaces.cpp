// The engines by language: each backend registers its factory here, and a script site makes its
// engine through it, so that the site and the backends meet only in the contract.
#include <map>
#include <mutex>

#include "platform/activescript/Interfaces.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

std::mutex& LanguagesLock() {
  static std::mutex lock;
  return lock;
}
std::map<String, TActiveScriptFactory>& Languages() {
  static std::map<String, TActiveScriptFactory> languages;
  return languages;
}

}  // namespace

void RegisterActiveScriptLanguage(const String& language, TActiveScriptFactory factory) {
  std::lock_guard<std::mutex> guard(LanguagesLock());
  Languages()[UpperCase(language)] = std::move(factory);
}

void UnregisterActiveScriptLanguage(const String& language) {
  std::lock_guard<std::mutex> guard(LanguagesLock());
  Languages().erase(UpperCase(language));
}

IActiveScriptPtr CreateActiveScript(const String& language) {
  TActiveScriptFactory factory;
  {
    std::lock_guard<std::mutex> guard(LanguagesLock());
    auto it = Languages().find(UpperCase(language));
    if (it != Languages().end()) factory = it->second;
  }
  IActiveScriptPtr engine = factory ? factory() : nullptr;
  if (!engine) throw EOleSysError(u"Invalid class string", REGDB_E_CLASSNOTREG);
  return engine;
}

}  // namespace ql
