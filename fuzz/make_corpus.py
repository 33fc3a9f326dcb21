#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_validate into a directory.

A seed is one profile-selector byte (byte % 10: 0 1b, 1 1a, 2 2b, 3 2a, 4 2u,
5 3b, 6 3a, 7 3u, 8 ua1, 9 the declared profile) followed by a PDF.  The PDFs
come from two places:

* documents written here with the tests' fixture writer (tests/python/pdfgen.py),
  one for each area the core inspects;
* every PDF the Python tests build at import time: module-level byte strings
  and the byte arguments of their parametrised cases (this part needs the
  orlune package and pytest to import the test modules; a module that does not
  import is skipped).

Inputs larger than --max-size are left out; duplicates are written once.

    python3 fuzz/make_corpus.py OUTPUT_DIR [--max-size BYTES]
"""

from __future__ import annotations

import argparse
import hashlib
import importlib
import sys
import zlib
from pathlib import Path
from typing import Dict, Iterable, Iterator, List, Tuple

ROOT = Path(__file__).resolve().parent.parent
TESTS = ROOT / "tests" / "python"
sys.path.insert(0, str(TESTS))

from pdfgen import (  # noqa: E402
    Document,
    Name,
    Ref,
    Stream,
    String,
    metadata_stream,
    minimal_document,
    page_tree_document,
    pages_document,
)

CODES = ["1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1"]
AUTO = 9


def xmp(part: str, conformance: str = "", ua: bool = False, title: bool = True) -> bytes:
    props = b""
    ns = b""
    if part:
        ns += b' xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/"'
        props += b"<pdfaid:part>%s</pdfaid:part>" % part.encode()
        if conformance:
            props += b"<pdfaid:conformance>%s</pdfaid:conformance>" % conformance.encode()
    if ua:
        ns += b' xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/"'
        props += b"<pdfuaid:part>1</pdfuaid:part>"
    if title:
        ns += b' xmlns:dc="http://purl.org/dc/elements/1.1/"'
        props += b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Seed</rdf:li></rdf:Alt></dc:title>'
    return (
        b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
        b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
        b'<rdf:Description rdf:about=""' + ns + b">" + props + b"</rdf:Description></rdf:RDF></x:xmpmeta>\n"
        b'<?xpacket end="w"?>'
    )


def with_xmp(doc: Document, packet: bytes, **catalog: object) -> Document:
    cat = doc.get(doc.root)
    cat["Metadata"] = doc.add(metadata_stream(packet))
    cat.update(catalog)
    return doc


def icc_header() -> bytes:
    header = bytearray(128)
    header[0:4] = (128 + 4).to_bytes(4, "big")
    header[8:12] = bytes([2, 0x10, 0, 0])
    header[12:16] = b"mntr"
    header[16:20] = b"RGB "
    header[20:24] = b"XYZ "
    header[36:40] = b"acsp"
    return bytes(header) + (0).to_bytes(4, "big")


def tagged_document() -> Document:
    """Tagged text and a figure with a structure tree, role map, language,
    outline, link annotation, form field and an embedded file."""
    doc = Document("1.7")
    font = doc.add({"Type": Name("Font"), "Subtype": Name("TrueType"), "BaseFont": Name("Seed"),
                    "FirstChar": 32, "LastChar": 126, "Widths": [500] * 95, "Encoding": Name("WinAnsiEncoding"),
                    "FontDescriptor": doc.add({"Type": Name("FontDescriptor"), "FontName": Name("Seed"), "Flags": 32,
                                               "FontBBox": [0, 0, 1000, 1000], "ItalicAngle": 0, "Ascent": 800,
                                               "Descent": -200, "CapHeight": 700, "StemV": 80,
                                               "FontFile2": doc.add(Stream({"Length1": 12}, b"\x00\x01\x00\x00"
                                                                           + bytes(8)))})})
    content = (b"/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Tagged text) Tj ET EMC\n"
               b"/Figure <</MCID 1>> BDC q 10 0 0 10 72 600 cm /Im1 Do Q EMC\n"
               b"/Artifact BMC 0 0 1 rg 0 0 5 5 re f EMC\n")
    image = doc.add(Stream({"Type": Name("XObject"), "Subtype": Name("Image"), "Width": 1, "Height": 1,
                            "ColorSpace": Name("DeviceRGB"), "BitsPerComponent": 8}, b"\x10\x20\x30"))
    pages_document(doc, Stream({}, content, compress=True), {"Font": {"F1": font}, "XObject": {"Im1": image}},
                   page_extra={"StructParents": 0, "Tabs": Name("S")})
    page = doc.get(doc.root)["Pages"]
    page_ref = doc.get(page)["Kids"][0]
    root = doc.reserve()
    para = doc.add({"Type": Name("StructElem"), "S": Name("P"), "P": root, "Pg": page_ref, "K": 0})
    fig = doc.add({"Type": Name("StructElem"), "S": Name("Image"), "P": root, "Pg": page_ref, "K": 1,
                   "Alt": String(b"A square")})
    link = doc.add({"Type": Name("Annot"), "Subtype": Name("Link"), "Rect": [72, 690, 200, 714],
                    "Contents": String(b"Link"), "F": 4, "StructParent": 1,
                    "A": {"S": Name("URI"), "URI": String(b"https://example.invalid/")}})
    widget = doc.add({"Type": Name("Annot"), "Subtype": Name("Widget"), "FT": Name("Tx"), "T": String(b"f1"),
                      "Rect": [72, 500, 200, 520], "F": 4, "TU": String(b"Field"),
                      "AP": {"N": doc.add(Stream({"Type": Name("XObject"), "Subtype": Name("Form"),
                                                  "BBox": [0, 0, 128, 20]}, b"/Tx BMC EMC"))}})
    doc.get(page_ref)["Annots"] = [link, widget]
    doc.set(root, {"Type": Name("StructTreeRoot"), "K": [doc.add({"Type": Name("StructElem"), "S": Name("Document"),
                                                                   "P": root, "K": [para, fig]})],
                   "RoleMap": {"Para": Name("P")},
                   "ParentTree": {"Nums": [0, [para, fig], 1, link]}, "ParentTreeNextKey": 2})
    outline = doc.reserve()
    item = doc.add({"Title": String(b"Start"), "Parent": outline, "Dest": [page_ref, Name("Fit")]})
    doc.set(outline, {"Type": Name("Outlines"), "First": item, "Last": item, "Count": 1})
    embedded = doc.add(Stream({"Type": Name("EmbeddedFile"), "Subtype": Name("text#2Fplain")}, b"hello"))
    filespec = doc.add({"Type": Name("Filespec"), "F": String(b"a.txt"), "UF": String(b"a.txt"),
                    "AFRelationship": Name("Data"), "EF": {"F": embedded}})
    doc.get(doc.root).update(
        StructTreeRoot=root, MarkInfo={"Marked": True}, Lang=String(b"en-US"), Outlines=outline,
        ViewerPreferences={"DisplayDocTitle": True}, AcroForm={"Fields": [widget], "NeedAppearances": False},
        Names={"EmbeddedFiles": {"Names": [String(b"a.txt"), filespec]}}, AF=[filespec],
        OutputIntents=[{"Type": Name("OutputIntent"), "S": Name("GTS_PDFA1"),
                        "OutputConditionIdentifier": String(b"sRGB"),
                        "DestOutputProfile": doc.add(Stream({"N": 3}, icc_header()))}],
    )
    return doc


def graphics_document() -> bytes:
    """Colour spaces, transparency, shading, patterns, a Type 3 font, an
    inline image, optional content and JavaScript and Launch actions."""
    doc = Document("1.6")
    form = doc.add(Stream({"Type": Name("XObject"), "Subtype": Name("Form"), "BBox": [0, 0, 10, 10],
                           "Group": {"S": Name("Transparency"), "CS": Name("DeviceRGB")}},
                          b"/GS1 gs 1 0 0 rg 0 0 10 10 re f"))
    glyph = doc.add(Stream({}, b"1000 0 0 0 750 750 d1 0 0 750 750 re f"))
    type3 = doc.add({"Type": Name("Font"), "Subtype": Name("Type3"), "FontBBox": [0, 0, 750, 750],
                     "FontMatrix": [0.001, 0, 0, 0.001, 0, 0], "CharProcs": {"a": glyph},
                     "Encoding": {"Type": Name("Encoding"), "Differences": [97, Name("a")]},
                     "FirstChar": 97, "LastChar": 97, "Widths": [1000]})
    ocg = doc.add({"Type": Name("OCG"), "Name": String(b"Layer")})
    content = (b"/CS0 cs 0.2 0.3 0.4 sc /GS1 gs /Fm1 Do /P0 scn 0 0 50 50 re f /Sh0 sh\n"
               b"BT /T3 24 Tf 100 100 Td (a) Tj ET\n/OC /L1 BDC EMC\n"
               b"BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 00ff00ff> EI\n"
               b"[1 2] 0 d 2 J 1 j 4 M 0.5 w\n")
    resources = {
        "ColorSpace": {"CS0": [Name("ICCBased"), doc.add(Stream({"N": 3}, icc_header()))]},
        "ExtGState": {"GS1": {"Type": Name("ExtGState"), "ca": 0.5, "CA": 0.5, "BM": Name("Multiply"),
                              "SMask": Name("None"), "TR": Name("Identity")}},
        "XObject": {"Fm1": form},
        "Font": {"T3": type3},
        "Pattern": {"P0": doc.add(Stream({"PatternType": 1, "PaintType": 1, "TilingType": 1, "BBox": [0, 0, 4, 4],
                                          "XStep": 4, "YStep": 4, "Resources": {}}, b"0 0 2 2 re f"))},
        "Shading": {"Sh0": {"ShadingType": 2, "ColorSpace": Name("DeviceGray"), "Coords": [0, 0, 1, 1],
                            "Function": {"FunctionType": 2, "Domain": [0, 1], "C0": [0], "C1": [1], "N": 1}}},
        "Properties": {"L1": ocg},
    }
    pages_document(doc, Stream({}, content), resources,
                   page_extra={"Group": {"S": Name("Transparency"), "CS": Name("DeviceCMYK")},
                               "AA": {"O": {"S": Name("JavaScript"), "JS": String(b"app.alert(1)")}}},
                   catalog_extra={"OCProperties": {"OCGs": [ocg], "D": {"Order": [ocg], "AS": []}},
                                  "OpenAction": {"S": Name("Launch"), "F": String(b"x.exe"),
                                                 "Next": {"S": Name("Named"), "N": Name("NextPage")}}})
    return doc.to_bytes()


def xref_stream(doc: Document, packed: Iterable[int]) -> bytes:
    """``doc`` with a cross-reference stream, the objects in ``packed`` in one
    object stream."""
    packed = sorted(packed)
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    entries: Dict[int, Tuple[int, int, int]] = {}
    for (num, gen), value in sorted(doc.objects.items()):
        if num not in packed:
            entries[num] = (1, len(out), gen)
            out += doc.object_bytes(num, gen, value)
    from pdfgen import serialize

    stm = max(n for n, _ in doc.objects) + 1
    bodies = [serialize(doc.objects[(n, 0)]) for n in packed]
    header, offset = b"", 0
    for index, (n, body) in enumerate(zip(packed, bodies)):
        header += b"%d %d " % (n, offset)
        offset += len(body) + 1
        entries[n] = (2, stm, index)
    entries[stm] = (1, len(out), 0)
    data = header + b"\n".join(bodies)
    out += doc.object_bytes(stm, 0, Stream({"Type": Name("ObjStm"), "N": len(packed), "First": len(header),
                                            "Filter": Name("FlateDecode")}, zlib.compress(data)))
    xref = stm + 1
    entries[xref] = (1, len(out), 0)
    rows = b"".join(bytes([k]) + a.to_bytes(4, "big") + b.to_bytes(2, "big")
                    for k, a, b in (entries.get(n, (0, 0, 0)) for n in range(xref + 1)))
    d = doc.trailer_dict(xref + 1)
    d.update(Type=Name("XRef"), W=[1, 4, 2])
    at = len(out)
    out += doc.object_bytes(xref, 0, Stream(d, rows, compress=True))
    out += b"startxref\n%d\n%%%%EOF\n" % at
    return bytes(out)


def own_documents() -> Iterator[Tuple[int, bytes]]:
    yield 0, minimal_document().to_bytes()
    yield 8, minimal_document("1.7", content=b"BT /F1 1 Tf (x) Tj ET").to_bytes()
    declarations = [("1", "B", False), ("1", "A", False), ("2", "B", False), ("2", "A", False), ("2", "U", False),
                    ("3", "B", False), ("3", "A", False), ("3", "U", False), ("", "", True)]
    for part, conf, ua in declarations:
        yield AUTO, with_xmp(minimal_document("1.7"), xmp(part, conf, ua)).to_bytes()
    yield AUTO, with_xmp(minimal_document(), xmp("2", "b")).to_bytes()  # lower-case conformance
    yield AUTO, with_xmp(minimal_document(), xmp("1", "B", ua=True)).to_bytes()  # both schemas
    yield 4, page_tree_document(7, fanout=2).to_bytes()
    yield 2, minimal_document(content=b"q 1 0 0 1 0 0 cm 0 g 0 0 1 1 re f Q", compress=True).to_bytes()
    rc4 = with_xmp(minimal_document(content=b"BT (secret) Tj ET"), xmp("1", "B"))
    rc4.encrypt_rc4()
    yield 0, rc4.to_bytes()
    locked = minimal_document()
    locked.add_unopenable_encryption()
    yield 8, locked.to_bytes()
    yield 1, minimal_document().to_bytes(xref="none")
    yield 5, minimal_document().to_bytes(xref="garbage")
    yield 0, minimal_document().to_bytes(xref="none", trailer=False)
    tagged = tagged_document()
    yield 8, with_xmp(tagged, xmp("", "", ua=True)).to_bytes()
    yield 6, with_xmp(tagged_document(), xmp("3", "A")).to_bytes()
    yield 3, graphics_document()
    doc = tagged_document()
    yield 7, xref_stream(doc, [n for (n, _), v in doc.objects.items() if not isinstance(v, Stream)])
    # Deep structures stay under the size cap.
    chain = minimal_document()
    prev = chain.reserve()
    chain.get(Ref(1))["Pages"] = prev
    for _ in range(40):
        nxt = chain.reserve()
        chain.set(prev, nxt)
        prev = nxt
    chain.set(prev, Ref(2))
    yield 0, chain.to_bytes()
    yield 2, minimal_document().to_bytes().replace(b"/Resources", b"/X " + b"[" * 600 + b"]" * 600 + b" /Resources")


def harvested() -> Iterator[bytes]:
    """PDFs the Python tests build at import time."""
    for path in sorted(TESTS.glob("test_*.py")):
        try:
            module = importlib.import_module(path.stem)
        except BaseException as exc:  # a module that cannot import here adds nothing
            print("make_corpus: skipping %s: %s" % (path.name, exc), file=sys.stderr)
            continue
        values: List[object] = list(vars(module).values())
        for value in list(values):
            for mark in getattr(value, "pytestmark", []) or []:
                if mark.name == "parametrize" and len(mark.args) > 1:
                    for case in mark.args[1]:
                        values.extend(getattr(case, "values", case if isinstance(case, tuple) else (case,)))
        for value in values:
            if isinstance(value, (bytes, bytearray)) and b"%PDF" in value[:1024]:
                yield bytes(value)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("output", type=Path)
    parser.add_argument("--max-size", type=int, default=64 * 1024)
    parser.add_argument("--no-harvest", action="store_true", help="only the documents written here")
    args = parser.parse_args()
    args.output.mkdir(parents=True, exist_ok=True)

    seeds: Dict[str, bytes] = {}

    def add(selector: int, data: bytes) -> None:
        seed = bytes([selector]) + data
        if len(seed) <= args.max_size:
            seeds.setdefault(hashlib.sha1(seed).hexdigest(), seed)

    for selector, data in own_documents():
        add(selector, data)
    own = len(seeds)
    if not args.no_harvest:
        for index, data in enumerate(harvested()):
            # Spread the profiles; documents that declare one also run as declared.
            add(index % len(CODES), data)
            if b"pdfaid:" in data or b"pdfuaid:" in data:
                add(AUTO, data)
    for name, seed in seeds.items():
        (args.output / name).write_bytes(seed)
    print("make_corpus: %d seeds (%d written here, %d from the tests) in %s"
          % (len(seeds), own, len(seeds) - own, args.output))
    return 0


if __name__ == "__main__":
    sys.exit(main())
