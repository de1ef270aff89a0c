// Fuzz target: a project text read with its targets kept as their checked text
// (TDSLLexer::SkipCheckedBlock) and made when asked for, against the same text read whole by the
// parser at load. A difference in the outcome (where the load fails and why, the warnings of the
// load and of each target, the saved text) is a finding: the check let through a block the parser
// reads otherwise, or ended it elsewhere. Its seeds (fuzz/corpus/kept_block, fuzz/corpus/dsl) run in
// the normal build as KeptBlock.SeedsReadAlikeKeptAndAtLoad.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/kept_block_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ql::kept::EnsureTypes();
  const std::string difference = ql::kept::KeptAndReadDiffer(std::string(reinterpret_cast<const char*>(data), size));
  if (!difference.empty()) {
    std::fprintf(stderr, "kept_block_fuzz: the kept and the parsed reading differ\n%s\n", difference.c_str());
    std::fflush(stderr);
    std::abort();
  }
  return 0;
}
