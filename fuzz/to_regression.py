#!/usr/bin/env python3
"""Turns an input saved by fuzz_validate (a crash, timeout or out-of-memory
artifact) into a regression fixture for the Python tests:
tests/python/fixtures/regressions/NAME__PROFILE.pdf, where PROFILE comes from
the input's first byte and the rest of the input is the PDF.

    python3 fuzz/to_regression.py ARTIFACT NAME
"""

import re
import sys
from pathlib import Path

CODES = ["1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1", "auto"]
OUT = Path(__file__).resolve().parent.parent / "tests" / "python" / "fixtures" / "regressions"


def main() -> int:
    if len(sys.argv) != 3 or not re.fullmatch(r"[a-z0-9][a-z0-9-]*", sys.argv[2]):
        print(__doc__, file=sys.stderr)
        print("NAME: lower-case letters, digits and hyphens", file=sys.stderr)
        return 2
    data = Path(sys.argv[1]).read_bytes()
    if not data:
        print("empty input: nothing to record", file=sys.stderr)
        return 1
    OUT.mkdir(parents=True, exist_ok=True)
    target = OUT / ("%s__%s.pdf" % (sys.argv[2], CODES[data[0] % len(CODES)]))
    target.write_bytes(data[1:])
    print(target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
