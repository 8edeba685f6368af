#!/usr/bin/env bash
# The release for DOS users, made twice from the same sources under other
# settings (umask, time zone, folder): the same bytes both times. One zip
# with an 8.3 upper-case name, holding SETUP.COM (the DOS build's bytes),
# SETUP.TXT, FILE_ID.DIZ and LICENSE.TXT as DOS text files, in methods DOS
# unzippers read.
# Usage: dist_test.sh SOURCE_DIR DOS_BUILD_DIR
set -euo pipefail
SRC=$(realpath "$1")
DOS=$(realpath "$2")
VERSION=$(cat "$SRC/VERSION")
ZIP_NAME=BALL$(tr -d . <<<"$VERSION").ZIP

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/one" "$scratch/two"
(umask 022 && TZ=UTC "$SRC/scripts/make-dos-release" "$scratch/one/$ZIP_NAME" "$DOS/SETUP.COM" "$SRC" "$VERSION") >/dev/null
(cd "$scratch/two" && umask 077 && TZ=Pacific/Kiritimati \
    "$SRC/scripts/make-dos-release" "$ZIP_NAME" "$DOS/SETUP.COM" "$SRC" "$VERSION") >/dev/null
cmp -s "$scratch/one/$ZIP_NAME" "$scratch/two/$ZIP_NAME" || { echo "FAIL: two builds of the zip differ"; exit 1; }

python3 - "$scratch/one/$ZIP_NAME" "$DOS/SETUP.COM" "$VERSION" "$SRC/LICENSE" <<'PY'
import os, re, sys, zipfile

zip_path, setup_com, version, license_path = sys.argv[1:]
failures = []
fail = failures.append

def dos_83(name):
    return re.fullmatch(r"[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?", name)

if not dos_83(os.path.basename(zip_path)):
    fail(f"{os.path.basename(zip_path)} is no 8.3 name")
with zipfile.ZipFile(zip_path) as z:
    entries = z.infolist()
    names = [e.filename for e in entries]
    if names != ["SETUP.COM", "SETUP.TXT", "FILE_ID.DIZ", "LICENSE.TXT"]:
        fail(f"entries {names}")
    for e in entries:
        if not dos_83(e.filename):
            fail(f"{e.filename!r} is no upper-case 8.3 name")
        # Stored or deflated: what PKUNZIP 2.04g and every later unzipper read.
        if e.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            fail(f"{e.filename}: compression method {e.compress_type}")
    with open(setup_com, "rb") as f:
        if z.read("SETUP.COM") != f.read():
            fail("SETUP.COM differs from the DOS build's")
    text = z.read("SETUP.TXT")
    diz = z.read("FILE_ID.DIZ")
    licence = z.read("LICENSE.TXT")

# FILE_ID.DIZ: what BBS lists and download sites show, at most 10 lines of
# at most 45 columns, naming the program and its version.
diz_lines = diz.split(b"\r\n")
if diz_lines[-1] != b"" or any(b"\n" in l or b"\r" in l for l in diz_lines):
    fail("FILE_ID.DIZ is no DOS text file")
diz_lines = diz_lines[:-1]
if not 1 <= len(diz_lines) <= 10:
    fail(f"FILE_ID.DIZ has {len(diz_lines)} lines")
for line in diz_lines:
    if len(line) > 45 or any(not 0x20 <= b <= 0x7E for b in line):
        fail(f"FILE_ID.DIZ line {line!r}")
if diz_lines and f"SETUP {version}".encode() not in diz_lines[0]:
    fail("FILE_ID.DIZ's first line does not name the version")
with open(license_path, "rb") as f:
    if licence != f.read().replace(b"\n", b"\r\n"):
        fail("LICENSE.TXT is not the licence as a DOS text file")
if b"Less than" in text:
    fail("SETUP.TXT still says 'Less than'")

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
