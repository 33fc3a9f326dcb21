"""Embedded and associated files through the public functions: the PDF/A-3
associated-file rules, and embedded files judged as PDF/A documents under
PDF/A-2 with bounded nesting."""

from __future__ import annotations

import time

import pytest

from orlune import SafetyLimits, is_pdf_compliant_bytes, validate_pdf_bytes

from timebox import bounded
from pdfgen import Name, Ref, Stream, String, metadata_stream, minimal_document, pdfa_xmp

INVOICE = b'<?xml version="1.0" encoding="UTF-8"?>\n<Invoice><ID>4711</ID><Total>12.50</Total></Invoice>\n'


def pdfa_document(part, conformance="B", attachments=(), *, subtype="text/xml", relationship="Alternative",
                  associate=True):
    """A one-page document declaring PDF/A ``part``/``conformance``, with each
    attachment (bytes) embedded through the EmbeddedFiles name tree and, when
    ``associate`` holds, listed by reference in the catalog's /AF."""
    doc = minimal_document("1.7")
    catalog = doc.get(doc.root)
    catalog["Metadata"] = doc.add(metadata_stream(pdfa_xmp(part, conformance)))
    names, specs = [], []
    for k, data in enumerate(attachments):
        stream = {"Type": Name("EmbeddedFile")}
        if subtype is not None:
            stream["Subtype"] = Name(subtype)
        file_name = String(b"attachment%d" % k)
        spec = {"Type": Name("Filespec"), "F": file_name, "UF": file_name,
                "EF": {"F": doc.add(Stream(stream, data, compress=True))}}
        if relationship is not None:
            spec["AFRelationship"] = Name(relationship)
        ref = doc.add(spec)
        specs.append(ref)
        names += [file_name, ref]
    if names:
        catalog["Names"] = {"EmbeddedFiles": {"Names": names}}
    if specs and associate:
        catalog["AF"] = specs
    return doc.to_bytes()


def rule_ids(data, profile):
    report = bounded(lambda: validate_pdf_bytes(data, profile=profile))
    return sorted({f.rule_id for f in report.failures})


def test_pdfa3_invoice_with_association_passes():
    data = pdfa_document(3, attachments=[INVOICE])
    assert rule_ids(data, "3b") == []
    assert is_pdf_compliant_bytes(data, profile="3b") is True


@pytest.mark.parametrize(
    "options, expected",
    [
        ({"subtype": None}, ["PDFA3B-EMBEDDED-FILE-MIME-001"]),
        ({"subtype": "xml"}, ["PDFA3B-EMBEDDED-FILE-MIME-001"]),
        ({"relationship": None}, ["PDFA3B-FILE-SPEC-AF-RELATIONSHIP-001"]),
        ({"associate": False}, ["PDFA3B-FILE-SPEC-ASSOCIATION-001"]),
    ],
)
def test_pdfa3_invoice_defects(options, expected):
    data = pdfa_document(3, attachments=[INVOICE], **options)
    assert rule_ids(data, "3b") == expected
    assert is_pdf_compliant_bytes(data, profile="3b") is False


def test_pdfa1_forbids_embedded_files():
    data = pdfa_document(1, attachments=[INVOICE])
    assert rule_ids(data, "1b") == ["PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", "PDFA1B-NAMES-EMBEDDED-FILES-001"]


@pytest.mark.parametrize(
    "attachment, compliant",
    [
        (INVOICE, False),
        (pdfa_document(1, "B"), True),
        (pdfa_document(2, "U"), True),
        (pdfa_document(2, "B"), True),
        (pdfa_document(3, "B"), False),
    ],
    ids=["xml", "pdfa-1b", "pdfa-2u", "pdfa-2b", "pdfa-3b"],
)
def test_pdfa2_embedded_files_must_be_pdfa(attachment, compliant):
    data = pdfa_document(2, attachments=[attachment])
    assert rule_ids(data, "2b") == ([] if compliant else ["PDFA2B-EMBEDDED-FILE-PDFA-001"])
    assert bounded(lambda: is_pdf_compliant_bytes(data, profile="2b")) is compliant


def test_a_portfolio_of_many_valid_attachments_passes():
    # The document's own files have a budget of their own, apart from the
    # files embedded inside them.
    data = pdfa_document(2, attachments=[pdfa_document(2)] * 65)
    assert rule_ids(data, "2b") == []
    assert bounded(lambda: is_pdf_compliant_bytes(data, profile="2b")) is True


def test_attachments_beyond_the_decoded_content_budget_count_as_not_compliant():
    attachment = pdfa_document(2)
    data = pdfa_document(2, attachments=[attachment] * 3)
    limits = SafetyLimits(max_total_decoded_content_size=len(attachment) * 5 // 2)
    report = bounded(lambda: validate_pdf_bytes(data, profile="2b", limits=limits))
    failures = [(f.rule_id, f.message) for f in report.failures]
    assert failures == [("PDFA2B-EMBEDDED-FILE-PDFA-001",
                         "embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document")]


def test_document_embedding_itself_ends_promptly():
    # The document embeds a copy of itself, over and over: past the nesting
    # bound the innermost copy counts as not compliant, whatever the depth.
    data = pdfa_document(2)
    for _ in range(40):
        data = pdfa_document(2, attachments=[data])
    start = time.monotonic()
    assert bounded(lambda: is_pdf_compliant_bytes(data, profile="2b"), timeout=20) is False
    assert rule_ids(data, "2b") == ["PDFA2B-EMBEDDED-FILE-PDFA-001"]
    assert time.monotonic() - start < 10


def test_many_attachments_per_level_end_promptly():
    # Six attachments on each of four levels would be 1554 nested
    # validations; one call makes a bounded number of them.
    data = pdfa_document(2)
    for _ in range(4):
        data = pdfa_document(2, attachments=[data] * 6)
    start = time.monotonic()
    assert bounded(lambda: is_pdf_compliant_bytes(data, profile="2b"), timeout=20) is False
    assert time.monotonic() - start < 10
