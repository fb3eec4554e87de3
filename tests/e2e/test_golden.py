"""The screens that wait for a key, on a real terminal, cell for cell as
their golden files under tests/golden/ (the same files the unit tests use)."""

import os
import unittest

import golden
from harness import Quaywise, example_files


def golden_data():
    """The menu and the timetable of the "every colour" screen."""
    folder = golden.path("data")
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return files


class GoldenScreens(unittest.TestCase):
    """Monday 21 December 2026 at 14:35:00, as in the unit tests."""

    def start(self, files, when="2026-12-21 14:35:00"):
        self.q = Quaywise(files=files, when=when)
        return self.q

    def tearDown(self):
        self.q.close()

    def test_sample_menu(self):
        q = self.start(example_files())
        golden.wait_for_golden(q, "menu.screen")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)

    def see_timetable(self, key, screen):
        """From the menu, the timetable of this key as its golden screen, then
        back to the menu and out."""
        q = self.q
        q.type(key)
        golden.wait_for_golden(q, screen)
        q.send("Escape")
        q.wait_text(17, 5, "Select a Train Schedule to View")
        q.send("Escape")
        self.assertEqual(q.wait_exit(), 0)

    def test_sample_timetable(self):
        q = self.start(example_files())
        golden.wait_for_golden(q, "menu.screen")
        self.see_timetable("h", "harbin.screen")

    def test_valley_shuttle_at_twenty_past_ten(self):
        q = self.start(example_files(), when="2026-12-21 10:20:00")
        q.wait_text(17, 5, "Select a Train Schedule to View")
        self.see_timetable("v", "valley.screen")

    def test_every_colour_of_the_listing(self):
        q = self.start(golden_data())
        q.wait_text(17, 5, "Select a Train Schedule to View")
        self.see_timetable("c", "colours.screen")

    def test_menu_file_cannot_be_opened(self):
        q = self.start({})
        golden.wait_for_golden(q, "menu-error.screen")
        q.send("Enter")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())

    def test_timetable_file_cannot_be_opened(self):
        files = example_files()
        del files["harbin.dat"]
        q = self.start(files)
        golden.wait_for_golden(q, "menu.screen")
        q.type("h")
        golden.wait_for_golden(q, "timetable-error.screen")
        q.send("Enter")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())


if __name__ == "__main__":
    unittest.main()
