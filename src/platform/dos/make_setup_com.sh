#!/bin/sh
# make_setup_com.sh SETUP.elf UNPACKER_OBJECT PACK_COM OUTPUT_DIR LIMIT
# From the linked program to the shipped SETUP.COM: the flat image, the
# keyboard interrupt's path checked (it runs on the interrupted stack, so
# nothing on it may address memory through ESP), and so is the keyboard
# intercept, which runs on the BIOS's; packed behind the unpacker, and
# refused above LIMIT bytes.
set -eu
[ $# -eq 5 ] || { echo "usage: $0 SETUP.elf UNPACKER_OBJECT PACK_COM OUTPUT_DIR LIMIT" >&2; exit 2; }
elf=$1 unpacker=$2 pack_com=$3 out=$4 limit=$5
here=$(dirname "$0")
image=$out/SETUP.unpacked.com

objcopy -O binary "$elf" "$image"
python3 "$here/../../../tools/handler_path.py" "$image" "$elf" >/dev/null ||
    { python3 "$here/../../../tools/handler_path.py" "$image" "$elf"; rm -f "$image"; exit 1; }

intercept=$(nm "$elf" | awk '$3 ~ /keyboard_intercept/ && $2 ~ /^[tT]$/ { print $3 }')
if [ -z "$intercept" ] ||
    objdump -d -m i8086 --disassemble="$intercept" "$elf" | grep -E '\(%e?(sp|bp)\b|,%e?(sp|bp)\)'; then
    echo "the keyboard intercept ($intercept) is not found, or addresses its stack" >&2
    rm -f "$image"
    exit 1
fi

floor=0x$(nm "$elf" | awk '$3 == "__stack_floor" { print $1 }')
start_size=$(size -A "$unpacker" | awk '$1 == ".text.start" { print $2 }')
"$pack_com" "$image" "$out/SETUP.packed" "$start_size" "$floor"
"$here/link_setup_com.sh" "$unpacker" "$out/SETUP.packed" "$(stat -c %s "$image")" "$floor" "$out/SETUP.COM"
size=$(stat -c %s "$out/SETUP.COM")
if [ "$size" -gt "$limit" ]; then
    echo "SETUP.COM is $size bytes, over its limit of $limit" >&2
    rm -f "$out/SETUP.COM"
    exit 1
fi
echo "built $out/SETUP.COM ($size bytes; unpacked $(stat -c %s "$image"))"
