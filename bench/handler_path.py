#!/usr/bin/env python3
"""Counts the instructions from SETUP.COM's keyboard interrupt entry to its
iret, from the binary's own disassembly: every path through the entry stub,
the capture handler and the port routines it calls, with calls followed and
both sides of each conditional jump taken. Prints the shortest and longest
path; the path of one make code is one of them or lies between.

The entry runs on whatever stack it interrupted, whose ESP may carry a high
half that is not the program's: an instruction on the path that addresses
memory through ESP or EBP is reported, and the script then exits non-zero.

Usage: handler_path.py SETUP.unpacked.com SETUP.elf (the program as linked,
before it is packed into the shipped SETUP.COM)"""
import re
import subprocess
import sys

com, elf = sys.argv[1], sys.argv[2]

symbols = {}
for line in subprocess.run(['nm', elf], capture_output=True, text=True, check=True).stdout.splitlines():
    fields = line.split()
    if len(fields) == 3:
        symbols[fields[2]] = int(fields[0], 16)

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
stack_addressing = set()


def walk(addr, stack, count, depth=0):
    while True:
        if depth > 2000 or len(lengths) > 10000:
            return
        text = code[addr]
        op = text.split()[0]
        if re.search(r'\(%e?(sp|bp)\b', text) or re.search(r'\(%[a-z]+,%e?(sp|bp)', text):
            stack_addressing.add(f'{addr:04x}: {text}')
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
if stack_addressing:
    print('memory addressed through ESP or EBP on the interrupt path:')
    for line in sorted(stack_addressing):
        print('  ' + line)
    sys.exit(1)
