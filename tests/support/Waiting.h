// What tests of the core share for waiting on other threads and for finding the source tree's
// fixtures: defined here once, since the sources of a test binary compile in unity batches and
// two file-scope helpers of one name in a batch do not compile.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace ql::testsupport {

// Long enough never to be reached by working code; it only keeps a broken one from hanging.
inline constexpr std::chrono::seconds kGiveUp{20};

// Polls `done` each millisecond until it holds or kGiveUp has passed; its last answer.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kGiveUp;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

#ifdef QL_TEST_FIXTURES
// The source tree's fixtures, wherever the build folder is.
inline std::string FixturesDir() { return QL_TEST_FIXTURES; }
#endif

}  // namespace ql::testsupport
