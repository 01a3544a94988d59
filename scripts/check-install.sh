#!/usr/bin/env bash
# Installs a release build into a temporary prefix and makes its Debian
# package, moves the build tree away, and then uses what was installed, and
# what the package holds (extracted with dpkg-deb -x), as a person would:
# jukebox registered from the installed copy, pagehost --headless running the
# example scripts against it, the desktop entry and the manual pages read by
# their own tools. Fails when anything installed needs the build or source tree.
# Usage: scripts/check-install.sh BUILD_DIR   (the build tree is back in place afterwards)
set -euo pipefail

build=$(cd "${1:?usage: scripts/check-install.sh BUILD_DIR}" && pwd)
source_tree=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
away="$build.moved-away.$$"
player_clsid='{DC0C2640-1415-4644-875C-6F4D769839BA}'

cleanup() {
  if [ -d "$away" ]; then
    mv "$away" "$build"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "check-install: $*" >&2
  exit 1
}

# What a check printed, when it fails.
show() {
  sed 's/^/  | /' "$@" >&2
}

echo "check-install: installing $build into a temporary prefix, and packaging it"
cmake --install "$build" --prefix "$work/installed" >"$work/install.log"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { show "$work/cpack.log"; fail "cpack -G DEB failed"; }
packages=("$work"/package/melodex_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "cpack made no melodex_*.deb (or more than one)"
deb=${packages[0]}
dpkg-deb -x "$deb" "$work/extracted"

# The package's dependencies come from the libraries its programs and plug-ins link.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libstdc++6 libqt6widgets6 libcapnp libmpdclient2 libsystemd0 libelf1 qt6-qpa-plugins; do
  [[ ",$depends" == *", $needed"* || ",$depends" == *",$needed"* ]] ||
    fail "the package does not depend on $needed: Depends: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = melodex ] || fail "the package is not named melodex"

echo "check-install: moving the build tree away"
mv "$build" "$away"

# check_tree ROOT NAME: ROOT is a prefix holding an installed tree.
check_tree() {
  local root=$1 name=$2
  local sandbox="$work/sandbox-$name" out="$work/$name.out" err="$work/$name.err"

  for file in bin/pagehost bin/jukebox lib/pagehost/libpagehost-desktop.so \
    lib/pagehost/plugins/libmelodex.so lib/pagehost/plugins/libvelmarcommon.so \
    share/melodex/sample-library.json share/melodex/examples/now-playing.js \
    share/applications/pagehost.desktop share/icons/hicolor/scalable/apps/pagehost.svg \
    share/man/man1/pagehost.1.gz share/man/man1/jukebox.1.gz; do
    [ -e "$root/$file" ] || fail "$name: $file is not installed"
  done
  ls "$root"/lib*/libpmsdk.so.* >/dev/null 2>&1 || ls "$root"/lib/*/libpmsdk.so.* >/dev/null 2>&1 ||
    fail "$name: the SDK library is not installed"

  # Nothing installed names the build tree or the source tree: no run path, no
  # compiled-in path. (Debugging information may: it is not used to run.)
  : >"$out"
  while IFS= read -r -d '' file; do
    scanned=$file
    if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ]; then
      scanned="$work/without-debug-info"
      objcopy --strip-debug "$file" "$scanned"
    fi
    if grep -qF -e "$build" -e "$source_tree/" "$scanned"; then
      echo "$file" >>"$out"
    fi
  done < <(find "$root" -type f -print0)
  if [ -s "$out" ]; then
    show "$out"
    fail "$name: these installed files name the build or the source tree"
  fi

  # Every program and library loads; our libraries come from this tree.
  while IFS= read -r -d '' elf; do
    ldd "$elf" >"$out" 2>&1 || { show "$out"; fail "$name: ldd $elf failed"; }
    if grep -q 'not found' "$out"; then
      show "$out"
      fail "$name: $elf lacks libraries"
    fi
    for library in libpmsdk libcomrt; do
      if grep -q "^\s*$library\.so" "$out" && ! grep -q "^\s*$library\.so[^ ]* => $root/" "$out"; then
        show "$out"
        fail "$name: $elf loads $library from outside $root"
      fi
    done
    # Its run paths hold only folders relative to its own: no empty entry
    # (the loader's working folder), no relative or absolute folder.
    readelf -d "$elf" | sed -nE 's/.*\((RUNPATH|RPATH)\) +Library (runpath|rpath): \[(.*)\]$/\3/p' >"$out"
    if grep -qvE '^\$ORIGIN(/[^:]*)?(:\$ORIGIN(/[^:]*)?)*$' "$out"; then
      show "$out"
      fail "$name: $elf has a run path not relative to its own folder"
    fi
  done < <(find "$root/bin" "$root/lib" -type f \( -perm -u+x -o -name '*.so*' \) -print0)

  # Headless, pagehost loads no toolkit: Qt comes only with its desktop library.
  ldd "$root/bin/pagehost" >"$out" 2>&1
  if grep -qE '^\s*lib(Qt6|icu|GL|EGL|OpenGL|X11|xcb)' "$out"; then
    show "$out"
    fail "$name: pagehost links the toolkit itself"
  fi
  ldd "$root/lib/pagehost/libpagehost-desktop.so" | grep -q "^\s*libQt6Widgets\.so" ||
    fail "$name: the desktop library does not link Qt"

  (
    # A person's own folders, in the sandbox.
    export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/data" XDG_STATE_HOME="$sandbox/state" \
      XDG_CONFIG_HOME="$sandbox/config" XDG_RUNTIME_DIR="$sandbox/runtime" \
      COMRT_CLASS_REGISTRY="$sandbox/registry" COMRT_RUNTIME_DIR="$sandbox/comrt"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    cd "$HOME"
    # What this check started goes with it, however it ends.
    desktop=
    stop_started() {
      [ -z "$desktop" ] || kill "$desktop" 2>/dev/null || true
      [ ! -f "$COMRT_RUNTIME_DIR/$player_clsid.lock" ] || kill "$(cat "$COMRT_RUNTIME_DIR/$player_clsid.lock")" 2>/dev/null || true
    }
    trap stop_started EXIT

    timeout 30 "$root/bin/jukebox" --register >"$out"
    grep -q "^registered $root/bin/jukebox as $player_clsid" "$out" || { show "$out"; fail "$name: jukebox --register"; }

    examples="$root/share/melodex/examples"
    timeout 60 "$root/bin/pagehost" --headless --verbose --script "$examples/focus-mood.js" >"$out" 2>"$err" ||
      { show "$out" "$err"; fail "$name: pagehost --headless --script focus-mood.js failed"; }
    grep -q '^Playing "Focus", shuffled, at volume 30: ' "$out" || { show "$out" "$err"; fail "$name: focus-mood.js"; }
    grep -q "^pagehost: loaded $root/lib/pagehost/plugins/libmelodex.so (plug-in 0xA8230" "$err" ||
      { show "$err"; fail "$name: pagehost did not load the installed plug-in"; }
    if grep -q '^alert: ERROR' "$err"; then
      show "$err"
      fail "$name: the player failed"
    fi

    # The server that activation started: the installed jukebox, on installed files only.
    server=$(cat "$COMRT_RUNTIME_DIR/$player_clsid.lock")
    [ "$(readlink "/proc/$server/exe")" = "$root/bin/jukebox" ] || fail "$name: the started server is not the installed jukebox"
    if grep -F -e "$build" -e "$source_tree/" "/proc/$server/maps" >"$out"; then
      show "$out"
      fail "$name: jukebox has files of the build or source tree open"
    fi

    timeout 60 "$root/bin/pagehost" --headless --script "$examples/now-playing.js" >"$out" 2>"$err" ||
      { show "$out" "$err"; fail "$name: pagehost --headless --script now-playing.js failed"; }
    printf 'Playlist: Focus\n' | cmp -s - <(head -n 1 "$out") || { show "$out" "$err"; fail "$name: now-playing.js"; }
    timeout 60 "$root/bin/pagehost" --headless --script "$examples/list-playlists.js" >"$out" 2>"$err" ||
      { show "$out" "$err"; fail "$name: pagehost --headless --script list-playlists.js failed"; }
    grep -q '^Library: 41 tracks$' "$out" || { show "$out" "$err"; fail "$name: list-playlists.js"; }

    # The desktop host opens its main window (on Qt's offscreen platform) and runs a script in it.
    QT_QPA_PLATFORM=offscreen "$root/bin/pagehost" --script "$examples/list-playlists.js" >"$out" 2>"$err" &
    desktop=$!
    for _ in $(seq 300); do
      grep -q '^Library: 41 tracks$' "$out" && break
      kill -0 "$desktop" 2>/dev/null || break
      sleep 0.1
    done
    grep -q '^Library: 41 tracks$' "$out" || { show "$out" "$err"; fail "$name: the desktop host did not run the script"; }
    kill "$desktop"
    wait "$desktop" || true
    desktop=

    timeout 30 "$root/bin/jukebox" stop >"$out" 2>&1 || { show "$out"; fail "$name: jukebox stop failed"; }
    for _ in $(seq 100); do
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    ! kill -0 "$server" 2>/dev/null || fail "$name: jukebox did not stop"
  ) || return 1

  # The desktop entry and the manual pages, as their own tools read them.
  desktop-file-validate "$root/share/applications/pagehost.desktop" >"$out" 2>&1 ||
    { show "$out"; fail "$name: the desktop entry is not valid"; }
  for page in "$root"/share/man/man1/*.1.gz; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" >"$out" 2>"$err" || { show "$err"; fail "$name: man $page"; }
    if [ -s "$err" ]; then
      show "$err"
      fail "$name: $page has faults"
    fi
    grep -q '^NAME' "$out" || fail "$name: $page shows no NAME section"
  done
  echo "check-install: $name: works with the build tree moved away"
}

check_tree "$work/installed" installed
check_tree "$work/extracted/usr" package
echo "check-install: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB), Depends: $depends"
