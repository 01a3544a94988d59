#!/usr/bin/env bash
# Builds the release configuration and starts the host with the plug-ins in
# its main window, on jukebox's sample library.
# Installs the Debian packages it needs when they are missing. Arguments are
# passed to pagehost (see ./run.sh --help).
set -euo pipefail
cd "$(dirname "$0")"

# Everything before pagehost reports to standard error: standard output is
# pagehost's alone (./run.sh --headless --script F > out.txt).
scripts/install-packages.sh \
  g++ cmake ninja-build pkg-config binutils \
  libelf-dev capnproto libcapnp-dev nlohmann-json3-dev libcli11-dev duktape-dev libutfcpp-dev zlib1g-dev \
  qt6-base-dev fonts-dejavu-core libmpdclient-dev libsystemd-dev >&2

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMELODEX_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" >&2
# The player's local server: registered, the COM runtime starts it on demand.
build/release/bin/jukebox --register >/dev/null
# The desktop host (its main window); --headless runs it without one.
exec build/release/bin/pagehost "$@"
