import unittest

from harness import Quaywise, example_files


class SampleMenu(unittest.TestCase):
    def setUp(self):
        # Monday 21 December 2026, 14:35:00.
        self.q = Quaywise(files=example_files(), when="2026-12-21 14:35:00")

    def tearDown(self):
        self.q.close()

    def test_clock_runs_bar_moves_esc_ends(self):
        # The first screen cell for cell: menu.screen in test_golden.py.
        q = self.q
        q.wait_text(0, 41, "  Time Now: 2:35:00 PM ")
        q.set_time("2026-12-21 14:35:01")
        q.wait_text(0, 53, "2:35:01 PM ")

        q.send("Down")
        s = q.wait_for(lambda s: s.attr(5, 15) == 0x70, what="the bar on row 5")
        self.assertEqual(s.attrs(4, 15, 31), {0x07})
        self.assertEqual(s.text(5, 15, 24), " O Harbour Line outbound")
        q.send("Down")
        s = q.wait_for(lambda s: s.attr(7, 15) == 0x70, what="the bar over the gap on row 7")
        self.assertEqual(s.attrs(6, 2, 60), {0x07})

        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        s = q.screen()
        self.assertTrue(s.blank(), s.dump())
        self.assertEqual(q.pane("#{cursor_flag}"), "1")
        self.assertTrue(q.files_unchanged())

    def test_letter_that_names_no_entry_changes_nothing(self):
        q = self.q
        q.wait_text(0, 41, "  Time Now: 2:35:00 PM ")
        before = q.screen().dump()
        q.type("z")
        q.type("x")
        q.send("Down")
        q.wait_for(lambda s: s.attr(5, 15) == 0x70, what="the bar on row 5")
        q.send("Up")
        s = q.wait_for(lambda s: s.attr(4, 15) == 0x70, what="the bar back on row 4")
        self.assertEqual(s.dump(), before)
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.files_unchanged())

    def test_menu_times_out(self):
        q = self.q
        q.wait_text(0, 41, "  Time Now: 2:35:00 PM ")
        q.set_time("2026-12-21 14:39:50")
        q.wait_text(0, 53, "2:39:50 PM ")
        self.assertIsNone(q.exit_status())
        q.set_time("2026-12-21 14:40:00")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())
        self.assertTrue(q.files_unchanged())


if __name__ == "__main__":
    unittest.main()
