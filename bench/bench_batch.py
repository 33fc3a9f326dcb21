#!/usr/bin/env python3
"""Batch throughput: the `orlune` command and `orlune.validate_many` with
--jobs 1 against --jobs 2 (or any list of job counts).

    python3 bench/bench_batch.py                   # 1,000 files of 300 pages
    python3 bench/bench_batch.py --pages 1         # tiny files: per-file overhead
    python3 bench/bench_batch.py --jobs 1 2 4 --repeat 5

The fixtures are compliant documents written to a temporary directory.  Each
configuration runs --repeat times, interleaved with the others, and the best
time counts (other processes on the machine only ever make a run slower).  With one-page files the core
needs about 0.1 ms per file, less than the Python work around each file
(thread hand-off, report object, output), so the speed-up says little about
the core; a few hundred pages per file (the default) make the core's work
dominate, as it does for real documents.
"""

from __future__ import annotations

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

from pdfgen import metadata_stream, minimal_document, page_tree_document  # noqa: E402

import orlune  # noqa: E402

XMP = b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"/><?xpacket end="w"?>'


def fixture(pages: int) -> bytes:
    doc = minimal_document() if pages == 1 else page_tree_document(pages, fanout=16)
    doc.get(doc.root)["Metadata"] = doc.add(metadata_stream(XMP))
    return doc.to_bytes()


def write_fixtures(directory: str, count: int, pages: int) -> list:
    data = fixture(pages)
    paths = []
    for i in range(count):
        path = os.path.join(directory, f"doc{i:05d}.pdf")
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def _children_cpu() -> float:
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def time_cli(directory: str, jobs: int, lazy: bool):
    """(wall seconds, CPU seconds) of one run of the command."""
    command = [sys.executable, "-m", "orlune", directory, "--profile", "1b", "--format", "jsonl", "--quiet"]
    command += ["--jobs", str(jobs)] + (["--lazy"] if lazy else [])
    cpu = _children_cpu()
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"orlune exited with {result.returncode}: {result.stderr.decode()}")
    return elapsed, _children_cpu() - cpu


def time_api(paths: list, jobs: int, lazy: bool):
    """(wall seconds, CPU seconds) of one pass of validate_many."""
    cpu = time.process_time()
    start = time.perf_counter()
    for _, result in orlune.validate_many(paths, profile="1b", jobs=jobs, lazy=lazy):
        if isinstance(result, Exception):
            sys.exit(f"validation failed: {result!r}")
        if not lazy:
            result.to_json()  # what a caller does with each report
    return time.perf_counter() - start, time.process_time() - cpu


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--pages", type=int, default=300, help="pages per fixture (default 300)")
    parser.add_argument("--jobs", type=int, nargs="+", default=[1, 2])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--lazy", action="store_true", help="verdicts only instead of full reports")
    parser.add_argument("--what", choices=("cli", "api", "both"), default="both")
    args = parser.parse_args()

    print(f"CPUs: {os.cpu_count()}; python {sys.version.split()[0]}; load average {os.getloadavg()[0]:.2f}")
    with tempfile.TemporaryDirectory(prefix="orlune-bench-") as directory:
        paths = write_fixtures(directory, args.files, args.pages)
        size = os.path.getsize(paths[0])
        print(f"fixtures: {args.files} compliant files of {args.pages} page(s), {size:,} bytes each")
        if args.pages < 50:
            print("note: files this small leave the core little to do; per-file Python overhead dominates")
        else:
            print("note: fixtures are large enough that the core's work dominates per-file overhead")
        mode = "verdicts (--lazy)" if args.lazy else "full reports"
        targets = {"cli": lambda j: time_cli(directory, j, args.lazy), "api": lambda j: time_api(paths, j, args.lazy)}
        chosen = ["cli", "api"] if args.what == "both" else [args.what]
        # Interleave everything, so that load from elsewhere hits all alike.
        runs = {(what, jobs): [] for what in chosen for jobs in args.jobs}
        for _ in range(args.repeat):
            for what in chosen:
                for jobs in args.jobs:
                    runs[what, jobs].append(targets[what](jobs))
        for what in chosen:
            label = "orlune CLI" if what == "cli" else "validate_many"
            for jobs in args.jobs:
                wall, cpu = min(runs[what, jobs])
                shown = ", ".join(f"{r:.3f}" for r, _ in runs[what, jobs])
                print(
                    f"{label:<13} {mode}, --jobs {jobs}: best {wall:.3f} s, {args.files / wall:,.0f} files/s, "
                    f"{cpu / wall:.2f} CPUs busy (runs: {shown})"
                )
            base = min(runs[what, args.jobs[0]])[0]
            for jobs in args.jobs[1:]:
                speedup = base / min(runs[what, jobs])[0]
                print(f"{'':<13} speed-up --jobs {jobs} vs --jobs {args.jobs[0]}: {speedup:.2f}x")
    print(f"load average at the end {os.getloadavg()[0]:.2f} (other processes competing for the CPUs lower the speed-up)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
