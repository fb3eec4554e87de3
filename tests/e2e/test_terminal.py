"""The program on real terminals: signals, suspending, resizing, terminals and
locales that can do less, refusals, the command line."""

import fcntl
import os
import pty
import re
import resource
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import harness
from harness import Quaywise, need

MENU = (b"Test Railway\r\n"
        b"Description                 Datafile    Key\r\n"
        b"Harbour Line inbound        line.dat    h\r\n"
        b"Caf\x82 \xae fare corner          line.dat    c\r\n")

# At 2:35 PM the first train is due in 30 minutes (a highlighted row with
# close times), the second in hours.
TIMETABLE = (b"Dep.  From             Arr.  To               mins  mins\r\n"
             b"d1403:05 Soon train        03:20 Platform 1     \r\n"
             b"d1605:00 Later train       05:30 Platform 2     \r\n")

FILES = {"menu.dat": MENU, "line.dat": TIMETABLE}
CLOCK = "  Time Now: 2:35:00 PM "


def drawn(s):
    """A whole frame has arrived: rows are drawn from the top, and the blank
    bottom-right cell is among the last ones written."""
    corner = s.grid[24][79]
    return corner.ch == " " and corner.bg == 0 and not corner.reverse


def menu_shown(s):
    return (s.text(0, 41, len(CLOCK)) == CLOCK and s.text(4, 15, 23) == " H Harbour Line inbound"
            and s.text(17, 5, 31) == "Select a Train Schedule to View" and drawn(s))


def timetable_shown(s):
    return (s.text(0, 0, 8) == "Weekdays" and s.text(2, 0, 5) == "03:05"
            and s.text(5, 0, 13) == "File:line.dat" and drawn(s))


def look(c):
    """What a cell shows: the foreground colour of a blank shows nowhere."""
    return c.ch, None if c.ch == " " else c.fg, c.bg, c.bold, c.reverse


def cells(s, rows=25, cols=80):
    return [[look(c) for c in line[:cols]] for line in s.grid[:rows]]


def blank_cell(c):
    return c.ch == " " and c.bg == 0 and not c.reverse


class Run(unittest.TestCase):
    def start(self, **kw):
        q = Quaywise(**kw)
        self.addCleanup(q.close)
        return q

    def assert_terminal_given_back(self, q, shell_says_more=False):
        """Blank, the cursor shown at the top left, the modes as before. After a
        crash the shell writes its word for the signal on the first row (an
        interactive shell its prompt)."""
        s = q.screen()
        if shell_says_more:
            self.assertNotIn("Time Now", s.dump())
            self.assertTrue(all(s.text(r).strip() == "" for r in range(1, 25)), s.dump())
        else:
            self.assertTrue(s.blank(), s.dump())
            self.assertEqual(q.pane("#{cursor_x},#{cursor_y}"), "0,0")
        self.assertEqual(q.pane("#{alternate_on}"), "0")
        self.assertEqual(q.pane("#{cursor_flag}"), "1")
        self.assertEqual(q.wait_file("modes-after"), q.wait_file("modes-before"))


def shared_file_flags(q):
    """The status flags of the open file of the pane's terminal, which the
    shell shares with the program."""
    with open(f"/proc/{q.pane('#{pane_pid}')}/fdinfo/0") as f:
        return next(int(line.split()[1], 8) for line in f if line.startswith("flags:"))


def stop_output(q):
    """The terminal takes no more output, as after Ctrl-S (every write of the
    program blocks) until resume_output."""
    fd = os.open(q.pane("#{pane_tty}"), os.O_RDWR | os.O_NOCTTY)
    try:
        termios.tcflow(fd, termios.TCOOFF)
    finally:
        os.close(fd)


def resume_output(q):
    fd = os.open(q.pane("#{pane_tty}"), os.O_RDWR | os.O_NOCTTY)
    try:
        termios.tcflow(fd, termios.TCOON)
    finally:
        os.close(fd)


def process_status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))


def process_state(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


class EndingSignals(Run):
    def test_signals_end_the_program_and_give_the_terminal_back(self):
        # Output stopped: the terminal takes nothing more, idle or in the
        # middle of a frame (the Down key's); one signal still ends the
        # program, the modes are given back and the shared open file is
        # left blocking as the shell had it.
        for sig, stopped, key in ((signal.SIGTERM, False, None), (signal.SIGHUP, False, None),
                                  (signal.SIGINT, False, None), (signal.SIGQUIT, False, None),
                                  (signal.SIGTERM, True, None), (signal.SIGTERM, True, "Down"),
                                  (signal.SIGHUP, True, "Down")):
            with self.subTest(signal=sig.name, output_stopped=stopped, key=key):
                q = self.start(files=FILES, record_modes=True)
                q.wait_for(menu_shown, what="the menu")
                flags = shared_file_flags(q)
                if stopped:
                    stop_output(q)
                    self.addCleanup(resume_output, q)
                if key:
                    q.send(key)
                    time.sleep(0.3)
                os.kill(q.program_pid(), sig)
                self.assertEqual(q.wait_exit(), 128 + sig)
                self.assertEqual(shared_file_flags(q), flags)
                self.assertEqual(shared_file_flags(q) & os.O_NONBLOCK, 0)
                if stopped:
                    self.assertEqual(q.wait_file("modes-after"), q.wait_file("modes-before"))
                else:
                    self.assert_terminal_given_back(q)

    def test_ctrl_c_and_ctrl_backslash_from_the_keyboard_are_signals(self):
        for key, sig in (("C-c", signal.SIGINT), ("C-\\", signal.SIGQUIT)):
            with self.subTest(key=key):
                q = self.start(files=FILES, record_modes=True, keyboard_signals=True)
                q.wait_for(menu_shown, what="the menu")
                q.send(key)
                self.assertEqual(q.wait_exit(), 128 + sig)
                self.assert_terminal_given_back(q)

    def test_ctrl_c_on_the_timetable_screen(self):
        q = self.start(files=FILES, record_modes=True, keyboard_signals=True)
        q.wait_for(menu_shown, what="the menu")
        q.type("h")
        q.wait_for(timetable_shown, what="the timetable")
        q.send("C-c")
        self.assertEqual(q.wait_exit(), 130)
        self.assert_terminal_given_back(q)

    def test_crash_signals_restore_the_terminal_before_they_take_their_course(self):
        # Every signal whose default course ends the process.
        for sig in (signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGTRAP,
                    signal.SIGSYS, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGUSR1, signal.SIGUSR2, signal.SIGPIPE,
                    signal.SIGIO, signal.SIGPWR, signal.SIGVTALRM, signal.SIGPROF, signal.SIGSTKFLT,
                    signal.SIGRTMIN, signal.SIGRTMIN + 7, signal.SIGRTMAX):
            with self.subTest(signal=getattr(sig, "name", int(sig))):
                q = self.start(files=FILES, record_modes=True)
                q.wait_for(menu_shown, what="the menu")
                os.kill(q.program_pid(), sig)
                self.assertEqual(q.wait_exit(), 128 + sig)
                self.assert_terminal_given_back(q, shell_says_more=True)

    def test_the_terminal_as_the_menu_file_holds_nothing_and_a_signal_ends_it(self):
        # A device with nothing to read fails the read at once: the menu of
        # an empty file is drawn and the program answers signals as usual.
        q = self.start(files=FILES, args=["/dev/tty"], record_modes=True)
        q.wait_text(17, 5, "Select a Train Schedule to View")
        os.kill(q.program_pid(), signal.SIGTERM)
        self.assertEqual(q.wait_exit(timeout=5), 128 + signal.SIGTERM)
        self.assert_terminal_given_back(q)


class Suspending(Run):
    def test_ctrl_z_gives_the_terminal_back_and_fg_repaints_where_it_was(self):
        q = self.start(files=FILES, record_modes=True, job_control=True)
        menu = cells(q.wait_for(menu_shown, what="the menu"))
        before = q.wait_file("modes-before").strip()
        pid = q.program_pid()
        q.send("C-z")
        deadline = time.monotonic() + 10
        while process_state(pid) != "T":
            self.assertLess(time.monotonic(), deadline, "the program did not stop")
            time.sleep(0.05)
        # Everything was given back before the program stopped.
        self.assertEqual(q.modes_now(), before)
        q.wait_for(lambda s: q.pane("#{alternate_on},#{cursor_flag}") == "0,1",
                   what="the normal screen with the cursor shown")

        q.continue_job()
        q.wait_for(lambda s: cells(s) == menu, what="the whole menu, repainted")
        self.assertEqual(q.pane("#{cursor_flag},#{keypad_cursor_flag}"), "0,0")
        self.assertNotEqual(q.modes_now(), before)
        q.send("Down")
        q.wait_for(lambda s: s.attrs(5, 15, 20) == {0x70} and s.attrs(4, 15, 20) == {0x07},
                   what="the bar on the second entry")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        # The interactive shell writes its prompt on the blank screen.
        self.assert_terminal_given_back(q, shell_says_more=True)


def wait_stopped(test, pid):
    deadline = time.monotonic() + 10
    while process_state(pid) != "T":
        test.assertLess(time.monotonic(), deadline, "the program did not stop")
        time.sleep(0.05)


def set_modes(q, modes):
    """Sets the pane terminal's modes, as a shell does when it takes the terminal back."""
    subprocess.run(["stty", "-F", q.pane("#{pane_tty}"), modes], check=True)


class StoppedOtherwise(Run):
    def test_continued_after_any_stop_the_modes_are_set_again_and_all_is_repainted(self):
        for sig in (signal.SIGSTOP, signal.SIGTTIN, signal.SIGTTOU):
            with self.subTest(signal=sig.name):
                q = self.start(files=FILES, record_modes=True, job_control=True)
                menu = cells(q.wait_for(menu_shown, what="the menu"))
                before = q.wait_file("modes-before").strip()
                pid = q.program_pid()
                # The whole job, as the terminal stops it, so that the shell sees it stopped.
                os.killpg(os.getpgid(pid), sig)
                wait_stopped(self, pid)
                # The shell takes the terminal back in its own modes and writes on it.
                set_modes(q, before)
                q.continue_job()
                q.wait_for(lambda s: cells(s) == menu, what="the whole menu, repainted")
                self.assertNotEqual(q.modes_now(), before)
                q.send("Down")
                q.wait_for(lambda s: s.attrs(5, 15, 20) == {0x70}, what="the bar on the second entry")
                q.send("Escape")
                self.assertEqual(q.wait_exit(), 0)
                self.assertEqual(q.wait_file("modes-after").strip(), before)


class ResizedWhileStopped(Run):
    SMALL = (60, 20)

    def screens(self, q):
        """The menu, the timetable after h, and the menu again after Enter, as
        far as the small window shows them."""
        def settled(what, check):
            q.wait_for(check, what=what)
            time.sleep(0.3)
            return cells(q.screen(20, 60), 20, 60)
        return settled, [("h", lambda s: s.text(0, 0, 8) == "Weekdays" and s.text(5, 0, 13) == "File:line.dat"),
                         ("Enter", lambda s: s.text(17, 5, 31) == "Select a Train Schedule to View")]

    def fresh(self):
        q = self.start(files=FILES, size=self.SMALL)
        settled, steps = self.screens(q)
        shown = [settled("the menu", lambda s: s.text(17, 5, 31) == "Select a Train Schedule to View")]
        for key, check in steps:
            q.send(key)
            shown.append(settled(f"the screen after {key}", check))
        q.close()
        return shown

    def test_a_resize_while_stopped_shows_what_a_fresh_start_in_that_size_shows(self):
        want = self.fresh()
        for stop_on in (0, 1):
            with self.subTest(stopped_on=("the menu", "the timetable")[stop_on]):
                q = self.start(files=FILES, job_control=True)
                q.wait_for(menu_shown, what="the menu")
                if stop_on:
                    q.send("h")
                    q.wait_for(timetable_shown, what="the timetable")
                pid = q.program_pid()
                q.send("C-z")
                wait_stopped(self, pid)
                q.resize(*self.SMALL)
                q.continue_job()
                q.wait_for(lambda s: cells(q.screen(20, 60), 20, 60) == want[stop_on],
                           what="the screen of a fresh start in 60x20")
                if not stop_on:
                    q.send("h")
                    q.wait_for(lambda s: cells(q.screen(20, 60), 20, 60) == want[1], what="the timetable in 60x20")
                q.send("Enter")
                q.wait_for(lambda s: cells(q.screen(20, 60), 20, 60) == want[2], what="the menu again in 60x20")


class Keys(Run):
    def test_arrow_keys_work_from_the_first_frame(self):
        # The program decodes the cursor keys in the mode the terminal is
        # in, and leaves that mode alone (the keypad then sends its digits).
        q = self.start(files=FILES)
        q.wait_for(menu_shown, what="the menu")
        self.assertEqual(q.pane("#{keypad_cursor_flag},#{keypad_flag}"), "0,0")
        q.send("Down")
        q.wait_for(lambda s: s.attrs(5, 15, 20) == {0x70}, what="the bar on the second entry")
        q.send("Up")
        q.wait_for(lambda s: s.attrs(4, 15, 20) == {0x70}, what="the bar back on the first entry")


class Resizing(Run):
    def test_a_smaller_terminal_shows_the_top_left_and_growing_back_repaints_all(self):
        q = self.start(files=FILES)
        full = cells(q.wait_for(menu_shown, what="the menu"))
        q.resize(60, 20)
        part = [line[:60] for line in full[:20]]
        q.wait_for(lambda s: cells(s, 20, 60) == part, what="the top-left 60x20 of the menu")
        q.resize(80, 25)
        q.wait_for(lambda s: cells(s) == full, what="the whole menu again")
        # Still running and answering keys.
        q.send("Down")
        q.wait_for(lambda s: s.attrs(5, 15, 20) == {0x70}, what="the bar on the second entry")

    def test_a_larger_terminal_keeps_the_screen_at_the_top_left_and_the_rest_blank(self):
        q = self.start(files=FILES)
        full = cells(q.wait_for(menu_shown, what="the menu"))
        q.resize(100, 30)

        def placed(s):
            if cells(s) != full:
                return False
            return all(blank_cell(c) for r, line in enumerate(s.grid) for col, c in enumerate(line)
                       if r >= 25 or col >= 80)

        q.wait_for(lambda s: placed(q.screen(30, 100)), what="the menu at the top left of 100x30")

    def test_shrinking_on_the_timetable_screen_then_growing_back(self):
        q = self.start(files=FILES)
        q.wait_for(menu_shown, what="the menu")
        q.type("h")
        full = cells(q.wait_for(timetable_shown, what="the timetable"))
        q.resize(40, 10)
        q.wait_for(lambda s: cells(s, 10, 40) == [line[:40] for line in full[:10]],
                   what="the top-left 40x10 of the timetable")
        q.resize(80, 25)
        q.wait_for(lambda s: cells(s) == full, what="the whole timetable again")


HUGE_TERMINFO = "huge|claims a screen of 30000 by 30000,\n\tcols#30000, lines#30000, use=tmux-256color,\n"


class Sizes(Run):
    """Whatever size the terminal or the environment claims, the program
    shows the 80x25 screen in the terminal's real size and its memory stays
    that of 80x25."""

    def reference(self):
        q = self.start(files=FILES)
        full = cells(q.wait_for(menu_shown, what="the menu"))
        q.close()
        return full

    def unsized(self):
        """A run folder's program started on a terminal that tells no window
        size (0x0), as some serial lines do."""
        folder = tempfile.mkdtemp(prefix="quaywise-unsized-")
        self.addCleanup(shutil.rmtree, folder, True)
        wrapper = os.path.join(folder, "unsized")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nstty rows 0 cols 0\nexec ./app/quaywise "$@"\n')
        os.chmod(wrapper, 0o755)
        return wrapper

    def huge_terminfo(self):
        folder = tempfile.mkdtemp(prefix="quaywise-terminfo-")
        self.addCleanup(shutil.rmtree, folder, True)
        source = os.path.join(folder, "huge.src")
        with open(source, "w") as f:
            f.write(HUGE_TERMINFO)
        subprocess.run(["tic", "-o", folder, source], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return folder

    def running(self, q):
        """The pid of the run's own binary (also when a wrapper started it)."""
        exe = os.path.realpath(os.path.join(q.home, "quaywise"))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            for entry in os.listdir("/proc"):
                if entry.isdigit():
                    try:
                        if os.readlink(f"/proc/{entry}/exe") == exe:
                            return int(entry)
                    except OSError:
                        pass
            time.sleep(0.05)
        self.fail("the program is not running")

    def test_the_real_size_wins_and_a_claimed_size_costs_no_memory(self):
        full = self.reference()
        terminfo = self.huge_terminfo()
        big = {"LINES": "30000", "COLUMNS": "30000"}
        cases = [
            ("LINES and COLUMNS of 30000", {"env": big}),
            ("LINES and COLUMNS of 1", {"env": {"LINES": "1", "COLUMNS": "1"}}),
            ("no window size, LINES and COLUMNS of 30000", {"env": big, "program": self.unsized()}),
            ("no window size, a description of 30000x30000",
             {"env": {"TERMINFO": terminfo}, "term": "huge", "program": self.unsized()}),
            ("a real window of 1000x1000", {"size": (1000, 1000)}),
        ]
        for name, kw in cases:
            with self.subTest(name):
                q = self.start(files=FILES, **kw)
                pid = self.running(q)
                q.wait_for(lambda s: cells(s) == full, what="the whole menu")
                q.send("Down")
                q.wait_for(lambda s: s.attrs(5, 15, 20) == {0x70}, what="the bar on the second entry")
                self.assertLess(process_status(pid, "VmHWM"), 32 << 10)
                if "size" in kw:
                    s = q.screen(40, 120)
                    self.assertTrue(all(blank_cell(c) for r, line in enumerate(s.grid) for col, c in enumerate(line)
                                        if r >= 25 or col >= 80), s.dump())

    def test_a_resize_beyond_what_memory_allows_is_survived(self):
        q = self.start(files=FILES)
        full = cells(q.wait_for(menu_shown, what="the menu"))
        pid = q.program_pid()
        # Room for a few more MiB than the program has now.
        room = process_status(pid, "VmSize") * 1024 + (8 << 20)
        resource.prlimit(pid, resource.RLIMIT_AS, (room, room))
        q.resize(80, 5000)
        time.sleep(1.0)
        q.resize(80, 25)
        q.wait_for(lambda s: cells(s) == full, what="the whole menu again")
        q.send("Down")
        q.wait_for(lambda s: s.attrs(5, 15, 20) == {0x70}, what="the bar on the second entry")
        self.assertEqual(q.pid(), pid)


class StoppedClock(Run):
    def test_a_clock_that_stands_still_costs_few_wake_ups_and_a_step_shows(self):
        # Frozen a millisecond before the next second, which never comes.
        q = self.start(files=FILES, when="2026-12-21 14:35:00.999")
        q.wait_for(menu_shown, what="the menu")
        pid = q.program_pid()
        time.sleep(0.5)
        before = process_status(pid, "voluntary_ctxt_switches")
        time.sleep(2.0)
        woken = process_status(pid, "voluntary_ctxt_switches") - before
        self.assertLess(woken, 30)
        q.set_time("2026-12-21 14:35:01.999")
        q.wait_text(0, 53, "2:35:01 PM", timeout=5)


class PendingInput(Run):
    def test_what_was_typed_but_not_read_never_reaches_the_shell(self):
        # A paste whose first Enter closes an error screen: the rest of it
        # must not run in the shell the program returns to.
        no_timetable = {"menu.dat": MENU}
        for name, files, keys, prompt_row in (("menu file error", {}, "", 10),
                                              ("timetable file error", no_timetable, "h", 22)):
            with self.subTest(name):
                q = self.start(files=files, job_control=True)
                if keys:
                    q.wait_for(lambda s: s.text(17, 5, 31) == "Select a Train Schedule to View", what="the menu")
                    q.type(keys)
                q.wait_text(prompt_row, 0, "Press [ENTER]")
                pasted = q.path("pasted")
                q.type(f"\rtouch {pasted}\r")
                self.assertEqual(q.wait_exit(), 0)
                # The shell reads the terminal again: what is typed now runs.
                alive = q.path("alive")
                q.type(f"touch {alive}\r")
                deadline = time.monotonic() + 10
                while not os.path.exists(alive):
                    self.assertLess(time.monotonic(), deadline, q.screen().dump())
                    time.sleep(0.05)
                # A rest left in the terminal would have run with it (the CR
                # that ends it is no line end any more in the shell's modes).
                self.assertEqual([n for n in os.listdir(q.dir) if n.startswith("pasted")], [], q.screen().dump())


class TerminalsThatCanDoLess(Run):
    """Every cell of the menu and the timetable, on a 256-colour terminal and
    on a lesser one, side by side."""

    def screens(self, term):
        q = self.start(files=FILES, term=term)
        menu = q.wait_for(menu_shown, what="the menu")
        q.type("h")
        timetable = q.wait_for(timetable_shown, what="the timetable")
        return menu, timetable

    def pairs(self, term):
        rich = self.screens("tmux-256color")
        poor = self.screens(term)
        for a, b in zip(rich, poor):
            for r in range(25):
                for c in range(80):
                    yield a.grid[r][c], b.grid[r][c]

    def test_the_colours_used_are_the_ones_expected(self):
        rich_menu, rich_timetable = self.screens("tmux-256color")
        used = {c.attr for s in (rich_menu, rich_timetable) for line in s.grid for c in line}
        self.assertEqual(used, {0x07, 0x70, 0xB0})

    def test_eight_colours_fold_light_cyan_to_cyan(self):
        folded = {0x07: 0x07, 0x70: 0x70, 0xB0: 0x30}
        for rich, poor in self.pairs("xterm"):
            self.assertEqual(poor.ch, rich.ch)
            self.assertEqual(poor.bg, folded[rich.attr] >> 4)
            if poor.ch != " ":
                self.assertEqual(poor.fg, folded[rich.attr] & 15)
            self.assertFalse(poor.bold or poor.reverse)

    def test_without_colours_reverse_and_bold_carry_every_mark(self):
        marks = {0x07: (False, False), 0x70: (True, False), 0xB0: (True, True)}
        seen = set()
        for rich, poor in self.pairs("xterm-mono"):
            self.assertEqual(poor.ch, rich.ch)
            self.assertEqual((poor.reverse, poor.bold), marks[rich.attr], f"cell {poor.ch!r} attr {rich.attr:#x}")
            self.assertEqual(poor.bg, 0)
            if poor.ch != " ":
                self.assertEqual(poor.fg, 7)
            seen.add(rich.attr)
        self.assertEqual(seen, set(marks))

    def test_the_last_cell_is_drawn_where_writing_it_would_scroll(self):
        # ansi has automatic margins without the newline glitch: the
        # bottom-right cell is put in by inserting the one before it.
        q = self.start(files=FILES, term="ansi")
        for shown, what in ((menu_shown, "the menu"), (timetable_shown, "the timetable")):
            q.wait_for(shown, what=what)
            last = q.tmux("capture-pane", "-t", "q", "-e", "-p", "-N").stdout.split("\n")[24]
            self.assertEqual(re.sub(r"\x1b\[[0-9;]*m", "", last), " " * 80, f"{what}: {last!r}")
            self.assertNotIn("49", last, f"{what}: every cell in its own colours")
            q.type("h")

    def test_padding_in_the_terminal_description_never_reaches_the_screen(self):
        # vt100's clear is "\E[H\E[J$<50>": the delay is no text to show.
        for end in ("Escape", signal.SIGTERM, signal.SIGSEGV):
            with self.subTest(end=getattr(end, "name", end)):
                q = self.start(files=FILES, term="vt100", record_modes=True)
                q.wait_for(menu_shown, what="the menu")
                if end == "Escape":
                    q.send(end)
                    self.assertEqual(q.wait_exit(), 0)
                else:
                    os.kill(q.program_pid(), end)
                    self.assertEqual(q.wait_exit(), 128 + end)
                self.assertNotIn("$<", q.screen().dump())
                self.assert_terminal_given_back(q, shell_says_more=end == signal.SIGSEGV)

    def test_a_locale_that_is_not_utf8_gets_line_drawing_and_ascii(self):
        q = self.start(files=FILES, env={"LANG": "C", "LC_ALL": "C"})
        s = q.wait_for(menu_shown, what="the menu")
        self.assertEqual(s.text(1, 1, 3), "┌──")
        self.assertEqual(s.text(1, 62), "┐" + " " * 17)
        self.assertEqual(s.text(2, 1, 1), "│")
        self.assertEqual(s.text(16, 1, 2), "└─")
        self.assertEqual(s.text(5, 16, 20), "C Cafe < fare corner")
        allowed = set("┌┐└┘─│")
        stray = {c.ch for line in s.grid for c in line if ord(c.ch) > 126 and c.ch not in allowed}
        self.assertEqual(stray, set())


class Refusals(Run):
    def test_no_full_screen_terminal_gives_one_line_and_status_one(self):
        cases = [
            ("TERM=dumb", {"term": "dumb"}, "",
             "quaywise: terminal type 'dumb' cannot place the cursor; a full-screen terminal is needed"),
            ("unknown TERM", {"term": "no-such-terminal"}, "",
             "quaywise: unknown terminal type 'no-such-terminal' (TERM)"),
            ("TERM empty", {"term": ""}, "", "quaywise: TERM is not set; a full-screen terminal is needed"),
            ("stdin from /dev/null", {}, "</dev/null", "quaywise: standard input and output must be a terminal"),
            ("stdout to a file", {}, ">{dir}/out", "quaywise: standard input and output must be a terminal"),
        ]
        for name, kw, redirect, message in cases:
            with self.subTest(name):
                q = self.start(files=FILES, redirect=redirect + " 2>{dir}/err", **kw)
                self.assertEqual(q.wait_exit(), 1)
                self.assertEqual(q.wait_file("err"), message + "\n")
                self.assertTrue(q.screen().blank(), q.screen().dump())
                if "out" in redirect:
                    self.assertEqual(os.path.getsize(q.path("out")), 0)
                self.assertTrue(q.files_unchanged())


class CommandLine(Run):
    def run_printing(self, args):
        q = self.start(files=FILES, args=args, redirect=">{dir}/out 2>{dir}/err")
        status = q.wait_exit()
        with open(q.path("out"), "rb") as f:
            out = f.read()
        with open(q.path("err"), "rb") as f:
            err = f.read()
        return status, out, err

    def test_help_and_version_print_to_standard_output(self):
        for args in (["--help"], ["menu.dat", "--help"], ["--help", "--frobnicate"]):
            with self.subTest(args=args):
                status, out, err = self.run_printing(args)
                self.assertEqual((status, err), (0, b""))
                text = out.decode("ascii")
                self.assertTrue(text.startswith("usage: quaywise [MENUFILE]\n"), text)
                for needle in ("Esc", "Enter", "Up, Down", "beside the binary", "292 seconds", "59 seconds",
                               "--"):
                    self.assertIn(needle, text)
                self.assertNotIn("\x1b", text)
        status, out, err = self.run_printing(["--version"])
        self.assertEqual((status, out, err), (0, b"quaywise version .99b\n", b""))

    def test_an_unknown_double_dash_option_is_an_error(self):
        for args in (["--frobnicate"], ["menu.dat", "--x"], ["--help=yes"]):
            with self.subTest(args=args):
                status, out, err = self.run_printing(args)
                self.assertEqual(status, 2)
                self.assertEqual(out, b"")
                self.assertEqual(err.decode(), f"quaywise: unknown option '{args[-1]}' (quaywise --help lists the options)\n")

    def test_double_dash_makes_the_next_word_the_menu_file_name(self):
        q = self.start(files={"-menu.dat": MENU, "line.dat": TIMETABLE}, args=["--", "-menu.dat"])
        s = q.wait_for(menu_shown, what="the menu of -menu.dat")
        self.assertIn("Test Railway", s.text(2))
        q.close()
        q = self.start(files=FILES, args=["--", "--help"])
        s = q.wait_text(10, 0, "Press [ENTER]")
        self.assertEqual(s.text(7).rstrip(), "HRMPH!...  couldn't open menu file: --help")
        q.send("Enter")
        self.assertEqual(q.wait_exit(), 0)

    def test_a_single_dash_word_is_a_menu_file_name(self):
        q = self.start(files={"-x": MENU, "line.dat": TIMETABLE}, args=["-x"])
        q.wait_for(menu_shown, what="the menu of -x")


class Output(Run):
    def test_a_tick_of_the_clock_writes_only_the_changed_digit_at_its_address(self):
        q = self.start(files=FILES)
        q.wait_for(menu_shown, what="the menu")
        log = q.path("output")
        q.tmux("pipe-pane", "-t", "q", f"cat >> {log}")
        for second in (1, 2):
            q.set_time(f"2026-12-21 14:35:0{second}")
            q.wait_text(0, 53, f"2:35:0{second} PM")
        deadline = time.monotonic() + 10
        while True:
            with open(log, "rb") as f:
                written = f.read()
            if written.count(b"2") >= 1 and b"1" in written:
                break
            self.assertLess(time.monotonic(), deadline, f"only {written!r} was logged")
            time.sleep(0.05)
        shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|[\x00-\x1f]", b"", written)
        self.assertEqual(shown, b"12", written)
        # Each tick at the digit's own address (row 0, column 59), never a
        # move from wherever the cursor was, and the normal attributes after it.
        ticks = written.split(b"\x1b[1;60H")
        self.assertEqual(ticks[0], b"", written)
        self.assertEqual(len(ticks), 3, written)
        for tick in ticks[1:]:
            self.assertTrue(tick.endswith(b"\x1b[m\x0f"), written)
        self.assertNotIn(b"\b", written)


def write_to_terminal(q, data):
    """Writes to the pane's terminal behind the program's back, as the kernel
    or a background job would."""
    fd = os.open(q.pane("#{pane_tty}"), os.O_WRONLY | os.O_NOCTTY)
    try:
        os.write(fd, data)
    finally:
        os.close(fd)


# Kernel messages on the bottom row, with a colour left on, that scroll the
# screen by two rows; a background job's line; the cursor shown.
FOREIGN = (b"\x1b[41m\x1b[25;1Husb 1-1: new high-speed USB device\r\nusb 1-1: USB disconnect\r\n"
           b"\x1b[5;30Hjob done\x1b[?25h")


class Healing(Run):
    def spoil(self, q, before):
        write_to_terminal(q, FOREIGN)
        q.wait_for(lambda s: "job done" in s.text(4), what="the foreign text")
        self.assertNotEqual(cells(q.screen()), before)

    def test_a_minute_on_the_menu_writes_over_foreign_text_and_scrolling(self):
        q = self.start(files=FILES)
        menu = cells(q.wait_for(menu_shown, what="the menu"))
        self.spoil(q, menu)
        # A tick within the minute writes its digit at the clock's place
        # (row 0, column 59), whatever scrolled there, and nothing else.
        q.set_time("2026-12-21 14:35:01")
        s = q.wait_for(lambda s: s.grid[0][59].ch == "1", what="the tick's digit")
        self.assertEqual(s.attr(0, 59), 0x70)
        self.assertIn("job done", s.text(4))
        self.assertIn("USB disconnect", s.text(23))
        q.set_time("2026-12-21 14:36:00")
        healed = q.wait_for(lambda s: cells(s)[1:] == menu[1:], what="the menu written whole")
        self.assertEqual(healed.text(0, 41, 23), "  Time Now: 2:36:00 PM ")
        self.assertEqual(cells(healed)[0][:53], menu[0][:53])
        self.assertEqual(q.pane("#{cursor_flag}"), "0")
        # After the next tick, text from elsewhere does not take the clock's colours.
        q.set_time("2026-12-21 14:36:01")
        q.wait_text(0, 53, "2:36:01 PM")
        x, y = map(int, q.pane("#{cursor_x},#{cursor_y}").split(","))
        write_to_terminal(q, b"%")
        c = q.wait_for(lambda s: s.grid[y][x].ch == "%", what="a foreign character").grid[y][x]
        self.assertEqual((c.fg, c.bg, c.bold, c.reverse), (7, 0, False, False))

    def test_r_and_the_idle_redraw_write_over_foreign_text_and_scrolling(self):
        q = self.start(files=FILES)
        q.wait_for(menu_shown, what="the menu")
        q.type("h")
        timetable = cells(q.wait_for(timetable_shown, what="the timetable"))
        self.spoil(q, timetable)
        q.type("r")
        q.wait_for(lambda s: cells(s) == timetable, what="the timetable after R")
        self.spoil(q, timetable)
        q.set_time("2026-12-21 14:36:10")
        q.wait_for(lambda s: cells(s) == timetable, what="the timetable after the idle redraw")
        self.assertEqual(q.pane("#{cursor_flag}"), "0")


class Installed(Run):
    def test_the_installed_program_finds_its_sample_data_through_the_link_in_bin(self):
        build = os.path.dirname(os.path.abspath(harness.BINARY))
        need(self, os.path.exists(os.path.join(build, "cmake_install.cmake")), "the binary is not in a build folder")
        prefix = tempfile.mkdtemp(prefix="quaywise-prefix-")
        self.addCleanup(shutil.rmtree, prefix, True)
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        link = os.path.join(prefix, "bin", "quaywise")
        self.assertTrue(os.path.islink(link))
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "man", "man1", "quaywise.1")))
        # Started by its link from an unrelated folder: the menu beside the binary.
        q = self.start(program=link)
        s = q.wait_for(lambda s: "Corrie Valley Railway Timetables" in s.text(2), what="the sample menu")
        self.assertEqual(s.text(4, 15, 23), " H Harbour Line inbound")
        q.type("h")
        q.wait_text(0, 0, "Weekdays")
        q.send("Enter")
        q.wait_for(lambda s: "Corrie Valley" in s.text(2), what="the menu again")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)


def own_folder(test):
    """A fresh folder with the program and its files, for a terminal of the
    test's own; the folder and the program in it."""
    folder = tempfile.mkdtemp(prefix="quaywise-pty-")
    test.addCleanup(shutil.rmtree, folder, True)
    binary = os.path.join(folder, "quaywise")
    shutil.copy2(harness.BINARY, binary)
    for name, data in FILES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return folder, binary


def read_until(test, master, text):
    """Reads the program's output from the terminal's other end up to text."""
    seen = b""
    deadline = time.monotonic() + 10
    while text not in seen:
        test.assertLess(time.monotonic(), deadline, f"no {text!r}: {seen[-300:]!r}")
        seen += os.read(master, 65536)


def capability(term, name):
    return subprocess.run(["tput", "-T", term, name], check=True, stdout=subprocess.PIPE).stdout


class FlushedByAKey(unittest.TestCase):
    """A terminal of the test's own that reads nothing for a while: what the
    program writes waits in the terminal driver, where ^C in the shell's
    modes drops it."""

    def test_a_key_that_drops_output_after_the_terminal_is_given_back_is_followed_by_the_restore(self):
        need(self, shutil.which("strace") is not None, "strace is missing")
        folder, binary = own_folder(self)
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        shell_modes = termios.tcgetattr(master)

        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        term = "xterm-256color"
        env = dict(os.environ, TERM=term, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        # The program's last alarm call (the end's) returns a second and a
        # half late: the program is still running, in the shell's modes, with
        # its restore not yet read by the terminal.
        proc = subprocess.Popen(["strace", "-qq", "-o", os.devnull, "-e", "trace=alarm", "-e",
                                 "inject=alarm:delay_exit=1500000:when=1", binary],
                                stdin=slave, stdout=slave, stderr=slave, env=env, cwd=folder,
                                preexec_fn=own_terminal)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        os.close(slave)
        read_until(self, master, b"Select a Train Schedule to View")
        # Nothing more is read until the program has ended. Repaints, for
        # changes of the window's size, fill what the terminal driver keeps
        # for the reader, so that the restore waits where ^C drops it.
        def unread():
            return struct.unpack("i", fcntl.ioctl(master, termios.FIONREAD, b"\0" * 4))[0]
        for resize in range(40):
            if unread() >= 4095:
                break
            fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 26 - resize % 2, 80, 0, 0))
            time.sleep(0.1)
        self.assertGreaterEqual(unread(), 4095)
        os.write(master, b"\x1b")
        deadline = time.monotonic() + 5
        while termios.tcgetattr(master) != shell_modes:
            self.assertLess(time.monotonic(), deadline, "the modes were not given back")
            time.sleep(0.01)
        self.assertIsNone(proc.poll(), "the program ended before the key came")
        os.write(master, b"\x03")
        self.assertEqual(proc.wait(timeout=10), 0)
        after = b""
        fcntl.fcntl(master, fcntl.F_SETFL, os.O_NONBLOCK)
        try:
            while True:
                after += os.read(master, 65536)
        except (BlockingIOError, OSError):
            pass
        # The terminal leaves full-screen mode, shows the cursor and is blank.
        for name in ("rmcup", "cnorm"):
            self.assertIn(capability(term, name), after, name)
        self.assertTrue(after.endswith(b"\x1b[H\x1b[2J"), after[-60:])


class HangUp(unittest.TestCase):
    def test_a_terminal_that_hangs_up_ends_the_program(self):
        # The terminal is not the program's controlling terminal, so no SIGHUP
        # comes: the program must notice the hang-up by itself.
        folder, binary = own_folder(self)
        master, slave = pty.openpty()
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        proc = subprocess.Popen([binary], stdin=slave, stdout=slave, stderr=slave, env=env,
                                start_new_session=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        os.close(slave)
        read_until(self, master, b"Time Now")
        os.close(master)
        self.assertEqual(proc.wait(timeout=10), 128 + signal.SIGHUP)


if __name__ == "__main__":
    unittest.main()
