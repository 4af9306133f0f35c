"""The benchmark of one sound pair of a single-tag format (.ntx, .nsx,
.mdx): keyrake's dump against its floor (the same reads and writes, no
formatting), and keyrake-check on the index with its table and without
against that dump, in one table with the goals each script gives.

The dump and its floor are timed with output to each mode (/dev/null, a
pipe to cat, a file); --against times another build of keyrake beside them,
on the same runs (a build from before a change, copied aside). The check
is timed with output to /dev/null. The pair is made once in
build/bench/data by keyrake_make_KIND_pair, and timed against
keyrake_KIND_floor.
"""
import os
import subprocess
import sys

from run import BUILD, DATA, arguments, build, made_pair, medians, table_head, timed, timed_to_null


def pair(records, kind):
    return made_pair(os.path.join(DATA, f"{kind}-{records}.{kind}"), os.path.join(DATA, f"{kind}-{records}.dbf"),
                     [f"keyrake_make_{kind}_pair", str(records)])


def main(kind, dump_goal="1.3", check_goal="2.0"):
    """kind: the format of the pair and its floor; the goals: the dump's
    wall against the floor's, the check's with the table against the dump's."""
    ap = arguments()
    ap.add_argument("--modes", default="null,pipe")
    ap.add_argument("--against", help="another keyrake, timed beside this build's")
    ap.add_argument("--no-check", action="store_true", help="time the dump alone")
    args = ap.parse_args()
    build()
    index, table = pair(args.records, kind)
    dump = os.path.join(BUILD, "keyrake")
    check = os.path.join(BUILD, "keyrake-check")
    floor = os.path.join(BUILD, f"keyrake_{kind}_floor")
    scratch = os.path.join(BUILD, "bench-output")
    report = subprocess.run([dump, index], stdout=subprocess.PIPE, check=True).stdout
    if args.against:
        other = subprocess.run([args.against, index], stdout=subprocess.PIPE, check=True).stdout
        if other != report:
            sys.exit(f"{args.against} prints another report")
    modes = args.modes.split(",")
    runs = {}
    for _ in range(args.runs):  # alternate, so drift hits all alike
        for mode in modes:
            runs.setdefault(("dump", mode), []).append(timed([dump, index], mode, scratch))
            runs.setdefault(("floor", mode), []).append(timed([floor, index, str(len(report))], mode, scratch))
            if args.against:
                runs.setdefault(("against", mode), []).append(timed([args.against, index], mode, scratch))
        if not args.no_check:
            runs.setdefault(("check", "null"), []).append(timed_to_null([check, index, table]))
            runs.setdefault(("alone", "null"), []).append(timed_to_null([check, index]))
    if os.path.exists(scratch):
        os.remove(scratch)
    med, cpu, peak = medians(runs)
    rss_goal = (16 * args.records + 8 * 1024 * 1024) // 1024
    size = os.path.getsize(index)
    print(f"{args.records:,} keys, index {size / 2**20:.1f} MiB, report {len(report) / 2**20:.1f} MiB; "
          f"{args.runs} runs each, medians; wall and cpu in seconds, RSS in KiB")
    table_head(("run", "out", "wall", "cpu", "against", "ratio", "goal", "peak RSS", "RSS goal"))
    for mode in modes:
        f = med[("floor", mode)]
        print(f"| dump | {mode} | {med[('dump', mode)]:.3f} | {cpu[('dump', mode)]:.3f} | floor {f:.3f} | "
              f"{med[('dump', mode)] / f:.2f} | {dump_goal} | {peak[('dump', mode)]} | flat |")
        if args.against:
            print(f"| {os.path.basename(args.against)} (against) | {mode} | {med[('against', mode)]:.3f} | "
                  f"{cpu[('against', mode)]:.3f} | floor {f:.3f} | {med[('against', mode)] / f:.2f} | - | "
                  f"{peak[('against', mode)]} | flat |")
    if not args.no_check:
        d = med.get(("dump", "null"))
        against = f"dump {d:.3f}" if d else "-"
        for key, name, goal in (("check", "check with the table", check_goal), ("alone", "check alone", "-")):
            ratio = f"{med[(key, 'null')] / d:.2f}" if d else "-"
            print(f"| {name} | null | {med[(key, 'null')]:.3f} | {cpu[(key, 'null')]:.3f} | {against} | "
                  f"{ratio} | {goal} | {peak[(key, 'null')]} | {rss_goal} |")
