#!/usr/bin/env python3
"""Times keyrake-reindex on large sound pairs against keyrake-check of the
same pair (index and table), alternately, and prints one table with the
goal: the rebuild within 3x of the check. Then the rebuild's peak memory
at larger sizes, to show it bounded: the keys past 64 MiB go to sorted runs
on disk beside the new index.

    bench/reindex.py [--runs N] [--records 1000000] [--kinds char,numeric]
                     [--memory-records 20000000]

Builds the "bench" preset first; pairs are made once in build/bench/data.
"""
import argparse
import os
import statistics
import sys

from check import pair, timed
from run import BUILD, DATA, build

EXPRESSIONS = {"char": "CODE", "numeric": "AMOUNT"}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--records", type=int, default=1000000)
    ap.add_argument("--kinds", default="char,numeric")
    ap.add_argument("--memory-records", default="20000000",
                    help="comma-separated sizes for the memory rows; empty for none")
    args = ap.parse_args()
    build()
    reindex = os.path.join(BUILD, "keyrake-reindex")
    check = os.path.join(BUILD, "keyrake-check")
    out = os.path.join(DATA, "rebuilt.ndx")
    print(f"{args.runs} runs each, medians; wall and CPU in seconds; RSS in KiB")
    header = ("pair", "rebuild wall", "rebuild cpu", "check wall", "ratio", "goal", "rebuild RSS")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for kind in args.kinds.split(","):
        index, table = pair(kind, args.records)
        runs = {"rebuild": [], "check": []}
        for _ in range(args.runs):  # alternate, so drift hits both alike
            runs["rebuild"].append(timed([reindex, "--force", table, out, "--like", index]))
            runs["check"].append(timed([check, index, table]))
        wall = statistics.median(r[0] for r in runs["rebuild"])
        cpu = statistics.median(r[1] for r in runs["rebuild"])
        check_wall = statistics.median(r[0] for r in runs["check"])
        peak = max(r[2] for r in runs["rebuild"])
        print(f"| {kind} {args.records:,} | {wall:.3f} | {cpu:.3f} | {check_wall:.3f} | "
              f"{wall / check_wall:.2f} | 3.0 | {peak} |")
        sys.stdout.flush()
    if not args.memory_records:
        return
    print()
    print("| table | rebuild wall | rebuild RSS (KiB) |")
    print("|---|---|---|")
    for records in (int(r) for r in args.memory_records.split(",")):
        index, table = pair("char", records)
        wall, _, peak = timed([reindex, "--force", table, out, "--expr", EXPRESSIONS["char"]])
        print(f"| char {records:,} | {wall:.3f} | {peak} |")
        sys.stdout.flush()
    os.remove(out)


if __name__ == "__main__":
    main()
