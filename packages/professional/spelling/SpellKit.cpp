// Opens the spell checker's part library on first use.
#include "packages/professional/spelling/SpellKit.h"

#include "base/Exception.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql::propack::spelling {

ISpellKitPart& SpellKit() {
  static const TLazyPart<ISpellKitPart> part(reinterpret_cast<const void*>(&SpellKit), kSpellKitPartFile,
                                             "QLSpellKitPart");
  return part.Required(u"The spell check");
}

}  // namespace ql::propack::spelling
