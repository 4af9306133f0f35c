#!/usr/bin/env python3
"""Makes a sound FoxPro compound .cdx of N keys in one tag (CODE C(10)) over a
table of N records, the values in another order than the records, and times
keyrake's dump (to /dev/null) and keyrake-check's check with the table, with
the peak RSS of each.

  python3 bench/cdx.py [--keys N] [--runs R] [--build build/bench]
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time

NODE = 512
KEY = 10


def leaf_widths():
    count_bits = 4  # keys of 10 bytes: counts up to 15
    return 32 - 2 * count_bits, count_bits, 4  # records up to 2^24


def leaf(keys, left, right, attributes):
    rec_bits, count_bits, size = leaf_widths()
    page = bytearray(NODE)
    struct.pack_into('<HHii', page, 0, attributes, len(keys), left, right)
    struct.pack_into('<IBBBBBB', page, 14, (1 << rec_bits) - 1, (1 << count_bits) - 1, (1 << count_bits) - 1,
                     rec_bits, count_bits, count_bits, size)
    data = NODE
    before = b''
    for i, (key, record) in enumerate(keys):
        dup = 0
        if i > 0:
            while dup < KEY and key[dup] == before[dup]:
                dup += 1
        trail = 0
        while trail < KEY - dup and key[KEY - 1 - trail] == 0x20:
            trail += 1
        stored = KEY - dup - trail
        data -= stored
        page[data:data + stored] = key[dup:dup + stored]
        value = record | (dup << rec_bits) | (trail << (rec_bits + count_bits))
        page[24 + i * size:24 + (i + 1) * size] = value.to_bytes(size, 'little')
        before = key
    struct.pack_into('<H', page, 12, data - (24 + len(keys) * size))
    return bytes(page)


def header(root, key_length, options, expression):
    h = bytearray(1024)
    struct.pack_into('<IiIHBB', h, 0, root, 0, 0, key_length, options, 1)
    struct.pack_into('<HHHH', h, 504, len(expression) + 1, 1, 0, len(expression) + 1)
    h[512:512 + len(expression)] = expression
    return bytes(h)


def build(n, path, table_path):
    # Record r holds the value (r * 7919) % n: keys in another order than records.
    values = [(r * 7919) % n for r in range(1, n + 1)]
    entries = sorted((b'%010d' % values[r - 1], r) for r in range(1, n + 1))
    per_leaf = 35
    leaves = [entries[i:i + per_leaf] for i in range(0, n, per_leaf)]
    out = bytearray()
    out += header(1024, 10, 0xE0, b'')
    directory_at = 1024
    out += bytes(NODE)  # the directory leaf, written below
    tag_at = len(out)
    out += bytes(1024)
    first = len(out)
    levels = []
    offsets = [first + i * NODE for i in range(len(leaves))]
    pages = []
    for i, keys in enumerate(leaves):
        left = offsets[i - 1] if i > 0 else -1
        right = offsets[i + 1] if i + 1 < len(leaves) else -1
        pages.append(leaf(keys, left, right, 3 if len(leaves) == 1 else 2))
    out += b''.join(pages)
    # Interior levels: each entry the last key and record of its child.
    level = [(offsets[i], leaves[i][-1]) for i in range(len(leaves))]
    per_node = (NODE - 12) // (KEY + 8)
    while len(level) > 1:
        groups = [level[i:i + per_node] for i in range(0, len(level), per_node)]
        at = len(out)
        node_offsets = [at + i * NODE for i in range(len(groups))]
        for i, group in enumerate(groups):
            page = bytearray(NODE)
            left = node_offsets[i - 1] if i > 0 else -1
            right = node_offsets[i + 1] if i + 1 < len(groups) else -1
            struct.pack_into('<HHii', page, 0, 1 if len(groups) == 1 else 0, len(group), left, right)
            for j, (child, (key, record)) in enumerate(group):
                e = 12 + j * (KEY + 8)
                page[e:e + KEY] = key
                struct.pack_into('>II', page, e + KEY, record, child)
            out += page
        level = [(node_offsets[i], groups[i][-1][1]) for i in range(len(groups))]
    root = level[0][0]
    out[tag_at:tag_at + 1024] = header(root, 10, 0x60, b'CODE')
    out[directory_at:directory_at + NODE] = leaf([(b'CODE      ', tag_at)], -1, -1, 3)
    with open(path, 'wb') as f:
        f.write(out)
    # The table: CODE C(10).
    record_length = 11
    head = bytearray(32 + 32 + 1)
    struct.pack_into('<BBBBIHH', head, 0, 0x03, 126, 12, 24, n, len(head), record_length)
    head[32:36] = b'CODE'
    head[32 + 11] = ord('C')
    head[32 + 16] = 10
    head[64] = 0x0D
    with open(table_path, 'wb') as f:
        f.write(head)
        f.write(b''.join(b' ' + (b'%010d' % v) for v in values))
        f.write(b'\x1a')


def timed(command):
    """Status, wall seconds and the peak RSS (KiB) of this one run, as
    /usr/bin/time measures it (a child of this process would count the
    memory it forked from)."""
    start = time.perf_counter()
    with open(os.devnull, 'wb') as null:
        run = subprocess.run(['/usr/bin/time', '-f', '%M'] + command, stdout=null, stderr=subprocess.PIPE,
                             text=True)
    wall = time.perf_counter() - start
    return run.returncode, wall, int(run.stderr.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--keys', type=int, default=1_000_000)
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--build', default='build/default')
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        index, table = os.path.join(tmp, 'BENCH.CDX'), os.path.join(tmp, 'BENCH.DBF')
        build(args.keys, index, table)
        print(f'{args.keys:,} keys: {os.path.getsize(index):,} bytes of index')
        for name, command in [('dump', [f'{args.build}/keyrake', index]),
                              ('check', [f'{args.build}/keyrake-check', index, table]),
                              ('check alone', [f'{args.build}/keyrake-check', index])]:
            walls = []
            rss = 0
            for _ in range(args.runs):
                status, wall, peak = timed(command)
                walls.append(wall)
                rss = max(rss, peak)
            walls.sort()
            print(f'{name:12s} status {status}  median {walls[len(walls) // 2]:.3f} s  peak RSS {rss:,} KiB')


if __name__ == '__main__':
    sys.exit(main())
