// The check that keeps a target as its text (TDSLLexer::SkipCheckedBlock) against the parser: the
// seeds of kept_block_fuzz (and the project reader's) read with kept targets and without them give
// the same outcome, warnings and saved text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/project/TestSupport.h"
#include "fuzz/kept_block_compare.h"

namespace ql {
namespace {

std::vector<std::filesystem::path> Seeds() {
  std::vector<std::filesystem::path> seeds;
  for (const char* folder : {"kept_block", "dsl"})
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QL_TEST_FIXTURES) / ".." / ".." /
                                                                 "fuzz" / "corpus" / folder))
      if (entry.is_regular_file()) seeds.push_back(entry.path());
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

class KeptBlock : public projtest::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    RegisterTargetParamValueTypes();
    RegisterCoreActions();
  }
};

TEST_F(KeptBlock, SeedsReadAlikeKeptAndAtLoad) {
  const std::vector<std::filesystem::path> seeds = Seeds();
  ASSERT_GT(seeds.size(), 10u);
  for (const auto& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept::KeptAndReadDiffer(bytes), "") << seed.filename();
  }
}

}  // namespace
}  // namespace ql
