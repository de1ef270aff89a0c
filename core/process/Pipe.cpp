// Pipes, their reader and writer threads, and the cutting of output into lines.
#include "core/process/Pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "base/Exception.h"
#include "core/foundation/SecretValues.h"
#include "platform/rtl/Encoding.h"

namespace ql {

namespace {

int NewWakeEvent() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) RaiseLastOSError();
  return fd;
}

void Signal(int fd) {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
}

// The length of the incomplete UTF-8 sequence that ends the bytes (0 when they end complete).
size_t IncompleteUtf8Tail(const uint8_t* bytes, size_t count) {
  const size_t look = count < 4 ? count : 4;
  for (size_t back = 1; back <= look; ++back) {
    const uint8_t b = bytes[count - back];
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: keep looking for the lead
    size_t need = 1;
    if ((b & 0xE0) == 0xC0)
      need = 2;
    else if ((b & 0xF0) == 0xE0)
      need = 3;
    else if ((b & 0xF8) == 0xF0)
      need = 4;
    return back < need ? back : 0;
  }
  return 0;
}

// The length of the longest end of the line that is the start of a masked value (shorter than the
// value, and at most half the line so that every cut delivers something).
size_t StartOfValueAtEnd(const String& line, const std::vector<String>& values) {
  const StringView text(line);
  size_t held = 0;
  for (const String& value : values)
    for (size_t k = std::min(value.size() - 1, line.size() / 2); k > held; --k)
      if (text.ends_with(StringView(value).substr(0, k))) {
        held = k;
        break;
      }
  return held;
}

}  // namespace

// ---- pipe ---------------------------------------------------------------------------------------

TQLPipe::TQLPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    const int e = errno;
    throw EOSError(u"Error on STDIN pipe creation : " + SysErrorMessage(e), e);
  }
  FReadHandle = fds[0];
  FWriteHandle = fds[1];
}

void TQLPipe::CloseRead() {
  if (FReadHandle >= 0) close(FReadHandle);
  FReadHandle = -1;
}

void TQLPipe::CloseWrite() {
  if (FWriteHandle >= 0) close(FWriteHandle);
  FWriteHandle = -1;
}

void TQLPipe::CloseHandles() {
  CloseWrite();
  CloseRead();
}

int TQLPipe::BytesAvailable() {
  if (!CanRead()) return 0;
  int count = 0;
  if (ioctl(FReadHandle, FIONREAD, &count) != 0) {
    FLastError = errno;
    return 0;
  }
  FLastError = 0;
  return count;
}

int TQLPipe::ReadBuffer(void* buffer, int length) {
  const ssize_t n = read(FReadHandle, buffer, static_cast<size_t>(length));
  if (n < 0) {
    FLastError = errno;
    return -1;
  }
  FLastError = 0;
  return static_cast<int>(n);
}

int TQLPipe::WriteBuffer(const void* buffer, int length) {
  if (!CanWrite()) return -1;
  const char* p = static_cast<const char*>(buffer);
  int done = 0;
  while (done < length) {
    const ssize_t n = write(FWriteHandle, p + done, static_cast<size_t>(length - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      FLastError = errno;
      return -1;
    }
    done += static_cast<int>(n);
  }
  FLastError = 0;
  return done;
}

int TQLPipe::WriteString(StringView text) {
  const std::string bytes = ToUtf8(text);
  return WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
}

int TQLPipe::WriteLn(StringView text) { return WriteString(String(text) + u"\r\n"); }

String TQLPipe::ReadString() {
  const int available = BytesAvailable();
  if (available <= 0) return String();
  std::string bytes(static_cast<size_t>(available), '\0');
  const int n = ReadBuffer(bytes.data(), available);
  if (n <= 0) return String();
  bytes.resize(static_cast<size_t>(n));
  return FromUtf8(bytes);
}

// ---- line cutting -------------------------------------------------------------------------------

void TOutputLineCutter::Deliver() {
  // The line's buffer is reused for the next one: no allocation per line here.
  FProc(FCurrentLine);
  FCurrentLine.clear();
}

void TOutputLineCutter::Cut() {
  const auto values = TSecretValues::Values();
  const size_t held = values ? StartOfValueAtEnd(FCurrentLine, *values) : 0;
  if (held == 0) {
    Deliver();
    return;
  }
  // The receivers mask each piece on its own: a value cut in two would show in clear.
  String tail(FCurrentLine, FCurrentLine.size() - held);
  FCurrentLine.resize(FCurrentLine.size() - held);
  Deliver();
  FCurrentLine.append(tail);
}

void TOutputLineCutter::AppendRun(const Char* p, size_t length) {
  while (length > 0) {
    const size_t take = std::min(length, kMaxLine - FCurrentLine.size());
    FCurrentLine.append(p, take);
    p += take;
    length -= take;
    if (FCurrentLine.size() >= kMaxLine) Cut();
  }
}

void TOutputLineCutter::AddToString(const uint8_t* bytes, size_t count) {
  String text;
  const bool utf8 = !FEncoding || FEncoding->CodePage() == 65001;
  if (utf8) {
    // Only a sequence left incomplete by the previous chunk costs a copy.
    std::string_view chunk(reinterpret_cast<const char*>(bytes), count);
    if (!FPending.empty()) {
      FPending.append(chunk);
      chunk = FPending;
    }
    const size_t tail = IncompleteUtf8Tail(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    text = FromUtf8(chunk.substr(0, chunk.size() - tail));
    std::string rest(chunk.substr(chunk.size() - tail));
    FPending.swap(rest);
  } else {
    text = FEncoding->GetString(bytes, count);
  }
  // A CR that ended the previous chunk is judged with the character that follows it.
  if (!FCurrentLine.empty() && FCurrentLine.back() == u'\r') {
    FCurrentLine.pop_back();
    text.insert(text.begin(), u'\r');
  }
  const Char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && p[j] >= 32) ++j;
    AppendRun(p + i, j - i);
    if (j == n) break;
    const Char c = p[j];
    i = j + 1;
    if (c == u'\n') {
      Deliver();
    } else if (c == u'\r') {
      if (i < n && p[i] == u'\n') {
        Deliver();
        ++i;
      } else if (i == n) {
        FCurrentLine += u'\r';  // the next chunk may start with its LF
      }
    } else if (c == 0) {
      AppendRun(u" ", 1);
    } else if (c == u'\t') {
      AppendRun(u"\t", 1);
    }
    // Every other control character is dropped.
  }
}

void TOutputLineCutter::Complete() {
  if (!FPending.empty()) {
    FCurrentLine += FromUtf8(FPending);
    FPending.clear();
  }
  if (!FCurrentLine.empty() && FCurrentLine.back() == u'\r') FCurrentLine.pop_back();
  if (!FCurrentLine.empty()) Deliver();
}

// ---- reader -------------------------------------------------------------------------------------

TQLPipeReader::TQLPipeReader(TQLPipe* pipe, TOutputLineCutter::TLineProc readProc, const TEncoding* encoding,
                             bool ownThread)
    : FPipe(pipe), FCutter(encoding, std::move(readProc)) {
  FOpen = FPipe && FPipe->CanRead();
  // A fresh pipe's read end has no status flag but its access mode, which F_SETFL keeps.
  if (FOpen) fcntl(FPipe->ReadHandle(), F_SETFL, O_NONBLOCK);
  if (ownThread) StartThread();
}

TQLPipeReader::~TQLPipeReader() {
  ShutDown();
  if (FWake >= 0) close(FWake);
}

int TQLPipeReader::PollHandle() const { return !FThread.joinable() && FOpen ? FPipe->ReadHandle() : -1; }

bool TQLPipeReader::Serve() {
  if (!FThread.joinable() && FOpen) FOpen = ReadOnce();
  return FOpen;
}

void TQLPipeReader::StartThread() {
  if (FThread.joinable() || FFinished) return;
  FWake = NewWakeEvent();
  FThread = std::thread([this] { Execute(); });
}

void TQLPipeReader::ShutDown() {
  if (FThread.joinable()) {
    Signal(FWake);
    FThread.join();
  } else if (!FFinished) {
    Finish();
  }
}

bool TQLPipeReader::ReadOnce() {
  if (!FBuffer) FBuffer.reset(new uint8_t[kBufferSize]);
  // The read end is non-blocking: everything waiting is taken before the next poll.
  while (true) {
    const int n = FPipe->ReadBuffer(FBuffer.get(), static_cast<int>(kBufferSize));
    if (n == 0) return false;
    if (n < 0) return FPipe->LastError() == EINTR || FPipe->LastError() == EAGAIN;
    if (!FFailed) {
      try {
        FCutter.AddToString(FBuffer.get(), static_cast<size_t>(n));
      } catch (...) {
        FFailed = true;
      }
    }
    if (n < static_cast<int>(kBufferSize)) return true;
  }
}

void TQLPipeReader::Execute() {
  while (FOpen) {
    pollfd fds[2] = {{FPipe->ReadHandle(), POLLIN, 0}, {FWake, POLLIN, 0}};
    const int r = poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) {
      FOpen = ReadOnce();
      continue;
    }
    if (fds[1].revents & POLLIN) break;
  }
  Finish();
}

void TQLPipeReader::Finish() {
  FFinished = true;
  if (FOpen) {
    // The child has ended: take what is still coming, within bounds.
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(kDrainMaxMs);
    while (clock::now() < deadline) {
      pollfd p{FPipe->ReadHandle(), POLLIN, 0};
      const int r = poll(&p, 1, kDrainQuietMs);
      if (r <= 0) break;
      if (!ReadOnce()) {
        FOpen = false;
        break;
      }
    }
  }
  if (!FFailed) {
    try {
      FCutter.Complete();
    } catch (...) {
      FFailed = true;
    }
  }
}

// ---- writer -------------------------------------------------------------------------------------

TQLPipeWriter::TQLPipeWriter(TQLPipe* pipe) : FPipe(pipe), FWake(NewWakeEvent()) {
  FThread = std::thread([this] { Execute(); });
}

TQLPipeWriter::~TQLPipeWriter() {
  ShutDown();
  close(FWake);
}

void TQLPipeWriter::Write(StringView text) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FBuffer += ToUtf8(text);
  }
  FEvent.notify_one();
}

void TQLPipeWriter::ShutDown() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(FLock);
    FTerminated = true;
  }
  FEvent.notify_one();
  Signal(FWake);
  FThread.join();
}

void TQLPipeWriter::Execute() {
  // A child that has closed its input must not end this process with SIGPIPE.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  const int fd = FPipe ? FPipe->WriteHandle() : -1;
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  while (true) {
    std::string chunk;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FEvent.wait(lock, [this] { return FTerminated || !FBuffer.empty(); });
      if (FTerminated) return;
      chunk.swap(FBuffer);
    }
    size_t done = 0;
    while (done < chunk.size() && fd >= 0) {
      const ssize_t n = write(fd, chunk.data() + done, chunk.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      // A full pipe: wait until the child reads or the writer is stopped.
      pollfd fds[2] = {{fd, POLLOUT, 0}, {FWake, POLLIN, 0}};
      poll(fds, 2, -1);
      if (fds[1].revents & POLLIN) return;
    }
  }
}

}  // namespace ql
