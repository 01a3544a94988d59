#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (see fuzz/CMakeLists.txt) briefly on
# the seeds its generator writes; fails when a target finds a fault, leaving
# the input that found it in BUILD_DIR/fuzz-work/NAME/artifacts.
# FUZZ_SECONDS and FUZZ_RUNS bound each target's run (whichever ends first).
set -euo pipefail

build=${1:?usage: fuzz/run.sh BUILD_DIR}
seconds=${FUZZ_SECONDS:-5}
runs=${FUZZ_RUNS:-2000000}

passed=0
failed=0
while read -r name fuzzer seeder; do
  [ -n "$name" ] || continue
  work="$build/fuzz-work/$name"
  rm -rf "$work"
  mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
  "$seeder" "$work/seeds"
  if "$fuzzer" -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$work/artifacts/" "$work/corpus" "$work/seeds" >"$work/log" 2>&1; then
    echo "fuzz $name: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second\(s\)' "$work/log" || echo done)"
    passed=$((passed + 1))
  else
    tail -n 40 "$work/log"
    echo "fuzz $name: FOUND A FAULT; the input is in $work/artifacts/"
    failed=$((failed + 1))
  fi
done <"$build/fuzz-targets.txt"

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
