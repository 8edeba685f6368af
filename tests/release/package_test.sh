#!/usr/bin/env bash
# make deb in a scratch copy of the build tree's place: the package's name,
# its files and their modes, the program stripped and linked to the shared
# C++ runtime, the dependencies dpkg-shlibdeps finds, and no error from
# lintian.
# Usage: package_test.sh SOURCE_DIR SCRATCH_PARENT
set -euo pipefail
SRC=$(realpath "$1")
VERSION=$(cat "$SRC/VERSION")
ARCH=$(dpkg --print-architecture)
unset MAKEFLAGS MFLAGS MAKELEVEL

# Under the build tree, where ccache finds the objects of other builds.
scratch=$(mktemp -d -p "$(realpath "$2")" package_test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The package from a build tree of its own, as make deb makes it.
mkdir "$scratch/build"
make -s -C "$SRC" deb DEB="$scratch/build/deb" DEB_OUT="$scratch/build" >"$scratch/log" 2>&1 ||
    { cat "$scratch/log"; echo "FAIL: make deb"; exit 1; }
deb=$scratch/build/ballsetup_${VERSION}_${ARCH}.deb
[ -f "$deb" ] || { echo "FAIL: no $deb; made: $(ls "$scratch/build")"; exit 1; }

want="./usr/bin/ballsetup 755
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
program=$scratch/root/usr/bin/ballsetup
file "$program" | grep -q ', stripped' || fail "the program is not stripped"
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

# lintian's errors fail the test; its warnings are shown.
report=$(lintian --no-tag-display-limit "$deb" 2>&1 || true)
[ -n "$report" ] && echo "$report"
grep -q '^E:' <<<"$report" && fail "lintian reports errors"

[ "$failures" -eq 0 ] && echo "Debian package: all passed"
exit $((failures > 0))
