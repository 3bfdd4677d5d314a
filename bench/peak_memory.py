#!/usr/bin/env python3
"""Runs a command and prints the peak of its resident set (VmHWM) and the
peak of the anonymous part of it (RssAnon, sampled every millisecond), in
KiB, as JSON. The mapped FMS files count in VmHWM (they are the page cache's
pages, shared and given back at will); RssAnon is the memory the run itself
takes.

usage: bench/peak_memory.py [--cwd DIR] 'command'
"""
import argparse, json, subprocess, time

def status(pid):
    fields = {}
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("VmHWM", "RssAnon"):
                    fields[key] = int(value.split()[0])
    except OSError:
        pass
    return fields

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cwd", default=".")
    ap.add_argument("cmd")
    a = ap.parse_args()
    p = subprocess.Popen(["/bin/sh", "-c", "exec " + a.cmd], cwd=a.cwd,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    hwm = anon = 0
    while p.poll() is None:
        s = status(p.pid)
        hwm = max(hwm, s.get("VmHWM", 0))
        anon = max(anon, s.get("RssAnon", 0))
        time.sleep(0.001)
    print(json.dumps({"vmhwm_kib": hwm, "rssanon_kib": anon, "status": p.returncode}))

main()
