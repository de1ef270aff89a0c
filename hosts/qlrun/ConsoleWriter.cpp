// Console writes that a stop never waits for.
#include "hosts/qlrun/ConsoleWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

namespace ql::qlrun {

namespace {

// Readable for good once a stop is marked: nothing ever reads it.
std::atomic<int> gStopFd{-1};
std::atomic<bool> gStopMarked{false};

}  // namespace

void MakeConsoleStopReady() {
  if (gStopFd.load() >= 0) return;
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int expected = -1;
  if (fd >= 0 && !gStopFd.compare_exchange_strong(expected, fd)) ::close(fd);
}

void MarkConsoleStop() {
  gStopMarked.store(true);
  const int fd = gStopFd.load();
  if (fd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

bool ConsoleStopMarked() { return gStopMarked.load(); }

TConsoleWriter::TConsoleWriter(int fd) : FFd(fd) {
  MakeConsoleStopReady();
  struct stat info {};
  if (::fstat(fd, &info) != 0) return;
  FSocket = S_ISSOCK(info.st_mode);
  FFile = S_ISREG(info.st_mode) || S_ISBLK(info.st_mode);
  if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
    // A description of our own can be non-blocking without changing the one others share (the
    // shell's terminal, a pipe that a child inherits).
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int flags = ::fcntl(fd, F_GETFL);
    FOwn = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (flags >= 0 ? flags & O_APPEND : 0));
  }
}

TConsoleWriter::~TConsoleWriter() {
  if (FOwn >= 0) ::close(FOwn);
}

bool TConsoleWriter::Write(std::string_view text) {
  std::lock_guard<std::mutex> lock(FLock);
  return WriteLocked(text);
}

size_t TConsoleWriter::DroppedLines() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FDropped;
}

bool TConsoleWriter::WriteLocked(std::string_view text) {
  while (!text.empty()) {
    ssize_t n;
    if (FFile) {
      n = ::write(FFd, text.data(), text.size());
    } else if (FSocket) {
      n = ::send(FFd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (FOwn >= 0) {
      n = ::write(FOwn, text.data(), text.size());
    } else {
      // A blocking description alone: written only when it takes PIPE_BUF bytes at once.
      pollfd ready{FFd, POLLOUT, 0};
      if (::poll(&ready, 1, 0) == 1) {
        n = ::write(FFd, text.data(), std::min<size_t>(text.size(), PIPE_BUF));
      } else {
        n = -1;
        errno = EAGAIN;
      }
    }
    if (n > 0) {
      text.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    if (ConsoleStopMarked()) {
      // A cut line counts, and so does each whole one after it.
      FDropped += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
      if (text.back() != '\n') ++FDropped;
      return true;
    }
    pollfd fds[2] = {{FOwn >= 0 ? FOwn : FFd, POLLOUT, 0}, {gStopFd.load(), POLLIN, 0}};
    if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return false;
  }
  return true;
}

TConsoleWriter& StdOutWriter() {
  static TConsoleWriter writer(STDOUT_FILENO);
  return writer;
}

TConsoleWriter& StdErrWriter() {
  static TConsoleWriter writer(STDERR_FILENO);
  return writer;
}

}  // namespace ql::qlrun
