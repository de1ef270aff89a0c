// Whole-file text reading and writing of a 50 MB UTF-8 file. The reader returns the text as UTF-16;
// its peer reads the file with an ifstream into a string of the file's size and decodes it with
// ql::FromUtf8, so both sides decode. The writer encodes UTF-16 to UTF-8 and writes; its peer
// encodes with ql::ToUtf8 and writes with an ofstream. The reader decodes in chunks into one
// reserved result and asks for huge pages for it, the writer encodes through a small reused buffer;
// the peers take whole-file buffers from the allocator as they come. "faults" counts the page faults
// of each iteration: on a virtual machine they can outweigh the decoding. The Floor_* figures move
// bytes only, read() into a buffer kept between runs and write() of bytes already encoded: no
// decoding, no fresh memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/foundation/Files.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

// A 50 MB UTF-8 file of log-like lines, a few accented and symbol characters on each.
struct Fixture {
  fs::path dir;
  std::string path;
  std::string bytes;
  ql::String text;

  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "qlfiles_bench_XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    path = (dir / "in.txt").string();
    const std::string line =
        "2024-05-01 12:00:00 [Build] Compiling module r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC 42 "
        "from /src/project/files/source.pas ... done\r\n";
    while (bytes.size() < 50u * 1024 * 1024) bytes += line;
    std::ofstream(path, std::ios::binary) << bytes;
    text = ql::FromUtf8(bytes);
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// Page faults per iteration since `start`: what taking fresh memory costs each side.
void CountFaults(benchmark::State& state, long start) {
  state.counters["faults"] = static_cast<double>(MinorFaults() - start) / static_cast<double>(state.iterations());
}

void BM_Read_FileReader(benchmark::State& state) {
  const ql::String name = ql::FromUtf8(Data().path);
  const long faults = MinorFaults();
  for (auto _ : state) {
    ql::String text = ql::TFileReader::LoadFromFile(name);
    benchmark::DoNotOptimize(text.data());
  }
  CountFaults(state, faults);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().bytes.size()));
}

void BM_Read_IfstreamFromUtf8(benchmark::State& state) {
  if (ql::TFileReader::LoadFromFile(ql::FromUtf8(Data().path)) != Data().text)
    state.SkipWithError("the reader and the decode differ");
  const long faults = MinorFaults();
  for (auto _ : state) {
    std::ifstream in(Data().path, std::ios::binary | std::ios::ate);
    std::string s(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    ql::String text = ql::FromUtf8(s);
    benchmark::DoNotOptimize(text.data());
  }
  CountFaults(state, faults);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().bytes.size()));
}

void BM_Read_Floor_ReadReusedBuffer(benchmark::State& state) {
  std::string s(Data().bytes.size(), '\0');
  const long faults = MinorFaults();
  for (auto _ : state) {
    const int fd = open(Data().path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t got = 0;
    for (ssize_t n; got < s.size() && (n = read(fd, s.data() + got, s.size() - got)) > 0;)
      got += static_cast<size_t>(n);
    close(fd);
    benchmark::DoNotOptimize(s.data());
  }
  CountFaults(state, faults);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().bytes.size()));
}

void BM_Write_FileWriter(benchmark::State& state) {
  const ql::String name = ql::FromUtf8((Data().dir / "out_ql.txt").string());
  const long faults = MinorFaults();
  for (auto _ : state) {
    ql::TFileWriter::SaveToFile(name, Data().text, false, ql::TEncoding::Default());
  }
  CountFaults(state, faults);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().bytes.size()));
}

void BM_Write_OfstreamToUtf8(benchmark::State& state) {
  const std::string name = (Data().dir / "out_std.txt").string();
  const long faults = MinorFaults();
  for (auto _ : state) {
    const std::string bytes = ql::ToUtf8(Data().text);
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  CountFaults(state, faults);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().bytes.size()));
}

void BM_Write_Floor_WriteEncoded(benchmark::State& state) {
  const std::string name = (Data().dir / "out_floor.txt").string();
  const std::string& bytes = Data().bytes;
  const long faults = MinorFaults();
  for (auto _ : state) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t put = 0;
    for (ssize_t n; put < bytes.size() && (n = write(fd, bytes.data() + put, bytes.size() - put)) > 0;)
      put += static_cast<size_t>(n);
    close(fd);
  }
  CountFaults(state, faults);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_Read_FileReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_IfstreamFromUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_Floor_ReadReusedBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_FileWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_OfstreamToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Floor_WriteEncoded)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
