// File-set scanning against find(1) on the same generated tree: one include pattern over 100 files
// in each of up to 1,000 folders, and the memory a scan keeps as the tree grows. File names mix
// cases (.txt, .TXT, .Txt); the scan matches regardless of case, so its peer is find -iname, and
// both list the same files (the "find listed" column). The scan keeps its list in memory; find
// writes its list to /dev/null and includes starting a process. Times are medians of 7 runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/variables/filesets/Filters.h"
#include "core/variables/filesets/List.h"
#include "core/variables/filesets/Objects.h"
#include "core/variables/filesets/Patterns.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// folders x filesPerFolder files in a two-level tree; half of them *.txt in one case or another.
void MakeTree(const std::string& root, int folders, int filesPerFolder) {
  static const char* const kText[] = {".txt", ".TXT", ".Txt"};
  static const char* const kOther[] = {".dat", ".DAT", ".Dat"};
  for (int d = 0; d < folders; ++d) {
    const std::string dir = root + "/g" + std::to_string(d / 100) + "/d" + std::to_string(d);
    fs::create_directories(dir);
    for (int f = 0; f < filesPerFolder; ++f) {
      const std::string path =
          dir + (f % 3 ? "/file" : "/File") + std::to_string(f) + (f % 2 ? kOther[f / 2 % 3] : kText[f / 2 % 3]);
      close(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
  }
}

long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double ScanSeconds(const std::string& root, const ql::String& mask, int* count) {
  auto set = std::make_shared<ql::TQLFileSetObject>();
  set->SetBaseDirectory(ql::FromUtf8(root));
  auto p = set->GetPatternList()->AddFileSetPattern();
  p->SetItem(mask);
  p->SetRecurse(true);
  const auto t0 = Clock::now();
  set->RefreshFileSet(nullptr);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  *count = set->GetCount();
  return s;
}

double FindSeconds(const std::string& root) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::string a0 = "find", a2 = "-iname", a3 = "*.txt";
  std::string a1 = root;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  const auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "find", &fa, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  posix_spawn_file_actions_destroy(&fa);
  return s;
}

// The lines find prints for the same search, counted once outside the timing.
int FindCount(const std::string& root) {
  FILE* p = popen(("find '" + root + "' -iname '*.txt'").c_str(), "re");
  if (!p) return -1;
  int lines = 0;
  for (int c; (c = std::fgetc(p)) != EOF;) lines += c == '\n';
  pclose(p);
  return lines;
}

template <class F>
double Median(int runs, F f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(f());
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  ql::RegisterFileSetPatternTypes();
  ql::RegisterFilterListTypes();
  ql::RegisterFileSetObjectTypes();
  std::string tmpl = (fs::temp_directory_path() / "qlfilesets_bench_XXXXXX").string();
  const std::string base = mkdtemp(tmpl.data());

  std::printf("%-10s %10s %10s %8s %8s %12s %12s %14s\n", "files", "ours ms", "find ms", "ratio", "listed",
              "find listed", "rss +KB list", "rss +KB empty");
  for (int folders : {250, 500, 1000}) {
    const std::string root = base + "/t" + std::to_string(folders);
    MakeTree(root, folders, 100);
    int count = 0, none = 0;
    ScanSeconds(root, u"*.txt", &count);  // warm the cache
    FindSeconds(root);
    // Memory first, before repeated runs blur the peak.
    const long rss0 = MaxRssKb();
    ScanSeconds(root, u"*.nothing", &none);
    const long rssEmpty = MaxRssKb() - rss0;
    const long rss1 = MaxRssKb();
    ScanSeconds(root, u"*.txt", &count);
    const long rssList = MaxRssKb() - rss1;
    const double ours = Median(7, [&] { return ScanSeconds(root, u"*.txt", &count); });
    const double find = Median(7, [&] { return FindSeconds(root); });
    std::printf("%-10d %10.1f %10.1f %8.2f %8d %12d %12ld %14ld\n", folders * 100, ours * 1e3, find * 1e3, ours / find,
                count, FindCount(root), rssList, rssEmpty);
  }
  fs::remove_all(base);
  return 0;
}
