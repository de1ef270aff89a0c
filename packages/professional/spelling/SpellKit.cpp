// Opens the spell checker's part library on first use.
#include "packages/professional/spelling/SpellKit.h"

#include "base/Exception.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql::propack::spelling {

ISpellKitPart& SpellKit() {
  static const TLazyModule module =
      LoadModuleBeside(reinterpret_cast<const void*>(&SpellKit), kSpellKitPartFile, "QLSpellKitPart");
  if (!module.Entry) throw Exception(u"The spell check cannot run: " + module.Problem);
  static ISpellKitPart* const kit = reinterpret_cast<ISpellKitPart* (*)()>(module.Entry)();
  return *kit;
}

}  // namespace ql::propack::spelling
