// "WScript.Shell" with its environment collection and the running-program object of Exec.
#include "core/scripting/ShellObject.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/process/Impl.h"
#include "core/process/Pipe.h"
#include "core/process/Spawn.h"
#include "platform/activescript/ScriptRuntime.h"
#include "platform/activescript/ScriptStop.h"
#include "platform/com/AutoObject.h"
#include "platform/com/ObjectFactory.h"
#include "platform/rtl/Environment.h"
#include "platform/win/Registry.h"

namespace ql {

namespace {

// Shared by the registry functions: an unknown root, a failed read and a failed delete all report
// this code.
constexpr HRESULT kFileNotFoundResult = static_cast<HRESULT>(0x80070002u);

// ---- starting programs

TSpawnRequest CommandRequest(const String& command) {
  // Variables are expanded before the split, so a variable's value is split just like text written
  // in the command itself.
  const std::vector<String> parts = SplitCommandLine(ExpandEnvironmentText(command));
  // Refused here, before any pipe or process exists, when there is no program name to start.
  if (parts.empty() || parts[0].empty()) RaiseScriptError(kErrInvalidCall, command);
  TSpawnRequest request;
  request.Program = ToUtf8(parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) request.Arguments.push_back(ToUtf8(parts[i]));
  return request;
}

// The low 16 bits of the error number go under 0x80070000: error 2 becomes 0x80070002, the same
// code as kFileNotFoundResult.
[[noreturn]] void CannotStart(const String& command, int error) {
  throw EOleSysError(u"Cannot run \"" + command + u"\": " + SysErrorMessage(error),
                     static_cast<HRESULT>(0x80070000u | static_cast<uint32_t>(error & 0xFFFF)));
}

// Owns one descriptor and closes it on destruction. Copying is disabled because two owners would
// close the same number twice, and the second close could hit a descriptor opened in between.
class TFd {
 public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  void Close() {
    if (FFd >= 0) close(FFd);
    // Resetting to -1 makes a second Close, or the destructor after Close, do nothing.
    FFd = -1;
  }

 private:
  int FFd;
};

// ---- Exec: the program's streams

// What one output stream of the program has delivered so far; a reader thread fills it.
struct TStreamBuffer {
  // Guards Bytes and Ended. The reader thread and the stream object each hold the buffer by shared
  // pointer, so either may go first.
  std::mutex Lock;
  std::condition_variable Changed;
  std::string Bytes;  // not yet decoded
  // Set once by the reader's side and never cleared; no bytes are appended afterwards.
  bool Ended = false;
};

// Moves the bytes that form whole UTF-8 sequences out of raw into text; all of them at the end.
void DecodeComplete(std::string& raw, String& text, bool all) {
  // Number of bytes held back at the end, 0 to 3. If raw ends in E2 82, the scan skips 82, finds
  // the lead E2 with length 3 at distance 2, and keeps both. Once AC arrives, the lead is at
  // distance 3, nothing is kept and the character is decoded whole.
  size_t keep = 0;
  if (!all) {
    // An incomplete sequence at the end waits for its remaining bytes.
    for (size_t back = 1; back <= 3 && back <= raw.size(); ++back) {
      const unsigned char c = static_cast<unsigned char>(raw[raw.size() - back]);
      // A continuation byte: the lead is further back. After three of them the loop gives up with
      // keep at 0, since a lead four bytes back would already have its longest possible sequence
      // complete.
      if ((c & 0xC0) == 0x80) continue;
      const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (length > back) keep = back;
      break;
    }
  }
  text += FromUtf8(std::string_view(raw).substr(0, raw.size() - keep));
  raw.erase(0, raw.size() - keep);
}

// StdOut and StdErr of an Exec: reading blocks until the program has written enough or closed
// the stream. StdIn: writing hands text to the program (UTF-8).
class TPipeStream final : public TAutoObject, public TTextStreamMembers {
 public:
  // A reading stream over a buffer, or a writing one over the write end of the input pipe.
  explicit TPipeStream(std::shared_ptr<TStreamBuffer> buffer) : FBuffer(std::move(buffer)) {}
  // Exactly one of FBuffer and FInput is set by the constructors; NeedReading and NeedWriting use
  // that to tell the two directions apart.
  explicit TPipeStream(std::shared_ptr<TQLPipe> input) : FInput(std::move(input)) {}

 protected:
  const TAutoMemberTable& Members() const override { return Table(); }
  String ErrorSource() const override { return u"WScript.Shell"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) override;

 private:
  // Waits until `count` characters are there to read (or a line break, or the end).
  void Fill(size_t count, bool toLineEnd) {
    // Decodes into FText under the buffer's lock, then tests the conditions; wait releases the
    // lock so that the reader thread can append. Decoding comes before the test of Ended, so the
    // last bytes are already in FText when the end is reported. A count of SIZE_MAX is never
    // reached, which leaves the end of the stream, or a line break if asked for, as the way out.
    std::unique_lock<std::mutex> lock(FBuffer->Lock);
    while (true) {
      DecodeComplete(FBuffer->Bytes, FText, FBuffer->Ended);
      const size_t have = FText.size() - FPos;
      if (FBuffer->Ended || have >= count) return;
      // A line ends at LF, or at CR once the next character shows it is no CR LF.
      if (toLineEnd) {
        const size_t lf = FText.find(u'\n', FPos);
        const size_t cr = FText.find(u'\r', FPos);
        // With "ab\r" buffered the wait goes on, because a LF may follow. If the next character is
        // LF, the first test succeeds; if it is "c", the CR is no longer last and the second one
        // does.
        if (lf != String::npos || (cr != String::npos && cr + 1 < FText.size())) return;
      }
      FBuffer->Changed.wait(lock);
    }
  }
  // Blocks until one character or the end arrives, so asking for AtEndOfStream waits on a program
  // that is silent but still has the stream open.
  bool AtEnd() {
    Fill(1, false);
    return FPos >= FText.size();
  }
  void Take(size_t end) {
    for (; FPos < end; ++FPos) {
      const Char c = FText[FPos];
      if (c == u'\n' || (c == u'\r' && (FPos + 1 >= FText.size() || FText[FPos + 1] != u'\n'))) {
        ++FLine;
        FColumn = 1;
      } else if (c != u'\r') {
        ++FColumn;
      }
    }
    // What is read is gone: keep the buffer small for a long-running program.
    if (FPos > 65536) {
      FText.erase(0, FPos);
      FPos = 0;
    }
  }
  // Finds the line at FPos: end is where its text stops, next is where the following line starts.
  // "ab\r\ncd" gives 2 and 4, "ab\ncd" gives 2 and 3. A last line without a break gives the text's
  // size for both.
  void LineBounds(size_t& end, size_t& next) {
    Fill(SIZE_MAX, true);
    end = FPos;
    while (end < FText.size() && FText[end] != u'\n' && FText[end] != u'\r') ++end;
    next = end;
    if (next < FText.size() && FText[next] == u'\r') ++next;
    if (next < FText.size() && FText[next] == u'\n' && (next == end || FText[next - 1] == u'\r')) ++next;
  }
  // Fails for StdIn, which has no buffer, and for any stream after Close.
  void NeedReading() const {
    if (!FBuffer || FClosed) RaiseScriptError(kErrBadFileMode);
  }
  void NeedWriting() const {
    if (!FInput || FClosed) RaiseScriptError(kErrBadFileMode);
  }
  void Send(const String& text) {
    const std::string bytes = ToUtf8(text);
    const int fd = FInput->WriteHandle();
    // A program that closed its input must not end this process with SIGPIPE.
    sigset_t pipeSignal, old;
    // Blocking the signal for this thread alone turns a write to a closed pipe into a plain EPIPE
    // error and leaves the other threads' masks unchanged.
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    size_t done = 0;
    int error = 0;
    // write may take only part of the bytes, so the loop continues from done; an interrupted call
    // is simply repeated.
    while (done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno != EINTR) {
        error = errno;
        break;
      }
    }
    // The failed write has left a SIGPIPE pending on this thread. It is taken off with a zero
    // timeout before the old mask returns, because unblocking would otherwise deliver it.
    if (error == EPIPE) {
      timespec none{};
      sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Positions count characters of the text, not its UTF-8 bytes. Only LF starts a new line on
    // the writing side, matching what WriteLine sends.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\n') {
        ++FLine;
        FColumn = 1;
      } else {
        ++FColumn;
      }
    }
    if (error) throw EOleSysError(u"Cannot write to the program's input: " + SysErrorMessage(error), E_FAIL);
  }
  static size_t CountArg(const std::vector<Variant>& args) {
    const int64_t n = Arg(args, 0).AsInt64();
    // Checked before the cast, which would turn -1 into the largest size_t and make Fill wait for
    // the end of the stream.
    if (n < 0) RaiseScriptError(kErrInvalidCall);
    return static_cast<size_t>(n);
  }

  std::shared_ptr<TStreamBuffer> FBuffer;
  std::shared_ptr<TQLPipe> FInput;
  // Decoded text; what lies before FPos has been read and is dropped by Take now and then. The
  // script's side alone uses it, so it needs no lock.
  String FText;
  size_t FPos = 0;
  int32_t FLine = 1;
  int32_t FColumn = 1;
  bool FClosed = false;
};

Variant TPipeStream::Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) {
  CheckReadOnly(id, flags);
  switch (id) {
    case idAtEndOfStream: NeedReading(); return Variant(AtEnd());
    case idAtEndOfLine: {
      NeedReading();
      // The end of the stream counts as the end of a line, and the check also guarantees a
      // character at FPos for the next line.
      if (AtEnd()) return Variant(true);
      return Variant(FText[FPos] == u'\n' || FText[FPos] == u'\r');
    }
    case idColumn: return Variant(FColumn);
    case idLine: return Variant(FLine);
    case idClose:
      // Later reads and writes fail with kErrBadFileMode. For StdIn, closing the write end is also
      // what lets the program see the end of its input; for an output stream the reader thread
      // goes on collecting.
      FClosed = true;
      if (FInput) FInput->CloseWrite();
      return Variant();
    case idRead: {
      NeedReading();
      CheckArgs(args, 1, 1);
      const size_t n = CountArg(args);
      Fill(n, false);
      // Raised only if nothing at all is left. A shorter rest is returned as it is, and a read of
      // 0 characters succeeds even at the end.
      if (FPos >= FText.size() && n > 0) RaiseScriptError(kErrPastEnd);
      const size_t start = FPos;
      Take(std::min(FText.size(), FPos + n));
      return Variant(FText.substr(start, FPos - start));
    }
    case idReadAll: {
      NeedReading();
      CheckArgs(args, 0, 0);
      // Returns only when the program has closed the stream. At the end already, the result is an
      // empty string and not an error.
      Fill(SIZE_MAX, false);
      // Copied before Take, which may erase the text it has passed.
      const String all = FText.substr(FPos);
      Take(FText.size());
      return Variant(all);
    }
    case idReadLine: {
      NeedReading();
      CheckArgs(args, 0, 0);
      // Without this check the end of the stream would look like an empty line.
      if (AtEnd()) RaiseScriptError(kErrPastEnd);
      size_t end, next;
      LineBounds(end, next);
      String line = FText.substr(FPos, end - FPos);
      Take(next);
      return Variant(std::move(line));
    }
    case idSkip: {
      NeedReading();
      CheckArgs(args, 1, 1);
      const size_t n = CountArg(args);
      Fill(n, false);
      // Skipping past the end stops there without an error, unlike Read.
      Take(std::min(FText.size(), FPos + n));
      return Variant();
    }
    case idSkipLine: {
      NeedReading();
      CheckArgs(args, 0, 0);
      if (AtEnd()) RaiseScriptError(kErrPastEnd);
      size_t end, next;
      LineBounds(end, next);
      Take(next);
      return Variant();
    }
    case idWrite:
      NeedWriting();
      CheckArgs(args, 1, 1);
      Send(VarToStr(Arg(args, 0)));
      return Variant();
    case idWriteLine:
      NeedWriting();
      CheckArgs(args, 0, 1);
      // The line ends in a single LF, not CR LF; without an argument just the break is sent.
      Send((HasArg(args, 0) ? VarToStr(Arg(args, 0)) : String()) + u"\n");
      return Variant();
    case idWriteBlankLines:
      NeedWriting();
      CheckArgs(args, 1, 1);
      Send(String(CountArg(args), u'\n'));
      return Variant();
    default: RaiseScriptError(kErrNotSupported);
  }
}

// A program started by Exec. Reader threads move its output into buffers as it comes, so that a
// program writing much to one stream never blocks while the script reads the other. Released
// while the program still runs, the object stops reading and leaves the program to itself.
class TExecObject final : public TAutoObject {
 public:
  enum : DISPID { idStatus = 1, idExitCode, idProcessID, idStdIn, idStdOut, idStdErr, idTerminate };

  explicit TExecObject(const String& command) {
    TSpawnRequest request = CommandRequest(command);
    // Shared with FStdIn, because a script may keep the StdIn object after releasing the Exec
    // object.
    auto input = std::make_shared<TQLPipe>();
    TQLPipe output, errors;
    request.StdIn = input->ReadHandle();
    request.StdOut = output.WriteHandle();
    request.StdErr = errors.WriteHandle();
    const int error = FChild.Start(request);
    if (error) CannotStart(command, error);
    // The program has its own copies of these ends by now. While this process held the output's
    // write ends, the readers would never see the end of the streams; while it held the input's
    // read end, writing to a finished program would not fail.
    input->CloseRead();
    output.CloseWrite();
    errors.CloseWrite();
    // Has to come before StartReader, which copies FWake[0]. If the pipe cannot be made, the
    // readers poll their stream alone and end only when it does.
    if (pipe2(FWake, O_CLOEXEC) != 0) FWake[0] = FWake[1] = -1;
    FOut = std::make_shared<TStreamBuffer>();
    FErr = std::make_shared<TStreamBuffer>();
    StartReader(output, FOut);
    StartReader(errors, FErr);
    FStdIn = std::make_shared<TPipeStream>(input);
    FStdOut = std::make_shared<TPipeStream>(FOut);
    FStdErr = std::make_shared<TPipeStream>(FErr);
  }
  ~TExecObject() override {
    // One byte wakes both readers: neither of them reads it, so the wake pipe stays readable for
    // the other. Each then marks its buffer as ended, so a stream object that the script still
    // holds does not wait forever.
    if (FWake[1] >= 0) {
      const char c = 0;
      [[maybe_unused]] ssize_t n = write(FWake[1], &c, 1);
    }
    // Joined before the wake pipe is closed, since a running reader still polls that descriptor
    // and its number could be reused.
    for (std::thread& t : FReaders) t.join();
    if (FWake[0] >= 0) close(FWake[0]);
    if (FWake[1] >= 0) close(FWake[1]);
    if (FChild.Started() && !FChild.HasExited()) FChild.Detach();
  }

 protected:
  const TAutoMemberTable& Members() const override {
    static const TAutoMemberTable kMembers{
        {u"Status", idStatus}, {u"ExitCode", idExitCode}, {u"ProcessID", idProcessID}, {u"StdIn", idStdIn},
        {u"StdOut", idStdOut}, {u"StdErr", idStdErr},     {u"Terminate", idTerminate},
    };
    return kMembers;
  }
  String ErrorSource() const override { return u"WScript.Shell"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) override {
    CheckReadOnly(id, flags);
    CheckArgs(args, 0, 0);
    switch (id) {
      // 0 while the program runs, 1 once it has exited.
      case idStatus: return Variant(FChild.HasExited() ? 1 : 0);
      // Also 0 while the program runs, so a script has to look at Status before it trusts a 0.
      case idExitCode: return Variant(FChild.HasExited() ? FChild.ExitCode() : 0);
      case idProcessID: return Variant(static_cast<int>(FChild.Pid()));
      case idStdIn: return Variant(std::shared_ptr<IDispatch>(FStdIn));
      case idStdOut: return Variant(std::shared_ptr<IDispatch>(FStdOut));
      case idStdErr: return Variant(std::shared_ptr<IDispatch>(FStdErr));
      case idTerminate:
        // Acts on the process group, which takes in children the program has started there. After
        // the program's exit the call does nothing.
        if (!FChild.HasExited()) FChild.KillGroup(100);
        return Variant();
      default: RaiseScriptError(kErrNotSupported);
    }
  }

 private:
  // The thread owns the read end; it ends at the end of the stream or when woken.
  void StartReader(TQLPipe& pipe, std::shared_ptr<TStreamBuffer> buffer) {
    // The TQLPipe is a local of the constructor, so the thread gets a duplicate that it can own.
    // Close-on-exec keeps programs started later from inheriting it.
    const int fd = fcntl(pipe.ReadHandle(), F_DUPFD_CLOEXEC, 0);
    pipe.CloseRead();
    if (fd < 0) {
      std::lock_guard<std::mutex> guard(buffer->Lock);
      // With no thread to fill it, the buffer is ended at once so that reads return instead of
      // waiting. Nobody can be waiting yet: the stream objects are created after this.
      buffer->Ended = true;
      return;
    }
    const int wake = FWake[0];
    // Captures copies and a shared buffer, not this, so the thread touches no member of the
    // object.
    FReaders.emplace_back([fd, wake, buffer] {
      TFd owned(fd);
      char chunk[65536];
      while (true) {
        // Waits for output or the wake byte, with no timeout. The second entry is passed only if
        // the wake pipe exists.
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (poll(fds, wake >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) continue;
        // Tested before the read, so on release the thread stops even if the program keeps
        // writing; output not yet read from the pipe is left there.
        if (wake >= 0 && (fds[1].revents & POLLIN)) break;
        // A closed stream may make poll report a hang-up without POLLIN; the read then returns 0
        // and ends the loop.
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Taken after the read, so the script can use the buffer while this thread waits for
        // output.
        std::lock_guard<std::mutex> guard(buffer->Lock);
        buffer->Bytes.append(chunk, static_cast<size_t>(n));
        buffer->Changed.notify_all();
      }
      std::lock_guard<std::mutex> guard(buffer->Lock);
      // Every way out of the loop comes here, so a Fill that is waiting always gets its wake-up.
      buffer->Ended = true;
      buffer->Changed.notify_all();
    });
  }

  TChildProcess FChild;
  int FWake[2] = {-1, -1};
  std::vector<std::thread> FReaders;
  std::shared_ptr<TStreamBuffer> FOut, FErr;
  std::shared_ptr<TPipeStream> FStdIn, FStdOut, FStdErr;
};

// ---- the environment

class TEnvironmentObject final : public TAutoObject {
 public:
  // Item has the default member's id, which lets a script write env("NAME"); the enumerator's id
  // serves For Each.
  enum : DISPID { idItem = DISPID_VALUE, idCount = 1, idLength, idRemove, idNewEnum = DISPID_NEWENUM };

 protected:
  const TAutoMemberTable& Members() const override {
    static const TAutoMemberTable kMembers{
        {u"Item", idItem}, {u"Count", idCount}, {u"length", idLength}, {u"Remove", idRemove}, {u"_NewEnum", idNewEnum}};
    return kMembers;
  }
  String ErrorSource() const override { return u"WScript.Shell"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) override {
    // Handled ahead of CheckReadOnly because Item is the one member here that can be assigned. The
    // arguments are the name and then the new value.
    if (id == idItem && IsPut(flags)) {
      CheckArgs(args, 2, 2);
      const String name = VarToStr(Arg(args, 0));
      // An environment entry is stored as NAME=value, so a name that is empty or contains "="
      // could not be told from its value.
      if (name.empty() || name.find(u'=') != String::npos) RaiseScriptError(kErrInvalidCall, name);
      TEnvironment::Set(name, VarToStr(Arg(args, 1)));
      return Variant();
    }
    CheckReadOnly(id, flags);
    switch (id) {
      case idItem: CheckArgs(args, 1, 1); return Variant(TEnvironment::GetValue(VarToStr(Arg(args, 0))));
      case idCount:
      case idLength: CheckArgs(args, 0, 0); return Variant(static_cast<int>(TEnvironment::Snapshot().size()));
      case idRemove: {
        CheckArgs(args, 1, 1);
        const String name = VarToStr(Arg(args, 0));
        if (name.empty() || name.find(u'=') != String::npos) RaiseScriptError(kErrInvalidCall, name);
        TEnvironment::Delete(name);
        return Variant();
      }
      case idNewEnum: {
        // The enumerator walks a snapshot, so setting or removing variables inside the loop does
        // not disturb it. Each item is a whole entry, not just a name.
        std::vector<Variant> items;
        for (String& entry : TEnvironment::Snapshot()) items.emplace_back(std::move(entry));
        return Variant(NewListEnumerator(std::move(items)));
      }
      default: RaiseScriptError(kErrNotSupported);
    }
  }
};

// ---- the registry

struct TRegName {
  win::HKEY Root;
  String Key;    // below the root
  String Value;  // empty: the key's default value
  bool IsKey;    // the name ended with a backslash
};

// Splits at the first and last backslash. "HKCU\Software\App\Name" gives the key "Software\App"
// and the value "Name"; with a trailing backslash, "HKCU\Software\App\" gives the same key, IsKey
// and an empty value.
TRegName ParseRegName(const String& name) {
  const size_t slash = name.find(u'\\');
  const String root = AsciiUpper(name.substr(0, slash));
  TRegName out{};
  if (root == u"HKCU" || root == u"HKEY_CURRENT_USER")
    out.Root = win::HKEY_CURRENT_USER;
  else if (root == u"HKLM" || root == u"HKEY_LOCAL_MACHINE")
    out.Root = win::HKEY_LOCAL_MACHINE;
  else if (root == u"HKCR" || root == u"HKEY_CLASSES_ROOT")
    out.Root = win::HKEY_CLASSES_ROOT;
  else
    throw EOleSysError(u"Invalid root in registry key \"" + name + u"\".", kFileNotFoundResult);
  const String rest = slash == String::npos ? String() : name.substr(slash + 1);
  // A bare root such as "HKCU" also counts as a key, with an empty path below the root.
  out.IsKey = rest.empty() || rest.back() == u'\\';
  if (out.IsKey) {
    out.Key = rest.empty() ? rest : rest.substr(0, rest.size() - 1);
  } else {
    // Without a further backslash the value lies directly in the root: "HKCU\Name" has an empty
    // key and the value "Name".
    const size_t last = rest.rfind(u'\\');
    out.Key = last == String::npos ? String() : rest.substr(0, last);
    out.Value = last == String::npos ? rest : rest.substr(last + 1);
  }
  return out;
}

Variant RegRead(const String& name) {
  const TRegName reg = ParseRegName(name);
  std::optional<win::TRegistryValue> value;
  try {
    value = win::TRegistry::GetValue(reg.Root, reg.Key, reg.Value);
  } catch (const win::ERegistryError&) {
    // A registry error is treated like a missing value, so the script sees one kind of failure for
    // both.
    value.reset();
  }
  if (!value) throw EOleSysError(u"Unable to open registry key \"" + name + u"\" for reading.", kFileNotFoundResult);
  const std::vector<uint8_t>& data = value->Data;
  switch (value->Type) {
    case win::REG_SZ:
    case win::REG_EXPAND_SZ: return Variant(win::RegDataText(data));
    case win::REG_DWORD: {
      uint32_t v = 0;
      // Puts the bytes together with the lowest first: 2C 01 00 00 becomes 0x12C, which is 300.
      // Data shorter than four bytes leaves the upper ones zero.
      for (size_t i = 0; i < 4 && i < data.size(); ++i) v |= static_cast<uint32_t>(data[i]) << (8 * i);
      // The result is signed, so a stored FFFFFFFF reaches the script as -1.
      return Variant(static_cast<int>(v));
    }
    case win::REG_QWORD: {
      uint64_t v = 0;
      for (size_t i = 0; i < 8 && i < data.size(); ++i) v |= static_cast<uint64_t>(data[i]) << (8 * i);
      return Variant(static_cast<long long>(v));
    }
    case win::REG_MULTI_SZ: {
      std::vector<Variant> items;
      for (String& entry : win::RegDataMultiText(data)) items.emplace_back(std::move(entry));
      return Variant::Array(std::move(items));
    }
    default: {
      // Binary data and types without a case of their own come back as an array of bytes.
      std::vector<Variant> bytes;
      for (uint8_t b : data) bytes.push_back(Variant::OfType(varByte, b));
      return Variant::Array(std::move(bytes));
    }
  }
}

void RegWrite(const String& name, const Variant& value, const String& typeName) {
  const TRegName reg = ParseRegName(name);
  const String type = AsciiUpper(typeName);
  uint32_t regType;
  std::vector<uint8_t> data;
  if (type.empty() || type == u"REG_SZ" || type == u"REG_EXPAND_SZ") {
    // Leaving the type out writes a plain string.
    regType = type == u"REG_EXPAND_SZ" ? win::REG_EXPAND_SZ : win::REG_SZ;
    data = win::RegTextData(VarToStr(value));
  } else if (type == u"REG_DWORD" || type == u"REG_BINARY") {
    regType = type == u"REG_DWORD" ? win::REG_DWORD : win::REG_BINARY;
    // Keeps the low 32 bits, so -1 and 4294967295 both store FF FF FF FF. REG_BINARY takes the
    // same route and always holds four bytes: 300 is written as 2C 01 00 00.
    const uint32_t v = static_cast<uint32_t>(value.AsInt64());
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
  } else {
    RaiseScriptError(kErrInvalidCall, typeName);
  }
  try {
    win::TRegistry::SetValue(reg.Root, reg.Key, reg.Value, regType, std::move(data));
  } catch (const win::ERegistryError& e) {
    throw EOleSysError(u"Unable to write to registry key \"" + name + u"\": " + e.Message(), E_FAIL);
  }
}

void RegDelete(const String& name) {
  const TRegName reg = ParseRegName(name);
  // Stays false for a bare root, whose empty Key is refused so that a root itself is never
  // deleted, and for a registry error. Both end in the same exception as a name that could not be
  // removed.
  bool done = false;
  try {
    // A key with keys below it stays: deleting a whole tree takes a deliberate step per key.
    if (reg.IsKey)
      done = !reg.Key.empty() && win::TRegistry::DeleteKey(reg.Root, reg.Key, false);
    else
      done = win::TRegistry::DeleteValue(reg.Root, reg.Key, reg.Value);
  } catch (const win::ERegistryError&) {
    done = false;
  }
  if (!done) throw EOleSysError(u"Unable to remove registry key \"" + name + u"\".", kFileNotFoundResult);
}

// ---- the shell

class TShellObject final : public TAutoObject {
 public:
  enum : DISPID {
    idRun = 1,
    idExec,
    idEnvironment,
    idExpandEnvironmentStrings,
    idRegRead,
    idRegWrite,
    idRegDelete,
    idCurrentDirectory,
    idAppActivate,
    idCreateShortcut,
    idLogEvent,
    idPopup,
    idSendKeys,
    idSpecialFolders,
  };

 protected:
  const TAutoMemberTable& Members() const override {
    // The entries marked true have no case in Call, where the default raises kErrNotSupported.
    static const TAutoMemberTable kMembers{
        {u"Run", idRun},
        {u"Exec", idExec},
        {u"Environment", idEnvironment},
        {u"ExpandEnvironmentStrings", idExpandEnvironmentStrings},
        {u"RegRead", idRegRead},
        {u"RegWrite", idRegWrite},
        {u"RegDelete", idRegDelete},
        {u"CurrentDirectory", idCurrentDirectory},
        {u"AppActivate", idAppActivate, true},
        {u"CreateShortcut", idCreateShortcut, true},
        {u"LogEvent", idLogEvent, true},
        {u"Popup", idPopup, true},
        {u"SendKeys", idSendKeys, true},
        {u"SpecialFolders", idSpecialFolders, true},
    };
    return kMembers;
  }
  String ErrorSource() const override { return u"WScript.Shell"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) override {
    // Comes before CheckReadOnly because this property can be both read and assigned.
    if (id == idCurrentDirectory) {
      if (!IsPut(flags)) {
        CheckArgs(args, 0, 0);
        // With a null buffer getcwd allocates one of the right size, which has to be freed here
        // after the conversion.
        char* cwd = getcwd(nullptr, 0);
        if (!cwd) throw EOleSysError(SysErrorMessage(errno), E_FAIL);
        String text = FromUtf8(cwd);
        free(cwd);
        return Variant(text);
      }
      CheckArgs(args, 1, 1);
      const String path = VarToStr(Arg(args, 0));
      // Scripts may write "sub\dir", which becomes "sub/dir" for chdir; the error message keeps
      // the path as given. The change applies to the whole process, not just to this script.
      String slashed = path;
      for (Char& c : slashed)
        if (c == u'\\') c = u'/';
      if (path.empty() || chdir(ToUtf8(slashed).c_str()) != 0) RaiseScriptError(kErrPathNotFound, path);
      return Variant();
    }
    CheckReadOnly(id, flags);
    switch (id) {
      case idRun: {
        CheckArgs(args, 1, 3);
        const String command = VarToStr(Arg(args, 0));
        // The third argument decides about waiting. The second is accepted but has no effect.
        const bool wait = ArgOr(args, 2, Variant(false)).AsBoolean();
        return Variant(Run(command, wait));
      }
      case idExec:
        CheckArgs(args, 1, 1);
        return Variant(std::shared_ptr<IDispatch>(std::make_shared<TExecObject>(VarToStr(Arg(args, 0)))));
      case idEnvironment: {
        CheckArgs(args, 0, 1);
        // The type is only checked for being one of the four names; each of them yields the same
        // kind of object over the same environment.
        const String type = AsciiLower(VarToStr(ArgOr(args, 0, Variant(u"System"))));
        if (type != u"system" && type != u"user" && type != u"volatile" && type != u"process")
          RaiseScriptError(kErrInvalidCall, VarToStr(Arg(args, 0)));
        return Variant(std::shared_ptr<IDispatch>(std::make_shared<TEnvironmentObject>()));
      }
      case idExpandEnvironmentStrings:
        CheckArgs(args, 1, 1);
        return Variant(ExpandEnvironmentText(VarToStr(Arg(args, 0))));
      case idRegRead: CheckArgs(args, 1, 1); return RegRead(VarToStr(Arg(args, 0)));
      case idRegWrite:
        CheckArgs(args, 2, 3);
        RegWrite(VarToStr(Arg(args, 0)), Arg(args, 1), VarToStr(ArgOr(args, 2, Variant())));
        return Variant();
      case idRegDelete:
        CheckArgs(args, 1, 1);
        RegDelete(VarToStr(Arg(args, 0)));
        return Variant();
      default: RaiseScriptError(kErrNotSupported);
    }
  }

 private:
  static int Run(const String& command, bool wait) {
    TSpawnRequest request = CommandRequest(command);
    // One descriptor open for reading and writing serves all three streams: the program reads an
    // immediate end of input and its output is discarded. It has to stay open until Start returns.
    TFd nothing(open("/dev/null", O_RDWR | O_CLOEXEC));
    request.StdIn = request.StdOut = request.StdErr = nothing.Get();
    // A program waited for goes with this process if the process dies first.
    request.EndWithParent = wait;
    TChildProcess child;
    const int error = child.Start(request);
    if (error) CannotStart(command, error);
    if (!wait) {
      child.Detach();
      // Says only that the program was started; its own exit code is not known at this point.
      return 0;
    }
    // A stop of the script ends the program, as a stop ends any action's, and fails the call.
    if (child.Wait(CurrentScriptStopHandle(), -1, -1) == TChildProcess::wrEvent) {
      // The program is ended before the exception leaves, so a stopped script does not leave it
      // running.
      child.KillGroup(TQLProcess::kDefaultKillGraceMs);
      throw EOleSysError(u"The script was stopped while it waited for \"" + command + u"\"; the program was ended",
                         E_FAIL);
    }
    return child.ExitCode();
  }
};

}  // namespace

std::shared_ptr<IDispatch> NewShellObject() { return std::make_shared<TShellObject>(); }

// Replaces each %NAME% that is defined. With only BAR defined as 1, "%foo%BAR%" becomes "%foo1":
// foo is unknown, so its text is copied and its closing sign is tried again as an opening one.
// "100%" and "%%" come out unchanged.
String ExpandEnvironmentText(StringView text) {
  String out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(u'%', i);
    if (open == StringView::npos) break;
    const size_t close = text.find(u'%', open + 1);
    if (close == StringView::npos) break;
    out.append(text.substr(i, open - i));
    String value;
    const StringView name = text.substr(open + 1, close - open - 1);
    if (!name.empty() && TEnvironment::Get(name, value)) {
      out += value;
      i = close + 1;
    } else {
      // Not a defined name: the first percent sign stays, and the second may open a name.
      out += u'%';
      out.append(name);
      i = close;
    }
  }
  // Adds what follows the last handled position, including a percent sign that has no partner.
  out.append(text.substr(i));
  return out;
}

void RegisterScriptObjectFactories() {
  RegisterScriptRuntimeObjects();
  static std::once_flag once;
  // The factory is registered once per process, however often this function is called, and from
  // whichever thread comes first.
  std::call_once(once, [] { TObjectFactory::Register(u"WScript.Shell", NewShellObject); });
}

}  // namespace ql
