"""The golden files of tests/golden/ on the terminal's side: a screen read
from tmux in the same form as the unit tests write it (the 25 rows of glyphs
between bars, the 25 rows of colour letters, the legend)."""

import os

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")

COLOUR_NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "light grey",
                "dark grey", "light blue", "light green", "light cyan", "light red", "light magenta",
                "yellow", "white"]
FIXED_LETTERS = {0x07: ".", 0x70: "#", 0xB0: "c"}
OTHER_LETTERS = "abdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def path(name):
    return os.path.join(GOLDEN, name)


def read(name):
    with open(path(name), encoding="utf-8", newline="") as f:
        return f.read()


def render(screen):
    """A harness Screen in the golden form. The console model knows no bold and
    no reverse: a cell shown so gets a letter of its own, which no golden file
    holds."""
    text = ["screen"] + ["|" + "".join(c.ch for c in row) + "|" for row in screen.grid]
    letters, used, others = {}, [], iter(OTHER_LETTERS)
    colours = ["colours"]
    for row in screen.grid:
        line = ""
        for cell in row:
            look = (cell.attr, cell.bold, cell.reverse)
            if look not in letters:
                plain = not cell.bold and not cell.reverse
                letters[look] = (FIXED_LETTERS.get(cell.attr) if plain else None) or next(others)
                used.append(look)
            line += letters[look]
        colours.append("|" + line + "|")
    legend = ["legend"]
    for look in used:
        a, bold, reverse = look
        legend.append(f"{letters[look]} {a:02X} {COLOUR_NAMES[a & 15]} on {COLOUR_NAMES[a >> 4]}"
                      + (", bold" if bold else "") + (", reverse" if reverse else ""))
    return "\n".join(text + colours + legend) + "\n"


def differences(name, actual):
    """The rows in which actual differs from the golden file, as text."""
    want, got = read(name).split("\n"), actual.split("\n")
    out = [f"{name} differs from the terminal's screen:"]
    for i in range(max(len(want), len(got))):
        w = want[i] if i < len(want) else "(none)"
        g = got[i] if i < len(got) else "(none)"
        if w == g:
            continue
        where = f"line {i + 1}"
        if w.startswith("|"):
            start = i
            while start > 0 and want[start - 1].startswith("|"):
                start -= 1
            if start > 0:
                where = f"{want[start - 1]} row {i - start}"
        out.append(f"{where}:\n  golden:   {w}\n  terminal: {g}")
    return "\n".join(out)


def wait_for_golden(q, name, timeout=10.0):
    """Waits until the terminal shows the golden screen; fails with the rows
    that still differ."""
    want = read(name)
    last = [None]

    def shown(s):
        last[0] = render(s)
        return last[0] == want

    try:
        return q.wait_for(shown, timeout=timeout, what=name)
    except AssertionError:
        raise AssertionError(differences(name, last[0])) from None
