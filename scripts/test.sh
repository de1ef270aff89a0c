#!/usr/bin/env bash
# Builds everything setup.sh left out, then runs the whole test suite through ctest, inside a
# private D-Bus session with an unlocked keyring so that the credential-store tests meet a real
# Secret Service.
# QL_BUILD_DIR picks another build folder; default build/.
# --sanitize (first argument) builds and runs the whole suite under AddressSanitizer and UBSan in a
# folder of its own, build-asan/ (configured on first use; QL_JOBS caps its build jobs), several
# times as long as the normal run. Further arguments go to ctest, e.g. -R e2e.disc to rerun one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = --sanitize ]; then
  shift
  build="${QL_BUILD_DIR:-$root/build-asan}"
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQL_SANITIZE=address
  grep -q '^QL_SANITIZE:STRING=address' "$build/CMakeCache.txt" ||
    { echo "$build is not an AddressSanitizer build" >&2; exit 2; }
  cd "$build"
  cmake --build . ${QL_JOBS:+-j"$QL_JOBS"}
else
  cd "${QL_BUILD_DIR:-$root/build}"
  # What only the tests and benchmarks need (test binaries, test packages, the action reference) is
  # built here, so that setup.sh ends as soon as qlrun can run.
  cmake --build .
fi
# Only a ThreadSanitizer build reads this; it covers GLib's D-Bus thread, which TSan cannot see.
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$root/tests/tsan.supp}"
# Only an AddressSanitizer build reads this: the embedded interpreter's own garbage, left at exit.
# No list of the suppressions used: tests that expect an empty stderr would read it.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
# Only a UBSan build reads this: undefined behaviour fails the test that meets it, with its stack,
# instead of a line in a passing test's log.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
# Python's own allocator hides from the leak checker what Python objects still hold.
if grep -q '^QL_SANITIZE:STRING=address' CMakeCache.txt; then export PYTHONMALLOC="${PYTHONMALLOC:-malloc}"; fi
# A test that hangs fails after ten minutes instead of holding the whole run. One job more than
# there are cores: two suites spend a minute each waiting out a time-out.
exec "$root/scripts/with-keyring.sh" ctest --output-on-failure --timeout 600 -j"$(( $(nproc) + 1 ))" "$@"
