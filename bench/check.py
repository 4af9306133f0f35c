#!/usr/bin/env python3
"""Times keyrake-check on large sound pairs against keyrake's own dump of
the same index to /dev/null, with the table and without, and prints one
table with the goals: within 2x of the dump with the table, 1.2x without;
peak RSS within 16 bytes a record plus 8 MiB.

    bench/check.py [--runs N] [--records 1000000] [--kinds char,numeric]

Builds the "bench" preset first; pairs are made once in build/bench/data.
"""
import os
import sys

from run import BUILD, DATA, arguments, build, made_pair, medians, table_head
from run import timed_to_null as timed


def pair(kind, records):
    return made_pair(os.path.join(DATA, f"pair-{kind}-{records}.ndx"), os.path.join(DATA, f"pair-{kind}-{records}.dbf"),
                     ["keyrake_make_pair", kind, str(records)])


def main():
    ap = arguments()
    ap.add_argument("--kinds", default="char,numeric")
    args = ap.parse_args()
    build()
    dump = os.path.join(BUILD, "keyrake")
    check = os.path.join(BUILD, "keyrake-check")
    rss_limit = (16 * args.records + 8 * 1024 * 1024) // 1024
    print(f"{args.runs} runs each, medians, output to /dev/null; wall and CPU in seconds; RSS in KiB")
    header = ("pair", "check", "check wall", "check cpu", "dump wall", "ratio", "goal",
              "check RSS", "RSS goal")
    table_head(header)
    for kind in args.kinds.split(","):
        index, table = pair(kind, args.records)
        for with_table in (True, False):
            argv = [check, index] + ([table] if with_table else [])
            runs = {"check": [], "dump": []}
            for _ in range(args.runs):  # alternate, so drift hits both alike
                runs["check"].append(timed(argv))
                runs["dump"].append(timed([dump, index]))
            med, cpus, peaks = medians(runs)
            wall, cpu, dump_wall, peak = med["check"], cpus["check"], med["dump"], peaks["check"]
            goal = 2.0 if with_table else 1.2
            print(f"| {kind} {args.records:,} | {'index and table' if with_table else 'index alone'} | "
                  f"{wall:.3f} | {cpu:.3f} | {dump_wall:.3f} | {wall / dump_wall:.2f} | {goal} | "
                  f"{peak} | {rss_limit} |")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
