// Registered window messages broadcast between the running instances of one user.
//
// Every instance that wants to hear broadcasts opens a TMessageWindow: a Unix-domain datagram
// socket in the user's 0700 runtime folder. A broadcast goes to every socket there. Receivers
// drop datagrams from other users and from their own process.
#pragma once

#include <cstdint>
#include <string>

#include "base/Text.h"

namespace ql {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// One window message as a receiver sees it.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// The number for a message name, in 0xC000..0xFFFF: the same name gives the same number in every
// process. 0 for an empty name. Thread-safe.
UINT RegisterWindowMessage(StringView name);

// Sends the registered message to every running instance of this user, waiting at most timeoutMs
// for each receiver whose queue is full. Results are not collected. Thread-safe.
void BroadcastWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs);

// The per-user runtime folder for sockets and locks: $XDG_RUNTIME_DIR/Quillon8, else
// Quillon8-<uid> in the temp folder; created 0700 and checked to be our own real folder.
// Raises EOSError when it cannot be made safe.
std::string UserRuntimeFolder();

// This instance's receiving end of broadcasts. One thread receives at a time.
class TMessageWindow {
 public:
  TMessageWindow();  // raises EOSError when the socket cannot be opened
  ~TMessageWindow();
  TMessageWindow(const TMessageWindow&) = delete;
  TMessageWindow& operator=(const TMessageWindow&) = delete;

  // A descriptor that polls readable when a message may be waiting.
  int Handle() const { return fd_; }
  // Waits at most timeoutMs (0: do not wait) for a message from another process of this user.
  bool Receive(TMessage& message, int timeoutMs);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace ql
