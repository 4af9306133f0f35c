#!/usr/bin/python3
"""Checks keyrake-check against tables and indexes that Free Pascal's TDbf
writes, and against the same pairs changed.

- As made (the people's indexes built in one pass, the ledger's kept up to
  date through 3000 appends and 700 edits): every pair checks clean.
- Changed through TDbf with CODE.NDX in use (40 appends, 25 edits, 15
  deletes): CODE.NDX checks clean; the other people indexes, not in use,
  miss the appended records and hold the edited records' old keys.
- Changed with no index open (people 7 to 9 edited, two appended): every
  people index but the unique CITY.NDX (the cities did not change) holds
  the old keys of 7 to 9 and misses the two.
- Changed through their bytes: a field of the table, a record number in a
  leaf, and a pointer in a branch that makes a loop; each gives what it
  should and nothing else.

usage: check_tdbf_pairs.py KEYRAKE_CHECK WRITER
"""

import struct
import sys
import tempfile

from tdbf_pairs import Checks, Pairs, check_json, kinds, poke_first_field, records_of, runs_of

PEOPLE = ["CODE.NDX", "NAME9.NDX", "LONGNAME.NDX", "AMOUNT.NDX", "BORN.NDX", "CITY.NDX"]
LEDGER = ["REF.NDX", "TOTAL.NDX", "POSTED.NDX"]
PEOPLE_COUNT = 400


def check(tool, directory, index):
    table = "LEDGER.DBF" if index in LEDGER else "PEOPLE.DBF"
    status, findings, _ = check_json([tool, str(directory / index), str(directory / table)], index)
    return status, findings


def leaf_entry(path):
    """The offset of the first entry of the first leaf, and the root's offset."""
    data = path.read_bytes()
    root = struct.unpack_from("<I", data, 0)[0]
    page = root
    while True:
        left = struct.unpack_from("<I", data, page * 512 + 4)[0]
        if left == 0:
            return page * 512 + 4, root * 512 + 4
        page = left


def main():
    tool, writer = sys.argv[1:3]
    c = Checks()
    with tempfile.TemporaryDirectory() as work:
        pairs = Pairs(writer, work)
        made, fresh = pairs.made, pairs.fresh

        for index in PEOPLE + LEDGER:
            status, findings = check(tool, made, index)
            c.expect("made %s" % index, (status, findings), (0, []))

        changed = pairs.changed("change")
        edited = sorted({int(n) for n in (changed / "edited.txt").read_text().split()})
        for index in PEOPLE:
            status, findings = check(tool, changed, index)
            if index in ("CODE.NDX", "CITY.NDX"):
                # In use, or unique over cities that neither edits nor appends changed.
                c.expect("changed %s" % index, (status, findings), (0, []))
                continue
            c.expect("changed %s kinds" % index, kinds(findings), ["key_mismatch", "record_missing"])
            c.expect("changed %s missing" % index, runs_of(findings), [(PEOPLE_COUNT + 1, PEOPLE_COUNT + 40)])
            c.expect("changed %s edited" % index, records_of(findings, "key_mismatch"), edited)

        behind = pairs.changed("behind")
        for index in PEOPLE:
            status, findings = check(tool, behind, index)
            if index == "CITY.NDX":
                c.expect("behind %s" % index, (status, findings), (0, []))
                continue
            c.expect("behind %s status" % index, status, 1)
            c.expect("behind %s edited" % index, records_of(findings, "key_mismatch"), [7, 8, 9])
            c.expect("behind %s missing" % index, runs_of(findings), [(PEOPLE_COUNT + 1, PEOPLE_COUNT + 2)])

        # A field changed in the table's bytes: record 5's CODE (the first field).
        poked = fresh("field")
        poke_first_field(poked / "PEOPLE.DBF", 5, b"POKEDPOK")
        status, findings = check(tool, poked, "CODE.NDX")
        c.expect("field: CODE.NDX", (status, [(f["finding"], f["record"]) for f in findings]),
                 (1, [("key_mismatch", 5)]))
        c.expect("field: NAME9.NDX", check(tool, poked, "NAME9.NDX"), (0, []))

        # A leaf entry's record number changed to one past the table's end.
        poked = fresh("record")
        index = bytearray((poked / "NAME9.NDX").read_bytes())
        entry, _ = leaf_entry(poked / "NAME9.NDX")
        named = struct.unpack_from("<I", index, entry + 4)[0]
        struct.pack_into("<I", index, entry + 4, PEOPLE_COUNT + 1)
        (poked / "NAME9.NDX").write_bytes(index)
        status, findings = check(tool, poked, "NAME9.NDX")
        c.expect("record: kinds", kinds(findings), ["record_missing", "record_past_end"])
        c.expect("record: past the end", records_of(findings, "record_past_end"), [PEOPLE_COUNT + 1])
        c.expect("record: missing", runs_of(findings), [(named, named)])

        # The root's first pointer turned back to the root: a loop, and the
        # subtree it named lost.
        poked = fresh("loop")
        index = bytearray((poked / "REF.NDX").read_bytes())
        _, root_entry = leaf_entry(poked / "REF.NDX")
        root = struct.unpack_from("<I", index, 0)[0]
        struct.pack_into("<I", index, root_entry, root)
        (poked / "REF.NDX").write_bytes(index)
        status, findings = check(tool, poked, "REF.NDX")
        c.expect("loop: status", status, 1)
        c.expect("loop: first", findings[0] if findings else None,
                 {"finding": "child_on_path", "page": root, "child": root})
        c.expect("loop: kinds", kinds(findings), ["child_on_path", "record_missing", "unreached_pages"])

        print("TDbf pairs: made, changed through TDbf, changed behind its back and in their bytes")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
