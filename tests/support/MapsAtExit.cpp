// Preloaded (LD_PRELOAD) into a program under test: as the program exits, copies /proc/self/maps
// to the file that QL_MAPS_AT_EXIT names, so that a test sees every library the run mapped,
// those opened on first use included.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((destructor)) void CopyMapsAtExit() {
  const char* target = std::getenv("QL_MAPS_AT_EXIT");
  if (target == nullptr || *target == '\0') return;
  std::FILE* in = std::fopen("/proc/self/maps", "re");
  std::FILE* out = std::fopen(target, "we");
  if (in != nullptr && out != nullptr) {
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, out);
  }
  if (in != nullptr) std::fclose(in);
  if (out != nullptr) std::fclose(out);
}

}  // namespace
