"""The program as a station display: the systemd unit in examples/, and every
screen on the Linux console's own terminal description (8 colours, bright
foregrounds by bold)."""

import glob
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
from harness import Quaywise

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
UNIT = os.path.join(EXAMPLES, "quaywise.service")
BOARD_UNIT = os.path.join(EXAMPLES, "quaywise-board.service")
# The viewer on the console: the menu display and the departure board.
DISPLAY_UNITS = ["quaywise.service", "quaywise-board.service"]
# The nightly import of a feed into the viewer's folder.
IMPORT_UNITS = ["quaywise-gtfs.service", "quaywise-gtfs.timer", "quaywise-gtfs-live.service"]

MENU = (b"Station Railway\r\n"
        b"Description                 Datafile    Key\r\n"
        b"Harbour Line inbound        line.dat    h\r\n"
        b"Closed line                 gone.dat    g\r\n")
# At 2:35 PM the first train is due in 30 minutes (a highlighted row with
# close times), the second in hours.
TIMETABLE = (b"Dep.  From             Arr.  To               mins  mins\r\n"
             b"d1403:05 Soon train        03:20 Platform 1     \r\n"
             b"d1605:00 Later train       05:30 Platform 2     \r\n")
FILES = {"menu.dat": MENU, "line.dat": TIMETABLE}


def unit_settings(unit=UNIT):
    settings = {}
    with open(unit) as f:
        for line in f:
            line = line.strip()
            if "=" in line and not line.startswith(("#", ";")):
                key, value = line.split("=", 1)
                settings.setdefault(key.strip(), []).append(value.strip())
    return settings


# What a unit of the viewer on the console sets.
ON_THE_CONSOLE = [
    ("Restart", ["always"]),
    ("TTYPath", ["/dev/tty1"]),
    ("StandardInput", ["tty"]),
    ("StandardOutput", ["tty"]),
    # a passer-by's Esc pressed again and again must never leave the display dark
    ("StartLimitIntervalSec", ["0"]),
]


class StationUnit(unittest.TestCase):
    def assert_settings(self, settings, cases):
        for key, want in cases:
            self.assertEqual(settings.get(key), want, key)

    def test_the_unit_runs_the_installed_viewer_on_tty1_and_always_starts_it_again(self):
        settings = unit_settings()
        environment = " ".join(settings.get("Environment", [])).split()
        self.assert_settings(settings, ON_THE_CONSOLE + [("ExecStart", ["/usr/local/bin/quaywise"]),
                                                         ("Conflicts", ["getty@tty1.service"])])
        self.assertIn("TERM=linux", environment)

    def test_the_board_unit_runs_the_board_on_tty1_with_its_keys_set_in_one_place(self):
        settings = unit_settings(BOARD_UNIT)
        environment = dict(word.split("=", 1) for word in " ".join(settings["Environment"]).split())
        self.assert_settings(settings, ON_THE_CONSOLE + [("Conflicts", ["getty@tty1.service quaywise.service"])])
        self.assertEqual(environment["TERM"], "linux")
        with open(BOARD_UNIT) as f:
            self.assertEqual(sum(l.startswith("Environment=QUAYWISE_BOARD_KEYS=") for l in f), 1)
        command = shlex.split(settings["ExecStart"][0])
        self.assertEqual(command[:2], ["/usr/local/bin/quaywise", "--board"])
        # The command as systemd expands it, run on the sample railway: its
        # keys are the sample menu's (a bad key would be status 2), and only
        # the missing terminal stops it.
        folder = tempfile.mkdtemp(prefix="quaywise-board-unit-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name in os.listdir(EXAMPLES):
            shutil.copy(os.path.join(EXAMPLES, name), folder)
        shutil.copy(harness.BINARY, os.path.join(folder, "quaywise"))
        words = [re.sub(r"\$\{(\w+)\}", lambda m: environment[m.group(1)], w) for w in command[1:]]
        run = subprocess.run([os.path.join(folder, "quaywise")] + words, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stderr),
                         (1, "quaywise: standard input and output must be a terminal\n"), words)

    def test_systemd_analyze_verify_passes_for_each_unit_with_the_programs_installed(self):
        analyze = shutil.which("systemd-analyze")
        units = [d for d in ("/usr/lib/systemd/system", "/lib/systemd/system") if os.path.isdir(d)]
        build = os.path.dirname(os.path.abspath(harness.BINARY))
        harness.need(self, analyze is not None and units, "systemd is not installed")
        harness.need(self, os.path.exists(os.path.join(build, "cmake_install.cmake")), "the binary is not in a build folder")
        # A root holding the system's units and the programs installed as the
        # README installs them (prefix /usr/local): each unit's commands are
        # looked up there.
        root = tempfile.mkdtemp(prefix="quaywise-root-")
        self.addCleanup(shutil.rmtree, root, True)
        subprocess.run(["cmake", "--install", build, "--prefix", "/usr/local"], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, DESTDIR=root))
        shutil.copytree(units[0], os.path.join(root, "usr", "lib", "systemd", "system"), symlinks=True)
        system = os.path.join(root, "etc", "systemd", "system")
        os.makedirs(system)
        for unit in DISPLAY_UNITS + IMPORT_UNITS:
            shutil.copy(os.path.join(EXAMPLES, unit), system)
        for unit in DISPLAY_UNITS + IMPORT_UNITS:
            with self.subTest(unit=unit):
                run = subprocess.run([analyze, "verify", f"--root={root}", unit], capture_output=True,
                                     text=True, timeout=60,
                                     env=dict(os.environ, MANPATH=os.path.join(root, "usr", "local", "share", "man")))
                self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""))
        # The import writes where the installed viewer reads, and the
        # sandbox lets it write there.
        service = unit_settings(os.path.join(EXAMPLES, "quaywise-gtfs.service"))
        command = shlex.split(service["ExecStart"][0])
        viewer = os.path.realpath(os.path.join(root, "usr", "local", "bin", "quaywise"))
        self.assertEqual(os.path.join(root, command[3].lstrip("/")), os.path.dirname(viewer))
        self.assertEqual(service["ReadWritePaths"], [command[3]])
        live = unit_settings(os.path.join(EXAMPLES, "quaywise-gtfs-live.service"))
        self.assertEqual(shlex.split(live["ExecStart"][0])[3], command[3])
        self.assertEqual(live["ReadWritePaths"], [command[3]])


class ImportUnits(unittest.TestCase):
    """The nightly import: quaywise-gtfs.service and quaywise-gtfs.timer."""

    def test_the_service_imports_the_feed_url_with_the_nearest_days_as_a_user_that_writes_one_folder(self):
        service = unit_settings(os.path.join(EXAMPLES, "quaywise-gtfs.service"))
        command = shlex.split(service["ExecStart"][0])
        self.assertEqual(command[:3], ["/usr/local/bin/quaywise-gtfs", "menu", "${QUAYWISE_GTFS_FEED}"])
        self.assertIn("--nearest", command)
        # The pairs from a file, so that names with blanks need no quoting.
        self.assertEqual(command[command.index("--pairs") + 1], "${QUAYWISE_GTFS_PAIRS}")
        environment = [v.strip('"').split("=", 1)[0] for v in service.get("Environment", [])]
        self.assertIn("QUAYWISE_GTFS_FEED", environment)
        self.assertIn("QUAYWISE_GTFS_PAIRS", environment)
        cases = [
            ("Type", ["oneshot"]),
            ("ProtectSystem", ["strict"]),
            ("NoNewPrivileges", ["yes"]),
            ("PrivateTmp", ["yes"]),
            ("ProtectHome", ["yes"]),
        ]
        for key, want in cases:
            self.assertEqual(service.get(key), want, key)
        self.assertNotIn(service.get("User", ["root"])[0], ("root", "0"))

    def test_the_live_service_keeps_the_import_running_with_live_times_as_the_same_user(self):
        live = unit_settings(os.path.join(EXAMPLES, "quaywise-gtfs-live.service"))
        nightly = unit_settings(os.path.join(EXAMPLES, "quaywise-gtfs.service"))
        command = shlex.split(live["ExecStart"][0])
        self.assertEqual(command[:3], ["/usr/local/bin/quaywise-gtfs", "menu", "${QUAYWISE_GTFS_FEED}"])
        every = command[command.index("--every") + 1]
        self.assertTrue(15 <= int(every) <= 60, every)
        self.assertEqual(command[command.index("--realtime") + 1], "${QUAYWISE_GTFS_REALTIME}")
        self.assertIn("--nearest", command)
        self.assertEqual(live.get("Type"), ["simple"])
        for key in ("User", "Group", "ProtectSystem", "ReadWritePaths", "NoNewPrivileges", "PrivateTmp"):
            self.assertEqual(live.get(key), nightly.get(key), key)

    def test_the_timer_runs_just_after_midnight_and_again_in_the_night_and_catches_up_at_boot(self):
        timer = unit_settings(os.path.join(EXAMPLES, "quaywise-gtfs.timer"))
        self.assertEqual(timer.get("Persistent"), ["true"])
        # A random delay that keeps the first run within half an hour of midnight.
        delay = re.fullmatch(r"(\d+)min", timer.get("RandomizedDelaySec", [""])[0])
        self.assertIsNotNone(delay, timer.get("RandomizedDelaySec"))
        analyze = shutil.which("systemd-analyze")
        harness.need(self, analyze is not None, "systemd is not installed")
        # The next three times each calendar elapses, in local time: just
        # after midnight and at 04:00 of three days.
        elapses = []
        for calendar in timer.get("OnCalendar", []):
            run = subprocess.run([analyze, "calendar", "--iterations=3", calendar], capture_output=True,
                                 text=True, timeout=60, env=dict(os.environ, TZ="Europe/Berlin"))
            self.assertEqual(run.returncode, 0, run.stderr)
            times = re.findall(r"(?:Next elapse|Iter\. #\d+): \w+ (\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d) ", run.stdout)
            self.assertEqual(len({d for d, _ in times}), 3, run.stdout)
            self.assertEqual(len({t for _, t in times}), 1, run.stdout)
            elapses.append(times[0][1])
        self.assertEqual(elapses, ["00:01:00", "04:00:00"])
        hours, minutes, _ = (int(x) for x in elapses[0].split(":"))
        self.assertLessEqual(hours * 60 + minutes + int(delay.group(1)), 30)


class UnattendedErrorScreen(unittest.TestCase):
    """An error screen on a display nobody attends ends by itself, as Enter
    would, once the menu's time-out has passed without Enter."""

    def test_a_menu_file_replaced_by_a_folder_ends_after_the_menu_timeout(self):
        q = Quaywise(files={}, when="2026-12-21 14:35:00",
                     prepare=lambda home: os.mkdir(os.path.join(home, "menu.dat")))
        self.addCleanup(q.close)
        s = q.wait_text(10, 0, "Press [ENTER]")
        self.assertEqual(s.text(7).rstrip(), "HRMPH!...  couldn't open menu file: menu.dat")
        q.type("x")
        q.wait_text(11, 0, "x")
        # 290 s: short of the 5320 ticks; the idle wait wakes within a second.
        q.set_time("2026-12-21 14:39:50")
        time.sleep(1.5)
        self.assertIsNone(q.exit_status())
        self.assertEqual(q.screen().text(10, 0, 13), "Press [ENTER]")
        q.set_time("2026-12-21 14:39:53")
        self.assertEqual(q.wait_exit(), 0)
        self.assertTrue(q.screen().blank())
        self.assertEqual(q.pane("#{cursor_flag}"), "1")


def shown_fg(c):
    """The colour a visible character shows in: bold brightens the eight."""
    return c.fg + 8 if c.bold and c.fg < 8 else c.fg


class LinuxConsole(unittest.TestCase):
    """Each screen on TERM=linux beside the same screen on a 256-colour
    terminal: the same characters, every one readable, and the bar and the
    marks still apart from plain text."""

    def screens(self, term):
        q = Quaywise(files=FILES, term=term)
        self.addCleanup(q.close)
        got = {}
        got["menu"] = q.wait_for(lambda s: s.text(0, 41, 12) == "  Time Now: " and s.grid[4][15].bg != 0,
                                 what="the menu")
        q.send("Down")
        got["bar moved"] = q.wait_for(lambda s: s.grid[5][15].bg != 0 and s.grid[4][15].bg == 0,
                                      what="the bar on row 5")
        q.send("Up")
        q.wait_for(lambda s: s.grid[4][15].bg != 0, what="the bar back on row 4")
        q.type("h")
        got["timetable"] = q.wait_for(lambda s: s.text(0, 0, 8) == "Weekdays" and s.text(2, 0, 5) == "03:05",
                                      what="the timetable")
        q.send("Enter")
        q.wait_for(lambda s: "Station Railway" in s.text(2), what="the menu again")
        q.type("g")
        got["timetable error"] = q.wait_for(lambda s: "Press [ENTER]" in s.dump(), what="the timetable error")
        q.send("Enter")
        self.assertEqual(q.wait_exit(), 0)
        missing = Quaywise(files={}, term=term)
        self.addCleanup(missing.close)
        got["menu error"] = missing.wait_text(10, 0, "Press [ENTER]")
        missing.send("Enter")
        self.assertEqual(missing.wait_exit(), 0)
        return got

    def test_every_screen_is_readable_on_the_linux_console(self):
        rich = self.screens("tmux-256color")
        linux = self.screens("linux")
        for name, screen in linux.items():
            with self.subTest(screen=name):
                backs, fores = {}, {}
                for r in range(25):
                    for c in range(80):
                        a, b = rich[name].grid[r][c], screen.grid[r][c]
                        self.assertEqual(b.ch, a.ch, f"row {r} column {c}")
                        # the eight colours and bold are all that the description has
                        self.assertLess(b.fg, 8)
                        self.assertLess(b.bg, 8)
                        if b.ch != " ":
                            self.assertNotEqual(shown_fg(b), b.bg, f"{b.ch!r} unreadable at row {r} column {c}")
                        backs.setdefault(a.attr, set()).add((b.bg, b.reverse))
                        if b.ch != " ":
                            fores.setdefault(a.attr, set()).add((shown_fg(b), b.bg, b.reverse))
                # each colour of the rich terminal has one look here, and
                # colours shown apart there are shown apart here
                for attr, kinds in list(backs.items()) + list(fores.items()):
                    self.assertEqual(len(kinds), 1, f"{attr:#x}: {kinds}")
                shown = [next(iter(k)) for k in fores.values()]
                self.assertEqual(len(set(shown)), len(shown), fores)

if __name__ == "__main__":
    unittest.main()
