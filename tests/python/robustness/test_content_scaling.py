"""Content validation time grows linearly: doubling the operators of a stream
(and, where a resource's size multiplies the cost of each operator, that
resource too) at most about doubles the CPU time. A quadratic walk would
quadruple it."""

from __future__ import annotations

import time
from typing import Callable, Optional

import pytest

import orlune
from pdfgen import Name, Ref, Stream, String, minimal_document

FONT = {"Font": {"F1": {"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica")}}}


def page(content: bytes, resources: Optional[dict] = None, extra: Optional[Callable] = None) -> bytes:
    doc = minimal_document("1.7")
    doc.set(Ref(4), Stream({}, content, compress=True))
    if resources is not None:
        doc.get(Ref(3))["Resources"] = resources
    if extra:
        extra(doc)
    return doc.to_bytes()


def type3_text(n: int) -> bytes:
    """n showing operators with a Type 3 font whose /Differences has n/10 names."""

    def font(doc):
        proc = doc.add(Stream({}, b"0 0 0 0 1 1 d1 0 0 1 1 re f", compress=True))
        differences = [0] + [Name("g%d" % i) for i in range(n // 10)] + [120, Name("x")]
        doc.get(Ref(3))["Resources"] = {
            "Font": {
                "F1": {
                    "Type": Name("Font"),
                    "Subtype": Name("Type3"),
                    "FontBBox": [0, 0, 1, 1],
                    "FontMatrix": [1, 0, 0, 1, 0, 0],
                    "FirstChar": 120,
                    "LastChar": 120,
                    "Widths": [1],
                    "Encoding": {"Type": Name("Encoding"), "Differences": differences},
                    "CharProcs": {"x": proc},
                }
            }
        }

    return page(b"BT /F1 1 Tf " + b"(x) Tj\n" * n + b"ET", extra=font)


def pattern_fills(n: int) -> bytes:
    """n pattern selections with page resources of n/10 entries."""

    def resources(doc):
        pattern = doc.add(
            Stream({"PatternType": 1, "PaintType": 1, "TilingType": 1, "BBox": [0, 0, 1, 1], "XStep": 1,
                    "YStep": 1, "Resources": {}}, b"0 0 1 1 re f", compress=True))
        res = {"K%d" % i: 0 for i in range(n // 10)}
        res["Pattern"] = {"P0": pattern}
        res["ColorSpace"] = {"CS0": Name("DeviceRGB")}
        doc.get(Ref(3))["Resources"] = res

    return page(b"/Pattern cs " + b"/P0 scn\n" * n, extra=resources)


def indexed_space(n: int) -> bytes:
    space = [Name("Indexed"), Name("DeviceRGB"), 255, String(b"\x01" * 768)]
    return page(b"/CS0 cs\n" * n, {"ColorSpace": {"CS0": space}})


CASES = [
    pytest.param(lambda n: page(b"0 0 m\n" * n), id="path"),
    pytest.param(lambda n: page(b"q Q\n" * (n // 2)), id="save-restore"),
    pytest.param(lambda n: page(b"BT /F1 1 Tf " + b"(x) Tj\n" * n + b"ET", FONT), id="text"),
    pytest.param(lambda n: page(b"".join(b"/P <</MCID %d>> BDC (x) Tj EMC\n" % i for i in range(n // 3)), FONT),
                 id="marked-content"),
    pytest.param(lambda n: page(b"/Span <</Lang (en)>> BDC\n" * n), id="open-sequences"),
    pytest.param(lambda n: page(b"BI /CS /G ID x EI\n" * n), id="inline-images"),
    pytest.param(lambda n: page(b"".join(b"op%d\n" % i for i in range(n))), id="undefined-operators"),
    pytest.param(indexed_space, id="colour-space"),
    pytest.param(type3_text, id="type3-encoding"),
    pytest.param(pattern_fills, id="pattern-page-resources"),
]

N = 40_000


def cpu_seconds(data: bytes) -> float:
    best = float("inf")
    for _ in range(2):
        started = time.process_time()
        orlune.validate_pdf_bytes(data, profile="ua1")
        best = min(best, time.process_time() - started)
    return best


@pytest.mark.parametrize("build", CASES)
def test_twice_the_operators_take_at_most_about_twice_the_time(build):
    small, large = build(N), build(2 * N)
    cpu_seconds(small)  # warm up
    ratio = cpu_seconds(large) / max(cpu_seconds(small), 1e-3)
    assert ratio < 3, ratio
