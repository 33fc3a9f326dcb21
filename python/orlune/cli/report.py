"""``orlune report``: a results file turned into an HTML page or a JUnit
report."""

from __future__ import annotations

import os
import sys

from .. import _report
from .exits import EXIT_OUTPUT
from .streams import OutputError, emit, output_failed, warn


def run(args, parser) -> int:
    try:
        rows = _report.read_results(args.results)
    except OSError as error:
        parser.error(f"cannot read {args.results}: {error.strerror or error}")
    if args.format == "html":
        text = _report.html_page(rows, title=args.title, source=os.path.basename(args.results))
    else:
        text = _report.junit(rows)
    if args.output is None:
        try:
            emit(sys.stdout, text)
        except OutputError as failure:
            return output_failed(failure, sys.stderr)
        return 0
    # Written beside the target and renamed over it: a reader never sees half a page.
    temporary = f"{args.output}.{os.getpid()}.tmp"
    try:
        with open(temporary, "w", encoding="utf-8") as stream:
            stream.write(text)
        os.replace(temporary, args.output)
    except OSError as error:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        warn(sys.stderr, f"orlune: cannot write {args.output}: {error.strerror or error}\n")
        return EXIT_OUTPUT
    return 0
