#!/usr/bin/env bash
# ./run.sh's standard output is pagehost's alone: what installing, building
# and registering say goes to standard error. Runs a copy of run.sh beside
# stand-ins for the package installer, cmake and the two built programs, so
# that nothing is installed, built or registered.
# Usage: RunShOutput.sh PATH/TO/run.sh
set -euo pipefail

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/bin" "$tree/build/release/bin"
cp "$1" "$tree/run.sh"
stand_in() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$1"
  chmod +x "$1"
}
stand_in "$tree/scripts/install-packages.sh" 'echo "Installing: $*"'
stand_in "$tree/bin/cmake" 'echo "-- Build files have been written to: build/release"; echo "ninja: no work to do."'
stand_in "$tree/build/release/bin/jukebox" 'echo "jukebox: registered"'
stand_in "$tree/build/release/bin/pagehost" 'echo "pagehost $*"'

PATH="$tree/bin:$PATH" bash "$tree/run.sh" --headless --script F.js >"$tree/out.txt" 2>"$tree/err.txt"

expected="pagehost --headless --script F.js"
if [ "$(cat "$tree/out.txt")" != "$expected" ]; then
  echo "standard output is not pagehost's alone:" >&2
  cat "$tree/out.txt" >&2
  exit 1
fi
for said in "Installing:" "ninja: no work to do."; do
  grep -q "$said" "$tree/err.txt" || { echo "'$said' did not reach standard error" >&2; exit 1; }
done
