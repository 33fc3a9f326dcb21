"""Whole-document behaviour through the public functions, on generated fixtures."""

from __future__ import annotations

import functools
import hashlib
import json
import os
import subprocess
import sys
import textwrap
import threading
import time

import pytest

from orlune import (
    ParseError,
    SafetyLimitError,
    SafetyLimits,
    ValidationError,
    is_pdf_compliant_bytes,
    validate_pdf,
    validate_pdf_bytes,
)

from timebox import bounded
from pdfgen import (
    Document,
    Name,
    Raw,
    Ref,
    Stream,
    metadata_stream,
    minimal_document,
    minimal_pdf,
    page_tree_document,
)

DISPLAY_NAMES = {
    "1b": "PDF/A-1b",
    "1a": "PDF/A-1a",
    "2b": "PDF/A-2b",
    "2a": "PDF/A-2a",
    "2u": "PDF/A-2u",
    "3b": "PDF/A-3b",
    "3a": "PDF/A-3a",
    "3u": "PDF/A-3u",
    "ua1": "PDF/UA-1",
}

DEPTH_256 = "reference chain exceeds the configured depth of 256"
PAGE_TREE_TYPE = (
    "required object has an unexpected type: "
    "page tree node has a missing or unrecognized /Type"
)
METADATA_STRUCTURE = (
    "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML"
)


def validate(data, profile="1b", limits=None):
    return bounded(lambda: validate_pdf_bytes(data, profile=profile, limits=limits))


def outcome(data, profile="1b", limits=None):
    """A comparable summary of one validation: its JSON or its error."""
    try:
        return validate_pdf_bytes(data, profile=profile, limits=limits).to_json()
    except ValidationError as exc:
        return "%s: %s" % (type(exc).__name__, exc)


def failure_tuples(report):
    out = []
    for f in report.failures:
        oid = f.object_id
        out.append(
            (
                f.rule_id,
                f.message,
                None if oid is None else (oid.object_number, oid.generation),
                f.category.value,
            )
        )
    return out


def expected_text(profile, report, failures):
    """The text rendering built independently from the report's parts."""
    counts = report.rules
    doc = report.document
    lines = [
        "PDF/UA validation" if profile == "ua1" else "PDF/A validation",
        "Profile: %s" % DISPLAY_NAMES[profile],
        "Result: %s" % ("failed" if failures else "no failures in implemented checks"),
        "Rules: %d passed, %d failed, %d total" % (counts.passed, counts.failed, counts.total),
        "Checks: %d failed" % report.checks.failed,
        "Document: PDF %s, %d page(s), %d object(s)"
        % (doc.version, doc.page_count, doc.object_count),
    ]
    for rule, message, oid, category in failures:
        line = "[%s] %s: %s" % (rule, category.capitalize(), message)
        if oid is not None:
            line += " (object %d %d)" % oid
        lines.append(line)
    return "".join(line + "\n" for line in lines)


def expected_json(profile, report, failures):
    obj = {
        "profile": profile,
        "compliant": not failures,
        "rules": {
            "total": report.rules.total,
            "passed": report.rules.passed,
            "failed": report.rules.failed,
        },
        "checks": {"failed": report.checks.failed},
        "failures": [
            {
                "rule": rule,
                "message": message,
                "object_id": None
                if oid is None
                else {"object_number": oid[0], "generation": oid[1]},
                "category": category,
            }
            for rule, message, oid, category in failures
        ],
    }
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False)


# ---------------------------------------------------------------------------
# Fixtures


def _mutated(fn):
    """The minimal document after ``fn`` changed it."""
    doc = minimal_document()
    fn(doc)
    return doc.to_bytes()


def unopenable_encrypted_pdf(permissions=-4):
    """Object 5 is a standard security handler whose /U matches no password."""
    doc = minimal_document()
    doc.add_unopenable_encryption(permissions)
    return doc.to_bytes()


def rc4_encrypted_pdf(permissions=-4):
    """RC4 40-bit, empty user password; Info is object 5, Encrypt object 6."""
    doc = minimal_document(content=b"0 0 10 10 re f\n", compress=True)
    doc.info = doc.add({"Title": b"Encrypted title"})
    doc.encrypt_rc4(permissions=permissions)
    return doc.to_bytes()


def _with_metadata(value):
    """The minimal document with ``value`` as object 5, the catalog's /Metadata."""
    doc = minimal_document()
    doc.get(Ref(1))["Metadata"] = doc.add(value)
    return doc.to_bytes()


XMP = (
    b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>'
    b'<x:xmpmeta xmlns:x="adobe:ns:meta/"/><?xpacket end="w"?>'
)


# ---------------------------------------------------------------------------
# Reports of whole documents
#
# Exact failure lists are checked over the document-level rules (catalog,
# catalog metadata entry, encryption), which depend only on the loaded
# document; the renderings are checked against every failure the report holds.

DOCUMENT_RULES = (
    "ENCRYPTION-001",
    "CATALOG-001",
    "METADATA-STRUCTURE-001",
    "METADATA-FILTER-001",
    "ENCRYPTION-P-001",
)
PDFA_TOTALS = {"1b": 134, "1a": 141, "2b": 153, "2a": 162, "2u": 155, "3b": 155, "3a": 164, "3u": 157}


def base_prefix(profile):
    """The prefix of rules written once for every PDF/A profile."""
    return "PDFA1B" if profile in ("1b", "1a") else "PDFA" + profile.upper()


def document_rule_failures(report):
    return [f for f in failure_tuples(report) if f[0].split("-", 1)[1] in DOCUMENT_RULES]


def check_report(profile, report):
    """Counts, id prefixes, order and both renderings, against the failures."""
    total = 104 if profile == "ua1" else PDFA_TOTALS[profile]
    failures = failure_tuples(report)
    ids = [f[0] for f in failures]
    assert ids == sorted(ids, key=str.encode)
    distinct = len(set(ids))
    assert (report.rules.total, report.rules.passed, report.rules.failed) == (
        total,
        total - distinct,
        distinct,
    )
    assert report.checks.failed >= len(failures)
    assert report.is_compliant is (not failures)
    if profile == "ua1":
        prefixes = ("PDFUA1-",)
    elif profile == "1a":
        prefixes = ("PDFA1A-", "PDFA1B-")
    else:
        prefixes = (base_prefix(profile) + "-",)
    assert all(i.startswith(prefixes) for i in ids), ids
    assert str(report) == expected_text(profile, report, failures)
    assert report.to_json() == expected_json(profile, report, failures)
    return failures


@pytest.mark.parametrize("profile", list(PDFA_TOTALS))
def test_minimal_document_under_pdfa_profiles(profile):
    report = validate(minimal_pdf(), profile)
    assert report.document.version == "1.4"
    assert report.document.page_count == 1
    assert report.document.object_count == 4
    assert report.document.encrypted is False
    structure = base_prefix(profile) + "-METADATA-STRUCTURE-001"
    assert document_rule_failures(report) == [(structure, METADATA_STRUCTURE, None, "metadata")]
    check_report(profile, report)
    lines = str(report).splitlines()
    assert lines[:3] == ["PDF/A validation", "Profile: PDF/A-" + profile, "Result: failed"]
    assert lines[5] == "Document: PDF 1.4, 1 page(s), 4 object(s)"
    assert "[%s] Metadata: %s" % (structure, METADATA_STRUCTURE) in lines[6:]


def test_minimal_document_under_pdfua1():
    report = validate(minimal_pdf("1.7"), "ua1")
    assert report.document.version == "1.7"
    assert report.document.page_count == 1
    assert document_rule_failures(report) == [
        (
            "PDFUA1-METADATA-STRUCTURE-001",
            "the document catalog Metadata entry must resolve to a stream "
            "with /Type /Metadata and /Subtype /XML",
            None,
            "metadata",
        )
    ]
    check_report("ua1", report)
    assert str(report).startswith("PDF/UA validation\nProfile: PDF/UA-1\nResult: failed\n")
    assert json.loads(report.to_json())["profile"] == "ua1"


def test_report_for_unopenable_encrypted_document_renders_exactly():
    report = validate(unopenable_encrypted_pdf(), "2b")
    assert str(report) == (
        "PDF/A validation\n"
        "Profile: PDF/A-2b\n"
        "Result: failed\n"
        "Rules: 152 passed, 1 failed, 153 total\n"
        "Checks: 1 failed\n"
        "Document: PDF 1.4, 0 page(s), 5 object(s)\n"
        "[PDFA2B-ENCRYPTION-001] Conformance: PDF/A-1b does not permit encryption\n"
    )
    assert report.to_json() == (
        '{"profile":"2b","compliant":false,'
        '"rules":{"total":153,"passed":152,"failed":1},'
        '"checks":{"failed":1},'
        '"failures":[{"rule":"PDFA2B-ENCRYPTION-001",'
        '"message":"PDF/A-1b does not permit encryption",'
        '"object_id":null,"category":"conformance"}]}'
    )


def test_path_validation_report_names_the_file(tmp_path):
    path = tmp_path / "encrypted.pdf"
    path.write_bytes(unopenable_encrypted_pdf())
    report = bounded(lambda: validate_pdf(str(path), profile="2b"))
    data = json.loads(report.to_json())
    assert list(data)[:2] == ["file", "profile"]
    assert data["file"] == str(path)
    assert report.to_json() == '{"file":%s,%s' % (
        json.dumps(str(path)),
        validate(unopenable_encrypted_pdf(), "2b").to_json()[1:],
    )


# ---------------------------------------------------------------------------
# Catalog metadata entry

FILTER_MESSAGE = "the catalog metadata stream dictionary contains a Filter key"


@pytest.mark.parametrize(
    "data,expected",
    [
        pytest.param(
            _mutated(lambda d: d.get(Ref(1)).update(Metadata=Ref(99))),
            [("PDFA1B-METADATA-STRUCTURE-001", METADATA_STRUCTURE, (99, 0), "metadata")],
            id="reference-to-missing-object",
        ),
        pytest.param(
            _with_metadata({"Type": Name("Metadata"), "Subtype": Name("XML")}),
            [("PDFA1B-METADATA-STRUCTURE-001", METADATA_STRUCTURE, (5, 0), "metadata")],
            id="dictionary-not-stream",
        ),
        pytest.param(_with_metadata(metadata_stream(XMP)), [], id="plain-stream"),
        pytest.param(
            _with_metadata(metadata_stream(XMP, compress=True)),
            [("PDFA1B-METADATA-FILTER-001", FILTER_MESSAGE, (5, 0), "metadata")],
            id="filtered-stream",
        ),
        pytest.param(
            _with_metadata(Stream({"Type": Name("Metadata"), "Subtype": Name("Foo")}, XMP)),
            [("PDFA1B-METADATA-STRUCTURE-001", METADATA_STRUCTURE, (5, 0), "metadata")],
            id="wrong-subtype",
        ),
        pytest.param(
            _with_metadata(Stream({"Subtype": Name("XML"), "Filter": None}, XMP)),
            [("PDFA1B-METADATA-STRUCTURE-001", METADATA_STRUCTURE, (5, 0), "metadata")],
            id="no-type-null-filter",
        ),
    ],
)
def test_catalog_metadata_entry_is_judged_not_fatal(data, expected):
    report = validate(data, "1b")
    assert report.document.page_count == 1
    assert document_rule_failures(report) == expected
    check_report("1b", report)


def test_xmp_stream_beyond_decoded_size_limit_ends_the_run():
    data = _with_metadata(metadata_stream(XMP + b" " * 20000, compress=True))
    limits = SafetyLimits(max_decoded_stream_size=1000)
    with pytest.raises(SafetyLimitError) as info:
        validate_pdf_bytes(data, profile="1b", limits=limits)
    assert str(info.value).startswith("XMP metadata stream exceeds the decoded-size limit: ")
    # within the limit the same file validates
    assert validate(data, "1b", SafetyLimits(max_decoded_stream_size=30000)).document.page_count == 1


# ---------------------------------------------------------------------------
# Encryption


@pytest.mark.parametrize("profile", ["1b", "1a", "2b", "3a"])
def test_encrypted_document_that_cannot_be_opened_reports_only_encryption(profile):
    data = unopenable_encrypted_pdf()
    report = validate(data, profile)
    assert report.document.encrypted is True
    assert report.document.page_count == 0
    assert report.document.version == "1.4"
    assert failure_tuples(report) == [
        (base_prefix(profile) + "-ENCRYPTION-001", "PDF/A-1b does not permit encryption", None, "conformance")
    ]
    assert report.checks.failed == 1
    check_report(profile, report)
    assert bounded(lambda: is_pdf_compliant_bytes(data, profile=profile)) is False


def test_rc4_encrypted_document_opens_with_empty_user_password():
    report = validate(rc4_encrypted_pdf(), "1b")
    assert report.document.encrypted is True
    assert report.document.page_count == 1
    assert report.document.object_count == 6
    assert document_rule_failures(report) == [
        ("PDFA1B-ENCRYPTION-001", "PDF/A-1b does not permit encryption", None, "conformance"),
        ("PDFA1B-METADATA-STRUCTURE-001", METADATA_STRUCTURE, None, "metadata"),
    ]
    check_report("1b", report)


@pytest.mark.parametrize("make", [unopenable_encrypted_pdf, rc4_encrypted_pdf], ids=["unopenable", "rc4"])
@pytest.mark.parametrize(
    "permissions,fails", [(-4, False), (-4 & ~512, True)], ids=["p-accessible", "p-no-bit-10"]
)
def test_pdfua1_requires_accessibility_permission_bit(make, permissions, fails):
    data = make(permissions)
    encrypt_id = (6, 0) if make is rc4_encrypted_pdf else (5, 0)
    report = validate(data, "ua1")
    assert report.document.encrypted is True
    by_id = {f[0]: f for f in failure_tuples(report)}
    if fails:
        assert by_id["PDFUA1-ENCRYPTION-P-001"][1:] == (
            "an encrypted document must contain an encryption-dictionary "
            "/P entry with bit 10 set",
            encrypt_id,
            "conformance",
        )
    else:
        assert "PDFUA1-ENCRYPTION-P-001" not in by_id
    check_report("ua1", report)


# ---------------------------------------------------------------------------
# Page tree shapes and hostile structure


def _doc_with_kids(kids):
    doc = minimal_document()
    doc.get(Ref(2))["Kids"] = kids
    return doc


def _nested_pages(levels):
    """A page tree ``levels`` Pages nodes deep with one page at the bottom."""
    doc = Document()
    catalog = doc.reserve()
    nodes = [doc.reserve() for _ in range(levels)]
    page = doc.add({"Type": Name("Page"), "MediaBox": [0, 0, 10, 10], "Parent": nodes[-1]})
    for i, node in enumerate(nodes):
        kid = nodes[i + 1] if i + 1 < levels else page
        d = {"Type": Name("Pages"), "Kids": [kid], "Count": 1}
        if i:
            d["Parent"] = nodes[i - 1]
        doc.set(node, d)
    doc.set(catalog, {"Type": Name("Catalog"), "Pages": nodes[0]})
    doc.root = catalog
    return doc.to_bytes()


def _reference_chain(length):
    """Catalog /Pages reaches the page tree root through ``length`` references:
    each object of the chain holds nothing but a reference to the next."""
    doc = minimal_document()
    chain = [doc.reserve() for _ in range(length - 1)]
    targets = chain[1:] + [Ref(2)]
    for ref, target in zip(chain, targets):
        doc.set(ref, target)
    doc.get(Ref(1))["Pages"] = chain[0] if chain else Ref(2)
    return doc.to_bytes()


@pytest.mark.parametrize(
    "data,pages",
    [
        pytest.param(_doc_with_kids([Ref(3), Ref(3)]).to_bytes(), 2, id="page-listed-twice"),
        pytest.param(
            _doc_with_kids(
                [Ref(3), {"Type": Name("Page"), "MediaBox": [0, 0, 10, 10], "Parent": Ref(2)}]
            ).to_bytes(),
            2,
            id="direct-page-in-kids",
        ),
        pytest.param(_doc_with_kids([7, Ref(3), None, Ref(42)]).to_bytes(), 1, id="non-node-kids-skipped"),
        pytest.param(_mutated(lambda d: d.get(Ref(2)).pop("Kids")), 0, id="pages-without-kids"),
        pytest.param(_mutated(lambda d: d.get(Ref(2)).update(Kids=Ref(3))), 0, id="kids-not-array"),
        pytest.param(_mutated(lambda d: d.get(Ref(1)).pop("Pages")), 0, id="catalog-without-pages"),
    ],
)
def test_page_tree_shapes_give_page_count(data, pages):
    assert validate(data).document.page_count == pages


def _with_root(root):
    doc = minimal_document()
    doc.root = None
    if root is not None:
        doc.trailer_extra["Root"] = root
    return doc.to_bytes()


CATALOG_MESSAGE = "document trailer does not resolve to a Catalog dictionary"


@pytest.mark.parametrize(
    "data,catalog_id",
    [
        pytest.param(_mutated(lambda d: d.get(Ref(1)).update(Type=Name("Pages"))), (1, 0), id="type-pages"),
        pytest.param(_mutated(lambda d: d.get(Ref(1)).pop("Type")), (1, 0), id="no-type"),
        pytest.param(_with_root(Ref(3)), (3, 0), id="root-is-a-page"),
        pytest.param(_with_root(Ref(4)), (4, 0), id="root-is-a-stream"),
        pytest.param(_with_root(Ref(77)), (77, 0), id="root-is-missing"),
        pytest.param(
            _with_root({"Type": Name("Catalog"), "Pages": Ref(2)}), None, id="root-is-direct"
        ),
        pytest.param(_with_root(None), None, id="no-root"),
    ],
)
def test_unresolved_catalog_is_a_rule_failure(data, catalog_id):
    report = validate(data)
    assert report.document.page_count == 0
    assert document_rule_failures(report) == [
        ("PDFA1B-CATALOG-001", CATALOG_MESSAGE, catalog_id, "conformance"),
        ("PDFA1B-METADATA-STRUCTURE-001", METADATA_STRUCTURE, None, "metadata"),
    ]
    check_report("1b", report)


def _ancestor_cycle():
    doc = minimal_document()
    inner = doc.add({"Type": Name("Pages"), "Kids": [Ref(2)], "Parent": Ref(2), "Count": 1})
    doc.get(Ref(2))["Kids"] = [Ref(3), inner]
    return doc.to_bytes()


def _many_nodes(count):
    return _doc_with_kids([Ref(3)] * count).to_bytes()


@pytest.mark.parametrize(
    "data,limits,error,message",
    [
        pytest.param(_ancestor_cycle(), None, SafetyLimitError, "reference cycle at object 2 0",
                     id="kids-back-to-ancestor"),
        pytest.param(_doc_with_kids([Ref(2)]).to_bytes(), None, SafetyLimitError, "reference cycle at object 2 0",
                     id="self-referencing-pages"),
        pytest.param(_reference_chain(300), None, SafetyLimitError, DEPTH_256, id="reference-chain-300"),
        pytest.param(
            _mutated(lambda d: d.get(Ref(1)).update(Pages=d.set(Ref(5), Ref(6))) or d.set(Ref(6), Ref(5))),
            None,
            SafetyLimitError,
            "reference cycle at object 5 0",
            id="reference-cycle",
        ),
        pytest.param(
            _mutated(lambda d: d.get(Ref(2)).update(Kids=d.set(Ref(5), Ref(5)))),
            None,
            SafetyLimitError,
            "reference cycle at object 5 0",
            id="kids-self-reference",
        ),
        pytest.param(
            _reference_chain(6),
            SafetyLimits(max_reference_depth=5),
            SafetyLimitError,
            "reference chain exceeds the configured depth of 5",
            id="reference-chain-one-over-limit",
        ),
        pytest.param(_nested_pages(300), None, SafetyLimitError, DEPTH_256, id="page-tree-300-levels"),
        pytest.param(
            _nested_pages(5),
            SafetyLimits(max_reference_depth=5),
            SafetyLimitError,
            "reference chain exceeds the configured depth of 5",
            id="page-at-depth-limit",
        ),
        pytest.param(
            minimal_pdf(),
            SafetyLimits(max_reference_depth=1),
            SafetyLimitError,
            "reference chain exceeds the configured depth of 1",
            id="minimal-depth-1",
        ),
        pytest.param(
            minimal_pdf(),
            SafetyLimits(max_reference_depth=0),
            SafetyLimitError,
            "reference chain exceeds the configured depth of 0",
            id="minimal-depth-0",
        ),
        pytest.param(
            _many_nodes(12),
            SafetyLimits(max_object_count=10),
            SafetyLimitError,
            "PDF contains 11 objects, exceeding the 10-object limit",
            id="page-tree-nodes-over-object-limit",
        ),
        pytest.param(
            page_tree_document(30).to_bytes(),
            SafetyLimits(max_object_count=10),
            SafetyLimitError,
            # 33 object headers; the xref section declares 34 entries (with entry 0)
            "PDF contains 34 objects, exceeding the 10-object limit",
            id="objects-over-object-limit",
        ),
        pytest.param(
            _mutated(lambda d: d.get(Ref(2)).update(Type=Name("Template"))),
            None,
            ParseError,
            PAGE_TREE_TYPE,
            id="pages-type-template",
        ),
        pytest.param(
            _mutated(lambda d: d.get(Ref(2)).pop("Type")),
            None,
            ParseError,
            PAGE_TREE_TYPE,
            id="pages-without-type",
        ),
        pytest.param(
            _mutated(lambda d: d.get(Ref(3)).update(Type=Name("Foo"))),
            None,
            ParseError,
            PAGE_TREE_TYPE,
            id="kid-with-unknown-type",
        ),
    ],
)
def test_hostile_structure_ends_in_named_error(data, limits, error, message):
    with pytest.raises(error) as info:
        validate(data, limits=limits)
    assert str(info.value) == message
    assert info.value.args == (message,)


@pytest.mark.parametrize(
    "data,limits,pages",
    [
        pytest.param(_reference_chain(5), SafetyLimits(max_reference_depth=5), 1, id="reference-chain-at-limit"),
        pytest.param(_nested_pages(5), SafetyLimits(max_reference_depth=6), 1, id="page-below-depth-limit"),
        pytest.param(minimal_pdf(), SafetyLimits(max_reference_depth=2), 1, id="minimal-depth-2"),
        pytest.param(_many_nodes(9), SafetyLimits(max_object_count=10), 9, id="page-tree-nodes-at-object-limit"),
        pytest.param(_nested_pages(5000), SafetyLimits(max_reference_depth=100_000), 1, id="page-tree-5000-levels"),
    ],
)
def test_structure_within_limits_validates(data, limits, pages):
    report = validate(data, limits=limits)
    assert report.document.page_count == pages


def test_truncated_and_damaged_files_give_a_report_or_parse_error():
    full = minimal_pdf()
    cuts = sorted({0, 1, 5, 9, 15, 40, 100, 200, 260, len(full) // 2, len(full) - 30, len(full) - 6, len(full) - 1})
    damaged = [full[:cut] for cut in cuts]
    damaged.append(minimal_document().to_bytes(xref="none"))
    damaged.append(minimal_document().to_bytes(xref="none", trailer=False))
    for data in damaged:
        try:
            report = validate(data)
        except ParseError as exc:
            assert str(exc).startswith("PDF parser rejected the input: "), (len(data), exc)
        else:
            assert report.document.page_count in (0, 1)


def test_wrong_xref_offsets_are_repaired():
    report = validate(minimal_document().to_bytes(xref="garbage"))
    assert report.document.page_count == 1
    assert report.document.object_count == 4


# ---------------------------------------------------------------------------
# Threads


def _thread_corpus():
    return [
        (minimal_pdf(), "1b"),
        (minimal_pdf("1.7"), "ua1"),
        (unopenable_encrypted_pdf(), "2b"),
        (rc4_encrypted_pdf(), "1b"),
        (page_tree_document(300, fanout=7).to_bytes(), "3u"),
        (_with_metadata(metadata_stream(XMP, compress=True)), "2u"),
        (minimal_document().to_bytes(xref="garbage"), "1b"),
        (_ancestor_cycle(), "1b"),
    ]


def test_concurrent_validations_match_serial_results():
    corpus = _thread_corpus()
    serial = [outcome(data, profile) for data, profile in corpus]

    for _ in range(3):
        results = [None] * len(corpus)
        barrier = threading.Barrier(len(corpus))

        def work(i):
            barrier.wait()
            data, profile = corpus[i]
            results[i] = outcome(data, profile)

        threads = [threading.Thread(target=work, args=(i,), daemon=True) for i in range(len(corpus))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
            assert not t.is_alive()
        assert results == serial


@functools.lru_cache(maxsize=None)
def _heavy_pdf():
    """Twenty thousand pages: enough work for timing to outweigh noise."""
    return page_tree_document(20000, fanout=10).to_bytes()


@pytest.mark.skipif((os.cpu_count() or 1) < 2, reason="needs at least two cores")
def test_python_code_runs_while_a_validation_is_in_progress():
    data = _heavy_pdf()
    validate_pdf_bytes(data, profile="1b")  # warm up

    def spin(seconds):
        count, end = 0, time.perf_counter() + seconds
        while time.perf_counter() < end:
            count += 1
        return count

    alone_rate = spin(0.3) / 0.3
    done = threading.Event()
    worker = threading.Thread(
        target=lambda: (validate_pdf_bytes(data, profile="1b"), done.set()), daemon=True
    )
    count = 0
    start = time.perf_counter()
    worker.start()
    while not done.is_set():
        count += 1
    elapsed = time.perf_counter() - start
    worker.join()
    assert elapsed > 0.1, "fixture too small to measure: %.3f s" % elapsed
    # with the interpreter lock held for the call this loop could not run at all
    assert count > 0.2 * alone_rate * elapsed, (count, alone_rate, elapsed)


@pytest.mark.skipif((os.cpu_count() or 1) < 2, reason="needs at least two cores")
def test_two_threads_validate_faster_than_one_after_the_other():
    data = _heavy_pdf()

    def one():
        validate_pdf_bytes(data, profile="1b")

    def timed(fn, sequential):
        start = time.perf_counter()
        if sequential:
            fn()
            fn()
        else:
            threads = [threading.Thread(target=fn) for _ in range(2)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        return time.perf_counter() - start

    def speedup(fn, repeats):
        fn()  # warm up
        runs = [(timed(fn, True), timed(fn, False)) for _ in range(repeats)]
        return min(r[0] for r in runs), min(r[1] for r in runs)

    # Hashing a large buffer runs without the interpreter lock: when even that
    # gains nothing from a second thread, other load owns the cores at the
    # moment and the attempt says nothing.  A validation that serialises its
    # threads never shows the speedup, however many attempts are made.
    block = b"\x5a" * (64 << 20)
    measured = []
    for _ in range(5):
        base_serial, base_parallel = speedup(lambda: hashlib.sha256(block).digest(), 2)
        if base_parallel > 0.75 * base_serial:
            continue
        serial_time, parallel_time = speedup(one, 3)
        assert serial_time > 0.2, "fixture too small to measure: %.3f s" % serial_time
        if parallel_time < 0.8 * serial_time:
            return
        measured.append((parallel_time, serial_time))
    if not measured:
        pytest.skip("the machine is too busy to measure a parallel speedup")
    pytest.fail("two threads were not faster than one after the other: %r" % measured)


# ---------------------------------------------------------------------------
# Silence


def test_hostile_inputs_write_nothing_to_stdout_or_stderr(tmp_path):
    full = minimal_pdf()
    cases = {
        "truncated": full[: len(full) // 2],
        "header-only": b"%PDF-1.4\n",
        "garbage": b"\x00\xff not a pdf at all " * 50,
        "garbage-xref": minimal_document().to_bytes(xref="garbage"),
        "no-xref": minimal_document().to_bytes(xref="none"),
        "no-trailer": minimal_document().to_bytes(xref="none", trailer=False),
        "ancestor-cycle": _ancestor_cycle(),
        "reference-chain": _reference_chain(300),
        "unknown-type": _mutated(lambda d: d.get(Ref(2)).update(Type=Name("Template"))),
        "missing-metadata": _mutated(lambda d: d.get(Ref(1)).update(Metadata=Ref(99))),
        "unopenable-encryption": unopenable_encrypted_pdf(),
        "rc4": rc4_encrypted_pdf(),
        "deep-tree": _nested_pages(400),
        "bad-stream-length": full.replace(b"/Length 4", b"/Length 400"),
        "deep-nesting": _mutated(lambda d: d.get(Ref(3)).update(Foo=Raw(b"[" * 5000 + b"]" * 5000))),
        "no-root": _with_root(None),
    }
    for name, data in cases.items():
        (tmp_path / (name + ".pdf")).write_bytes(data)

    script = textwrap.dedent(
        """
        import glob, sys
        import orlune
        for path in sorted(glob.glob(sys.argv[1] + "/*.pdf")):
            for profile in ("1b", "2b", "ua1"):
                try:
                    orlune.validate_pdf(path, profile=profile)
                except orlune.ValidationError:
                    pass
                try:
                    orlune.is_pdf_compliant(path, profile=profile)
                except orlune.ValidationError:
                    pass
        """
    )
    proc = subprocess.run(
        [sys.executable, "-c", script, str(tmp_path)],
        capture_output=True,
        timeout=300,
    )
    assert proc.returncode == 0, proc.stderr.decode(errors="replace")[-2000:]
    assert proc.stdout == b""
    assert proc.stderr == b""


# ---------------------------------------------------------------------------
# A page the reader cannot read is an error, not a document without pages.

_PAGE_START = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"


@pytest.mark.parametrize(
    "page",
    [_PAGE_START, _PAGE_START + b" /Deep " + b"[" * 600 + b"]" * 600 + b" >>"],
    ids=["unclosed dictionary", "nesting past the reader's limit"],
)
def test_unreadable_page_ends_with_a_parse_error(page):
    doc = minimal_document()
    doc.set(Ref(3), Raw(page))
    data = doc.to_bytes()
    message = "PDF parser rejected the input: page tree object 3 0 is not a readable dictionary"
    for profile in ("1b", "2b", "ua1"):
        with pytest.raises(ParseError) as exc:
            validate_pdf_bytes(data, profile=profile)
        assert str(exc.value) == message
        with pytest.raises(ParseError):
            is_pdf_compliant_bytes(data, profile=profile)
    # A Kids entry naming an object that does not exist is skipped as before.
    doc = minimal_document()
    doc.get(Ref(2))["Kids"] = [Ref(3), Ref(40)]
    assert validate_pdf_bytes(doc.to_bytes(), profile="1b").document.page_count == 1
