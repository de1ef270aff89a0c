// MSBuild's tagged output read line by line. Both sides get the same batches (lines joined by CR LF,
// as the process service delivers them) and report to the same counting sink:
// - Reader: the action's reader (TQLMSBuildStructuredOutputHelper::ProcessOutput): the batch split
//   by the foundation's line splitter, each line parsed into its code and payload, then the switch.
// - Peer: what a programmer would write for the same job by hand: a scan for line ends and an
//   inline parse of the two code digits, with the same effects per code.
// The whole-log pair runs a 100 MB tagged log: printed by the fake tool (its "cat" step) into a
// pipe that the benchmark drains, against that log decoded from UTF-8 and parsed by the reader
// (and, for scale, the system's cat printing the same file).
// Run with --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 so that the
// runs alternate, and read the medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "packages/dotnet/msbuild/StructuredOutput.h"

extern char** environ;

namespace {

using ql::String;
using ql::StringView;
using ql::TStatusTag;

class TCountingSink final : public ql::dotnetpack::IMSBuildOutputSink {
 public:
  void OutputMessage(const String& text, TStatusTag) override { Chars += text.size(); }
  void OpenGroup(const String& title) override { Chars += title.size(); }
  void CloseGroup(TStatusTag) override { ++Groups; }
  size_t Chars = 0;
  size_t Groups = 0;
};

const char* const kLines[] = {"|13|Project \"C:\\src\\app\\app.csproj\" (Build target(s))",
                              "|14|Target CoreCompile",
                              "|15|Task Csc",
                              "|10|C:\\Program Files\\dotnet\\csc.exe /noconfig /nowarn:1701,1702 /out:obj\\app.dll",
                              "|11|Program.cs(12,17): warning CS0168: The variable 'e' is declared but never used",
                              "|16|",
                              "|19|",
                              "|20|Done building project \"app.csproj\"."};

std::string Log(size_t bytes) {
  std::string text;
  text.reserve(bytes + 200);
  for (size_t i = 0; text.size() < bytes; ++i) {
    text += kLines[i % std::size(kLines)];
    text += "\r\n";
  }
  return text;
}

String Batch() {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    if (i) text += "\r\n";
    text += kLines[i % std::size(kLines)];
  }
  return ql::FromUtf8(text);
}

void BM_TaggedLines_Reader(benchmark::State& state) {
  const String batch = Batch();
  TCountingSink sink;
  ql::dotnetpack::TQLMSBuildStructuredOutputHelper reader(sink);
  reader.Start(u"app.csproj", true);
  for (auto _ : state) reader.ProcessOutput(batch);
  benchmark::DoNotOptimize(sink.Chars);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TaggedLines_Reader);

void PeerLine(StringView line, TCountingSink& sink, int& warnings, int& errors) {
  if (line.size() < 4 || line[0] != u'|' || line[3] != u'|')
    return sink.OutputMessage(String(line), TStatusTag::Information);
  const int code = (line[1] >= u'0' && line[1] <= u'9' && line[2] >= u'0' && line[2] <= u'9')
                       ? (line[1] - u'0') * 10 + (line[2] - u'0')
                       : 0;
  const String payload(line.substr(4));
  if (code == 11) ++warnings;
  if (code == 12) ++errors;
  if (code >= 13 && code <= 15) return sink.OpenGroup(payload);
  if (code >= 16 && code <= 21) {
    if (!payload.empty()) sink.OutputMessage(payload, TStatusTag::Information);
    return sink.CloseGroup(TStatusTag::Success);
  }
  if (code >= 1 && code < 10) return;
  sink.OutputMessage(payload, TStatusTag::Information);
}

void BM_TaggedLines_Peer(benchmark::State& state) {
  const String batch = Batch();
  TCountingSink sink;
  int warnings = 0, errors = 0;
  for (auto _ : state) {
    const StringView text(batch);
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find_first_of(u"\r\n", start);
      if (end == StringView::npos) end = text.size();
      PeerLine(text.substr(start, end - start), sink, warnings, errors);
      if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
      start = end + 1;
    }
  }
  benchmark::DoNotOptimize(sink.Chars + warnings + errors);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TaggedLines_Peer);

// ---- the 100 MB log ----------------------------------------------------------------------------

constexpr size_t kLogBytes = 100u << 20;

const std::filesystem::path& LogFile() {
  static const std::filesystem::path path = [] {
    const auto file = std::filesystem::temp_directory_path() / "ql-msbuild-bench.log";
    std::ofstream(file, std::ios::binary) << Log(kLogBytes);
    return file;
  }();
  return path;
}

std::filesystem::path FakeTool() {
  const char* given = std::getenv("QL_FAKETOOL");
  if (given && *given) return given;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "faketool";
}

// Runs the program with the arguments and environment, its stdout drained from a pipe.
void PrintThrough(benchmark::State& state, const std::string& tool, std::vector<std::string> args,
                  const std::string& env) {
  std::vector<char*> argv{const_cast<char*>(tool.c_str())};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  char* envp[] = {const_cast<char*>(env.c_str()), nullptr};
  std::string buffer(1 << 16, '\0');
  for (auto _ : state) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return state.SkipWithError("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      return state.SkipWithError("spawn");
    }
    size_t total = 0;
    for (ssize_t n; (n = read(fds[0], buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (total < kLogBytes) return state.SkipWithError("less than the log was printed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLogBytes));
}

void BM_Log100MB_FakePrints(benchmark::State& state) {
  const auto scenario = std::filesystem::temp_directory_path() / "ql-msbuild-bench.scenario";
  std::ofstream(scenario) << "cat " << LogFile().string() << "\n";
  PrintThrough(state, FakeTool().string(), {}, "FAKE_SCENARIO=" + scenario.string());
}

// For scale: the system's cat printing the same file.
void BM_Log100MB_CatPrints(benchmark::State& state) {
  PrintThrough(state, "/bin/cat", {LogFile().string()}, "LC_ALL=C");
}
BENCHMARK(BM_Log100MB_CatPrints)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_Log100MB_FakePrints)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Log100MB_Parse(benchmark::State& state) {
  std::string bytes;
  {
    std::ifstream in(LogFile(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  TCountingSink sink;
  ql::dotnetpack::TQLMSBuildStructuredOutputHelper reader(sink);
  for (auto _ : state) {
    reader.Start(u"app.csproj", true);
    // In the chunks of 64 KiB cut at a line end that the process service decodes.
    for (size_t at = 0; at < bytes.size();) {
      size_t end = std::min(bytes.size(), at + (1u << 16));
      while (end < bytes.size() && bytes[end - 1] != '\n') ++end;
      const size_t cut = end - at >= 2 && bytes[end - 2] == '\r' ? end - at - 2 : end - at;  // no final line end
      reader.ProcessOutput(ql::FromUtf8(std::string_view(bytes).substr(at, cut)));
      at = end;
    }
  }
  benchmark::DoNotOptimize(sink.Chars);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Log100MB_Parse)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
