"""Objects the cross-reference table lists but the reader cannot read (an
unclosed dictionary, nesting past the reader's limit of 500 levels) end the
run with a parse error naming the object wherever a reference leads to them,
in both modes.

Each document below is compliant but for one object it refers to, which
breaks a rule when it can be read: dropping that object would make the
document pass. A reference to an object the table does not hold at all is
the null object (ISO 32000-1, 7.3.10) and still reads as nothing.

The damaged documents run in a child process (the robustness child of
test_resources), with their time and peak memory bounded.
"""

from __future__ import annotations

from typing import Any, Callable, Tuple

import pytest

from interactive_pdf import interactive_document
from pdfgen import Document, Name, Raw, Ref, Stream, String, metadata_stream, minimal_document, pdfa_xmp, serialize
from producer_pdf import producer_document
from test_mutation import xref_stream_pdf
from test_resources import PEAK_LIMIT_KB, run_child

JAVASCRIPT = {"S": Name("JavaScript"), "JS": String(b"app.alert(1)")}

# ---------------------------------------------------------------------------
# How the object is written: the body, from the dictionary or array it is
# when readable.

Body = Callable[[Any], bytes]


def readable(value: Any) -> bytes:
    return serialize(value)


def unclosed(value: Any) -> bytes:
    """The closing delimiter is missing: the reader reads on into the next
    object and gives up."""
    body = serialize(value)
    return body[:-2] if body.endswith(b">>") else body[:-1]


def nested_600(value: Any) -> bytes:
    """An array 600 levels deep inside it, past the reader's limit of 500."""
    body = serialize(value)
    deep = b"[" * 600 + b"]" * 600
    if body.endswith(b">>"):
        return body[:-2] + b" /Deep " + deep + b" >>"
    return body[:-1] + b" " + deep + b"]"


# ---------------------------------------------------------------------------
# Each builder writes the object with `body` into a document compliant under
# the profile it gives, and gives (document, profile, the object's id).

Case = Tuple[Document, str, Ref]


def _pages_kid(doc: Document) -> Ref:
    return doc.get(doc.get(doc.root)["Pages"])["Kids"][0]


def open_action(body: Body) -> Case:
    doc = interactive_document()
    ref = doc.add(Raw(body(JAVASCRIPT)))
    doc.get(doc.root)["OpenAction"] = ref
    return doc, "2a", ref


def widget(body: Body) -> Case:
    doc = interactive_document()
    page = _pages_kid(doc)
    ref = doc.add(Raw(body({"Type": Name("Annot"), "Subtype": Name("Widget"), "FT": Name("Btn"),
                            "T": String(b"run"), "TU": String(b"Run"), "Rect": [72, 400, 172, 420], "F": 4,
                            "P": page, "A": JAVASCRIPT})))
    doc.get(page)["Annots"] = list(doc.get(page)["Annots"]) + [ref]
    form = doc.get(doc.get(doc.root)["AcroForm"])
    form["Fields"] = list(form["Fields"]) + [ref]
    return doc, "2a", ref


def annotation_without_appearance(body: Body) -> Case:
    doc = interactive_document()
    page = doc.get(_pages_kid(doc))
    ref = doc.add(Raw(body({"Type": Name("Annot"), "Subtype": Name("Text"), "Rect": [10, 10, 30, 30], "F": 4,
                            "Contents": String(b"Note")})))
    page["Annots"] = list(page["Annots"]) + [ref]
    return doc, "2a", ref


def outline_item(body: Body) -> Case:
    doc = interactive_document()
    outlines_ref = doc.get(doc.root)["Outlines"]
    outlines = doc.get(outlines_ref)
    ref = doc.add(Raw(body({"Title": String(b"Script"), "Parent": outlines_ref, "Prev": outlines["Last"],
                            "A": JAVASCRIPT})))
    doc.get(outlines["Last"])["Next"] = ref
    outlines["Last"] = ref
    return doc, "2a", ref


def field_with_additional_actions(body: Body) -> Case:
    # A parent field above the document's text field.
    doc = interactive_document()
    form = doc.get(doc.get(doc.root)["AcroForm"])
    kid = form["Fields"][0]
    ref = doc.add(Raw(body({"T": String(b"group"), "Kids": [kid], "AA": {"K": JAVASCRIPT}})))
    doc.get(kid)["Parent"] = ref
    form["Fields"] = [ref]
    return doc, "2a", ref


def unembedded_font(body: Body) -> Case:
    doc = producer_document(1, "B", extra_content=b"BT /F1 12 Tf 72 700 Td (Text) Tj ET\n")
    ref = doc.add(Raw(body({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica")})))
    doc.get(doc.get(_pages_kid(doc))["Resources"])["Font"] = {"F1": ref}
    return doc, "1b", ref


def device_rgb_colour_space(body: Body) -> Case:
    # No output intent: a device RGB space is not allowed.
    doc = minimal_document(content=b"/CS0 cs 1 sc 0 0 10 10 re f\n")
    doc.get(doc.root)["Metadata"] = doc.add(metadata_stream(pdfa_xmp(1, "B")))
    ref = doc.add(Raw(body([Name("Indexed"), Name("DeviceRGB"), 1, String(b"\x00\x00\x00\xff\xff\xff", hex=True)])))
    doc.get(_pages_kid(doc))["Resources"] = {"ColorSpace": {"CS0": ref}}
    return doc, "1b", ref


def _toc_item_holder(doc: Document, element: Callable[[Ref], Any]) -> Ref:
    """A structure element added under the Document element, holding what
    `element` gives for its id."""
    document = doc.get(doc.get(doc.get(doc.root)["StructTreeRoot"])["K"][0])
    ref = doc.reserve()
    doc.set(ref, element(ref))
    document["K"] = list(document["K"]) + [ref]
    return ref


def toc_item(body: Body) -> Case:
    # A TOCI element outside any TOC.
    doc = interactive_document()
    parent = doc.get(doc.get(doc.root)["StructTreeRoot"])["K"][0]
    ref = _toc_item_holder(doc, lambda _: Raw(body({"Type": Name("StructElem"), "S": Name("TOCI"), "P": parent,
                                                    "K": []})))
    return doc, "ua1", ref


def toc_item_under_direct_elements(levels: int) -> Case:
    """The TOCI element at the bottom of `levels` direct Div elements, all in
    one object: past 500 levels the reader cannot read that object."""
    doc = interactive_document()
    parent = doc.get(doc.get(doc.root)["StructTreeRoot"])["K"][0]

    def element(ref: Ref) -> Raw:
        inner = serialize({"Type": Name("StructElem"), "S": Name("TOCI"), "P": ref, "K": []})
        for _ in range(levels):
            inner = b"<< /Type /StructElem /S /Div /P %s /K %s >>" % (serialize(ref), inner)
        return Raw(b"<< /Type /StructElem /S /Div /P %s /K %s >>" % (serialize(parent), inner))

    return doc, "ua1", _toc_item_holder(doc, element)


def embedded_file_specification(body: Body) -> Case:
    # The embedded file is plain text, not a PDF/A document.
    doc = producer_document(2, "B")
    text = doc.add(Stream({"Type": Name("EmbeddedFile"), "Subtype": Name("text/plain")}, b"not a PDF\n"))
    ref = doc.add(Raw(body({"Type": Name("Filespec"), "F": String(b"a.txt"), "UF": String(b"a.txt"),
                            "AFRelationship": Name("Unspecified"), "EF": {"F": text, "UF": text}})))
    doc.get(doc.root)["Names"] = {"EmbeddedFiles": {"Names": [String(b"a.txt"), ref]}}
    return doc, "2b", ref


CASES = [
    open_action,
    widget,
    annotation_without_appearance,
    outline_item,
    field_with_additional_actions,
    unembedded_font,
    device_rgb_colour_space,
    toc_item,
    embedded_file_specification,
]

# How the damaged object is written, and how the file is: a classic table
# (a strict load meets the damage and the lenient load reads the rest); no
# table (the lenient reader rebuilds it from the start, and reads objects on
# demand); the object inside an object stream.
DAMAGE = [
    pytest.param(unclosed, "table", id="unclosed"),
    pytest.param(nested_600, "table", id="nested-600"),
    pytest.param(unclosed, "none", id="unclosed-no-table"),
    pytest.param(nested_600, "object-stream", id="nested-600-object-stream"),
]


def _write(doc: Document, ref: Ref, layout: str) -> bytes:
    if layout == "object-stream":
        return xref_stream_pdf(doc, packed=[ref.num])
    return doc.to_bytes(xref=layout)


def _expect_parse_error_naming(data: bytes, profile: str, ref: Ref, tmp_path, lazy_may_stop_first=False) -> None:
    message = "PDF parser rejected the input: object %d %d could not be read" % (ref.num, ref.gen)
    outcomes, peak_kb = run_child(data, [("report", profile, None), ("verdict", profile, None)], tmp_path,
                                  timeout=60, address_space=1 << 30)
    for kind, text, seconds, _ in outcomes:
        if not (lazy_may_stop_first and kind == "verdict"):
            assert (kind, text) == ("ParseError", message)
        assert seconds < 5, (text, seconds)
    assert peak_kb < PEAK_LIMIT_KB, "peak memory %d MiB" % (peak_kb // 1024)


@pytest.mark.parametrize("body,layout", DAMAGE)
@pytest.mark.parametrize("case", CASES)
def test_an_unreadable_object_ends_the_run_naming_it(case, body, layout, tmp_path):
    doc, profile, ref = case(body)
    # A file without a table fails a syntax rule of its own, at which a lazy
    # run may stop (answering non-compliant) before it reaches the object.
    _expect_parse_error_naming(_write(doc, ref, layout), profile, ref, tmp_path, lazy_may_stop_first=layout == "none")


def test_an_element_nested_past_the_readers_limit_ends_the_run_naming_its_object(tmp_path):
    doc, profile, ref = toc_item_under_direct_elements(500)
    _expect_parse_error_naming(doc.to_bytes(), profile, ref, tmp_path)


@pytest.mark.parametrize("case", CASES)
def test_the_object_breaks_its_rule_when_readable_and_is_nothing_when_absent(case):
    """The premise of the cases above: read, the object fails the document;
    left out of the file (the reference then names a free entry), the
    document is compliant in both modes."""
    import orlune

    doc, profile, ref = case(readable)
    assert not orlune.validate_pdf_bytes(doc.to_bytes(), profile=profile).is_compliant
    del doc.objects[(ref.num, ref.gen)]
    data = doc.to_bytes()
    report = orlune.validate_pdf_bytes(data, profile=profile)
    assert report.is_compliant, [f.rule_id for f in report.failures]
    assert orlune.is_pdf_compliant_bytes(data, profile=profile)


def test_a_toc_item_under_fewer_direct_levels_is_read():
    import orlune

    doc, profile, _ = toc_item_under_direct_elements(5)
    rules = [f.rule_id for f in orlune.validate_pdf_bytes(doc.to_bytes(), profile=profile).failures]
    assert rules == ["PDFUA1-TOCI-PARENT-001"]
