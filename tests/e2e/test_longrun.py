"""Long runs of the real binary under a stepped clock: the menu with keys
every three seconds for ten minutes, then a timetable screen with keys every
two seconds for ten minutes and left alone through all its idle redraws. Its memory stays flat (read from /proc) and it always
waits at the same stack pointer (the one /proc shows for the poll it sleeps
in), so the cycle between the screens never grows the stack."""

import datetime
import time
import unittest

from harness import Quaywise, example_files

MENU_PROMPT = "Select a Train Schedule to View"
FOOTER = "Press [ENTER] to exit"
POLL_CALLS = {"7", "271"}  # poll, ppoll
# Pages a long run may still touch for the first time (code, stack).
RSS_ALLOWANCE_KB = 128


def clock(t):
    """The menu's clock text for a datetime, e.g. '2:35:03 PM '."""
    h = t.hour % 12 or 12
    return f"{h}:{t.minute:02d}:{t.second:02d} {'PM' if t.hour >= 12 else 'AM'} "


class LongRun(unittest.TestCase):
    def setUp(self):
        # At 14:26:00 the tick count reads 28504, and the menu's time-out
        # comes only about 760 s later, once the count has passed 32767.
        self.start = datetime.datetime(2026, 12, 21, 14, 26, 0)
        self.q = Quaywise(files=example_files(), when=self.start.strftime("%Y-%m-%d %H:%M:%S"))
        self.samples = []

    def tearDown(self):
        self.q.close()

    def at(self, t):
        self.q.set_time(t.strftime("%Y-%m-%d %H:%M:%S"))

    def sample(self, screen):
        """The stack pointer of the program asleep in its poll, and its memory."""
        pid = self.q.pid()
        self.assertIsNotNone(pid)
        deadline = time.monotonic() + 10
        while True:
            with open(f"/proc/{pid}/syscall") as f:
                fields = f.read().split()
            if fields and fields[0] in POLL_CALLS:
                break
            if time.monotonic() > deadline:
                self.fail("the program never sleeps in its poll")
            time.sleep(0.01)
        with open(f"/proc/{pid}/status") as f:
            status = dict(line.split(":", 1) for line in f if ":" in line)
        self.samples.append((screen, int(fields[-2], 16), int(status["VmRSS"].split()[0]),
                             int(status["VmData"].split()[0])))

    def test_menu_and_timetable_for_a_long_time_keep_memory_and_stack_flat(self):
        q = self.q
        q.wait_text(17, 5, MENU_PROMPT)
        # Once round the cycle first, so that every screen has been shown.
        q.type("h")
        q.wait_for(lambda s: any(s.text(r, 0, len(FOOTER)) == FOOTER for r in range(2, 17)), what="the footer")
        q.send("Enter")
        q.wait_text(17, 5, MENU_PROMPT)
        self.sample("menu")

        t = self.start
        keys = ["Down", "Down", "Up", "z"]
        for n in range(200):  # every 3 s for ten minutes
            t += datetime.timedelta(seconds=3)
            self.at(t)
            k = keys[n % len(keys)]
            q.type(k) if len(k) == 1 else q.send(k)
            q.wait_text(0, 53, clock(t))
            self.sample("menu")
        self.assertIsNone(q.exit_status())

        q.type("h")
        q.wait_for(lambda s: any(s.text(r, 0, len(FOOTER)) == FOOTER for r in range(2, 17)), what="the footer")
        hour = t.hour
        for n in range(300):  # every 2 s for ten minutes, an hour back or on
            t += datetime.timedelta(seconds=2)
            self.at(t)
            up = n % 2 == 0
            q.send("Up" if up else "Down")
            hour = hour - 1 if up else hour + 1
            shown = f"{hour % 12 or 12}:00 {'PM' if hour >= 12 else 'AM'}"
            q.wait_text(0, 20, shown)
            self.sample("timetable")

        # Left alone: five idle redraws (the date on the status row shows
        # each), and the sixth time-out ends the program.
        for n in range(1, 6):
            t += datetime.timedelta(days=1, seconds=61)
            self.at(t)
            q.wait_text(0, 29, t.strftime("%m-%d-%Y"))
            self.sample("timetable")
        t += datetime.timedelta(seconds=61)
        self.at(t)
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())
        self.assertTrue(q.files_unchanged())

        menu = [s for s in self.samples if s[0] == "menu"]
        timetable = [s for s in self.samples if s[0] == "timetable"]
        self.assertEqual({s[1] for s in menu}, {menu[0][1]}, "the menu sleeps deeper as it runs")
        self.assertEqual({s[1] for s in timetable}, {timetable[0][1]}, "each redraw sleeps deeper")
        base_rss, base_data = menu[0][2], menu[0][3]
        self.assertLessEqual(max(s[2] for s in self.samples), base_rss + RSS_ALLOWANCE_KB,
                             f"resident memory grows from {base_rss} kB")
        self.assertEqual({s[3] for s in self.samples}, {base_data}, "the data segment grows")


if __name__ == "__main__":
    unittest.main()
