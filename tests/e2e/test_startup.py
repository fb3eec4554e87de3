import unittest

from harness import Quaywise

VERSION = "quaywise version .99b  by the quaywise developers"


class MissingMenuFile(unittest.TestCase):
    def setUp(self):
        self.q = Quaywise(files={})

    def tearDown(self):
        self.q.close()

    def test_error_screen_then_enter_ends_blank_with_status_zero(self):
        q = self.q
        s = q.wait_text(10, 0, "Press [ENTER]")
        self.assertEqual(s.text(3), " " * 80)
        self.assertEqual(s.text(5, 0, 7), "ERROR: ")
        self.assertEqual(s.text(7).rstrip(), "HRMPH!...  couldn't open menu file: menu.dat")
        self.assertEqual(s.text(8).rstrip(), VERSION)
        self.assertEqual(s.attrs(7, 0, 80), {7})
        for row in (0, 1, 2, 4, 6, 9, 11):
            self.assertEqual(s.text(row).strip(), "", row)
        q.type("bye")
        q.wait_text(11, 0, "bye")
        q.send("Enter")
        self.assertEqual(q.wait_exit(), 0)
        s = q.screen()
        self.assertTrue(s.blank(), s.dump())
        self.assertEqual(q.pane("#{cursor_flag}"), "1")
        self.assertEqual(q.pane("#{cursor_x},#{cursor_y}"), "0,0")
        self.assertTrue(q.files_unchanged())

    def test_named_menu_file_is_looked_up_beside_the_program(self):
        self.q.close()
        self.q = Quaywise(files={}, args=[" my menu.txt "])
        s = self.q.wait_text(10, 0, "Press [ENTER]")
        self.assertEqual(s.text(7).rstrip(), "HRMPH!...  couldn't open menu file: my menu.txt")
        self.q.send("Enter")
        self.assertEqual(self.q.wait_exit(), 0)
        self.assertTrue(self.q.files_unchanged())


if __name__ == "__main__":
    unittest.main()
