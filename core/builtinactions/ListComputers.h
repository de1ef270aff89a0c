// The computers of the network, for the host's property pages: the hosts that the local network's
// service discovery (the Avahi daemon) knows to announce a workstation or a file-sharing service.
// Without a daemon, or without its client library, the list is empty and that is no error.
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"

namespace ql {

// Thread-safety: none; one list belongs to one page.
class IQLComputerList {
 public:
  virtual ~IQLComputerList() = default;
  virtual int GetCount() const = 0;
  // Empty text out of range.
  virtual String GetItem(int index) const = 0;
  virtual void Refresh() = 0;
};
using IQLComputerListPtr = std::shared_ptr<IQLComputerList>;

class TQLListComputers final : public IQLComputerList {
 public:
  int GetCount() const override { return static_cast<int>(FNames.size()); }
  String GetItem(int index) const override;
  // Asks the daemon again; waits at most kBrowseMs for its answers.
  void Refresh() override;
  // Why a list may be empty, for the page to show.
  static String EmptyListReason();

  static constexpr int kBrowseMs = 3000;

 private:
  std::vector<String> FNames;  // sorted without case, each once
};

IQLComputerListPtr CreateComputerList();

}  // namespace ql
