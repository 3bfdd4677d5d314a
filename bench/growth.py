#!/usr/bin/env python3
"""How quilldex's cost grows with its input, shape by shape.

    bench/growth.py [--quilldex PATH] [--runs 3] [--results] [--big] [SHAPE ...]

For each shape (default: all of SHAPES), writes a board of that shape at
size N and at 4N into build-release/growth/, runs quilldex on each (standard
output not a terminal, TERM=dumb) --runs times and takes the median
processor time (user + system). A cost that grows linearly gives about 4
from N to 4N, a quadratic one 16: a shape whose ratio is above 8 fails, and
the script then exits with status 1. --big also times one FMS file of a
single 100 MB line without a line end against an ordinary board of about
100 MB. --results writes the table into bench/RESULTS.md between its growth
markers. A benchmark: times are compared as ratios within one run only.

A shape is one function make(dir, n) that writes QUILLDEX.CFG, the
directory file and the FMS files of a board of size n into dir and returns
the arguments quilldex is run with (before the configuration file), plus
one row of SHAPES: its name, the function, N and what n counts.
"""
import argparse
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("cp437"))


def one_directory_board(d, fms):
    """A board of one directory (code A00) whose chain is one file."""
    write(os.path.join(d, "QUILLDEX.CFG"), "CAT0.FMS\r\nDIRS.DEF\r\nMASTER.LST\r\nT\r\nA\r\nN\r\n")
    write(os.path.join(d, "DIRS.DEF"), '"ALL" "A00" "All"\r\n')
    write(os.path.join(d, "CAT0.FMS"), fms)


def entry(i, width=77, code="A00"):
    return ("%-13s %7d  %s x" % ("F%07d.ZIP" % i, i % 10000000, "03-01-93")).ljust(width)[:width] + code


def piece(text):
    """A piece of 160 characters (no line end), its last three the code field."""
    return text.ljust(160)[:160]


# Shapes. Each writes a board of size n and returns quilldex's arguments.

def no_line_end(d, n):
    """n entries of 160 characters back to back, no line end at all."""
    one_directory_board(d, "".join(entry(i, 157) for i in range(n)))
    return []


def long_lines(d, n):
    """n pieces in lines of 2000 pieces (320 000 characters), each line ended
    by CR LF: a continuation piece, then an entry piece, alternating."""
    lines, k = [], 0
    while k < n:
        m = min(2000, n - k)
        lines.append("".join(piece("  about the next one") if (k + j) % 2 == 0 else entry(k + j, 157)
                             for j in range(m)) + "\r\n")
        k += m
    one_directory_board(d, "".join(lines))
    return []


def cr_only(d, n):
    """n lines of 80 characters ended by a CR alone."""
    one_directory_board(d, "".join(entry(i) + "\r" for i in range(n)))
    return []


def continuation_run(d, n):
    """A file that is not TOP: one entry below a run of n continuation lines."""
    one_directory_board(d, "".join(" line".ljust(80) + "\r\n" for _ in range(n)) + entry(1) + "\r\n")
    return []


def ordinary(d, n):
    """n entries in an ordinary board: 12 directories, four files of 80-column
    CR LF lines, TOP and not alternating, up to three continuation lines and
    some upload lines per entry, names shuffled."""
    rnd = random.Random(1)
    codes = ["%c%02d" % (65 + k, j) for k in range(12) for j in range(2)]
    write(os.path.join(d, "DIRS.DEF"),
          "".join('"DIR%02d" "%s" "Directory %d"\r\n' % (k, ",".join(codes[2 * k:2 * k + 2]), k)
                  for k in range(12)))
    names = list(range(n))
    rnd.shuffle(names)
    files, per = 4, (n + 3) // 4
    for k in range(files):
        top = k % 2 == 1
        head = "\\FMS" + (" TOP" if top else "") + (" CH(CAT%d.FMS)" % (k + 1) if k + 1 < files else "")
        out = [head.ljust(80)]
        for i in names[k * per:(k + 1) * per]:
            e = entry(i, 77, rnd.choice(codes))
            cont = [("  more words about the file, line %d" % j).ljust(80) for j in range(rnd.randint(0, 3))]
            if rnd.random() < 0.2:
                cont.append("  Uploaded by somebody on a date".ljust(80))
            out += [e] + cont if top else cont[::-1] + [e]
        write(os.path.join(d, "CAT%d.FMS" % k), "\r\n".join(out) + "\r\n")
    write(os.path.join(d, "QUILLDEX.CFG"), "CAT0.FMS\r\nDIRS.DEF\r\nMASTER.LST\r\nT\r\nA\r\nN\r\n")
    return []


# name, make, N, what n counts
SHAPES = [
    ("no line end", no_line_end, 100000, "entries of 160 bytes"),
    ("long lines", long_lines, 100000, "pieces of 160 in lines of 320 000"),
    ("CR-only line ends", cr_only, 200000, "lines of 80"),
    ("continuation run", continuation_run, 250000, "continuation lines above one entry"),
    ("ordinary board", ordinary, 250000, "entries"),
]


def cpu_seconds(qx, args, d, runs):
    """Median processor seconds of runs runs, and the median wall seconds."""
    cpus, walls = [], []
    env = dict(os.environ, TERM="dumb")
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        r = subprocess.run([qx] + args, cwd=d, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        walls.append(time.perf_counter() - t)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if r.returncode != 0 and not (r.returncode == 1 and "--check" in args):
            sys.exit("growth.py: %s failed in %s: %s" % (qx, d, r.stderr.decode(errors="replace")))
        cpus.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    return statistics.median(cpus), statistics.median(walls)


def fms_bytes(d):
    return sum(os.path.getsize(os.path.join(d, f)) for f in os.listdir(d) if f.endswith(".FMS"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quilldex", default=os.path.join(ROOT, "build-release", "quilldex"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--results", action="store_true")
    ap.add_argument("--big", action="store_true")
    ap.add_argument("shapes", nargs="*")
    a = ap.parse_args()
    a.quilldex = os.path.abspath(a.quilldex)
    chosen = [s for s in SHAPES if not a.shapes or s[0] in a.shapes]
    if a.shapes and len(chosen) != len(a.shapes):
        sys.exit("growth.py: shapes are %s" % ", ".join(repr(s[0]) for s in SHAPES))
    work = os.path.join(ROOT, "build-release", "growth")
    rows, failed = [], []
    for name, make, n, counts in chosen:
        got = []
        for size in (n, 4 * n):
            d = os.path.join(work, "%s-%d" % (name.replace(" ", "-"), size))
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
            args = make(d, size)
            cpu, wall = cpu_seconds(a.quilldex, args, d, a.runs)
            got.append((size, fms_bytes(d), cpu, wall))
            shutil.rmtree(d)
        ratio = got[1][2] / got[0][2] if got[0][2] > 0 else float("inf")
        if ratio > 8:
            failed.append(name)
        rows.append("| %s | %s | %d | %d | %.3f | %.3f | %.2f | %s |" % (
            name, counts, got[0][0], got[1][1], got[0][2], got[1][2], ratio,
            "fails" if ratio > 8 else "linear"))
        print(rows[-1], file=sys.stderr)
    big = []
    if a.big:
        for label, make, n in (("one 100 MB line without a line end", no_line_end, 655360),
                               ("ordinary board of about 100 MB", ordinary, 470000)):
            d = os.path.join(work, "big")
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
            args = make(d, n)
            cpu, wall = cpu_seconds(a.quilldex, args, d, a.runs)
            big.append("| %s | %d | %.2f | %.2f |" % (label, fms_bytes(d), wall, cpu))
            shutil.rmtree(d)
            print(big[-1], file=sys.stderr)
    model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")),
                 "unknown processor")
    lines = ["Machine: %s, %d processors; %s." % (model, os.cpu_count(),
                                                   time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())),
             "Build: %s. Processor time (user + system), median of %d runs; a ratio 4N / N"
             " above 8 fails (linear gives about 4, quadratic 16)." % (os.path.relpath(a.quilldex, ROOT), a.runs), "",
             "| shape | n counts | N | bytes at 4N | CPU s at N | CPU s at 4N | 4N / N | |",
             "|---|---|---:|---:|---:|---:|---:|---|"] + rows
    if big:
        lines += ["", "| catalogue | FMS bytes | wall s | CPU s |", "|---|---:|---:|---:|"] + big
    table = "\n".join(lines)
    print(table)
    if a.results:
        path = os.path.join(ROOT, "bench", "RESULTS.md")
        text = open(path).read()
        head, rest = text.split("<!-- growth -->\n", 1)
        _, tail = rest.split("<!-- /growth -->", 1)
        open(path, "w").write(head + "<!-- growth -->\n" + table + "\n<!-- /growth -->" + tail)
    if failed:
        sys.exit("growth.py: faster than linear: %s" % ", ".join(failed))


if __name__ == "__main__":
    main()
