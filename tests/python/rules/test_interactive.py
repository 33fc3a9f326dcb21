"""Annotations, forms and actions: a producer-shaped document with a link, a
widget, an outline, GoTo and named actions passes the interactive rules of
PDF/A-2a and PDF/UA-1; each interactive defect gives its own rule; long,
deep and looping structures stay within the limits and within a second."""

from __future__ import annotations

import time

import pytest

from interactive_pdf import interactive_document, many_annotations_document, outline_document
from orlune import SafetyLimitError, SafetyLimits, validate_pdf_bytes
from pdfgen import Name, Stream, String
from timebox import bounded

# The rules of annotations, forms and actions, without their profile prefix.
INTERACTIVE_RULES = {
    "ANNOTATION-SUBTYPE-001", "ANNOTATION-OPACITY-001", "ANNOTATION-FLAGS-001", "ANNOTATION-FLAGS-PRESENT-001",
    "ANNOTATION-AP-REQUIRED-001", "ANNOTATION-AP-ENTRIES-001", "WIDGET-BUTTON-APPEARANCE-001",
    "ANNOTATION-NORMAL-APPEARANCE-001", "ANNOTATION-COLOR-001", "WIDGET-ACTION-001",
    "WIDGET-ADDITIONAL-ACTIONS-001", "ACTION-TYPE-001", "NAMED-ACTION-001", "FIELD-ADDITIONAL-ACTIONS-001",
    "CATALOG-ADDITIONAL-ACTIONS-001", "PAGE-ADDITIONAL-ACTIONS-001", "ACROFORM-NEED-APPEARANCES-001",
    "WIDGET-APPEARANCE-001", "OUTLINE-LANGUAGE-001", "ANNOTATION-CONTENTS-LANGUAGE-001",
    "FORM-FIELD-TU-LANGUAGE-001", "DYNAMIC-XFA-001", "ANNOTATION-ANNOT-TAG-001", "LINK-LINK-TAG-001",
    "LINK-CONTENTS-001", "ANNOTATION-CONTENTS-ALT-001", "TRAPNET-ANNOTATION-001", "PRINTER-MARK-ARTIFACT-001",
    "PAGE-TABS-001", "FORM-FIELD-TU-ALT-001", "WIDGET-FORM-TAG-001", "MEDIA-CLIP-CT-001", "MEDIA-CLIP-ALT-001",
}


def rule(failure):
    return failure.rule_id.split("-", 1)[1]


def interactive_failures(data, profile):
    report = validate_pdf_bytes(data, profile=profile)
    return {rule(f) for f in report.failures if rule(f) in INTERACTIVE_RULES}


@pytest.mark.parametrize("profile", ["2a", "ua1"])
def test_clean_interactive_document_passes(profile):
    report = validate_pdf_bytes(interactive_document().to_bytes(), profile=profile)
    assert [(f.rule_id, f.message) for f in report.failures] == []


JAVASCRIPT = {"S": Name("JavaScript"), "JS": String(b"app.alert(1)")}
LAUNCH = {"S": Name("Launch"), "F": String(b"calc.exe")}
DYNAMIC_XFA = Stream({}, b"<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><config><present>"
                         b"<dynamicRender>required</dynamicRender></present></config></xdp:xdp>")

# (what, profile, changes to the clean document, the rules expected).
DEFECTS = [
    ("a hidden annotation", "2a", {"link": {"F": 6}}, {"ANNOTATION-FLAGS-001"}),
    ("a non-printing annotation", "2a", {"link": {"F": 0}}, {"ANNOTATION-FLAGS-001"}),
    ("an annotation without flags", "2a", {"link": {"F": None}}, {"ANNOTATION-FLAGS-PRESENT-001"}),
    ("a missing appearance", "2a",
     {"extra_annotations": [{"Subtype": Name("Square"), "Rect": [10, 10, 20, 20], "F": 4}]},
     {"ANNOTATION-AP-REQUIRED-001"}),
    ("a widget without an appearance", "2a", {"widget": {"AP": None}},
     {"ANNOTATION-AP-REQUIRED-001", "WIDGET-APPEARANCE-001"}),
    ("an annotation with /CA below 1 under 1b", "1b", {"link": {"CA": 0.5}}, {"ANNOTATION-OPACITY-001"}),
    ("a JavaScript action", "2a", {"link_action": JAVASCRIPT}, {"ACTION-TYPE-001"}),
    ("a Launch action", "2a", {"link_action": LAUNCH}, {"ACTION-TYPE-001"}),
    ("a named Print action", "2a", {"link_action": {"S": Name("Named"), "N": Name("Print")}},
     {"NAMED-ACTION-001"}),
    ("page additional actions", "2a", {"page_extra": {"AA": {"O": {"S": Name("GoTo"), "D": [0, Name("Fit")]}}}},
     {"PAGE-ADDITIONAL-ACTIONS-001"}),
    ("catalog additional actions", "2a", {"catalog_extra": {"AA": {"WC": JAVASCRIPT}}},
     {"CATALOG-ADDITIONAL-ACTIONS-001", "ACTION-TYPE-001"}),
    ("a widget action", "2a", {"widget": {"A": JAVASCRIPT}}, {"WIDGET-ACTION-001", "ACTION-TYPE-001"}),
    ("NeedAppearances true", "2a", {"acro_form_extra": {"NeedAppearances": True}},
     {"ACROFORM-NEED-APPEARANCES-001"}),
    ("a dynamic XFA form", "ua1", {"acro_form_extra": {"XFA": DYNAMIC_XFA}}, {"DYNAMIC-XFA-001"}),
    ("a link without /Contents", "ua1", {"link": {"Contents": None}}, {"LINK-CONTENTS-001"}),
    ("a page with annotations and no /Tabs /S", "ua1", {"page_extra": {"Tabs": None}}, {"PAGE-TABS-001"}),
    ("a widget without a tooltip", "ua1", {"widget": {"TU": None}}, {"FORM-FIELD-TU-ALT-001"}),
    ("an untagged note", "ua1",
     {"extra_annotations": [{"Subtype": Name("Text"), "Rect": [10, 10, 20, 20], "F": 4,
                             "Contents": String(b"A note")}]}, {"ANNOTATION-ANNOT-TAG-001"}),
    ("outlines without any language", "ua1", {"catalog_extra": {"Lang": None}}, {"OUTLINE-LANGUAGE-001",
                                                                              "ANNOTATION-CONTENTS-LANGUAGE-001",
                                                                              "FORM-FIELD-TU-LANGUAGE-001"}),
]


@pytest.mark.parametrize("what, profile, changes, rules", DEFECTS, ids=[d[0] for d in DEFECTS])
def test_each_interactive_defect_gives_its_rule(what, profile, changes, rules):
    data = interactive_document(**changes).to_bytes()
    assert interactive_failures(data, profile) == rules, what


def test_messages_name_the_annotation_and_the_action():
    report = validate_pdf_bytes(interactive_document(link_action=JAVASCRIPT).to_bytes(), profile="2a")
    [failure] = [f for f in report.failures if rule(f) == "ACTION-TYPE-001"]
    assert failure.rule_id == "PDFA2A-ACTION-TYPE-001"
    assert failure.message == "annotation 0 on page 1 /A has a missing or forbidden /S"


# Time bounds here are on the validating thread's CPU time (the core runs on
# the calling thread): wall time grows with whatever else the machine runs.
def test_bookmarks_wide_and_deep_validate_under_the_default_limits():
    data = outline_document(2000, 20).to_bytes()
    start = time.thread_time()
    for profile in ("2a", "ua1"):
        report = validate_pdf_bytes(data, profile=profile)
        assert [f.rule_id for f in report.failures] == []
    assert time.thread_time() - start < 2.0


def _looping_action_document():
    doc = interactive_document()
    first, second = doc.reserve(), doc.reserve()
    doc.set(first, {"S": Name("GoTo"), "D": [0, Name("Fit")], "Next": second})
    doc.set(second, {"S": Name("GoTo"), "D": [0, Name("Fit")], "Next": [first, second]})
    catalog = doc.get(doc.root)
    catalog["OpenAction"] = first
    return doc


def _looping_outline_document(key):
    doc = interactive_document()
    catalog = doc.get(doc.root)
    outlines = doc.get(catalog["Outlines"])
    first = outlines["First"]
    item = doc.get(first)
    item[key] = first  # /Next or /First back to itself
    if key == "First":
        doc.get(item["Next"])["Next"] = first
    return doc


def _looping_field_document():
    doc = interactive_document()
    catalog = doc.get(doc.root)
    form = doc.get(catalog["AcroForm"])
    parent, child = doc.reserve(), doc.reserve()
    doc.set(parent, {"T": String(b"group"), "Kids": [child]})
    doc.set(child, {"T": String(b"inner"), "Kids": [parent, child], "Parent": parent})
    form["Fields"].append(parent)
    return doc


@pytest.mark.parametrize(
    "build",
    [_looping_action_document, lambda: _looping_outline_document("Next"), lambda: _looping_outline_document("First"),
     _looping_field_document],
    ids=["action-next", "outline-next", "outline-first", "field-kids"],
)
def test_loops_end_within_a_second(build):
    data = build().to_bytes()
    for profile in ("2a", "ua1"):
        def timed():
            start = time.thread_time()
            report = validate_pdf_bytes(data, profile=profile)
            return report, time.thread_time() - start

        report, seconds = bounded(timed, timeout=10)
        assert seconds < 1.0
        assert interactive_failures(data, profile) == set()
        assert report.profile is not None


def test_xfa_beyond_the_limit_is_a_safety_limit_error():
    xfa = Stream({}, b"<config>" + b" " * 5000 + b"</config>", compress=True)
    data = interactive_document(acro_form_extra={"XFA": [String(b"config"), xfa]}).to_bytes()
    limits = SafetyLimits(max_decoded_stream_size=4096)
    with pytest.raises(SafetyLimitError) as raised:
        validate_pdf_bytes(data, profile="ua1", limits=limits)
    assert str(raised.value) == "an XFA stream exceeds the decoded-size limit of 4096 bytes"


@pytest.mark.parametrize(
    "xfa",
    [
        b"<!DOCTYPE x [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><config><dynamicRender>&e;</dynamicRender></config>",
        b"<?xml version='1.0'?><!DOCTYPE l [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
        b"<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
        b"<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'><!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>]>"
        b"<config><dynamicRender>required</dynamicRender><x>&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;</x></config>",
    ],
    ids=["external-entity", "billion-laughs"],
)
def test_hostile_xfa_is_read_without_expanding_entities(xfa):
    data = interactive_document(acro_form_extra={"XFA": Stream({}, xfa)}).to_bytes()
    start = time.thread_time()
    assert interactive_failures(data, "ua1") == set()
    assert time.thread_time() - start < 1.0


def test_ten_thousand_annotations_and_five_thousand_fields_in_under_a_second():
    data = many_annotations_document(10000, 5000).to_bytes()
    best = float("inf")
    for _ in range(2):
        start = time.thread_time()
        report = validate_pdf_bytes(data, profile="2a")
        best = min(best, time.thread_time() - start)
    assert interactive_failures(data, "2a") == set()
    assert report.document.page_count == 1
    assert best < 1.0, "%.2f s" % best


# A remote go-to whose file specification embeds the file (written directly,
# so only the action's inspection meets it) and has /F but no /UF.
REMOTE_GO_TO = {"S": Name("GoToR"), "D": [0, Name("Fit")],
                "F": {"Type": Name("Filespec"), "F": String(b"other.pdf"), "EF": {"F": Name("Unread")}}}


@pytest.mark.parametrize("profile, rule_id, message", [
    ("1b", "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", "annotation 0 on page 1 /A /F contains an EF entry"),
    ("2b", "PDFA2B-FILE-SPEC-F-AND-UF-001",
     "annotation 0 on page 1 /A /F embedded-file specification is missing /F or /UF"),
    ("ua1", "PDFUA1-FILE-SPEC-F-AND-UF-001",
     "annotation 0 on page 1 /A /F embedded-file specification is missing or has an empty /F or /UF"),
])
def test_action_file_specifications_are_reported_by_the_file_specification_rules(profile, rule_id, message):
    report = validate_pdf_bytes(interactive_document(link_action=REMOTE_GO_TO).to_bytes(), profile=profile)
    assert [f.message for f in report.failures if f.rule_id == rule_id] == [message]
