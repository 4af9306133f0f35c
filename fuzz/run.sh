#!/usr/bin/env bash
# Fuzzes the tool for a number of seconds (default 60), most of it on whole
# index files and a tenth on the %e rendering; fails on any finding.
#   fuzz/run.sh [SECONDS]
# Findings are written to build/fuzz/findings/ as crash-*, timeout-* or oom-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-1}

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz

out=build/fuzz
mkdir -p "$out/seeds" "$out/corpus-index" "$out/corpus-exponent" "$out/findings"
"$out/keyrake_make_seeds" "$out/seeds"

index_seconds=$(( seconds * 9 / 10 ))
exponent_seconds=$(( seconds - index_seconds ))
[ "$exponent_seconds" -ge 1 ] || exponent_seconds=1

run() {
  local target=$1 corpus=$2 time=$3; shift 3
  echo "== $target for ${time}s"
  "$out/$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$out/findings/" -jobs="$jobs" -workers="$jobs" \
    "$@" "$corpus" "$out/seeds" 2>&1 | tee "$out/$target.log" | grep -E '^(#[0-9]+.*(DONE|pulse)|stat::|==[0-9]+==|SUMMARY|keyrake fuzz)' || true
  return "${PIPESTATUS[0]}"
}

run keyrake_fuzz_index "$out/corpus-index" "$index_seconds" -dict=fuzz/index.dict
run keyrake_fuzz_exponent "$out/corpus-exponent" "$exponent_seconds"
echo "fuzzing found nothing"
