#!/usr/bin/env bash
# Runs the whole test suite through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
