#!/usr/bin/env bash
# make install and make uninstall of a build tree into a scratch DESTDIR
# (with a space in it), with the default PREFIX and another: the program
# stripped, nothing rebuilt, cmake --install --strip the same; a second
# uninstall and an install where PREFIX is not the user's say what is so;
# the man page clean under mandoc's and groff's checks, and describing
# every option that --help names. And scripts/install-deps, on a stand-in
# apt, waits for another apt's lock of the package lists, a bounded time.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
SRC=$(realpath "$1")
BUILD=$(realpath "$2")
BIN=$BUILD/ballsetup
MAN=$BUILD/ballsetup.1
VERSION=$(cat "$SRC/VERSION")
# Not the outer make's job server or settings.
unset MAKEFLAGS MFLAGS MAKELEVEL PREFIX DESTDIR

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

lint() {  # the man page at $1 gives no message at all
    local out
    out=$(mandoc -Tlint "$1" 2>&1) && [ -z "$out" ] || fail "mandoc -Tlint: $out"
    # The table needs tbl (-t), which man runs for the page; without it
    # groff must not stumble either.
    for preprocess in "" -t; do
        out=$(groff $preprocess -man -ww -z "$1" 2>&1) && [ -z "$out" ] ||
            fail "groff $preprocess -man -ww -z: $out"
    done
}

lint "$MAN"
grep -qF ".TH BALLSETUP 1 " "$MAN" && grep -qF "\"ballsetup $VERSION\"" "$MAN" ||
    fail "the man page's title line does not name ballsetup $VERSION"
# Every option of --help is described under OPTIONS in the man page.
options=$("$BIN" --help | grep -oE -- '(^|[ ,])--?[A-Za-z]+' | sed 's/^[ ,]*//' | sort -u)
[ "$(echo "$options" | wc -l)" -ge 6 ] || fail "--help names too few options: $options"
rendered=$(mandoc -Tascii "$MAN" | sed $'s/.\x08//g' | sed -n '/^OPTIONS$/,/^EXIT STATUS$/p')
for option in $options; do
    grep -qF -- "$option" <<<"$rendered" || fail "the man page's OPTIONS do not describe $option"
done

install_into() {  # DESTDIR, then make's other arguments
    local dest=$1
    shift
    make -s -C "$SRC" install HOST="$BUILD" DESTDIR="$dest" "$@" >/dev/null ||
        fail "make install $*"
}

for prefix in "" /opt/ball; do
    dest="$scratch/stage root"
    args=()
    [ -n "$prefix" ] && args=(PREFIX="$prefix")
    root="$dest${prefix:-/usr/local}"
    install_into "$dest" "${args[@]}"
    [ "$(cd "$dest" && find . -type f | sort)" = "$(printf '.%s/bin/ballsetup\n.%s/share/man/man1/ballsetup.1' "${prefix:-/usr/local}" "${prefix:-/usr/local}")" ] ||
        fail "PREFIX=${prefix:-default}: installed $(cd "$dest" && find . -type f)"
    [ "$(stat -c %a "$root/bin/ballsetup" 2>/dev/null)" = 755 ] || fail "the program's mode"
    [ "$(stat -c %a "$root/share/man/man1/ballsetup.1" 2>/dev/null)" = 644 ] || fail "the man page's mode"
    file "$root/bin/ballsetup" | grep -q ', stripped' || fail "the installed program is not stripped"
    [ "$("$root/bin/ballsetup" --version | head -1)" = "ballsetup $VERSION" ] || fail "the installed program's version"
    cmp -s "$MAN" "$root/share/man/man1/ballsetup.1" || fail "the installed man page differs from the build's"
    if [ -z "$prefix" ]; then
        (cd "$dest" && find . -type f -exec sha256sum {} + | sort) >"$scratch/by-make"
        DESTDIR="$scratch/by cmake" cmake --install "$BUILD" --strip >/dev/null || fail "cmake --install --strip"
        (cd "$scratch/by cmake" && find . -type f -exec sha256sum {} + | sort) |
            cmp -s - "$scratch/by-make" || fail "cmake --install --strip installs other files than make install"
    fi
    make -s -C "$SRC" uninstall HOST="$BUILD" DESTDIR="$dest" >/dev/null || fail "make uninstall"
    left=$(cd "$dest" && find . -type f)
    [ -z "$left" ] || fail "PREFIX=${prefix:-default}: make uninstall left $left"
    again=$(make -s -C "$SRC" uninstall HOST="$BUILD" DESTDIR="$dest" 2>&1) &&
        [ "$again" = "Nothing installed from this build." ] || fail "a second make uninstall: $again"
    rm -rf "$dest"
done

# An install where PREFIX is not the user's ends with the ways out, whether
# the folder it needs is there or not; as root, the user is nobody.
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
chmod 755 "$scratch"
for made in "" bin; do
    dest=$scratch/not-mine
    mkdir -p "$dest/usr/local/$made"
    chmod -R a-w "$dest"
    out=$("${as_user[@]}" make -s -C "$SRC" install HOST="$BUILD" DESTDIR="$dest" 2>&1) &&
        fail "make install into a folder not the user's succeeded"
    grep -qF "sudo make install" <<<"$out" && grep -qF "make install PREFIX=" <<<"$out" ||
        fail "make install into a folder not the user's${made:+ with its $made}: $out"
    chmod -R u+w "$dest"
    [ -z "$(find "$dest" -type f)" ] || fail "make install into a folder not the user's installed something"
    rm -rf "$dest"
done

# Without a build there is nothing to install, and nothing is built.
empty=$scratch/empty
mkdir "$empty"
make -s -C "$SRC" install HOST="$empty" DESTDIR="$scratch/none" >/dev/null 2>&1 &&
    fail "make install without a build succeeded"
[ -z "$(ls -A "$empty")" ] && [ ! -e "$scratch/none" ] || fail "make install without a build built or installed"

# scripts/install-deps as root with every package missing, on stand-ins for
# apt-get (whose update finds the package lists locked a given number of
# times, or fails otherwise), dpkg-query, id and sleep.
fake=$scratch/fake-apt
mkdir "$fake"
cat >"$fake/apt-get" <<'SH'
#!/bin/sh
echo "$*" >>"$FAKE_LOG"
case "$*" in *install*) exit 0 ;; esac
if [ "$FAKE_LOCKED" -lt 0 ]; then echo "E: Failed to fetch a list" >&2; exit 100; fi
[ "$(grep -c update "$FAKE_LOG")" -gt "$FAKE_LOCKED" ] && exit 0
echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
exit 100
SH
printf '#!/bin/sh
exit 1
' >"$fake/dpkg-query"
printf '#!/bin/sh
echo 0
' >"$fake/id"
printf '#!/bin/sh
echo "sleep $1" >>"$FAKE_LOG"
' >"$fake/sleep"
chmod +x "$fake"/*
install_deps() {  # how often the update finds the lists locked (-1: another failure)
    : >"$scratch/apt.log"
    FAKE_LOG=$scratch/apt.log FAKE_LOCKED=$1 PATH="$fake:$PATH" "$SRC/scripts/install-deps" host 2>&1
}
slept() { awk '$1 == "sleep" { s += $2 } END { print s + 0 }' "$scratch/apt.log"; }
out=$(install_deps 3) || fail "install-deps after a lock held three times: $out"
[ "$(grep -c update "$scratch/apt.log")" -eq 4 ] && grep -q install "$scratch/apt.log" ||
    fail "install-deps after a lock held three times ran: $(cat "$scratch/apt.log")"
grep -qi "waiting" <<<"$out" || fail "install-deps waited without a word: $out"
out=$(install_deps 100000) && fail "install-deps waited for a lock never let go and went on"
{ [ "$(slept)" -ge 540 ] && [ "$(slept)" -le 660 ] && ! grep -q install "$scratch/apt.log"; } ||
    fail "install-deps at a lock never let go: slept $(slept) s, ran $(cat "$scratch/apt.log")"
grep -qF "Could not get lock" <<<"$out" || fail "install-deps gave up at a lock without saying why: $out"
out=$(install_deps -1) && fail "install-deps went on after a failed update"
[ "$(grep -c update "$scratch/apt.log")" -eq 1 ] && [ "$(slept)" -eq 0 ] ||
    fail "install-deps retried an update that failed otherwise: $(cat "$scratch/apt.log")"

[ "$failures" -eq 0 ] && echo "install and man page: all passed"
exit $((failures > 0))
