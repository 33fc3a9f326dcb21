"""Content streams through the public functions: tagging rules, the decoding
and invocation limits, and the rules fed by content facts."""

from __future__ import annotations

import subprocess
import sys
import textwrap
import time

import pytest

from orlune import (
    SafetyLimitError,
    SafetyLimits,
    is_pdf_compliant_bytes,
    validate_pdf_bytes,
)

from timebox import bounded
from pdfgen import Document, Name, Raw, Ref, Stream, flate_bomb, metadata_stream, pages_document


def validate(data, profile, limits=None):
    return bounded(lambda: validate_pdf_bytes(data, profile=profile, limits=limits))


def failures_of(report, rule_id):
    return [
        (f.message, None if f.object_id is None else (f.object_id.object_number, f.object_id.generation))
        for f in report.failures
        if f.rule_id == rule_id
    ]


def helvetica():
    return {"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica")}


TAGGING_RULES = {
    "PDFUA1-CONTENT-TAGGING-001",
    "PDFUA1-ARTIFACT-NESTED-001",
    "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001",
    "PDFUA1-FORM-STRUCTURE-001",
}

UA_XMP = (
    b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
    b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
    b'<rdf:Description rdf:about="" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" '
    b'xmlns:dc="http://purl.org/dc/elements/1.1/"><pdfuaid:part>1</pdfuaid:part>'
    b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Report</rdf:li></rdf:Alt></dc:title>'
    b"</rdf:Description></rdf:RDF></x:xmpmeta>"
    b'<?xpacket end="w"?>'
)

# A page as office suites write it: running header and footer as pagination
# artifacts, body text and figures in MCID sequences (written with and
# without spaces around the dictionaries), decoration lines as artifacts,
# and a clipping path outside any sequence (clipping paints nothing).
OFFICE_PAGE = b"""\
q 0 0 612 792 re W n
/Artifact <</Type /Pagination /Subtype /Header /Attached [/Top]>> BDC
BT /F1 9 Tf 1 0 0 1 72 760 Tm (Quarterly report) Tj ET
EMC
/P <</MCID 0>> BDC
q 1 0 0 1 72 700 cm BT /F1 12 Tf 0 g 0 0 Td [(Hel) 20 (lo)] TJ ET Q
EMC
/Span<</MCID 1/Lang(de-DE)>>BDC BT /F1 12 Tf 72 680 Td (Hallo) Tj ET EMC
/Figure <</MCID 2>> BDC q 100 0 0 50 72 600 cm /Im0 Do Q EMC
/Table <</MCID 3>> BDC 0.5 w 0 G 72 500 m 300 500 l S EMC
/Artifact BMC q 0 0 1 RG 72 60 m 540 60 l S Q EMC
/Artifact <</Type /Pagination /Subtype /Footer>> BDC BT /F1 9 Tf 300 40 Td (Page 1) Tj ET EMC
Q
"""


def office_document(extra_content=b""):
    doc = Document("1.7")
    image = doc.add(
        Stream(
            {
                "Type": Name("XObject"),
                "Subtype": Name("Image"),
                "Width": 1,
                "Height": 1,
                "ColorSpace": Name("DeviceGray"),
                "BitsPerComponent": 8,
            },
            b"\x80",
        )
    )
    resources = {"Font": {"F1": doc.add(helvetica())}, "XObject": {"Im0": image}}
    pages_document(
        doc,
        Stream({}, OFFICE_PAGE + extra_content, compress=True),
        resources,
        count=2,
        page_extra={"StructParents": 0, "Tabs": Name("S")},
        catalog_extra={
            "MarkInfo": {"Marked": True},
            "Lang": b"en-US",
            "ViewerPreferences": {"DisplayDocTitle": True},
            "Metadata": doc.add(metadata_stream(UA_XMP)),
        },
    )
    return doc


def test_office_suite_tagging_passes_and_an_untagged_run_fails():
    report = validate(office_document().to_bytes(), "ua1")
    assert not TAGGING_RULES & {f.rule_id for f in report.failures}

    doc = office_document(b"BT /F1 12 Tf 72 400 Td (stray text) Tj ET\n")
    report = validate(doc.to_bytes(), "ua1")
    # One report entry for both pages; the pages' messages differ, so it
    # names no object.
    assert failures_of(report, "PDFUA1-CONTENT-TAGGING-001") == [
        ("page 1 contains text that is neither /Artifact nor tagged real content", None)
    ]
    assert report.checks.failed >= 2
    assert not {"PDFUA1-ARTIFACT-NESTED-001", "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001"} & {
        f.rule_id for f in report.failures
    }


@pytest.mark.parametrize(
    "content, rule, message",
    [
        (
            b"/P <</MCID 0>> BDC /Artifact BMC 0 0 1 1 re f EMC EMC",
            "PDFUA1-ARTIFACT-NESTED-001",
            "page 1 contains /Artifact marked content inside tagged content",
        ),
        (
            b"/Artifact BMC /P <</MCID 0>> BDC 0 0 1 1 re f EMC EMC",
            "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001",
            "page 1 contains tagged content inside /Artifact marked content",
        ),
        (
            b"0 0 1 1 re f",
            "PDFUA1-CONTENT-TAGGING-001",
            "page 1 contains path painting that is neither /Artifact nor tagged real content",
        ),
        (
            b"/P <</MCID 0 /Lang ()>> BDC EMC",
            "PDFUA1-LANGUAGE-TAG-001",
            "page 1 marked-content property list /Lang is not an RFC 1766 language identifier",
        ),
    ],
)
def test_marked_content_rules(content, rule, message):
    doc = pages_document(Document("1.7"), Stream({}, content))
    report = validate(doc.to_bytes(), "ua1")
    assert [m for m, _ in failures_of(report, rule)] == [message]
    assert not (TAGGING_RULES | {"PDFUA1-LANGUAGE-TAG-001"}) - {rule} & {f.rule_id for f in report.failures}


def test_form_with_mcids_drawn_twice_has_no_unique_structure_parent():
    doc = Document("1.7")
    form = doc.add(
        Stream(
            {"Type": Name("XObject"), "Subtype": Name("Form"), "BBox": [0, 0, 10, 10]},
            b"/P <</MCID 0>> BDC 0 0 1 1 re f EMC",
        )
    )
    pages_document(doc, Stream({}, b"/Fm0 Do /Fm0 Do"), {"XObject": {"Fm0": form}})
    report = validate(doc.to_bytes(), "ua1")
    assert failures_of(report, "PDFUA1-FORM-STRUCTURE-001") == [
        (
            "Form XObject (%d, 0) contains marked content with MCIDs and is referenced 2 times; "
            "its semantic parent is not unique" % form.num,
            (form.num, 0),
        )
    ]
    # Drawn once, nothing.
    doc = Document("1.7")
    form = doc.add(Stream({"Subtype": Name("Form")}, b"/P <</MCID 0>> BDC EMC"))
    pages_document(doc, Stream({}, b"/Fm0 Do"), {"XObject": {"Fm0": form}})
    assert not failures_of(validate(doc.to_bytes(), "ua1"), "PDFUA1-FORM-STRUCTURE-001")


BOMB_SCRIPT = textwrap.dedent(
    """
    import resource, sys, time
    sys.path.insert(0, %r)
    from pdfgen import Document, flate_bomb, pages_document
    from orlune import SafetyLimitError, is_pdf_compliant_bytes, validate_pdf_bytes
    data = pages_document(Document(), flate_bomb(1024)).to_bytes()
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    for run in (lambda: validate_pdf_bytes(data, profile="1b"), lambda: is_pdf_compliant_bytes(data, profile="2b")):
        start = time.thread_time()
        try:
            run()
            print("no error")
        except SafetyLimitError as exc:
            print("%%.3f %%s" %% (time.thread_time() - start, exc))
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)
    """
)


def test_flate_bomb_content_stream_ends_with_the_decoded_size_limit():
    here = __file__.rsplit("/", 2)[0]
    result = subprocess.run(
        [sys.executable, "-c", BOMB_SCRIPT % here], capture_output=True, text=True, timeout=120
    )
    assert result.returncode == 0, result.stderr
    lines = result.stdout.split("\n")
    # Exhaustive validation, then the lazy verdict (its preflight fails, and
    # the content limits are still checked).
    for line in lines[:2]:
        elapsed, message = line.split(" ", 1)
        assert message == "a content stream exceeds the decoded-size limit of 33554432 bytes"
        assert float(elapsed) < 1.0
    # Peak memory grew by far less than the 1 GiB the stream inflates to.
    assert int(lines[2]) < 256 * 1024  # KiB


def test_shared_content_is_decoded_and_counted_once():
    content = b"0 g 0 0 1 1 re f\n" * 600  # 10,200 bytes
    shared = pages_document(Document(), Stream({}, content, compress=True), count=1000).to_bytes()
    limits = SafetyLimits(max_total_decoded_content_size=20_000)
    start = time.thread_time()
    assert validate(shared, "1b", limits).document.page_count == 1000
    assert time.thread_time() - start < 10

    # The same bytes as two separate objects count twice.
    doc = Document()
    first = doc.add(Stream({}, content))
    second = doc.add(Stream({}, content))
    pages_document(doc, [first, second])
    with pytest.raises(SafetyLimitError, match="^content streams exceed the total decoded-size limit of 20000 bytes$"):
        validate(doc.to_bytes(), "1b", limits)


def _self_referencing(kind):
    """A page drawing an object that draws itself: a form, a tiling pattern
    or a Type 3 glyph procedure."""
    doc = Document()
    me = doc.reserve()
    if kind == "form":
        doc.set(me, Stream({"Subtype": Name("Form"), "Resources": {"XObject": {"X": me}}}, b"/X Do"))
        return pages_document(doc, Stream({}, b"/X Do"), {"XObject": {"X": me}})
    if kind == "pattern":
        paint = b"/Pattern cs /P0 scn 0 0 1 1 re f"
        doc.set(
            me,
            Stream(
                {
                    "PatternType": 1,
                    "PaintType": 1,
                    "TilingType": 1,
                    "BBox": [0, 0, 1, 1],
                    "XStep": 1,
                    "YStep": 1,
                    "Resources": {"Pattern": {"P0": me}},
                },
                paint,
            ),
        )
        return pages_document(doc, Stream({}, paint), {"Pattern": {"P0": me}})
    glyph = doc.add(Stream({}, b"0 0 0 0 1 1 d1 BT /T3 1 Tf (a) Tj ET"))
    doc.set(
        me,
        {
            "Type": Name("Font"),
            "Subtype": Name("Type3"),
            "FontBBox": [0, 0, 1, 1],
            "FontMatrix": [1, 0, 0, 1, 0, 0],
            "Encoding": {"Differences": [97, Name("a")]},
            "CharProcs": {"a": glyph},
            "Resources": {"Font": {"T3": me}},
        },
    )
    return pages_document(doc, Stream({}, b"BT /T3 1 Tf (a) Tj ET"), {"Font": {"T3": me}})


@pytest.mark.parametrize("kind", ["form", "pattern", "glyph"])
def test_self_referencing_content_is_cut_off(kind):
    data = _self_referencing(kind).to_bytes()
    assert validate(data, "1b").document.page_count == 1


def test_form_invocations_are_limited_across_pages():
    doc = Document()
    form = doc.add(Stream({"Subtype": Name("Form")}, b"0 0 1 1 re f"))
    data = pages_document(doc, Stream({}, b"/Fm0 Do"), {"XObject": {"Fm0": form}}, count=3).to_bytes()
    assert validate(data, "1b", SafetyLimits(max_form_invocations=3)).document.page_count == 3
    with pytest.raises(SafetyLimitError, match="^Form XObject invocations exceed the configured limit of 2$"):
        validate(data, "1b", SafetyLimits(max_form_invocations=2))


def _font_named(base_font_bytes):
    doc = Document("1.7")
    font = doc.add(
        {"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Raw(base_font_bytes)}
    )
    return pages_document(doc, Stream({}, b"BT /F1 12 Tf (x) Tj ET"), {"Font": {"F1": font}}), font


@pytest.mark.parametrize(
    "name, profile, fails",
    [
        (b"/Caf#E9", "2b", True),
        (b"/Caf#E9", "3u", True),
        (b"/Caf#C3#A9", "2b", False),
        (b"/Caf#E9", "1b", False),  # not a PDF/A-1 rule
    ],
)
def test_font_names_must_be_utf8_under_pdfa2_and_3(name, profile, fails):
    doc, font = _font_named(name)
    report = validate(doc.to_bytes(), profile)
    rule = "PDFA%s-UNICODE-NAME-001" % profile.upper()
    expected = [("a font /BaseFont name is not valid UTF-8", (font.num, 0))] if fails else []
    assert failures_of(report, rule) == expected


@pytest.mark.parametrize(
    "lang, profile, fails",
    [
        (b"de-1996", "1a", True),
        (b"de-1996", "2a", False),
        (b"1de", "2a", True),
        (b"1de", "1b", False),  # only the accessible profiles judge languages
        (b"en-US", "1a", False),
    ],
)
def test_marked_content_language_under_pdfa_level_a(lang, profile, fails):
    doc = pages_document(Document(), Stream({}, b"/P <</MCID 0 /Lang (%s)>> BDC EMC" % lang))
    report = validate(doc.to_bytes(), profile)
    rule = "PDFA%s-LANG-001" % profile.upper()
    messages = [m for m, _ in failures_of(report, rule)]
    assert messages == (
        ["page 1 marked-content property list /Lang is not an RFC 1766 language identifier"] if fails else []
    )


def test_each_direct_resource_of_a_stream_is_judged():
    # Two graphics-state dictionaries written in the resources themselves:
    # the second one's fill alpha is judged too.
    resources = {"ExtGState": {"GS0": {"CA": 1}, "GS1": {"ca": 0.5}}}
    doc = pages_document(Document(), Stream({}, b"/GS0 gs /GS1 gs 0 0 1 1 re f"), resources)
    report = validate(doc.to_bytes(), "1b")
    assert failures_of(report, "PDFA1B-EXTGSTATE-FILL-ALPHA-001") == [
        ("used ExtGState dictionary has fill alpha 0.5 instead of 1", None)
    ]


def test_content_syntax_findings_reach_their_rules():
    content = (
        b"BT /F1 12 Tf 2147483648 Tc (x) Tj ET\n"
        b"BI /W 1 /H 1 /CS /G /BPC 8 /F /LZW ID x EI\n"
        b"<0A1> Tj\n"
    )
    doc = pages_document(Document(), Stream({}, content), {"Font": {"F1": helvetica()}})
    report = validate(doc.to_bytes(), "2b")
    assert failures_of(report, "PDFA2B-INTEGER-RANGE-001")[0][0] == (
        "page 1/Tc contains integer value 2147483648 outside the PDF/A range"
    )
    assert failures_of(report, "PDFA2B-INLINE-IMAGE-FILTER-001") == [
        ("page 1/inline image declares a filter that PDF/A-2 and PDF/A-3 do not permit", None)
    ]
    assert failures_of(report, "PDFA2B-HEX-STRING-LENGTH-001")


def test_lazy_preflight_failure_still_checks_content_limits():
    # The minimal document fails the preflight (no metadata); its content
    # stream is over the per-stream limit.
    doc = pages_document(Document(), Stream({}, b"0 0 1 1 re f\n" * 100))
    data = doc.to_bytes()
    assert is_pdf_compliant_bytes(data, profile="1b") is False
    with pytest.raises(SafetyLimitError, match="decoded-size limit of 100 bytes"):
        is_pdf_compliant_bytes(data, profile="1b", limits=SafetyLimits(max_decoded_stream_size=100))


# A form run again in the state of an earlier run that recorded nothing is
# skipped; these runs differ in what the state makes them record, so each
# must run: inside and outside an artifact, a form closing the sequences its
# caller opened, a form whose findings count on every run.
@pytest.mark.parametrize(
    "form, content, message, checks",
    [
        (b"0 0 1 1 re f", b"/Artifact BMC /F Do EMC /F Do /Artifact BMC /F Do EMC",
         "page 1/XObject /F contains path painting that is neither /Artifact nor tagged real content", 1),
        (b"EMC", b"/Artifact BMC /Artifact BMC /F Do /F Do 0 0 1 1 re f",
         "page 1 contains path painting that is neither /Artifact nor tagged real content", 1),
        (b"0 0 1 1 re f", b"/F Do /F Do /F Do",
         "page 1/XObject /F contains path painting that is neither /Artifact nor tagged real content", 3),
    ],
)
def test_forms_run_again_where_their_state_makes_them_record(form, content, message, checks):
    doc = Document("1.7")
    ref = doc.add(Stream({"Type": Name("XObject"), "Subtype": Name("Form"), "BBox": [0, 0, 1, 1]}, form))
    pages_document(doc, Stream({}, content), {"XObject": {"F": ref}})
    report = validate(doc.to_bytes(), "ua1")
    assert [m for m, _ in failures_of(report, "PDFUA1-CONTENT-TAGGING-001")] == [message]
    others = validate(pages_document(Document("1.7"), Stream({}, b"")).to_bytes(), "ua1").checks.failed
    assert report.checks.failed - others == checks
