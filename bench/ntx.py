#!/usr/bin/env python3
"""Times keyrake on a large sound Clipper .ntx against its floor (the same
reads and writes, no formatting), and keyrake-check on it with its table
and without against that dump, and prints one table with the goals: the
dump within 1.3x of the floor, the check with the table within 2x of the
dump; the dump's memory flat, the check's within 16 bytes a record plus 8 MiB.

    bench/ntx.py [--runs N] [--records 1000000]

Builds the "bench" preset first; the pair is made once in build/bench/data.
"""
import argparse
import os
import statistics
import subprocess
import sys

from run import BUILD, DATA, PIN, build


def pair(records):
    index = os.path.join(DATA, f"ntx-{records}.ntx")
    table = os.path.join(DATA, f"ntx-{records}.dbf")
    if not os.path.exists(table):
        os.makedirs(DATA, exist_ok=True)
        subprocess.run([os.path.join(BUILD, "keyrake_make_ntx_pair"), str(records), index, table], check=True)
    return index, table


def timed(argv, expect_status=0):
    """(wall seconds, cpu seconds, peak RSS KiB) of argv with output to /dev/null."""
    measure = os.path.join(BUILD, "keyrake_measure")
    argv = (["taskset", "-c", "2"] if PIN else []) + [measure, os.devnull] + argv
    done = subprocess.run(argv, stderr=subprocess.PIPE, check=True)
    wall, cpu, rss, status = done.stderr.split()
    if int(status) != expect_status:
        sys.exit(f"{argv} ended with status {status.decode()}")
    return float(wall), float(cpu), int(rss)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--records", type=int, default=1000000)
    args = ap.parse_args()
    build()
    index, table = pair(args.records)
    dump = os.path.join(BUILD, "keyrake")
    check = os.path.join(BUILD, "keyrake-check")
    floor = os.path.join(BUILD, "keyrake_ntx_floor")
    report = subprocess.run([dump, index], stdout=subprocess.PIPE, check=True).stdout
    runs = {"dump": [], "floor": [], "check": [], "alone": []}
    for _ in range(args.runs):  # alternate, so drift hits all alike
        runs["dump"].append(timed([dump, index]))
        runs["floor"].append(timed([floor, index, str(len(report))]))
        runs["check"].append(timed([check, index, table]))
        runs["alone"].append(timed([check, index]))
    med = {k: statistics.median(r[0] for r in v) for k, v in runs.items()}
    peak = {k: max(r[2] for r in v) for k, v in runs.items()}
    rss_goal = (16 * args.records + 8 * 1024 * 1024) // 1024
    size = os.path.getsize(index)
    print(f"{args.records:,} keys, index {size / 2**20:.1f} MiB, report {len(report) / 2**20:.1f} MiB; "
          f"{args.runs} runs each, medians, output to /dev/null; wall in seconds, RSS in KiB")
    print("| run | wall | against | ratio | goal | peak RSS | RSS goal |")
    print("|---|---|---|---|---|---|---|")
    print(f"| dump | {med['dump']:.3f} | floor {med['floor']:.3f} | {med['dump'] / med['floor']:.2f} | 1.3 | "
          f"{peak['dump']} | flat |")
    print(f"| check with the table | {med['check']:.3f} | dump {med['dump']:.3f} | "
          f"{med['check'] / med['dump']:.2f} | 2.0 | {peak['check']} | {rss_goal} |")
    print(f"| check alone | {med['alone']:.3f} | dump {med['dump']:.3f} | "
          f"{med['alone'] / med['dump']:.2f} | - | {peak['alone']} | {rss_goal} |")


if __name__ == "__main__":
    main()
