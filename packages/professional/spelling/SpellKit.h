// The spell checker as the action sees it: the kit of the part library (SpellKitPart.h), opened
// on the first call. A part that cannot be loaded raises an Exception naming why.
#pragma once

#include "packages/professional/spelling/SpellKitPart.h"

namespace ql::propack::spelling {

ISpellKitPart& SpellKit();

}  // namespace ql::propack::spelling
