// How qlrun's text reaches its standard output and standard error: whole while the reader keeps
// up, and never waited for once a stop is under way.
//
// A reader that never reads (a stopped `cat`, `| sleep`) fills the pipe, and a plain write then
// waits for ever: the thread that prints holds the console's lock and every poster queues behind
// it, so no stop could end the build. These writers wait for a slow reader only until a stop is
// marked; from then on they write what the descriptor takes at once and drop the rest.
#pragma once

#include <cstddef>
#include <mutex>
#include <string_view>

namespace ql::qlrun {

// Marks a stop as under way and wakes every writer waiting on a reader. Async-signal-safe once
// MakeConsoleStopReady has run (before the handlers that call it are installed).
void MakeConsoleStopReady();
void MarkConsoleStop();
bool ConsoleStopMarked();

// One descriptor's writer. Thread-safe: writes are serialised, each whole, or cut where a stop
// dropped the rest.
class TConsoleWriter {
 public:
  explicit TConsoleWriter(int fd);
  ~TConsoleWriter();
  TConsoleWriter(const TConsoleWriter&) = delete;
  TConsoleWriter& operator=(const TConsoleWriter&) = delete;

  // False when the descriptor refused the text (errno tells why: EPIPE for a reader that has
  // gone). Text dropped because of a stop is no failure.
  bool Write(std::string_view text);
  // The lines dropped so far (a line cut part way counts).
  size_t DroppedLines() const;

 private:
  bool WriteLocked(std::string_view text);

  mutable std::mutex FLock;
  const int FFd;
  int FOwn = -1;         // a non-blocking description of our own on the same pipe or terminal
  bool FSocket = false;  // a send can be told not to wait
  bool FFile = false;    // a file never makes a writer wait
  size_t FDropped = 0;
};

// The writers of descriptors 1 and 2, made at first use.
TConsoleWriter& StdOutWriter();
TConsoleWriter& StdErrWriter();

}  // namespace ql::qlrun
