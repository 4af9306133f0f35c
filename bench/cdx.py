#!/usr/bin/env python3
"""Makes sound FoxPro compound .cdx files over a table of N records (one tag
CODE over CODE C(10); ten tags CODE0..CODE9 each over its own C(10) field),
the values in another order than the records, and times keyrake's dump
against its floor (bench/cdx_floor.cpp: the same reads and writes, no
formatting), keyrake-check with the table and without against the dump,
with the peak RSS of each, and prints one table with the goals: the dump
within 1.3x of the floor, the check with the table within 2x of the dump,
its memory at most 16 bytes a record for each tag + 8 MiB.

  python3 bench/cdx.py [--keys N] [--tags 1,10] [--runs R] [--build build/bench]

Build the "bench" preset first; the pairs are made once in BUILD/data.
"""
import os
import struct
import subprocess
import sys

from run import arguments, medians, table_head, timed_to_null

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


PRIMES = [7919, 7927, 7933, 7937, 7949, 7951, 7963, 7993, 8009, 8011]


def tag_tree(out, entries):
    """Appends the leaves and interior nodes of one tag's tree; its root."""
    per_leaf = 35
    leaves = [entries[i:i + per_leaf] for i in range(0, len(entries), per_leaf)]
    first = len(out)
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
    return level[0][0]


def build(n, tags, path, table_path):
    """One tag CODE over CODE C(10), or `tags` tags CODE0.. each over its
    own field. Record r of field k holds (r * PRIMES[k]) % n: keys in
    another order than the records, and another in each tag."""
    names = [b'CODE'] if tags == 1 else [b'CODE%d' % k for k in range(tags)]
    columns = [[(r * PRIMES[k]) % n for r in range(1, n + 1)] for k in range(tags)]
    out = bytearray()
    out += header(1024, 10, 0xE0, b'')
    directory_at = 1024
    out += bytes(NODE)  # the directory leaf, written below
    # The tag headers first: the directory's record field (24 bits here)
    # holds their offsets.
    places = []
    headers_at = len(out)
    out += bytes(1024 * tags)
    for k, name in enumerate(names):
        tag_at = headers_at + 1024 * k
        entries = sorted((b'%010d' % columns[k][r - 1], r) for r in range(1, n + 1))
        root = tag_tree(out, entries)
        out[tag_at:tag_at + 1024] = header(root, 10, 0x60, name)
        places.append((name.ljust(10), tag_at))
    out[directory_at:directory_at + NODE] = leaf(sorted(places), -1, -1, 3)
    with open(path, 'wb') as f:
        f.write(out)
    # The table: each field C(10).
    record_length = 1 + 10 * tags
    head = bytearray(32 + 32 * tags + 1)
    struct.pack_into('<BBBBIHH', head, 0, 0x03, 126, 12, 24, n, len(head), record_length)
    for k, name in enumerate(names):
        at = 32 + 32 * k
        head[at:at + len(name)] = name
        head[at + 11] = ord('C')
        head[at + 16] = 10
    head[-1] = 0x0D
    with open(table_path, 'wb') as f:
        f.write(head)
        f.write(b''.join(b' ' + b''.join(b'%010d' % columns[k][r] for k in range(tags)) for r in range(n)))
        f.write(b'\x1a')


def main():
    parser = arguments(records=False)
    parser.add_argument('--keys', type=int, default=1_000_000)
    parser.add_argument('--tags', default='1,10', help='the files to time: tags in each, comma-separated')
    parser.add_argument('--build', default='build/bench')
    args = parser.parse_args()
    data = os.path.join(args.build, 'data')
    os.makedirs(data, exist_ok=True)
    print(f'{args.keys:,} records; {args.runs} runs each, medians; wall and cpu in seconds, '
          f'peak RSS in KiB (keyrake_measure); output to /dev/null')
    table_head(('file', 'run', 'wall', 'cpu', 'against', 'ratio', 'goal', 'peak RSS', 'RSS goal'))
    for tags in (int(t) for t in args.tags.split(',')):
        index = os.path.join(data, f'cdx-{args.keys}-{tags}.cdx')
        table = os.path.join(data, f'cdx-{args.keys}-{tags}.dbf')
        if not os.path.exists(table):
            build(args.keys, tags, index, table)
        report = subprocess.run([f'{args.build}/keyrake', index], stdout=subprocess.PIPE, check=True).stdout
        commands = {'floor': [f'{args.build}/keyrake_cdx_floor', index, str(len(report))],
                    'dump': [f'{args.build}/keyrake', index],
                    'check': [f'{args.build}/keyrake-check', index, table],
                    'alone': [f'{args.build}/keyrake-check', index]}
        runs = {name: [] for name in commands}
        for _ in range(args.runs):  # alternate, so drift hits all alike
            for name, command in commands.items():
                runs[name].append(timed_to_null(command, build_dir=args.build))
        med, cpu, peak = medians(runs)
        what = f'{tags} tag{"s" if tags > 1 else ""}, {os.path.getsize(index) / 2**20:.0f} MiB, report {len(report) / 2**20:.0f} MiB'
        rss_goal = (16 * args.keys * tags + 8 * 2**20) // 1024
        f, d = med['floor'], med['dump']
        print(f'| {what} | floor | {f:.3f} | {cpu["floor"]:.3f} | - | - | - | {peak["floor"]} | - |')
        print(f'| {what} | dump | {d:.3f} | {cpu["dump"]:.3f} | floor {f:.3f} | {d / f:.2f} | 1.3 | {peak["dump"]} | flat |')
        print(f'| {what} | check with the table | {med["check"]:.3f} | {cpu["check"]:.3f} | dump {d:.3f} | '
              f'{med["check"] / d:.2f} | 2.0 | {peak["check"]} | {rss_goal} |')
        print(f'| {what} | check alone | {med["alone"]:.3f} | {cpu["alone"]:.3f} | dump {d:.3f} | '
              f'{med["alone"] / d:.2f} | - | {peak["alone"]} | - |')


if __name__ == '__main__':
    sys.exit(main())
