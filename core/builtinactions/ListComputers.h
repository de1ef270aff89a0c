// The computers of the network, for the host's property pages. This system has no network browse,
// so the list is always empty, and its message says so.
#pragma once

#include <memory>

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
  int GetCount() const override { return 0; }
  String GetItem(int) const override { return String(); }
  void Refresh() override {}
  // Why the list is empty, for the page to show.
  static String EmptyListReason();
};

IQLComputerListPtr CreateComputerList();

}  // namespace ql
