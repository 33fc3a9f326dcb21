#!/usr/bin/env python3
"""Throughput of isolated batches (worker processes, --timeout) against the
threaded run, on one-page files, where the cost of isolation (a pipe round
trip and a copied report per file) weighs most.

    python3 bench/bench_isolation.py                      # 5,000 files, --jobs 2, 5 rounds
    python3 bench/bench_isolation.py --files 20000 --jobs 4 --lazy

Each round runs the `orlune` command once threaded and once isolated, in
turn, on the same files; a round's ratio is threaded time / isolated time
(isolated throughput relative to threaded, 1.0 = as fast), and the median of
the rounds is reported, so that a drift in the machine's speed during the
run moves both sides of a round alike.  Whole runs are timed, start-up
included, as a user would see them.  Target: a median ratio of 0.7 or more.
"""

from __future__ import annotations

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

from pdfgen import metadata_stream, minimal_document, pdfa_xmp  # noqa: E402


def fixture() -> bytes:
    doc = minimal_document()
    doc.get(doc.root)["Metadata"] = doc.add(metadata_stream(pdfa_xmp(1, "B")))
    return doc.to_bytes()


def timed(command) -> float:
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode not in (0, 1):
        sys.exit(f"{' '.join(command)} exited with {result.returncode}: {result.stderr.decode()}")
    return elapsed


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=5000)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--format", default="jsonl", choices=("text", "json", "jsonl"))
    parser.add_argument("--lazy", action="store_true")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as directory:
        data = fixture()
        for i in range(args.files):
            with open(os.path.join(directory, f"doc{i:06d}.pdf"), "wb") as f:
                f.write(data)
        base = [sys.executable, "-m", "orlune", directory, "--profile", "1b", "--quiet"]
        base += ["--format", args.format, "--jobs", str(args.jobs)] + (["--lazy"] if args.lazy else [])
        threaded, isolated = base, base + ["--timeout", "60", "--max-memory", "2048"]
        timed(threaded)  # warm the page cache and the interpreter's files
        rounds = []
        for _ in range(args.rounds):
            t = timed(threaded)
            i = timed(isolated)
            rounds.append((t, i))
            print(f"threaded {t:6.2f} s ({args.files / t:7.0f} files/s)   isolated {i:6.2f} s "
                  f"({args.files / i:7.0f} files/s)   ratio {t / i:.2f}", flush=True)
        ratios = [t / i for t, i in rounds]
        print(f"median ratio (isolated throughput / threaded): {statistics.median(ratios):.2f} "
              f"(min {min(ratios):.2f}, max {max(ratios):.2f}; target >= 0.70)")


if __name__ == "__main__":
    main()
