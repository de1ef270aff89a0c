#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, configures, and builds the product
# (libqlcore, the action packages, qlrun) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  gcc g++ cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libpcre2-dev nettle-dev libxml2-dev libxslt1-dev zlib1g-dev libsqlite3-dev libzip-dev
  libsecret-1-dev gnome-keyring dbus
  python3 openssl unzip git
  libcurl4-openssl-dev libssl-dev media-types
  libmozjs-102-dev python3-dev
  libmagick++-dev libexiv2-dev libjpeg-turbo-progs imagemagick exiv2
  libqpdf-dev libpoppler-cpp-dev libcairo2-dev libpango1.0-dev libtiff-dev unrtf qpdf poppler-utils
  libemf-dev libxlsxwriter-dev
  libhunspell-dev hunspell-en-us hunspell fonts-dejavu-core
  subversion
  libisofs-dev libburn-dev xorriso genisoimage udftools p7zip-full
  default-jdk-headless ant
  libyaml-dev
  mono-mcs mono-xbuild mono-devel mono-gac nunit-console libmono-2.0-dev
  xsltproc strace
  libpam0g-dev libavahi-client-dev python3-dbus python3-gi
  binutils-mingw-w64-x86-64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

BUILD_TYPE="${QL_BUILD_TYPE:-RelWithDebInfo}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${QL_CMAKE_ARGS:-} >/dev/null
# The product only: the library, the packages with their registration caches, and qlrun.
# scripts/test.sh builds the rest.
cmake --build build --target qlrun qlcore filepack qlgitcred actions_doc package_caches
echo "qlrun is ready: build/bin/qlrun examples/hello.qlp8"
