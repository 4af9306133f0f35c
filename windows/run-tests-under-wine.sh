#!/usr/bin/env bash
# Cross-builds keyrake.exe, keyrake-check.exe, keyrake-reindex.exe and their test suites with
# mingw-w64 and runs them under Wine: the GoogleTest suites (which check the
# report's bytes through a file and a pipe against examples/*.TXT), then the
# tools themselves.
#   windows/run-tests-under-wine.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wine-prefix}"

cmake --preset mingw > /dev/null
cmake --build --preset mingw

echo "== keyrake_tests.exe under $(wine --version)"
wine build/mingw/keyrake_tests.exe
for suite in keyrake_check_tests keyrake_table_tests keyrake_reindex_tests; do
  echo "== $suite.exe under Wine"
  wine "build/mingw/$suite.exe"
done

echo "== keyrake.exe under Wine"
status=0
for example in ORDERS NAMES; do
  wine build/mingw/keyrake.exe "examples/$example.NDX" > "build/mingw/$example.out" || status=$?
  if [ "$status" -ne 0 ] || ! cmp "build/mingw/$example.out" "examples/$example.TXT"; then
    echo "keyrake.exe examples/$example.NDX: status $status or bytes differ" >&2
    exit 1
  fi
done
# The credit line carries the board's number as this build has it.
phone=$(sed -n 's/^KEYRAKE_BBS_PHONE:STRING=//p' build/mingw/CMakeCache.txt)
set +e
wine build/mingw/keyrake.exe > build/mingw/usage.out; usage=$?
wine build/mingw/keyrake.exe no-such.ndx > build/mingw/missing.out; missing=$?
set -e
[ "$usage" = 1 ] && [ "$missing" = 1 ] \
  && printf 'Error reading no-such.ndx\r\nCourtesy of Corvane BBS %s\r\n' "$phone" \
     | cmp - build/mingw/missing.out \
  || { echo "keyrake.exe error paths: usage status $usage, missing-file status $missing" >&2; exit 1; }
echo "keyrake.exe under Wine: examples byte for byte, usage and read errors with status 1"

# Every argument reaches the run, not the first alone: --format= chooses the
# format over the name, and --tag of a file of one index is refused in words.
set +e
cp examples/ORDERS.NDX build/mingw/ORDERS.BIN
wine build/mingw/keyrake.exe --format=ndx build/mingw/ORDERS.BIN > build/mingw/format.out; format=$?
wine build/mingw/keyrake.exe --tag NAME examples/ORDERS.NDX > build/mingw/tag.out; tag=$?
set -e
[ "$format" = 0 ] && cmp build/mingw/format.out examples/ORDERS.TXT && [ "$tag" = 1 ] \
  && printf 'Error: examples/ORDERS.NDX is a dBASE III .ndx index, which holds no tags\r\nCourtesy of Corvane BBS %s\r\n' \
       "$phone" | cmp - build/mingw/tag.out \
  || { echo "keyrake.exe options: --format= status $format, --tag status $tag" >&2; exit 1; }
echo "keyrake.exe under Wine: --format= and --tag reach the run"

# keyrake-check.exe on the example pair, and its status when it cannot check.
set +e
wine build/mingw/keyrake-check.exe examples/STAFF.NDX examples/STAFF.DBF > build/mingw/STAFF.out; staff=$?
wine build/mingw/keyrake-check.exe no-such.ndx > /dev/null 2> build/mingw/check-missing.err; check_missing=$?
set -e
[ "$staff" = 1 ] && cmp build/mingw/STAFF.out examples/STAFF.TXT && [ "$check_missing" = 2 ] \
  && printf "keyrake-check: no-such.ndx: cannot read the index's header page\n" | cmp - build/mingw/check-missing.err \
  || { echo "keyrake-check.exe: example status $staff, missing-index status $check_missing" >&2; exit 1; }
echo "keyrake-check.exe under Wine: the example pair's text byte for byte, status 1; a missing index, status 2"

# keyrake-reindex.exe rebuilds the example's index from its table: sound to
# keyrake-check.exe; and it keeps a file it was not told to replace.
rm -f build/mingw/STAFF-REBUILT.NDX
set +e
wine build/mingw/keyrake-reindex.exe examples/STAFF.DBF build/mingw/STAFF-REBUILT.NDX --like examples/STAFF.NDX \
  > build/mingw/reindex.out; rebuilt=$?
wine build/mingw/keyrake-check.exe build/mingw/STAFF-REBUILT.NDX examples/STAFF.DBF > /dev/null; sound=$?
wine build/mingw/keyrake-reindex.exe examples/STAFF.DBF build/mingw/STAFF-REBUILT.NDX --like examples/STAFF.NDX \
  > /dev/null 2> build/mingw/reindex-exists.err; kept=$?
set -e
[ "$rebuilt" = 0 ] && [ "$sound" = 0 ] && [ "$kept" = 2 ] \
  && printf 'keyrake-reindex: build/mingw/STAFF-REBUILT.NDX exists; --force replaces it\n' | cmp - build/mingw/reindex-exists.err \
  || { echo "keyrake-reindex.exe: status $rebuilt, check $sound, existing file $kept" >&2; exit 1; }
ls build/mingw | grep -q 'STAFF-REBUILT.NDX.new-' && { echo "keyrake-reindex.exe left its new file behind" >&2; exit 1; }
echo "keyrake-reindex.exe under Wine: the example's index rebuilt sound, status 0; an existing file kept, status 2"
