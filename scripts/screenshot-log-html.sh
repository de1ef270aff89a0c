#!/usr/bin/env bash
# Run by hand, never by ctest: records a sample build, exports it through the flat and the tree
# HTML log pages and takes a screenshot of each with headless Chromium (Debian's chromium, installed
# here with apt-get when it is missing). Usage: scripts/screenshot-log-html.sh [OUTPUT_FOLDER]
# (default build/log-html). Writes flat.html, tree.html, flat.png and tree.png there.
set -euo pipefail
cd "$(dirname "$0")/.."

OUT="${1:-build/log-html}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

CHROMIUM="$(command -v chromium || true)"
if [[ -z "$CHROMIUM" ]]; then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends chromium >/dev/null
  CHROMIUM="$(command -v chromium)"
fi

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}"
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${QL_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build build --target ql_log_html_sample ql_stylesheets >/dev/null
build/bin/ql_log_html_sample "$OUT" >/dev/null

# Chromium keeps its profile and caches in the output folder, not in the home folder.
export HOME="$OUT/work/home"
mkdir -p "$HOME"
for page in flat tree; do
  "$CHROMIUM" --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run \
    --user-data-dir="$OUT/work/chromium" --window-size=1280,1500 \
    --screenshot="$OUT/$page.png" "file://$OUT/$page.html" 2>/dev/null
  echo "$OUT/$page.png"
done
