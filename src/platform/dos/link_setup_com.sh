#!/bin/sh
# link_setup_com.sh UNPACKER_OBJECT STREAM IMAGE_SIZE PROGRAM_FLOOR OUTPUT
# Links SETUP.COM: the unpacker (unpack.S) with a packed stream behind it,
# for an unpacked image of IMAGE_SIZE bytes whose data and stack reach
# PROGRAM_FLOOR. The build and the unpacker's tests link the same way.
set -eu
[ $# -eq 5 ] || { echo "usage: $0 UNPACKER_OBJECT STREAM IMAGE_SIZE PROGRAM_FLOOR OUTPUT" >&2; exit 2; }
ld -m elf_i386 -nostdlib -T "$(dirname "$0")/unpack.ld" \
    --defsym=__unpacked_end=$((0x100 + $3)) --defsym=__program_floor=$(($4)) \
    -o "$5" "$1" -b binary "$2"
