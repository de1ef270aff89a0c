// Anonymous pipes to a child and the threads that move data through them: one reader per
// captured output stream, which decodes the bytes and cuts them into lines, and one writer that
// feeds standard input.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Text.h"

namespace ql {

class TEncoding;

// Owns both descriptors (close-on-exec; the child receives its end through dup2 at the spawn).
// Calls report failure by their result and FLastError (an errno); they do not raise, except the
// constructor without arguments.
class TQLPipe {
 public:
  TQLPipe();  // EOSError "Error on STDIN pipe creation : ..." on failure
  TQLPipe(int readHandle, int writeHandle) : FReadHandle(readHandle), FWriteHandle(writeHandle) {}
  ~TQLPipe() { CloseHandles(); }
  TQLPipe(const TQLPipe&) = delete;
  TQLPipe& operator=(const TQLPipe&) = delete;

  int ReadHandle() const { return FReadHandle; }
  int WriteHandle() const { return FWriteHandle; }
  bool CanRead() const { return FReadHandle >= 0; }
  bool CanWrite() const { return FWriteHandle >= 0; }
  void CloseRead();
  void CloseWrite();
  void CloseHandles();
  // Bytes waiting in the pipe; 0 when unreadable or on failure.
  int BytesAvailable();
  // One read of up to length bytes: the count, 0 at end of input, -1 on failure.
  int ReadBuffer(void* buffer, int length);
  // The whole buffer, or -1 on failure.
  int WriteBuffer(const void* buffer, int length);
  // Text goes to the child as UTF-8.
  int WriteString(StringView text);
  int WriteLn(StringView text);
  // Everything available now, decoded as UTF-8.
  String ReadString();
  int LastError() const { return FLastError; }

 private:
  int FReadHandle = -1;
  int FWriteHandle = -1;
  int FLastError = 0;
};

// Decodes output chunks by an encoding, carrying an incomplete UTF-8 sequence at the end of a
// chunk over to the next one, and cuts the text into lines: LF or CR LF ends a line, NUL becomes
// a blank, TAB stays, other control characters are dropped. Lines longer than kMaxLine are cut so
// that a child printing without line ends cannot make the line grow without bound. A line is cut
// before a secret value (TSecretValues) that would straddle the cut, so that every piece holds it
// whole or not at all (a value longer than half a line excepted): the receivers mask each piece.
class TOutputLineCutter {
 public:
  static constexpr size_t kMaxLine = 65536;
  using TLineProc = std::function<void(const String&)>;

  TOutputLineCutter(const TEncoding* encoding, TLineProc proc) : FEncoding(encoding), FProc(std::move(proc)) {}
  void AddToString(const uint8_t* bytes, size_t count);
  // Delivers what is left as a last line.
  void Complete();
  const String& CurrentLine() const { return FCurrentLine; }

 private:
  // Delivers a full line, keeping back an end of it that begins a masked value.
  void Cut();
  void Deliver();
  void AppendRun(const Char* p, size_t length);
  const TEncoding* FEncoding;
  TLineProc FProc;
  std::string FPending;  // bytes of an incomplete sequence
  String FCurrentLine;
};

// Reads one output stream until the end of input, or until the owner says the child has ended
// (ShutDown): it then drains what arrives within a short, bounded window, so that a grandchild
// that keeps the pipe open cannot hold the run. An exception of the line handler stops delivery;
// the stream is still read and discarded so that the child does not block on a full pipe.
// By default it reads on a thread of its own. Made without one (ownThread false), the thread
// that waits for the child polls PollHandle() beside the child's end and calls Serve() when it
// is readable, which saves a thread per stream and its wake-ups; StartThread() hands the rest of
// the stream to a thread, for a wait that cannot serve the pipe (the grace period of a kill).
class TQLPipeReader {
 public:
  static constexpr int kDrainQuietMs = 20;  // the drain ends after this long without data
  static constexpr int kDrainMaxMs = 250;   // and after this long in any case
  static constexpr size_t kBufferSize = 65536;

  TQLPipeReader(TQLPipe* pipe, TOutputLineCutter::TLineProc readProc, const TEncoding* encoding, bool ownThread = true);
  ~TQLPipeReader();
  TQLPipeReader(const TQLPipeReader&) = delete;
  TQLPipeReader& operator=(const TQLPipeReader&) = delete;

  // Without a thread: the descriptor to poll for input, -1 once the input has ended or a thread
  // reads it.
  int PollHandle() const;
  // Without a thread: takes everything waiting; false at the end of input.
  bool Serve();
  void StartThread();
  // Waits for the thread, or drains on the calling thread when there is none; the last partial
  // line has been delivered when it returns.
  void ShutDown();
  TQLPipe* Pipe() const { return FPipe; }

 private:
  void Execute();
  void Finish();
  // Called once a poll found the pipe readable; false at the end of input.
  bool ReadOnce();

  TQLPipe* FPipe;
  TOutputLineCutter FCutter;
  int FWake = -1;
  std::unique_ptr<uint8_t[]> FBuffer;  // made at the first input: most programs print nothing
  bool FOpen = true;                   // the input has not ended
  bool FFinished = false;
  bool FFailed = false;
  std::thread FThread;
};

// Feeds queued text to the child's standard input. Write may be called from any thread.
class TQLPipeWriter {
 public:
  explicit TQLPipeWriter(TQLPipe* pipe);
  ~TQLPipeWriter();
  TQLPipeWriter(const TQLPipeWriter&) = delete;
  TQLPipeWriter& operator=(const TQLPipeWriter&) = delete;

  void Write(StringView text);
  // Stops the thread; text not yet taken by the child is dropped.
  void ShutDown();

 private:
  void Execute();

  TQLPipe* FPipe;
  std::mutex FLock;
  std::condition_variable FEvent;
  std::string FBuffer;
  bool FTerminated = false;
  int FWake = -1;
  std::thread FThread;
};

}  // namespace ql
