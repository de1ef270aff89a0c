// Window-message broadcast over Unix-domain datagram sockets in the user's runtime folder.
#include "platform/win/WindowMessages.h"

#include "platform/win/ShellFolders.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "base/Exception.h"
#include "base/Format.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

namespace {

// Sends a registered message as one datagram to each matching socket in the user's runtime folder
// and reads such datagrams back on the other side. A sender turns its number into a name, packs
// name and parameters, and tries the sockets one after another. A receiver checks the sender's
// credentials, then unpacks the datagram and looks the name up in its own table. Both sides must
// therefore have registered the name first. The process-wide table is shared by registering,
// sending and receiving, and its lock guards each access.
constexpr char kMagic[4] = {'Q', 'L', 'W', 'M'};
constexpr uint8_t kVersion = 1;
constexpr UINT kFirstMessage = 0xC000;
constexpr UINT kMessageCount = 0x4000;
constexpr size_t kMaxName = 255;

// The two maps mirror each other: a name and its number are added together under lock, and entries
// are never removed, so a number stays valid for the life of the process.
struct TMessageTable {
  std::mutex lock;
  std::map<String, UINT> byName;
  std::map<UINT, String> byNumber;
};

TMessageTable& PeerTable() {
  static TMessageTable table;
  return table;
}

// The name of a registered number, empty when this process never registered it.
String MessageName(UINT message) {
  auto& table = PeerTable();
  std::lock_guard guard(table.lock);
  auto found = table.byNumber.find(message);
  return found == table.byNumber.end() ? String() : found->second;
}

// The prefix and suffix take 3 + 5 = 8 characters, so n > 8 demands at least one character between
// them. It must keep matching the names the TMessageWindow constructor makes, or broadcasts would
// skip those sockets.
bool IsSocketName(const char* name) {
  size_t n = std::strlen(name);
  return n > 8 && std::strncmp(name, "wm-", 3) == 0 && std::strcmp(name + n - 5, ".sock") == 0;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // Equality is refused too, because the copy below includes the terminating zero.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Layout: 4 magic bytes, version, name length, name, then two 8-byte values in the machine's own
// byte order, which suffices between processes on one host. The length fits its single byte
// because RegisterWindowMessage refuses names over 255 bytes. The name travels rather than the
// number, since a clash can give the same name different numbers in two processes.
std::string Encode(const String& name, WPARAM wParam, LPARAM lParam) {
  std::string utf8 = ToUtf8(name);
  std::string packet(kMagic, sizeof kMagic);
  packet.push_back(static_cast<char>(kVersion));
  packet.push_back(static_cast<char>(utf8.size()));
  packet += utf8;
  uint64_t w = wParam;
  int64_t l = lParam;
  packet.append(reinterpret_cast<const char*>(&w), sizeof w);
  packet.append(reinterpret_cast<const char*>(&l), sizeof l);
  return packet;
}

// Each failing check returns before message is written, so a rejected packet leaves the caller's
// message unchanged.
bool Decode(const char* data, size_t size, TMessage& message) {
  if (size < 6 || std::memcmp(data, kMagic, sizeof kMagic) != 0 || data[4] != kVersion) return false;
  size_t nameSize = static_cast<unsigned char>(data[5]);
  // The size must match exactly: a 10-byte name needs 6 + 10 + 16 = 32 bytes. This also keeps the
  // reads below inside the data.
  if (size != 6 + nameSize + 16) return false;
  std::string_view utf8(data + 6, nameSize);
  if (!IsValidUtf8(utf8)) return false;
  // Only names this process registered mean anything here.
  String name = FromUtf8(utf8);
  {
    auto& table = PeerTable();
    std::lock_guard guard(table.lock);
    auto found = table.byName.find(name);
    if (found == table.byName.end()) return false;
    message.Msg = found->second;
  }
  uint64_t w = 0;
  int64_t l = 0;
  std::memcpy(&w, data + 6 + nameSize, sizeof w);
  std::memcpy(&l, data + 6 + nameSize + 8, sizeof l);
  message.WParam = static_cast<WPARAM>(w);
  message.LParam = static_cast<LPARAM>(l);
  message.Result = 0;
  return true;
}

void SendTo(const std::string& path, const std::string& packet, int timeoutMs) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Connecting ties the descriptor to one peer, so that POLLOUT further down reflects the room in
  // that peer's queue.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Nobody listens any more: the instance ended without removing its socket.
    if (errno == ECONNREFUSED) ::unlink(path.c_str());
    ::close(fd);
    return;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::send(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) break;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    // The receiver's queue is full: give it the time-out to catch up, once.
    pollfd wait{fd, POLLOUT, 0};
    // Only the first failed attempt waits. If poll reports room, the second send runs; if that
    // finds the queue full again, the packet is given up for this receiver.
    if (attempt > 0 || ::poll(&wait, 1, timeoutMs) <= 0) break;
  }
  ::close(fd);
}

}  // namespace

UINT RegisterWindowMessage(StringView name) {
  if (name.empty() || ToUtf8(name).size() > kMaxName) return 0;
  auto& table = PeerTable();
  std::lock_guard guard(table.lock);
  auto found = table.byName.find(String(name));
  if (found != table.byName.end()) return found->second;
  // FNV-1a over the UTF-8 name keeps the number the same in every process.
  uint32_t hash = 2166136261u;
  // The bytes are taken as unsigned, so non-ASCII characters are not sign-extended into the hash,
  // and the multiplication wraps modulo 2^32.
  for (unsigned char c : ToUtf8(name)) hash = (hash ^ c) * 16777619u;
  UINT number = kFirstMessage + hash % kMessageCount;
  // Probing wraps within the range: after 0xFFFF, (0x3FFF + 1) % 0x4000 is 0, which leads back to
  // 0xC000.
  while (table.byNumber.count(number))  // a clash inside this process only
    number = kFirstMessage + (number - kFirstMessage + 1) % kMessageCount;
  table.byName.emplace(String(name), number);
  table.byNumber.emplace(number, String(name));
  return number;
}

std::string UserRuntimeFolder() { return win::EnsureUserRuntimeFolder(); }

void BroadcastWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs) {
  String name = MessageName(message);
  if (name.empty()) return;
  std::string folder;
  try {
    folder = UserRuntimeFolder();
  } catch (const Exception&) {
    return;  // no safe folder: nobody can be listening
  }
  std::string packet = Encode(name, wParam, lParam);
  // The sockets are real whatever file system the files go through.
  TDirectoryListing listing;
  if (!RealFileSystem().ListDirectory(folder, listing, false)) return;
  // The sender's own sockets are served as well; Receive drops those packets by process id. Each
  // full receiver can cost up to timeoutMs, so the waits add up.
  for (const auto& entry : listing.Entries)
    if (IsSocketName(listing.CName(entry))) SendTo(folder + "/" + listing.CName(entry), packet, timeoutMs);
}

TMessageWindow::TMessageWindow() {
  std::string folder = UserRuntimeFolder();
  std::random_device random;
  char name[64];
  std::snprintf(name, sizeof name, "/wm-%d-%08x%08x.sock", static_cast<int>(::getpid()), random(), random());
  path_ = folder + name;
  sockaddr_un address;
  // Checked before the socket is opened, so this throw has no descriptor to release.
  if (!FillAddress(path_, address))
    throw EOSError(Format(u"The socket path %s is too long", FromUtf8(path_)), ENAMETOOLONG);
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) RaiseLastOSError();
  int on = 1;
  // Credentials are switched on before bind makes the socket reachable, so that even the first
  // datagram carries its sender's identity.
  if (::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // errno is saved because close may change it. The close is needed here since no destructor
    // runs for an object whose constructor throws.
    int error = errno;
    ::close(fd_);
    RaiseLastOSError(error);
  }
}

TMessageWindow::~TMessageWindow() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
}

bool TMessageWindow::Receive(TMessage& message, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // One fixed deadline covers the whole call, so dropped packets and interrupted waits do not
  // extend it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Clamped at 0 because poll takes a negative time-out as endless: 5 ms past the deadline gives
    // 0, not -5. Packets already queued are still examined then.
    int wait = static_cast<int>(
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    pollfd ready{fd_, POLLIN, 0};
    int polled = ::poll(&ready, 1, wait);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;

    // The largest packet Encode builds is 6 + 255 + 16 = 277 bytes; anything that overflows this
    // buffer is flagged MSG_TRUNC and dropped below.
    char data[512];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec io{data, sizeof data};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t size = ::recvmsg(fd_, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (size < 0) {
      // The datagram may be gone between poll and recvmsg; looping goes back to waiting for
      // whatever time is left.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    ucred sender{};
    bool hasSender = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof sender)) {
        std::memcpy(&sender, CMSG_DATA(c), sizeof sender);
        hasSender = true;
      }
    }
    // Only other processes of the same user count; truncated or foreign packets are dropped.
    bool accepted = hasSender && sender.uid == ::getuid() && sender.pid != ::getpid() &&
                    !(header.msg_flags & MSG_TRUNC) && Decode(data, static_cast<size_t>(size), message);
    if (accepted) return true;
  }
}

}  // namespace ql
