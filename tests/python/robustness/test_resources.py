"""Bounded resources: compressed bombs end with their decoded-size limit and
small peak memory; very deep and very long structures end with their error or
a report, never with a stack overflow.

Every case runs in a child process (this file is also the child's script):
the child validates the file in both modes and reports each outcome with the
peak resident memory it reached (VmHWM), so a crash fails the test instead of
taking pytest down, and the memory figure is the validation's alone.
"""

from __future__ import annotations

import json
import os
import resource
import subprocess
import sys
import time
import zlib
from pathlib import Path
from typing import Callable, List, Optional, Sequence, Tuple

import pytest

from pdfgen import (
    Document,
    Name,
    Raw,
    Ref,
    Stream,
    String,
    flate_bomb,
    minimal_document,
    serialize,
)
from test_mutation import xref_stream_pdf

PEAK_LIMIT_KB = 200 * 1024
# Both modes over 990,000 small objects (about 985 MiB) and 200,000 pages
# (about 660 MiB), with some room.
PEAK_OBJECTS_MIB = 1100
PEAK_PAGES_MIB = 720
DECODED_LIMIT = 33554432  # the default max_decoded_stream_size
DEPTH_256 = "reference chain exceeds the configured depth of 256"
UNLIMITED = 2**64 - 1

# ---------------------------------------------------------------------------
# The child


def _child(pdf_path: str, calls_json: str) -> None:
    import orlune

    data = Path(pdf_path).read_bytes()
    outcomes = []
    for mode, profile, limits in json.loads(calls_json):
        kwargs = {"profile": profile}
        if limits:
            kwargs["limits"] = orlune.SafetyLimits(**limits)
        call = orlune.validate_pdf_bytes if mode == "report" else orlune.is_pdf_compliant_bytes
        started, cpu = time.perf_counter(), time.process_time()
        try:
            call(data, **kwargs)
            outcome = [mode, ""]
        except orlune.ValidationError as exc:
            outcome = [type(exc).__name__, str(exc)]
        outcomes.append(outcome + [time.perf_counter() - started, time.process_time() - cpu])
    with open("/proc/self/status") as status:
        peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    print(json.dumps({"outcomes": outcomes, "peak_kb": peak}))


def run_child(data: bytes, calls: Sequence[Tuple[str, str, Optional[dict]]], tmp_path: Path, timeout: float = 120,
              address_space: Optional[int] = None):
    """Validates ``data`` in a fresh process once per (mode, profile, limits);
    gives [(outcome, message, seconds, CPU seconds)] and the peak resident
    memory in KiB.
    ``address_space`` caps the child's virtual memory, so a runaway allocation
    fails fast instead of straining the machine."""
    path = tmp_path / "input.pdf"
    path.write_bytes(data)

    def cap():
        if address_space:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

    proc = subprocess.run(
        [sys.executable, __file__, "--child", str(path), json.dumps(list(calls))],
        capture_output=True,
        timeout=timeout,
        preexec_fn=cap,
        env=dict(os.environ, PYTHONFAULTHANDLER="1"),
        cwd=str(Path(__file__).resolve().parent),
    )
    assert proc.returncode == 0, "child died with status %d\n%s" % (
        proc.returncode,
        proc.stderr.decode(errors="replace")[-3000:],
    )
    result = json.loads(proc.stdout)
    return [tuple(o) for o in result["outcomes"]], result["peak_kb"]


# ---------------------------------------------------------------------------
# Flate bombs: about 1 MB that inflates to 1 GiB, in each kind of stream the
# core decodes.


def _bomb_data() -> bytes:
    return flate_bomb(1024).data


def _bomb_in_catalog(key: str, make: Callable[[Document, Ref], object]) -> bytes:
    doc = minimal_document("1.7")
    bomb = doc.add(Stream({"Filter": Name("FlateDecode")}, _bomb_data()))
    doc.get(Ref(1))[key] = make(doc, bomb)
    return doc.to_bytes()


def xmp_bomb() -> bytes:
    doc = minimal_document("1.7")
    doc.get(Ref(1))["Metadata"] = doc.add(
        Stream({"Type": Name("Metadata"), "Subtype": Name("XML"), "Filter": Name("FlateDecode")}, _bomb_data())
    )
    return doc.to_bytes()


def icc_bomb() -> bytes:
    doc = minimal_document("1.7")
    profile = doc.add(Stream({"N": 3, "Filter": Name("FlateDecode")}, _bomb_data()))
    doc.get(Ref(1))["OutputIntents"] = [
        {
            "Type": Name("OutputIntent"),
            "S": Name("GTS_PDFA1"),
            "OutputConditionIdentifier": String(b"sRGB"),
            "DestOutputProfile": profile,
        }
    ]
    return doc.to_bytes()


def object_stream_bomb() -> bytes:
    # Objects 2 and 3 (page tree and page) are packed into object stream 5.
    return xref_stream_pdf(minimal_document("1.7"), packed=[2, 3], object_stream_data=_bomb_data())


def xref_stream_bomb() -> bytes:
    return xref_stream_pdf(minimal_document("1.7"), xref_stream_data=_bomb_data())


def content_bomb() -> bytes:
    doc = minimal_document("1.7")
    doc.set(Ref(4), Stream({"Filter": Name("FlateDecode")}, _bomb_data()))
    return doc.to_bytes()


def font_bomb() -> bytes:
    doc = minimal_document("1.7", content=b"BT /F1 12 Tf (Bomb) Tj ET")
    program = doc.add(Stream({"Filter": Name("FlateDecode"), "Length1": 1 << 30}, _bomb_data()))
    descriptor = doc.add(
        {
            "Type": Name("FontDescriptor"),
            "FontName": Name("Bomb"),
            "Flags": 32,
            "FontBBox": [0, 0, 1000, 1000],
            "ItalicAngle": 0,
            "Ascent": 800,
            "Descent": -200,
            "CapHeight": 700,
            "StemV": 80,
            "FontFile2": program,
        }
    )
    font = doc.add(
        {
            "Type": Name("Font"),
            "Subtype": Name("TrueType"),
            "BaseFont": Name("Bomb"),
            "FirstChar": 32,
            "LastChar": 126,
            "Widths": [500] * 95,
            "Encoding": Name("WinAnsiEncoding"),
            "FontDescriptor": descriptor,
        }
    )
    doc.get(Ref(3))["Resources"] = {"Font": {"F1": font}}
    return doc.to_bytes()


def xfa_bomb() -> bytes:
    return _bomb_in_catalog("AcroForm", lambda doc, bomb: {"Fields": [], "XFA": bomb})


def embedded_file_bomb() -> bytes:
    """An attachment, which PDF/A-2 judges by decoding and validating it."""
    doc = minimal_document("1.7")
    bomb = doc.add(Stream({"Type": Name("EmbeddedFile"), "Filter": Name("FlateDecode")}, _bomb_data()))
    name = String(b"attachment.pdf")
    spec = doc.add({"Type": Name("Filespec"), "F": name, "UF": name, "EF": {"F": bomb}})
    doc.get(Ref(1))["Names"] = {"EmbeddedFiles": {"Names": [name, spec]}}
    return doc.to_bytes()


# Strict: once the font inspector decodes these streams, the test passes and
# the marker must go.
NOT_DECODED_YET = "the core does not decode this kind of stream yet"

BOMBS = [
    pytest.param(
        xmp_bomb,
        "XMP metadata stream exceeds the decoded-size limit: decoded stream exceeds the limit of %d bytes"
        % DECODED_LIMIT,
        id="xmp",
    ),
    pytest.param(
        icc_bomb,
        "ICC profile stream exceeds the decoded-size limit: decoded stream exceeds the limit of %d bytes"
        % DECODED_LIMIT,
        id="icc-output-intent",
    ),
    pytest.param(
        object_stream_bomb,
        "PDF parser rejected the input: object stream 5 exceeds the decompression limit of %d bytes" % DECODED_LIMIT,
        id="object-stream",
    ),
    pytest.param(
        xref_stream_bomb,
        "PDF parser rejected the input: cross-reference stream 5 0 exceeds the decompression limit of %d bytes"
        % DECODED_LIMIT,
        id="xref-stream",
    ),
    pytest.param(
        content_bomb, "a content stream exceeds the decoded-size limit of %d bytes" % DECODED_LIMIT, id="content"
    ),
    pytest.param(
        font_bomb,
        "embedded font program exceeds the decoded-size limit of %d bytes" % DECODED_LIMIT,
        id="font-program",
    ),
    pytest.param(xfa_bomb, "an XFA stream exceeds the decoded-size limit of %d bytes" % DECODED_LIMIT, id="xfa"),
]


@pytest.mark.parametrize("build,message", BOMBS)
def test_flate_bomb_ends_with_its_limit_in_bounded_memory(build, message, tmp_path):
    data = build()
    assert len(data) < 2 << 20
    calls = [("report", "1b", None), ("verdict", "2b", None), ("report", "ua1", None)]
    outcomes, peak_kb = run_child(data, calls, tmp_path, address_space=1 << 30)
    for kind, text, seconds, _ in outcomes:
        assert kind == "SafetyLimitError", (kind, text)
        if message is not None:
            assert text == message
        assert seconds < 5, (text, seconds)
    assert peak_kb < PEAK_LIMIT_KB, "peak memory %d MiB" % (peak_kb // 1024)


def test_embedded_file_bomb_names_its_kind_of_stream(tmp_path):
    # Only PDF/A-2 decodes an attachment (to judge it as a PDF/A document).
    outcomes, peak_kb = run_child(embedded_file_bomb(), [("report", "2b", None)], tmp_path, address_space=1 << 30)
    [(kind, text, seconds, _)] = outcomes
    assert (kind, text) == (
        "SafetyLimitError",
        "an embedded file stream exceeds the decoded-size limit of %d bytes" % DECODED_LIMIT,
    )
    assert seconds < 5
    assert peak_kb < PEAK_LIMIT_KB, "peak memory %d MiB" % (peak_kb // 1024)


# ---------------------------------------------------------------------------
# Predictor parameters: a few bytes of /DecodeParms size the decoder's row
# buffer (gigabytes) before any output reaches the decoded-size limit.

PREDICTORS = [
    {"Predictor": 15, "Columns": 99999999, "Colors": 9999, "BitsPerComponent": 16},
    {"Predictor": 12, "Columns": 3000000000},
]


def _predicted(extra: dict, parms: dict) -> Stream:
    d = {"Filter": Name("FlateDecode"), "DecodeParms": parms}
    d.update(extra)
    return Stream(d, zlib.compress(b"\x00" * 64))


def predictor_content(parms: dict) -> bytes:
    doc = minimal_document("1.7")
    doc.set(Ref(4), _predicted({}, parms))
    return doc.to_bytes()


def predictor_xmp(parms: dict) -> bytes:
    doc = minimal_document("1.7")
    doc.get(Ref(1))["Metadata"] = doc.add(_predicted({"Type": Name("Metadata"), "Subtype": Name("XML")}, parms))
    return doc.to_bytes()


def predictor_icc(parms: dict) -> bytes:
    doc = minimal_document("1.7")
    profile = doc.add(_predicted({"N": 3}, parms))
    doc.get(Ref(1))["OutputIntents"] = [
        {"Type": Name("OutputIntent"), "S": Name("GTS_PDFA1"), "DestOutputProfile": profile}
    ]
    return doc.to_bytes()


def predictor_xref_stream(parms: dict) -> bytes:
    # A damaged file whose only cross-reference section is such a stream:
    # the reader would decode it while it repairs the file.
    data = zlib.compress(b"\x00" * 16)
    body = b"1 0 obj\n<< /Type /XRef /Size 2 /W [1 2 1] /Filter /FlateDecode /DecodeParms %s /Length %d >>\nstream\n" % (
        serialize(parms),
        len(data),
    )
    return b"%PDF-1.7\n" + body + data + b"\nendstream\nendobj\nstartxref\n9\n%%EOF\n"


@pytest.mark.parametrize("parms", PREDICTORS, ids=["png-rows", "huge-columns"])
@pytest.mark.parametrize("build", [predictor_content, predictor_xmp, predictor_icc, predictor_xref_stream])
def test_predictor_rows_are_bounded_before_decoding(build, parms, tmp_path):
    data = build(parms)
    assert len(data) < 2048
    calls = [("report", "1b", None), ("verdict", "2b", None), ("report", "ua1", None)]
    outcomes, peak_kb = run_child(data, calls, tmp_path, address_space=1 << 30)
    for kind, text, seconds, _ in outcomes:
        assert kind == "SafetyLimitError", (kind, text)
        assert "limit" in text, text
        assert seconds < 5, (text, seconds)
    assert peak_kb < PEAK_LIMIT_KB, "peak memory %d MiB" % (peak_kb // 1024)


# ---------------------------------------------------------------------------
# Many tiny objects: a few kilobytes of compressed data that decode, within
# the decoded-size limits, to millions of operands or array elements.

TOKENS = 8_000_000  # "0 " each: 16 MB decoded, half the default limit


def content_stream(data: bytes, resources: Optional[dict] = None) -> bytes:
    doc = minimal_document("1.7")
    doc.set(Ref(4), Stream({}, data, compress=True))
    if resources is not None:
        doc.get(Ref(3))["Resources"] = resources
    return doc.to_bytes()


GRAPHICS_STATE = {"ExtGState": {"G0": {"Type": Name("ExtGState"), "CA": 1}}}
FONT = {"Font": {"F1": {"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica")}}}


def object_stream_with_arrays(*sizes: int, padding: int = 0) -> bytes:
    """Objects 5, 6, ... each an array of the given size, packed in one
    object stream; ``padding`` bytes of string in a plain object."""
    doc = minimal_document("1.7")
    refs = [doc.add(Raw(b"[" + b"0 " * size + b"]")) for size in sizes]
    doc.get(Ref(3))["Big"] = refs
    if padding:
        doc.get(Ref(3))["Padding"] = doc.add(String(b"x" * padding))
    return xref_stream_pdf(doc, packed=[r.num for r in refs])


def object_stream_at_one_offset(objects: int = 2000, elements: int = 1000) -> bytes:
    """``objects`` entries of an object stream that all start at one array."""
    doc = minimal_document("1.7")
    refs = [doc.add(0) for _ in range(objects)]
    doc.get(Ref(3))["Big"] = refs
    # The writer's header has this length; the same numbers with offset 0,
    # padded to that length, make every entry start at the array.
    header_length = len(b"".join(b"%d %d " % (r.num, k * 2) for k, r in enumerate(refs)))
    header = b"".join(b"%d 0 " % r.num for r in refs).ljust(header_length)
    data = header + b"[" + b"0 " * elements + b"]\n"
    return xref_stream_pdf(doc, packed=[r.num for r in refs], object_stream_data=zlib.compress(data, 9))


ANY = None  # a report, a verdict or any module error
TOO_MANY_VALUES = "PDF parser rejected the input: objects in object streams have more than %d values"


@pytest.mark.parametrize(
    "build,expected",
    [
        # One operation of millions of operands: the stream is not run.
        pytest.param(lambda: content_stream(b"BT [" + b"0 " * TOKENS + b"] TJ ET"), ANY, id="content-array"),
        pytest.param(lambda: content_stream(b"/P <<" + b"/A 0 " * (TOKENS // 3) + b">> BDC EMC"), ANY,
                     id="content-dictionary"),
        # Millions of operations, each a finding or a fact for the rules.
        pytest.param(lambda: content_stream(b"0 0 m\n" * (TOKENS // 3)), ANY, id="content-operators"),
        pytest.param(lambda: content_stream(b"f\n" * TOKENS), ANY, id="content-untagged-fills"),
        pytest.param(lambda: content_stream(b"1e-39 " * (TOKENS // 3)), ANY, id="content-underflow-reals"),
        pytest.param(lambda: content_stream(b"99999999999 0 Td " * (TOKENS // 6)), ANY,
                     id="content-out-of-range-integers"),
        pytest.param(lambda: content_stream(b"/DeviceRGB cs\n" * (TOKENS // 4)), ANY, id="content-colour-spaces"),
        pytest.param(lambda: content_stream(b"/G0 gs\n" * (TOKENS // 2), GRAPHICS_STATE), ANY,
                     id="content-graphics-states"),
        pytest.param(lambda: content_stream(b"BT /F1 1 Tf " + b"(x) Tj\n" * (TOKENS // 2) + b"ET", FONT), ANY,
                     id="content-text-runs"),
        pytest.param(lambda: object_stream_with_arrays(TOKENS), TOO_MANY_VALUES % 1000000, id="object-stream-array"),
        pytest.param(lambda: object_stream_with_arrays(*[400_000] * 3), TOO_MANY_VALUES % 1000000,
                     id="object-stream-arrays"),
        pytest.param(object_stream_at_one_offset, TOO_MANY_VALUES % 1000000, id="object-stream-shared-offset"),
    ],
)
def test_millions_of_tiny_tokens_stay_in_bounded_memory(build, expected, tmp_path):
    data = build()
    assert len(data) < 64 << 10
    outcomes, peak_kb = run_child(data, [("report", "1b", None), ("verdict", "ua1", None), ("report", "ua1", None)],
                                  tmp_path, address_space=1 << 30)
    for (kind, text, _, _), mode in zip(outcomes, ("report", "verdict", "report")):
        if expected is ANY:
            assert kind == mode or kind.endswith("Error"), (kind, text)
        else:
            assert (kind, text) == ("SafetyLimitError", expected)
    assert peak_kb < PEAK_LIMIT_KB, "peak memory %d MiB" % (peak_kb // 1024)


def test_object_stream_value_limit_follows_the_object_count(tmp_path):
    """Raising max_object_count lets large arrays in an object stream load,
    lowering it refuses small ones; a large file may hold four values per
    byte whatever the object count."""
    data = object_stream_with_arrays(3_000, 3_000)
    raised = {"max_object_count": 10_000}
    lowered = {"max_object_count": 5_000}
    outcomes, _ = run_child(data, [("report", "1b", None), ("report", "1b", raised), ("report", "1b", lowered)],
                            tmp_path)
    assert [o[:2] for o in outcomes] == [("report", ""), ("report", ""), ("SafetyLimitError", TOO_MANY_VALUES % 5000)]
    tiny = {"max_object_count": 100}  # values: max(1024, 100), or four per byte
    fits = object_stream_with_arrays(*[3_000] * 30, padding=25_000)
    outcomes, _ = run_child(fits, [("report", "1b", tiny)], tmp_path)
    assert outcomes[0][:2] == ("report", "")
    too_many = object_stream_with_arrays(*[3_000] * 40, padding=25_000)
    outcomes, _ = run_child(too_many, [("report", "1b", tiny)], tmp_path)
    assert outcomes[0][:2] == ("SafetyLimitError", TOO_MANY_VALUES % (4 * len(too_many)))


# ---------------------------------------------------------------------------
# Depth and length. The files are written directly (objects numbered from 1)
# because 100,000 objects are too many for the general writer.

N = 100_000


def fast_pdf(bodies: List[bytes], trailer: bytes = b"/Root 1 0 R") -> bytes:
    parts = [b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"]
    offsets = []
    at = len(parts[0])
    for number, body in enumerate(bodies, 1):
        obj = b"%d 0 obj\n%s\nendobj\n" % (number, body)
        offsets.append(at)
        at += len(obj)
        parts.append(obj)
    table = [b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)]
    table += [b"%010d 00000 n \n" % off for off in offsets]
    parts += table
    parts.append(b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, trailer, at))
    return b"".join(parts)


def stream_body(data: bytes, entries: bytes = b"") -> bytes:
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (entries, len(data), data)


PAGE = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources %s /Contents 4 0 R %s >>"


def one_page(catalog_extra: bytes = b"", page_extra: bytes = b"", content: bytes = b"q Q",
             resources: bytes = b"<< >>", extra: Sequence[bytes] = ()) -> List[bytes]:
    """Catalog 1, page tree 2, page 3, content 4; ``extra`` objects from 5."""
    return [
        b"<< /Type /Catalog /Pages 2 0 R %s >>" % catalog_extra,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        PAGE % (resources, page_extra),
        stream_body(content),
        *extra,
    ]


def nested_in_page(opening: bytes, closing: bytes) -> bytes:
    return fast_pdf(one_page(page_extra=b"/Deep " + opening * N + closing * N))


def nested_in_content() -> bytes:
    operands = b"[" * N + b"]" * N + b" TJ\n/P " + b"<< /A " * N + b">>" * N + b" BDC EMC\n"
    return fast_pdf(one_page(content=operands))


def nested_in_object_stream() -> bytes:
    doc = minimal_document("1.7")
    doc.get(Ref(3))["Deep"] = doc.add({"A": Raw(b"[" * N + b"]" * N)})
    return xref_stream_pdf(doc, packed=[5])


def nested_xmp() -> bytes:
    packet = (
        b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
        b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
        b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>'
        + b"<rdf:Alt><rdf:li>" * N
        + b"</rdf:li></rdf:Alt>" * N
        + b'</dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>'
    )
    return fast_pdf(one_page(catalog_extra=b"/Metadata 5 0 R",
                             extra=[stream_body(packet, b"/Type /Metadata /Subtype /XML")]))


def reference_chain() -> bytes:
    """Catalog /Pages -> 5 0 R -> 6 0 R -> ... -> 2 0 R, N links."""
    bodies = one_page()
    bodies[0] = b"<< /Type /Catalog /Pages 5 0 R >>"
    bodies += [b"%d 0 R" % (n + 1) for n in range(5, 5 + N - 1)] + [b"2 0 R"]
    return fast_pdf(bodies)


def nested_page_tree() -> bytes:
    """N intermediate page-tree nodes above the one page."""
    first = 5
    bodies = one_page()
    bodies[0] = b"<< /Type /Catalog /Pages %d 0 R >>" % first
    bodies[1] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent %d 0 R >>" % (first + N - 1)
    for k in range(N):
        n = first + k
        kid = n + 1 if k + 1 < N else 2
        parent = b"/Parent %d 0 R" % (n - 1) if k else b""
        bodies.append(b"<< /Type /Pages /Kids [%d 0 R] /Count 1 %s >>" % (kid, parent))
    return fast_pdf(bodies)


def nested_structure_tree() -> bytes:
    """A structure element N levels deep."""
    first = 6
    elements = [
        b"<< /Type /StructElem /S /Div /P %d 0 R /K %s >>"
        % (first + k - 1 if k else 5, b"%d 0 R" % (first + k + 1) if k + 1 < N else b"0")
        for k in range(N)
    ]
    return fast_pdf(
        one_page(
            catalog_extra=b"/StructTreeRoot 5 0 R /MarkInfo << /Marked true >> /Lang (en)",
            page_extra=b"/StructParents 0",
            content=b"/P << /MCID 0 >> BDC EMC",
            extra=[b"<< /Type /StructTreeRoot /K %d 0 R >>" % first, *elements],
        )
    )


def outline(deep: bool) -> bytes:
    """N outline items, each the first child (deep) or the next sibling of the previous one."""
    first = 6
    link = b"/First" if deep else b"/Next"
    items = [
        b"<< /Title (x) /Parent %d 0 R %s >>"
        % (first + k - 1 if deep and k else 5, b"%s %d 0 R" % (link, first + k + 1) if k + 1 < N else b"")
        for k in range(N)
    ]
    return fast_pdf(one_page(catalog_extra=b"/Outlines 5 0 R",
                             extra=[b"<< /Type /Outlines /First %d 0 R >>" % first, *items]))


def action_chain() -> bytes:
    first = 5
    actions = [
        b"<< /S /Named /N /NextPage %s >>" % (b"/Next %d 0 R" % (first + k + 1) if k + 1 < N else b"")
        for k in range(N)
    ]
    return fast_pdf(one_page(catalog_extra=b"/OpenAction %d 0 R" % first, extra=actions))


def form_chain(count: int = 10_000) -> bytes:
    """The page draws form 5, which draws form 6, ... ``count`` forms deep
    (far past the 256 levels content execution follows)."""
    first = 5
    forms = []
    for k in range(count):
        if k + 1 < count:
            content, resources = b"/X Do", b"/Resources << /XObject << /X %d 0 R >> >>" % (first + k + 1)
        else:
            content, resources = b"0 0 1 1 re f", b""
        forms.append(stream_body(content, b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] " + resources))
    return fast_pdf(one_page(content=b"/X Do", resources=b"<< /XObject << /X %d 0 R >> >>" % first, extra=forms))


REPORT = ("report", "verdict")  # either mode finishing normally
UNREADABLE_PAGE = ("ParseError", "PDF parser rejected the input: page tree object 3 0 is not a readable dictionary")
DEEP = [
    # Past the reader's nesting limit the page cannot be read: a parse error
    # naming it, not a document without that page.
    pytest.param(lambda: nested_in_page(b"[", b"]"), "1b", None, UNREADABLE_PAGE, id="arrays"),
    pytest.param(lambda: nested_in_page(b"<< /A ", b">>"), "1b", None, UNREADABLE_PAGE, id="dictionaries"),
    pytest.param(lambda: nested_in_page(b"[<< /A ", b""), "1b", None, None, id="unclosed-arrays-and-dictionaries"),
    pytest.param(nested_in_content, "ua1", None, REPORT, id="content-operands"),
    pytest.param(nested_in_object_stream, "2b", None, REPORT, id="object-stream"),
    pytest.param(nested_xmp, "1b", None, REPORT, id="xmp-elements"),
    pytest.param(reference_chain, "1b", None, DEPTH_256, id="reference-chain"),
    pytest.param(reference_chain, "1b", {"max_reference_depth": UNLIMITED}, REPORT, id="reference-chain-unlimited"),
    pytest.param(nested_page_tree, "1b", None, DEPTH_256, id="page-tree"),
    pytest.param(nested_page_tree, "1b", {"max_reference_depth": UNLIMITED}, REPORT, id="page-tree-unlimited"),
    pytest.param(nested_structure_tree, "ua1", None, None, id="structure-tree"),
    pytest.param(nested_structure_tree, "ua1", {"max_reference_depth": UNLIMITED}, None,
                 id="structure-tree-unlimited"),
    pytest.param(lambda: outline(deep=True), "ua1", {"max_reference_depth": UNLIMITED}, None, id="outline-depth"),
    pytest.param(lambda: outline(deep=False), "ua1", {"max_reference_depth": UNLIMITED}, None,
                 id="outline-siblings"),
    pytest.param(action_chain, "1b", {"max_reference_depth": UNLIMITED}, None, id="action-chain"),
    pytest.param(form_chain, "1b", None, DEPTH_256, id="form-chain"),
    # Content nesting stops at 256 levels whatever the limits allow.
    pytest.param(form_chain, "1b", {"max_reference_depth": UNLIMITED, "max_form_invocations": UNLIMITED},
                 DEPTH_256, id="form-chain-unlimited"),
]


@pytest.mark.parametrize("build,profile,limits,expected", DEEP)
def test_deep_and_long_structures_end_without_overflow(build, profile, limits, expected, tmp_path):
    """``expected`` is the exhaustive outcome: REPORT, the message of a
    SafetyLimitError, UNREADABLE_PAGE, or None when a report and any module error are both
    fine endings. The lazy verdict may also come before the error: none of
    these documents is compliant, and lazy validation stops at the first
    failing rule."""
    data = build()
    outcomes, _ = run_child(data, [("report", profile, limits), ("verdict", profile, limits)], tmp_path)
    for (kind, text, seconds, _), mode in zip(outcomes, ("report", "verdict")):
        if mode == "verdict" and kind == "verdict":
            pass
        elif expected is REPORT:
            assert kind == mode, (kind, text)
        elif isinstance(expected, str):
            assert (kind, text) == ("SafetyLimitError", expected)
        elif expected is UNREADABLE_PAGE:
            assert (kind, text) == expected
        else:
            assert kind == mode or kind.endswith("Error"), (kind, text)
        assert seconds < 30, (kind, text, seconds)



# ---------------------------------------------------------------------------
# Many operators: ten million "0 0 m" on one page, within every default limit.
# The content is two streams of 30 MB each (under the 32 MiB limit of one
# stream), deflated to about 90 KB. Measured at about 2 s of CPU on a busy
# machine; the bound is generous, and catches a parse that allocates per
# token again.

MANY_OPERATORS = 10_000_000


def many_operators() -> bytes:
    half = zlib.compress(b"0 0 m\n" * (MANY_OPERATORS // 2), 9)
    return fast_pdf(
        [
            b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents [4 0 R 5 0 R] >>",
            stream_body(half, b"/Filter /FlateDecode"),
            stream_body(half, b"/Filter /FlateDecode"),
        ]
    )


def test_ten_million_operators_in_one_page_stay_in_bounded_memory_and_time(tmp_path):
    data = many_operators()
    assert len(data) < 128 << 10
    outcomes, peak_kb = run_child(data, [("report", "ua1", None)], tmp_path, timeout=300, address_space=1 << 30)
    ((kind, text, _, cpu_seconds),) = outcomes
    assert kind == "report", (kind, text)
    assert cpu_seconds < 30, cpu_seconds
    assert peak_kb < 256 * 1024, "peak memory %d MiB" % (peak_kb // 1024)


# ---------------------------------------------------------------------------
# Size: the worst cases for memory per object. Each object costs the reader's
# table, our converted value and the raw scan's record; the bounds are a
# little above what a validation of these files reaches (both modes in one
# process), and the times generous for a busy machine.


def many_objects(count: int = 990_000, fanout: int = 1000) -> bytes:
    """One page, then ``count`` small dictionaries (half with an array), the
    first half reachable from the catalog through arrays of references."""
    first, reachable = 5, count // 2
    groups = (reachable + fanout - 1) // fanout
    small = [b"<</K %d/V[%d 1]>>" % (k, k & 255) if k & 1 else b"<</K %d/N/A%d>>" % (k, k & 7) for k in range(count)]
    arrays = [
        b"[%s]" % b" ".join(b"%d 0 R" % n for n in range(first + g * fanout, min(first + reachable, first + (g + 1) * fanout)))
        for g in range(groups)
    ]
    extra = b"/Extra [%s]" % b" ".join(b"%d 0 R" % (first + count + g) for g in range(groups))
    return fast_pdf(one_page(catalog_extra=extra, extra=small + arrays))


def many_pages(pages: int = 200_000, fanout: int = 1000) -> bytes:
    """A two-level page tree; each page has its own small content stream."""
    nodes = (pages + fanout - 1) // fanout
    page_first = 3 + nodes
    bodies = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /MediaBox [0 0 612 792] /Resources << >> /Count %d /Kids [%s] >>"
        % (pages, b" ".join(b"%d 0 R" % (3 + n) for n in range(nodes))),
    ]
    for n in range(nodes):
        kids = range(n * fanout, min(pages, (n + 1) * fanout))
        bodies.append(b"<< /Type /Pages /Parent 2 0 R /Count %d /Kids [%s] >>"
                      % (len(kids), b" ".join(b"%d 0 R" % (page_first + 2 * p) for p in kids)))
    for p in range(pages):
        bodies.append(b"<</Type/Page/Parent %d 0 R/Contents %d 0 R>>" % (3 + p // fanout, page_first + 2 * p + 1))
        bodies.append(b"<</Length 3>>stream\nq Q\nendstream")
    return fast_pdf(bodies)


@pytest.mark.parametrize(
    "build,peak_mib,seconds",
    [
        pytest.param(many_objects, PEAK_OBJECTS_MIB, 120, id="990000-objects"),
        pytest.param(many_pages, PEAK_PAGES_MIB, 120, id="200000-pages"),
    ],
)
def test_many_objects_and_pages_stay_within_their_peak(build, peak_mib, seconds, tmp_path):
    data = build()
    outcomes, peak_kb = run_child(data, [("report", "2b", None), ("verdict", "2b", None)], tmp_path, timeout=600)
    # CPU time of the child: wall time grows with whatever else the machine runs.
    for (kind, text, _, cpu), mode in zip(outcomes, ("report", "verdict")):
        assert kind == mode, (kind, text)
        assert cpu < seconds, (mode, cpu)
    assert peak_kb < peak_mib * 1024, "peak memory %d MiB" % (peak_kb // 1024)


if __name__ == "__main__" and sys.argv[1:2] == ["--child"]:
    _child(sys.argv[2], sys.argv[3])
