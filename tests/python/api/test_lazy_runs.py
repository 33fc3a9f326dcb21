"""Lazy runs read objects on demand: a document that fails a document-level
rule is judged from a few objects, and damage met on the way sends the run
back to a whole load, so the verdict is the one exhaustive validation
gives."""

import re
import time

import pytest

import orlune
from pdfgen import Name, Ref, Stream
from producer_pdf import producer_document


def damaged(data: bytes, number: int) -> bytes:
    """The table places object ``number`` one byte past its header: a
    strict reader refuses the file, a lenient one rebuilds the table and
    finds the object. (An object the reader cannot find or read at all ends
    the run with a parse error instead: test_unreadable_objects.)"""
    marker = b"\n%d 0 obj" % number
    assert data.count(marker) == 1
    entry = b"%010d 00000 n" % (data.index(marker) + 1)
    assert data.count(entry) == 1
    return data.replace(entry, b"%010d 00000 n" % (data.index(marker) + 2))


def bad_header(data: bytes) -> bytes:
    return b"%PDX-" + data[5:]


def object_number(doc, predicate) -> int:
    return next(num for (num, _), value in sorted(doc.objects.items()) if predicate(value))


def is_image(value) -> bool:
    return isinstance(value, Stream) and value.dict.get("Subtype") == "Image"


def is_metadata(value) -> bool:
    return isinstance(value, Stream) and value.dict.get("Type") == "Metadata"


def is_content(value) -> bool:
    return isinstance(value, Stream) and not value.dict.get("Type") and b" Do" in value.data


def outcome(call):
    try:
        return call()
    except orlune.ValidationError as error:
        return type(error).__name__


@pytest.mark.parametrize("target", [None, is_image, is_content, is_metadata])
@pytest.mark.parametrize("header", [True, False], ids=["header", "bad-header"])
def test_lazy_verdict_over_damaged_objects_is_the_exhaustive_one(target, header):
    doc = producer_document(2)
    data = doc.to_bytes()
    if target is not None:
        data = damaged(data, object_number(doc, target))
    if not header:
        data = bad_header(data)
    exhaustive = outcome(lambda: orlune.validate_pdf_bytes(data, profile="2b").is_compliant)
    lazy = outcome(lambda: orlune.is_pdf_compliant_bytes(data, profile="2b"))
    assert lazy == exhaustive
    if target is None and header:
        assert lazy is True


def many_objects_document(objects: int, *, conformance: bool = True) -> bytes:
    """A clean PDF/A-2b document that also holds ``objects`` small
    dictionaries reachable from the catalog, which a whole load converts and
    the syntax checks read."""
    doc = producer_document(2)
    catalog = doc.get(doc.root)
    refs = [doc.add({"Type": Name("Sample"), "Index": i, "Values": [i, i + 1, i + 2]}) for i in range(objects)]
    catalog["PieceInfo"] = {"Samples": {"Private": refs}}
    data = doc.to_bytes()
    if not conformance:
        data = data.replace(b"<pdfaid:conformance>B</pdfaid:conformance>", b"")
    return data


def thread_seconds(call) -> float:
    start = time.thread_time()
    call()
    return time.thread_time() - start


@pytest.mark.parametrize("damage", ["header", "xmp"])
def test_a_document_failing_a_document_level_rule_is_judged_from_a_few_objects(damage):
    data = many_objects_document(60000, conformance=damage != "xmp")
    if damage == "header":
        data = bad_header(data)
    report = orlune.validate_pdf_bytes(data, profile="2b")
    assert not report.is_compliant
    assert report.document.object_count > 60000
    expected = {"header": "PDFA2B-HEADER-001", "xmp": "PDFA2B-ID-CONFORMANCE-001"}[damage]
    assert expected in {f.rule_id for f in report.failures}

    exhaustive = min(thread_seconds(lambda: orlune.validate_pdf_bytes(data, profile="2b")) for _ in range(2))
    lazy = min(thread_seconds(lambda: orlune.is_pdf_compliant_bytes(data, profile="2b")) for _ in range(3))
    assert orlune.is_pdf_compliant_bytes(data, profile="2b") is False
    # Reading every object is most of an exhaustive run's cost here; the lazy
    # run reads the header, the catalog, the metadata and the page tree.
    assert lazy < 0.3 * exhaustive, (lazy, exhaustive)


def test_a_decoding_limit_still_ends_a_run_that_failed_early():
    """The answer is known from the header, but content past the decoding
    limit ends the run with its error, as it ends an exhaustive one."""
    doc = producer_document(2)
    content = object_number(doc, is_content)
    doc.set(Ref(content), Stream({}, b"0 0 m\n" * 200000, compress=True))
    data = bad_header(doc.to_bytes())
    limits = orlune.SafetyLimits(max_decoded_stream_size=100000)
    with pytest.raises(orlune.SafetyLimitError):
        orlune.validate_pdf_bytes(data, profile="2b", limits=limits)
    with pytest.raises(orlune.SafetyLimitError):
        orlune.is_pdf_compliant_bytes(data, profile="2b", limits=limits)


def test_a_table_that_a_rebuild_would_change_is_read_whole():
    """The table points at the first of two copies of the metadata stream,
    and a misplaced object makes the reader rebuild the table from a scan
    of the file, which keeps the last copy. Whatever the lazy run read
    first, its verdict is the exhaustive one."""
    doc = producer_document(2)
    metadata = object_number(doc, is_metadata)
    data = doc.to_bytes() + b"\n%d 0 obj\n<< /Type /Metadata >>\nendobj\n" % metadata
    data = damaged(data, object_number(doc, is_image))
    for profile in ("2b", None):
        exhaustive = outcome(lambda: orlune.validate_pdf_bytes(data, profile=profile).is_compliant)
        lazy = outcome(lambda: orlune.is_pdf_compliant_bytes(data, profile=profile))
        assert lazy == exhaustive, profile
