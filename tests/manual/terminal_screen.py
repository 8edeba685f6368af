#!/usr/bin/python3
"""The screen a real terminal shows, rebuilt from what `script` logged of
the program's output, for terminal_layouts.sh to wait on.

The terminals under test (xfce4-terminal, kitty) have no way to hand their
screen to a script, and tmux between them and the program would decode and
re-encode every key, kitty's own protocol included: `script` passes the
bytes through untouched and logs them, and pyte replays them here.

    terminal_screen.py OUT_LOG ROWS COLS BOX_FILE STATUS_FILE COMMAND...
      text TEXT SECONDS      until the screen shows TEXT (status 1 on time-out,
                             3 if the program ended first)
      after SLOT SECONDS     until the checkerboard marks a slot past SLOT or
                             the program has ended; prints the slot or "end"
                             (status 1 on time-out, printing the slot then)
      quiet MS SECONDS       until the log has not grown for MS milliseconds
      show                   print the screen

Every wait polls the log as it grows and is bounded by its SECONDS.
"""
import os
import re
import sys
import time

import pyte

POLL = 0.02


class TolerantScreen(pyte.Screen):
    """pyte's screen, ignoring the private (CSI ?) forms of controls that
    it knows only in their plain form (xterm's CSI ? r restores modes; to
    pyte it would be a call it cannot take): none of them draws. And REP
    (CSI n b), which the program draws the box's rules and the slots with
    and pyte does not know."""

    last = " "

    def draw(self, data):
        if data:
            self.last = data[-1]
        super().draw(data)

    def repeat_last(self, count=1, **_):
        self.draw(self.last * max(count, 1))


class RepeatingStream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, b="repeat_last")
    events = pyte.ByteStream.events | {"repeat_last"}


def _tolerant(name):
    plain = getattr(pyte.Screen, name)

    def call(self, *params, private=False):
        if private:
            try:
                return plain(self, *params, private=True)
            except TypeError:
                return None
        return plain(self, *params)
    return call


for _name in set(pyte.Stream.csi.values()):
    setattr(TolerantScreen, _name, _tolerant(_name))


class Screen:
    def __init__(self, log, rows, cols, box_file):
        self.log = log
        self.screen = TolerantScreen(cols, rows)
        self.stream = RepeatingStream(self.screen)
        self.offset = 0
        self.last_growth = time.monotonic()
        self.slots = read_slots(box_file)

    def update(self):
        try:
            with open(self.log, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        if data:
            self.offset += len(data)
            self.last_growth = time.monotonic()
            self.stream.feed(data)

    def lines(self):
        return self.screen.display

    def marked_slot(self):
        """The last slot that shows the checkerboard, or 0.

        The last: a key with no label of its own (the 102nd) leaves the
        checkerboard in its slot, and the slots after the one waiting still
        show the default keys. Positions are taken relative to the box's
        corner, wherever the program placed it on a screen of this size."""
        lines = self.lines()
        corner = None
        for r, line in enumerate(lines):
            c = line.find("╔")
            if c >= 0:
                corner = (r, c)
                break
        if corner is None:
            return 0
        box_row, box_col = self.slots["corner"]
        for n in (5, 4, 3, 2, 1):
            row, col = self.slots[n]
            r = corner[0] + row - box_row
            c = corner[1] + col - box_col
            if 0 <= r < len(lines) and lines[r][c:c + 5] == "▒▒▒▒▒":
                return n
        return 0


def read_slots(box_file):
    """Rows and columns of the box's corner and of the five label cells,
    from the scenario tests' drawing of the remap box."""
    slots = {}
    with open(box_file, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^(\d+)\|(.*)$", line.rstrip("\n"))
            if not m:
                continue
            row, text = int(m.group(1)) - 1, m.group(2)
            if "╔" in text and "corner" not in slots:
                slots["corner"] = (row, text.index("╔"))
            for n in range(1, 6):
                if str(n) * 5 in text:
                    slots[n] = (row, text.index(str(n) * 5))
    if len(slots) != 6:
        sys.exit(f"{box_file}: the box's corner and five slots not found")
    return slots


def ended(status_file):
    return os.path.exists(status_file) and os.path.getsize(status_file) > 0


def main():
    log, rows, cols, box_file, status_file, command = sys.argv[1:7]
    args = sys.argv[7:]
    screen = Screen(log, int(rows), int(cols), box_file)

    if command == "show":
        screen.update()
        print("\n".join(line.rstrip() for line in screen.lines()))
        return 0

    give_up = time.monotonic() + float(args[-1])
    while True:
        screen.update()
        now = time.monotonic()
        if command == "text":
            if any(args[0] in line for line in screen.lines()):
                return 0
            if ended(status_file):
                screen.update()
                if any(args[0] in line for line in screen.lines()):
                    return 0
                return 3
        elif command == "after":
            if ended(status_file):
                print("end")
                return 0
            slot = screen.marked_slot()
            if slot > int(args[0]):
                print(slot)
                return 0
        elif command == "quiet":
            if now - screen.last_growth >= int(args[0]) / 1000:
                return 0
        else:
            sys.exit(f"unknown command: {command}")
        if now > give_up:
            if command == "after":
                print(screen.marked_slot())
            return 1
        time.sleep(POLL)


if __name__ == "__main__":
    sys.exit(main())
