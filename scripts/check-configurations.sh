#!/usr/bin/env bash
# Builds the whole tree, tests and benchmarks included, with GCC and with clang
# in Debug, Release and RelWithDebInfo, warnings as errors, each into
# build/configurations/COMPILER-CONFIG; fails when a build fails or any
# compiler warns (a warning that is not an error is still reported).
# By hand, not in CI (./test.sh builds GCC Debug and clang Release). JOBS
# bounds each build's parallel jobs (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
root=build/configurations
mkdir -p "$root"
failed=0
for compiler in gcc clang; do
  case $compiler in
    gcc) compilers=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++) ;;
    clang) compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  esac
  for config in Debug Release RelWithDebInfo; do
    name=$compiler-${config,,}
    build=$root/$name
    log=$root/$name.log
    started=$SECONDS
    if cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$config" -DMELODEX_TESTS=ON -DMELODEX_BENCH=ON \
         -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${compilers[@]}" >"$log" 2>&1 &&
       cmake --build "$build" --clean-first -j "$jobs" >>"$log" 2>&1; then
      result=built
    else
      result=FAILED
    fi
    warnings=$(grep -c 'warning:' "$log" || true)
    [ "$result" = built ] && [ "$warnings" -eq 0 ] || failed=1
    echo "$name: $result, $warnings warnings, $((SECONDS - started)) s (log: $log)"
  done
done
exit "$failed"
