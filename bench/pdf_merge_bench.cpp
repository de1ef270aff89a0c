// Merging 100 PDF files of 10 pages each into one, both sides reading the same files and writing
// one new file:
//   BM_KitMergeProcess: the PDF package's kit (pdfpack-kit.so, as the merge action calls it) in a
//     fresh process (this program started again with --merge-once): each input opened with qpdf,
//     its pages copied into an empty document, written through a temporary file renamed over the
//     output;
//   BM_QpdfCommand: the qpdf program, `qpdf --empty --pages <files> -- <output>`, started as a
//     child process and waited for, as a competent programmer would merge them from a shell;
//   BM_KitMerge: the kit in this process, its heap warm from the runs before (for reference only:
//     no fresh process pays for the memory it first takes).
// The runs alternate (random interleaving) and the medians of 9 repetitions are reported.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "packages/pdf/kit/PdfKitPart.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;

// A PDF of `pages` pages of text, with a correct cross-reference table.
std::string PdfOf(int pages, int seed) {
  std::vector<std::string> objects = {"", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    const std::string text =
        "BT /F1 24 Tf 72 700 Td (File " + std::to_string(seed) + " page " + std::to_string(p + 1) + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    const size_t content = objects.size();
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(content) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t offset : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

constexpr int kFiles = 100;

std::vector<std::string> InputsIn(const fs::path& dir) {
  std::vector<std::string> inputs;
  for (int i = 0; i < kFiles; ++i) inputs.push_back((dir / ("in" + std::to_string(i) + ".pdf")).string());
  return inputs;
}

ql::pdfpack::kit::IPdfKitPart* OpenKit() {
  const fs::path part = fs::read_symlink("/proc/self/exe").parent_path() / ".." / "packages" / "pdfpack-kit.so";
  void* library = dlopen(part.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) throw std::runtime_error(dlerror());
  auto entry = reinterpret_cast<ql::pdfpack::kit::IPdfKitPart* (*)()>(dlsym(library, "QLPdfKitPart"));
  if (!entry) throw std::runtime_error("no QLPdfKitPart in " + part.string());
  return entry();
}

struct TFixture {
  fs::path Dir;
  std::vector<std::string> Inputs;
  ql::pdfpack::kit::IPdfKitPart* Kit = nullptr;

  TFixture() {
    Dir = fs::temp_directory_path() / ("pdf-merge-bench-" + std::to_string(getpid()));
    fs::create_directories(Dir);
    Inputs = InputsIn(Dir);
    for (int i = 0; i < kFiles; ++i) std::ofstream(Inputs[i], std::ios::binary) << PdfOf(10, i);
    Kit = OpenKit();
  }
  ~TFixture() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

void BM_KitMerge(benchmark::State& state) {
  TFixture& f = Fixture();
  const std::string output = (f.Dir / "kit.pdf").string();
  for (auto _ : state) f.Kit->Merge(f.Inputs, output, 0);
  if (f.Kit->PageCount(output) != 1000) state.SkipWithError("the merged file does not have 1000 pages");
}

// Runs the program with the arguments to its end, each iteration.
void RunEach(benchmark::State& state, const std::string& program, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("the program cannot be started");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the program failed");
  }
}

void BM_QpdfCommand(benchmark::State& state) {
  TFixture& f = Fixture();
  std::vector<std::string> args = {"qpdf", "--empty", "--pages"};
  args.insert(args.end(), f.Inputs.begin(), f.Inputs.end());
  args.insert(args.end(), {"--", (f.Dir / "qpdf.pdf").string()});
  RunEach(state, "qpdf", args);
}

void BM_KitMergeProcess(benchmark::State& state) {
  TFixture& f = Fixture();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  RunEach(state, self, {self, "--merge-once", f.Dir.string(), (f.Dir / "process.pdf").string()});
}

BENCHMARK(BM_KitMergeProcess)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_KitMerge)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_QpdfCommand)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // The kit's side in a process of its own: merge the folder's inputs once and end.
  if (argc == 4 && std::string(argv[1]) == "--merge-once") {
    OpenKit()->Merge(InputsIn(argv[2]), argv[3], 0);
    return 0;
  }
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
