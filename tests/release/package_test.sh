#!/usr/bin/env bash
# make deb in two copies of the source tree at other paths, the second
# under another umask and time zone and with its build tree outside the
# copy: the same bytes from both, with no SOURCE_DATE_EPOCH given. Then the
# package's name, its fields, its files and their modes, the program
# stripped and linked to the shared C++ runtime, the dependencies
# dpkg-shlibdeps finds, and nothing at all from lintian's pedantic run.
# Usage: package_test.sh SOURCE_DIR SCRATCH_PARENT
set -euo pipefail
SRC=$(realpath "$1")
VERSION=$(cat "$SRC/VERSION")
ARCH=$(dpkg --print-architecture)
unset MAKEFLAGS MFLAGS MAKELEVEL SOURCE_DATE_EPOCH

# Under the build tree, where ccache finds the objects of other builds.
scratch=$(mktemp -d -p "$(realpath "$2")" package_test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

copy_sources() {  # into $1: the tree without its build trees
    mkdir -p "$1"
    tar -C "$SRC" --exclude=./build --exclude=./.git -cf - . | tar -C "$1" -xf -
}
one=$scratch/one/ballsetup
two=$scratch/the-second-copy/of/src
copy_sources "$one"
copy_sources "$two"
make -s -C "$one" deb >"$scratch/log" 2>&1 || { cat "$scratch/log"; echo "FAIL: make deb"; exit 1; }
(umask 077 && TZ=Pacific/Kiritimati make -s -C "$two" deb DEB="$scratch/elsewhere/deb" \
    DEB_OUT="$scratch/elsewhere") >"$scratch/log" 2>&1 ||
    { cat "$scratch/log"; echo "FAIL: make deb in the second copy"; exit 1; }
name=ballsetup_${VERSION}_${ARCH}.deb
deb=$one/build/$name
[ -f "$deb" ] || { echo "FAIL: no $deb; made: $(ls "$one/build")"; exit 1; }
if ! cmp -s "$deb" "$scratch/elsewhere/$name"; then
    fail "two builds of the package differ"
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$scratch/elsewhere/$name") || true
fi

want="./usr/games/ballsetup 755
./usr/share/doc/ballsetup/changelog.gz 644
./usr/share/doc/ballsetup/copyright 644
./usr/share/man/man1/ballsetup.1.gz 644"
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^-/, "", $1); print $6, $1 }' |
    python3 -c '
import sys
modes = {"rwxr-xr-x": "755", "rw-r--r--": "644"}
for line in sys.stdin:
    name, mode = line.split()
    print(name, modes.get(mode, mode))' | sort)
[ "$got" = "$want" ] || fail "the package holds:"$'\n'"$got"

dpkg-deb -x "$deb" "$scratch/root"
program=$scratch/root/usr/games/ballsetup
file "$program" | grep -q ', stripped' || fail "the program is not stripped"
! grep -qF "$scratch" "$program" || fail "the program holds the path it was built at"
readelf -d "$program" | grep -q 'NEEDED.*libstdc++' || fail "the program does not use the shared C++ runtime"
[ "$("$program" --version | head -1)" = "ballsetup $VERSION" ] || fail "the packaged program's version"
zcat "$scratch/root/usr/share/man/man1/ballsetup.1.gz" | grep -qF "\"ballsetup $VERSION\"" ||
    fail "the packaged man page"
grep -q '^License: Expat' "$scratch/root/usr/share/doc/ballsetup/copyright" || fail "the copyright file"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libtinfo6 libxkbcommon0 libxkbcommon-x11-0 libxcb1 libsdl2-2.0-0 \
    libsdl2-ttf-2.0-0 fonts-dejavu-core; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "the package's version"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package's section"
# The reserved example domains and top-level names stand for no one.
placeholder='example\.(org|com|net)|\.(example|invalid|test|localhost)\b'
for field in Maintainer Homepage; do
    ! dpkg-deb -f "$deb" "$field" | grep -qE "$placeholder" || fail "the package's $field is a placeholder"
done
! grep -qE "$placeholder" "$scratch/root/usr/share/doc/ballsetup/copyright" || fail "the copyright file names a placeholder"
! zcat "$scratch/root/usr/share/doc/ballsetup/changelog.gz" | grep -qE "$placeholder" ||
    fail "the changelog names a placeholder"

# Any tag of lintian's, pedantic and informational ones included, fails the
# test.
report=$(lintian --pedantic --display-info --tag-display-limit 0 "$deb" 2>&1 || true)
tags=$(grep -E '^[EWIPX]: ' <<<"$report" || true)
[ -z "$tags" ] || fail "lintian:"$'\n'"$tags"

[ "$failures" -eq 0 ] && echo "Debian package: all passed"
exit $((failures > 0))
