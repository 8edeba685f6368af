#!/usr/bin/env bash
# make dist into a scratch folder: one zip holding SETUP.COM, the same bytes
# as the DOS build's, and SETUP.TXT as a DOS text file that names the
# project's version; 8.3 upper-case names and methods DOS unzippers read.
# Usage: dist_test.sh SOURCE_DIR DOS_BUILD_DIR
set -euo pipefail
SRC=$(realpath "$1")
DOS=$(realpath "$2")
unset MAKEFLAGS MFLAGS MAKELEVEL

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# -o: the DOS build is the one under test, never rebuilt here.
make -s -C "$SRC" dist DIST="$scratch/dist" DOS="$DOS" -o "$DOS/SETUP.COM" >/dev/null

python3 - "$scratch/dist" "$DOS/SETUP.COM" "$(cat "$SRC/VERSION")" <<'PY'
import os, re, sys, zipfile

dist, setup_com, version = sys.argv[1:]
failures = []
fail = failures.append

made = sorted(os.listdir(dist))
want = f"ballsetup-{version}-dos.zip"
if made != [want]:
    sys.exit(f"FAIL: make dist made {made}, expected [{want}]")
with zipfile.ZipFile(os.path.join(dist, want)) as z:
    entries = z.infolist()
    names = [e.filename for e in entries]
    if names != ["SETUP.COM", "SETUP.TXT"]:
        fail(f"entries {names}")
    for e in entries:
        if not re.fullmatch(r"[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?", e.filename):
            fail(f"{e.filename!r} is no upper-case 8.3 name")
        # Stored or deflated: what PKUNZIP 2.04g and every later unzipper read.
        if e.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            fail(f"{e.filename}: compression method {e.compress_type}")
    with open(setup_com, "rb") as f:
        if z.read("SETUP.COM") != f.read():
            fail("SETUP.COM differs from the DOS build's")
    text = z.read("SETUP.TXT")

if not text.endswith(b"\r\n"):
    fail("SETUP.TXT does not end with CRLF")
lines = text.split(b"\r\n")[:-1]
for number, line in enumerate(lines, 1):
    if b"\r" in line or b"\n" in line:
        fail(f"SETUP.TXT line {number}: a bare CR or LF")
    if any(not 0x20 <= b <= 0x7E for b in line.replace(b"\r", b"").replace(b"\n", b"")):
        fail(f"SETUP.TXT line {number}: a byte that is no printable ASCII: {line!r}")
    # Below 80: a line of exactly 80 characters leaves an empty row after
    # it when DOS's TYPE shows it on an 80-column screen.
    if len(line) >= 80:
        fail(f"SETUP.TXT line {number} is {len(line)} columns wide")
if not lines or f"SETUP {version} ".encode() not in lines[0]:
    fail(f"SETUP.TXT's first line does not name version {version}")

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print("DOS release zip: all passed")
PY
