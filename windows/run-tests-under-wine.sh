#!/usr/bin/env bash
# Cross-builds keyrake.exe and the test suite with mingw-w64 and runs them
# under Wine: the whole GoogleTest suite (which checks the report's bytes
# through a file and a pipe against examples/*.TXT), then the tool itself.
#   windows/run-tests-under-wine.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wine-prefix}"

cmake --preset mingw > /dev/null
cmake --build --preset mingw

echo "== keyrake_tests.exe under $(wine --version)"
wine build/mingw/keyrake_tests.exe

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
