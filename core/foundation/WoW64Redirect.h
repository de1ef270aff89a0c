// A scope object for the 64-bit file-system redirection of 32-bit processes. Linux has no such
// redirection, so the object reports it as unavailable and never switches anything.
#pragma once

#include <memory>

namespace ql {

// One redirection scope; released, it reverts what it switched off. Not thread-safe: one owner.
class IWow64Redirect {
 public:
  virtual ~IWow64Redirect() = default;
  virtual bool IsRedirectionAvailable() = 0;
  virtual void DisableRedirection() = 0;
  virtual void RevertRedirection() = 0;
};

std::shared_ptr<IWow64Redirect> NewWow64Redirect();

}  // namespace ql
