"""Tagged documents written the way accessible-PDF producers write them pass
the structure rules of PDF/A level A and PDF/UA-1, and each structure defect
put into one gives its own rule."""

from __future__ import annotations

import copy

import pytest

from orlune import validate_pdf_bytes
from pdfgen import Document, Name, Stream, String, metadata_stream

XMP = (
    b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
    b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
    b'<rdf:Description rdf:about="" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" '
    b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" xmlns:dc="http://purl.org/dc/elements/1.1/">'
    b"<pdfuaid:part>1</pdfuaid:part><pdfaid:part>2</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>"
    b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Annual report</rdf:li></rdf:Alt></dc:title>'
    b"</rdf:Description></rdf:RDF></x:xmpmeta>"
    b'<?xpacket end="w"?>'
)

# The rules of the logical structure, without their profile prefix.
STRUCTURE_RULES = {
    "STRUCT-TREE-ROOT-001", "STRUCT-TREE-ROLE-MAP-CYCLE-001", "STRUCT-TREE-ROLE-MAP-001",
    "STRUCT-TREE-ROLE-MAP-STANDARD-001", "LANG-001", "UNICODE-NAME-001", "LANGUAGE-TAG-001",
    "STRUCT-ELEMENT-PARENT-001", "FORM-CHILDREN-001", "TOCI-PARENT-001", "TR-PARENT-001", "LI-PARENT-001",
    "LBODY-PARENT-001", "THEAD-PARENT-001", "TBODY-PARENT-001", "TFOOT-PARENT-001", "TH-PARENT-001",
    "TD-PARENT-001", "TR-KIDS-001", "TOC-KIDS-001", "TOC-CAPTION-001", "L-CAPTION-001", "L-KIDS-001",
    "LI-KIDS-001", "TABLE-KIDS-001", "THEAD-KIDS-001", "TBODY-KIDS-001", "TFOOT-KIDS-001",
    "TABLE-CAPTION-COUNT-001", "TABLE-CAPTION-POSITION-001", "TABLE-THEAD-COUNT-001", "TABLE-TFOOT-COUNT-001",
    "TABLE-TFOOT-TBODY-001", "TABLE-THEAD-TBODY-001", "TABLE-COLUMN-ROWSPAN-001", "TABLE-ROW-COLUMNSPAN-001",
    "TABLE-CELL-INTERSECTION-001", "TABLE-HEADERS-SCOPE-001", "TABLE-HEADERS-UNDEFINED-001",
    "FIGURE-ALTERNATIVE-TEXT-001", "FORMULA-ALTERNATIVE-TEXT-001", "NOTE-ID-001", "NOTE-ID-UNIQUE-001",
    "HEADING-NESTING-001", "HEADING-CHILD-COUNT-001", "HEADING-STRUCTURE-001", "ACTUAL-TEXT-LANGUAGE-001",
    "ALT-TEXT-LANGUAGE-001", "E-TEXT-LANGUAGE-001", "TEXT-LANGUAGE-001",
}


def E(type_, *kids, **attrs):
    """A structure element: its type, kids (elements or "text" for a marked
    sequence of its own) and entries."""
    return {"S": type_, "kids": list(kids), "attrs": attrs}


def table_attrs(**entries):
    return {"O": Name("Table"), **{k: v for k, v in entries.items()}}


def report_tree():
    """Document, headings, paragraphs, a list, a table with headers, a
    figure, a formula, a link, a note and role-mapped producer types."""
    th = lambda ident: E("TH", "text", ID=String(ident.encode()), A=table_attrs(Scope=Name("Column")))
    td = lambda ident: E("TD", "text", A=table_attrs(Headers=[String(ident.encode())]))
    item = lambda: E("LI", E("Lbl", "text"), E("LBody", E("P", "text")))
    return E(
        "Document",
        E("Chapter",
          E("H1", "text"),
          E("P", "text", E("Span", "text", Lang=String(b"fr-FR"))),
          E("H2", "text"),
          E("L", item(), item(), ListNumbering=Name("Decimal")),
          E("Table",
            E("Caption", E("P", "text")),
            E("THead", E("TR", th("h1"), th("h2"))),
            E("TBody", E("TR", td("h1"), td("h2")), E("TR", td("h1"), td("h2")))),
          E("Figure", "image", Alt=String(b"Revenue by quarter")),
          E("Formula", "text", Alt=String(b"E equals m c squared")),
          E("P", "text", E("Link", "link"), E("Note", "text", ID=String(b"note-1"))),
          E("H2", "text"),
          E("Aside", E("P", "text"), ID=String(b"note-2"))),
    )


ROLE_MAP = {"Chapter": Name("Sect"), "Aside": Name("Note")}


def tagged_document(tree=None, role_map=None, catalog_lang=b"en-US", with_root=True):
    tree = report_tree() if tree is None else tree
    role_map = ROLE_MAP if role_map is None else role_map
    doc = Document("1.7")
    root = doc.reserve()
    page = doc.reserve()
    parent_tree = []
    content = [b"/Artifact BMC 0 0 1 RG 72 60 m 540 60 l S EMC\n"]
    annotations = []
    font = doc.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica")})
    image = doc.add(Stream({"Type": Name("XObject"), "Subtype": Name("Image"), "Width": 1, "Height": 1,
                            "ColorSpace": Name("DeviceGray"), "BitsPerComponent": 8}, b"\x80"))

    def build(element, parent):
        ref = doc.reserve()
        kids = []
        for kid in element["kids"]:
            if isinstance(kid, dict):
                kids.append(build(kid, ref))
                continue
            mcid = len(parent_tree)
            parent_tree.append(ref)
            tag = element["S"].encode()
            if kid == "image":
                content.append(b"/%s <</MCID %d>> BDC q 50 0 0 50 72 300 cm /Im0 Do Q EMC\n" % (tag, mcid))
            else:
                content.append(b"/%s <</MCID %d>> BDC BT /F1 11 Tf 72 %d Td (Text %d) Tj ET EMC\n"
                               % (tag, mcid, 700 - 12 * mcid, mcid))
            kids.append(mcid)
            if kid == "link":
                annotation = doc.add({"Type": Name("Annot"), "Subtype": Name("Link"), "Rect": [72, 100, 200, 112],
                                      "Contents": String(b"Read more"), "StructParent": 1000, "F": 4,
                                      "A": {"S": Name("URI"), "URI": String(b"https://example.org/")}})
                annotations.append(annotation)
                kids.append({"Type": Name("OBJR"), "Obj": annotation, "Pg": page})
        d = {"Type": Name("StructElem"), "S": Name(element["S"]), "P": parent, "Pg": page}
        if kids:
            d["K"] = kids[0] if len(kids) == 1 else kids
        d.update(element["attrs"])
        doc.set(ref, d)
        return ref

    top = build(tree, root)
    resources = {"Font": {"F1": font}, "XObject": {"Im0": image}}
    root_dict = {"Type": Name("StructTreeRoot"), "K": [top],
                 "ParentTree": {"Nums": [0, parent_tree, 1000, parent_tree[0]]}, "ParentTreeNextKey": 1001}
    if role_map:
        root_dict["RoleMap"] = role_map
    doc.set(root, root_dict)
    catalog = {"MarkInfo": {"Marked": True}, "ViewerPreferences": {"DisplayDocTitle": True},
               "Metadata": doc.add(metadata_stream(XMP))}
    if with_root:
        catalog["StructTreeRoot"] = root
    if catalog_lang is not None:
        catalog["Lang"] = catalog_lang
    pages = doc.reserve()
    doc.set(page, {"Type": Name("Page"), "Parent": pages, "MediaBox": [0, 0, 612, 792], "Resources": resources,
                   "Contents": doc.add(Stream({}, b"".join(content), compress=True)), "StructParents": 0,
                   "Tabs": Name("S"), "Annots": annotations})
    doc.set(pages, {"Type": Name("Pages"), "Kids": [page], "Count": 1})
    catalog_ref = doc.reserve()
    doc.set(catalog_ref, {"Type": Name("Catalog"), "Pages": pages, **catalog})
    doc.root = catalog_ref
    return doc


def structure_failures(data, profile):
    report = validate_pdf_bytes(data, profile=profile)
    return {(f.rule_id.split("-", 1)[1], f.message) for f in report.failures
            if f.rule_id.split("-", 1)[1] in STRUCTURE_RULES}


@pytest.mark.parametrize("profile", ["1a", "2a", "3a", "ua1"])
def test_producer_tagged_document_passes_the_structure_rules(profile):
    assert structure_failures(tagged_document().to_bytes(), profile) == set()


def chapter(tree):
    return tree["kids"][0]


def kid_of(element, type_, index=0):
    return [k for k in element["kids"] if isinstance(k, dict) and k["S"] == type_][index]


def table(tree):
    return kid_of(chapter(tree), "Table")


def _unscoped_headers(tree, headers):
    for th in kid_of(kid_of(table(tree), "THead"), "TR")["kids"]:
        del th["attrs"]["A"]
    kid_of(kid_of(table(tree), "TBody"), "TR")["kids"][0]["attrs"]["A"] = headers


def _mutate(change):
    def run(tree):
        change(tree)
        return tree
    return run


# (what, change to the tree, role map, expected rule) under PDF/UA-1: each
# defect gives its own rule and no other structure rule.
UA_DEFECTS = [
    ("figure without Alt", lambda t: kid_of(chapter(t), "Figure")["attrs"].pop("Alt"), None,
     "FIGURE-ALTERNATIVE-TEXT-001"),
    ("formula without Alt", lambda t: kid_of(chapter(t), "Formula")["attrs"].pop("Alt"), None,
     "FORMULA-ALTERNATIVE-TEXT-001"),
    ("note without ID", lambda t: kid_of(kid_of(chapter(t), "P", 1), "Note")["attrs"].pop("ID"), None,
     "NOTE-ID-001"),
    ("two notes sharing an ID", lambda t: chapter(t)["kids"].append(E("Note", "text", ID=String(b"note-1"))), None,
     "NOTE-ID-UNIQUE-001"),
    ("H3 after H1", lambda t: kid_of(chapter(t), "H2").update(S="H3"), None, "HEADING-NESTING-001"),
    ("H beside H1-H6", lambda t: chapter(t)["kids"].append(E("Sect", E("H", "text"))), None,
     "HEADING-STRUCTURE-001"),
    ("a producer type without a mapping", lambda t: chapter(t)["kids"].append(E("Sidebar", "text")), None,
     "STRUCT-TREE-ROLE-MAP-001"),
    ("a circular role map", lambda t: None, {**ROLE_MAP, "Foo": Name("Bar"), "Bar": Name("Foo")},
     "STRUCT-TREE-ROLE-MAP-CYCLE-001"),
    ("a standard type mapped to itself", lambda t: None, {**ROLE_MAP, "LI": Name("LI")},
     "STRUCT-TREE-ROLE-MAP-CYCLE-001"),
    ("a standard type remapped", lambda t: None, {**ROLE_MAP, "P": Name("Span")}, "STRUCT-TREE-ROLE-MAP-STANDARD-001"),
    ("a P in a TR", lambda t: kid_of(kid_of(table(t), "TBody"), "TR")["kids"].append(E("P", "text")), None,
     "TR-KIDS-001"),
    ("a P in an LI", lambda t: kid_of(kid_of(chapter(t), "L"), "LI")["kids"].append(E("P", "text")), None,
     "LI-KIDS-001"),
    ("a P in an L", lambda t: kid_of(chapter(t), "L")["kids"].append(E("P", "text")), None, "L-KIDS-001"),
    ("a caption after the first kid of an L", lambda t: kid_of(chapter(t), "L")["kids"].append(E("Caption", "text")),
     None, "L-CAPTION-001"),
    ("an LI outside a list", lambda t: chapter(t)["kids"].append(E("LI", E("LBody", "text"))), None,
     "LI-PARENT-001"),
    ("a TH outside a row", lambda t: chapter(t)["kids"].append(E("TH", "text")), None, "TH-PARENT-001"),
    ("a P in a TOC", lambda t: chapter(t)["kids"].append(E("TOC", E("TOCI", "text"), E("P", "text"))), None,
     "TOC-KIDS-001"),
    ("a table caption in the middle", lambda t: table(t)["kids"].insert(1, table(t)["kids"].pop(0)), None,
     "TABLE-CAPTION-POSITION-001"),
    ("two THeads", lambda t: table(t)["kids"].insert(1, copy.deepcopy(kid_of(table(t), "THead"))), None,
     "TABLE-THEAD-COUNT-001"),
    ("a TD naming an undefined header",
     lambda t: _unscoped_headers(t, table_attrs(Headers=[String(b"h9")])), None, "TABLE-HEADERS-UNDEFINED-001"),
    ("a TD without headers below unscoped THs", lambda t: _unscoped_headers(t, {"O": Name("Layout")}), None,
     "TABLE-HEADERS-SCOPE-001"),
    ("a form field element without a widget", lambda t: chapter(t)["kids"].append(E("Form", "text")), None,
     "FORM-CHILDREN-001"),
    ("an element /Lang that is no language tag",
     lambda t: chapter(t)["kids"].append(E("Span", "text", Lang=String(b"1234567890"))), None, "LANGUAGE-TAG-001"),
]


@pytest.mark.parametrize("what, change, role_map, rule", UA_DEFECTS, ids=[d[0] for d in UA_DEFECTS])
def test_each_structure_defect_gives_its_own_rule_under_ua1(what, change, role_map, rule):
    tree = report_tree()
    change(tree)
    found = structure_failures(tagged_document(tree, role_map=role_map).to_bytes(), "ua1")
    assert {r for r, _ in found} == {rule}, what


def test_missing_roots_and_languages_under_ua1():
    found = structure_failures(tagged_document(with_root=False).to_bytes(), "ua1")
    assert {r for r, _ in found} == {"STRUCT-TREE-ROOT-001"}
    # Without a catalog /Lang, the text has no language; with the language
    # on the Document element it has one.
    found = structure_failures(tagged_document(catalog_lang=None).to_bytes(), "ua1")
    assert "TEXT-LANGUAGE-001" in {r for r, _ in found}
    tree = report_tree()
    tree["attrs"]["Lang"] = String(b"en-US")
    assert structure_failures(tagged_document(tree, catalog_lang=None).to_bytes(), "ua1") == set()


@pytest.mark.parametrize("profile", ["1a", "2a", "3a"])
@pytest.mark.parametrize(
    "what, change, role_map, with_root, rule",
    [
        ("no structure root", lambda t: None, None, False, "STRUCT-TREE-ROOT-001"),
        ("a circular role map", lambda t: None, {**ROLE_MAP, "Foo": Name("Bar"), "Bar": Name("Foo")}, True,
         "STRUCT-TREE-ROLE-MAP-CYCLE-001"),
        ("an unmapped type", lambda t: chapter(t)["kids"].append(E("Sidebar", "text")), None, True,
         "STRUCT-TREE-ROLE-MAP-001"),
        ("a standard type remapped", lambda t: None, {**ROLE_MAP, "P": Name("Span")}, True,
         "STRUCT-TREE-ROLE-MAP-STANDARD-001"),
        ("an element /Lang that is no language tag",
         lambda t: chapter(t)["kids"].append(E("Span", "text", Lang=String(b"1234567890"))), None, True, "LANG-001"),
    ],
)
def test_each_structure_defect_gives_its_own_rule_under_level_a(profile, what, change, role_map, with_root, rule):
    tree = report_tree()
    change(tree)
    data = tagged_document(tree, role_map=role_map, with_root=with_root).to_bytes()
    assert {r for r, _ in structure_failures(data, profile)} == {rule}, what
