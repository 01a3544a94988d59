#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the whole test suite; builds the release with clang and runs the suite on it,
# installs it and makes its Debian package, and uses both with the build tree
# moved away; ends with a short run of every fuzz target. Warnings are errors
# in every build here. Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-packages.sh \
  g++ cmake ninja-build pkg-config binutils \
  libelf-dev capnproto libcapnp-dev nlohmann-json3-dev libcli11-dev duktape-dev libutfcpp-dev \
  googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev \
  clang libclang-rt-14-dev qt6-base-dev fonts-dejavu-core libmpdclient-dev mpd mpc flac \
  libsystemd-dev dbus-daemon dbus-bin mpv mpv-mpris playerctl vlc-bin vlc-plugin-base strawberry \
  dpkg-dev file desktop-file-utils man-db

jobs=$(nproc)
strict=(-G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

cmake -S . -B build/test "${strict[@]}" -DCMAKE_BUILD_TYPE=Debug -DMELODEX_SANITIZE=ON -DMELODEX_TESTS=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

# The release with the other compiler (clang; GCC built the one above), tests
# and benchmarks included so that both compilers stay clean; then installed and
# packaged from, see scripts/check-install.sh.
cmake -S . -B build/clang-release "${strict[@]}" -DCMAKE_BUILD_TYPE=Release "${clang[@]}"
cmake --build build/clang-release -j "$jobs"
ctest --test-dir build/clang-release --output-on-failure -j "$jobs"
scripts/check-install.sh build/clang-release

# The fuzz targets: a clang configuration of their own, each run briefly on
# its generated seeds; a finding fails the script.
cmake -S . -B build/fuzz "${strict[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELODEX_FUZZ=ON "${clang[@]}"
cmake --build build/fuzz -j "$jobs"
fuzz/run.sh build/fuzz
