#!/usr/bin/python3
"""Free Pascal's TDbf as an independent reader of the indexes keyrake-reindex
writes: TDbf makes its tables and indexes, keyrake-reindex rebuilds each
index from its table (--like the one TDbf made) beside a copy of the table,
and TDbf opens the copy with the rebuilt index:

- its walk in index order visits every record (in the unique CITY.NDX, one
  record for each city);
- it finds every record by its key where no interior page is full. TDbf
  does not follow the pointer after the last entry of a full interior
  page (as dBASE III lays them out): where there are such pages, the
  records below those pointers are not found, and the figures are shown
  but not held to.
- a table of its own, of 660 distinct keys, whose index ends in an
  interior page with no entry, only the pointer to the last leaf (its
  level's pages filled one short of a whole page more): TDbf finds every
  record but those below the pointer after the last entry of the full
  interior page before it.

usage: check_tdbf_rebuilt.py KEYRAKE_REINDEX KEYRAKE_CHECK WRITER
"""

import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

# index, table, field, how TDbf gives the key, unique
INDEXES = [
    ("CODE.NDX", "PEOPLE.DBF", "CODE", "c", False),
    ("NAME9.NDX", "PEOPLE.DBF", "NAME9", "c", False),
    ("LONGNAME.NDX", "PEOPLE.DBF", "LONGNAME", "c", False),
    ("AMOUNT.NDX", "PEOPLE.DBF", "AMOUNT", "n", False),
    ("BORN.NDX", "PEOPLE.DBF", "BORN", "d", False),
    ("CITY.NDX", "PEOPLE.DBF", "CITY", "c", True),
    ("REF.NDX", "LEDGER.DBF", "REF", "c", False),
    ("TOTAL.NDX", "LEDGER.DBF", "TOTAL", "n", False),
    ("POSTED.NDX", "LEDGER.DBF", "POSTED", "d", False),
]


def under_full_pointers(path):
    """Leaf entries that lie below the pointer after a full interior page."""
    data = Path(path).read_bytes()
    root, = struct.unpack_from("<I", data, 0)
    max_keys, = struct.unpack_from("<H", data, 14)
    stride, = struct.unpack_from("<H", data, 18)

    def walk(page, hidden):
        base = page * 512
        count, = struct.unpack_from("<I", data, base)
        first_left, = struct.unpack_from("<I", data, base + 4)
        if count == 0 and first_left == 0 and page != root:
            return 0
        if first_left == 0 and count > 0:  # a leaf
            return count if hidden else 0
        total = 0
        for i in range(count):
            left, = struct.unpack_from("<I", data, base + 4 + i * stride)
            total += walk(left, hidden)
        right, = struct.unpack_from("<I", data, base + 4 + count * stride)
        total += walk(right, hidden or count == max_keys)
        return total

    return walk(root, False)


def edge_table(path, records=660, width=10):
    """A dBASE III table of one field, CODE C(10), distinct keys out of order."""
    header = bytearray(32)
    header[0:4] = bytes([3, 126, 1, 1])
    struct.pack_into("<IHH", header, 4, records, 32 + 32 + 1, 1 + width)
    field = bytearray(32)
    field[0:4] = b"CODE"
    field[11] = ord("C")
    field[16] = width
    body = b"".join(b" " + (b"K%05d" % ((i * 7919) % 100000)).ljust(width) for i in range(records))
    Path(path).write_bytes(bytes(header) + bytes(field) + b"\r" + body + b"\x1a")


def main():
    reindex, check, writer = sys.argv[1:4]
    failed = False
    with tempfile.TemporaryDirectory() as made_dir, tempfile.TemporaryDirectory() as rebuilt_dir:
        made, rebuilt = Path(made_dir), Path(rebuilt_dir)
        subprocess.run([writer, "make", str(made)], check=True, timeout=120)
        for table in ("PEOPLE.DBF", "LEDGER.DBF"):
            shutil.copy(made / table, rebuilt / table)
        for index, table, field, kind, unique in INDEXES:
            out = rebuilt / index
            run = subprocess.run([reindex, str(rebuilt / table), str(out), "--like", str(made / index)],
                                 capture_output=True, timeout=60)
            if run.returncode != 0:
                print("FAIL %s: keyrake-reindex status %d: %s" % (index, run.returncode, run.stderr.decode()))
                failed = True
                continue
            sound = subprocess.run([check, str(out), str(rebuilt / table)], capture_output=True, timeout=60)
            hidden = under_full_pointers(out)
            args = [writer, "find", str(rebuilt), table, index, field, kind] + (["unique"] if unique else [])
            found = subprocess.run(args, capture_output=True, timeout=120, check=True).stdout.decode().split()
            visited, searched, reached = int(found[1]), int(found[3]), int(found[5])
            keys = int(run.stdout.decode().split(" keys written")[0].split(", ")[-1].replace(",", ""))
            ok = sound.returncode == 0 and visited == keys and (hidden > 0 or reached == searched)
            print("%s %s: %d keys, TDbf visits %d, finds %d of %d (%d under full pages' last pointers)%s" %
                  ("ok" if ok else "FAIL", index, keys, visited, reached, searched, hidden,
                   "" if sound.returncode == 0 else "; keyrake-check: " + sound.stdout.decode()))
            failed = failed or not ok
        edge_table(rebuilt / "EDGE.DBF")
        run = subprocess.run([reindex, str(rebuilt / "EDGE.DBF"), str(rebuilt / "EDGE.NDX"), "--expr", "CODE"],
                             capture_output=True, timeout=60)
        data = (rebuilt / "EDGE.NDX").read_bytes()
        empty_interior = any(struct.unpack_from("<I", data, p * 512)[0] == 0 and
                             struct.unpack_from("<I", data, p * 512 + 4)[0] != 0
                             for p in range(1, len(data) // 512))
        found = subprocess.run([writer, "find", str(rebuilt), "EDGE.DBF", "EDGE.NDX", "CODE", "c"],
                               capture_output=True, timeout=120, check=True).stdout.decode().split()
        hidden = under_full_pointers(rebuilt / "EDGE.NDX")
        ok = run.returncode == 0 and empty_interior and int(found[1]) == 660 and int(found[5]) == 660 - hidden
        print("%s EDGE.NDX: an interior page with no entry %s; TDbf visits %s, finds %s of 660 (%d under full "
              "pages' last pointers)" % ("ok" if ok else "FAIL", "written" if empty_interior else "NOT written",
                                         found[1], found[5], hidden))
        failed = failed or not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
