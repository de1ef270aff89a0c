// The gate between starts of children and writers of files.
#include "platform/rtl/SpawnGate.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace ql {

namespace {

struct TGate {
  std::mutex Lock;
  std::condition_variable Passed;
  uint64_t Next = 0;
  std::set<uint64_t> InFlight;  // tickets of the starts under way
};

TGate& Gate() {
  static TGate* const gate = new TGate();  // used by starts until the very end
  return *gate;
}

}  // namespace

TSpawnGateScope::TSpawnGateScope() {
  TGate& gate = Gate();
  std::lock_guard<std::mutex> guard(gate.Lock);
  FTicket = gate.Next++;
  gate.InFlight.insert(FTicket);
}

TSpawnGateScope::~TSpawnGateScope() {
  TGate& gate = Gate();
  {
    std::lock_guard<std::mutex> guard(gate.Lock);
    gate.InFlight.erase(FTicket);
  }
  gate.Passed.notify_all();
}

void WaitForStartsInFlight() {
  TGate& gate = Gate();
  std::unique_lock<std::mutex> guard(gate.Lock);
  // Starts that begin from now on were cloned after the file was closed: only older ones count.
  const uint64_t before = gate.Next;
  gate.Passed.wait(guard, [&] { return gate.InFlight.empty() || *gate.InFlight.begin() >= before; });
}

}  // namespace ql
