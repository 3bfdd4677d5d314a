#!/usr/bin/env python3
"""Times command A against its floor B, the two run alternately in one run.

    bench/alternate.py [--runs N] [--cwd DIR] [--json] 'A command' 'B command'

Each command runs through /bin/sh -c with no input and its output
discarded, once each to warm the cache, then A, B, A, B, ... N times. Prints
the median wall seconds of each, the median of the per-pair ratios A/B of
wall time ("ratio") and of processor time ("cpu_ratio", user + system of
the command and its children) and the median processor seconds of each.
The machine may be shared, so each
ratio pairs two runs made one after the other rather than comparing means.
A benchmark, not a test: nothing is asserted. A failing A ends it with
status 1.
"""
import argparse
import json
import resource
import statistics
import subprocess
import sys
import time


def run(cmd, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    r = subprocess.run(["/bin/sh", "-c", cmd], cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - t
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    return wall, cpu, r.returncode, r.stderr[-300:]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cwd", default=".")
    ap.add_argument("--json", action="store_true")
    ap.add_argument("a")
    ap.add_argument("b")
    x = ap.parse_args()
    run(x.a, x.cwd)
    run(x.b, x.cwd)
    wa, wb, ca, cb, ratios, cpu_ratios = [], [], [], [], [], []
    for _ in range(x.runs):
        a_wall, a_cpu, rc, err = run(x.a, x.cwd)
        if rc != 0:
            print("alternate.py: %r failed with status %d: %r" % (x.a, rc, err), file=sys.stderr)
            sys.exit(1)
        b_wall, b_cpu, _, _ = run(x.b, x.cwd)
        wa.append(a_wall)
        wb.append(b_wall)
        ca.append(a_cpu)
        cb.append(b_cpu)
        ratios.append(a_wall / b_wall)
        cpu_ratios.append(a_cpu / b_cpu if b_cpu > 0 else float("inf"))
    out = {
        "a_wall": statistics.median(wa), "b_wall": statistics.median(wb),
        "a_cpu": statistics.median(ca), "b_cpu": statistics.median(cb),
        "ratio": statistics.median(ratios), "ratio_min": min(ratios), "ratio_max": max(ratios),
        "cpu_ratio": statistics.median(cpu_ratios),
        "runs": x.runs,
    }
    if x.json:
        print(json.dumps(out))
    else:
        print("A median %.4f s (cpu %.4f s)  B median %.4f s (cpu %.4f s)" %
              (out["a_wall"], out["a_cpu"], out["b_wall"], out["b_cpu"]))
        print("ratio A/B median %.2f (min %.2f max %.2f), cpu ratio median %.2f" %
              (out["ratio"], out["ratio_min"], out["ratio_max"], out["cpu_ratio"]))


if __name__ == "__main__":
    main()
