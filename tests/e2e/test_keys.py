"""Keys as real terminals send them: Alt, flow-control characters, both
cursor-key modes, split characters, keys the PC keyboard did not have; the
cursor on terminals that cannot hide it; the start-up output."""

import fcntl
import os
import re
import shlex
import struct
import shutil
import subprocess
import tempfile
import termios
import time
import unittest

from harness import Quaywise, need

TIMETABLE = (b"Dep.  From             Arr.  To               mins  mins\r\n"
             b"d1403:05 Soon train        03:20 Platform 1     \r\n"
             b"d1605:00 Later train       05:30 Platform 2     \r\n")


def menu(*entries):
    """A menu file whose entries are (description, key bytes), all naming line.dat."""
    lines = [b"Key Test Railway", b"Description                 Datafile    Key"]
    for description, key in entries:
        lines.append(description.encode().ljust(28) + b"line.dat".ljust(12) + key)
    return b"".join(line + b"\r\n" for line in lines)


def files(*entries):
    return {"menu.dat": menu(*entries), "line.dat": TIMETABLE}


SELECT = "Select a Train Schedule to View"


def menu_shown(s):
    return s.text(17, 5, len(SELECT)) == SELECT and s.text(4, 15, 3) != "   "


def opened(s):
    """The description of the timetable shown, else None."""
    for r in range(2, 18):
        line = s.text(r).rstrip()
        if line.startswith("File:line.dat"):
            return line.split(" - ", 1)[1] if " - " in line else ""
    return None


def bar_row(s):
    rows = [r for r in range(4, 16) if s.attr(r, 16) == 0x70]
    return rows[0] if len(rows) == 1 else None


class Run(unittest.TestCase):
    def start(self, **kw):
        q = Quaywise(**kw)
        self.addCleanup(q.close)
        q.wait_for(menu_shown, what="the menu")
        return q

    def raw(self, q, data):
        """Sends bytes to the program in one piece, as a terminal sends a key."""
        q.tmux("send-keys", "-t", "q", "-H", *(f"{b:02x}" for b in data))

    def open_with(self, q, data, description):
        self.raw(q, data)
        s = q.wait_for(lambda s: opened(s) is not None, what=f"a timetable after {data!r}")
        self.assertEqual(opened(s), description, data)
        q.send("Enter")
        q.wait_for(menu_shown, what="the menu again")

    def taken(self, q, timeout=5.0):
        """Waits until the program has read everything sent to it."""
        fd = os.open(q.pane("#{pane_tty}"), os.O_RDWR | os.O_NOCTTY)
        try:
            deadline = time.monotonic() + timeout
            while struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0] != 0:
                self.assertLess(time.monotonic(), deadline, "the program does not read its input")
                time.sleep(0.001)
        finally:
            os.close(fd)

    def paste(self, q, data):
        """Sends bytes too many for a command line, as a terminal pastes them."""
        with tempfile.NamedTemporaryFile(dir=q.dir, delete=False) as f:
            f.write(data)
        q.tmux("load-buffer", "-b", "big", f.name)
        q.tmux("paste-buffer", "-b", "big", "-t", "q", "-d", "-r")

    def still_on_menu(self, q, before, what):
        """The key changed nothing: a second later the screen is as it was and the program runs."""
        time.sleep(0.5)
        s = q.screen()
        self.assertIsNone(q.exit_status(), what)
        self.assertEqual(s.dump(), before.dump(), what)
        self.assertEqual(bar_row(s), bar_row(before), what)


class AltLetters(Run):
    def test_alt_letter_is_its_pc_scan_code_and_never_esc(self):
        # Alt+N is scan code 49, the code of '1'; Alt+B 48, the code of '0'.
        q = self.start(files=files(("First line", b"1"), ("Zero line", b"0"), ("Harbour", b"H")))
        for data, description in ((b"\x1bn", "First line"), (b"\x1bN", "First line"), (b"\x1bb", "Zero line")):
            with self.subTest(data=data):
                self.open_with(q, data, description)
        # Alt+X (45), Alt+Q (16), Alt+M (50) choose nothing: a beep, and the program goes on.
        before = q.screen()
        for data in (b"\x1bx", b"\x1bq", b"\x1bm", b"\x1bh", b"\x1b]", b"\x1b1"):
            self.raw(q, data)
            self.still_on_menu(q, before, data)
        # A lone Esc still ends the program.
        self.raw(q, b"\x1b")
        self.assertEqual(q.wait_exit(timeout=3), 0)

    def test_alt_letter_on_a_timetable_goes_back_to_the_menu(self):
        q = self.start(files=files(("Harbour", b"H")))
        for data in (b"\x1br", b"\x1bx", b"\x1b\x1b[A"):
            with self.subTest(data=data):
                q.type("h")
                q.wait_for(lambda s: opened(s) == "Harbour", what="the timetable")
                self.raw(q, data)
                q.wait_for(menu_shown, what=f"the menu after {data!r}")
                self.assertIsNone(q.exit_status())
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)


class FlowControlKeys(Run):
    def test_ctrl_s_and_ctrl_q_reach_the_program_and_the_modes_come_back(self):
        # Entries keyed with the characters 19 and 17 are opened by Ctrl-S and Ctrl-Q.
        q = self.start(files=files(("Harbour", b"H"), ("Stop key", b"\x13"), ("Quit key", b"\x11")),
                       record_modes=True)
        self.assertIn("-ixon", self.stty_words(q))
        self.open_with(q, b"\x13", "Stop key")
        # The display is not frozen: the clock goes on after Ctrl-S.
        q.set_time("2026-12-21 14:35:07")
        q.wait_text(0, 53, "2:35:07 PM")
        self.open_with(q, b"\x11", "Quit key")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        self.assertEqual(q.wait_file("modes-after"), q.wait_file("modes-before"))

    def test_after_a_suspend_ctrl_s_is_still_a_key(self):
        q = self.start(files=files(("Harbour", b"H"), ("Stop key", b"\x13")), job_control=True)
        pid = q.program_pid()
        q.send("C-z")
        deadline = time.monotonic() + 10
        while open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] != "T":
            self.assertLess(time.monotonic(), deadline, "the program did not stop")
            time.sleep(0.05)
        # The shell has its flow control back while the program is stopped.
        self.assertIn("ixon", self.stty_words(q))
        q.continue_job()
        q.wait_for(menu_shown, what="the menu, repainted")
        self.assertIn("-ixon", self.stty_words(q))
        self.open_with(q, b"\x13", "Stop key")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)

    def stty_words(self, q):
        return subprocess.run(["stty", "-a", "-F", q.pane("#{pane_tty}")], check=True,
                              stdout=subprocess.PIPE, text=True).stdout.split()


# Home is scan code 71 ('G'), End 79 ('O'), Left 75 ('K'), Right 77 ('M'),
# PgUp 73 ('I'), PgDn 81 ('Q'), Delete 83 ('S'), F1 59 (';'): on the menu an
# extended key chooses the entry with the key of its code.
CURSOR_MENU = files(("Home", b"G"), ("End", b"O"), ("Left", b"K"), ("Right", b"M"), ("Page up", b"I"),
                    ("Page down", b"Q"), ("Delete", b"S"), ("F one", b";"), ("E acute", b"\x82"),
                    ("Euro", b"E"))

CURSOR_KEYS = [
    (b"\x1b[H", "Home"), (b"\x1bOH", "Home"), (b"\x1b[1~", "Home"), (b"\x1b[7~", "Home"),
    (b"\x1b[F", "End"), (b"\x1bOF", "End"), (b"\x1b[4~", "End"), (b"\x1b[8~", "End"),
    (b"\x1b[D", "Left"), (b"\x1bOD", "Left"), (b"\x1b[C", "Right"), (b"\x1bOC", "Right"),
    (b"\x1b[5~", "Page up"), (b"\x1b[6~", "Page down"), (b"\x1b[3~", "Delete"),
    (b"\x1bOP", "F one"), (b"\x1b[11~", "F one"), (b"\x1b[[A", "F one"),
]


class CursorKeys(Run):
    def test_up_and_down_in_either_cursor_mode_move_the_bar(self):
        q = self.start(files=files(("One", b"A"), ("Two", b"B"), ("Three", b"C")))
        for down, up in ((b"\x1b[B", b"\x1b[A"), (b"\x1bOB", b"\x1bOA")):
            with self.subTest(down=down):
                self.raw(q, down)
                q.wait_for(lambda s: bar_row(s) == 5, what=f"the bar on the second entry after {down!r}")
                self.raw(q, down)
                q.wait_for(lambda s: bar_row(s) == 6, what="the bar on the third entry")
                self.raw(q, up)
                self.raw(q, up)
                q.wait_for(lambda s: bar_row(s) == 4, what=f"the bar back on the first entry after {up!r}")
        self.assertIsNone(q.exit_status())

    def test_every_form_of_the_other_keys_is_the_same_key(self):
        q = self.start(files=CURSOR_MENU)
        for data, description in CURSOR_KEYS:
            with self.subTest(data=data):
                self.open_with(q, data, description)

    def test_a_character_split_over_two_reads_is_one_key(self):
        q = self.start(files=CURSOR_MENU)
        for parts in ((b"\xc3", b"\xa9"), (b"\xc3\xa9",)):
            with self.subTest(parts=parts):
                for part in parts:
                    self.raw(q, part)
                    time.sleep(0.3)
                s = q.wait_for(lambda s: opened(s) is not None, what="the timetable of the e acute")
                self.assertEqual(opened(s), "E acute")
                q.send("Enter")
                q.wait_for(menu_shown, what="the menu again")


class OtherKeys(Run):
    # Keys the scan-code table of the PC did not list, or not with these modifiers.
    OTHER = [b"\x1b[Z", b"\x1b[1;2A", b"\x1b[1;2B", b"\x1b[1;5D", b"\x1b[1;5C", b"\x1b[1;5H", b"\x1b[1;2F",
             b"\x1b[E", b"\x1bOE", b"\x00", b"\x1b[1;6A", b"\x1b[1;9A", b"\x1b[15;5~", b"\xe2\x82\xac",
             b"\x1b[I"]

    def test_no_key_is_swallowed_on_a_timetable(self):
        q = self.start(files=files(("Harbour", b"H")))
        for data in self.OTHER:
            with self.subTest(data=data):
                q.type("h")
                q.wait_for(lambda s: opened(s) == "Harbour", what="the timetable")
                self.raw(q, data)
                q.wait_for(menu_shown, what=f"the menu after {data!r}")
                self.assertIsNone(q.exit_status())

    def test_keys_with_pc_codes_choose_on_the_menu_and_the_others_only_beep(self):
        # Ctrl-Left is scan code 115 ('s', made 'S'), Ctrl-Right 116 ('t'),
        # the keypad's centre 76 ('L'), Shift-F1 84 ('T').
        q = self.start(files=files(("One", b"1"), ("Ess", b"S"), ("Ell", b"L"), ("Tee", b"T")))
        for data, description in ((b"\x1b[1;5D", "Ess"), (b"\x1b[E", "Ell"), (b"\x1b[1;2P", "Tee")):
            with self.subTest(data=data):
                self.open_with(q, data, description)
        # Shift-Up is not Up, and an unknown sequence is one key, never its
        # letters and digits one by one.
        before = q.screen()
        for data in (b"\x1b[1;2A", b"\x1b[1;2B", b"\x1b[Z", b"\x00", b"\x1b[1;9A", b"\x1b[15;5~", b"\x1b[1;6S"):
            self.raw(q, data)
            self.still_on_menu(q, before, data)

    def test_mouse_reports_and_bracketed_paste_stay_off(self):
        q = self.start(files=files(("Harbour", b"H")), record=True)
        self.assertEqual(q.pane("#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}"), "000")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        out = q.wait_output()
        for mode in (b"1000", b"1002", b"1003", b"1006", b"2004"):
            self.assertNotIn(b"\x1b[?" + mode + b"h", out)


# The glyphs of code page 437's bytes 1 to 31 and 127, as a terminal sends them typed.
CONTROL_GLYPHS = ("\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
                  "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"
                  "\u2302")


class GlyphKeys(Run):
    def test_glyphs_of_control_codes_and_overlong_forms_are_no_control_codes(self):
        q = self.start(files=files(("Harbour", b"H"), ("E acute", b"\x82")))
        before = q.screen()
        # The arrow of 27 was Esc; the overlong forms of Esc and of e acute were those keys.
        for data in ("\u2190".encode(), "\u266a".encode(), b"\xc0\x9b", b"\xe0\x80\x9b", b"\xf0\x80\x80\x9b",
                     b"\xe0\x83\xa9"):
            self.raw(q, data)
            self.still_on_menu(q, before, data)
        # All of them in one write, then a key that chooses.
        self.raw(q, CONTROL_GLYPHS.encode() + b"h")
        s = q.wait_for(lambda s: opened(s) is not None, what="the timetable after the glyphs")
        self.assertEqual(opened(s), "Harbour")
        self.assertIsNone(q.exit_status())


class TypedAhead(Run):
    MENU = files(("Harbour", b"H"), ("Valley", b"V"), ("Wharf", b"W"))

    def test_every_key_in_one_write_is_acted_on_across_screens(self):
        # (keys typed first and shown, then the keys in one write)
        cases = [(b"h", b"xw"), (b"", b"vhw"), (b"h", b"\x1b[A\x1b[Bxw"), (b"v", b"\rw")]
        for first, data in cases:
            with self.subTest(first=first, data=data):
                q = self.start(files=self.MENU)
                if first:
                    self.raw(q, first)
                    q.wait_for(lambda s: opened(s) is not None, what="the first timetable")
                self.raw(q, data)
                q.wait_for(lambda s: opened(s) == "Wharf", what=f"the last timetable after {data!r}")

    def test_a_key_after_a_lone_lead_byte_is_acted_on(self):
        q = self.start(files=self.MENU)
        self.raw(q, b"h")
        q.wait_for(lambda s: opened(s) == "Harbour", what="the timetable")
        self.raw(q, b"\xc3")
        self.taken(q)
        self.raw(q, b"w")
        q.wait_for(lambda s: opened(s) == "Wharf", what="the timetable of the key after the lone byte")

    def test_a_key_typed_before_start_up_is_acted_on(self):
        folder = tempfile.mkdtemp(prefix="quaywise-late-")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        wrapper = os.path.join(folder, "late")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nLD_PRELOAD= sleep 1\nexec ./app/quaywise "$@"\n')
        os.chmod(wrapper, 0o755)
        q = Quaywise(files=self.MENU, program=wrapper)
        self.addCleanup(q.close)
        q.type("w")
        s = q.wait_for(lambda s: opened(s) is not None, what="the timetable of the key typed before start-up")
        self.assertEqual(opened(s), "Wharf")


class AltWithSequences(Run):
    def test_esc_before_a_whole_sequence_is_alt_with_its_key(self):
        # Alt+Up (152), Alt+F1 (104) and the others choose nothing: a beep,
        # and the program goes on with the bar where it was.
        q = self.start(files=files(("One", b"A"), ("Two", b"B")))
        before = q.screen()
        for data in (b"\x1b\x1b[A", b"\x1b\x1bOA", b"\x1b\x1b[11~", b"\x1b\x1b[B", b"\x1b\x1bOP", b"\x1b\x1b[1;5B"):
            self.raw(q, data)
            self.still_on_menu(q, before, data)


class SplitAndLongSequences(Run):
    MENU = files(("Harbour", b"H"), ("Five", b"5"), ("Ay", b"A"), ("One", b"1"), ("Semi", b";"))

    def test_a_sequence_split_over_reads_is_one_key(self):
        # Ctrl-Up (141) and Ctrl-F1 choose nothing; Down moves the bar.
        cases = [((b"\x1b[1;", b"5A"), None), ((b"\x1b[", b"1;5P"), None), ((b"\x1b", b"[1;5A"), None),
                 ((b"\x1b", b"[B"), 5), ((b"\x1bO", b"B"), 6)]
        for term in ("tmux-256color", "linux"):
            with self.subTest(term=term):
                q = self.start(files=self.MENU, term=term)
                for parts, row in cases:
                    before = q.screen()
                    for part in parts:
                        self.raw(q, part)
                        self.taken(q)
                        time.sleep(0.003)
                    if row is None:
                        self.still_on_menu(q, before, parts)
                    else:
                        q.wait_for(lambda s: bar_row(s) == row, what=f"the bar on row {row} after {parts!r}")

    def test_a_sequence_without_end_is_one_key_and_its_rest_is_swallowed(self):
        digits = b"1" * (1 << 20)
        for data in (b"\x1b[" + digits + b"A", b"\x1b[" + digits, b"\x1b[" + digits + b";" + digits + b"~"):
            with self.subTest(length=len(data)):
                q = self.start(files=self.MENU)
                before = q.screen()
                self.paste(q, data)
                self.taken(q, timeout=20)
                self.still_on_menu(q, before, len(data))
                self.raw(q, b"h")
                s = q.wait_for(lambda s: opened(s) is not None, what="the timetable of the next key")
                self.assertEqual(opened(s), "Harbour")


class TerminalStrings(Run):
    STRINGS = [b"\x1b]11;rgb:0000/0000/0000\x07", b"\x1b]11;rgb:0000/0000/0000\x1b\\", b"\x1bP1$r0;1m\x1b\\",
               b"\x1bP>|tmux 3.3a\x1b\\", b"\x1b_Ga=1;OK\x1b\\", b"\x1b^private\x1b\\", b"\x1bXstring\x1b\\",
               b"\x1b]52;c;" + b"QUFB" * 4000 + b"\x07"]

    def test_strings_the_terminal_sends_are_no_keys(self):
        q = self.start(files=files(("Harbour", b"H"), ("One", b"1"), ("Are", b"R"), ("Ay", b"A"), ("Queue", b"Q")))
        before = q.screen()
        for data in self.STRINGS:
            if len(data) < 1000:
                self.raw(q, data)
            else:
                self.paste(q, data)
            self.still_on_menu(q, before, data[:20])
        self.open_with(q, b"h", "Harbour")


class StalledStrings(Run):
    """Bytes of a sequence or string with pauses between them, as a slow line delivers them."""
    MENU = files(("Airport", b"A"), ("Oak lane", b"O"), ("Harbour", b"H"))

    def slowly(self, q, *parts):
        """Sends each of (bytes, seconds) in a write of its own, read by the program before the pause."""
        for data, seconds in parts:
            self.raw(q, data)
            self.taken(q)
            time.sleep(seconds)

    def test_a_stalled_string_or_sequence_is_no_keys(self):
        q = self.start(files=self.MENU)
        q.send("Down")
        before = q.wait_for(lambda s: bar_row(s) == 5, what="the bar on the second entry")
        for parts in (((b"\x1b]2;title-", 0.2), (b"o", 0.2), (b"\x07", 0)),
                      ((b"\x1b]2;title-", 0.2), (b"o\x1b", 0.3), (b"\\", 0)),
                      ((b"\x1bP1$r", 0.3), (b"0m\x1b\\", 0))):
            with self.subTest(parts=parts):
                self.slowly(q, *parts)
                self.still_on_menu(q, before, parts)
        # Esc [, a pause longer than the Esc delay, then A: Up, never Alt+[ and the letter.
        self.slowly(q, (b"\x1b[", 0.03), (b"A", 0))
        s = q.wait_for(lambda s: bar_row(s) == 4, what="the bar back on the first entry")
        self.assertIsNone(opened(s))
        self.raw(q, b"h")
        s = q.wait_for(lambda s: opened(s) is not None, what="the timetable of the key after")
        self.assertEqual(opened(s), "Harbour")

    def test_a_stray_introducer_is_given_up_and_the_keys_after_are_keys(self):
        q = self.start(files=self.MENU)
        self.slowly(q, (b"\x1b]2;stray", 1.5), (b"h", 0))
        s = q.wait_for(lambda s: opened(s) is not None, what="the timetable of the key after the stray string")
        self.assertEqual(opened(s), "Harbour")

    def test_a_lone_esc_is_still_esc_at_once(self):
        # Were the Esc kept waiting, the h after it would make Alt+H.
        q = self.start(files=self.MENU)
        self.slowly(q, (b"\x1b", 0.3), (b"h", 0))
        self.assertEqual(q.wait_exit(timeout=3), 0)


class CursorThatCannotHide(Run):
    def cursor(self, q):
        return q.pane("#{cursor_x},#{cursor_y}")

    def test_the_cursor_waits_on_the_bottom_row(self):
        for term in ("vt100", "xterm-mono"):
            with self.subTest(term=term):
                q = self.start(files=files(("Harbour", b"H")), term=term)
                self.assertEqual(self.cursor(q), "0,24")
                q.set_time("2026-12-21 14:35:03")
                q.wait_text(0, 53, "2:35:03 PM")
                self.assertEqual(self.cursor(q), "0,24")
                q.type("h")
                q.wait_for(lambda s: opened(s) == "Harbour", what="the timetable")
                self.assertEqual(self.cursor(q), "0,24")
                q.send("Enter")
                q.wait_for(menu_shown, what="the menu")
                self.assertEqual(self.cursor(q), "0,24")

    def test_on_a_smaller_terminal_the_last_row_that_fits(self):
        q = self.start(files=files(("Harbour", b"H")), term="vt100", size=(80, 20))
        q.wait_for(lambda s: self.cursor(q) == "0,19", what="the cursor on row 20")
        q.resize(80, 25)
        q.wait_for(lambda s: self.cursor(q) == "0,24", what="the cursor on row 25")

    def test_a_cursor_that_can_hide_is_hidden(self):
        q = self.start(files=files(("Harbour", b"H")))
        self.assertEqual(q.pane("#{cursor_flag}"), "0")


def enter_full_screen(term):
    return subprocess.run(["tput", "-T", term, "smcup"], check=True, stdout=subprocess.PIPE).stdout


def leave_full_screen(term):
    return subprocess.run(["tput", "-T", term, "rmcup"], check=True, stdout=subprocess.PIPE).stdout


class StartUp(Run):
    def test_full_screen_mode_is_entered_once_and_left_once(self):
        term = "tmux-256color"
        q = self.start(files=files(("Harbour", b"H")), term=term, record=True)
        q.type("h")
        q.wait_for(lambda s: opened(s) == "Harbour", what="the timetable")
        q.send("Escape")
        q.wait_for(menu_shown, what="the menu")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        out = q.wait_output()
        enter, leave = enter_full_screen(term), leave_full_screen(term)
        self.assertEqual(out.count(enter), 1, out[:300])
        self.assertEqual(out.count(leave), 1, out[:300])
        self.assertLess(out.index(enter), out.index(b"Time Now"))
        self.assertGreater(out.index(leave), out.rindex(b"Time Now"))

    def test_every_frame_is_one_write(self):
        need(self, shutil.which("strace") is not None, "strace is missing")
        # The program under strace: the first frame, a tick of the clock and
        # a move of the bar each arrive in one write. (A terminal that cannot
        # clear in colour gets a first frame longer than curses' buffer.)
        q = self.start(files=files(("Harbour", b"H"), ("Other", b"O")), term="xterm-256color",
                       program="/usr/bin/strace",
                       args=["-qq", "-e", "trace=write", "-e", "signal=none", "-s", "100000", "-xx",
                             "-o", "writes", "app/quaywise"])
        q.set_time("2026-12-21 14:35:01")
        q.wait_text(0, 53, "2:35:01 PM")
        q.send("Down")
        q.wait_for(lambda s: bar_row(s) == 5, what="the bar on the second entry")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        writes = []
        with open(q.path("writes")) as f:
            for line in f:
                m = re.match(r'write\((\d+), "((?:\\x[0-9a-f]{2})*)"', line)
                if m:
                    writes.append(bytes.fromhex(m.group(2).replace("\\x", "")))
        first = [w for w in writes if b"Time Now" in w]
        self.assertEqual(len(first), 1, first)
        self.assertIn(b"Select a Train Schedule to View", first[0])
        self.assertIn(b"Key Test Railway", first[0])
        self.assertIn(b"2:35:00 PM", first[0])
        moved = [w for w in writes if b"O Other" in w]
        self.assertEqual(len(moved), 2, moved)
        self.assertIn(b"H Harbour", moved[1])

if __name__ == "__main__":
    unittest.main()
