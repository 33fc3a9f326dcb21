"""File-syntax rules on crafted files: each fixture breaks one thing and must
fail exactly the rules for it, with their messages, object ids and failed-check
counts, under PDF/A-1b and (with rewritten ids) PDF/A-2b. The yes/no answer of
the lazy validation must always agree with the report."""

from __future__ import annotations

import re
import threading
import time
import zlib

import pytest

from orlune import ParseError, SafetyLimits, ValidationError, is_pdf_compliant_bytes, validate_pdf_bytes

from pdfgen import Name, Raw, Ref, Stream, String, metadata_stream, minimal_document, serialize

PROFILES = ("1b", "2b")
PREFIX = {"1b": "PDFA1B-", "2b": "PDFA2B-"}
PART = {"1b": 1, "2b": 2}


def xmp(part):
    """An XMP packet identifying PDF/A-``part``b."""
    return (
        b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
        b'<x:xmpmeta xmlns:x="adobe:ns:meta/">\n'
        b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
        b'<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">\n'
        b"<pdfaid:part>%d</pdfaid:part>\n"
        b"<pdfaid:conformance>B</pdfaid:conformance>\n"
        b"</rdf:Description>\n"
        b"</rdf:RDF>\n"
        b"</x:xmpmeta>\n"
        b'<?xpacket end="w"?>' % part
    )


HEADER = "the file must start with a PDF header in the form %PDF-n.m"
BINARY_COMMENT = "the PDF header must be immediately followed by a comment with four bytes above 127"
POST_EOF = "data follows the last %%EOF marker"
TRAILER_ID = "the applicable document trailer does not contain an ID entry"
SPACING = "an xref subsection header does not separate its numbers with one SPACE character"
XREF_EOL = "the xref keyword is not followed by exactly one EOL marker"
OBJECT_SYNTAX = "an indirect object header or endobj keyword has invalid PDF/A-1 spacing"
STREAM_LENGTH = "a stream /Length does not match its raw content length"
STREAM_EOL = "a stream has invalid EOL markers around stream data"
INTEGER_RANGE = "an integer is outside the inclusive PDF/A-1 range"
ARRAY_LENGTH = "an array exceeds the 8,191-entry PDF/A-1 limit"
STRING_LENGTH = "a string exceeds the PDF/A string-length limit"
HEX_LENGTH = "a hexadecimal string contains an odd number of non-whitespace characters"
HEX_CHARACTERS = "a hexadecimal string contains a non-hexadecimal character"


def bounded(fn, timeout=120.0):
    """Run ``fn`` on a daemon thread; fail if it has not returned in time.
    Returns ``(result, exception, cpu seconds of the process)``."""
    box = {}

    def run():
        try:
            box["value"] = fn()
        except BaseException as exc:  # handed back to the caller
            box["error"] = exc

    cpu = time.process_time()
    t = threading.Thread(target=run, daemon=True)
    t.start()
    t.join(timeout)
    assert not t.is_alive(), "validation did not finish within %.0f s" % timeout
    return box.get("value"), box.get("error"), time.process_time() - cpu


# ---------------------------------------------------------------------------
# Fixtures


def base_document(part, content=b"q\nQ\n"):
    """One page with a content stream (object 4) and a catalog /Metadata
    stream (object 5) identifying PDF/A-``part``b: passes every rule."""
    doc = minimal_document(content=content)
    doc.get(Ref(1))["Metadata"] = doc.add(metadata_stream(xmp(part)))
    return doc


_OBJECT_HEADER = re.compile(rb"(?<![^\r\n])[\x00\t\x0c ]*(\d+)[\x00\t\n\x0c\r ]+(\d+)[\x00\t\n\x0c\r ]+obj")
_TABLE_ENTRY = re.compile(rb"(\d{10}) (\d{5}) ([nf])")


def last_table(data):
    """The offset of the last cross-reference table's xref keyword."""
    return max(m.start() for m in re.finditer(rb"(?<=[\r\n])xref", data))


def relocate(data):
    """Rewrite the offsets of a single-table file after its body was edited:
    every in-use entry points at its object header again, and startxref at
    the table."""
    table = last_table(data)
    headers = {}
    for m in _OBJECT_HEADER.finditer(data, 0, table):
        headers.setdefault(int(m.group(1)), m.start(1))
    trailer = data.index(b"trailer", table)
    entries = list(_TABLE_ENTRY.finditer(data, table, trailer))
    out = bytearray(data)
    for number, m in enumerate(entries):
        if m.group(3) == b"n":
            out[m.start(1) : m.end(1)] = b"%010d" % headers[number]
    startxref = re.search(rb"startxref(\s+)(\d+)", bytes(out[trailer:]))
    at = trailer + startxref.start(2)
    out[at : trailer + startxref.end(2)] = b"%d" % table
    return bytes(out)


def edited(data, old, new):
    """``data`` with the first ``old`` replaced by ``new``, offsets fixed."""
    assert old in data, old
    return relocate(data.replace(old, new, 1))


def base_pdf(part):
    return base_document(part).to_bytes()


def without_binary_comment(part):
    doc = base_document(part)
    doc.binary_comment = False
    return doc.to_bytes()


def without_trailer_id(part):
    doc = base_document(part)
    doc.id = None
    return doc.to_bytes()


def trailer_with(part, **entries):
    doc = base_document(part)
    doc.trailer_extra.update(entries)
    return doc.to_bytes()


def with_extra_objects(part, *values):
    """The base document with each value as a new object, referenced from the
    catalog as /X0, /X1, ... Returns the bytes and the new object numbers."""
    doc = base_document(part)
    refs = []
    for i, value in enumerate(values):
        ref = doc.add(value)
        doc.get(Ref(1))["X%d" % i] = ref
        refs.append(ref.num)
    return doc.to_bytes(), refs


ID_A = [String(b"\xaa" * 16, hex=True), String(b"\xaa" * 16, hex=True)]
ID_B = [String(b"\xbb" * 16, hex=True), String(b"\xbb" * 16, hex=True)]


def append_update(data, trailer_id=True):
    """An incremental update of ``data`` that rewrites the page (object 3)
    unchanged; its trailer has an ID unless ``trailer_id`` is false."""
    doc = base_document(1)
    prev = last_table(data)
    at = len(data)
    out = data + doc.object_bytes(3, 0, doc.get(Ref(3)))
    table = len(out)
    trailer = {"Size": 6, "Root": Ref(1), "Prev": prev}
    if trailer_id:
        trailer["ID"] = ID_B
    out += b"xref\n0 1\n0000000000 65535 f \n3 1\n%010d 00000 n \n" % at
    out += b"trailer\n" + serialize(trailer) + b"\nstartxref\n%d\n%%%%EOF\n" % table
    return out


def linearized_pdf(part, first_id, last_id, length_delta=0):
    """A file whose first object is a linearization dictionary (object 6):
    a first-page table and trailer right after it, then the body and the
    main table; startxref names the first-page table, whose Prev names the
    main one."""
    doc = base_document(part)
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    lin = len(out)
    out += b"6 0 obj\n<< /Linearized 1 /L 0000000000 /H [0 0] /O 3 /E 0 /N 1 /T 0 >>\nendobj\n"
    first = len(out)
    trailer = {"Size": 7, "Root": Ref(1), "Prev": Raw(b"0000000000")}
    if first_id is not None:
        trailer["ID"] = first_id
    out += b"xref\n6 1\n%010d 00000 n \ntrailer\n" % lin + serialize(trailer) + b"\n"
    offsets = {}
    for num, gen in sorted(doc.objects):
        offsets[num] = len(out)
        out += doc.object_bytes(num, gen, doc.objects[(num, gen)])
    main = len(out)
    out += b"xref\n0 6\n0000000000 65535 f \n"
    for num in range(1, 6):
        out += b"%010d 00000 n \n" % offsets[num]
    trailer = {"Size": 6}
    if last_id is not None:
        trailer["ID"] = last_id
    out += b"trailer\n" + serialize(trailer) + b"\nstartxref\n%d\n%%%%EOF\n" % first
    data = bytes(out).replace(b"/Prev 0000000000", b"/Prev %010d" % main)
    return data.replace(b"/L 0000000000", b"/L %010d" % (len(data) + length_delta))


def xref_stream_pdf(part):
    """The base document with a cross-reference stream (object 6) instead of
    a table."""
    doc = base_document(part)
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num, gen in sorted(doc.objects):
        offsets[num] = len(out)
        out += doc.object_bytes(num, gen, doc.objects[(num, gen)])
    number = max(offsets) + 1
    offsets[number] = len(out)
    rows = b"\x00\x00\x00\x00\x00\xff\xff"
    for num in range(1, number + 1):
        rows += b"\x01" + offsets[num].to_bytes(4, "big") + b"\x00\x00"
    d = {
        "Type": Name("XRef"),
        "Size": number + 1,
        "W": [1, 4, 2],
        "Root": Ref(1),
        "ID": ID_A,
        "Length": len(rows),
    }
    out += b"%d 0 obj\n" % number + serialize(d) + b"\nstream\n" + rows + b"\nendstream\nendobj\n"
    out += b"startxref\n%d\n%%%%EOF\n" % offsets[number]
    return bytes(out), number


# ---------------------------------------------------------------------------
# Helpers


def failures(report):
    return [
        (
            f.rule_id,
            f.message,
            None if f.object_id is None else (f.object_id.object_number, f.object_id.generation),
        )
        for f in report.failures
    ]


def check(data, profile, expected, checks):
    """Validate exhaustively and lazily; ``expected`` lists (rule suffix,
    message, object id) in report order."""
    report, error, _ = bounded(lambda: validate_pdf_bytes(data, profile=profile))
    assert error is None, error
    want = [(PREFIX[profile] + rule, message, oid) for rule, message, oid in expected]
    assert failures(report) == want
    assert report.checks.failed == checks
    assert report.is_compliant == (not expected)
    assert report.rules.failed == len({rule for rule, _, _ in expected})
    assert is_pdf_compliant_bytes(data, profile=profile) == report.is_compliant
    # The document declares the same profile in its XMP.
    declared, error, _ = bounded(lambda: validate_pdf_bytes(data))
    assert error is None, error
    assert declared.profile.value == profile
    assert failures(declared) == want
    assert declared.checks.failed == checks


def test_base_document_passes():
    for profile in PROFILES:
        data = base_pdf(PART[profile])
        check(data, profile, [], 0)
        # The relocation helper leaves a correct file unchanged.
        assert relocate(data) == data


# ---------------------------------------------------------------------------
# One defect per file

CASES = {
    "nine-byte header line": (
        lambda part: edited(base_pdf(part), b"%PDF-1.4\n", b"%PDF-1.4 \n"),
        [("HEADER-001", HEADER, None)],
        [("HEADER-001", HEADER, None)],
        1,
    ),
    "no binary comment": (
        without_binary_comment,
        [("HEADER-BINARY-COMMENT-001", BINARY_COMMENT, None)],
        [("HEADER-BINARY-COMMENT-001", BINARY_COMMENT, None)],
        1,
    ),
    "an empty line after %%EOF": (
        lambda part: base_pdf(part) + b"\n",
        [("POST-EOF-DATA-001", POST_EOF, None)],
        [("POST-EOF-DATA-001", POST_EOF, None)],
        1,
    ),
    "text after %%EOF": (
        lambda part: base_pdf(part) + b"garbage",
        [("POST-EOF-DATA-001", POST_EOF, None)],
        [("POST-EOF-DATA-001", POST_EOF, None)],
        1,
    ),
    "no trailer ID": (
        without_trailer_id,
        [("TRAILER-ID-001", TRAILER_ID, None)],
        [("TRAILER-ID-001", TRAILER_ID, None)],
        1,
    ),
    "two spaces in a subsection header": (
        lambda part: edited(base_pdf(part), b"xref\n0 6\n", b"xref\n0  6\n"),
        [("XREF-SUBSECTION-SPACING-001", SPACING, None)],
        [],  # a PDF/A-1 rule only
        1,
    ),
    "xref followed by two EOLs": (
        lambda part: edited(base_pdf(part), b"xref\n0 6\n", b"xref\n\n0 6\n"),
        [("XREF-EOL-001", XREF_EOL, None)],
        [("XREF-EOL-001", XREF_EOL, None)],
        1,
    ),
    "xref followed by CR LF CR LF": (
        lambda part: edited(base_pdf(part), b"xref\n0 6\n", b"xref\r\n\r\n0 6\n"),
        [("XREF-EOL-001", XREF_EOL, None)],
        [("XREF-EOL-001", XREF_EOL, None)],
        1,
    ),
    "two spaces in an object header": (
        lambda part: edited(base_pdf(part), b"\n1 0 obj\n", b"\n1  0 obj\n"),
        [("INDIRECT-OBJECT-SYNTAX-001", OBJECT_SYNTAX, None)],
        [("INDIRECT-OBJECT-SYNTAX-001", OBJECT_SYNTAX, None)],
        1,
    ),
    "an object header indented by spaces": (
        lambda part: edited(base_pdf(part), b"\n2 0 obj\n", b"\n  2 0 obj\n"),
        [("INDIRECT-OBJECT-SYNTAX-001", OBJECT_SYNTAX, None)],
        [("INDIRECT-OBJECT-SYNTAX-001", OBJECT_SYNTAX, None)],
        1,
    ),
    "indented object headers in a string and in stream data": (
        lambda part: with_extra_objects(
            part, Raw(b"(a\n  2 0 obj\n<< >>\nendobj\n)"), Stream({}, b"b\n  3 0 obj\n<< >>\nendobj\n")
        )[0],
        [],
        [],
        0,
    ),
    "endobj not preceded by an EOL": (
        lambda part: edited(base_pdf(part), b">>\nendobj\n2 0 obj", b">> endobj\n2 0 obj"),
        [("INDIRECT-OBJECT-SYNTAX-001", OBJECT_SYNTAX, None)],
        [("INDIRECT-OBJECT-SYNTAX-001", OBJECT_SYNTAX, None)],
        1,
    ),
    "a Length one too large": (
        lambda part: edited(base_pdf(part), b"<< /Length 4 >>", b"<< /Length 5 >>"),
        [("STREAM-LENGTH-001", STREAM_LENGTH, (4, 0))],
        [("STREAM-LENGTH-001", STREAM_LENGTH, (4, 0))],
        1,
    ),
    "no EOL before endstream": (
        lambda part: edited(base_document(part, b"q Q").to_bytes(), b"q Q\nendstream", b"q Qendstream"),
        [
            ("STREAM-EOL-001", STREAM_EOL, (4, 0)),
            ("STREAM-LENGTH-001", STREAM_LENGTH, (4, 0)),
        ],
        [
            ("STREAM-EOL-001", STREAM_EOL, (4, 0)),
            ("STREAM-LENGTH-001", STREAM_LENGTH, (4, 0)),
        ],
        2,
    ),
    "data's own LF taken as the EOL before endstream": (
        lambda part: edited(base_pdf(part), b"q\nQ\n\nendstream", b"q\nQ\nendstream"),
        [("STREAM-LENGTH-001", STREAM_LENGTH, (4, 0))],
        [("STREAM-LENGTH-001", STREAM_LENGTH, (4, 0))],
        1,
    ),
    "CR alone after the stream keyword": (
        lambda part: edited(base_pdf(part), b"stream\nq\nQ\n", b"stream\rq\nQ\n"),
        [("STREAM-EOL-001", STREAM_EOL, (4, 0))],
        [("STREAM-EOL-001", STREAM_EOL, (4, 0))],
        1,
    ),
    "CR LF after the stream keyword": (
        lambda part: edited(base_pdf(part), b"stream\nq\nQ\n", b"stream\r\nq\nQ\n"),
        [],
        [],
        0,
    ),
    "Length by reference": (
        lambda part: edited(with_extra_objects(part, 4)[0], b"<< /Length 4 >>", b"<< /Length 6 0 R >>"),
        [],
        [],
        0,
    ),
    "a wrong Length by reference": (
        lambda part: edited(with_extra_objects(part, 5)[0], b"<< /Length 4 >>", b"<< /Length 6 0 R >>"),
        [("STREAM-LENGTH-001", STREAM_LENGTH, (4, 0))],
        [("STREAM-LENGTH-001", STREAM_LENGTH, (4, 0))],
        1,
    ),
    "CR LF after the header": (
        lambda part: edited(base_pdf(part), b"%PDF-1.4\n", b"%PDF-1.4\r\n"),
        [],
        [],
        0,
    ),
    "CR LF after %%EOF": (
        lambda part: base_pdf(part)[:-1] + b"\r\n",
        [],
        [],
        0,
    ),
    "an out-of-range integer in the trailer": (
        lambda part: trailer_with(part, Big=2147483648),
        [("INTEGER-RANGE-001", INTEGER_RANGE, (0, 0))],
        [("INTEGER-RANGE-001", INTEGER_RANGE, (0, 0))],
        1,
    ),
    "an odd hexadecimal string in the trailer ID": (
        lambda part: edited(base_pdf(part), b"ID [<01010101010101010101010101010101>", b"ID [<0101010101010101010101010101010>"),
        [("HEX-STRING-LENGTH-001", HEX_LENGTH, None)],
        [("HEX-STRING-LENGTH-001", HEX_LENGTH, None)],
        1,
    ),
    "an incremental update": (
        lambda part: append_update(base_pdf(part)),
        [],
        [],
        0,
    ),
    "an incremental update without a trailer ID": (
        lambda part: append_update(base_pdf(part), trailer_id=False),
        [("TRAILER-ID-001", TRAILER_ID, None)],
        [("TRAILER-ID-001", TRAILER_ID, None)],
        1,
    ),
    "two EOLs after an earlier revision's xref keyword": (
        lambda part: append_update(edited(base_pdf(part), b"xref\n0 6\n", b"xref\n\n0 6\n")),
        [("XREF-EOL-001", XREF_EOL, None)],
        [("XREF-EOL-001", XREF_EOL, None)],
        1,
    ),
    "two spaces in an earlier revision's subsection header": (
        lambda part: append_update(edited(base_pdf(part), b"xref\n0 6\n", b"xref\n0  6\n")),
        [("XREF-SUBSECTION-SPACING-001", SPACING, None)],
        [],
        1,
    ),
    "a cross-reference stream": (
        lambda part: xref_stream_pdf(part)[0],
        [("XREF-STREAM-001", "the document contains an xref stream", (6, 0))],
        [],
        1,
    ),
}


@pytest.mark.parametrize("profile", PROFILES)
@pytest.mark.parametrize("case", sorted(CASES))
def test_one_defect(case, profile):
    build, expected_1, expected_23, checks = CASES[case]
    expected = expected_1 if profile == "1b" else expected_23
    check(build(PART[profile]), profile, expected, checks if expected else 0)


@pytest.mark.parametrize("profile", PROFILES)
def test_data_after_eof_without_a_pdf_header(profile):
    # The first line is no PDF header; what follows %%EOF is judged all the same.
    data = edited(base_pdf(PART[profile]), b"%PDF-1.4\n", b"GARBAGE!\n") + b"junk"
    report, error, _ = bounded(lambda: validate_pdf_bytes(data, profile=profile))
    assert error is None, error
    rules = [rule for rule, _, _ in failures(report)]
    assert PREFIX[profile] + "HEADER-001" in rules
    assert PREFIX[profile] + "POST-EOF-DATA-001" in rules
    assert is_pdf_compliant_bytes(data, profile=profile) is False


@pytest.mark.parametrize("profile", PROFILES)
@pytest.mark.parametrize("length", [0, 2, 3, 6, 1000])
def test_wrong_lengths_are_reported_whatever_the_reader_recovers(length, profile):
    data = edited(base_pdf(PART[profile]), b"<< /Length 4 >>", b"<< /Length %d >>" % length)
    check(data, profile, [("STREAM-LENGTH-001", STREAM_LENGTH, (4, 0))], 1)


@pytest.mark.parametrize("profile", PROFILES)
def test_several_offending_streams(profile):
    data, (extra,) = with_extra_objects(PART[profile], Stream({}, b"abc"))
    data = edited(data, b"<< /Length 3 >>", b"<< /Length 2 >>")
    data = edited(data, b"<< /Length 4 >>", b"<< /Length 5 >>")
    check(data, profile, [("STREAM-LENGTH-001", STREAM_LENGTH, None)], 2)
    # One stream with both defects: both rules, each with its id.
    data = edited(data, b"stream\nabc", b"stream\rabc")
    data = edited(data, b"<< /Length 5 >>", b"<< /Length 4 >>")
    check(
        data,
        profile,
        [("STREAM-EOL-001", STREAM_EOL, (extra, 0)), ("STREAM-LENGTH-001", STREAM_LENGTH, (extra, 0))],
        2,
    )


LINEARIZED_TRAILER_ID = "the first-page and last trailer ID values differ in a linearized PDF"


@pytest.mark.parametrize(
    "first, last, delta, expected_1, expected_23",
    [
        (ID_A, ID_B, 0, [("LINEARIZED-TRAILER-ID-001", LINEARIZED_TRAILER_ID, None)], []),
        (ID_A, ID_A, 0, [], []),
        (ID_A, None, 0, [], []),
        (None, ID_B, 0, [("TRAILER-ID-001", TRAILER_ID, None)], [("TRAILER-ID-001", TRAILER_ID, None)]),
        (
            [],
            ID_B,
            0,
            [("LINEARIZED-TRAILER-ID-001", LINEARIZED_TRAILER_ID, None)],
            [("TRAILER-ID-001", TRAILER_ID, None)],
        ),
        # L is not the file length: not linearized, so the last trailer counts.
        (ID_A, ID_B, 1, [], []),
        (None, ID_B, -1, [], []),
        # PDF/A-1 also accepts the ID of the trailer the reader uses (the
        # first-page one, which startxref names); PDF/A-2 wants the last.
        (ID_A, None, 1, [], [("TRAILER-ID-001", TRAILER_ID, None)]),
    ],
    ids=[
        "IDs differ",
        "same IDs",
        "no last ID",
        "no first-page ID",
        "empty first-page ID",
        "not linearized, IDs differ",
        "not linearized, no first-page ID",
        "not linearized, no last ID",
    ],
)
def test_linearized_trailer_ids(first, last, delta, expected_1, expected_23):
    check(linearized_pdf(1, first, last, delta), "1b", expected_1, len(expected_1))
    check(linearized_pdf(2, first, last, delta), "2b", expected_23, len(expected_23))


# ---------------------------------------------------------------------------
# Layouts real producers write


def with_indirect_length(data, num):
    """``data`` with object ``num``'s direct /Length moved into a new object
    (the next free number), as producers that stream their output write it."""
    size = int(re.findall(rb"/Size (\d+)", data)[-1])
    header = b"%d 0 obj\n" % num
    at = data.index(header)
    length = re.compile(rb"/Length (\d+)").search(data, at)
    value = length.group(1)
    data = data[: length.start()] + b"/Length %d 0 R" % size + data[length.end() :]
    table = last_table(data)
    body = b"%d 0 obj\n%s\nendobj\n" % (size, value)
    data = data[:table] + body + data[table:]
    entry = b"0000000000 00000 n \n"
    trailer = data.index(b"trailer", table)
    data = data[:trailer] + entry + data[trailer:]
    data = data[:table] + data[table:].replace(b"xref\n0 %d\n" % size, b"xref\n0 %d\n" % (size + 1), 1)
    at = data.rindex(b"/Size %d" % size)
    data = data[:at] + b"/Size %d" % (size + 1) + data[at + len(b"/Size %d" % size) :]
    return relocate(data)


@pytest.mark.parametrize("profile", PROFILES)
@pytest.mark.parametrize("indirect", [False, True], ids=["direct Length", "indirect Length"])
def test_embedded_pdf_reusing_the_object_numbers(indirect, profile):
    # The embedded file is itself a PDF: its objects have the outer numbers
    # and its data holds endstream keywords of its own.
    inner = base_pdf(PART[profile])
    data, (num,) = with_extra_objects(PART[profile], Stream({"Type": Name("EmbeddedFile")}, inner))
    if indirect:
        data = with_indirect_length(data, num)
    check(data, profile, [], 0)
    # A wrong Length is still found.
    wrong = edited(data, b"/Length %d" % len(inner), b"/Length %d" % (len(inner) - 1)) if not indirect else None
    if wrong:
        check(wrong, profile, [("STREAM-LENGTH-001", STREAM_LENGTH, (num, 0))], 1)


def content_ending_in_cr():
    """Page content whose Flate data ends with the byte 0x0D."""
    for k in range(1024):
        content = b"q\nQ\n% " + b"a" * k + b"\n"
        if zlib.compress(content)[-1] == 0x0D:
            return content
    raise AssertionError("no such content")


@pytest.mark.parametrize("profile", PROFILES)
def test_compressed_data_ending_in_a_carriage_return(profile):
    # The data, then LF, then endstream: the CR belongs to the data.
    doc = minimal_document(content=content_ending_in_cr(), compress=True)
    doc.get(Ref(1))["Metadata"] = doc.add(metadata_stream(xmp(PART[profile])))
    data = doc.to_bytes()
    assert b"\r\nendstream" in data
    check(data, profile, [], 0)


@pytest.mark.parametrize("part,profile", [(2, "2b"), (3, "3b"), (1, "1b")])
def test_compressed_xmp(part, profile):
    # Only PDF/A-1 forbids a Filter on the catalog's metadata stream.
    doc = minimal_document()
    doc.get(Ref(1))["Metadata"] = doc.add(metadata_stream(xmp(part), compress=True))
    data = doc.to_bytes()
    report, error, _ = bounded(lambda: validate_pdf_bytes(data, profile=profile))
    assert error is None, error
    expected = []
    if part == 1:
        expected = [("PDFA1B-METADATA-FILTER-001", "the catalog metadata stream dictionary contains a Filter key", (5, 0))]
    assert failures(report) == expected
    assert is_pdf_compliant_bytes(data, profile=profile) == (not expected)
    assert validate_pdf_bytes(data).profile.value == profile


def freeing_update(data, freed):
    """An incremental update of ``data`` that rewrites the catalog (object 1)
    without the /X entries and marks the objects ``freed`` free."""
    catalog = base_document(1).get(Ref(1))
    prev = last_table(data)
    size = int(re.findall(rb"/Size (\d+)", data)[-1])
    at = len(data)
    out = data + b"1 0 obj\n" + serialize(catalog) + b"\nendobj\n"
    table = len(out)
    chain = sorted(freed) + [0]
    out += b"xref\n0 1\n%010d 65535 f \n1 1\n%010d 00000 n \n" % (chain[0], at)
    for i, num in enumerate(sorted(freed)):
        out += b"%d 1\n%010d 00001 f \n" % (num, chain[i + 1])
    trailer = {"Size": size, "Root": Ref(1), "Prev": prev, "ID": ID_A}
    out += b"trailer\n" + serialize(trailer) + b"\nstartxref\n%d\n%%%%EOF\n" % table
    return out


@pytest.mark.parametrize("profile", PROFILES)
def test_freed_objects_are_not_judged(profile):
    part = PART[profile]
    data, (odd, stream) = with_extra_objects(part, Raw(b"<ABC>"), Stream({}, b"abc"))
    data = edited(data, b"<< /Length 3 >>", b"<< /Length 2 >>")
    # While the objects are in use, both defects are reported.
    live = check_rules(data, profile)
    assert {"HEX-STRING-LENGTH-001", "STREAM-LENGTH-001"} <= live
    # Freed by an update, their old bodies are no longer part of the document.
    check(freeing_update(data, [odd, stream]), profile, [], 0)


def png_up(rows, columns):
    """``rows`` encoded with the PNG Up predictor, as producers write
    cross-reference streams."""
    out = bytearray()
    previous = bytes(columns)
    for i in range(0, len(rows), columns):
        row = rows[i : i + columns]
        out += b"\x02" + bytes((a - b) & 0xFF for a, b in zip(row, previous))
        previous = row
    return bytes(out)


def freeing_stream_update(data, freed, encoding):
    """``freeing_update`` written with a cross-reference stream: the objects
    ``freed`` get entries of type 0. ``encoding``: None, "flate", or "png"
    (Flate with the PNG Up predictor)."""
    catalog = base_document(1).get(Ref(1))
    prev = last_table(data)
    size = int(re.findall(rb"/Size (\d+)", data)[-1])
    at = len(data)
    out = data + b"1 0 obj\n" + serialize(catalog) + b"\nendobj\n"
    stream_at = len(out)
    entries = {1: b"\x01%s\x00\x00" % at.to_bytes(4, "big"), size: b"\x01%s\x00\x00" % stream_at.to_bytes(4, "big")}
    for num in freed:
        entries[num] = b"\x00\x00\x00\x00\x00\x00\x01"
    index, rows = [], b""
    for num in sorted(entries):
        index += [num, 1]
        rows += entries[num]
    d = {"Type": Name("XRef"), "Size": size + 1, "W": [1, 4, 2], "Index": index, "Root": Ref(1), "Prev": prev, "ID": ID_A}
    if encoding == "png":
        rows = png_up(rows, 7)
        d["DecodeParms"] = {"Predictor": 12, "Columns": 7}
    if encoding:
        rows = zlib.compress(rows)
        d["Filter"] = Name("FlateDecode")
    d["Length"] = len(rows)
    out += b"%d 0 obj\n" % size + serialize(d) + b"\nstream\n" + rows + b"\nendstream\nendobj\n"
    return out + b"startxref\n%d\n%%%%EOF\n" % stream_at


@pytest.mark.parametrize("encoding", [None, "flate", "png"])
def test_objects_freed_by_a_cross_reference_stream_are_not_judged(encoding):
    # Cross-reference streams are allowed from PDF/A-2 on.
    data, (odd, stream) = with_extra_objects(2, Raw(b"<ABC>"), Stream({}, b"abc"))
    data = edited(data, b"<< /Length 3 >>", b"<< /Length 2 >>")
    # The same update leaving them in use still reports both defects.
    live = check_rules(freeing_stream_update(data, [], encoding), "2b")
    assert {"HEX-STRING-LENGTH-001", "STREAM-LENGTH-001"} <= live
    check(freeing_stream_update(data, [odd, stream], encoding), "2b", [], 0)


def check_rules(data, profile):
    report, error, _ = bounded(lambda: validate_pdf_bytes(data, profile=profile))
    assert error is None, error
    return {rule[len(PREFIX[profile]) :] for rule, _, _ in failures(report)}


@pytest.mark.parametrize("profile", PROFILES)
def test_out_of_range_integer_object_ids(profile):
    part = PART[profile]
    one, (number,) = with_extra_objects(part, {"Big": 2147483648, "Small": 2147483647})
    check(one, profile, [("INTEGER-RANGE-001", INTEGER_RANGE, (number, 0))], 1)
    two, numbers = with_extra_objects(part, {"Big": 2147483648}, [-2147483649])
    assert numbers == [6, 7]
    check(two, profile, [("INTEGER-RANGE-001", INTEGER_RANGE, None)], 2)


@pytest.mark.parametrize("profile", PROFILES)
def test_values_as_written_are_checked(profile):
    part = PART[profile]
    # A literal string of 40,000 bytes is too long for PDF/A-2 only; one of
    # 70,000 bytes for both.
    medium, (m,) = with_extra_objects(part, b"x" * 40000)
    check(medium, profile, [("STRING-LENGTH-001", STRING_LENGTH, (m, 0))] if part == 2 else [], 1 if part == 2 else 0)
    long_string, (n,) = with_extra_objects(part, b"y" * 70000)
    check(long_string, profile, [("STRING-LENGTH-001", STRING_LENGTH, (n, 0))], 1)
    # The reader forgets how a hexadecimal string was written.
    odd, _ = with_extra_objects(part, Raw(b"<ABC>"))
    check(odd, profile, [("HEX-STRING-LENGTH-001", HEX_LENGTH, None)], 1)
    bad, _ = with_extra_objects(part, Raw(b"<4G>"))
    check(bad, profile, [("HEX-STRING-CHARACTERS-001", HEX_CHARACTERS, None)], 1)


def _dictionary(count, extra=b""):
    return Raw(b"<<" + b"".join(b" /K%d 1" % i for i in range(count)) + extra + b" >>")


NAME_LENGTH = "a name exceeds the 127-byte PDF/A-1 limit"
DICTIONARY_LENGTH = "a dictionary exceeds the 4,095-entry PDF/A-1 limit"
REAL_RANGE = "a real number is outside the inclusive PDF/A range"
REAL_MINIMUM = "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum"

E38 = b"0" * 38  # 10^38 is 1 and 38 zeros
REAL_3_4E38 = b"34" + E38[1:] + b".0"
REAL_3_5E38 = b"35" + E38[1:] + b".0"
REAL_3_4029E38 = b"34029" + E38[4:] + b".0"  # beyond a 32-bit float, within PDF/A-2/3


@pytest.mark.parametrize("profile", PROFILES)
def test_real_range_in_content_streams(profile):
    # Both values are beyond PDF/A-1's 32,767; only 3.5e38 is beyond the
    # PDF/A-2/3 range, which content streams obey as objects do.
    for value, message_1, message_23 in (
        (REAL_3_4E38, "page 1/w contains real value 339999995214436424907732413799364296704 outside the PDF/A-1 range", None),
        (
            REAL_3_5E38,
            "page 1/w contains real value inf outside the PDF/A-1 range",
            "page 1 contains real value 350000000000000001565567347835409530880 outside the PDF/A-2/3 range",
        ),
    ):
        data = base_document(PART[profile], b"q %s w Q\n" % value).to_bytes()
        message = message_1 if profile == "1b" else message_23
        expected = [("REAL-RANGE-001", message, (4, 0))] if message else []
        check(data, profile, expected, len(expected))


def object_stream_pdf(part, value):
    """The base document with ``value`` as object 7, held in an object stream
    (object 6) and referenced from the catalog as /X0; a cross-reference
    stream (object 8) instead of a table."""
    doc = base_document(part)
    doc.get(Ref(1))["X0"] = Ref(7)
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num, gen in sorted(doc.objects):
        offsets[num] = len(out)
        out += doc.object_bytes(num, gen, doc.objects[(num, gen)])
    first = b"7 0 "
    offsets[6] = len(out)
    held = Stream({"Type": Name("ObjStm"), "N": 1, "First": len(first)}, first + serialize(value))
    out += doc.object_bytes(6, 0, held)
    offsets[8] = len(out)
    rows = b"\x00\x00\x00\x00\x00\xff\xff"
    for num in range(1, 9):
        if num == 7:
            rows += b"\x02\x00\x00\x00\x06\x00\x00"
        else:
            rows += b"\x01" + offsets[num].to_bytes(4, "big") + b"\x00\x00"
    d = {"Type": Name("XRef"), "Size": 9, "W": [1, 4, 2], "Root": Ref(1), "ID": ID_A, "Length": len(rows)}
    out += b"8 0 obj\n" + serialize(d) + b"\nstream\n" + rows + b"\nendstream\nendobj\n"
    out += b"startxref\n%d\n%%%%EOF\n" % offsets[8]
    return bytes(out)


@pytest.mark.parametrize(
    "value, fails", [(REAL_3_5E38, True), (REAL_3_4E38, False), (REAL_3_4029E38, False)], ids=["3.5e38", "3.4e38", "3.4029e38"]
)
def test_real_range_in_object_streams(value, fails):
    # Objects in object streams are read through the reader, whose 32-bit
    # float is infinite for 3.4029e38 and 3.5e38 alike.
    expected = [("REAL-RANGE-001", REAL_RANGE, (7, 0))] if fails else []
    check(object_stream_pdf(2, Raw(b"[%s]" % value)), "2b", expected, len(expected))


# (value of the extra object, failures under PDF/A-1b, under PDF/A-2b); "ID"
# stands for the extra object's id.
VALUE_CASES = {
    "4,096 distinct keys": (_dictionary(4096), [("DICTIONARY-LENGTH-001", DICTIONARY_LENGTH, "ID")], []),
    "4,096 keys, one value null": (_dictionary(4095, b" /Z null"), [], []),
    "4,096 entries, one key twice": (_dictionary(4095, b" /K9 2"), [], []),
    "8,192 elements": (Raw(b"[" + b"0 " * 8192 + b"]"), [("ARRAY-LENGTH-001", ARRAY_LENGTH, "ID")], []),
    "8,191 elements": (Raw(b"[" + b"0 " * 8191 + b"]"), [], []),
    "a 128-byte name": (Raw(b"/" + b"N" * 128), [("NAME-LENGTH-001", NAME_LENGTH, "ID")],
                        [("NAME-LENGTH-001", NAME_LENGTH, "ID")]),
    "a name of 127 bytes written with escapes": (Raw(b"/" + b"#41" * 127), [], []),
    "a real of 40,000": (Raw(b"40000.0"), [("REAL-RANGE-001", REAL_RANGE, "ID")], []),
    "a real of 1e-38": (Raw(b"0.00000000000000000000000000000000000001"), [],
                        [("REAL-MINIMUM-001", REAL_MINIMUM, "ID")]),
    "an integer of -2,147,483,648": (Raw(b"-2147483648"), [], []),
}


@pytest.mark.parametrize("profile", PROFILES)
@pytest.mark.parametrize("case", sorted(VALUE_CASES))
def test_value_limits_through_the_whole_pipeline(case, profile):
    value, expected_1, expected_23 = VALUE_CASES[case]
    data, (number,) = with_extra_objects(PART[profile], value)
    expected = expected_1 if profile == "1b" else expected_23
    expected = [(rule, message, (number, 0) if oid == "ID" else oid) for rule, message, oid in expected]
    check(data, profile, expected, len(expected))


# ---------------------------------------------------------------------------
# Hostile input


def outcome(fn):
    """A report's compliance, or the exception type raised."""
    value, error, _ = bounded(fn, timeout=60.0)
    if error is not None:
        assert isinstance(error, ValidationError), repr(error)
        return type(error)
    return value.is_compliant if hasattr(value, "is_compliant") else value


@pytest.mark.parametrize("profile", PROFILES)
def test_truncations_give_a_report_or_a_parse_error(profile):
    data = base_pdf(PART[profile])
    cuts = sorted(set(range(0, len(data), 7)) | {1, 5, 8, 9, 14, 15, len(data) - 1, len(data) - 6})
    cpu = time.process_time()
    for cut in cuts:
        piece = data[:cut]
        full = outcome(lambda: validate_pdf_bytes(piece, profile=profile))
        lazy = outcome(lambda: is_pdf_compliant_bytes(piece, profile=profile))
        assert full in (True, False, ParseError), (cut, full)
        assert lazy == full, (cut, full, lazy)
        # Only a file that still ends with %%EOF can comply.
        if cut < len(data) - 1:
            assert full is not True, cut
    assert time.process_time() - cpu < 60


def test_million_element_array():
    array = Raw(b"[" + b"0 " * 1000000 + b"]")
    data, (number,) = with_extra_objects(1, array)
    report, error, cpu = bounded(lambda: validate_pdf_bytes(data, profile="1b"))
    assert error is None, error
    assert cpu < 20
    assert failures(report) == [("PDFA1B-ARRAY-LENGTH-001", ARRAY_LENGTH, (number, 0))]
    assert report.checks.failed == 1
    lazy, error, cpu = bounded(lambda: is_pdf_compliant_bytes(data, profile="1b"))
    assert error is None and lazy is False
    assert cpu < 20
    # No array limit under PDF/A-2.
    data, _ = with_extra_objects(2, array)
    report, error, cpu = bounded(lambda: validate_pdf_bytes(data, profile="2b"))
    assert error is None, error
    assert failures(report) == []
    assert cpu < 20


@pytest.mark.parametrize(
    "value",
    [
        b"[" * 100000 + b"]" * 100000,
        b"<</A " * 100000 + b">>" * 100000,
        b"[" * 100000,
        b"(" * 100000 + b")" * 100000,
    ],
    ids=["arrays", "dictionaries", "unclosed arrays", "nested parentheses"],
)
def test_deep_nesting(value):
    for profile in PROFILES:
        data, _ = with_extra_objects(PART[profile], Raw(value))
        for limits in (None, SafetyLimits.unlimited()):
            cpu = time.process_time()
            full = outcome(lambda: validate_pdf_bytes(data, profile=profile, limits=limits))
            lazy = outcome(lambda: is_pdf_compliant_bytes(data, profile=profile, limits=limits))
            assert full in (True, False, ParseError)
            assert lazy == full
            assert time.process_time() - cpu < 20
