#!/usr/bin/env bash
# Runs the whole test suite through ctest, inside a private D-Bus session with an unlocked
# keyring so that the credential-store tests meet a real Secret Service.
set -euo pipefail
cd "$(dirname "$0")/../build"
exec ../scripts/with-keyring.sh ctest --output-on-failure -j"$(nproc)" "$@"
