#!/usr/bin/env python3
"""Writes a large tagged PDF/A-2a + PDF/UA-1 text document the way office
suites and typesetting systems write reports, for timing the whole
validator on many pages:

    python3 bench/make_large_document.py OUT.pdf [--pages 500] [--damage header|xmp]

Every page is a section of about fifty structure elements: a heading, six
paragraphs with a language span each, a list, a table with column headers
and /Headers on every cell, and, on nine pages in ten, a figure with /Alt
that paints a picture of its own (a 96x64 RGB image). Text is shown in
three embedded fonts: TrueType (Liberation Sans, WinAnsiEncoding), Type 0
over a CIDFontType2 (DejaVu Sans, Identity-H, ToUnicode) and a CFF (Type1C)
subset of a URW OpenType font. The outline has an entry per page with two
children. There is an sRGB-like output intent, XMP metadata and a
trailer ID.

--damage header writes the same document with a damaged header (%PDX-),
--damage xmp with an XMP packet that names no PDF/A conformance level:
each fails a document-level rule, for timing lazy runs that stop early.

Needs fonts-dejavu-core, fonts-liberation2 and fonts-urw-base35.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path
from typing import Any, Dict, List

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

import font_pdf as F  # noqa: E402
from pdfgen import Document, Name, Stream, String, metadata_stream  # noqa: E402
from interactive_pdf import XMP  # noqa: E402
from make_tagged_document import E as element, structure_element  # noqa: E402
from producer_pdf import icc_profile  # noqa: E402

TITLE = "Annual report"


def xmp(conformance: bool = True) -> bytes:
    """The PDF/A-2a and PDF/UA-1 identification, with the extension schema
    PDF/A-2 needs for pdfuaid; without a conformance level on request."""
    packet = XMP.replace(b"Application form", TITLE.encode())
    if not conformance:
        packet = packet.replace(b"<pdfaid:conformance>A</pdfaid:conformance>", b"")
    return packet


PARAGRAPH = "Revenue grew in every region this quarter, page %d."
SPAN = "Chiffre d'affaires."
ITEM = "Item %d of the list."
CELL = "Cell %d"
HEADING = "Section %d"

# Fonts by role: 0 TrueType, 1 Type 0, 2 CFF.
ROLES = {"H1": 2, "P": 0, "Span": 1, "LBody": 2, "Lbl": 2, "TH": 0, "TD": 0, "Caption": 1}


def section(page: int, figure: bool) -> Dict[str, Any]:
    table = {"O": Name("Table")}

    def th(i: int) -> Dict[str, Any]:
        return element("TH", "Heading %d" % i, ID=String(b"p%dh%d" % (page, i)), A={**table, "Scope": Name("Column")})

    def td(i: int, row: int) -> Dict[str, Any]:
        return element("TD", CELL % (row * 3 + i), A={**table, "Headers": [String(b"p%dh%d" % (page, i))]})

    kids: List[Any] = [element("H1", HEADING % page)]
    kids += [element("P", PARAGRAPH % page, element("Span", SPAN, Lang=String(b"fr-FR"))) for _ in range(6)]
    kids.append(element("L", *[element("LI", element("Lbl", "%d." % (i + 1)), element("LBody", ITEM % (i + 1)))
                               for i in range(3)], ListNumbering=Name("Decimal")))
    kids.append(element("Table",
                        element("THead", element("TR", *[th(i) for i in range(3)])),
                        element("TBody", *[element("TR", *[td(i, row) for i in range(3)]) for row in range(4)])))
    if figure:
        kids.append(element("Figure", None, Alt=String(b"Chart of the quarter's revenue")))
    return element("Chapter", *kids)


def picture(page: int) -> bytes:
    """A 96x64 RGB picture of its own for each page: bands of colour."""
    rows = []
    for y in range(64):
        row = bytearray()
        for x in range(96):
            row += bytes(((x * 3 + page) % 256, (y * 4 + page * 7) % 256, ((x + y) * 2) % 256))
        rows.append(bytes(row))
    return b"".join(rows)


def large_document(pages: int, damage: str = "") -> Document:
    doc = Document("1.7")
    doc.id = (b"\x02" * 16, b"\x02" * 16)
    chars = "".join(sorted(set(
        "".join([PARAGRAPH % 0, SPAN, ITEM % 0, CELL % 0, HEADING % 0, "Heading 0123456789."])
        + "0123456789")))
    fonts = [F.truetype_font(doc), F.cid_truetype_font(doc, chars=chars), F.cff_font(doc, chars=chars)]
    rgb = doc.add(Stream({"N": 3}, icc_profile(), compress=True))
    catalog, page_tree, struct_root, document_element, outline = (doc.reserve() for _ in range(5))
    font_resources = {"F%d" % i: f.ref for i, f in enumerate(fonts)}

    page_refs: List[Any] = []
    nums: List[Any] = []
    sections: List[Any] = []
    outline_items: List[Any] = []
    for number in range(pages):
        page = doc.reserve()
        figure = number % 10 != 9
        parent_tree: List[Any] = []
        content = bytearray()
        y = [770]

        def show(tag: str, mcid: int, text: str) -> None:
            font = ROLES.get(tag, 0)
            size = 14 if tag == "H1" else 9
            y[0] -= size + 3
            content.extend(b"/%s <</MCID %d>> BDC BT /F%d %d Tf 1 0 0 1 72 %d Tm %s Tj ET EMC\n" % (
                tag.encode(), mcid, font, size, max(y[0], 20), F._pdf_string(fonts[font].encode(text))))

        def mark(tag: str, mcid: int, kid: Any) -> None:
            if kid is None:
                content.extend(b"/Figure <</MCID %d>> BDC q 96 0 0 64 400 80 cm /Im0 Do Q EMC\n" % mcid)
            else:
                show(tag, mcid, kid)

        sections.append(structure_element(doc, page, section(number, figure), document_element, parent_tree, mark)[0])
        nums += [number, parent_tree]
        resources: Dict[str, Any] = {"Font": font_resources}
        if figure:
            image = Stream({"Type": Name("XObject"), "Subtype": Name("Image"), "Width": 96, "Height": 64,
                            "ColorSpace": [Name("ICCBased"), rgb], "BitsPerComponent": 8}, picture(number),
                           compress=True)
            resources["XObject"] = {"Im0": doc.add(image)}
        doc.set(page, {"Type": Name("Page"), "Parent": page_tree, "MediaBox": [0, 0, 612, 792],
                       "Resources": resources, "StructParents": number, "Tabs": Name("S"),
                       "Contents": doc.add(Stream({}, bytes(content), compress=True))})
        page_refs.append(page)
        outline_items.append((page, number))

    # The outline: an entry per page, each with two children.
    entries = [doc.reserve() for _ in outline_items]
    for index, ((page, number), ref) in enumerate(zip(outline_items, entries)):
        children = [doc.reserve(), doc.reserve()]
        for k, child in enumerate(children):
            item = {"Title": String(b"Part %d.%d" % (number + 1, k + 1)), "Parent": ref,
                    "Dest": [page, Name("XYZ"), 0, 700 - 200 * k, 0]}
            if k == 0:
                item["Next"] = children[1]
            else:
                item["Prev"] = children[0]
            doc.set(child, item)
        item = {"Title": String(b"Section %d" % (number + 1)), "Parent": outline, "Dest": [page, Name("Fit")],
                "First": children[0], "Last": children[1], "Count": -2}
        if index > 0:
            item["Prev"] = entries[index - 1]
        if index + 1 < len(entries):
            item["Next"] = entries[index + 1]
        doc.set(ref, item)
    doc.set(outline, {"Type": Name("Outlines"), "First": entries[0], "Last": entries[-1], "Count": len(entries)})

    doc.set(document_element, {"Type": Name("StructElem"), "S": Name("Document"), "P": struct_root, "K": sections})
    doc.set(struct_root, {"Type": Name("StructTreeRoot"), "K": [document_element], "ParentTree": {"Nums": nums},
                          "ParentTreeNextKey": pages, "RoleMap": {"Chapter": Name("Sect")}})
    doc.set(page_tree, {"Type": Name("Pages"), "Kids": page_refs, "Count": pages})
    doc.set(catalog, {
        "Type": Name("Catalog"), "Pages": page_tree, "Lang": String(b"en-US"),
        "ViewerPreferences": {"DisplayDocTitle": True},
        "Metadata": doc.add(metadata_stream(xmp(conformance=damage != "xmp"))),
        "StructTreeRoot": struct_root, "MarkInfo": {"Marked": True}, "Outlines": outline,
        "PageMode": Name("UseOutlines"),
        "OutputIntents": [{"Type": Name("OutputIntent"), "S": Name("GTS_PDFA1"),
                           "OutputConditionIdentifier": String(b"sRGB"), "DestOutputProfile": rgb}],
    })
    doc.root = catalog
    return doc


def write(path: Path, pages: int, damage: str = "") -> None:
    data = large_document(pages, damage).to_bytes()
    if damage == "header":
        data = b"%PDX-" + data[5:]
    path.write_bytes(data)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--pages", type=int, default=500)
    parser.add_argument("--damage", choices=["header", "xmp"], default="")
    args = parser.parse_args()
    write(Path(args.out), args.pages, args.damage)
    print(f"{args.out}: {args.pages} pages, {Path(args.out).stat().st_size / 1e6:.1f} MB")


if __name__ == "__main__":
    main()
