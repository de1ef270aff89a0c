// A helper of the descriptor tests: one member of a descriptor evaluated as an expression would,
// with a failure shown as "!" and its message.
#pragma once

#include <vector>

#include "base/Exception.h"
#include "core/variables/expressions/Descriptors.h"

namespace ql::desctest {

// "<missing>" when there is no such member; `params` go to a function member.
inline String EvalMember(const IDescriptorPtr& d, StringView member, const std::vector<String>& params = {}) {
  IDescriptorPtr m;
  if (!d->TryGetMember(member, m)) return u"<missing>";
  try {
    if (auto f = std::dynamic_pointer_cast<IFunctionDescriptor>(m)) f->SetParameters(params);
    return m->ToString();
  } catch (const Exception& e) {
    return u"!" + e.Message();
  }
}

}  // namespace ql::desctest
