#!/usr/bin/env python3
"""The validator on large documents, side by side with ``qpdf --check`` on
the same files:

    PYTHONPATH=$PWD/build/pypkg python3 bench/bench_large.py [--pages 500 5000] [--dir DIR] [--repeat 3]

The documents are those of bench/make_large_document.py (tagged text with
three embedded fonts, tables, an image on nine pages in ten and an outline),
written to DIR once. For each size it prints, as medians over --repeat runs
of whole processes (user + system CPU seconds, and peak resident memory):

* exhaustive validation under PDF/A-2a and under PDF/UA-1 against
  ``qpdf --check``;
* lazy validation of the copy with a damaged header and of the copy whose
  XMP names no conformance level, against ``qpdf --check`` on that copy;
* with two sizes, how time and memory grow from the first to the second;
* the throughput of two threads validating a document each against one
  thread validating both in turn (in this process, wall time).

A validation process includes the interpreter's start and the import of the
package (about 0.05 s); ``qpdf --check`` is a whole process too.
"""

from __future__ import annotations

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path
from typing import Dict, List, Sequence, Tuple

sys.path.insert(0, str(Path(__file__).resolve().parent))

import make_large_document  # noqa: E402

VALIDATE = "import sys, orlune; orlune.validate_pdf(sys.argv[1], profile=sys.argv[2])"
LAZY = "import sys, orlune; orlune.is_pdf_compliant(sys.argv[1], profile=sys.argv[2])"


def child_cost(command: Sequence[str]) -> Tuple[float, float]:
    """CPU seconds (user + system) and peak resident MB of one process."""
    pid = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).pid
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) not in (0, 2, 3):  # qpdf --check exits 2 or 3 on warnings
        raise RuntimeError("%s failed with %d" % (command, status))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def median_cost(command: Sequence[str], repeat: int) -> Tuple[float, float]:
    runs = [child_cost(command) for _ in range(repeat)]
    return statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs)


def paired(a: Sequence[str], b: Sequence[str], repeat: int) -> Dict[str, float]:
    """The two commands in turn; medians of each and of the pairwise ratios."""
    ta, tb, ma, mb = [], [], [], []
    for _ in range(repeat):
        cpu, mem = child_cost(a)
        ta.append(cpu)
        ma.append(mem)
        cpu, mem = child_cost(b)
        tb.append(cpu)
        mb.append(mem)
    return {
        "a": statistics.median(ta), "b": statistics.median(tb),
        "ratio": statistics.median(x / y for x, y in zip(ta, tb)),
        "a_mb": statistics.median(ma), "b_mb": statistics.median(mb),
    }


def documents(directory: Path, pages: int) -> Dict[str, Path]:
    out = {}
    for damage in ("", "header", "xmp"):
        path = directory / ("large-%d%s.pdf" % (pages, "-" + damage if damage else ""))
        if not path.exists():
            make_large_document.write(path, pages, damage)
        out[damage or "clean"] = path
    return out


def two_threads(path: Path, profile: str, repeat: int) -> float:
    """Throughput of two threads (a document each) over one thread doing both."""
    import orlune

    data = path.read_bytes()

    def one() -> None:
        orlune.validate_pdf_bytes(data, profile=profile)

    ratios = []
    for _ in range(repeat):
        start = time.perf_counter()
        one()
        one()
        sequential = time.perf_counter() - start
        threads = [threading.Thread(target=one) for _ in range(2)]
        start = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        parallel = time.perf_counter() - start
        ratios.append(sequential / parallel)
    return statistics.median(ratios)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, nargs="+", default=[500, 5000])
    parser.add_argument("--dir", default="/tmp/orlune-large")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--no-threads", action="store_true")
    args = parser.parse_args()
    directory = Path(args.dir)
    directory.mkdir(parents=True, exist_ok=True)
    python = sys.executable
    totals: List[Tuple[int, float, float]] = []
    for pages in args.pages:
        docs = documents(directory, pages)
        size = docs["clean"].stat().st_size / 1e6
        print("%d pages (%.1f MB)" % (pages, size))
        qpdf = ["qpdf", "--check", str(docs["clean"])]
        for profile in ("2a", "ua1"):
            r = paired([python, "-c", VALIDATE, str(docs["clean"]), profile], qpdf, args.repeat)
            print("  exhaustive %-3s  %6.2f s  %6.0f MB | qpdf --check %6.2f s  %6.0f MB | time %.2fx  memory %.2fx"
                  % (profile, r["a"], r["a_mb"], r["b"], r["b_mb"], r["ratio"], r["a_mb"] / r["b_mb"]))
            if profile == "2a":
                totals.append((pages, r["a"], r["a_mb"]))
        for damage in ("header", "xmp"):
            r = paired([python, "-c", LAZY, str(docs[damage]), "2a"], ["qpdf", "--check", str(docs[damage])],
                       args.repeat)
            print("  lazy, %-6s    %6.2f s  %6.0f MB | qpdf --check %6.2f s  %6.0f MB | time %.2fx"
                  % (damage, r["a"], r["a_mb"], r["b"], r["b_mb"], r["ratio"]))
    if len(totals) > 1:
        (p0, t0, m0), (p1, t1, m1) = totals[0], totals[-1]
        print("growth from %d to %d pages (x%.0f): time x%.2f, memory x%.2f"
              % (p0, p1, p1 / p0, t1 / t0, m1 / m0))
    if not args.no_threads:
        docs = documents(directory, args.pages[0])
        print("two threads against one, %d pages, 2a: throughput x%.2f"
              % (args.pages[0], two_threads(docs["clean"], "2a", args.repeat)))


if __name__ == "__main__":
    main()
