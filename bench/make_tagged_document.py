#!/usr/bin/env python3
"""Writes a tagged PDF/A-2a + PDF/UA-1 document of many pages, for timing the
structure walk:

    python3 bench/make_tagged_document.py OUT.pdf [--pages 500] [--untagged]

Every page holds a section of about a hundred structure elements the way
accessible-PDF producers write them: a heading, paragraphs with language
spans, a list, a table with a caption, column headers and /Headers on every
cell, and a figure with /Alt. With --untagged the catalog leaves out
/StructTreeRoot and /MarkInfo: the file keeps every structure object and the
same marked content, so the difference in validation time between the two
files is the structure walk and its rules.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))

from pdfgen import Document, Name, Stream, String, metadata_stream  # noqa: E402

XMP = (
    b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
    b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
    b'<rdf:Description rdf:about="" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" '
    b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" xmlns:dc="http://purl.org/dc/elements/1.1/">'
    b"<pdfuaid:part>1</pdfuaid:part><pdfaid:part>2</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>"
    b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Tagged report</rdf:li></rdf:Alt></dc:title>'
    b"</rdf:Description></rdf:RDF></x:xmpmeta>"
    b'<?xpacket end="w"?>'
)


def E(type_, *kids, **attrs):
    return {"S": type_, "kids": list(kids), "attrs": attrs}


def section(page_number):
    table = {"O": Name("Table")}
    th = lambda i: E("TH", "text", ID=String(b"p%dh%d" % (page_number, i)), A={**table, "Scope": Name("Column")})
    td = lambda i: E("TD", "text", A={**table, "Headers": [String(b"p%dh%d" % (page_number, i))]})
    item = lambda: E("LI", E("Lbl", "text"), E("LBody", E("P", "text")))
    return E(
        "Chapter",
        E("H1", "text"),
        *[E("P", "text", E("Span", "text", Lang=String(b"fr-FR"))) for _ in range(20)],
        E("L", *[item() for _ in range(5)], ListNumbering=Name("Decimal")),
        E("Table",
          E("Caption", E("P", "text")),
          E("THead", E("TR", *[th(i) for i in range(4)])),
          E("TBody", *[E("TR", *[td(i) for i in range(4)]) for _ in range(5)])),
        E("Figure", "image", Alt=String(b"A chart")),
    )


def structure_element(doc, page, element, parent, parent_tree, mark):
    """Writes ``element`` (a tree made with ``E``) and its kids as structure
    elements of ``page``. Each kid that is not an element is marked content:
    it takes the next MCID of ``parent_tree``, and ``mark(tag, mcid, kid)``
    writes its content. Gives the element's reference and how many elements
    were written."""
    count = 1
    ref = doc.reserve()
    kids = []
    for kid in element["kids"]:
        if isinstance(kid, dict):
            child, written = structure_element(doc, page, kid, ref, parent_tree, mark)
            kids.append(child)
            count += written
            continue
        mcid = len(parent_tree)
        parent_tree.append(ref)
        mark(element["S"], mcid, kid)
        kids.append(mcid)
    d = {"Type": Name("StructElem"), "S": Name(element["S"]), "P": parent, "Pg": page}
    if kids:
        d["K"] = kids[0] if len(kids) == 1 else kids
    d.update(element["attrs"])
    doc.set(ref, d)
    return ref, count


def tagged_document(pages, tagged=True):
    doc = Document("1.7")
    root = doc.reserve()
    pages_ref = doc.reserve()
    document_element = doc.reserve()
    font = doc.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica")})
    image = doc.add(Stream({"Type": Name("XObject"), "Subtype": Name("Image"), "Width": 1, "Height": 1,
                            "ColorSpace": Name("DeviceGray"), "BitsPerComponent": 8}, b"\x80"))
    resources = {"Font": {"F1": font}, "XObject": {"Im0": image}}
    page_refs, nums, sections = [], [], []
    elements = 1
    for number in range(pages):
        page = doc.reserve()
        parent_tree, content = [], []

        def mark(tag, mcid, kid):
            if kid == "image":
                content.append(b"/%s <</MCID %d>> BDC q 50 0 0 50 72 300 cm /Im0 Do Q EMC\n" % (tag.encode(), mcid))
            else:
                content.append(b"/%s <</MCID %d>> BDC BT /F1 9 Tf 72 %d Td (Text %d) Tj ET EMC\n"
                               % (tag.encode(), mcid, 780 - 7 * (mcid % 100), mcid))

        top, count = structure_element(doc, page, section(number), document_element, parent_tree, mark)
        elements += count
        sections.append(top)
        nums += [number, parent_tree]
        doc.set(page, {"Type": Name("Page"), "Parent": pages_ref, "MediaBox": [0, 0, 612, 792],
                       "Resources": resources, "StructParents": number,
                       "Contents": doc.add(Stream({}, b"".join(content), compress=True))})
        page_refs.append(page)
    doc.set(document_element, {"Type": Name("StructElem"), "S": Name("Document"), "P": root, "K": sections})
    doc.set(root, {"Type": Name("StructTreeRoot"), "K": [document_element], "ParentTree": {"Nums": nums},
                   "ParentTreeNextKey": pages, "RoleMap": {"Chapter": Name("Sect")}})
    doc.set(pages_ref, {"Type": Name("Pages"), "Kids": page_refs, "Count": pages})
    catalog = {"Type": Name("Catalog"), "Pages": pages_ref, "Lang": String(b"en-US"),
               "ViewerPreferences": {"DisplayDocTitle": True}, "Metadata": doc.add(metadata_stream(XMP))}
    if tagged:
        catalog.update({"StructTreeRoot": root, "MarkInfo": {"Marked": True}})
    catalog_ref = doc.reserve()
    doc.set(catalog_ref, catalog)
    doc.root = catalog_ref
    return doc, elements


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--pages", type=int, default=500)
    parser.add_argument("--untagged", action="store_true")
    args = parser.parse_args()
    doc, elements = tagged_document(args.pages, tagged=not args.untagged)
    Path(args.out).write_bytes(doc.to_bytes())
    print(f"{args.out}: {args.pages} pages, {elements} structure elements")


if __name__ == "__main__":
    main()
