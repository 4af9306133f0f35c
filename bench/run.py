#!/usr/bin/env python3
"""Times keyrake against the floor (the same reads and writes, no
formatting) and xxd on large well-formed indexes, and prints one table.

    bench/run.py [--runs N] [--sizes 16,64,256] [--modes pipe,null,file] [--kinds char,numeric]

Builds the "bench" preset first; indexes are made once in build/bench/data.
"""
import argparse
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")
DATA = os.path.join(BUILD, "data")
XXD = "/usr/bin/xxd"
# The measured process and the pipe's reader each on a core of its own,
# when there are cores to spare: less scheduler noise between runs.
PIN = os.cpu_count() >= 4 and os.path.exists("/usr/bin/taskset")


def pinned(cpu, argv):
    return ["taskset", "-c", str(cpu)] + argv if PIN else argv


def build():
    subprocess.run(["cmake", "--preset", "bench"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "bench"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)


def index_path(kind, mib):
    path = os.path.join(DATA, f"{kind}-{mib}.ndx")
    if not os.path.exists(path):
        os.makedirs(DATA, exist_ok=True)
        subprocess.run([os.path.join(BUILD, "keyrake_make_index"), kind, str(mib), path], check=True)
    return path


def timed(argv, mode="null", scratch=None, expect_status=0, build_dir=BUILD):
    """Runs argv once with standard output to a pipe, /dev/null or a file
    (scratch); returns (wall seconds, cpu seconds, peak RSS KiB) of that
    process alone, as the static launcher measures them (a child of this
    process would count the memory it forked from)."""
    measure = os.path.join(build_dir, "keyrake_measure")
    reader = None
    if mode == "pipe":
        reader = subprocess.Popen(pinned(3, ["cat"]), stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL)
        target = f"fd:{reader.stdin.fileno()}"
        fds = (reader.stdin.fileno(),)
    else:
        target = os.devnull if mode == "null" else scratch
        fds = ()
    done = subprocess.run(pinned(2, [measure, target] + argv), stderr=subprocess.PIPE, pass_fds=fds,
                          check=True)
    if reader:
        reader.stdin.close()
        reader.wait()
    wall, cpu, rss, status = done.stderr.split()
    if int(status) != expect_status:
        sys.exit(f"{argv} ended with status {status.decode()}")
    return float(wall), float(cpu), int(rss)


def timed_to_null(argv, expect_status=0, build_dir=BUILD):
    """(wall seconds, cpu seconds, peak RSS KiB) of argv with output to /dev/null."""
    return timed(argv, "null", None, expect_status, build_dir)


def made_pair(index, table, maker):
    """index and table, made once by the maker (its name and its arguments
    before the two paths) where the table is not there yet."""
    if not os.path.exists(table):
        os.makedirs(DATA, exist_ok=True)
        subprocess.run([os.path.join(BUILD, maker[0])] + maker[1:] + [index, table], check=True)
    return index, table


def arguments(records=True):
    """The options every benchmark takes: --runs, and --records where it
    makes its pairs itself."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    if records:
        ap.add_argument("--records", type=int, default=1000000)
    return ap


def medians(runs):
    """Of runs, each name's list of timed() results: each name's median
    wall, median cpu and largest peak RSS."""
    wall = {k: statistics.median(r[0] for r in v) for k, v in runs.items()}
    cpu = {k: statistics.median(r[1] for r in v) for k, v in runs.items()}
    peak = {k: max(r[2] for r in v) for k, v in runs.items()}
    return wall, cpu, peak


def table_head(columns):
    """The first two lines of a Markdown table of these columns."""
    print("| " + " | ".join(columns) + " |")
    print("|" + "---|" * len(columns))


def main():
    ap = arguments(records=False)
    ap.add_argument("--sizes", default="16,64,256")
    ap.add_argument("--modes", default="pipe,null,file")
    ap.add_argument("--kinds", default="char,numeric")
    args = ap.parse_args()
    build()
    tool = os.path.join(BUILD, "keyrake")
    floor = os.path.join(BUILD, "keyrake_floor")
    scratch = os.path.join(BUILD, "bench-output")
    sizes = [int(s) for s in args.sizes.split(",")]
    modes = args.modes.split(",")
    kinds = args.kinds.split(",")

    print(f"{args.runs} runs each, medians; wall and CPU in seconds; RSS in KiB")
    header = ("index", "out", "tool wall", "floor wall", "ratio", "tool cpu", "floor cpu",
              "MB/s", "xxd wall", "tool RSS")
    table_head(header)
    walls = {}
    rss = {}
    for kind in kinds:
        for mib in sizes:
            path = index_path(kind, mib)
            with open(scratch, "wb") as f:
                subprocess.run([tool, path], stdout=f, check=True)
            output_bytes = os.path.getsize(scratch)
            for mode in modes:
                runs = {"tool": [], "floor": [], "xxd": []}
                for _ in range(args.runs):  # alternate, so drift hits all alike
                    runs["tool"].append(timed([tool, path], mode, scratch))
                    runs["floor"].append(timed([floor, path, str(output_bytes)], mode, scratch))
                    runs["xxd"].append(timed([XXD, path], mode, scratch))
                wall, cpu, peaks = medians(runs)
                peak = peaks["tool"]
                walls[(kind, mib, mode)] = wall["tool"]
                rss[(kind, mib)] = max(rss.get((kind, mib), 0), peak)
                print(f"| {kind} {mib} MiB | {mode} | {wall['tool']:.3f} | {wall['floor']:.3f} | "
                      f"{wall['tool'] / wall['floor']:.2f} | {cpu['tool']:.3f} | "
                      f"{cpu['floor']:.3f} | {mib * 1.048576 / wall['tool']:.0f} | "
                      f"{wall['xxd']:.3f} | {peak} |")
            sys.stdout.flush()
    os.remove(scratch)
    if len(sizes) > 1:
        small, large = sizes[0], sizes[-1]
        print(f"\ngrowth, tool wall {large} MiB / {small} MiB (linear: {large / small:.0f}):")
        for kind in kinds:
            for mode in modes:
                print(f"  {kind} {mode}: {walls[(kind, large, mode)] / walls[(kind, small, mode)]:.1f}")
        for kind in kinds:
            print(f"  {kind} peak RSS: {rss[(kind, small)]} KiB at {small} MiB, "
                  f"{rss[(kind, large)]} KiB at {large} MiB")


if __name__ == "__main__":
    main()
