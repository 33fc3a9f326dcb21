#!/usr/bin/env python3
"""Cost of the structure walk: a 500-page tagged document of about 50,000
structure elements (bench/make_tagged_document.py), validated exhaustively
under PDF/UA-1 (or --profile), against the same file with /StructTreeRoot
and /MarkInfo left out of the catalog. Both files hold the same objects and
the same marked content, so the difference is the walk of the tree, the
role mapping, the table analysis and the rules over what they find.

    PYTHONPATH=$PWD/build/pypkg python3 bench/bench_structure.py [--pages 500] [--profile ua1] [--repeat 15]

Times are the validating thread's CPU seconds (the core runs on the
calling thread), the two documents taking turns; the best of each and the
median of the paired ratios are printed. Other processes on the machine
only ever make a run slower, and pairing keeps the ratio steady when they
come and go.
"""

from __future__ import annotations

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import orlune  # noqa: E402
from make_tagged_document import tagged_document  # noqa: E402


def cpu_seconds(path: str, profile: str) -> float:
    start = time.thread_time()
    orlune.validate_pdf(path, profile=profile)
    return time.thread_time() - start


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, default=500)
    parser.add_argument("--profile", default="ua1")
    parser.add_argument("--repeat", type=int, default=15)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        paths = {}
        for tagged in (True, False):
            doc, elements = tagged_document(args.pages, tagged=tagged)
            paths[tagged] = os.path.join(folder, "tagged.pdf" if tagged else "untagged.pdf")
            with open(paths[tagged], "wb") as out:
                out.write(doc.to_bytes())
        report = orlune.validate_pdf(paths[True], profile=args.profile)
        structure = [f.rule_id for f in report.failures if "STRUCT" in f.rule_id or "TABLE" in f.rule_id]
        assert not structure, structure
        cpu_seconds(paths[True], args.profile)  # warm-up
        with_tree, without_tree = [], []
        for _ in range(args.repeat):
            with_tree.append(cpu_seconds(paths[True], args.profile))
            without_tree.append(cpu_seconds(paths[False], args.profile))
        ratios = [a / b for a, b in zip(with_tree, without_tree)]
        print(f"{args.pages} pages, {elements} structure elements, profile {args.profile}, {args.repeat} pairs")
        print(f"with the tree     best {min(with_tree):.3f} s  median {statistics.median(with_tree):.3f} s")
        print(f"without the tree  best {min(without_tree):.3f} s  median {statistics.median(without_tree):.3f} s")
        print(f"added: {100 * (statistics.median(ratios) - 1):+.1f}% (median of paired ratios), "
              f"{100 * (min(with_tree) / min(without_tree) - 1):+.1f}% (best against best)")


if __name__ == "__main__":
    main()
