"""Files that are not what they seem, files full of control codes and names
that are not plain text: the program never hangs, never crashes, never
writes a file, and no byte of a file reaches the terminal raw."""

import os
import unittest

from harness import Quaywise, example_files

VERSION = "quaywise version .99b  by the quaywise developers"
MENU_PROMPT = "Select a Train Schedule to View  [Esc] to Exit"
FOOTER = "Press [ENTER] to exit, [R] to redraw, Crsr UP/DOWN Change Time."
NOBODY = 65534

# The glyphs of the bytes 0 to 31 (0 shows as a blank); 127 is a house.
LOW_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
              "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")


def glyphs(data):
    """What the screen shows for bytes of a file: their code-page-437 glyphs."""
    return "".join(LOW_GLYPHS[b] if b < 32 else "\u2302" if b == 127 else bytes([b]).decode("cp437")
                   for b in data)


def crlf(lines):
    return b"".join(line + b"\r\n" for line in lines)


# Menus here have the header words in columns 41 and 53.
MENU_HEADER = b"Description".ljust(40) + b"Datafile".ljust(12) + b"Key"


def entry(description, datafile, key):
    return description.ljust(40) + datafile.ljust(12) + key


def menu(entries, title=b"Hostile Railway"):
    return crlf([title, MENU_HEADER] + [entry(*e) for e in entries])


def train(text1, text2, hour=b"14", time1=b"02:40", time2=b"03:10"):
    """A weekday train line; the texts are padded to their 19 and 16 columns."""
    assert len(text1) <= 19 and len(text2) <= 16
    return b"d" + hour + time1 + text1.ljust(19) + time2 + text2.ljust(16)


HEADING = b"Dep.  Quayside          Arr.  Harbour Point"
PLAIN_TIMETABLE = crlf([HEADING, train(b" All stations", b" Platform 1"),
                        train(b" Fast", b" Platform 2", time1=b"02:50", time2=b"03:20")])

# Everything a file could hold to steer a terminal: every control code but
# the line ends, DEL, escape sequences (clear, cursor moves, colours, reset,
# titles, device control, the alternate screen), their 8-bit forms and every
# byte from 128 to 255. Each stands between the marks "Zq" and "qZ", so a
# byte passed on raw would put the marked sequence into the output whole.
PAYLOADS = (
    [bytes([b]) for b in range(1, 32) if b not in (10, 13)] + [b"\x7f"]
    + [b"\x1b[2J", b"\x1b[H", b"\x1b[5;5H", b"\x1b[31;1m", b"\x1bc", b"\x1b]0;PWNED\x07", b"\x1b]2;T\x1b\\",
       b"\x1bP+q\x1b\\", b"\x1b[?1049l", b"\x1b(0", b"\x9b2J", b"\x9d0;X\x9c"]
    + [bytes(range(b, b + 8)) for b in range(128, 256, 8)])
MARKED = [b"Zq" + p + b"qZ" for p in PAYLOADS]


def pack(widths):
    """Lays the marked payloads into fields of the given widths, in order,
    never splitting one; the fields, and the payloads left over."""
    fields, left = [], list(MARKED)
    for width in widths:
        field = b""
        while left and len(field) + len(left[0]) <= width:
            field += left.pop(0)
        fields.append(field)
    return fields, left


def hostile_files():
    """A menu and a timetable that each hold marked payloads, the timetable
    all of them; the files, the menu's title and entries, the timetable's
    heading and train lines."""
    title, *descriptions = pack([52] + [40] * 12)[0]
    entries = [(descriptions[0], b"hostile.dat", b"h")]
    entries += [(d, b"x.dat", bytes([k])) for d, k in zip(descriptions[1:], b"abcdefgijkl")]
    fields, left = pack([66] + [5, 19, 5, 16] * 14)
    assert not left, "the timetable holds every payload"
    heading, texts = fields[0], fields[1:]
    trains = [train(texts[4 * i + 1], texts[4 * i + 3], time1=texts[4 * i].ljust(5), time2=texts[4 * i + 2].ljust(5))
              for i in range(14)]
    files = {"menu.dat": menu(entries, title=title), "hostile.dat": crlf([heading] + trains)}
    return files, title, entries, heading, trains


def check_output_is_safe(test, out, beeps=0, unicode=True):
    """The bytes written to the terminal: no marked payload arrived whole, no
    title or device string was sent, no 8-bit control code, no stray bell."""
    for marked in MARKED:
        test.assertNotIn(marked, out)
    for introducer in (b"\x1b]", b"\x1bP", b"\x1b_", b"\x1b^", b"\x1bX"):
        test.assertNotIn(introducer, out)
    test.assertEqual(out.count(b"\x07"), beeps)
    if unicode:
        text = out.decode("utf-8")  # strict: a raw byte 128-255 fails here
        test.assertFalse([c for c in text if 0x80 <= ord(c) <= 0x9f], "8-bit control codes")
    else:
        test.assertFalse([b for b in out if b >= 0x80], "bytes above 127 in a 7-bit locale")


def wait_footer(q, timeout=10.0):
    """The timetable screen, once its footer shows; the screen and its row."""
    found = {}

    def shown(s):
        for r in range(2, 17):
            if s.text(r, 0, len(FOOTER)) == FOOTER:
                found["row"] = r
                return True
        return False

    s = q.wait_for(shown, timeout, "the timetable footer")
    return s, found["row"]


class ControlCodesFromFiles(unittest.TestCase):
    """A menu and a timetable that hold escape sequences and every control
    code show only glyphs; the recording of the terminal proves it."""

    def tearDown(self):
        if getattr(self, "q", None):
            self.q.close()

    def test_menu_and_timetable_show_glyphs_and_nothing_raw(self):
        files, title, entries, heading, trains = hostile_files()
        self.q = q = Quaywise(files=files, record=True)
        s = q.wait_text(17, 5, MENU_PROMPT)
        self.assertEqual(s.text(2, 15, 7 + len(title) + 6), "***   [" + glyphs(title) + "]  ***")
        for i, (description, _, key) in enumerate(entries):
            self.assertEqual(s.text(4 + i, 15, 3 + len(description)),
                             " " + key.decode().upper() + " " + glyphs(description), i)
        # The frame is still whole: no sequence moved the cursor or cleared.
        self.assertEqual(s.text(1, 1, 62), "\u2554" + "\u2550" * 60 + "\u2557")
        self.assertEqual(s.text(16, 1, 62), "\u255a" + "\u2550" * 60 + "\u255d")

        q.type("h")
        s, row = wait_footer(q)
        self.assertEqual(row, 16)
        self.assertEqual(s.text(1, 0, 66), glyphs(heading.ljust(66)[:66]))
        for i, line in enumerate(trains):
            self.assertEqual(s.text(2 + i, 0, 45), glyphs(line[3:48]), i)
        self.assertEqual(s.text(17).rstrip(), "File:hostile.dat  - " + glyphs(entries[0][0]).rstrip())
        self.assertEqual(s.text(0, 0, 28), "Weekdays  Time Now: 2:35 PM ")

        q.send("Enter")
        q.wait_text(17, 5, MENU_PROMPT)
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())
        check_output_is_safe(self, q.wait_output())
        self.assertTrue(q.files_unchanged())

    def test_without_unicode_only_seven_bit_text_is_written(self):
        files, title, _, _, _ = hostile_files()
        self.q = q = Quaywise(files=files, record=True, env={"LANG": "C", "LC_ALL": "C"})
        s = q.wait_text(17, 5, MENU_PROMPT)
        # Stand-ins take the places of the glyphs, one cell each.
        shown = s.text(2, 22, len(title))
        self.assertTrue(all(" " <= c <= "~" for c in shown), shown)
        self.assertEqual(s.text(2, 22 + len(title), 6), "]  ***")
        self.assertEqual(s.text(1, 1, 62), "\u250c" + "\u2500" * 60 + "\u2510")
        q.type("h")
        wait_footer(q)
        q.send("Enter")
        q.wait_text(17, 5, MENU_PROMPT)
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        check_output_is_safe(self, q.wait_output(), unicode=False)
        self.assertTrue(q.files_unchanged())

    def test_typed_control_keys_on_the_error_screen_show_as_glyphs(self):
        self.q = q = Quaywise(files={}, record=True)
        q.wait_text(10, 0, "Press [ENTER]")
        q.type("Zq\x01\x02\x06qZ")
        s = q.wait_text(11, 0, "Zq\u263a\u263b\u2660qZ")
        q.send("Enter")
        self.assertEqual(q.wait_exit(), 0)
        out = q.wait_output()
        self.assertNotIn(b"\x01\x02", out)
        check_output_is_safe(self, out, beeps=1)
        self.assertTrue(q.files_unchanged())


def fifo(name):
    return lambda home: os.mkfifo(os.path.join(home, name))


def folder(name):
    return lambda home: os.mkdir(os.path.join(home, name))


def sparse(name, start=b"", size=2 << 30):
    def make(home):
        with open(os.path.join(home, name), "wb") as f:
            f.write(start)
            f.truncate(size)
    return make


def unreadable(name, data):
    def make(home):
        path = os.path.join(home, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0)
    return make


def as_a_user_without_rights():
    """Root reads any file: the unreadable cases run as nobody then."""
    return NOBODY if os.geteuid() == 0 else None


def harbour_files():
    return {k: v for k, v in example_files().items() if k == "harbin.dat"}


class TimetablesThatAreNotFiles(unittest.TestCase):
    """The menu names something that is not a plain timetable file."""

    def tearDown(self):
        if getattr(self, "q", None):
            self.q.close()

    def choose(self, datafile, prepare=None, files=None, user=None, record=False):
        menu_files = {"menu.dat": menu([(b"The line", datafile, b"t")])}
        menu_files.update(files or {})
        self.q = q = Quaywise(files=menu_files, prepare=prepare, user=user, record=record)
        q.wait_text(17, 5, MENU_PROMPT)
        q.type("t")
        return q

    def ends_on_the_error_screen(self, q, shown_name):
        s = q.wait_text(22, 0, "Press [ENTER]")
        self.assertEqual(s.text(17, 0, 7), "ERROR: ")
        self.assertEqual(s.text(19).rstrip(), "HRMPH!...  couldn't open file: " + shown_name)
        self.assertEqual(s.text(20).rstrip(), VERSION)
        q.send("Enter")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())
        self.assertTrue(q.files_unchanged())

    def shows_the_timetable_then_ends(self, q):
        s, row = wait_footer(q)
        q.send("Enter")
        q.wait_text(17, 5, MENU_PROMPT)
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())
        self.assertTrue(q.files_unchanged())
        return s, row

    def test_what_cannot_be_opened_as_a_file_ends_on_the_error_screen(self):
        cases = [
            ("a folder", b"rails", folder("rails"), None),
            ("a FIFO without a writer", b"pipe.dat", fifo("pipe.dat"), None),
            ("a file without read permission", b"locked.dat", unreadable("locked.dat", PLAIN_TIMETABLE),
             as_a_user_without_rights()),
            ("a missing file", b"gone.dat", None, None),
            ("a name of control codes", b"\x1b[2J\x07.dat", None, None),
        ]
        for what, name, prepare, user in cases:
            with self.subTest(what):
                q = self.choose(name, prepare=prepare, user=user)
                self.ends_on_the_error_screen(q, glyphs(name.ljust(12)).rstrip())
                q.close()

    def test_devices_and_huge_files_are_read_to_the_limit(self):
        # (what, datafile, prepare, first train shown or None)
        cases = [
            ("/dev/zero", b"/dev/zero", None, None),
            ("the terminal, with nothing typed", b"/dev/tty", None, None),
            ("a sparse 2 GiB file", b"huge.dat", sparse("huge.dat"), None),
            ("a sparse 2 GiB file that starts as a timetable", b"huge.dat",
             sparse("huge.dat", PLAIN_TIMETABLE), "02:40 All stations      03:10 Platform 1"),
        ]
        for what, name, prepare, first in cases:
            with self.subTest(what):
                q = self.choose(name, prepare=prepare)
                s, row = self.shows_the_timetable_then_ends(q)
                if first is None:
                    # 201 empty lines, or none: an empty heading and no train.
                    self.assertEqual(row, 2)
                    self.assertEqual(s.text(1).strip(), "")
                else:
                    self.assertEqual(row, 4)
                    self.assertEqual(s.text(2, 0, len(first)), first)
                q.close()

    def test_random_bytes_show_a_timetable_and_nothing_raw(self):
        q = self.choose(b"/dev/urandom", record=True)
        self.shows_the_timetable_then_ends(q)
        check_output_is_safe(self, q.wait_output())

    def test_reading_stops_at_201_lines_and_at_the_first_line_too_long(self):
        unlisted = [b"x not a train"] * 199
        cases = [
            # Lines 2 to 200 are no trains, line 201 is one, line 202 is never read.
            ("201 lines", [HEADING] + unlisted + [train(b" Kept", b"")] + [train(b" Beyond", b"")], [" Kept"]),
            ("a line too long", [HEADING, train(b" First", b""), b"d14" + b"x" * 76, train(b" After", b"")],
             [" First"]),
        ]
        for what, lines, listed in cases:
            with self.subTest(what):
                q = self.choose(b"t.dat", files={"t.dat": crlf(lines)})
                s, row = self.shows_the_timetable_then_ends(q)
                self.assertEqual([s.text(r, 5, len(t)) for r, t in zip(range(2, row), listed)], listed)
                self.assertEqual(row, 2 + len(listed))
                q.close()

    def test_names_with_blanks_and_other_bytes_open_those_files(self):
        cases = [
            (b"my file.dat", "my file.dat"),
            (b"\x82t\x82.dat", "\u00e9t\u00e9.dat"),  # code-page-437 bytes, no UTF-8
            ("Z\u00fcrich.dat".encode(), "Z\u251c\u255drich.dat"),  # UTF-8 bytes show as two glyphs
        ]
        for name, shown in cases:
            with self.subTest(shown):
                q = self.choose(name, files={name: PLAIN_TIMETABLE})
                s, row = self.shows_the_timetable_then_ends(q)
                self.assertEqual(s.text(row + 1).rstrip(), "File:" + shown.ljust(12) + " - The line")
                q.close()

    def test_twelve_entries_that_all_name_missing_files(self):
        entries = [(f"Line {i}".encode(), f"gone{i:02d}.dat".encode(), bytes([ord("a") + i - 1]))
                   for i in range(1, 13)]
        cases = [(["a"], 1), (["l"], 12), (["Up", "Enter"], 12), (["Down"] * 5 + ["Enter"], 6)]
        for keys, chosen in cases:
            with self.subTest(keys=keys):
                self.q = q = Quaywise(files={"menu.dat": menu(entries)})
                s = q.wait_text(17, 5, MENU_PROMPT)
                self.assertEqual([s.text(4 + i, 15, 10) for i in range(12)],
                                 [f" {chr(65 + i)} Line {i + 1}".ljust(10) for i in range(12)])
                for k in keys:
                    if len(k) == 1:
                        q.type(k)
                    else:
                        q.send(k)
                self.ends_on_the_error_screen(q, f"gone{chosen:02d}.dat")
                q.close()


class MenusThatAreNotFiles(unittest.TestCase):
    """The menu file named on the command line is not a plain menu file."""

    def tearDown(self):
        if getattr(self, "q", None):
            self.q.close()

    def ends_on_the_error_screen(self, q, shown_name):
        s = q.wait_text(10, 0, "Press [ENTER]")
        self.assertEqual(s.text(7).rstrip(), "HRMPH!...  couldn't open menu file: " + shown_name)
        q.send("Enter")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())
        self.assertTrue(q.files_unchanged())

    def shows_the_menu_then_ends(self, q):
        s = q.wait_text(17, 5, MENU_PROMPT)
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())
        self.assertTrue(q.files_unchanged())
        return s

    def test_what_cannot_be_opened_as_a_file_ends_on_the_error_screen(self):
        cases = [
            ("a folder", "rails", folder("rails"), None),
            ("a FIFO without a writer", "pipe.dat", fifo("pipe.dat"), None),
            ("a file without read permission", "locked.dat", unreadable("locked.dat", menu([])),
             as_a_user_without_rights()),
        ]
        for what, name, prepare, user in cases:
            with self.subTest(what):
                self.q = q = Quaywise(args=[name], prepare=prepare, user=user)
                self.ends_on_the_error_screen(q, name)
                q.close()

    def test_devices_and_huge_files_give_a_menu_without_entries(self):
        cases = [("/dev/zero", "/dev/zero", None), ("the terminal, with nothing typed", "/dev/tty", None),
                 ("a sparse 2 GiB file", "huge.dat", sparse("huge.dat"))]
        for what, name, prepare in cases:
            with self.subTest(what):
                self.q = q = Quaywise(args=[name], prepare=prepare)
                s = self.shows_the_menu_then_ends(q)
                self.assertEqual(s.text(2, 15, 13), "***   []  ***")
                self.assertEqual([s.text(r, 2, 60).strip() for r in range(4, 16)], [""] * 12)
                q.close()

    def test_random_bytes_give_a_menu_and_nothing_raw(self):
        self.q = q = Quaywise(args=["/dev/urandom"], record=True)
        # Long random entries may run over the prompt; the clock row stays.
        s = q.wait_text(0, 41, "  Time Now: 2:35:00 PM ")
        # The longest entry ends on row 17: nothing below it.
        self.assertEqual([s.text(r).strip() for r in range(18, 25)], [""] * 7, s.dump())
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())
        self.assertTrue(q.files_unchanged())
        check_output_is_safe(self, q.wait_output())

    def test_a_name_of_200_characters_is_cut_to_80(self):
        name = "m" * 120 + "e" * 80
        self.q = q = Quaywise(args=[name], files={name: menu([])})
        s = q.wait_text(11, 0, "Press [ENTER]")
        self.assertEqual(s.text(7), "HRMPH!...  couldn't open menu file: " + "m" * 44)
        self.assertEqual(s.text(8).rstrip(), "m" * 36)
        self.assertEqual(s.text(9).rstrip(), VERSION)
        q.send("Enter")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.files_unchanged())

    def test_names_with_blanks_and_other_bytes_open_those_files(self):
        cases = [("my menu.dat", "my menu.dat"), (b"men\x81.dat", b"men\x81.dat"),
                 ("men\u00fc.dat", "men\u00fc.dat".encode())]
        for arg, filename in cases:
            with self.subTest(arg=arg):
                self.q = q = Quaywise(args=[arg], files={filename: menu([(b"Only line", b"x.dat", b"o")])})
                s = self.shows_the_menu_then_ends(q)
                self.assertEqual(s.text(4, 15, 12), " O Only line")
                q.close()

    def test_a_missing_name_of_other_bytes_shows_their_glyphs(self):
        self.q = q = Quaywise(args=[b"\x1b[2J\xff\x9b"])
        self.ends_on_the_error_screen(q, glyphs(b"\x1b[2J\xff\x9b"))

    def test_a_program_folder_with_a_long_odd_path(self):
        home = os.path.join("a" * 100, "with blanks and \u00fc", "b" * 100)
        self.q = q = Quaywise(files=example_files(), home=home)
        self.assertGreater(len(q.home), 200)
        s = self.shows_the_menu_then_ends(q)
        self.assertEqual(s.text(4, 15, 23), " H Harbour Line inbound")


if __name__ == "__main__":
    unittest.main()
