// Whole-file text reading and writing: the file reader and writer beside plain std streams.
#include <benchmark/benchmark.h>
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

void BM_Read_FileReader(benchmark::State& state) {
  const ql::String name = ql::FromUtf8(Data().path);
  for (auto _ : state) {
    ql::String text = ql::TFileReader::LoadFromFile(name);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().bytes.size()));
}

void BM_Read_Ifstream(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream in(Data().path, std::ios::binary | std::ios::ate);
    std::string s(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().bytes.size()));
}

// The same read into a buffer already in memory: the floor when allocation costs nothing.
void BM_Read_IfstreamReusedBuffer(benchmark::State& state) {
  std::string s(Data().bytes.size(), '\0');
  for (auto _ : state) {
    std::ifstream in(Data().path, std::ios::binary);
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().bytes.size()));
}

void BM_Write_FileWriter(benchmark::State& state) {
  const ql::String name = ql::FromUtf8((Data().dir / "out_ql.txt").string());
  for (auto _ : state) {
    ql::TFileWriter::SaveToFile(name, Data().text, false, ql::TEncoding::Default());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().bytes.size()));
}

void BM_Write_Ofstream(benchmark::State& state) {
  const std::string name = (Data().dir / "out_std.txt").string();
  for (auto _ : state) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(Data().bytes.data(), static_cast<std::streamsize>(Data().bytes.size()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().bytes.size()));
}

BENCHMARK(BM_Read_FileReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_Ifstream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_IfstreamReusedBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_FileWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Ofstream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
