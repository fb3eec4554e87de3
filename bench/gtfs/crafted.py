#!/usr/bin/env python3
"""Crafted zips that try to make the import take memory without end: each is
imported under /usr/bin/time and its peak memory, exit status and message
printed. Small on disk: the long records are deflate of repeated bytes, each
compressed megabyte of them written once and repeated.

    bench/gtfs/crafted.py IMPORTER [--tmp DIR] [--only NAME]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

BASE = {
    "stops.txt": b"stop_id,stop_name,location_type,parent_station\n"
                 b"QS,Quayside,1,\nQS1,Quayside,0,QS\nMR,Mill Road,0,\nHP,Harbour Point,1,\nHP1,Harbour Point,0,HP\n",
    "routes.txt": b"route_id,route_short_name,route_long_name,route_type\nR1,H,Harbour Line,2\n",
    "calendar.txt": b"service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                    b"WK,1,1,1,1,1,1,1,20260101,20271231\n",
    "trips.txt": b"route_id,service_id,trip_id,trip_headsign\nR1,WK,T1,Harbour Point\n",
}
STOP_TIMES_HEAD = (b"trip_id,arrival_time,departure_time,stop_id,stop_sequence,note\n"
                   b"T1,06:00:00,06:00:00,QS1,1,\nT1,06:20:00,06:20:00,HP1,3,\n")
CHUNK = 1 << 20


class Member:
    """A member's bytes: pieces, each (bytes, times), deflated as they stream."""

    def __init__(self, name, pieces):
        self.name, self.pieces = name.encode(), pieces

    def write(self, f):
        """Writes the deflated data; returns (crc, size, packed)."""
        crc, size, packed = 0, 0, 0
        for data, times in self.pieces:
            # A full flush starts the next block afresh: the compressed form of
            # a chunk is the same each time it follows one.
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            once = c.compress(data) + c.flush(zlib.Z_FULL_FLUSH)
            for _ in range(times):
                f.write(once)
                crc = zlib.crc32(data, crc)
            size += len(data) * times
            packed += len(once) * times
        end = zlib.compressobj(9, zlib.DEFLATED, -15).flush(zlib.Z_FINISH)
        f.write(end)
        return crc, size, packed + len(end)


def writezip(path, members, extra_entries=0):
    """A zip of the members, and extra_entries more central directory entries
    naming one small stored member over and over (zip64 records when they
    need them)."""
    central = []
    with open(path, "wb") as f:
        for m in members + ([Member("extra", [(b"x", 1)])] if extra_entries else []):
            at = f.tell()
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 8, 0, 0, 0, 0, 0, len(m.name), 0) + m.name)
            crc, size, packed = m.write(f)
            end = f.tell()
            f.seek(at + 14)
            f.write(struct.pack("<III", crc, packed, size))
            f.seek(end)
            central.append((m.name, crc, packed, size, at))
        dir_at = f.tell()
        count, dir_size = 0, 0

        def entry(name, crc, packed, size, at):
            return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 0x031E, 20, 0, 8, 0, 0, crc, packed, size,
                               len(name), 0, 0, 0, 0, 0o100644 << 16, at) + name

        for e in central[:len(members)]:
            b = entry(*e)
            f.write(b)
            count, dir_size = count + 1, dir_size + len(b)
        if extra_entries:
            name, crc, packed, size, at = central[-1]
            block = b"".join(entry(b"extra/%07d" % i, crc, packed, size, at) for i in range(1000))
            for _ in range(extra_entries // 1000):
                f.write(block)
            count, dir_size = count + extra_entries // 1000 * 1000, dir_size + len(block) * (extra_entries // 1000)
        wide = count > 0xFFFF
        if wide:
            record = f.tell()
            f.write(struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, count, count, dir_size, dir_at))
            f.write(struct.pack("<IIQI", 0x07064b50, 0, record, 1))
        f.write(struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF if wide else count, 0xFFFF if wide else count,
                            dir_size, dir_at, 0))


def base_members():
    return [Member(n, [(b, 1)]) for n, b in BASE.items()]


def endless_line(path):
    """stop_times.txt ends in one line of nearly 4 GiB without a line end."""
    line = [(b"T9,07:00:00,07:00:00,MR,1,", 1), (b"x" * CHUNK, 4000)]
    writezip(path, base_members() + [Member("stop_times.txt", [(STOP_TIMES_HEAD, 1)] + line)])


def long_records(path):
    """stop_times.txt holds 40 rows of 60 MiB at a stop no pair asks for."""
    row = [(b"T9,07:00:00,07:00:00,MR,1,", 1), (b"x" * CHUNK, 60), (b"\n", 1)]
    writezip(path, base_members() + [Member("stop_times.txt", [(STOP_TIMES_HEAD, 1)] + row * 40)])


def many_entries(path):
    """Two million central directory entries beside the tables."""
    writezip(path, base_members() + [Member("stop_times.txt", [(STOP_TIMES_HEAD, 1)])], extra_entries=2_000_000)


def long_names(path):
    """stops.txt names 400 stops with names of 512 KiB each."""
    stops = [(BASE["stops.txt"], 1)]
    for i in range(400):
        stops += [(b"L%d," % i, 1), (b"y" * (CHUNK // 2), 1), (b",0,\n", 1)]
    members = [Member(n, [(b, 1)]) for n, b in BASE.items() if n != "stops.txt"]
    writezip(path, members + [Member("stops.txt", stops), Member("stop_times.txt", [(STOP_TIMES_HEAD, 1)])])


CASES = {
    "endless-line": (endless_line, "one line of 4 GiB in stop_times.txt"),
    "long-records": (long_records, "40 records of 60 MiB in stop_times.txt"),
    "many-entries": (many_entries, "2,000,000 central directory entries"),
    "long-names": (long_names, "400 stop names of 512 KiB"),
}


def measure(importer, zipped):
    """(peak KiB, exit status, first line of the message)"""
    fd, stats = tempfile.mkstemp(prefix="time-")
    os.close(fd)
    try:
        p = subprocess.run(["/usr/bin/time", "-o", stats, "-f", "%M", importer, "timetable", zipped, "QS", "HP",
                            "--weekday", "2026-12-23", "--weekend", "2026-12-26"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with open(stats) as f:
            kib = int(f.read().split()[-1])
        message = p.stderr.decode(errors="replace").strip().splitlines()
        shown = message[0].replace(zipped, os.path.basename(zipped)) if message else ""
        return kib, p.returncode, shown
    finally:
        os.unlink(stats)


def run(importer, tmp=None, only=None):
    """[(name, what, zip bytes, peak KiB, status, message)]"""
    folder = tempfile.mkdtemp(prefix="quaywise-gtfs-crafted-", dir=tmp)
    rows = []
    try:
        for name, (make, what) in CASES.items():
            if only and name not in only:
                continue
            zipped = os.path.join(folder, name + ".zip")
            make(zipped)
            size = os.path.getsize(zipped)
            kib, status, message = measure(importer, zipped)
            os.unlink(zipped)
            rows.append((name, what, size, kib, status, message))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("importer")
    ap.add_argument("--tmp", default=None)
    ap.add_argument("--only", action="append")
    args = ap.parse_args()
    for name, what, size, kib, status, message in run(os.path.abspath(args.importer), args.tmp, args.only):
        print(f"{name}: {what}, zip of {size / 1e6:.1f} MB: peak {kib / 1024:.1f} MiB, status {status}: {message}")


if __name__ == "__main__":
    sys.exit(main())
