"""quaywise --board, the real binary in tmux at 80x25 under a clock moved by
hand: the golden screens of the unit tests, the minute's change, a file
replaced by rename or unreadable, keys, half an hour alone, timetables in
turn, a spoilt screen, the signals that end it and its start-up errors."""

import os
import signal
import time
import unittest

import golden
from harness import Quaywise, example_files
from test_golden import golden_data
from test_terminal import FOREIGN, cells, wait_stopped, write_to_terminal

FOOTER = "Departure board: the next trains, minutes to go renewed every minute."
CLOSE = 0xB0


def line(hour, time1, text1, time2, text2="Platform 1"):
    return f"d{hour}{time1} {text1:<18}{time2} {text2:<15}".encode()


def timetable(heading, *rows):
    return b"".join(r + b"\r\n" for r in (heading.encode(),) + rows)


MENU = (b"Station Railway\r\n"
        b"Description                 Datafile    Key\r\n"
        b"Northbound                  north.dat   n\r\n"
        b"Southbound                  south.dat   s\r\n")
# Weekday trains at 14:36, 14:50 and 15:20 going north, 15:05 going south.
NORTH = timetable("Dep.  Northbound", line("14", "02:36", "Local", "03:06"), line("14", "02:50", "Fast", "03:20"),
                  line("15", "03:20", "Local", "03:50"))
SOUTH = timetable("Dep.  Southbound", line("15", "03:05", "Local", "03:40"))
FILES = {"menu.dat": MENU, "north.dat": NORTH, "south.dat": SOUTH}


def footer_row(s):
    return next(r for r in range(2, 18) if s.text(r, 0, len(FOOTER)) == FOOTER)


class Board(unittest.TestCase):
    def start(self, files=FILES, keys="n", when="2026-12-21 14:35:00", more=(), **kw):
        self.q = Quaywise(files=files, args=["--board", keys, *more], when=when, **kw)
        self.addCleanup(self.q.close)
        return self.q

    def shown(self, row, col, text, timeout=10.0):
        return self.q.wait_text(row, col, text, timeout=timeout)

    def write(self, name, data):
        """A file replaced as the import does it: written beside, renamed into place."""
        path = os.path.join(self.q.home, name)
        with open(path + ".new", "wb") as f:
            f.write(data)
        os.replace(path + ".new", path)


class GoldenScreens(Board):
    def test_the_golden_screens_at_their_times(self):
        cases = [
            ("board-morning.screen", example_files(), "h", "2026-12-21 07:20:00"),
            ("board-due.screen", example_files(), "h", "2026-12-21 14:30:40"),
            ("board-friday.screen", example_files(), "h", "2026-12-25 23:20:00"),
            ("board-sunday.screen", example_files(), "h", "2026-12-27 22:50:00"),
            ("board-nothing.screen", golden_data(), "w", "2026-12-25 19:30:00"),
        ]
        for name, files, key, when in cases:
            with self.subTest(screen=name):
                q = self.start(files=files, keys=key, when=when)
                golden.wait_for_golden(q, name)
                self.assertIsNone(q.exit_status())
                q.close()


class Live(Board):
    def test_the_minute_changes_the_countdown_and_a_train_that_left_goes(self):
        q = self.start(when="2026-12-21 14:35:30")
        s = self.shown(2, 0, "02:36 Local")
        self.assertEqual(s.text(2, 45, 12), "     1    31")
        q.set_time("2026-12-21 14:35:59")
        q.set_time("2026-12-21 14:36:00")
        s = self.shown(0, 20, "2:36 PM")
        self.assertEqual(s.text(2, 45, 12), "     0    30")
        self.assertEqual(s.attrs(2, 45, 6), {CLOSE})
        q.set_time("2026-12-21 14:37:00")
        s = self.shown(0, 20, "2:37 PM")
        self.assertEqual(s.text(2, 0, 10), "02:50 Fast")
        self.assertEqual(s.text(2, 45, 12), "    13    43")
        # The next weekday's trains follow today's last.
        self.assertEqual(s.text(4, 0, 5) + s.text(4, 45, 12), "02:36  1439  1469")
        self.assertEqual(footer_row(s), 7)
        self.assertEqual(s.text(8).rstrip(), "File:north.dat    - Northbound")

    def test_across_midnight_the_day_and_its_service_are_the_clocks(self):
        files = dict(FILES, **{"north.dat": timetable(
            "Dep.  Northbound", b"d2311:59 Last weekday      12:20 Platform 2     ",
            b"w0012:10 Weekend night     12:40 Platform 1     ")})
        q = self.start(files=files, when="2026-12-25 23:59:00")
        s = self.shown(2, 0, "11:59")
        self.assertEqual(s.text(0).rstrip(), "Weekdays  Time Now: 11:59 PM  12-25-2026   Friday")
        self.assertEqual(s.text(3, 0, 5) + s.text(3, 45, 12), "12:10    11    41")
        q.set_time("2026-12-26 00:00:00")
        s = self.shown(0, 0, "Weekends  Time Now: 12:00 AM  12-26-2026   Saturday")
        self.assertEqual(s.text(2, 0, 5) + s.text(2, 45, 12), "12:10    10    40")
        self.assertEqual(s.text(3, 0, 5) + s.text(3, 45, 12), "12:10  1450  1480")

    def test_half_an_hour_alone_it_goes_on_minute_by_minute(self):
        q = self.start()
        self.shown(2, 0, "02:36")
        for minute in range(36, 66):
            h, m = divmod(14 * 60 + minute, 60)
            q.set_time(f"2026-12-21 {h:02d}:{m:02d}:00")
            self.shown(0, 20, f"{h - 12}:{m:02d} PM")
            self.assertIsNone(q.exit_status())
        s = q.screen()
        self.assertEqual(s.text(2, 0, 5) + s.text(2, 45, 12), "03:20    15    45")
        self.assertEqual(q.pane("#{cursor_flag}"), "0")


class TheFile(Board):
    def test_a_file_replaced_by_rename_is_shown_within_the_minute(self):
        q = self.start()
        self.shown(1, 0, "Dep.  Northbound")
        self.write("north.dat", timetable("Dep.  New timetable", line("14", "02:45", "Extra", "03:15")))
        q.set_time("2026-12-21 14:36:00")
        s = self.shown(1, 0, "Dep.  New timetable")
        self.assertEqual(s.text(2, 0, 11) + s.text(2, 45, 12), "02:45 Extra     9    39")
        self.assertEqual(s.text(0, 65), " " * 15)

    def test_an_unreadable_file_keeps_the_last_rows_and_says_so_until_a_good_one_comes(self):
        q = self.start()
        self.shown(1, 0, "Dep.  Northbound")
        path = os.path.join(q.home, "north.dat")
        os.remove(path)
        os.mkdir(path)
        q.set_time("2026-12-21 14:37:00")
        s = self.shown(0, 65, "File unreadable")
        self.assertEqual(s.attrs(0, 65, 15), {0x70})
        self.assertEqual(s.text(1, 0, 16), "Dep.  Northbound")
        self.assertEqual(s.text(2, 0, 10) + s.text(2, 45, 12), "02:50 Fast    13    43")
        os.rmdir(path)
        self.write("north.dat", timetable("Dep.  New timetable", line("15", "03:30", "Extra", "03:55")))
        q.set_time("2026-12-21 14:38:00")
        s = self.shown(1, 0, "Dep.  New timetable")
        self.assertEqual(s.text(0, 65), " " * 15)
        self.assertIsNone(q.exit_status())


class InTurn(Board):
    def test_two_keys_in_turn_with_their_place_on_the_status_row(self):
        q = self.start(keys="s,N", more=("--cycle", "3"))
        s = self.shown(1, 0, "Dep.  Southbound")
        self.assertEqual(s.text(0, 74), "1 of 2")
        q.set_time("2026-12-21 14:35:03")
        s = self.shown(1, 0, "Dep.  Northbound")
        self.assertEqual(s.text(0, 74), "2 of 2")
        self.assertEqual(s.text(footer_row(s) + 1).rstrip(), "File:north.dat    - Northbound")
        q.set_time("2026-12-21 14:35:06")
        s = self.shown(1, 0, "Dep.  Southbound")
        self.assertEqual(s.text(0, 74), "1 of 2")


class Keys(Board):
    def test_keys_change_nothing_and_r_writes_over_a_spoilt_screen(self):
        q = self.start()
        board = cells(self.shown(2, 0, "02:36"))
        for key in ("Escape", "Enter", "q", "Up", "Down", "F1", "Space", "x"):
            q.send(key)
        q.type("h")
        # The clock moves within the minute: the keys were read, and nothing changed.
        q.set_time("2026-12-21 14:35:05")
        time.sleep(1.5)
        self.assertIsNone(q.exit_status())
        self.assertEqual(cells(q.screen()), board)
        write_to_terminal(q, FOREIGN)
        q.wait_for(lambda s: "job done" in s.text(4), what="the foreign text")
        q.type("r")
        q.wait_for(lambda s: cells(s) == board, what="the board after R")
        self.assertEqual(q.pane("#{cursor_flag}"), "0")

    def test_a_spoilt_screen_is_written_over_at_the_next_minute(self):
        q = self.start()
        board = cells(self.shown(2, 0, "02:36"))
        write_to_terminal(q, FOREIGN)
        q.wait_for(lambda s: "job done" in s.text(4), what="the foreign text")
        q.set_time("2026-12-21 14:36:00")
        s = self.shown(0, 20, "2:36 PM")
        s = q.wait_for(lambda s: "job done" not in s.text(4) and "USB" not in s.dump(), what="the board written whole")
        self.assertEqual(cells(s)[1], board[1])
        self.assertEqual(s.text(2, 45, 12), "     0    30")


class ResizeAndStop(Board):
    def test_a_resize_shows_the_top_left_and_growing_back_repaints_all(self):
        q = self.start()
        full = cells(self.shown(2, 0, "02:36"))
        q.resize(60, 20)
        q.wait_for(lambda s: cells(s, 20, 60) == [line[:60] for line in full[:20]], what="the top-left 60x20")
        q.resize(80, 25)
        q.wait_for(lambda s: cells(s) == full, what="the whole board again")

    def test_ctrl_z_gives_the_terminal_back_and_fg_shows_the_board_at_the_time_then(self):
        q = self.start(record_modes=True, job_control=True)
        full = cells(self.shown(2, 0, "02:36"))
        before = q.wait_file("modes-before").strip()
        q.send("C-z")
        wait_stopped(self, q.program_pid())
        self.assertEqual(q.modes_now(), before)
        q.continue_job()
        q.wait_for(lambda s: cells(s) == full, what="the whole board, repainted")
        q.set_time("2026-12-21 14:36:00")
        s = self.shown(0, 20, "2:36 PM")
        self.assertEqual(s.text(2, 45, 12), "     0    30")
        self.assertEqual(q.pane("#{cursor_flag}"), "0")


class Ending(Board):
    def test_sigterm_sigint_and_sighup_end_it_with_the_terminal_given_back(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                q = self.start(record_modes=True)
                self.shown(2, 0, "02:36")
                os.kill(q.program_pid(), sig)
                self.assertEqual(q.wait_exit(), 128 + sig)
                s = q.screen()
                self.assertTrue(s.blank(), s.dump())
                self.assertEqual(q.pane("#{cursor_x},#{cursor_y}"), "0,0")
                self.assertEqual(q.pane("#{alternate_on}"), "0")
                self.assertEqual(q.pane("#{cursor_flag}"), "1")
                self.assertEqual(q.wait_file("modes-after"), q.wait_file("modes-before"))
                q.close()

    def test_a_key_no_entry_has_is_status_2_and_one_line_that_names_it(self):
        cases = [
            ("n,zz", [], "quaywise: --board: no entry of the menu file 'menu.dat' has the key 'zz'\n"),
            ("n", ["other.dat"], "quaywise: cannot open the menu file 'other.dat': No such file or directory\n"),
        ]
        for keys, more, said in cases:
            with self.subTest(keys=keys, more=more):
                q = self.start(keys=keys, more=more, redirect="2> {dir}/err")
                self.assertEqual(q.wait_exit(), 2)
                self.assertEqual(q.wait_file("err"), said)
                q.close()


if __name__ == "__main__":
    unittest.main()
