#!/usr/bin/env python3
"""Validates one file several times in one process, for timing a build of
the package with farm-bench without the interpreter's start-up in the
figure:

    PYTHONPATH=build/pypkg farm-bench --vs "env PYTHONPATH=/tmp/orlune_before \\
        python3 bench/validate_loop.py FILE" -- python3 bench/validate_loop.py FILE

--mode exhaustive (the default) writes the full report, --mode lazy asks
for the verdict only.
"""

import argparse

import orlune


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--profile", default="2b")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--mode", choices=["exhaustive", "lazy"], default="exhaustive")
    args = parser.parse_args()
    for _ in range(args.runs):
        if args.mode == "lazy":
            orlune.is_pdf_compliant(args.file, profile=args.profile)
        else:
            orlune.validate_pdf(args.file, profile=args.profile)


if __name__ == "__main__":
    main()
