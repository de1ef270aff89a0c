// The redirection scope: there is no switch to find on Linux, so every object stays unswitched
// and its release has nothing to revert.
#include "core/foundation/WoW64Redirect.h"

namespace ql {

namespace {

class TWow64Redirect final : public IWow64Redirect {
 public:
  bool IsRedirectionAvailable() override { return false; }
  void DisableRedirection() override {}
  void RevertRedirection() override {}
};

}  // namespace

std::shared_ptr<IWow64Redirect> NewWow64Redirect() { return std::make_shared<TWow64Redirect>(); }

}  // namespace ql
