import unittest

from harness import Quaywise, example_files

CLOSE = 0xB0


class TypicalUse(unittest.TestCase):
    def tearDown(self):
        self.q.close()

    def open_harbour_line(self, when):
        self.q = Quaywise(files=example_files(), when=when)
        self.q.wait_text(17, 5, "Select a Train Schedule to View")
        self.q.type("h")
        return self.q.wait_for(lambda s: any(s.text(r, 0, 21) == "Press [ENTER] to exit" for r in range(2, 17)),
                               what="the timetable footer")

    def test_monday_the_viewed_hour_moves_and_enter_returns(self):
        # The first screen cell for cell: harbin.screen in test_golden.py.
        self.open_harbour_line("2026-12-21 14:35:00")
        q = self.q
        q.send("Down")
        s = q.wait_text(0, 20, "3:00 PM")
        self.assertEqual(s.text(2, 0, 5), "02:00")
        q.send("Up")
        q.send("Up")
        s = q.wait_text(0, 20, "1:00 PM")
        self.assertEqual(s.text(2, 0, 5), "12:00")
        q.send("Enter")
        s = q.wait_text(17, 5, "Select a Train Schedule to View")
        self.assertEqual(s.text(4, 15, 23), " H Harbour Line inbound")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())
        self.assertEqual(q.pane("#{cursor_flag}"), "1")
        self.assertTrue(q.files_unchanged())

    def test_saturday_lists_the_weekend_service(self):
        s = self.open_harbour_line("2026-12-26 14:35:00")
        q = self.q
        self.assertEqual(s.text(0).rstrip(), "Weekends  Time Now: 2:35 PM  12-26-2026   Saturday")
        self.assertEqual(s.text(2, 0, 57), "01:00 All stations      01:26 Platform 1         **    **")
        self.assertEqual(s.text(3, 0, 57), "02:00 All stations      02:26 Platform 2         **    **")
        self.assertEqual(s.text(4, 0, 57), "03:00 All stations      03:26 Platform 1         25    51")
        self.assertEqual(s.attrs(4, 0, 5), {CLOSE})
        self.assertEqual(s.attrs(4, 45, 6), {CLOSE})
        self.assertEqual(s.text(5, 0, 5), "04:00")
        q.send("r")
        q.send("Escape")
        s = q.wait_text(17, 5, "Select a Train Schedule to View")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.files_unchanged())

    def test_around_noon_the_afternoon_trains_count_down_to_the_afternoon(self):
        self.q = Quaywise(files=example_files(), when="2026-12-21 12:10:00")
        q = self.q
        q.wait_text(17, 5, "Select a Train Schedule to View")
        q.type("v")
        s = q.wait_text(0, 20, "12:10 PM")
        # (key, viewed time shown, rows that must be listed)
        steps = [
            (None, "12:10 PM", ["11:32 Via Stony Brig    12:13 Shuttle            **     3",
                                "12:12 Via Ferndale      12:53 Shuttle             2    43",
                                "12:52 Via Ferndale      01:33 Shuttle            42    83",
                                "01:32 Via Stony Brig    02:13 Shuttle            82   123"]),
            ("Up", "11:00 AM", ["10:52 Via Ferndale      11:33 Shuttle            **    33",
                                "11:32 Via Stony Brig    12:13 Shuttle            32    73"]),
            ("Down", "12:00 PM", ["12:52 Via Ferndale      01:33 Shuttle            52    93",
                                  "01:32 Via Stony Brig    02:13 Shuttle            92   133"]),
            ("Down", "1:00 PM", ["12:52 Via Ferndale      01:33 Shuttle            **    33",
                                 "01:32 Via Stony Brig    02:13 Shuttle            32    73"]),
        ]
        for key, shown, listed in steps:
            if key:
                q.send(key)
                s = q.wait_text(0, 20, shown)
            rows = [s.text(r, 0, 57) for r in range(2, 16)]
            for line in listed:
                self.assertIn(line, rows, shown)
        q.send("Escape")
        q.wait_text(17, 5, "Select a Train Schedule to View")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)

    def test_left_alone_redrawn_five_times_then_the_end(self):
        self.open_harbour_line("2026-12-21 14:35:00")
        q = self.q
        # Each step moves the clock 61 s and the date a day on, so every redraw
        # shows on the status row.
        for n in range(1, 6):
            q.set_time(f"2026-12-{21 + n} 14:{35 + n:02d}:{n:02d}")
            s = q.wait_text(0, 29, f"12-{21 + n}-2026")
            self.assertEqual(s.text(0, 20, 7), "2:35 PM")
            self.assertIsNone(q.exit_status())
        q.set_time("2026-12-27 14:41:06")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())
        self.assertTrue(q.files_unchanged())


if __name__ == "__main__":
    unittest.main()
