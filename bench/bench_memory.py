#!/usr/bin/env python3
"""Peak memory and time on documents with very many objects or pages.

    python3 bench/bench_memory.py                  # both files, both modes, and qpdf --check
    python3 bench/bench_memory.py --write DIR      # only write the two files into DIR
    python3 bench/bench_memory.py --objects 99000 --pages 20000   # smaller files of the same shape

The files:
  objects  about 990,000 small objects (dictionaries of a few entries, some
           with an array), about half reachable from the catalog through a
           two-level tree of arrays, the rest unreferenced; about 46 MB.
  pages    200,000 pages under a two-level page tree, each page with its own
           small content stream; about 21 MB.

Each measurement runs in a fresh process; the peak is that process's
VmHWM (resident high-water mark), the time its wall-clock time.  When the
`qpdf` command is present, `qpdf --check` on the same file is measured the
same way (peak from /usr/bin/time's maximum resident size), as a yardstick
for what parsing the file costs at all.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from typing import List

CHILD = r"""
import json, sys, time
import orlune
path, lazy = sys.argv[1], sys.argv[2] == "lazy"
limits = orlune.SafetyLimits(max_object_count=10_000_000)
started = time.perf_counter()
try:
    if lazy:
        orlune.is_pdf_compliant(path, profile="2b", limits=limits)
    else:
        orlune.validate_pdf(path, profile="2b", limits=limits)
    outcome = "ok"
except orlune.ValidationError as exc:
    outcome = "%s: %s" % (type(exc).__name__, exc)
seconds = time.perf_counter() - started
peak = next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmHWM:"))
print(json.dumps({"seconds": seconds, "peak_kb": peak, "outcome": outcome}))
"""


def write_pdf(path: str, bodies: List[bytes], root: int = 1) -> int:
    """Writes a classic file with one cross-reference table; gives its size."""
    with open(path, "wb") as out:
        at = out.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for number, body in enumerate(bodies, 1):
            offsets.append(at)
            at += out.write(b"%d 0 obj\n%s\nendobj\n" % (number, body))
        out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1))
        out.write(b"".join(b"%010d 00000 n \n" % off for off in offsets))
        out.write(b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, root, at))
        return out.tell()


def many_objects(path: str, count: int = 990_000, fanout: int = 1000) -> int:
    """Catalog 1, page tree 2, page 3, content 4; then `count` small objects,
    the first half reachable from the catalog's /Extra array of arrays."""
    first = 5
    reachable = count // 2
    groups = (reachable + fanout - 1) // fanout
    # The group arrays follow the small objects.
    group_first = first + count
    bodies = [
        b"<< /Type /Catalog /Pages 2 0 R /Extra [%s] >>"
        % b" ".join(b"%d 0 R" % (group_first + g) for g in range(groups)),
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R >>",
        b"<< /Length 3 >>\nstream\nq Q\nendstream",
    ]
    for k in range(count):
        bodies.append(b"<</K %d/V[%d 1]>>" % (k, k & 255) if k & 1 else b"<</K %d/N/A%d>>" % (k, k & 7))
    for g in range(groups):
        lo = first + g * fanout
        hi = min(first + reachable, lo + fanout)
        bodies.append(b"[%s]" % b" ".join(b"%d 0 R" % n for n in range(lo, hi)))
    return write_pdf(path, bodies)


def many_pages(path: str, pages: int = 200_000, fanout: int = 1000) -> int:
    """Catalog 1, root page tree 2, then the intermediate nodes, then each
    page followed by its content stream."""
    nodes = (pages + fanout - 1) // fanout
    node_first = 3
    page_first = node_first + nodes
    bodies = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /MediaBox [0 0 612 792] /Resources << >> /Count %d /Kids [%s] >>"
        % (pages, b" ".join(b"%d 0 R" % (node_first + n) for n in range(nodes))),
    ]
    for n in range(nodes):
        lo, hi = n * fanout, min(pages, (n + 1) * fanout)
        bodies.append(
            b"<< /Type /Pages /Parent 2 0 R /Count %d /Kids [%s] >>"
            % (hi - lo, b" ".join(b"%d 0 R" % (page_first + 2 * p) for p in range(lo, hi)))
        )
    for p in range(pages):
        number = page_first + 2 * p
        bodies.append(b"<</Type/Page/Parent %d 0 R/Contents %d 0 R>>" % (node_first + p // fanout, number + 1))
        bodies.append(b"<</Length 3>>stream\nq Q\nendstream")
    return write_pdf(path, bodies)


def measure_ours(path: str, mode: str) -> dict:
    proc = subprocess.run([sys.executable, "-c", CHILD, path, mode], capture_output=True, text=True)
    if proc.returncode != 0:
        return {"error": proc.stderr[-2000:]}
    return json.loads(proc.stdout)


def measure_qpdf(path: str) -> dict:
    timer = "/usr/bin/time"
    started = time.perf_counter()
    proc = subprocess.run([timer, "-f", "%M", "qpdf", "--check", path], capture_output=True, text=True)
    seconds = time.perf_counter() - started
    peak = int(proc.stderr.strip().splitlines()[-1])
    return {"seconds": seconds, "peak_kb": peak, "outcome": "exit %d" % proc.returncode}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--objects", type=int, default=990_000)
    parser.add_argument("--pages", type=int, default=200_000)
    parser.add_argument("--write", metavar="DIR", help="only write the files into DIR")
    parser.add_argument("--only", choices=["objects", "pages"])
    args = parser.parse_args()

    directory = args.write or tempfile.mkdtemp(prefix="orlune-mem-")
    os.makedirs(directory, exist_ok=True)
    files = []
    if args.only in (None, "objects"):
        path = os.path.join(directory, "objects.pdf")
        started = time.perf_counter()
        size = many_objects(path, args.objects)
        files.append(("objects", path, size, time.perf_counter() - started))
    if args.only in (None, "pages"):
        path = os.path.join(directory, "pages.pdf")
        started = time.perf_counter()
        size = many_pages(path, args.pages)
        files.append(("pages", path, size, time.perf_counter() - started))
    for name, path, size, seconds in files:
        print("%-8s %s: %.1f MB, written in %.1f s" % (name, path, size / 1e6, seconds))
    if args.write:
        return

    have_qpdf = shutil.which("qpdf") and os.path.exists("/usr/bin/time")
    print("%-8s %-12s %10s %9s  %s" % ("file", "run", "peak MiB", "seconds", "outcome"))
    for name, path, _, _ in files:
        runs = [("exhaustive", lambda: measure_ours(path, "full")), ("lazy", lambda: measure_ours(path, "lazy"))]
        if have_qpdf:
            runs.append(("qpdf --check", lambda: measure_qpdf(path)))
        for label, run in runs:
            r = run()
            if "error" in r:
                print("%-8s %-12s failed: %s" % (name, label, r["error"]))
                continue
            print("%-8s %-12s %10.0f %9.2f  %s" % (name, label, r["peak_kb"] / 1024, r["seconds"], r["outcome"][:100]))
    if not args.write:
        shutil.rmtree(directory)


if __name__ == "__main__":
    main()
