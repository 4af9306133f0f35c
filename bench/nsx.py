#!/usr/bin/env python3
"""Times keyrake on a large sound SIx .nsx (one tag of 1,000,000 keys by
default, made by keyrake_make_nsx_pair) against its floor (keyrake_nsx_floor:
the same reads and writes, no decoding or formatting), and keyrake-check on
it with its table and without against that dump, as bench/ntx.py does for
an .ntx, with the same options and the same table of figures.

    bench/nsx.py [--runs N] [--records 1000000] [--modes null,pipe] [--against KEYRAKE]
"""
from dump_check import main

if __name__ == "__main__":
    main("nsx", dump_goal="1.3", check_goal="2.0")
