#!/bin/sh
# Tries build/ballsetup by hand on a real Linux virtual console: a Debian
# kernel in QEMU (software emulation, no KVM needed), busybox as the shell.
# Keys go in as real PC scan codes through QEMU's emulated keyboard, so
# Shift, Ctrl, Alt, the cursor keys and the keypad reach the console's raw
# keyboard mode as they would from a real keyboard.
#
# Needs (Debian): qemu-system-x86 linux-image-amd64 busybox-static socat
# cpio gcc python3 xkb-data libx11-data. Run as root from the repository
# root after `make`.
#
#   linux_console_qemu.sh start          build the initramfs and boot; VT1
#                                        gets a root shell in /work (which
#                                        holds ballsetup), /ro is a read-only
#                                        tmpfs, and the serial port gets a
#                                        second shell for looking on
#   linux_console_qemu.sh type ARG...    type on the guest keyboard: plain
#                                        text, or @NAME for one QEMU sendkey
#                                        (@ret, @shift, @ctrl_r, @kp_multiply,
#                                        @alt-kp_5-kp_0); KEYDELAY=seconds
#                                        between keys (default 0.25)
#   linux_console_qemu.sh shot NAME      screendump of the active console to
#                                        $DIR/NAME.png
#   linux_console_qemu.sh ser 'CMD'      run CMD in the serial shell (not on
#                                        the console under test) and print
#                                        its output; `kbq /dev/tty1` there
#                                        prints the console's keyboard mode
#   linux_console_qemu.sh stop           stop QEMU and the helpers
#
# LAYOUT=de (or de:nodeadkeys) at start writes the guest's
# /etc/default/keyboard, where ballsetup finds the layout on a console;
# without it the guest has none, and ballsetup takes us.
#
# Example: type 'clear; ./ballsetup; echo rc=$?' @ret, wait, type 2 k y
# @shift @ctrl @alt @up @kp_multiply k n, then
# ser 'hexdump -C /work/ball.cfg; kbq /dev/tty1'.
set -eu

DIR=${DIR:-/tmp/ballsetup_console}
KERNEL=${KERNEL:-$(ls /boot/vmlinuz-* 2>/dev/null | tail -n 1)}
BIN=${BIN:-build/ballsetup}

build_initramfs() {
  root=$DIR/root
  rm -rf "$root"
  mkdir -p "$root/bin" "$root/proc" "$root/sys" "$root/dev" "$root/tmp" \
    "$root/work" "$root/ro" "$root/etc/default" "$root/usr/share/terminfo/l"
  chmod 1777 "$root/tmp"
  cp /bin/busybox "$root/bin/busybox"
  for applet in $(/bin/busybox --list); do
    [ "$applet" = busybox ] || ln -sf busybox "$root/bin/$applet"
  done
  cp "$BIN" "$root/work/ballsetup"
  # The loader and the shared libraries, at the paths the binary asks for.
  for lib in $(ldd "$BIN" | grep -o '/[^ ]*'); do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
  # libxkbcommon looks for its keymaps and compose tables at the paths it
  # was built with; without them ballsetup quietly takes its built-in US
  # layout, whatever /etc/default/keyboard says.
  mkdir -p "$root/usr/share/X11"
  cp -R /usr/share/X11/xkb "$root/usr/share/X11/xkb"
  [ -d /usr/share/X11/locale ] && cp -R /usr/share/X11/locale "$root/usr/share/X11/locale"
  if [ -n "${LAYOUT:-}" ]; then
    printf 'XKBMODEL="pc105"\nXKBLAYOUT="%s"\nXKBVARIANT="%s"\n' \
      "${LAYOUT%%:*}" "$(case $LAYOUT in *:*) echo "${LAYOUT#*:}" ;; esac)" \
      >"$root/etc/default/keyboard"
  fi
  for ti in /usr/share/terminfo/l/linux /lib/terminfo/l/linux; do
    if [ -f "$ti" ]; then cp "$ti" "$root/usr/share/terminfo/l/linux"; break; fi
  done
  printf 'root:x:0:0::/:/bin/sh\nu:x:1000:1000::/tmp:/bin/sh\n' >"$root/etc/passwd"
  printf 'root:x:0:\nu:x:1000:\n' >"$root/etc/group"
  # busybox has no kbd_mode; this tells the keyboard mode of a console.
  cat >"$DIR/kbq.c" <<'EOF'
#include <fcntl.h>
#include <linux/kd.h>
#include <stdio.h>
#include <sys/ioctl.h>
int main(int argc, char **argv) {
  int fd = open(argc > 1 ? argv[1] : "/dev/tty1", O_RDONLY | O_NOCTTY);
  int m = -1, d = -1;
  if (fd < 0) { perror("open"); return 1; }
  if (ioctl(fd, KDGKBMODE, &m)) perror("KDGKBMODE");
  if (ioctl(fd, KDGETMODE, &d)) perror("KDGETMODE");
  const char *n = m == K_RAW ? "RAW" : m == K_XLATE ? "XLATE"
                : m == K_MEDIUMRAW ? "MEDIUMRAW" : m == K_UNICODE ? "UNICODE"
                : m == K_OFF ? "OFF" : "?";
  printf("kbmode=%s(%d) display=%s\n", n, m, d == KD_TEXT ? "TEXT" : "GRAPHICS");
  return 0;
}
EOF
  gcc -static -O2 -o "$root/bin/kbq" "$DIR/kbq.c"
  cat >"$root/init" <<'EOF'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs -o ro none /ro
export TERM=linux HOME=/work PATH=/bin
cd /work
setsid sh -c 'exec sh </dev/ttyS0 >/dev/ttyS0 2>&1' &
setsid sh -c 'exec sh </dev/tty1 >/dev/tty1 2>&1' &
while true; do sleep 3600; done
EOF
  chmod +x "$root/init"
  (cd "$root" && find . | cpio -o -H newc 2>/dev/null | gzip -1) >"$DIR/initrd.gz"
}

start() {
  [ -x "$BIN" ] || { echo "no $BIN: run make first" >&2; exit 1; }
  [ -n "$KERNEL" ] || { echo "no /boot/vmlinuz-*: install linux-image-amd64" >&2; exit 1; }
  mkdir -p "$DIR"
  build_initramfs
  rm -f "$DIR/ser.in" "$DIR/ser.out" "$DIR/mon"
  mkfifo "$DIR/ser.in" "$DIR/ser.out"
  : >"$DIR/serial.log"
  cat "$DIR/ser.out" >>"$DIR/serial.log" &
  echo $! >"$DIR/cat.pid"
  # Holds the serial input open so that QEMU never reads an end of file.
  sleep 1000000 >"$DIR/ser.in" &
  echo $! >"$DIR/hold.pid"
  qemu-system-x86_64 -kernel "$KERNEL" -initrd "$DIR/initrd.gz" \
    -append "console=tty1 quiet loglevel=3" -m 512 -display none -no-reboot \
    -monitor "unix:$DIR/mon,server,nowait" \
    -chardev "pipe,id=s0,path=$DIR/ser" -serial chardev:s0 \
    >"$DIR/qemu.log" 2>&1 &
  echo $! >"$DIR/qemu.pid"
  # Booting without KVM takes a while; the serial shell answers when it is up.
  i=0
  while [ $i -lt 180 ]; do
    if ser 'echo up' 2 | grep -q '^up'; then echo "booted; files in $DIR"; return 0; fi
    i=$((i + 3))
  done
  echo "guest did not answer within 180 s; see $DIR/qemu.log" >&2
  exit 1
}

monitor() {
  for c in "$@"; do printf '%s\n' "$c"; sleep 0.3; done |
    socat - "UNIX-CONNECT:$DIR/mon" >/dev/null
}

type_keys() {
  python3 - "$DIR/mon" "${KEYDELAY:-0.25}" "$@" <<'EOF'
import socket, sys, time
names = {' ': 'spc', '\n': 'ret', '.': 'dot', '/': 'slash', '-': 'minus',
         '=': 'equal', ';': 'semicolon', ',': 'comma', "'": 'apostrophe',
         '\\': 'backslash', '[': 'bracket_left', ']': 'bracket_right',
         '`': 'grave_accent'}
shifted = dict(zip('!@#$%^&*()_+:"<>?|{}~', '1234567890-=;\',./\\[]`'))
def keys(arg):
    if arg.startswith('@'):
        yield arg[1:]
        return
    for ch in arg:
        if ch in shifted:
            base = shifted[ch]
            yield 'shift-' + names.get(base, base)
        elif ch.isupper():
            yield 'shift-' + ch.lower()
        else:
            yield names.get(ch, ch)
sock = socket.socket(socket.AF_UNIX)
sock.connect(sys.argv[1])
sock.settimeout(0.2)
def drain():
    try:
        while sock.recv(4096):
            pass
    except OSError:
        pass
drain()
for arg in sys.argv[3:]:
    for key in keys(arg):
        sock.sendall(('sendkey %s\n' % key).encode())
        time.sleep(float(sys.argv[2]))
        drain()
EOF
}

shot() {
  rm -f "$DIR/$1.ppm"
  monitor "screendump $DIR/$1.ppm"
  i=0
  while [ ! -s "$DIR/$1.ppm" ] && [ $i -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
  sleep 0.5
  # python3's zlib writes the PNG, so that no image tool is needed.
  python3 - "$DIR/$1.ppm" "$DIR/$1.png" <<'EOF' && echo "$DIR/$1.png"
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    if data[at:at + 1] == b'#':
        at = data.index(b'\n', at)
        continue
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
width, height = int(fields[1]), int(fields[2])
if fields[0] != b'P6' or fields[3] != b'255':
    sys.exit('screendump: not an 8-bit P6 picture')
row = width * 3
pixels = data[at + 1:at + 1 + row * height]
raw = b''.join(b'\0' + pixels[y * row:(y + 1) * row] for y in range(height))
def chunk(kind, body):
    return (struct.pack('>I', len(body)) + kind + body +
            struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
open(sys.argv[2], 'wb').write(
    b'\x89PNG\r\n\x1a\n' +
    chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
    chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))
EOF
}

ser() {
  # The quotes keep the markers out of the shell's echo of the command line,
  # which the serial terminal may also wrap.
  marker=$$$(date +%N)
  before=$(wc -c <"$DIR/serial.log")
  printf 'echo S""T%s; %s; echo E""N%s\n' "$marker" "$1" "$marker" >"$DIR/ser.in"
  i=0
  while [ $i -lt "${2:-60}" ]; do
    tail -c +$((before + 1)) "$DIR/serial.log" | tr -d '\r' | grep -q "^EN$marker\$" && break
    sleep 1
    i=$((i + 1))
  done
  tail -c +$((before + 1)) "$DIR/serial.log" | tr -d '\r' |
    awk -v s="ST$marker" -v e="EN$marker" '$0 == e { exit } on { print } $0 == s { on = 1 }'
}

stop() {
  for p in qemu hold cat; do
    if [ -f "$DIR/$p.pid" ]; then
      kill "$(cat "$DIR/$p.pid")" 2>/dev/null || true
      rm -f "$DIR/$p.pid"
    fi
  done
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case $cmd in
start) start ;;
type) type_keys "$@" ;;
shot) shot "$1" ;;
ser) ser "$@" ;;
stop) stop ;;
*)
  sed -n '2,/^set -eu/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit 2
  ;;
esac
