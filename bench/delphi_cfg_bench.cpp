// The Delphi compiler configuration lines for an option set whose search path has 2,000 folders
// (about 60 KB), Delphi 12 for Win32, into a fresh string list each run. The action's expansion is
// a pass-through here (no variables in the paths), so both sides do the same text work. The peer
// is the path work written plainly: split the path at ";", quote folders with a blank, group them
// into lines of at most 998 characters, write the four path lines per group, then the same fixed
// switch lines; it reads no options, creates no folders and skips the namespace and warning lines.
// Run with --benchmark_repetitions and --benchmark_enable_random_interleaving so the sides alternate.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/KeepHeap.h"
#include "core/startup/CoreModules.h"
#include "packages/delphi/options/GenerateCFG.h"
#include "platform/rtl/Classes.h"

namespace {

using namespace ql;
using namespace ql::delphipack;

class TPassThroughHost final : public ICFGHost {
 public:
  String ExpandExpression(const String& text, bool) override { return text; }
  bool TryExpandExpression(const String&, const String& value, String& expanded, bool) override {
    expanded = value;
    return true;
  }
  String RunOnGenerateCFG(const String& libraryPath) override { return libraryPath; }
  TPlatformSDKType GetPlatformSDKType() const override { return ProjectSDK; }
  String GetPlatformSDKFile() const override { return {}; }
  String GetPlatformSDKSysRoot() const override { return {}; }
  String GetPlatformSDKLibPath() const override { return {}; }
  String GetPlatformSDKFrameworkPath() const override { return {}; }
};

String SearchPath() {
  String path;
  for (int i = 0; i < 2000; ++i)
    path += FromUtf8((i % 10 == 0 ? "C:\\My Sources\\module" : "C:\\src\\modules\\module") + std::to_string(i) +
                     "\\units;");
  return path;
}

void BM_GenerateCFG(benchmark::State& state) {
  TDelphiCompilerOptions options;
  options.SetLibraryPath(u"");
  options.SetSearchPath(SearchPath());
  TPassThroughHost host;
  for (auto _ : state) {
    TStringList lines;
    GenerateCFG(options, host, u"/tmp/App.dpr", u"/tmp/App.dproj", lines, TCompilerVersion::Delphi12, TPlatform::Win32,
                u"Release");
    benchmark::DoNotOptimize(lines.Count());
  }
}

void BM_PlainPathLines(benchmark::State& state) {
  const String path = SearchPath();
  for (auto _ : state) {
    std::vector<String> lines;
    String group;
    auto flush = [&] {
      group += u';';
      for (const Char* sw : {u"-U", u"-O", u"-I", u"-R"}) lines.push_back(sw + group);
      group.clear();
    };
    size_t start = 0;
    for (size_t at; (at = path.find(u';', start)) != String::npos; start = at + 1) {
      String entry = path.substr(start, at - start);
      if (entry.find(u' ') != String::npos) entry = u"'" + entry + u"'";
      if (!group.empty() && group.size() + entry.size() > 998) flush();
      if (!group.empty()) group += u';';
      group += entry;
    }
    if (!group.empty()) flush();
    for (const Char* line : {u"-$A8", u"-$B-", u"-$C+", u"-$D+", u"-$E-", u"-$F-", u"-$G+", u"-$H+", u"-$I+",
                             u"-$J-", u"-$K-", u"-$L+", u"-$M-", u"-$N+", u"-$O+", u"-$P+", u"-$Q-", u"-$R-",
                             u"-$S-", u"-$T-", u"-$U-", u"-$V+", u"-$W-", u"-$X+", u"-$YD", u"-$Z1", u"-cg"})
      lines.emplace_back(line);
    benchmark::DoNotOptimize(lines.size());
  }
}

BENCHMARK(BM_GenerateCFG)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainPathLines)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ql::InitializeCoreModules();
  RegisterCompilerOptionsClass();
  return ql::bench::RunKeepingHeap(argc, argv);
}
