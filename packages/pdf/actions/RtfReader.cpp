// unrtf run as a child process: its arguments as argv, no shell; its output read to the end.
#include "packages/pdf/actions/RtfReader.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Exception.h"
#include "platform/rtl/FileSystem.h"

extern "C" char** environ;

namespace ql::pdfpack {

namespace {

// A pipe whose ends close with it.
struct TPipe {
  int Ends[2] = {-1, -1};
  TPipe() {
    if (pipe2(Ends, O_CLOEXEC) != 0) throw Exception(u"Cannot run unrtf: " + FromUtf8(std::strerror(errno)));
  }
  ~TPipe() {
    for (int fd : Ends)
      if (fd >= 0) close(fd);
  }
  void CloseEnd(int i) {
    close(Ends[i]);
    Ends[i] = -1;
  }
};

// Both streams read as they come, so that neither pipe fills while the other is waited on.
void ReadBoth(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* into[2] = {&out, &err};
  char buffer[65536];
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

String RtfToHtml(const std::string& path) {
  // The converter reads the path itself: a FIFO or a device would hold it, and the build, forever.
  ::close(OpenRegularFile(path));
  TPipe out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.Ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.Ends[1], 2);
  std::string program = "unrtf", option = "--html", file = path;
  // A name that starts with "-" is still a file to unrtf.
  if (!file.empty() && file[0] == '-') file = "./" + file;
  char* argv[] = {program.data(), option.data(), file.data(), nullptr};
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, "unrtf", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0)
    throw Exception(started == ENOENT ? String(u"The unrtf program was not found on the PATH")
                                      : u"Cannot run unrtf: " + FromUtf8(std::strerror(started)));
  out.CloseEnd(1);
  err.CloseEnd(1);
  std::string html, errors;
  ReadBoth(out.Ends[0], err.Ends[0], html, errors);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string reason = errors.substr(0, errors.find('\n'));
    if (reason.empty()) reason = "exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    throw Exception(u"unrtf could not read the file: " + FromUtf8(reason));
  }
  return FromUtf8(html);
}

}  // namespace ql::pdfpack
