"""Runs the built quaywise binary in a private tmux server at 80x25 under a
frozen, steppable clock (libfaketime), and reads its screen cell by cell."""

import glob
import hashlib
import os
import re
import shlex
import shutil
import stat
import subprocess
import tempfile
import time

BINARY = os.environ.get("QUAYWISE_BINARY", "")


def faketime_library():
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
    return found[0] if found else None


# Written to the terminal after the program has ended: an invisible title
# change that marks the end of the program's own output.
END_MARK = b"\x1b]2;quaywise-e2e-end\x07"
END_MARK_SHELL = "\\033]2;quaywise-e2e-end\\007"


def need(test, present, reason):
    """A test that cannot run without something the set-up scripts install:
    at CI (CI set) a missing one fails the test, elsewhere it is skipped with
    the reason."""
    if present:
        return
    if os.environ.get("CI"):
        test.fail(reason + " (needed at CI)")
    test.skipTest(reason)


def shell_word(arg):
    """A word for sh: text is quoted, bytes (any bytes but 0) are spelled out
    with printf so that no layer on the way has to carry them."""
    if isinstance(arg, str):
        return shlex.quote(arg)
    return '"$(printf \'' + "".join(f"\\{b:03o}" for b in arg) + '\')"'


# The glyphs of the letters of the VT100 line-drawing set, which tmux reports
# between SO and SI.
ACS_GLYPHS = {"j": "\u2518", "k": "\u2510", "l": "\u250c", "m": "\u2514", "n": "\u253c", "q": "\u2500",
              "t": "\u251c", "u": "\u2524", "v": "\u2534", "w": "\u252c", "x": "\u2502", "a": "\u2592",
              "0": "\u2588", "`": "\u25c6", "f": "\u00b0", "g": "\u00b1", "~": "\u00b7"}

# PC colour numbers of the ANSI colours as tmux reports them.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]



class Cell:
    __slots__ = ("ch", "fg", "bg", "bold", "reverse")

    def __init__(self, ch=" ", fg=7, bg=0, bold=False, reverse=False):
        self.ch, self.fg, self.bg, self.bold, self.reverse = ch, fg, bg, bold, reverse

    @property
    def attr(self):
        return self.bg * 16 + self.fg


def parse_capture(text, rows=25, cols=80):
    """Cells of `tmux capture-pane -e -p` output. Colours are PC numbers; the
    terminal's default colours count as light grey on black."""
    grid = [[Cell() for _ in range(cols)] for _ in range(rows)]
    lines = text.split("\n")
    # tmux writes only what changes from one cell to the next, also from the
    # end of a line to the start of the next.
    fg, bg, bold, rev = 7, 0, False, False
    drawing = False
    for r, line in enumerate(lines[:rows]):
        c = 0
        i = 0
        while i < len(line):
            if line[i] in "\x0e\x0f":
                drawing = line[i] == "\x0e"
                i += 1
                continue
            m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
            if m:
                params = [p for p in re.split("[;:]", m.group(1))] or ["0"]
                j = 0
                while j < len(params):
                    p = int(params[j] or 0)
                    if p == 0:
                        fg, bg, bold, rev = 7, 0, False, False
                    elif p == 1:
                        bold = True
                    elif p == 7:
                        rev = True
                    elif p == 22:
                        bold = False
                    elif p == 27:
                        rev = False
                    elif 30 <= p <= 37:
                        fg = ANSI_TO_PC[p - 30]
                    elif p == 39:
                        fg = 7
                    elif 40 <= p <= 47:
                        bg = ANSI_TO_PC[p - 40]
                    elif p == 49:
                        bg = 0
                    elif 90 <= p <= 97:
                        fg = ANSI_TO_PC[p - 90] + 8
                    elif 100 <= p <= 107:
                        bg = ANSI_TO_PC[p - 100] + 8
                    elif p in (38, 48) and j + 2 < len(params) and params[j + 1] == "5":
                        n = int(params[j + 2])
                        v = ANSI_TO_PC[n % 8] + (8 if n >= 8 else 0) if n < 16 else 7
                        if p == 38:
                            fg = v
                        else:
                            bg = v
                        j += 2
                    j += 1
                i += m.end()
                continue
            m = re.match(r"\x1b[^a-zA-Z]*[a-zA-Z]", line[i:])
            if m:
                i += m.end()
                continue
            if c < cols:
                ch = ACS_GLYPHS.get(line[i], line[i]) if drawing else line[i]
                grid[r][c] = Cell(ch, fg, bg, bold, rev)
            c += 1
            i += 1
    return grid


class Screen:
    def __init__(self, grid):
        self.grid = grid

    def text(self, row, col=0, count=None):
        cells = self.grid[row][col:] if count is None else self.grid[row][col:col + count]
        return "".join(c.ch for c in cells)

    def attr(self, row, col):
        return self.grid[row][col].attr

    def attrs(self, row, col, count):
        return {c.attr for c in self.grid[row][col:col + count]}

    def blank(self):
        return all(c.ch == " " and c.bg == 0 for line in self.grid for c in line)

    def dump(self):
        return "\n".join(self.text(r) for r in range(len(self.grid)))


class Quaywise:
    """One run of the binary copied into a fresh folder, in its own tmux."""

    def __init__(self, files=None, args=(), when="2026-12-21 14:35:00", env=None, size=(80, 25),
                 cwd=None, term="tmux-256color", binary=None, home="app", prepare=None, record=False,
                 user=None, record_modes=False, keyboard_signals=False, job_control=False, redirect="",
                 program=None):
        """home: the program's folder, relative to a fresh folder; prepare(home)
        may make entries there that `files` cannot (folders, FIFOs, links);
        record: keep every byte the program writes to its terminal (wait_output());
        user: run the program as this user id (needs root).
        record_modes: the shell notes the terminal modes (stty -g) before and after the run.
        keyboard_signals: the shell around the program ignores Ctrl-C and Ctrl-\\, so that
        from the keyboard they reach the program alone and the shell lives on to note its status.
        job_control: the pane runs an interactive shell with job control, and the run is one
        job typed into it (Ctrl-Z stops it, continue_job() brings it back with fg).
        redirect: shell redirections after the program's arguments; {dir} is the run's folder.
        program: run this file where it stands (an installed program) instead of a copy of
        the built binary in app/."""
        self.dir = tempfile.mkdtemp(prefix="quaywise-e2e-")
        self.home = os.path.join(self.dir, home)
        os.makedirs(self.home)
        shutil.copy2(binary or BINARY, os.path.join(self.home, "quaywise"))
        for name, data in (files or {}).items():
            with open(os.path.join(self.home, os.fsdecode(name)), "wb") as f:
                f.write(data)
        if prepare:
            prepare(self.home)
        if user is not None:
            # The folders on the way must let that user in.
            path = self.home
            while path.startswith(self.dir):
                os.chmod(path, 0o755)
                path = os.path.dirname(path)
        self.clockfile = os.path.join(self.dir, "clock")
        self.set_time(when)
        self.statusfile = os.path.join(self.dir, "status")
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.before = self.snapshot_files()
        lib = faketime_library()
        if lib is None:
            raise RuntimeError("libfaketime is missing (Debian package faketime)")
        environment = {
            "LD_PRELOAD": lib,
            "FAKETIME_TIMESTAMP_FILE": self.clockfile,
            "FAKETIME_NO_CACHE": "1",
            "TZ": "UTC",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TERM": term,
        }
        environment.update(env or {})
        assigns = " ".join(f"{k}={shlex.quote(v)}" for k, v in environment.items())
        argv = " ".join(shell_word(a) for a in args)
        workdir = cwd or self.dir
        wrapper = ""
        if user is not None:
            wrapper = f"setpriv --reuid={int(user)} --regid={int(user)} --clear-groups -- "
        run = (f"{wrapper}env {assigns} {shlex.quote(program or os.path.join(self.home, 'quaywise'))} {argv} "
               f"{redirect.format(dir=shlex.quote(self.dir))}").rstrip()
        self.job_control = job_control
        self.program = program
        self.recordfile = os.path.join(self.dir, "output")
        gate = os.path.join(self.dir, "gate")
        steps = []
        if record:
            steps.append(f"while [ ! -e {shlex.quote(gate)} ]; do sleep 0.02; done")
        if record_modes or keyboard_signals or job_control:
            steps.append("ulimit -c 0 2>/dev/null")
        steps.append(f"cd {shlex.quote(workdir)}")
        if keyboard_signals:
            steps.append("trap '' INT QUIT")
        if record_modes:
            steps.append(f"stty -g > {shlex.quote(self.path('modes-before'))}")
        steps.append(f"{run}; echo $? > {shlex.quote(self.statusfile)}")
        if record_modes:
            steps.append(f"stty -g > {shlex.quote(self.path('modes-after'))}")
        if record:
            steps.append(f"printf '{END_MARK_SHELL}'")
        script = "; ".join(steps)
        if job_control:
            with open(self.path("job.sh"), "w") as f:
                f.write(script + "\n")
            command = "exec env -u ENV PS1='$ ' sh -i"
        else:
            command = script + "; exec sleep 86400"
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g escape-time 0\n")
        self.tmux("-f", conf, "new-session", "-d", "-s", "q", "-x", str(size[0]), "-y", str(size[1]),
                  "sh", "-c", command)
        if record:
            self.tmux("pipe-pane", "-O", "-t", "q", f"cat > {shlex.quote(self.recordfile)}")
            open(gate, "w").close()
        if job_control:
            self.wait_for(lambda s: s.text(0, 0, 2) == "$ ", what="the shell's prompt")
            self.type(f"sh {shlex.quote(self.path('job.sh'))}")
            self.send("Enter")

    # -- the terminal
    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.socket] + list(args), check=check,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def send(self, *keys):
        for k in keys:
            self.tmux("send-keys", "-t", "q", k)

    def type(self, text):
        self.tmux("send-keys", "-t", "q", "-l", text)

    def screen(self, rows=25, cols=80):
        out = self.tmux("capture-pane", "-t", "q", "-e", "-p", "-N").stdout
        return Screen(parse_capture(out, rows, cols))

    def resize(self, cols, rows):
        self.tmux("resize-window", "-t", "q", "-x", str(cols), "-y", str(rows))

    def pane(self, fmt):
        return self.tmux("display-message", "-t", "q", "-p", fmt).stdout.strip()

    def wait_for(self, predicate, timeout=10.0, what="the screen"):
        deadline = time.monotonic() + timeout
        while True:
            s = self.screen()
            try:
                if predicate(s):
                    return s
            except IndexError:
                pass
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; screen:\n{s.dump()}")
            time.sleep(0.05)

    def wait_text(self, row, col, text, timeout=10.0):
        return self.wait_for(lambda s: s.text(row, col, len(text)) == text, timeout,
                             f"{text!r} at row {row} column {col}")

    def wait_exit(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.statusfile) or not open(self.statusfile).read().strip():
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end; screen:\n" + self.screen().dump())
            time.sleep(0.05)
        return int(open(self.statusfile).read().strip())

    def exit_status(self):
        """The exit status once the program has ended, else None."""
        if os.path.exists(self.statusfile):
            text = open(self.statusfile).read().strip()
            if text:
                return int(text)
        return None

    # -- the clock
    def set_time(self, when):
        """Freezes the clock at 'YYYY-MM-DD HH:MM:SS' (UTC)."""
        tmp = self.clockfile + ".new"
        with open(tmp, "w") as f:
            f.write(when + "\n")
        os.replace(tmp, self.clockfile)

    # -- the files
    def snapshot_files(self):
        """Every entry under the program's folder: its kind and times, and the
        content of each regular file (a digest of a big one). Never opens
        anything but regular files, so FIFOs and devices are safe to keep."""
        st = os.lstat(self.home)
        result = {".": (st.st_mode, st.st_mtime_ns, st.st_ctime_ns)}
        for top, dirs, names in os.walk(self.home):
            dirs.sort()
            for name in sorted(dirs + names):
                path = os.path.join(top, name)
                st = os.lstat(path)
                key = os.path.relpath(path, self.home)
                content = None
                if stat.S_ISREG(st.st_mode):
                    digest = hashlib.sha256()
                    try:
                        if st.st_size <= 64 << 20:
                            with open(path, "rb") as f:
                                for block in iter(lambda: f.read(1 << 20), b""):
                                    digest.update(block)
                        content = digest.hexdigest()
                    except PermissionError:
                        content = "unreadable"
                elif stat.S_ISLNK(st.st_mode):
                    content = os.readlink(path)
                result[key] = (st.st_mode, st.st_size, st.st_mtime_ns, st.st_ctime_ns, content)
        return result

    def files_unchanged(self):
        return self.snapshot_files() == self.before

    # -- the bytes written to the terminal (record=True)
    def wait_output(self, timeout=10.0):
        """Every byte the program wrote to its terminal, once it has ended."""
        deadline = time.monotonic() + timeout
        while True:
            data = open(self.recordfile, "rb").read() if os.path.exists(self.recordfile) else b""
            if END_MARK in data:
                return data[:data.index(END_MARK)]
            if time.monotonic() > deadline:
                raise AssertionError("the recording of the output did not end")
            time.sleep(0.05)

    # -- the running program
    def pid(self):
        """The process id of the program while it runs, else None."""
        exe = os.path.realpath(self.program or os.path.join(self.home, "quaywise"))
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink(f"/proc/{entry}/exe") == exe:
                        return int(entry)
                except OSError:
                    pass
        return None

    # -- the process and the terminal modes
    def path(self, name):
        """A file in the run's folder (beside app/, not in it)."""
        return os.path.join(self.dir, name)

    def program_pid(self, timeout=10.0):
        """The process id of the running program, waiting for it to start."""
        deadline = time.monotonic() + timeout
        while True:
            pid = self.pid()
            if pid is not None:
                return pid
            if time.monotonic() > deadline:
                raise AssertionError("the program is not running")
            time.sleep(0.05)

    def wait_file(self, name, timeout=10.0):
        """The text of a file in the run's folder, once it has been written."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                with open(self.path(name)) as f:
                    text = f.read()
                if text.endswith("\n"):
                    return text
            except FileNotFoundError:
                pass
            if time.monotonic() > deadline:
                raise AssertionError(f"{name} was not written; screen:\n" + self.screen().dump())
            time.sleep(0.05)

    def modes_now(self):
        """The pane's terminal modes as stty -g gives them."""
        tty = self.pane("#{pane_tty}")
        return subprocess.run(["stty", "-g", "-F", tty], check=True, stdout=subprocess.PIPE,
                              text=True).stdout.strip()

    def continue_job(self):
        """Brings a stopped job back to the foreground (job_control runs)."""
        self.type("fg")
        self.send("Enter")

    def close(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)


EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")


def example_files():
    """The sample menu and timetables, by name."""
    files = {}
    for name in sorted(os.listdir(EXAMPLES)):
        with open(os.path.join(EXAMPLES, name), "rb") as f:
            files[name] = f.read()
    return files
