#!/usr/bin/env python3
"""Writes a PDF/A-2b document of many pages with images on every page, for
timing the colour, graphics and XObject inspection:

    python3 bench/make_image_document.py OUT.pdf [--pages 500]

Every page paints the shared images of the test documents (DeviceRGB,
DeviceGray, ICCBased, Indexed, DeviceN, JPEG, JPEG 2000, a soft-masked
image), a shading and a pattern, under a transparency group, plus a JPEG
image of its own.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))

from producer_pdf import producer_document  # noqa: E402


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--pages", type=int, default=500)
    parser.add_argument("--part", type=int, default=2)
    args = parser.parse_args()
    doc = producer_document(args.part, pages=args.pages, page_images=True)
    Path(args.out).write_bytes(doc.to_bytes())


if __name__ == "__main__":
    main()
