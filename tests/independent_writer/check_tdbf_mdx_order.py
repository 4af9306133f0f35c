#!/usr/bin/python3
"""What order of records TDbf leaves among equal keys of an .mdx tag, and
that keyrake-check holds none against it.

- SAME: 300 records of distinct keys, then 200 of them edited, in a
  shuffled order, to four keys: each run of equal keys holds its records
  in the order of the edits (a key goes in after the equal keys already
  there), so about half of the neighbours are out of record order; the
  check finds the file sound.
- BUILT: the same records, the tag built in one pass: every run in record
  order; sound.
- SAME with one entry of a run naming its neighbour's record: the table
  check finds that record twice and the other missing, whatever the order.

usage: check_tdbf_mdx_order.py KEYRAKE KEYRAKE_CHECK WRITER
"""

import json
import re
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

RECORDS = 300
EDITS = 200


class Random:
    """The writer's generator, to know the order of its edits."""

    def __init__(self, seed):
        self.seed = seed

    def next(self, n):
        self.seed = (self.seed * 1103515245 + 12345) & 0xFFFFFFFF
        return (self.seed >> 8) % n


def edit_order():
    """Each key's records, in the order the writer edited them to it."""
    rng = Random(4242)
    order = list(range(1, RECORDS + 1))
    for i in range(RECORDS, 1, -1):
        j = 1 + rng.next(i)
        order[i - 1], order[j - 1] = order[j - 1], order[i - 1]
    runs = {}
    for i in range(EDITS):
        runs.setdefault("SAME%d " % rng.next(4), []).append(order[i])
    return runs


def leaf_entries(dump_tool, path):
    """(page, entry, record, key) of every leaf entry, in the dump's order."""
    out = subprocess.run([dump_tool, str(path)], capture_output=True, timeout=60).stdout.decode()
    entries, page, entry = [], None, 0
    for block in re.split(r"\*{44}\r?\n", out):
        m = re.match(r"BLOCK AT PAGE ([0-9a-f]+)", block)
        if not m:
            continue
        page, entry = int(m.group(1), 16), 0
        for rec, key in re.findall(r"dbf rec num ([0-9a-f]+)\r?\n    key: '([^']*)'", block):
            entries.append((page, entry, int(rec, 16), key))
            entry += 1
    return entries


def runs_of(entries):
    runs = {}
    for _, _, record, key in entries:
        runs.setdefault(key, []).append(record)
    return {k: v for k, v in runs.items() if len(v) > 1}


def out_of_order(records):
    return sum(1 for a, b in zip(records, records[1:]) if b < a)


def check(tool, directory, table):
    run = subprocess.run([tool, "--json", str(directory / (table + ".mdx")), str(directory / (table + ".DBF"))],
                         capture_output=True, timeout=60)
    lines = [json.loads(line) for line in run.stdout.decode().splitlines()]
    return run.returncode, lines[:-1]


def damage(findings):
    return sorted({f["finding"] for f in findings if f["finding"] not in ("unreached_pages", "tag_threads_absent")})


def main():
    dump_tool, check_tool, writer = sys.argv[1:4]
    failed = False

    def expect(what, got, want):
        nonlocal failed
        if got != want:
            print("%s: got %r, expected %r" % (what, got, want))
            failed = True

    with tempfile.TemporaryDirectory() as scratch:
        d = Path(scratch)
        subprocess.run([writer, str(d)], check=True, timeout=120)
        for table in ("SAME", "BUILT"):
            status, findings = check(check_tool, d, table)
            expect(table + ": status", status, 0)
            expect(table + ": damage", damage(findings), [])

        same = runs_of(leaf_entries(dump_tool, d / "SAME.mdx"))
        built = runs_of(leaf_entries(dump_tool, d / "BUILT.mdx"))
        edits = edit_order()
        expect("SAME: the runs of equal keys", sorted(same), sorted(edits))
        pairs = sum(len(v) - 1 for v in same.values())
        unordered = sum(out_of_order(v) for v in same.values())
        for key, records in sorted(same.items()):
            expect("SAME %r: records in the order of the edits" % key, records, edits[key])
            expect("SAME %r: each record once" % key, len(set(records)), len(records))
        for key, records in sorted(built.items()):
            expect("BUILT %r: records in record order" % key, records, sorted(records))
        expect("SAME: some neighbours out of record order", unordered > pairs // 4, True)
        print("equal keys: SAME %d of %d neighbours out of record order (edit order), BUILT %d of %d"
              % (unordered, pairs, sum(out_of_order(v) for v in built.values()),
                 sum(len(v) - 1 for v in built.values())))

        # One entry of a run names its neighbour's record instead of its own.
        entries = leaf_entries(dump_tool, d / "SAME.mdx")
        index = bytearray((d / "SAME.mdx").read_bytes())
        header = struct.unpack_from("<I", index, 544)[0]
        item = struct.unpack_from("<H", index, header * 512 + 18)[0]
        for a, b in zip(entries, entries[1:]):
            if a[0] == b[0] and a[3] == b[3] and a[3].startswith("SAME"):
                struct.pack_into("<I", index, b[0] * 512 + 8 + b[1] * item, a[2])
                twice, lost = a[2], b[2]
                break
        (d / "SAME.mdx").write_bytes(bytes(index))
        status, findings = check(check_tool, d, "SAME")
        expect("a record twice among equal keys: status", status, 1)
        expect("a record twice among equal keys: damage", damage(findings), ["record_missing", "record_twice"])
        expect("the record twice", [f["record"] for f in findings if f["finding"] == "record_twice"], [twice])
        expect("the record missing", [(f["record"], f["through"]) for f in findings
                                      if f["finding"] == "record_missing"], [(lost, lost)])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
