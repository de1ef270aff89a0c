// A whole process that reads YAML files the way a build does: each file named on the command line
// is loaded into its tree (decoded, lexed, every scalar typed, the nodes built), its top level
// counted, and freed. Run by bench/yaml_load.sh, which alternates it over builds of libqlcore.
#include <cstdio>

#include "platform/rtl/SysUtils.h"
#include "yaml/Classes.h"
#include "yaml/YAML.h"

using namespace ql;
using namespace ql::yaml;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: yaml_load_bench FILE...\n");
    return 2;
  }
  size_t items = 0;
  for (int i = 1; i < argc; ++i) {
    const PYAMLDocument doc = TYAML::LoadFromFile(FromUtf8(argv[i]));
    items += static_cast<size_t>(doc->GetRoot()->GetCount());
  }
  std::printf("%zu\n", items);
  return 0;
}
