#!/usr/bin/env bash
# Fuzzes the tools for a number of seconds (default 60): two tenths on
# whole index files, three tenths shared by the formats' own targets (whole
# .ntx, .cdx, .mdx and .nsx files through keyrake and keyrake-check),
# two on the fast paths against the reference ones (the same
# bytes and writes), two on keyrake-check (index, table and expression), a
# tenth on the %e rendering, a tenth on keyrake-reindex (table and
# expression); fails on any finding.
#   fuzz/run.sh [SECONDS]
# Findings are written to build/fuzz/findings/ as crash-*, leak-*, timeout-*
# or oom-*; each target's log, and libFuzzer's own fuzz-*.log from its
# worker processes, to build/fuzz/logs/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-1}

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz

out=$PWD/build/fuzz
# The formats' own targets, keyrake_fuzz_NAME each.
formats="ntx cdx mdx nsx"
mkdir -p "$out/seeds" "$out/corpus-index" "$out/corpus-fast-paths" "$out/corpus-check" "$out/corpus-exponent" \
  "$out/corpus-reindex" "$out/findings"
for format in $formats; do mkdir -p "$out/corpus-$format"; done
"$out/keyrake_make_seeds" "$out/seeds" "$out/corpus-check"

index_seconds=$(( seconds * 2 / 10 ))
format_seconds=$(( seconds * 3 / 10 / $(echo $formats | wc -w) ))
[ "$format_seconds" -ge 1 ] || format_seconds=1
reindex_seconds=$(( seconds * 1 / 10 ))
[ "$reindex_seconds" -ge 1 ] || reindex_seconds=1
fast_seconds=$(( seconds * 2 / 10 ))
check_seconds=$(( seconds * 2 / 10 ))
[ "$fast_seconds" -ge 1 ] || fast_seconds=1
[ "$check_seconds" -ge 1 ] || check_seconds=1
exponent_seconds=$(( seconds - index_seconds - $(echo $formats | wc -w) * format_seconds - reindex_seconds - fast_seconds - check_seconds ))
[ "$exponent_seconds" -ge 1 ] || exponent_seconds=1

# libFuzzer writes its workers' fuzz-N.log files to the working directory:
# each target runs in a log directory of its own.
run() {
  local target=$1 corpus=$2 time=$3; shift 3
  local logs="$out/logs/$target"
  mkdir -p "$logs"
  rm -f "$logs"/fuzz-*.log
  echo "== $target for ${time}s (logs in ${logs#"$PWD"/})"
  # With pipefail a finding fails the pipeline, and so does a grep that
  # matched nothing: the fuzzer's own status is the one that counts.
  local status=0
  (cd "$logs" && "$out/$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/findings/" -jobs="$jobs" \
    -workers="$jobs" "$@" "$corpus" "$out/seeds") 2>&1 | tee "$logs/$target.log" \
    | grep -E '^(#[0-9]+.*(DONE|pulse)|stat::|==[0-9]+==|SUMMARY|keyrake fuzz)' || status=${PIPESTATUS[0]}
  return "$status"
}

# libFuzzer's -jobs parent ends with status 0 whatever its worker found:
# the findings directory tells.
findings_before=$(ls "$out/findings" | wc -l)
run keyrake_fuzz_index "$out/corpus-index" "$index_seconds" -dict="$PWD/fuzz/index.dict"
run keyrake_fuzz_fast_paths "$out/corpus-fast-paths" "$fast_seconds" -dict="$PWD/fuzz/index.dict"
run keyrake_fuzz_check "$out/corpus-check" "$check_seconds"
for format in $formats; do
  run "keyrake_fuzz_$format" "$out/corpus-$format" "$format_seconds" -dict="$PWD/fuzz/index.dict"
done
run keyrake_fuzz_exponent "$out/corpus-exponent" "$exponent_seconds"
run keyrake_fuzz_reindex "$out/corpus-reindex" "$reindex_seconds"
if [ "$(ls "$out/findings" | wc -l)" -gt "$findings_before" ]; then
  echo "fuzzing found inputs that fail, in ${out#"$PWD"/}/findings/" >&2
  exit 1
fi
echo "fuzzing found nothing"
