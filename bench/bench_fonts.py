#!/usr/bin/env python3
"""Cost of the font area: a 500-page document whose every page shows text
in six embedded fonts (TrueType with WinAnsiEncoding, Type0 over a
CIDFontType2, a CFF (Type1C) subset, a Type 1 program from a PFB file,
another from a .t1 file, and a CFF-flavoured OpenType font), validated
exhaustively under PDF/A-2b (or --profile; ua1 adds the Unicode checks).

How "fonts out" is measured: the same pages with the same content streams
(the same operators and shown bytes) where each of the six fonts is an
unembedded standard-14 Type 1 reference (Helvetica) instead -- no font
program is decoded, parsed or asked for a glyph or a width. Content
execution, the page walk and every other inspector do the same work in
both documents; the font inspector still records the fonts and checks
their dictionaries, so the difference is the cost of reading the embedded
programs and running the glyph, width and Unicode checks against them. It
errs towards showing the font area as cheaper than it is only by those
dictionary checks, which are a few lookups per font.

    PYTHONPATH=$PWD/build/pypkg python3 bench/bench_fonts.py            # both, best of --repeat, and the ratio
    PYTHONPATH=$PWD/build/pypkg python3 bench/bench_fonts.py --write /tmp/f  # writes in.pdf and out.pdf
    PYTHONPATH=$PWD/build/pypkg python3 bench/bench_fonts.py --run /tmp/f/in.pdf  # one validation

The --write/--run pair lets an outside timer compare whole processes
(``--run in.pdf`` against ``--run out.pdf``). In-process times are the
validating thread's CPU seconds, the best of --repeat runs, the two documents taking turns; the median of the paired
ratios is printed too (other processes on the machine only ever make a
run slower, and pairing keeps the ratio steady when they come and go). Needs fonts-dejavu-core, fonts-liberation2 and fonts-urw-base35.
"""

from __future__ import annotations

import argparse
import os
import sys
import time
from typing import List, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

import font_pdf as F  # noqa: E402
from pdfgen import Document, Name, Stream  # noqa: E402

LINES = [
    "The quick brown fox jumps over the lazy dog.",
    "Pack my box with five dozen liquor jugs, page %d.",
    "Sphinx of black quartz, judge my vow: 0123456789.",
]


def page_text(page: int) -> List[str]:
    return [line % page if "%d" in line else line for line in LINES]


def build(pages: int, embedded: bool) -> Tuple[bytes, int]:
    doc = Document("1.7")
    chars = "".join(sorted({c for p in (1, pages) for line in page_text(p) for c in line}))
    if embedded:
        fonts = [
            F.truetype_font(doc),
            F.cid_truetype_font(doc, chars=chars),
            F.cff_font(doc, chars=chars),
            F.type1_font(doc, F.URW_PFB),
            F.type1_font(doc, F.URW_T1_MONO),
            F.opentype_cff_font(doc),
        ]
    else:
        # The embedded fonts' encoders, so both documents show the same bytes.
        scratch = Document("1.7")
        encoders = [
            F.truetype_font(scratch).encode,
            F.cid_truetype_font(scratch, chars=chars).encode,
        ] + [F._latin1] * 4
        fonts = []
        for encode in encoders:
            ref = doc.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica"),
                           "Encoding": Name("WinAnsiEncoding")})
            fonts.append(F.EmbeddedFont(ref, encode, "standard"))
    resources = doc.add({"Font": {"F%d" % i: f.ref for i, f in enumerate(fonts)}})
    catalog, root = doc.reserve(), doc.reserve()
    kids = []
    for page in range(1, pages + 1):
        content = bytearray(b"BT\n")
        y = 760
        for i, font in enumerate(fonts):
            content += b"/F%d 10 Tf\n" % i
            for line in page_text(page):
                content += b"1 0 0 1 50 %d Tm %s Tj\n" % (y, F._pdf_string(font.encode(line)))
                y -= 12
        content += b"ET\n"
        kids.append(doc.add({
            "Type": Name("Page"), "Parent": root, "MediaBox": [0, 0, 612, 792], "Resources": resources,
            "Contents": doc.add(Stream({}, bytes(content), compress=True)),
        }))
    doc.set(root, {"Type": Name("Pages"), "Kids": kids, "Count": len(kids)})
    doc.set(catalog, {"Type": Name("Catalog"), "Pages": root})
    doc.root = catalog
    return doc.to_bytes(), len(fonts)


PROFILE = "2b"


def validate(data: bytes):
    import orlune

    return orlune.validate_pdf_bytes(data, profile=PROFILE)


def timed(data: bytes) -> float:
    """CPU seconds of the validating thread: on a shared machine wall time
    mostly measures the neighbours."""
    start = time.thread_time()
    validate(data)
    return time.thread_time() - start


def paired(inside: bytes, outside: bytes, repeat: int) -> Tuple[float, float, float]:
    """Runs the two documents in turn ``repeat`` times: the best time of each
    and the median of the pairwise ratios (pairing keeps the ratio steady
    when the machine's speed drifts)."""
    t_in: List[float] = []
    t_out: List[float] = []
    for _ in range(repeat):
        t_in.append(timed(inside))
        t_out.append(timed(outside))
    ratios = sorted(a / b for a, b in zip(t_in, t_out))
    return min(t_in), min(t_out), ratios[len(ratios) // 2]


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, default=500)
    parser.add_argument("--repeat", type=int, default=11)
    parser.add_argument("--write", metavar="DIR", help="write in.pdf and out.pdf to DIR and stop")
    parser.add_argument("--run", metavar="PDF", help="validate one file once and stop")
    parser.add_argument("--profile", default="2b", help="validation profile (default 2b)")
    args = parser.parse_args()
    global PROFILE
    PROFILE = args.profile

    if args.run:
        with open(args.run, "rb") as f:
            report = validate(f.read())
        print("%d failures" % len(report.failures))
        return

    inside, count = build(args.pages, embedded=True)
    outside, _ = build(args.pages, embedded=False)
    if args.write:
        os.makedirs(args.write, exist_ok=True)
        for name, data in (("in.pdf", inside), ("out.pdf", outside)):
            with open(os.path.join(args.write, name), "wb") as f:
                f.write(data)
        return

    font_failures = [f.rule_id for f in validate(inside).failures if "FONT" in f.rule_id or "GLYPH" in f.rule_id]
    if font_failures:
        print("warning: the embedded-font document has font failures: %s" % sorted(set(font_failures)))
    t_in, t_out, ratio = paired(inside, outside, args.repeat)
    print("%d pages, %d fonts on every page (%.1f MB in, %.1f MB out), profile %s"
          % (args.pages, count, len(inside) / 1e6, len(outside) / 1e6, PROFILE))
    print("  fonts in:  %.3f s CPU (best of %d)" % (t_in, args.repeat))
    print("  fonts out: %.3f s CPU (best of %d)" % (t_out, args.repeat))
    print("  font area: %+.1f%% of exhaustive time (best against best), %+.1f%% (median paired ratio)"
          % (100.0 * (t_in - t_out) / t_out, 100.0 * (ratio - 1)))


if __name__ == "__main__":
    main()
