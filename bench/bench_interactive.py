#!/usr/bin/env python3
"""Cost of the interactive inspectors: one page with 10,000 link
annotations and 5,000 text fields (widgets sharing one appearance stream),
and an outline of 2,000 bookmarks with a branch 20 deep, validated under
PDF/A-2a and PDF/UA-1.

    PYTHONPATH=build/pypkg python3 bench/bench_interactive.py
    PYTHONPATH=build/pypkg python3 bench/bench_interactive.py --annotations 20000 --fields 10000

Each document is validated --repeat times per profile and the best time
counts (other processes on the machine only ever make a run slower).
"""

from __future__ import annotations

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

import orlune  # noqa: E402
from interactive_pdf import many_annotations_document, outline_document  # noqa: E402


def best_of(data: bytes, profile: str, repeat: int) -> float:
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        orlune.validate_pdf_bytes(data, profile=profile)
        best = min(best, time.perf_counter() - start)
    return best


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--annotations", type=int, default=10000)
    parser.add_argument("--fields", type=int, default=5000)
    parser.add_argument("--bookmarks", type=int, default=2000)
    parser.add_argument("--depth", type=int, default=20)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    documents = {
        "%d annotations, %d fields" % (args.annotations, args.fields):
            many_annotations_document(args.annotations, args.fields).to_bytes(),
        "%d bookmarks, %d deep" % (args.bookmarks, args.depth):
            outline_document(args.bookmarks, args.depth).to_bytes(),
    }
    for name, data in documents.items():
        for profile in ("2a", "ua1"):
            seconds = best_of(data, profile, args.repeat)
            print("%-32s %-4s %8.1f ms  (%d KiB)" % (name, profile, seconds * 1000, len(data) // 1024))


if __name__ == "__main__":
    main()
