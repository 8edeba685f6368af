#!/usr/bin/env python3
"""Counts the instructions from SETUP.COM's keyboard interrupt entry to its
iret, from the binary's own disassembly: every path through the entry stub,
the capture handler and the port routines it calls, with calls followed and
both sides of each conditional jump taken. Prints the shortest and longest
path, some of which no byte may take.

The entry runs on whatever stack it interrupted, whose ESP may carry a high
half that is not the program's, and leaves ES and the direction flag as the
interrupted program had them: an instruction on the path that addresses
memory through ESP or EBP, that names ES, or that is a string instruction
is reported, and the script then exits non-zero.

With --classes (and Python's unicorn module) it also runs the entry on an
emulated CPU, one keyboard byte after another from a fresh start, and
prints the instructions that each class of byte executes, entry to iret.

Usage: handler_path.py [--classes] SETUP.unpacked.com SETUP.elf (the
program as linked, before it is packed into the shipped SETUP.COM)"""
import re
import subprocess
import sys

args = sys.argv[1:]
classes = '--classes' in args
if classes:
    args.remove('--classes')
com, elf = args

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
# What the entry does not set up for the handler: ES and the direction flag.
interrupted_state = set()


def walk(addr, stack, count, depth=0):
    while True:
        if depth > 2000 or len(lengths) > 10000:
            return
        text = code[addr]
        op = text.split()[0]
        if re.search(r'\(%e?(sp|bp)\b', text) or re.search(r'\(%[a-z]+,%e?(sp|bp)', text):
            stack_addressing.add(f'{addr:04x}: {text}')
        if '%es' in text or op.startswith(('lods', 'outs', 'stos', 'scas', 'cmps', 'movs')) and '(%' in text:
            interrupted_state.add(f'{addr:04x}: {text}')
        count += 1
        depth += 1
        if op.startswith('iret'):
            lengths.append(count)
            return
        # A far jump leaves the program: the byte goes on to another handler.
        if op.startswith('ljmp'):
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
if interrupted_state:
    print('ES or a string instruction (the interrupted program\'s ES and direction) on the interrupt path:')
    for line in sorted(interrupted_state):
        print('  ' + line)
if stack_addressing or interrupted_state:
    sys.exit(1)
if not classes:
    sys.exit(0)

import unicorn
from unicorn import x86_const as x86

SEGMENT = 0x1000
BASE = SEGMENT * 16
RETURN = 0xFFF0  # where the iret lands: outside the program
# Each class: the bytes that lead up to it, then the bytes counted.
CLASSES = [
    ('plain make', [], [0x1E]),
    ('plain break', [0x1E], [0x9E]),
    ('E0 prefix', [], [0xE0]),
    ('E0 + make', [0xE0], [0x48]),
    ('E0 + break', [0xE0, 0x48, 0xE0], [0xC8]),
    ('E0 + 2A (Num Lock\'s fake shift)', [0xE0], [0x2A]),
    ('E1', [], [0xE1]),
    ('other Pause bytes', [0xE1], [0x1D, 0x45, 0xE1, 0x9D, 0xC5]),
    ('keyboard answers (FA, FE, 00, FF)', [], [0xFA, 0xFE, 0x00, 0xFF]),
]
image = open(com, 'rb').read()


def run(bytes_in):
    cpu = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_16)
    cpu.mem_map(0, 0x100000)
    cpu.mem_write(BASE + 0x100, image)
    for reg in (x86.UC_X86_REG_CS, x86.UC_X86_REG_DS, x86.UC_X86_REG_ES, x86.UC_X86_REG_SS):
        cpu.reg_write(reg, SEGMENT)
    # Handler state lives past the image (bss): zero, as SETUP.COM leaves it.
    cpu.mem_write(BASE + 0x100 + len(image), bytes(0x10000 - 0x100 - len(image)))
    cpu.mem_write(BASE + symbols['dos_keyboard_handler'], isr.to_bytes(2, 'little') + b'\0\0')
    port = {0x60: 0, 0x61: 0x30}
    cpu.hook_add(unicorn.UC_HOOK_INSN, lambda uc, p, size, user: port.get(p, 0xFF), None, 1, 0,
                 x86.UC_X86_INS_IN)
    count = [0]
    cpu.hook_add(unicorn.UC_HOOK_CODE, lambda uc, address, size, user: count.__setitem__(0, count[0] + 1))
    counts = []
    for byte in bytes_in:
        port[0x60] = byte
        sp = 0xFF00
        frame = [RETURN, SEGMENT, 0x0002]  # ip, cs, flags: as the interrupt pushes them
        for i, word in enumerate(frame):
            cpu.mem_write(BASE + sp - 6 + 2 * i, word.to_bytes(2, 'little'))
        cpu.reg_write(x86.UC_X86_REG_SP, sp - 6)
        cpu.reg_write(x86.UC_X86_REG_EFLAGS, 0x0002)
        count[0] = 0
        cpu.emu_start(BASE + entry, BASE + RETURN, count=1000)
        counts.append(count[0])
    return counts


print('per keyboard byte, run on an emulated CPU (entry to iret):')
for name, before, counted in CLASSES:
    got = run(before + counted)[len(before):]
    low, high = min(got), max(got)
    print(f'  {name}: {low if low == high else f"{low} to {high}"} instructions')
