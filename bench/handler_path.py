#!/usr/bin/env python3
"""Counts the instructions from SETUP.COM's keyboard interrupt entry to its
iret, from the binary's own disassembly: every path through the entry stub,
the capture handler and the port routines it calls, with calls followed and
both sides of each conditional jump taken. Prints the shortest and longest
path; the path of one make code is one of them or lies between."""
import re
import subprocess
import sys

com, map_file = sys.argv[1], sys.argv[2]

symbols = {}
for line in open(map_file):
    m = re.match(r'\s+0x0*([0-9a-f]+)\s+(\S+)\s*$', line)
    if m:
        symbols[m.group(2)] = int(m.group(1), 16)

out = subprocess.run(['objdump', '-D', '-b', 'binary', '-m', 'i8086', '--adjust-vma=0x100', com],
                     capture_output=True, text=True, check=True).stdout
code = {}
order = []
for line in out.splitlines():
    m = re.match(r'\s+([0-9a-f]+):\t(?:[0-9a-f]{2} )+\s*\t(.*)$', line)
    if m:
        addr = int(m.group(1), 16)
        code[addr] = m.group(2).strip()
        order.append(addr)
following = {a: b for a, b in zip(order, order[1:])}

entry = symbols['dos_keyboard_entry']
isr = next(v for k, v in symbols.items() if 'keyboard_capture_isr' in k)


def target(text):
    m = re.search(r'\b(?:0x)?([0-9a-f]+)\s*$', text.split(None, 1)[1]) if ' ' in text else None
    return int(m.group(1), 16) if m else None


lengths = []


def walk(addr, stack, count, depth=0):
    while True:
        if depth > 2000 or len(lengths) > 10000:
            return
        text = code[addr]
        op = text.split()[0]
        count += 1
        depth += 1
        if op.startswith('iret'):
            lengths.append(count)
            return
        if op.startswith('call'):
            dest = isr if '*' in text else target(text)
            stack = stack + [following[addr]]
            addr = dest
            continue
        if op.startswith('ret'):
            addr, stack = stack[-1], stack[:-1]
            continue
        if op.startswith('jmp'):
            addr = target(text)
            continue
        if op.startswith('j') or op.startswith('loop'):
            walk(target(text), stack, count, depth)
            addr = following[addr]
            continue
        addr = following[addr]


walk(entry, [], 0)
print(f'keyboard interrupt, entry to iret: {min(lengths)} to {max(lengths)} instructions '
      f'over {len(lengths)} paths (from the disassembly of {com})')
