#!/usr/bin/env python3
"""Times keyrake on a large sound Clipper .ntx against its floor (the same
reads and writes, no formatting), and keyrake-check on it with its table
and without against that dump, and prints one table with the goals: the
dump within 1.3x of the floor, the check with the table within 2x of the
dump; the dump's memory flat, the check's within 16 bytes a record plus 8 MiB.

    bench/ntx.py [--runs N] [--records 1000000] [--modes null,pipe] [--against KEYRAKE]

The runs, their modes and --against are those of bench/dump_check.py,
which times every single-tag format alike.

Builds the "bench" preset first; the pair is made once in build/bench/data.
"""
from dump_check import main

if __name__ == "__main__":
    main("ntx", dump_goal="1.3", check_goal="2.0")
