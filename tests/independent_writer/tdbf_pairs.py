"""What the checks of TDbf's pairs share: keyrake-check's JSON read back,
the findings picked out by kind and tag, the expectations that tell every
failure before the status, and the pairs made once and copied for each
change.

A finding of a single-tag index carries no tag, so tag=None picks all of
its findings and, in a multi-tag file, those told for the whole file."""

import json
import shutil
import struct
import subprocess
from pathlib import Path


def check_json(argv, what):
    """keyrake-check's status, findings and summary for argv (after
    --json is put in front of the files)."""
    run = subprocess.run([argv[0], "--json", *argv[1:]], capture_output=True, timeout=60)
    lines = [json.loads(line) for line in run.stdout.decode().splitlines()]
    if not lines or "summary" not in lines[-1]:
        raise RuntimeError("%s: no summary (status %d, %r)" % (what, run.returncode, run.stderr))
    return run.returncode, lines[:-1], lines[-1]["summary"]


def kinds(findings, tag=None):
    return sorted({f["finding"] for f in findings if f.get("tag") == tag})


def records_of(findings, kind, tag=None):
    return sorted(f["record"] for f in findings if f["finding"] == kind and f.get("tag") == tag)


def runs_of(findings, tag=None):
    return [(f["record"], f["through"]) for f in findings
            if f["finding"] == "record_missing" and f.get("tag") == tag]


class Checks:
    def __init__(self):
        self.failed = False

    def expect(self, what, got, want):
        if got != want:
            print("%s: got %r, expected %r" % (what, got, want))
            self.failed = True


class Pairs:
    """The writer's pairs, made once in work/made; fresh() copies them for
    one change, changed() has the writer make that change in the copy."""

    def __init__(self, writer, work):
        self.writer = writer
        self.work = work
        self.made = Path(work, "made")
        self.made.mkdir()
        subprocess.run([writer, "make", str(self.made)], check=True, timeout=300)

    def fresh(self, name):
        d = Path(self.work, name)
        shutil.copytree(self.made, d)
        return d

    def changed(self, step):
        d = self.fresh(step)
        subprocess.run([self.writer, step, str(d)], check=True, timeout=300)
        return d


def poke_first_field(table_path, record, value):
    """The first field of record (from 1) overwritten with value's bytes."""
    table = bytearray(table_path.read_bytes())
    header_length, record_length = struct.unpack_from("<HH", table, 8)
    at = header_length + (record - 1) * record_length + 1
    table[at:at + len(value)] = value
    table_path.write_bytes(table)
