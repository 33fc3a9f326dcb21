"""Rendered text and its Unicode mapping through the public functions: fonts
with and without ToUnicode CMaps under the accessible profiles, reserved
values, Private Use Area text and the mapping limit."""

from __future__ import annotations

import pytest

from orlune import SafetyLimitError, SafetyLimits, validate_pdf_bytes

from timebox import bounded
from pdfgen import Document, Name, Stream, pages_document

MAPPING_RULE = {
    "1a": "PDFA1A-UNICODE-MAPPING-001",
    "2a": "PDFA2A-UNICODE-MAPPING-001",
    "2u": "PDFA2U-UNICODE-MAPPING-001",
    "3a": "PDFA3A-UNICODE-MAPPING-001",
    "3u": "PDFA3U-UNICODE-MAPPING-001",
    "ua1": "PDFUA1-FONT-UNICODE-MAPPING-001",
}


def to_unicode(entries: bytes) -> bytes:
    return (
        b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        b"/CMapName /Adobe-Identity-UCS def\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
        + entries
        + b"\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"
    )


ABC = to_unicode(b"1 beginbfrange\n<61> <63> <0061>\nendbfrange")


def text_document(cmap: bytes | None, content: bytes = b"BT /F1 12 Tf (abc) Tj ET"):
    """A page showing text with a TrueType font that has no standard encoding,
    so its text needs a ToUnicode CMap; ``cmap`` is that CMap's program."""
    doc = Document("1.7")
    font = {
        "Type": Name("Font"),
        "Subtype": Name("TrueType"),
        "BaseFont": Name("ABCDEF+Sans"),
        "FirstChar": 97,
        "LastChar": 99,
        "Widths": [500, 500, 500],
    }
    if cmap is not None:
        font["ToUnicode"] = doc.add(Stream({}, cmap, compress=True))
    ref = doc.add(font)
    pages_document(doc, Stream({}, content), {"Font": {"F1": ref}})
    return doc.to_bytes(), ref.num


def rule_failures(data, profile, rule_id, limits=None):
    report = bounded(lambda: validate_pdf_bytes(data, profile=profile, limits=limits))
    return [
        (f.message, None if f.object_id is None else f.object_id.object_number)
        for f in report.failures
        if f.rule_id == rule_id
    ]


@pytest.mark.parametrize("profile", sorted(MAPPING_RULE))
def test_rendered_text_needs_a_tounicode_cmap(profile):
    data, font = text_document(None)
    failures = rule_failures(data, profile, MAPPING_RULE[profile])
    assert len(failures) == 1
    assert failures[0][1] == font
    assert "does not define a ToUnicode CMap for rendered text" in failures[0][0]

    data, _ = text_document(ABC)
    assert rule_failures(data, profile, MAPPING_RULE[profile]) == []


@pytest.mark.parametrize("profile", ["1b", "2b", "3b"])
def test_level_b_does_not_ask_for_unicode(profile):
    data, _ = text_document(None)
    report = bounded(lambda: validate_pdf_bytes(data, profile=profile))
    assert not [f for f in report.failures if "UNICODE" in f.rule_id]


def test_codes_missing_from_the_cmap():
    data, font = text_document(to_unicode(b"1 beginbfchar\n<61> <0061>\nendbfchar"))
    failures = rule_failures(data, "2u", "PDFA2U-UNICODE-MAPPING-001")
    assert len(failures) == 1 and failures[0][1] == font
    assert "missing from or invalid in its ToUnicode CMap" in failures[0][0]


def test_reserved_values():
    data, font = text_document(to_unicode(b"1 beginbfrange\n<61> <63> <FEFD>\nendbfrange"))
    assert [f[1] for f in rule_failures(data, "2u", "PDFA2U-UNICODE-VALUE-001")] == [font]
    assert [f[1] for f in rule_failures(data, "ua1", "PDFUA1-FONT-UNICODE-VALUE-001")] == [font]
    assert rule_failures(data, "1a", "PDFA1B-UNICODE-VALUE-001") == []


def test_private_use_text_needs_actual_text():
    pua = to_unicode(b"1 beginbfrange\n<61> <63> <E000>\nendbfrange")
    data, font = text_document(pua)
    assert [f[1] for f in rule_failures(data, "2a", "PDFA2A-UNICODE-PUA-ACTUALTEXT-001")] == [font]
    assert rule_failures(data, "2u", "PDFA2U-UNICODE-PUA-ACTUALTEXT-001") == []
    covered, _ = text_document(pua, b"/Span << /ActualText (abc) >> BDC BT /F1 12 Tf (abc) Tj ET EMC")
    assert rule_failures(covered, "2a", "PDFA2A-UNICODE-PUA-ACTUALTEXT-001") == []


def test_mapping_limit_stops_validation():
    data, _ = text_document(to_unicode(b"1 beginbfrange\n<00> <FF> <0041>\nendbfrange"))
    limits = SafetyLimits()
    limits.max_unicode_cmap_mappings = 100
    with pytest.raises(SafetyLimitError):
        bounded(lambda: validate_pdf_bytes(data, profile="2u", limits=limits))
    assert rule_failures(data, "2u", "PDFA2U-UNICODE-MAPPING-001") == []
