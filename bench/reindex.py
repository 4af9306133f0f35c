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
import os
import sys

from check import pair, timed
from run import DATA, BUILD, arguments, build, medians, table_head

EXPRESSIONS = {"char": "CODE", "numeric": "AMOUNT"}


def main():
    ap = arguments()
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
    table_head(header)
    for kind in args.kinds.split(","):
        index, table = pair(kind, args.records)
        runs = {"rebuild": [], "check": []}
        for _ in range(args.runs):  # alternate, so drift hits both alike
            runs["rebuild"].append(timed([reindex, "--force", table, out, "--like", index]))
            runs["check"].append(timed([check, index, table]))
        med, cpus, peaks = medians(runs)
        wall, cpu, check_wall, peak = med["rebuild"], cpus["rebuild"], med["check"], peaks["rebuild"]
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
