#!/usr/bin/env python3
"""Measures quaywise on pseudo-terminals of 80x25, side by side with
`tty-clock -s`, and prints one table with the targets.

Every program runs on its own pseudo-terminal driven from here: every byte it
writes is kept with the moment it arrived. CPU time and wake-ups come from
/proc (schedstat: nanoseconds on a CPU; voluntary context switches: the times
the process went to sleep and was woken), the system calls of an idle second
from `strace -c`, peak memory from `/usr/bin/time -f %M`, the instructions of
an idle second from callgrind, as the difference between two runs of
different lengths (so that start-up drops out).
"""

import argparse
import curses
import fcntl
import os
import pty
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

TERM = "xterm-256color"


class Run:
    """A program on its own pseudo-terminal."""

    def __init__(self, argv, cwd, rows=25, cols=80):
        env = {"TERM": TERM, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin",
               "TZ": os.environ.get("TZ", "UTC"), "HOME": cwd}
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        name = os.ttyname(slave)
        os.close(slave)
        # posix_spawn rather than fork: forking this Python costs milliseconds
        # that would be counted as the program's start-up. The program gets a
        # session of its own, with the terminal as its controlling terminal.
        actions = [(os.POSIX_SPAWN_OPEN, 0, name, os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2),
                   (os.POSIX_SPAWN_CLOSE, master)]
        self.started = time.monotonic()
        self.pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
        self.fd = master
        self.chunks = []  # (wall clock, monotonic clock, bytes)
        self.closed_at = None
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            wall, mono = time.time(), time.monotonic()
            with self.cond:
                if not data:
                    self.closed_at = mono
                    self.cond.notify_all()
                    return
                self.chunks.append((wall, mono, data))
                self.cond.notify_all()

    def output(self, since=0):
        with self.cond:
            return b"".join(c[2] for c in self.chunks[since:])

    def mark(self):
        with self.cond:
            return len(self.chunks)

    def send(self, data):
        now = time.monotonic()
        os.write(self.fd, data)
        return now

    def burst(self, since, needle=b"", quiet=0.03, timeout=10.0):
        """Waits for output after chunk `since` that holds `needle` and then
        pauses for `quiet` seconds; the (first, last) monotonic arrival times."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                got = self.chunks[since:]
                if got and needle in b"".join(c[2] for c in got):
                    idle = time.monotonic() - got[-1][1]
                    if idle >= quiet:
                        return got[0][1], got[-1][1]
                    self.cond.wait(quiet - idle)
                    continue
                if self.closed_at is not None or time.monotonic() > deadline:
                    raise RuntimeError(f"no {needle!r} from {self.pid}: {b''.join(c[2] for c in got)[-300:]!r}")
                self.cond.wait(0.05)

    def wait_closed(self, timeout=10.0):
        with self.cond:
            self.cond.wait_for(lambda: self.closed_at is not None, timeout)
            return self.closed_at

    def cpu_ns(self, pid=None):
        with open(f"/proc/{pid or self.pid}/schedstat") as f:
            return int(f.read().split()[0])

    def wakeups(self, pid=None):
        with open(f"/proc/{pid or self.pid}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        try:
            os.close(self.fd)
        except OSError:
            pass


def child_of(pid, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                kids = f.read().split()
            if kids:
                return int(kids[0])
        except FileNotFoundError:
            pass
        time.sleep(0.01)
    raise RuntimeError(f"{pid} started no program")


def between_seconds():
    """Sleeps until a moment well away from the next whole second, so that a
    tick of the clock does not mix with the answer to a key."""
    while True:
        frac = time.time() % 1.0
        if 0.2 <= frac <= 0.6:
            return
        time.sleep(((0.25 - frac) % 1.0) + 0.001)


def key(name):
    value = curses.tigetstr(name)
    if not value:
        raise RuntimeError(f"{TERM} has no {name}")
    return value


# -- the data

def train_lines(count):
    lines = []
    for i in range(count):
        hour = 5 + (i * 19) // count
        minute = (i * 7) % 60
        h12 = hour % 12 or 12
        mark = "d" if i % 3 else "w"
        arrive = (minute + 23) % 60
        h12b = (hour + (minute + 23) // 60) % 12 or 12
        lines.append(f"{mark}{hour:02d}{h12:02d}:{minute:02d} All stations      "
                     f"{h12b:02d}:{arrive:02d} Platform {1 + i % 4}     ")
    return [l.encode("ascii") for l in lines]


def make_data(folder, binary, big_bytes):
    shutil.copy2(binary, os.path.join(folder, "quaywise"))
    heading = b"Dep.  Quayside          Arr.  Harbour Point    mins  mins"
    small = [heading] + train_lines(200)
    with open(os.path.join(folder, "t201.dat"), "wb") as f:
        f.write(b"".join(l + b"\r\n" for l in small))
    with open(os.path.join(folder, "big.dat"), "wb") as f:
        f.write(b"".join(l + b"\r\n" for l in small))
        block = b"".join(l + b"\r\n" for l in train_lines(2000))
        while f.tell() + len(block) <= big_bytes:
            f.write(block)
        f.write(block[:big_bytes - f.tell()])
    menu = [b"Benchmark Railway",
            b"Description                 Datafile    Key",
            b"Two hundred trains          t201.dat    a",
            b"A gibibyte of trains        big.dat     b"]
    with open(os.path.join(folder, "menu.dat"), "wb") as f:
        f.write(b"".join(l + b"\r\n" for l in menu))


# -- the measurements

# The departure board of one timetable, and of two in turn (10 s each).
BOARD = ["--board", "h"]
BOARD_TWO = ["--board", "h,o"]
BOARD_READY = b"Departure board"


def idle(binary_dir, seconds, clock):
    """The idle menu, the idle timetable screen, the departure boards and
    tty-clock -s, at once."""
    quaywise = os.path.join(binary_dir, "quaywise")
    runs = {"menu": Run([quaywise], binary_dir), "timetable": Run([quaywise], binary_dir),
            "board": Run([quaywise] + BOARD, binary_dir), "board of two": Run([quaywise] + BOARD_TWO, binary_dir)}
    if clock:
        runs["tty-clock"] = Run([clock, "-s"], binary_dir)
    try:
        runs["menu"].burst(0, b"Select a Train Schedule")
        runs["timetable"].burst(0, b"Select a Train Schedule")
        runs["board"].burst(0, BOARD_READY)
        runs["board of two"].burst(0, BOARD_READY)
        mark = runs["timetable"].mark()
        runs["timetable"].send(b"h")
        runs["timetable"].burst(mark, b"File:")
        time.sleep(2.5)
        start = {n: (r.mark(), r.cpu_ns(), r.wakeups(), time.monotonic()) for n, r in runs.items()}
        time.sleep(seconds)
        result = {}
        for name, r in runs.items():
            mark0, cpu0, wake0, t0 = start[name]
            t1 = time.monotonic()
            cpu1, wake1 = r.cpu_ns(), r.wakeups()
            with r.cond:
                chunks = r.chunks[mark0:]
            dt = t1 - t0
            nbytes = sum(len(c[2]) for c in chunks)
            # Each burst of output in an idle window is a new second shown;
            # its lag is how far past the whole second it arrived.
            lags, last = [], None
            for wall, mono, _ in chunks:
                if last is None or mono - last > 0.2:
                    lags.append((wall % 1.0) * 1000)
                last = mono
            result[name] = {"cpu": (cpu1 - cpu0) / (dt * 1e9) * 100, "wakeups": (wake1 - wake0) / dt,
                            "bytes": nbytes / dt, "lags": lags}
        # The system calls of idle seconds, after the measured window.
        traces = {}
        for name in ("menu", "tty-clock"):
            if name in runs:
                traces[name] = subprocess.Popen(["strace", "-c", "-p", str(runs[name].pid)],
                                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        time.sleep(10.0)
        for name, proc in traces.items():
            proc.send_signal(signal.SIGINT)
            err = proc.communicate(timeout=10)[1]
            totals = [l.split() for l in err.splitlines() if l.split()[-1:] == ["total"]]
            result[name]["syscalls"] = int(totals[-1][3]) / 10.0 if totals else None
        return result
    finally:
        for r in runs.values():
            r.stop()


def instructions(argv, cwd, ready, seconds):
    """Instructions the program runs in `seconds` after it is `ready` (the
    bytes it writes when its screen is up), counted by callgrind: a short and
    a long run side by side, and their difference per second."""
    folder = tempfile.mkdtemp(prefix="quaywise-callgrind-")
    try:
        runs = {}
        for length in (seconds[0], seconds[1]):
            out = os.path.join(folder, f"run-{length}")
            runs[length] = (Run([shutil.which("valgrind"), "--tool=callgrind", f"--callgrind-out-file={out}"]
                                + argv, cwd), out)
        for run, _ in runs.values():
            run.burst(0, ready, timeout=60)
        start = time.monotonic()
        for length in sorted(runs):
            time.sleep(max(0.0, start + length - time.monotonic()))
            runs[length][0].stop()
        counts = {}
        for length, (_, out) in runs.items():
            with open(out) as f:
                counts[length] = next(int(l.split()[1]) for l in f if l.startswith("summary:"))
        return (counts[seconds[1]] - counts[seconds[0]]) / (seconds[1] - seconds[0])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def keys(binary_dir, presses):
    quaywise = os.path.join(binary_dir, "quaywise")
    down = key("kcud1")
    run = Run([quaywise], binary_dir)
    try:
        run.burst(0, b"Select a Train Schedule")
        first, last = [], []
        for _ in range(presses):
            between_seconds()
            mark = run.mark()
            sent = run.send(down)
            a, b = run.burst(mark, quiet=0.02)
            first.append((a - sent) * 1000)
            last.append((b - sent) * 1000)
        return first, last
    finally:
        run.stop()


def escapes(binary_dir, runs):
    quaywise = os.path.join(binary_dir, "quaywise")
    clear = key("clear")
    blank, gone = [], []
    for _ in range(runs):
        run = Run([quaywise], binary_dir)
        try:
            run.burst(0, b"Select a Train Schedule")
            between_seconds()
            mark = run.mark()
            sent = run.send(b"\x1b")
            _, b = run.burst(mark, clear)
            blank.append((b - sent) * 1000)
            gone.append((run.wait_closed() - sent) * 1000)
        finally:
            run.stop()
    return blank, gone


def startups(binary_dir, runs):
    """From the spawn to the last byte of the first whole frame; and, for the
    part that is the driver's and the system's, from the spawn of /bin/echo
    to its line."""
    quaywise = os.path.join(binary_dir, "quaywise")
    times, floor = [], []
    for _ in range(runs):
        run = Run([quaywise], binary_dir)
        try:
            _, b = run.burst(0, b"Select a Train Schedule")
            times.append((b - run.started) * 1000)
            run.send(b"\x1b")
            run.wait_closed()
        finally:
            run.stop()
        run = Run(["/bin/echo", "ready"], binary_dir)
        try:
            a, _ = run.burst(0, b"ready")
            floor.append((a - run.started) * 1000)
            run.wait_closed()
        finally:
            run.stop()
    return times, floor


def reading(folder, rounds):
    """Key to the whole timetable screen, for the 201-line file and the 1 GiB
    one in turn, under /usr/bin/time for the peak memory."""
    memfile = os.path.join(folder, "peak")
    run = Run(["/usr/bin/time", "-f", "%M", "-o", memfile, os.path.join(folder, "quaywise")], folder)
    times = {b"a": [], b"b": []}
    try:
        run.burst(0, b"Select a Train Schedule")
        program = child_of(run.pid)
        for _ in range(rounds):
            for letter, name in ((b"a", b"t201.dat"), (b"b", b"big.dat")):
                between_seconds()
                mark = run.mark()
                sent = run.send(letter)
                _, b = run.burst(mark, b"File:" + name)
                times[letter].append((b - sent) * 1000)
                mark = run.mark()
                run.send(b"\r")
                run.burst(mark, b"Select a Train Schedule")
        with open(f"/proc/{program}/status") as f:
            hwm = next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))
        run.send(b"\x1b")
        run.wait_closed()
    finally:
        run.stop()
    with open(memfile) as f:
        peak = int(f.read().split()[-1])
    return times[b"a"], times[b"b"], peak, hwm


# -- the table

def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True, help="the built quaywise, with the sample data beside it")
    parser.add_argument("--idle-seconds", type=float, default=60.0)
    parser.add_argument("--count-seconds", type=float, default=10.0,
                        help="how much longer the long callgrind run idles than the short one")
    parser.add_argument("--presses", type=int, default=40)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--big-bytes", type=int, default=1 << 30)
    parser.add_argument("--tty-clock", default=shutil.which("tty-clock") or "")
    args = parser.parse_args()

    curses.setupterm(TERM, sys.stdout.fileno() if sys.stdout.isatty() else os.open("/dev/null", os.O_WRONLY))
    binary_dir = os.path.dirname(os.path.abspath(args.binary))
    clock = args.tty_clock if args.tty_clock and os.path.exists(args.tty_clock) else None
    if not clock:
        print("tty-clock is not installed (Debian package tty-clock): the comparison is skipped")
    if not shutil.which("strace"):
        sys.exit("bench: strace is missing (Debian package strace)")
    if not os.path.exists("/usr/bin/time"):
        sys.exit("bench: /usr/bin/time is missing (Debian package time)")

    print(f"quaywise benchmark: TERM={TERM}, 80x25 pseudo-terminals, idle window {args.idle_seconds:g} s, "
          f"{os.cpu_count()} CPUs, {time.strftime('%Y-%m-%d %H:%M')}", flush=True)
    print("measuring the idle screens side by side with tty-clock -s ...", flush=True)
    idle_result = idle(binary_dir, args.idle_seconds, clock)
    counted = None
    clock_counted = None
    board_counted = None
    if shutil.which("valgrind"):
        print("counting the instructions of an idle second with callgrind ...", flush=True)
        lengths = (3.0, 3.0 + args.count_seconds)
        counted = instructions([os.path.join(binary_dir, "quaywise")], binary_dir, b"Select a Train Schedule",
                               lengths)
        # The board draws once a minute: a whole minute between the two runs
        # holds one draw, whenever they start.
        board_counted = instructions([os.path.join(binary_dir, "quaywise")] + BOARD, binary_dir, BOARD_READY,
                                     (3.0, 63.0))
        if clock:
            clock_counted = instructions([clock, "-s"], binary_dir, b"\x1b", lengths)
    else:
        print("valgrind is missing (Debian package valgrind): the instructions are not counted")
    print("measuring keys, Esc and start-up ...", flush=True)
    down_first, down_last = keys(binary_dir, args.presses)
    esc_blank, esc_gone = escapes(binary_dir, args.runs)
    starts, floor = startups(binary_dir, args.runs)
    print("measuring the reading of a 201-line and a 1 GiB timetable ...", flush=True)
    folder = tempfile.mkdtemp(prefix="quaywise-bench-")
    try:
        make_data(folder, args.binary, args.big_bytes)
        read_small, read_big, peak, hwm = reading(folder, args.runs)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    rows = []

    def row(name, value, unit, target, met, other=None, fmt="{:.4f}"):
        mine = fmt.format(value) + " " + unit
        theirs = (fmt.format(other) + " " + unit) if other is not None else "-"
        ratio = f"{value / other:.2f}" if other not in (None, 0) else "-"
        verdict = "" if target.startswith("(") else "met" if met else "MISSED"
        rows.append((name, mine, theirs, ratio, target, verdict))

    m, t, c = idle_result["menu"], idle_result["timetable"], idle_result.get("tty-clock")
    cc = c["cpu"] if c else None
    row("idle CPU, menu", m["cpu"], "% core", "<= 0.02 %, below tty-clock",
        m["cpu"] <= 0.02 and (cc is None or m["cpu"] < cc), cc)
    row("idle CPU, timetable", t["cpu"], "% core", "<= 0.02 %, below tty-clock",
        t["cpu"] <= 0.02 and (cc is None or t["cpu"] < cc), cc)
    cw = c["wakeups"] if c else None
    row("wake-ups, menu", m["wakeups"], "/s", "<= 1.5 /s", m["wakeups"] <= 1.5, cw, "{:.2f}")
    row("wake-ups, timetable", t["wakeups"], "/s", "<= 1.5 /s", t["wakeups"] <= 1.5, cw, "{:.2f}")
    cb = c["bytes"] if c else None
    row("bytes written, menu", m["bytes"], "B/s", "<= 50 B/s", m["bytes"] <= 50, cb, "{:.1f}")
    row("bytes written, timetable", t["bytes"], "B/s", "(none)", True, cb, "{:.1f}")
    b, b2 = idle_result["board"], idle_result["board of two"]
    row("idle CPU, board", b["cpu"], "% core", "(none)", True, cc)
    row("wake-ups, board", b["wakeups"], "/s", "<= 1.5 /s", b["wakeups"] <= 1.5, cw, "{:.2f}")
    row("bytes written, board", b["bytes"], "B/s", "<= 70 B/s", b["bytes"] <= 70, cb, "{:.1f}")
    row("bytes written, board of two in turn", b2["bytes"], "B/s", "(none)", True, cb, "{:.1f}")
    if counted is not None:
        row("instructions, idle menu (callgrind)", counted, "/s", "<= 20000 /s", counted <= 20000,
            clock_counted, "{:.0f}")
    if board_counted is not None:
        row("instructions, idle board (callgrind, a minute)", board_counted, "/s", "<= 20000 /s",
            board_counted <= 20000, clock_counted, "{:.0f}")
    cs = c.get("syscalls") if c else None
    if m.get("syscalls") is not None:
        row("system calls, menu (strace)", m["syscalls"], "/s", "(none)", True, cs, "{:.1f}")
    lag, clag = median(m["lags"]), median(c["lags"]) if c else None
    row("clock shown after the second, median", lag, "ms", "<= 20 ms", lag <= 20, clag, "{:.1f}")
    row("clock shown after the second, worst", max(m["lags"]), "ms", "(none)", True,
        max(c["lags"]) if c else None, "{:.1f}")
    row("Down to the new bar, median", median(down_last), "ms", "<= 5 ms", median(down_last) <= 5, None, "{:.2f}")
    row("Esc to the blank screen, median", median(esc_blank), "ms", "<= 50 ms", median(esc_blank) <= 50, None,
        "{:.1f}")
    row("start-up to the first whole frame, median", median(starts), "ms", "<= 10 ms", median(starts) <= 10, None,
        "{:.2f}")
    row("  the same for /bin/echo (the driver's part)", median(floor), "ms", "(reference)", True, None, "{:.2f}")
    row("peak memory (time %M)", peak / 1024, "MiB", "<= 5 MiB", peak <= 5 * 1024, None, "{:.2f}")
    row("read 201 lines, key to screen, median", median(read_small), "ms", "(reference)", True, None, "{:.2f}")
    ratio = median(read_big) / median(read_small)
    row("read 1 GiB, key to screen, median", median(read_big), "ms", "as fast as 201 lines (ratio <= 1.2)",
        ratio <= 1.2, None, "{:.2f}")

    widths = [max(len(r[i]) for r in rows + [("measure", "quaywise", "tty-clock -s", "ratio", "target", "")])
              for i in range(6)]
    header = ("measure", "quaywise", "tty-clock -s", "ratio", "target", "")
    print()
    for r in [header] + rows:
        print("  ".join(r[i].ljust(widths[i]) for i in range(6)).rstrip())
    print()
    print(f"clock ticks seen in the idle window: quaywise {len(m['lags'])}"
          + (f", tty-clock {len(c['lags'])}" if c else ""))
    print(f"Down: first byte after {median(down_first):.2f} ms (median of {len(down_first)}); "
          f"Esc: program gone after {median(esc_gone):.1f} ms; "
          f"1 GiB / 201 lines: {ratio:.2f}; VmHWM {hwm} KiB")


if __name__ == "__main__":
    main()
