"""The program's own messages on standard error and its texts on standard
output: a failed write is never a success, a lack of memory or of file
descriptors is named as such, and no message carries a raw control byte."""

import os
import pty
import re
import resource
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
from harness import Quaywise, example_files


def folder_with_examples(test):
    """A fresh folder holding a copy of the binary beside the sample data."""
    folder = tempfile.mkdtemp(prefix="quaywise-messages-")
    test.addCleanup(shutil.rmtree, folder, True)
    shutil.copy2(harness.BINARY, os.path.join(folder, "quaywise"))
    for name, data in example_files().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return os.path.join(folder, "quaywise")


def importer():
    """quaywise-gtfs, built beside the viewer."""
    return os.path.join(os.path.dirname(harness.BINARY), "quaywise-gtfs")


def small_feed(test):
    """A folder feed of one train from Quayside to Harbour Point."""
    folder = tempfile.mkdtemp(prefix="quaywise-messages-feed-")
    test.addCleanup(shutil.rmtree, folder, True)
    tables = {
        "stops.txt": "stop_id,stop_name\nQS,Quayside\nHP,Harbour Point\n",
        "routes.txt": "route_id,route_short_name,route_long_name,route_type\nR1,H,Harbour Line,2\n",
        "calendar.txt": "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                        "WK,1,1,1,1,1,0,0,20260101,20271231\n",
        "trips.txt": "route_id,service_id,trip_id\nR1,WK,T1\n",
        "stop_times.txt": "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                          "T1,06:00:00,06:00:00,QS,1\nT1,06:20:00,06:20:00,HP,2\n",
    }
    for name, text in tables.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    return folder


def limited(kind, value):
    def apply():
        resource.setrlimit(kind, (value, value))
    return apply


def loads_under(binary, limit):
    """Whether the binary gets as far as its own code under the limit: below
    some limits the dynamic loader fails, or crashes, before it."""
    run = subprocess.run([binary, "--version"], capture_output=True, timeout=20, preexec_fn=limit)
    return run.returncode == 0 and run.stdout.startswith(b"quaywise version")


class WriteErrors(unittest.TestCase):
    def test_a_text_that_cannot_be_written_is_reported_with_a_failing_status(self):
        binary = folder_with_examples(self)
        cases = [
            ("--help", ">/dev/full", "No space left on device"),
            ("--version", ">/dev/full", "No space left on device"),
            ("--version", ">&-", "Bad file descriptor"),
            ("--help", ">&-", "Bad file descriptor"),
            ("--check", ">/dev/full", "No space left on device"),
            ("--check --explain", ">&-", "Bad file descriptor"),
        ]
        for args, redirect, cause in cases:
            with self.subTest(args=args, redirect=redirect):
                run = subprocess.run(["sh", "-c", f'"$0" {args} {redirect}', binary],
                                     stderr=subprocess.PIPE, timeout=20)
                self.assertNotEqual(run.returncode, 0)
                self.assertEqual(run.stderr.decode(), f"quaywise: cannot write to standard output: {cause}\n")

    def test_the_importers_output_that_cannot_be_written_is_an_error(self):
        gtfs = importer()
        feed = small_feed(self)
        timetable = f"timetable {feed} Quayside HP --weekday 2026-12-23 --weekend 2026-12-26"
        full, closed = "No space left on device", "Bad file descriptor"
        cases = [
            ("--help", ">/dev/full", 2, f"standard output: cannot be written ({full})"),
            ("--version", ">&-", 2, f"standard output: cannot be written ({closed})"),
            (f"stops {feed} quay", ">/dev/full", 1, f"standard output: cannot be written ({full})"),
            (f"stops {feed}", ">&-", 1, f"standard output: cannot be written ({closed})"),
            (timetable, ">/dev/full", 1, f"standard output: cannot be written ({full})"),
            (timetable, ">&-", 1, f"standard output: cannot be written ({closed})"),
            (f"{timetable} -o /proc/self/fd/1", ">/dev/full", 1, f"/proc/self/fd/1: cannot be written ({full})"),
        ]
        for args, redirect, status, says in cases:
            with self.subTest(args=args, redirect=redirect):
                run = subprocess.run(["sh", "-c", f'"$0" {args} {redirect}', gtfs],
                                     stderr=subprocess.PIPE, timeout=20)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertEqual(run.stderr.decode().splitlines()[-1], f"quaywise-gtfs: {says}")

    def test_a_pipe_whose_reader_goes_away_is_a_failed_write(self):
        gtfs = importer()
        feed = small_feed(self)
        read, write = os.pipe()
        os.set_blocking(write, False)
        try:
            while True:
                os.write(write, b"x" * 4096)
        except BlockingIOError:
            pass
        proc = subprocess.Popen([gtfs, "timetable", feed, "Quayside", "HP", "--weekday", "2026-12-23",
                                 "-o", "/proc/self/fd/1"], stdout=write, stderr=subprocess.PIPE)
        os.close(write)
        pipe = os.readlink(f"/proc/self/fd/{read}")
        try:
            # Once the import has the pipe open a second time it waits to
            # write into the full pipe: then its reader goes away.
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                try:
                    held = [f for f in os.listdir(f"/proc/{proc.pid}/fd")
                            if os.readlink(f"/proc/{proc.pid}/fd/{f}") == pipe]
                except OSError:
                    held = []
                if len(held) >= 2 or proc.poll() is not None:
                    break
                time.sleep(0.01)
            self.assertGreaterEqual(len(held), 2, "the import never opened the pipe")
        finally:
            os.close(read)
        err = proc.stderr.read().decode()
        proc.stderr.close()
        self.assertEqual(proc.wait(timeout=20), 1, err)
        self.assertEqual(err.splitlines()[-1], "quaywise-gtfs: /proc/self/fd/1: cannot be written (Broken pipe)")

    def test_the_importers_output_to_a_pipe_succeeds(self):
        gtfs = importer()
        feed = small_feed(self)
        timetable = [gtfs, "timetable", feed, "Quayside", "HP", "--weekday", "2026-12-23", "--weekend", "2026-12-26"]
        plain = subprocess.run(timetable, capture_output=True, timeout=20)
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertTrue(plain.stdout.startswith(b"Dep.  Quayside"), plain.stdout)
        # The pipe named as the file to write: written into, as it is.
        named = subprocess.run(timetable + ["-o", "/proc/self/fd/1"], capture_output=True, timeout=20)
        self.assertEqual((named.returncode, named.stdout), (0, plain.stdout), named.stderr)
        for args in ["--help"], ["--version"], ["stops", feed]:
            with self.subTest(args=args):
                run = subprocess.run([gtfs, *args], capture_output=True, timeout=20)
                self.assertEqual((run.returncode, run.stderr), (0, b""))
                self.assertTrue(run.stdout.endswith(b"\n"), run.stdout)

    def test_the_same_texts_written_to_a_pipe_succeed(self):
        binary = folder_with_examples(self)
        for args, start in (["--help"], "usage: quaywise"), (["--version"], "quaywise version"), \
                (["--check"], ""):
            with self.subTest(args=args):
                run = subprocess.run([binary, *args], capture_output=True, timeout=20)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stderr, b"")
                self.assertTrue(run.stdout.decode().startswith(start), run.stdout)
                self.assertTrue(run.stdout.endswith(b"\n"))


class OutOfMemory(unittest.TestCase):
    def test_check_under_a_memory_limit_ends_with_one_line(self):
        # The limit is stepped over the range where the program can just be
        # loaded: each run either works or says in one line that memory ran
        # out; it never aborts.
        binary = folder_with_examples(self)
        said = 0
        for kib in range(4096, 16384, 64):
            limit = limited(resource.RLIMIT_AS, kib * 1024)
            if not loads_under(binary, limit):
                continue
            run = subprocess.run([binary, "--check"], capture_output=True, timeout=20, preexec_fn=limit)
            err = run.stderr.decode(errors="replace")
            with self.subTest(kib=kib, status=run.returncode, stderr=err):
                if err:
                    self.assertEqual((run.returncode, err), (2, "quaywise: out of memory\n"))
                    said += 1
                else:
                    self.assertEqual(run.returncode, 0)
        self.assertGreater(said, 0, "no limit made the check run out of memory")


def start_on_a_pty(binary, limit):
    """Runs the viewer on a fresh pseudo-terminal under a resource limit,
    presses Esc once it draws; its status and standard error."""
    master, slave = pty.openpty()
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("LD_PRELOAD", None)
    proc = subprocess.Popen([binary], stdin=slave, stdout=slave, stderr=subprocess.PIPE, env=env,
                            preexec_fn=limit, close_fds=True, start_new_session=True)
    os.close(slave)
    seen = b""
    deadline = time.monotonic() + 10
    try:
        while proc.poll() is None and b"Time Now" not in seen and time.monotonic() < deadline:
            try:
                seen += os.read(master, 65536)
            except OSError:
                break
        if proc.poll() is None:
            os.write(master, b"\x1b")
        err = proc.stderr.read().decode(errors="replace")
        return proc.wait(timeout=10), err
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.stderr.close()
        os.close(master)


class StartUpUnderLimits(unittest.TestCase):
    # What names the lack: the program's own words (strerror), or ncurses'
    # own line when it gives up by itself.
    CAUSE = re.compile(r"Too many open files|Cannot allocate memory|Out of memory|out of memory")

    def check_limits(self, kind, values):
        """Each limit that lets the program load: it starts, or ends with one
        line that names the lack; it never crashes."""
        binary = folder_with_examples(self)
        named = 0
        for value in values:
            limit = limited(kind, value)
            if not loads_under(binary, limit):
                continue
            status, err = start_on_a_pty(binary, limit)
            with self.subTest(limit=value, status=status, stderr=err):
                if status == 0:
                    self.assertEqual(err, "")
                else:
                    self.assertIn(status, (1, 2))
                    self.assertEqual(len(err.splitlines()), 1)
                    self.assertRegex(err, self.CAUSE)
                    self.assertNotIn("unknown terminal type", err)
                    if err.startswith("quaywise: "):
                        named += 1
        return named

    def test_too_few_file_descriptors_are_named_not_the_terminal(self):
        self.assertGreater(self.check_limits(resource.RLIMIT_NOFILE, range(3, 10)), 0)

    def test_too_little_memory_is_named_not_the_terminal(self):
        self.assertGreater(self.check_limits(resource.RLIMIT_AS, range(4096 * 1024, 12288 * 1024, 32 * 1024)), 0)


class ControlBytesInMessages(unittest.TestCase):
    def test_options_are_echoed_with_controls_spelled_out(self):
        binary = folder_with_examples(self)
        cases = [
            (b"--\x1b]2;x\x07", "--\\x1B]2;x\\x07"),
            (b"--\x1b[2J\x9b2J\xc2\x9b2J", "--\\x1B[2J\\x9B2J\\xC2\\x9B2J"),
            (b"--z\xc3\xbcrich", "--z\u00fcrich"),
            (b"--a\rb\x7f", "--a\\x0Db\\x7F"),
        ]
        for arg, shown in cases:
            with self.subTest(arg=arg):
                run = subprocess.run([binary, arg], capture_output=True, timeout=20)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stderr.decode(errors="replace"),
                                 f"quaywise: unknown option '{shown}' (quaywise --help lists the options)\n")

    def test_a_term_value_is_echoed_with_controls_spelled_out(self):
        cases = [
            ("x\x1b[2J\x07", "x\\x1B[2J\\x07"),
            ("z\u00fcrich", "z\u00fcrich"),
        ]
        for term, shown in cases:
            with self.subTest(term=term):
                q = Quaywise(files=example_files(), term=term, redirect="2>{dir}/err")
                try:
                    self.assertEqual(q.wait_exit(), 1)
                    with open(q.path("err"), "rb") as f:
                        self.assertEqual(f.read().decode(errors="replace"), f"quaywise: unknown terminal type '{shown}' (TERM)\n")
                finally:
                    q.close()

    def test_check_output_holds_no_control_byte(self):
        binary = folder_with_examples(self)
        run = subprocess.run([binary, "--check", "\x1b]2;menu\x07.dat"], capture_output=True, timeout=20)
        self.assertEqual(run.returncode, 2)
        self.assertTrue(run.stdout)
        self.assertIsNone(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]", run.stdout), run.stdout)


if __name__ == "__main__":
    unittest.main()


def feed_of(test, tables):
    """A folder feed of the small feed's tables, some replaced."""
    folder = small_feed(test)
    for name, text in tables.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    return folder


class ImportMessages(unittest.TestCase):
    """What the import says of the dates it took and of pairs without trains,
    as a user reads it."""

    def run_import(self, *args):
        run = subprocess.run([importer(), *args], capture_output=True, timeout=60)
        return run.returncode, run.stderr.decode()

    def test_a_week_of_the_same_trains_under_their_own_trip_ids_is_the_same(self):
        calendar = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
        trips = "route_id,service_id,trip_id\n"
        times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
        for day in range(5):
            days = ["0"] * 7
            days[day] = "1"
            calendar += f"S{day},{','.join(days)},20260101,20271231\n"
            trips += f"R1,S{day},T{day}\n"
            times += f"T{day},06:00:00,06:00:00,QS,1\nT{day},06:20:00,06:20:00,HP,2\n"
        feed = feed_of(self, {"calendar.txt": calendar, "trips.txt": trips, "stop_times.txt": times})
        status, err = self.run_import("timetable", feed, "Quayside", "HP", "-o", os.path.join(feed, "t.dat"),
                                      "--weekday", "2026-12-23", "--weekend", "2026-12-26")
        self.assertEqual(status, 0, err)
        self.assertIn("quaywise-gtfs: Quayside to Harbour Point: weekdays as on Wednesday 2026-12-23, 1 train; "
                      "Monday, Tuesday, Thursday, Friday the same\n", err)

    def test_no_train_says_why_and_dates_outside_the_feed_name_its_range(self):
        boards_nowhere = feed_of(self, {
            "routes.txt": "route_id,route_short_name,route_long_name,route_type\nR1,M1,,3\n",
            "stop_times.txt": "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type\n"
                              "T1,06:00:00,06:00:00,QS,1,1\nT1,06:20:00,06:20:00,HP,2,0\n"})
        cases = [
            (boards_nowhere, ["--weekday", "2026-12-23", "--weekend", "2026-12-26"], 1,
             "quaywise-gtfs: no bus runs from Quayside to Harbour Point on Wednesday 2026-12-23 or Saturday "
             "2026-12-26: 1 trip calls at Quayside and later at Harbour Point but let no one on at Quayside: "
             "nothing written\n"),
            (small_feed(self), ["--date", "2028-03-01"], 1,
             "quaywise-gtfs: Wednesday 2028-03-01 and Saturday 2028-03-04 lie outside the dates of the feed: "
             "the feed covers 2026-01-01 to 2027-12-31: nothing written\n"),
            (small_feed(self), ["--nearest", "--date", "2027-12-26"], 0,
             "quaywise-gtfs: the nearest days taken: weekdays as on Monday 2027-12-27, weekends as on Sunday "
             "2027-12-26\n"),
            (small_feed(self), ["--nearest", "--date", "2027-12-26"], 0,
             "quaywise-gtfs: the feed ends on Friday 2027-12-31, within 7 days of the chosen dates: the feed "
             "covers 2026-01-01 to 2027-12-31; a newer feed is needed soon\n"),
        ]
        for feed, dates, status, says in cases:
            with self.subTest(says=says):
                menu = os.path.join(feed, "menu")
                got, err = self.run_import("menu", feed, menu, "--title", "T", "Quayside", "Harbour Point", *dates)
                self.assertEqual(got, status, err)
                self.assertIn(says, err)
                self.assertEqual(os.path.exists(os.path.join(menu, "menu.dat")), status == 0)
