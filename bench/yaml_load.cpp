// A whole process that reads YAML files the way a build does: each file named on the command line
// is loaded into its tree (decoded, lexed, every scalar typed, the nodes built), its top level
// counted, and freed. --reserve-heap first sets the C heap up as qlrun does at its start (a large
// top pad, blocks up to 32 MB carved from the heap). Run by bench/yaml_load.sh, which alternates it
// over builds of libqlcore.
#include <cstdio>
#include <cstring>

#include "platform/rtl/Heap.h"

#include "platform/rtl/SysUtils.h"
#include "yaml/Classes.h"
#include "yaml/YAML.h"

using namespace ql;
using namespace ql::yaml;

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--reserve-heap") == 0) {
    ReserveHeap(std::size_t{64} << 20);  // as qlrun's main
    ++first;
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: yaml_load [--reserve-heap] FILE...\n");
    return 2;
  }
  size_t items = 0;
  for (int i = first; i < argc; ++i) {
    const PYAMLDocument doc = TYAML::LoadFromFile(FromUtf8(argv[i]));
    items += static_cast<size_t>(doc->GetRoot()->GetCount());
  }
  std::printf("%zu\n", items);
  return 0;
}
