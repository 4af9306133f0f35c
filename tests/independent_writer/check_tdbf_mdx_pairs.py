#!/usr/bin/python3
"""Checks keyrake-check against dBASE IV tables and production .mdx files
that Free Pascal's TDbf writes, and against the same pairs changed.

- As made (PEOPLE's five tags built in one pass, LEDGER's two kept up to
  date through 2000 appends and 300 edits): both files sound; the notes
  are the tag table's missing threads (TDbf keeps none) and the pages no
  tag reaches, told for the file, with no tag.
- Changed through TDbf with the .mdx closed (people 7 to 9 edited, two
  appended): every tag but the unique CITY (the cities did not change)
  holds the old keys of 7 to 9 and misses the two.
- Changed through their bytes: a field of the table, a record number in a
  leaf, and a pointer in a branch that makes a loop; each gives what it
  should, in the tag it concerns, and nothing else.

usage: check_tdbf_mdx_pairs.py KEYRAKE_CHECK WRITER
"""

import struct
import sys
import tempfile

from tdbf_pairs import Checks, Pairs, check_json, kinds, poke_first_field, records_of, runs_of

PEOPLE_TAGS = ["NAME", "AMOUNT", "BORN", "CITY", "DNAME"]
PEOPLE_COUNT = 600
NOTES = ["tag_threads_absent", "unreached_pages"]


def check(tool, directory, table, *options):
    return check_json([tool, *options, str(directory / (table + ".mdx")), str(directory / (table + ".DBF"))],
                      table)


class Mdx:
    """The few places of an .mdx the byte changes need: a tag's root, its
    item length, and the first entry of its first leaf."""

    def __init__(self, data):
        self.data = data
        self.block = struct.unpack_from("<H", data, 22)[0]

    def tag(self, name):
        for at in range(544, 544 + 32 * struct.unpack_from("<H", self.data, 28)[0], 32):
            if self.data[at + 4:at + 15].rstrip(b"\0 ").decode() == name:
                header = struct.unpack_from("<I", self.data, at)[0] * 512
                root = struct.unpack_from("<I", self.data, header)[0]
                item = struct.unpack_from("<H", self.data, header + 18)[0]
                return root, item
        raise KeyError(name)

    def is_leaf(self, page, item):
        count = struct.unpack_from("<I", self.data, page * 512)[0]
        return struct.unpack_from("<I", self.data, page * 512 + 8 + count * item)[0] == 0

    def first_leaf_entry(self, name):
        """The offset of the first leaf's first record number."""
        page, item = self.tag(name)
        while not self.is_leaf(page, item):
            page = struct.unpack_from("<I", self.data, page * 512 + 8)[0]
        return page * 512 + 8



def main():
    tool, writer = sys.argv[1:3]
    c = Checks()
    with tempfile.TemporaryDirectory() as work:
        pairs = Pairs(writer, work)
        made, fresh = pairs.made, pairs.fresh

        status, findings, summary = check(tool, made, "PEOPLE")
        c.expect("made PEOPLE", (status, kinds(findings)), (0, NOTES))
        c.expect("made PEOPLE tags", [t["tag"] for t in summary["tags"]], PEOPLE_TAGS)
        c.expect("made PEOPLE entries", [t["entries"] for t in summary["tags"]], [600, 600, 600, 7, 600])
        c.expect("made PEOPLE findings of a tag", [f for f in findings if "tag" in f], [])
        status, findings, summary = check(tool, made, "LEDGER")
        c.expect("made LEDGER", (status, kinds(findings)), (0, NOTES))
        c.expect("made LEDGER entries", [t["entries"] for t in summary["tags"]], [2000, 2000])
        c.expect("made LEDGER findings of a tag", [f for f in findings if "tag" in f], [])
        # One tag alone: its own walk, with nothing of the file's stale pages.
        status, findings, _ = check(tool, made, "PEOPLE", "--tag=BORN")
        c.expect("made PEOPLE --tag=BORN", (status, kinds(findings)), (0, ["tag_threads_absent"]))

        behind = pairs.changed("behind")
        status, findings, _ = check(tool, behind, "PEOPLE")
        c.expect("behind status", status, 1)
        c.expect("behind file", kinds(findings), NOTES)
        for tag in PEOPLE_TAGS:
            if tag == "CITY":
                c.expect("behind CITY", kinds(findings, tag), [])
                continue
            c.expect("behind %s kinds" % tag, kinds(findings, tag), ["key_mismatch", "record_missing"])
            c.expect("behind %s edited" % tag, records_of(findings, "key_mismatch", tag), [7, 8, 9])
            c.expect("behind %s missing" % tag, runs_of(findings, tag), [(PEOPLE_COUNT + 1, PEOPLE_COUNT + 2)])

        # A field changed in the table's bytes: record 5's NAME (the first field).
        poked = fresh("field")
        poke_first_field(poked / "PEOPLE.DBF", 5, b"POKEDPOKED")
        status, findings, _ = check(tool, poked, "PEOPLE")
        for tag in PEOPLE_TAGS:
            want = [("key_mismatch", 5)] if tag in ("NAME", "DNAME") else []
            c.expect("field: %s" % tag, [(f["finding"], f.get("record")) for f in findings if f.get("tag") == tag], want)
        c.expect("field: status", status, 1)

        # The first leaf entry of AMOUNT named one record past the table's end.
        poked = fresh("record")
        index = bytearray((poked / "PEOPLE.mdx").read_bytes())
        entry = Mdx(index).first_leaf_entry("AMOUNT")
        named = struct.unpack_from("<I", index, entry)[0]
        struct.pack_into("<I", index, entry, PEOPLE_COUNT + 1)
        (poked / "PEOPLE.mdx").write_bytes(index)
        status, findings, _ = check(tool, poked, "PEOPLE")
        c.expect("record: status", status, 1)
        c.expect("record: kinds", kinds(findings, "AMOUNT"), ["record_missing", "record_past_end"])
        c.expect("record: past the end", records_of(findings, "record_past_end", "AMOUNT"), [PEOPLE_COUNT + 1])
        c.expect("record: missing", runs_of(findings, "AMOUNT"), [(named, named)])
        c.expect("record: other tags", [f for f in findings if f.get("tag") not in (None, "AMOUNT")], [])

        # REF's root's first pointer turned back to the root: a loop, the
        # subtree it named lost, and its blocks reached by no tag.
        poked = fresh("loop")
        index = bytearray((poked / "LEDGER.mdx").read_bytes())
        mdx = Mdx(index)
        root, item = mdx.tag("REF")
        c.expect("loop: the root is a branch", mdx.is_leaf(root, item), False)
        struct.pack_into("<I", index, root * 512 + 8, root)
        (poked / "LEDGER.mdx").write_bytes(index)
        status, findings, _ = check(tool, poked, "LEDGER")
        c.expect("loop: status", status, 1)
        c.expect("loop: first", next((f for f in findings if f.get("tag")), None),
                 {"finding": "child_on_path", "tag": "REF", "page": root, "child": root})
        c.expect("loop: kinds", kinds(findings, "REF"), ["child_on_path", "record_missing"])
        c.expect("loop: file", kinds(findings), NOTES)
        c.expect("loop: TOTAL", kinds(findings, "TOTAL"), [])

        print("TDbf .mdx pairs: made, changed through TDbf with the index closed, and in their bytes")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
