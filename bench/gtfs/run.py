#!/usr/bin/env python3
"""Measures quaywise-gtfs on generated feeds and prints one table.

Three feeds are made for the run in a temporary folder (removed at the end):
a small one, one whose stop_times.txt is a tenth of the large one, and the
large one (1 GB by default), each zipped with deflate as real feeds are. On
each, in rounds that take the programs in turn (the machine may be shared, so
only medians and ratios of one round are compared):
  - inflating stop_times.txt alone: ISA-L (`igzip -dc` of the member's own
    deflate stream wrapped as gzip), zlib (a small libzip program), and
    `unzip -p FEED stop_times.txt > /dev/null`;
  - the whole `menu` import of the station pairs from the zip, into a folder
    that holds its files from the untimed run (found unchanged, nothing is
    written), and into one emptied before each run (all written and synced);
  - the same import from the unpacked folder (no inflating: the rest is the
    import's own work);
  - `timetable` of one pair.
Peak memory is `/usr/bin/time -f %M`; it is also measured on a small feed
whose stop_times.txt ends in rows of 100 KB each at a stop no pair asks for,
and on the crafted zips of crafted.py (records and fields past their limits,
too many zip members), which must be refused. On the tenth-size feed the npm package
gtfs imports the zip into SQLite (`gtfs-import`), and a query asks the
database for the trains of the same pairs on the same dates; its counts are
set beside the train lines the import wrote, in all and pair by pair. With
--profile, `perf record` samples one `menu` import of the small and of the
large feed, and a table for each shows where its CPU time goes: by thread,
library (libisal is the inflating) and function.
"""

import argparse
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crafted  # noqa: E402

WEEKDAY, WEEKEND = "2027-03-10", "2027-03-13"  # a Wednesday and a Saturday of the feed
NPM_VERSION = "4.18.2"
HERE = os.path.dirname(os.path.abspath(__file__))


def timed(argv, stdout=subprocess.DEVNULL, cwd=None):
    """Runs argv under /usr/bin/time; returns (seconds, peak KiB, user+sys s)."""
    fd, stats = tempfile.mkstemp(prefix="time-")
    os.close(fd)
    try:
        with tempfile.TemporaryFile() as err:
            start = time.monotonic()
            rc = subprocess.call(["/usr/bin/time", "-o", stats, "-f", "%M %U %S", *argv],
                                 stdout=stdout, stderr=err, cwd=cwd)
            seconds = time.monotonic() - start
            if rc != 0:
                err.seek(0)
                sys.exit(f"failed ({rc}): {' '.join(argv)}\n{err.read().decode(errors='replace')[-3000:]}")
        with open(stats) as f:
            kib, user, system = f.read().split()[-3:]
        return seconds, int(kib), float(user) + float(system)
    finally:
        os.unlink(stats)


def gzip_member(zipped, name, out):
    """The member's deflate stream as it stands in the zip, wrapped as gzip."""
    with zipfile.ZipFile(zipped) as z:
        info = z.getinfo(name)
    with open(zipped, "rb") as f:
        f.seek(info.header_offset)
        local = f.read(30)
        name_len, extra_len = struct.unpack("<HH", local[26:30])
        f.seek(info.header_offset + 30 + name_len + extra_len)
        with open(out, "wb") as o:
            o.write(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03")
            left = info.compress_size
            while left > 0:
                block = f.read(min(left, 1 << 20))
                o.write(block)
                left -= len(block)
            o.write(struct.pack("<II", info.CRC, info.file_size & 0xFFFFFFFF))


def make_feed(genfeed, folder, size, seed, long_rows=0):
    os.makedirs(folder)
    out = subprocess.run([genfeed, folder, str(size), str(seed), str(long_rows)], check=True,
                         capture_output=True, text=True).stdout
    info, pairs = {}, []
    for line in out.splitlines():
        key, *rest = line.split()
        if key == "pair":
            pairs.append(tuple(rest))
        else:
            info[key] = int(rest[0])
    zipped = folder + ".zip"
    names = sorted(n for n in os.listdir(folder) if n.endswith(".txt"))
    subprocess.run(["zip", "-q", "-X", "-6", zipped, *names], cwd=folder, check=True)
    info["zip_bytes"] = os.path.getsize(zipped)
    gzip_member(zipped, "stop_times.txt", folder + ".stop_times.gz")
    return info, pairs, zipped


def train_lines(folder):
    """Train lines of the timetables a menu import wrote (all but menu.dat)."""
    n = 0
    for name in os.listdir(folder):
        if name == "menu.dat":
            continue
        with open(os.path.join(folder, name), "rb") as f:
            n += sum(1 for line in f.read().split(b"\r\n")[1:] if line)
    return n


def median(xs):
    return statistics.median(xs)


def measure(feed, args, inflate, importer, tmp):
    info, pairs, zipped = feed["info"], feed["pairs"], feed["zip"]
    folder = zipped[:-4]
    dates = ["--weekday", WEEKDAY, "--weekend", WEEKEND]
    stations = [s for p in pairs for s in p]
    # out_zip and out_dir keep the files of the untimed run, so that the
    # timed imports find them unchanged and write nothing, as a display's
    # daily import of the same feed does; out_new is emptied before each.
    out_zip, out_dir, out_new = (os.path.join(tmp, d) for d in ("out-zip", "out-dir", "out-new"))
    for d in (out_zip, out_dir, out_new):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    one = os.path.join(tmp, "one.txt")
    title = ["--title", "Generated railway"]
    jobs = {
        "isal": ["igzip", "-dc", folder + ".stop_times.gz"],
        "libzip": [inflate, zipped, "stop_times.txt"],
        "unzip": ["unzip", "-p", zipped, "stop_times.txt"],
        "menu": [importer, "menu", zipped, out_zip, *title, *stations, *dates],
        "menu_dir": [importer, "menu", folder, out_dir, *title, *stations, *dates],
        "menu_new": [importer, "menu", zipped, out_new, *title, *stations, *dates],
        "timetable": [importer, "timetable", zipped, *pairs[0], "-o", one, *dates],
    }
    if importer is None:
        jobs = {k: v for k, v in jobs.items() if k in ("isal", "libzip", "unzip")}

    def run(k):
        if k == "menu_new":
            shutil.rmtree(out_new, ignore_errors=True)
            os.makedirs(out_new)
        return timed(jobs[k])

    for k in jobs:  # once untimed: the files in the page cache for all
        run(k)
    results = {k: [] for k in jobs}
    order = list(jobs)
    for r in range(args.runs):
        for k in order[r % len(order):] + order[:r % len(order)]:
            results[k].append(run(k))
    m = {k: {"s": median(x[0] for x in v), "kib": max(x[1] for x in v),
             "cpu": median(x[2] for x in v), "all": v} for k, v in results.items()}
    if importer is not None:
        # Ratios within each round, then their median.
        for base in ("isal", "libzip", "unzip"):
            m["ratio_" + base] = median(a[0] / b[0] for a, b in zip(results["menu"], results[base]))
        m["ratio_new_isal"] = median(a[0] / b[0] for a, b in zip(results["menu_new"], results["isal"]))
        m["trains"] = train_lines(out_zip)
        # Each pair alone, for the comparison pair by pair; None where its
        # trains do not fit one timetable file.
        m["pair_trains"] = []
        for p in pairs:
            rc = subprocess.call([importer, "timetable", zipped, *p, "-o", one, *dates],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            m["pair_trains"].append(pair_lines(one) if rc == 0 else None)
    return m


def pair_lines(path):
    with open(path, "rb") as f:
        return sum(1 for line in f.read().split(b"\r\n")[1:] if line)


def npm_install(prefix):
    gtfs = os.path.join(prefix, "node_modules", "gtfs", "package.json")
    if os.path.exists(gtfs):
        import json
        with open(gtfs) as f:
            if json.load(f).get("version") == NPM_VERSION:
                return
    os.makedirs(prefix, exist_ok=True)
    print(f"installing the npm package gtfs@{NPM_VERSION} into {prefix}", file=sys.stderr)
    subprocess.run(["npm", "install", "--prefix", prefix, "--no-audit", "--no-fund", "--no-save",
                    f"gtfs@{NPM_VERSION}"], check=True, stdout=subprocess.DEVNULL)


def npm_measure(feed, prefix, tmp):
    db = os.path.join(tmp, "gtfs.sqlite")
    for suffix in ("", "-wal", "-shm", "-journal"):
        if os.path.exists(db + suffix):
            os.unlink(db + suffix)
    cli = os.path.join(prefix, "node_modules", "gtfs", "dist", "bin", "gtfs-import.js")
    imp = timed(["node", cli, "--gtfsPath", feed["zip"], "--sqlitePath", db], cwd=tmp)
    query_js = os.path.join(prefix, "npm-query.mjs")  # beside its node_modules
    shutil.copy(os.path.join(HERE, "npm-query.mjs"), query_js)
    out = os.path.join(tmp, "query.txt")
    stations = [s for p in feed["pairs"] for s in p]
    with open(out, "w") as f:
        q = timed(["node", query_js, db, WEEKDAY.replace("-", ""), WEEKEND.replace("-", ""), *stations],
                  stdout=f)
    with open(out) as f:
        counts = [line.split() for line in f if line.strip()]
    trains = sum(int(c[2]) + int(c[3]) for c in counts)
    os.unlink(db)
    return {"import": imp, "query": q, "trains": trains, "counts": counts}


def profile(feed, importer, tmp, frequency):
    """Shares of one menu import's CPU samples by thread, library and function."""
    data = os.path.join(tmp, "perf.data")
    out = os.path.join(tmp, "out-profile")
    os.makedirs(out, exist_ok=True)
    stations = [s for p in feed["pairs"] for s in p]
    subprocess.run(["perf", "record", "-q", "-F", str(frequency), "-o", data, "--", importer, "menu", feed["zip"], out,
                    "--title", "Generated railway", *stations, "--weekday", WEEKDAY, "--weekend", WEEKEND],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    def report(keys):
        return subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children", "--sort", keys],
                              capture_output=True, text=True, check=True).stdout

    threads = [(float(m[1]), int(m[2])) for m in re.finditer(r"(?m)^\s*([\d.]+)%\s+(\d+):", report("pid"))]
    order = sorted(t for _, t in threads)  # the process's first thread is its main one

    def name(tid):
        return "main" if tid == order[0] else f"thread {order.index(tid) + 1}"

    sums = {}  # addresses without a symbol (libz has none) summed per library
    for m in re.finditer(r"(?m)^\s*([\d.]+)%\s+(\d+):\S+\s+(\S+)\s+\[.\]\s+(.*\S)", report("pid,dso,sym")):
        sym = "(without symbols)" if m[4].startswith("0x") else m[4]
        key = (name(int(m[2])), m[3], sym)
        sums[key] = sums.get(key, 0) + float(m[1])
    libraries = {}
    for (_, dso, _), share in sums.items():
        libraries[dso] = libraries.get(dso, 0) + share
    rows = sorted(((share, *key) for key, share in sums.items()), reverse=True)
    rows = [r for r in rows if r[0] >= 1]
    shares = {"threads": [(share, name(tid)) for share, tid in threads], "rows": rows,
              "libraries": sorted(((v, k) for k, v in libraries.items() if v >= 1), reverse=True)}
    os.unlink(data)
    return shares


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--importer", help="the quaywise-gtfs binary (without it only the baselines run)")
    ap.add_argument("--tools", required=True, help="folder of the built genfeed and inflate")
    ap.add_argument("--npm-prefix", required=True, help="where the npm package gtfs is installed")
    ap.add_argument("--large-mb", type=int, default=1000, help="stop_times.txt of the large feed, MB")
    ap.add_argument("--small-mb", type=int, default=5)
    ap.add_argument("--runs", type=int, default=5, help="rounds on the tenth-size feed")
    ap.add_argument("--small-runs", type=int, default=41,
                    help="rounds on the small feed: its import takes milliseconds, so that a few rounds show mostly "
                         "the machine's noise")
    ap.add_argument("--large-runs", type=int, default=5, help="rounds on the large feed")
    ap.add_argument("--no-npm", action="store_true", help="skip the npm package gtfs")
    ap.add_argument("--profile", action="store_true", help="perf record one import of the small and of the large feed")
    ap.add_argument("--tmp", default=None, help="where the feeds are made (default: the system's)")
    ap.add_argument("--long-rows", type=int, default=20000,
                    help="rows of 100 KB at an unused stop of the long-row feed (0: no such feed)")
    args = ap.parse_args()
    args.npm_prefix = os.path.abspath(args.npm_prefix)
    if args.importer:
        args.importer = os.path.abspath(args.importer)

    genfeed, inflate = os.path.join(args.tools, "genfeed"), os.path.join(args.tools, "inflate")
    tmp = tempfile.mkdtemp(prefix="quaywise-gtfs-bench-", dir=args.tmp)
    try:
        sizes = {"small": args.small_mb, "tenth": args.large_mb // 10, "large": args.large_mb}
        feeds = {}
        for i, (name, mb) in enumerate(sizes.items()):
            t0 = time.monotonic()
            info, pairs, zipped = make_feed(genfeed, os.path.join(tmp, name), mb * 1000 * 1000, 27 + i)
            feeds[name] = {"info": info, "pairs": pairs, "zip": zipped}
            print(f"made the {name} feed in {time.monotonic() - t0:.0f} s: "
                  f"{info['stop_times_bytes'] / 1e6:.0f} MB of stop_times.txt", file=sys.stderr)
        long_rows = None
        if args.long_rows > 0 and args.importer:
            t0 = time.monotonic()
            info, pairs, zipped = make_feed(genfeed, os.path.join(tmp, "long"), args.small_mb * 1000 * 1000, 27,
                                            args.long_rows)
            print(f"made the long-row feed in {time.monotonic() - t0:.0f} s: "
                  f"{info['stop_times_bytes'] / 1e6:.0f} MB of stop_times.txt", file=sys.stderr)
            out = os.path.join(tmp, "out-long")
            os.makedirs(out)
            stations = [s for p in pairs for s in p]
            long_rows = (info, timed([args.importer, "menu", zipped, out, "--title", "Generated railway", *stations,
                                      "--weekday", WEEKDAY, "--weekend", WEEKEND]))
            shutil.rmtree(zipped[:-4], ignore_errors=True)
            os.unlink(zipped)
            os.unlink(zipped[:-4] + ".stop_times.gz")
            print("measured the long-row feed", file=sys.stderr)
        crafted_rows = crafted.run(args.importer, tmp) if args.importer else []
        res = {}
        for name, feed in feeds.items():
            runs = {"small": args.small_runs, "large": args.large_runs}.get(name, args.runs)
            args_runs = argparse.Namespace(runs=runs)
            res[name] = measure(feed, args_runs, inflate, args.importer, tmp)
            print(f"measured the {name} feed", file=sys.stderr)
        npm = None
        if not args.no_npm:
            try:
                npm_install(args.npm_prefix)
            except (OSError, subprocess.CalledProcessError) as e:
                print(f"the npm package gtfs could not be installed ({e}): skipped", file=sys.stderr)
            else:
                npm = npm_measure(feeds["tenth"], args.npm_prefix, tmp)
                print("measured the npm package gtfs", file=sys.stderr)
        shares = {}
        if args.profile and args.importer:
            # Many more samples a second on the small feed, whose import is short.
            shares = {"small": profile(feeds["small"], args.importer, tmp, 10000),
                      "large": profile(feeds["large"], args.importer, tmp, 999)}
        print_table(args, feeds, res, npm)
        if long_rows:
            info, (seconds, kib, _) = long_rows
            print()
            print(f"`menu` import of a {args.small_mb} MB feed whose stop_times.txt ends in {args.long_rows} rows "
                  f"of 100 KB at a stop no pair asks for ({info['stop_times_bytes'] / 1e6:.0f} MB in all): "
                  f"{seconds:.2f} s, peak memory {mib(kib)} (target: under 256 MiB).")
        if crafted_rows:
            print_crafted(crafted_rows)
        for name, share in shares.items():
            print_profile(name, share)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def print_crafted(rows):
    print()
    print("Crafted zips (`timetable` of one pair), each to be refused with a message and status 1:")
    print()
    print("| zip | on disk | peak memory (target: under 256 MiB) | status | message |")
    print("|---|---:|---:|---:|---|")
    for name, what, size, kib, status, message in rows:
        message = message.replace("|", "\\|")
        print(f"| {what} | {size / 1e6:.1f} MB | {mib(kib)} | {status} | {message} |")


def print_table(args, feeds, res, npm):
    names = list(feeds)
    have = args.importer is not None
    head = [f"{n} ({feeds[n]['info']['stop_times_bytes'] / 1e6:.0f} MB)" for n in names]
    print()
    print("| measure | target | " + " | ".join(head) + " |")
    print("|---|---|" + "---|" * len(names))

    def row(label, target, cells):
        print(f"| {label} | {target} | " + " | ".join(cells) + " |")

    row("stop_times.txt rows / trips", "", [f"{feeds[n]['info']['rows'] / 1e6:.2f} M / "
                                           f"{feeds[n]['info']['trips'] / 1e3:.0f} k" for n in names])
    row("zip (deflate)", "", [f"{feeds[n]['info']['zip_bytes'] / 1e6:.0f} MB" for n in names])
    row("inflate stop_times.txt, ISA-L (`igzip -dc`), median", "", [f"{res[n]['isal']['s']:.3f} s" for n in names])
    row("inflate stop_times.txt, zlib (libzip), median", "", [f"{res[n]['libzip']['s']:.3f} s" for n in names])
    row("`unzip -p` stop_times.txt > /dev/null, median", "", [f"{res[n]['unzip']['s']:.3f} s" for n in names])
    if have:
        pairs = len(feeds["small"]["pairs"])
        row(f"`menu` import of {pairs} pairs from the zip (files unchanged), median (CPU)", "",
            [f"{res[n]['menu']['s']:.3f} s ({res[n]['menu']['cpu']:.2f} s)" for n in names])
        row("  ratio to inflating with ISA-L, median of rounds", "at most 1.5",
            [f"{res[n]['ratio_isal']:.2f}" for n in names])
        row("  ratio to inflating with zlib, median of rounds", "",
            [f"{res[n]['ratio_libzip']:.2f}" for n in names])
        row("  ratio to `unzip -p`, median of rounds", "",
            [f"{res[n]['ratio_unzip']:.2f}" for n in names])
        row("`menu` import into an emptied folder (all written and synced), median; ratio to ISA-L", "",
            [f"{res[n]['menu_new']['s']:.3f} s; {res[n]['ratio_new_isal']:.2f}" for n in names])
        row("`menu` import from the unpacked folder, median", "",
            [f"{res[n]['menu_dir']['s']:.3f} s" for n in names])
        row("`timetable` of one pair from the zip, median", "",
            [f"{res[n]['timetable']['s']:.3f} s" for n in names])
        row("peak memory of the `menu` import", "at most 64 MiB, less on smaller feeds",
            [mib(res[n]["menu"]["kib"]) for n in names])
        row("train lines written", "", [str(res[n]["trains"]) for n in names])
    row("peak memory of inflating with ISA-L", "", [mib(res[n]["isal"]["kib"]) for n in names])
    row("peak memory of inflating with zlib", "", [mib(res[n]["libzip"]["kib"]) for n in names])
    if npm:
        # The npm package runs on the tenth-size feed only.
        imp, q = npm["import"], npm["query"]
        total = imp[0] + q[0]

        def tenth(cell):
            return [cell if n == "tenth" else "" for n in names]

        label = f"npm gtfs {NPM_VERSION} (Node.js {node_version()})"
        row(f"{label}: `gtfs-import` into SQLite + query of the same trains", "",
            tenth(f"{imp[0]:.1f} s + {q[0]:.2f} s = {total:.1f} s"))
        if have:
            row("  its time over the `menu` import's median", "at least 20",
                tenth(f"{total / res['tenth']['menu']['s']:.0f}"))
        row(f"{label}: peak memory", "more than the import's", tenth(mib(max(imp[1], q[1]))))
        row(f"{label}: trains of the two dates", "as many as the import wrote", tenth(str(npm["trains"])))
        if have:
            cells = []
            for c, mine in zip(npm["counts"], res["tenth"]["pair_trains"]):
                theirs = int(c[2]) + int(c[3])
                cells.append(f"{'-' if mine is None else mine}/{theirs}")
            row("  each pair alone by `timetable` / by the query", "the same", tenth(", ".join(cells)))


def shorten(sym):
    """A function's name without the namespaces and types that say nothing here."""
    for long, short in (("std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
                         "std::string"),
                        ("std::basic_string_view<char, std::char_traits<char> >", "std::string_view"),
                        ("quaywise::gtfs::", ""), ("(anonymous namespace)::", ""), ("std::__cxx11::", "std::")):
        sym = sym.replace(long, short)
    return sym if len(sym) <= 100 else sym[:99] + "…"


def print_profile(name, shares):
    print()
    print(f"Where one `menu` import of the {name} feed spends its CPU time (perf samples; "
          + ", ".join(f"{t}: {share:.0f}%" for share, t in shares["threads"]) + "; entries of 1% or more).")
    print("By library: " + ", ".join(f"{dso} {share:.0f}%" for share, dso in shares["libraries"]) + ".")
    print()
    print("| share | thread | library | function |")
    print("|---|---|---|---|")
    for share, thread, dso, sym in shares["rows"][:16]:
        print(f"| {share:.1f}% | {thread} | {dso} | `{shorten(sym)}` |")


def node_version():
    return subprocess.run(["node", "--version"], capture_output=True, text=True).stdout.strip()


if __name__ == "__main__":
    main()
