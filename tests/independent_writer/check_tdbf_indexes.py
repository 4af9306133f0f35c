#!/usr/bin/python3
"""Checks keyrake against indexes that Free Pascal's TDbf writes.

The writer (make_tdbf_indexes.pas) makes dBASE III tables and .ndx files and
then lists, through TDbf's own B-tree walk, every index's record numbers and
keys in index order. keyrake must read each file with status 0, and the
entries of its leaf pages, in walk order, must be exactly TDbf's: the same
record numbers, and each key as keyrake shows it.

usage: check_tdbf_indexes.py KEYRAKE WRITER
"""

import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

# name: (numeric key, unique, fewest tree levels). The ledger's indexes are
# grown record by record from a few entries, so their pages have split.
INDEXES = {
    "CODE.NDX": (False, False, 2),      # 8-byte character key
    "NAME9.NDX": (False, False, 2),     # 9 bytes, most of them blank-padded
    "LONGNAME.NDX": (False, False, 2),  # 20 bytes, shown cut to 10
    "AMOUNT.NDX": (True, False, 2),     # N(10,2)
    "BORN.NDX": (False, False, 2),      # DTOS(BORN)
    "CITY.NDX": (False, True, 1),       # unique: one entry per city
    "REF.NDX": (False, False, 3),       # ledger, 20 bytes
    "TOTAL.NDX": (True, False, 3),      # ledger, N(12,2)
    "POSTED.NDX": (False, False, 3),    # ledger, DTOS(POSTED)
}

STARS = b"*" * 44
KEY_TEXT_WIDTH = 10


def shown_text(key):
    """A character key as keyrake shows it: its first 10 bytes, up to a zero.

    In a leaf, what follows a key shorter than 10 bytes is zero: TDbf's
    padding up to the 4-byte entry stride, or the next entry's child pointer.
    """
    return (key + b"\0")[:KEY_TEXT_WIDTH].split(b"\0")[0]


def shown_number(key):
    """A numeric key as keyrake's %e shows it.

    keyrake rounds in two steps (to 16 digits, then to 7); a single correct
    rounding agrees with that whenever the value is the double nearest to a
    decimal of at most 7 significant digits, as the writer's two-decimal
    amounts are. The check refuses any other value rather than guess.
    """
    (value,) = struct.unpack("<d", key[:8])
    text = "%.6e" % value
    if float(text) != value:
        raise ValueError("%r has more than 7 significant digits" % value)
    if value == 0:
        text = "0.000000e+00"
    mantissa, exponent = text.split("e")
    return ("%se%s%03d" % (mantissa, exponent[0], int(exponent[1:]))).encode()


def read_tdbf_keys(path):
    entries = []
    for line in path.read_text().splitlines():
        record, key = line.split("\t")
        entries.append((int(record), bytes.fromhex(key)))
    return entries


def parse_report(report):
    """The header fields by name, and the pages in walk order, each a dict
    with its pointers and its (record, key text) entries."""
    lines = report.split(b"\r\n")
    header = {}
    for line in lines[:8]:
        name, _, value = line.rpartition(b" ")
        header[name.decode()] = value
    pages = []
    for line in lines[8:]:
        if line == STARS:
            pages.append({"pointers": [], "entries": []})
        elif line.startswith(b"    LEFT PAGE ") or line.startswith(b"    RIGHT PAGE "):
            pages[-1]["pointers"].append(int(line.rsplit(b" ", 1)[1], 16))
        elif line.startswith(b"    dbf rec num "):
            record = int(line.rsplit(b" ", 1)[1], 16)
        elif line.startswith(b"    key: "):
            pages[-1]["entries"].append((record, line[len(b"    key: "):]))
    return header, pages


def levels_of(pages):
    """The depth of the tree, from the pre-order walk, and whether every
    leaf lies at that depth."""
    pending, leaf_depths = [], set()
    for page in pages:
        depth = len(pending)
        if pending:
            pending[-1] -= 1
        children = sum(1 for p in page["pointers"] if p)
        if children:
            pending.append(children)
        else:
            leaf_depths.add(depth)
        while pending and pending[-1] == 0:
            pending.pop()
    return max(leaf_depths) + 1, len(leaf_depths) == 1


def check_index(keyrake, path, numeric, unique, fewest_levels, tdbf):
    run = subprocess.run([keyrake, str(path)], capture_output=True, timeout=60)
    if run.returncode != 0:
        return ["exit status %d" % run.returncode]
    header, pages = parse_report(run.stdout)
    problems = []
    if (header["ndx key type"] != b"0") != numeric:
        problems.append("ndx key type %s" % header["ndx key type"].decode())
    if (header["Unique"] != b"0") != unique:
        problems.append("Unique %s" % header["Unique"].decode())
    key_length = int(header["Index key len"], 16)
    if any(len(key) != key_length for _, key in tdbf):
        problems.append("TDbf's keys are not %d bytes long" % key_length)

    leaves = [e for page in pages if not any(page["pointers"]) for e in page["entries"]]
    shown = shown_number if numeric else shown_text
    expected = [(record, shown(key)) for record, key in tdbf]
    if leaves != expected:
        problems.append("%d leaf entries, TDbf lists %d" % (len(leaves), len(expected)))
        for i, (got, want) in enumerate(zip(leaves, expected)):
            if got != want:
                problems.append("first difference at entry %d: keyrake %r, TDbf %r"
                                % (i, got, want))
                break
    levels, balanced = levels_of(pages)
    if not balanced:
        problems.append("leaves at different depths")
    if levels < fewest_levels:
        problems.append("%d levels, expected at least %d" % (levels, fewest_levels))
    print("%-13s %5d entries, %4d pages, %d levels" % (path.name, len(leaves), len(pages), levels))
    return problems


def main():
    keyrake, writer = sys.argv[1:3]
    failed = False
    with tempfile.TemporaryDirectory() as work:
        made, read = Path(work, "made"), Path(work, "read")
        made.mkdir()
        subprocess.run([writer, "make", str(made)], check=True, timeout=300)
        # TDbf rewrites a table's header when it opens it, even to read it:
        # it reads a copy, and keyrake the files as they were written.
        shutil.copytree(made, read)
        subprocess.run([writer, "read", str(read)], check=True, timeout=300)
        for name, (numeric, unique, fewest_levels) in INDEXES.items():
            tdbf = read_tdbf_keys(read / Path(name).with_suffix(".keys"))
            problems = check_index(keyrake, made / name, numeric, unique, fewest_levels, tdbf)
            for problem in problems:
                print("%s: %s" % (name, problem))
            failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
