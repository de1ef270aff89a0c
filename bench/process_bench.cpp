// Child processes. Spawn: 1,000 runs of /bin/true through IProcess (clone and exec into a process
// group of its own, the environment copied under its lock, a pidfd wait) against its floor, a
// bare posix_spawn of the same program with this process's environ and a blocking waitpid. Capture:
// 100 MB of text lines from `cat <file>` read through IProcess with a callback that counts what it
// gets (pipes, reader thread, UTF-8 decoding with carry, line cutting, batching), against
// `cat <file> > /dev/null` spawned bare (the tool's own cost, nothing read) and against a pipe read
// by the caller into a reused buffer and decoded with ql::FromUtf8 (what a competent programmer
// writes to get the text, without lines or batches). Run with --benchmark_repetitions=5 and read
// the medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/process/Impl.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kCaptureBytes = 100u * 1024 * 1024;

struct TCaptureFile {
  fs::path Dir;
  std::string Path;
  TCaptureFile() {
    Dir = fs::temp_directory_path() / ("qlprocbench-" + std::to_string(getpid()));
    fs::create_directories(Dir);
    Path = (Dir / "out.txt").string();
    std::ofstream out(Path, std::ios::binary);
    const std::string line = "compiling module 0123456789 of the build: ok, 42 warnings, nothing else\n";
    for (size_t written = 0; written < kCaptureBytes; written += line.size()) out << line;
  }
  ~TCaptureFile() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
};

const TCaptureFile& CaptureFile() {
  static TCaptureFile file;
  return file;
}

int SpawnAndWait(const char* program, char* const* argv, posix_spawn_file_actions_t* actions) {
  pid_t pid;
  if (posix_spawn(&pid, program, actions, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void BM_Spawn_Floor(benchmark::State& state) {
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  for (auto _ : state) benchmark::DoNotOptimize(SpawnAndWait("/bin/true", argv, nullptr));
}
BENCHMARK(BM_Spawn_Floor)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Spawn_IProcess(benchmark::State& state) {
  ql::TQLProcess process;
  process.SetExecutable(u"/bin/true");
  for (auto _ : state) benchmark::DoNotOptimize(process.Execute());
}
BENCHMARK(BM_Spawn_IProcess)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

class TCounter : public ql::IStdIOCallback {
 public:
  bool RequiresSync() override { return false; }
  void OnStdOutData(ql::IProcess&, const ql::String& data) override { Units += data.size(); }
  void OnStdErrData(ql::IProcess&, const ql::String&) override {}
  size_t Units = 0;
};

void BM_Capture_IProcess(benchmark::State& state) {
  const std::string& file = CaptureFile().Path;
  ql::TQLProcess process;
  process.SetExecutable(u"/bin/cat");
  process.SetParams(ql::FromUtf8(file));
  auto counter = std::make_shared<TCounter>();
  process.SetCallBack(counter);
  for (auto _ : state) {
    counter->Units = 0;
    process.Execute();
    benchmark::DoNotOptimize(counter->Units);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCaptureBytes));
}
BENCHMARK(BM_Capture_IProcess)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Capture_CatToDevNull(benchmark::State& state) {
  const std::string& file = CaptureFile().Path;
  char* argv[] = {const_cast<char*>("/bin/cat"), const_cast<char*>(file.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) benchmark::DoNotOptimize(SpawnAndWait("/bin/cat", argv, &actions));
  posix_spawn_file_actions_destroy(&actions);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCaptureBytes));
}
BENCHMARK(BM_Capture_CatToDevNull)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Capture_PipeDecodePeer(benchmark::State& state) {
  const std::string& file = CaptureFile().Path;
  char* argv[] = {const_cast<char*>("/bin/cat"), const_cast<char*>(file.c_str()), nullptr};
  std::string buffer(1 << 16, '\0');
  for (auto _ : state) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) state.SkipWithError("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid;
    posix_spawn(&pid, "/bin/cat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    size_t units = 0;
    while (true) {
      const ssize_t n = read(fds[0], buffer.data(), buffer.size());
      if (n <= 0) break;
      // The file is ASCII: whole reads decode without a carry.
      units += ql::FromUtf8(std::string_view(buffer.data(), static_cast<size_t>(n))).size();
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    benchmark::DoNotOptimize(units);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCaptureBytes));
}
BENCHMARK(BM_Capture_PipeDecodePeer)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
