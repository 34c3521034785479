#!/usr/bin/env python3
"""The example doors on the real binary. The tour: its box and light-bar
menu drawn alike on the sysop's screen (tmux) and the caller's terminal
(the bytes on a pty, rendered here), the bar moved with the caller's ANSI
cursor keys, the fields filled in by the caller, the display file drawn on
both screens. And the README's door."""
# ctest: box_and_bar line_field masked_field display_file display_drive_c plain_caller hello_door
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, wait_for  # noqa: E402

UP, DOWN = b"\x1b[A", b"\x1b[B"
TEXT_ROWS = 23  # the rows both screens share; the status rows are the sysop's


class Terminal:
    """The caller's ANSI terminal, as far as a door drives it: cursor moves,
    clears, CR, LF and BS. Colours are passed over; glyphs are CP437."""

    def __init__(self):
        self.cells = [[" "] * 80 for _ in range(25)]
        self.row = self.col = 0
        self.saved = (0, 0)

    def feed(self, data):
        i = 0
        while i < len(data):
            byte = data[i]
            if byte == 0x1B and data[i + 1:i + 2] == b"[":
                end = i + 2
                while end < len(data) and not 0x40 <= data[end] <= 0x7E:
                    end += 1
                if end == len(data):
                    return  # the rest of the sequence is still on its way
                self.control(data[i + 2:end].decode("latin-1"), chr(data[end]))
                i = end + 1
                continue
            self.byte(byte)
            i += 1

    def byte(self, byte):
        if byte == 0x0D:
            self.col = 0
        elif byte == 0x0A:
            self.line_feed()
        elif byte == 0x08:
            self.col = max(self.col - 1, 0)
        elif byte == 0x0C:
            self.clear()
        elif byte >= 0x20:
            if self.col == 80:
                self.col = 0
                self.line_feed()
            self.cells[self.row][self.col] = bytes([byte]).decode("cp437")
            self.col += 1

    def line_feed(self):
        if self.row == 24:
            self.cells = self.cells[1:] + [[" "] * 80]
        else:
            self.row += 1

    def clear(self):
        self.cells = [[" "] * 80 for _ in range(25)]
        self.row = self.col = 0

    def control(self, parameters, final):
        numbers = [int(p) if p.isdigit() else 0 for p in parameters.split(";")]
        n = max(numbers[0], 1)
        if final in "Hf":
            row, col = (numbers + [0, 0])[:2]
            self.row, self.col = min(max(row, 1), 25) - 1, min(max(col, 1), 80) - 1
        elif final == "A":
            self.row = max(self.row - n, 0)
        elif final == "B":
            self.row = min(self.row + n, 24)
        elif final == "C":
            self.col = min(self.col + n, 79)
        elif final == "D":
            self.col = max(self.col - n, 0)
        elif final == "J" and numbers[0] == 2:
            self.clear()  # as ANSI.SYS: the cursor goes home too
        elif final == "K":
            self.cells[self.row][self.col:] = [" "] * (80 - self.col)
        elif final == "s":
            self.saved = (self.row, self.col)
        elif final == "u":
            self.row, self.col = self.saved

    def rows(self):
        return ["".join(cells).rstrip() for cells in self.cells]


def seen_by_caller(caller):
    terminal = Terminal()
    with caller.lock:
        terminal.feed(bytes(caller.data))
    return terminal


def local_cursor(session):
    y, x = session.tmux("display-message", "-p", "-t", "door", "#{cursor_y} #{cursor_x}").split()
    return int(y), int(x)


def screens_alike(session, caller, what):
    """Waits until the text rows and the cursor are the same on both
    screens; a failure shows both."""
    def alike():
        terminal = seen_by_caller(caller)
        local = [row.rstrip() for row in session.pane().split("\n")]
        return (terminal.rows()[:TEXT_ROWS] == local[:TEXT_ROWS]
                and (terminal.row, terminal.col) == local_cursor(session))
    try:
        wait_for(alike, what)
    except e2e.Failure:
        terminal = seen_by_caller(caller)
        print("---- the caller's terminal (cursor %d,%d) ----" % (terminal.row, terminal.col))
        print("\n".join(terminal.rows()[:TEXT_ROWS]))
        print("---- the local cursor %d,%d ----" % local_cursor(session))
        raise


def marked_row(session):
    """The row of the light bar's ">" marker on the sysop's screen."""
    rows = session.pane().split("\n")
    return next((i for i, row in enumerate(rows) if "> " in row and " <" in row), None)


def built_tour():
    return os.path.join(os.path.dirname(e2e.MORVAN), "examples", "tour_door")


def tour(session, program=None):
    """The tour with its line on a pty, at its menu on both screens."""
    e2e.MORVAN = program or built_tour()
    check(os.access(e2e.MORVAN, os.X_OK), "no tour door at " + e2e.MORVAN)
    caller = e2e.door_on_pty(session)
    wait_for(lambda: session.shows("[ Tour ]") and caller.saw("[ Tour ]"), "the menu")
    screens_alike(session, caller, "the box and the menu alike on both screens")
    return caller


def back_to_menu(session, caller):
    caller.send(b" ")
    wait_for(lambda: not session.shows("Press any key") and marked_row(session) is not None,
             "the menu again")


def leave(session, caller):
    caller.send(b"Q")
    wait_for(lambda: caller.saw("Goodbye, John Doe."), "the goodbye")
    e2e.ended_cleanly(session)


def box_and_bar(session):
    """The box and the bar on both screens; the caller's cursor keys and
    the keypad digits move the bar, and only its markers are rewritten."""
    caller = tour(session)
    pane = session.pane()
    check("╔" + "═" * 59 + "╗" in pane and "█" * 61 in pane, "no shadowed double box")
    first = wait_for(lambda: marked_row(session), "the marker on the first entry")
    check("Phone number" in session.pane().split("\n")[first], "the first entry is not marked")
    steps = ((DOWN, 1), (DOWN, 2), (DOWN, 3), (DOWN, 0), (UP, 3), (b"8", 2), (b"2", 3))
    for keys, step in steps:
        sent = len(caller.data)
        caller.send(keys)
        wait_for(lambda: marked_row(session) == first + step, "the marker %d below" % step)
        screens_alike(session, caller, "the marker moved on both screens")
        moved = bytes(caller.data[sent:])
        check(not any(entry in moved for entry in (b"Phone", b"Name", b"Art", b"uit")),
              "the entries were drawn again: %r" % moved)
    leave(session, caller)


def line_field(session):
    """Down and Enter open the line field; what the caller types comes back
    in capitals on both screens, ESC empties it."""
    caller = tour(session)
    caller.send(DOWN)
    caller.send(b"\r")
    wait_for(lambda: session.shows("Your handle:"), "the line field")
    caller.send(b"xyz")
    wait_for(lambda: session.shows("XYZ"), "XYZ in the field")
    caller.send(b"\x1b")  # alone: ESC and a letter at once are a sequence
    wait_for(lambda: not session.shows("XYZ"), "the field emptied")
    caller.send(b"jo")
    wait_for(lambda: session.shows("JO") and not session.shows("XYZ"), "JO in the field")
    caller.send(b"e\r")
    wait_for(lambda: session.shows("Hello, JOE"), "the answer")
    screens_alike(session, caller, "the field and the answer alike on both screens")
    back_to_menu(session, caller)
    leave(session, caller)


def masked_field(session):
    """P opens the masked field: the caller's digits fill it around its
    fixed characters, a letter is refused, and so is Enter until it is full."""
    caller = tour(session)
    caller.send(b"P")
    wait_for(lambda: session.shows("Your phone number: (   )    -"), "the masked field")
    caller.send(b"555x12\r")
    wait_for(lambda: session.shows("(555) 12 -"), "the first digits in place")
    caller.send(b"\x1b[D9")  # Left, then over the 2
    wait_for(lambda: session.shows("(555) 19 -"), "the digit typed over")
    caller.send(b"34567\r")
    wait_for(lambda: session.shows("You typed (555) 193-4567"), "the answer")
    screens_alike(session, caller, "the field and the answer alike on both screens")
    back_to_menu(session, caller)
    leave(session, caller)


def display_file(session):
    """A opens the art that stands beside the program: TOUR.ANS drawn alike
    on both screens, in its colours."""
    caller = tour(session)
    caller.send(b"A")
    wait_for(lambda: session.shows("A display file, shown with ShowGraphicsFile.")
             and session.shows("Press any key for the menu."), "the art")
    pane = session.pane()
    check("▄" * 44 in pane and "█   █   ███   ████" in pane, "the art's glyphs are not there")
    row = next(i for i, text in enumerate(pane.split("\n")) if "█   █   ███" in text)
    red_m = session.pane(escapes=True).split("\n")[row]
    check("\x1b[91m" in red_m or "38;5;9" in red_m, "the M is not bright red: %r" % red_m)
    screens_alike(session, caller, "the art alike on both screens")
    back_to_menu(session, caller)
    leave(session, caller)


def display_drive_c(session):
    """A tour with no art beside it finds TOUR.ANS on drive C:, whatever
    the case of its name."""
    program = session.path("doors/tour_door")
    os.makedirs(os.path.dirname(program))
    shutil.copy(built_tour(), program)
    session.write("drive_c/Tour.Ans", "\x1b[1;32mThe art of drive C:\r\n")
    caller = tour(session, program)
    caller.send(b"A")
    wait_for(lambda: session.shows("The art of drive C:") and caller.saw("The art of drive C:"),
             "the art of drive C: on both screens")
    screens_alike(session, caller, "the art alike on both screens")
    back_to_menu(session, caller)
    leave(session, caller)


def plain_caller(session):
    """A caller without ANSI gets TOUR.ASC and no menu: its cursor cannot
    go up or left."""
    session.write("node1/door.sys", e2e.door_sys(graphics="NG"))
    e2e.MORVAN = built_tour()
    caller = e2e.door_on_pty(session)
    wait_for(lambda: session.shows("needs an ANSI or AVATAR terminal")
             and caller.saw("needs an ANSI or AVATAR terminal"), "the plain tour")
    check("#   #   ###   ####" in caller.text(), "the caller did not get TOUR.ASC")
    check("\x1b" not in caller.text() and "\xdb" not in caller.text(),
          "the plain caller got ANSI or the ANSI art")
    screens_alike(session, caller, "the ASCII art alike on both screens")
    caller.send(b"x")
    wait_for(lambda: caller.saw("Goodbye, John Doe."), "the goodbye")
    e2e.ended_cleanly(session)


def hello_door(session):
    """The README's ten-line door: its greeting on both screens, and any
    key from the caller ends it with status 0."""
    e2e.MORVAN = os.path.join(os.path.dirname(e2e.MORVAN), "examples", "hello_door")
    caller = e2e.door_on_pty(session)
    wait_for(lambda: session.shows("Hello, John Doe! Press any key.")
             and caller.saw("Hello, John Doe! Press any key."), "the greeting on both screens")
    check(session.read("status") is None, "the door ended before a key")
    caller.send(b"x")
    e2e.ended_cleanly(session)


if __name__ == "__main__":
    e2e.main(globals())
