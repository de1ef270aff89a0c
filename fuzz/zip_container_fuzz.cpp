// Fuzz target: the compressed project container over arbitrary archive bytes (damaged archives,
// wrong or missing passwords, lying sizes, entries that inflate far), with the text reader behind
// it. A crash, hang, sanitizer report or an exception that is not one of the container's or the
// reader's is a finding. The archive is a file in the run's own folder (the container reads files).
// Seed strong.qlz8 is locked.qlz8 with the strong-encryption flag set in both headers: libzip 1.7.3
// leaks 496 bytes in zip_fopen_index on it ("Encryption method not supported"), so the container
// refuses such an entry before opening it; a run that stops on that seed means the guard is gone.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "base/Exception.h"
#include "core/project/ProjectFactories.h"
#include "core/project/ZipStreams.h"
#include "core/project/dsl/ProjectReaderDSL.h"

namespace ql::fuzz {
void RegisterRealProjectClasses();  // dsl_parser_fuzz_registry.cpp
}

namespace {
std::string gArchive;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (char* cwd = getcwd(nullptr, 0)) {
    setenv("QL_MACHINE_DIR", (std::string(cwd) + "/machine").c_str(), 1);
    setenv("QL_USER_DIR", (std::string(cwd) + "/user").c_str(), 1);
    gArchive = std::string(cwd) + "/fuzz-" + std::to_string(getpid()) + ".qlz8";
    free(cwd);
  }
  ql::fuzz::RegisterRealProjectClasses();
  // A small limit, so that an entry that inflates far is refused quickly.
  ql::SetProjectZipEntryLimit(1 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql;
  {
    std::ofstream out(gArchive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TZipProjectReader reader(std::make_shared<TDSLProjectReader>(ql8));
  try {
    reader.LoadFromFile(FromUtf8(gArchive));
  } catch (const Exception&) {
  }
  return 0;
}
