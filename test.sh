#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the whole test suite, warnings as errors. Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-packages.sh \
  g++ cmake ninja-build pkg-config binutils \
  libelf-dev capnproto libcapnp-dev nlohmann-json3-dev libcli11-dev duktape-dev libutfcpp-dev \
  googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev \
  clang libclang-rt-14-dev qt6-base-dev fonts-dejavu-core libmpdclient-dev mpd mpc flac

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELODEX_SANITIZE=ON -DMELODEX_TESTS=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

# The fuzz targets: a clang configuration of their own, each run briefly on
# its generated seeds; a finding fails the script.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELODEX_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build/fuzz -j "$jobs"
fuzz/run.sh build/fuzz
