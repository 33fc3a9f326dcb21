#!/usr/bin/env python3
"""Writes the seed corpus of a fuzz target into a directory, or the test
documents as plain PDF files.

fuzz_validate (the default --target): a seed is one profile-selector byte
(byte % 10: 0 1b, 1 1a, 2 2b, 3 2a, 4 2u, 5 3b, 6 3a, 7 3u, 8 ua1, 9 the
declared profile) followed by a PDF.  The PDFs come from three places:

* documents written here with the tests' fixture writer (tests/python/pdfgen.py),
  one for each area the core inspects;
* every PDF the Python tests build at import time: module-level byte strings
  (also inside module-level tuples, lists and dicts) and the byte arguments of
  their parametrised cases (this part needs the orlune package and pytest to
  import the test modules; a module that does not import is skipped);
* with --mutants, the damaged copies test_mutation.py validates.

The small targets' seeds (--target raw_parser, content_tokens, xmp) are
written here: PDF values, content streams and XMP packets, each with the
byte in front that the target reads first (raw_parser: limits and file
scan; content_tokens: piece size; xmp: none), plus for raw_parser the
documents above scanned as whole files.

--pdf writes the documents (not the small seeds) as NAME.pdf files without
the selector byte, for validating them with the orlune package.

Inputs larger than --max-size are left out; duplicates are written once.
fuzz/seeds/TARGET holds the committed seeds ctest replays; they are written by

    python3 fuzz/make_corpus.py --target TARGET --no-harvest fuzz/seeds/TARGET

    python3 fuzz/make_corpus.py OUTPUT_DIR [--target T] [--max-size BYTES] [--no-harvest] [--mutants] [--pdf]
"""

from __future__ import annotations

import argparse
import hashlib
import importlib.util
import struct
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
    Raw,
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


def jpx_document() -> bytes:
    """A page painting a JPEG 2000 image (five channels) whose header box
    gives its length in XLBox (LBox 1) and whose codestream box runs to the
    end of the data (LBox 0)."""

    def box(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", 8 + len(body)) + kind + body

    header = box(b"ihdr", struct.pack(">IIHBBBB", 1, 1, 5, 7, 7, 0, 0))
    header += box(b"colr", b"\x01\x00\x00" + struct.pack(">I", 16))
    data = (box(b"jP  ", b"\r\n\x87\n") + box(b"ftyp", b"jp2 \0\0\0\0jp2 ")
            + struct.pack(">I4sQ", 1, b"jp2h", 16 + len(header)) + header
            + struct.pack(">I4s", 0, b"jp2c") + b"\xff\x4f\xff\x51")
    doc = minimal_document("1.7", content=b"q 1 0 0 1 0 0 cm /Im0 Do Q")
    image = doc.add(Stream({"Type": Name("XObject"), "Subtype": Name("Image"), "Width": 1, "Height": 1,
                            "Filter": Name("JPXDecode")}, data))
    doc.get(Ref(3))["Resources"] = {"XObject": {"Im0": image}}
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
    # Objects the reader cannot read, reached by a reference: an unclosed
    # action, and a font nested past 500 levels in an object stream.
    unclosed = minimal_document()
    unclosed.get(Ref(1))["OpenAction"] = unclosed.add(Raw(b"<< /S /JavaScript /JS (x)"))
    yield 3, unclosed.to_bytes()
    packed = minimal_document(content=b"BT /F1 1 Tf (x) Tj ET")
    font = packed.add(Raw(b"<< /Type /Font /Subtype /Type1 /BaseFont /F /X " + b"[" * 600 + b"]" * 600 + b" >>"))
    packed.get(Ref(3))["Resources"] = {"Font": {"F1": font}}
    yield 0, xref_stream(packed, [font.num])
    # An unused font whose descriptor ends a reference chain deeper than
    # fuzz_validate's depth limit (32): only the exhaustive run's font count
    # follows it, and without a declaration lazy ends at the profile choice.
    deep = minimal_document()
    prev = deep.reserve()
    deep.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Unused"), "FontDescriptor": prev})
    for _ in range(40):
        nxt = deep.reserve()
        deep.set(prev, nxt)
        prev = nxt
    deep.set(prev, {"Type": Name("FontDescriptor"), "FontName": Name("Unused")})
    yield AUTO, deep.to_bytes()
    yield 2, jpx_document()
    yield from repeated_work_documents()


def repeated_work_documents() -> Iterator[Tuple[int, bytes]]:
    """Procedures run over and over: a form drawn from one stream and from
    an artifact, closing its caller's sequence, a tiling pattern filled and a
    Type 3 glyph shown many times, an appearance shared by many annotations,
    and attachments whose content shares one budget."""
    form = {"Type": Name("XObject"), "Subtype": Name("Form"), "BBox": [0, 0, 1, 1]}
    doc = Document("1.7")
    f = doc.add(Stream(form, b"0 0 m 0 0 1 1 re f\n" * 50))
    closing = doc.add(Stream(form, b"EMC"))
    pages_document(doc, Stream({}, b"/F Do\n" * 100 + b"/Artifact BMC /F Do /G Do /F Do\n" * 20, compress=True),
                   {"XObject": {"F": f, "G": closing}})
    yield 8, doc.to_bytes()
    doc = Document("1.7")
    pattern = doc.add(Stream({"PatternType": 1, "PaintType": 1, "TilingType": 1, "BBox": [0, 0, 1, 1], "XStep": 1,
                              "YStep": 1, "Resources": {}}, b"0 0 m\n" * 200))
    glyph = doc.add(Stream({}, b"1 0 0 0 1 1 d1 " + b"0 0 m\n" * 200))
    font = doc.add({"Type": Name("Font"), "Subtype": Name("Type3"), "FontBBox": [0, 0, 1, 1],
                    "FontMatrix": [1, 0, 0, 1, 0, 0], "FirstChar": 65, "LastChar": 66, "Widths": [1, 1],
                    "Encoding": {"Differences": [65, Name("a"), Name("b")]}, "CharProcs": {"a": glyph, "b": glyph}})
    content = b"/Pattern cs " + b"/P scn 0 0 1 1 re f\n" * 500 + b"BT /T 1 Tf " + b"(ABAB) Tj\n" * 500 + b"ET"
    pages_document(doc, Stream({}, content, compress=True), {"Pattern": {"P": pattern}, "Font": {"T": font}})
    yield 2, doc.to_bytes()
    doc = Document("1.7")
    appearance = doc.add(Stream(form, b"0 0 m\n" * 2000, compress=True))
    annot = doc.add({"Type": Name("Annot"), "Subtype": Name("Square"), "Rect": [0, 0, 1, 1], "F": 4,
                     "AP": {"N": appearance}})
    pages_document(doc, Stream({}, b"q Q"), page_extra={"Annots": [annot] * 3000})
    yield 8, doc.to_bytes()
    inner = with_xmp(minimal_document("1.7", content=b"0 0 m\n" * 150_000, compress=True), xmp("2", "B"))
    attached = inner.to_bytes()
    doc = with_xmp(minimal_document("1.7"), xmp("2", "B"))
    names = []
    for k in range(8):
        name = String(b"a%d.pdf" % k)
        data = doc.add(Stream({"Type": Name("EmbeddedFile"), "Subtype": Name("application/pdf")}, attached))
        names += [name, doc.add({"Type": Name("Filespec"), "F": name, "UF": name, "EF": {"F": data}})]
    doc.get(doc.root)["Names"] = {"EmbeddedFiles": {"Names": names}}
    yield AUTO, doc.to_bytes()


def harvested() -> Iterator[Tuple[str, bytes]]:
    """(module name, PDF) for the PDFs the Python tests build at import time."""
    for path in sorted(TESTS.glob("*/test_*.py")):
        # A test module may import its siblings (test_threads imports
        # test_mutation), as under pytest's rootdir-relative imports.
        if str(path.parent) not in sys.path:
            sys.path.insert(0, str(path.parent))
        try:
            if path.stem in sys.modules:
                module = sys.modules[path.stem]
            else:
                spec = importlib.util.spec_from_file_location(path.stem, path)
                module = importlib.util.module_from_spec(spec)
                sys.modules[path.stem] = module
                spec.loader.exec_module(module)
        except BaseException as exc:  # a module that cannot import here adds nothing
            sys.modules.pop(path.stem, None)
            print("make_corpus: skipping %s: %s" % (path.relative_to(TESTS), exc), file=sys.stderr)
            continue
        values: List[object] = list(vars(module).values())
        for value in list(values):
            for mark in getattr(value, "pytestmark", []) or []:
                if mark.name == "parametrize" and len(mark.args) > 1:
                    for case in mark.args[1]:
                        if hasattr(case, "marks") and isinstance(getattr(case, "values", None), tuple):
                            values.extend(case.values)  # pytest.param(...)
                        else:
                            values.extend(case if isinstance(case, tuple) else (case,))
        for data in _pdfs_in(values, depth=3):
            yield path.stem, data


def _pdfs_in(values: Iterable[object], depth: int) -> Iterator[bytes]:
    for value in values:
        if isinstance(value, (bytes, bytearray)):
            if b"%PDF" in value[:1024]:
                yield bytes(value)
        elif depth > 0 and isinstance(value, (tuple, list)):
            yield from _pdfs_in(value, depth - 1)
        elif depth > 0 and isinstance(value, dict):
            yield from _pdfs_in(value.values(), depth - 1)


def mutated() -> Iterator[Tuple[str, int, bytes]]:
    """(label, selector, PDF) for the mutants test_mutation.py validates."""
    sys.path.insert(0, str(TESTS / "robustness"))
    import test_mutation  # noqa: E402  (needs pytest, not orlune)

    for name, (data, profile) in test_mutation.FIXTURES.items():
        selector = CODES.index(profile) if profile else AUTO
        for index, (_, mutant) in enumerate(test_mutation.mutants(data, name)):
            yield "mutant-%s-%03d" % (name, index), selector, mutant


# ---------------------------------------------------------------------------
# Seeds of the small targets


def raw_parser_seeds() -> Iterator[bytes]:
    """First byte: bits 0-1 pick the parser limits (0 the file scan's, 1
    tiny, 2 small, 3 none), bit 7 scans the rest as a whole file."""
    values = [
        b"<< /Type /Catalog /Pages 2 0 R /Kids [3 0 R 4 0 R] /Count 2 /A#42 /A#4 /# >>",
        b"[1 -2 +3 4.5 -.5 +.5 . - + 1.2.3 12345678901234567890123456789012345678901 -0 true false null]",
        rb"(plain) (nested (paren) s) (esc\\aped \( \) \n\r\t\b\f \101\12\1234 \8 \\" + b"\\\r\n) (cr\rlf\r\n)",
        b"<4 1> <41G> <> <0a1> <  > <414243",
        b"<< /K 1 /K 2 /K [3] >> << >> <</A<</B<</C 1>>>>>> % comment\n 1 0 R 7 0 obj endobj stream",
        b"[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]] ((((((((((((((()))))))))))))))",
        b"1 0 R 1 0 2 0 R 99999999999999999999 0 R 1 % c\n 0 % c\n R <</Length 12 0 R>>",
        b"/Name /Nam#65 /#41#42 / /\x80\xff ] > ) { } [ << /Key",
    ]
    for index, value in enumerate(values):
        yield bytes([index % 4]) + value
    yield bytes([0x80]) + minimal_document().to_bytes()
    doc = tagged_document()
    yield bytes([0x81]) + xref_stream(doc, [n for (n, _), v in doc.objects.items() if not isinstance(v, Stream)])
    yield bytes([0x82]) + b"%PDF-1.4\n1 0 obj\n<< /A [1 2 (x)] >>\nendobj\n2 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n" \
        b"xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000043 00000 n \ntrailer\n<< /Size 3 /Root 1 0 R >>\n" \
        b"startxref\n92\n%%EOF\n"


def content_seeds() -> Iterator[bytes]:
    """First byte: the piece size (1 + byte % 64 tokens)."""
    streams = [
        b"q BI /W 1 /H 1 /CS /G /BPC 8 ID \x00 EI Q",
        b"BI /W 2 /H 2 /ColorSpace /RGB /F [/AHx /LZW] /I true /Intent /Perceptual ID 00ff xEI 00> EI\n"
        b"BI /W 1 /H 1 /Filter /Fl /Interpolate false ID x EI BI /W 1 ID no end",
        b"BT /F1 12 Tf 72 700 Td (Hello (nested) \\) world) Tj [(A) -120 (B)] TJ T* (x) ' 1 2 (y) \" ET",
        b"/Span << /MCID 0 /ActualText <FEFF0041> /Lang (en) >> BDC 0 0 d0 1 0 0 1 0 0 d1 d2 dd EMC",
        b"[ BI ] << /A 1 >> (a\\) <0A1> <0G> <0 A> 1e-39 0.0 -0 2147483648 32767.5 1.5e308 /A#42 /A#4 /A#+4 % c\n",
        b"q 1 0 0 1 0 0 cm /GS1 gs /CS0 cs 0.2 0.3 0.4 sc /P0 scn 0 0 50 50 re f /Sh0 sh /Fm1 Do Q\r\n"
        b"/OC /L1 BDC EMC [1 2] 0 d 2 J 1 j 4 M 0.5 w { } ] >> << %no end",
        b"(" + b"x" * 300 + b") /" + b"N" * 130 + b" <" + b"a" * 61 + b">",
        b"(unterminated <also [never << closed",
    ]
    for index, stream in enumerate(streams):
        yield bytes([index * 7 % 64]) + stream


def xmp_seeds() -> Iterator[bytes]:
    """Whole packets: the identification declarations, a packet with
    Dublin Core, dates and an extension schema, other encodings and broken
    ones."""
    yield xmp("1", "B")
    yield xmp("3", "U", ua=True)
    yield xmp("2", "b", title=False)
    rich = xmp("2", "A").replace(
        b'<rdf:Description rdf:about=""',
        b'<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/"'
        b' xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/"'
        b' xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#"'
        b' xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#" xmlns:ex="http://example.com/ns/ex/"'
        b' xmp:CreatorTool="seed" pdf:Producer="seed"',
    ).replace(
        b"</rdf:Description>",
        b"<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Seq></dc:creator>"
        b'<dc:description><rdf:Alt><rdf:li xml:lang="en-GB">d</rdf:li><rdf:li xml:lang="x-default">d</rdf:li>'
        b"</rdf:Alt></dc:description>"
        b"<xmp:CreateDate>2024-02-03T04:05:06+01:00</xmp:CreateDate><xmp:ModifyDate>2024</xmp:ModifyDate>"
        b"<pdf:Keywords>k</pdf:Keywords>"
        b"<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
        b"<pdfaSchema:schema>Example</pdfaSchema:schema>"
        b"<pdfaSchema:namespaceURI>http://example.com/ns/ex/</pdfaSchema:namespaceURI>"
        b"<pdfaSchema:prefix>ex</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>"
        b"<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>count</pdfaProperty:name>"
        b"<pdfaProperty:valueType>Integer</pdfaProperty:valueType>"
        b"<pdfaProperty:category>external</pdfaProperty:category>"
        b"<pdfaProperty:description>n</pdfaProperty:description></rdf:li>"
        b"</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas>"
        b"<ex:count>3</ex:count><ex:undeclared>x</ex:undeclared></rdf:Description>",
        1,
    )
    yield rich
    text = xmp("", "", ua=True).decode("utf-8")
    yield b"\xfe\xff" + text.encode("utf-16-be")
    yield text.encode("utf-16-le")
    yield xmp("1", "A").replace(b'begin="\xef\xbb\xbf"', b'begin="" bytes="1234" encoding="UTF-8"')
    yield b'<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "b">]><x:xmpmeta xmlns:x="adobe:ns:meta/"/>'
    yield b"<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" \
        b"<rdf:Description rdf:about='' rdf:ID='i' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='1'" \
        b" pdfaid:conformance='B'><pdfaid:part><![CDATA[2]]></pdfaid:part></rdf:Description>" \
        b"<rdf:Description rdf:about='other'/></rdf:RDF></x:xmpmeta>"
    yield b"<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" \
        b"<rdf:Description><rdf:li>\x01\x1f</rdf:li><unclosed>"


# ---------------------------------------------------------------------------


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("output", type=Path)
    parser.add_argument("--target", choices=["validate", "raw_parser", "content_tokens", "xmp"], default="validate")
    parser.add_argument("--max-size", type=int, default=64 * 1024)
    parser.add_argument("--no-harvest", action="store_true", help="only the documents written here")
    parser.add_argument("--mutants", action="store_true", help="also the mutants of test_mutation.py")
    parser.add_argument("--pdf", action="store_true", help="write the documents as NAME.pdf, without selector bytes")
    args = parser.parse_args()
    args.output.mkdir(parents=True, exist_ok=True)

    seeds: Dict[str, Tuple[str, bytes]] = {}

    def add(label: str, seed: bytes) -> None:
        if len(seed) <= args.max_size:
            seeds.setdefault(hashlib.sha1(seed).hexdigest(), (label, seed))

    small = {"raw_parser": raw_parser_seeds, "content_tokens": content_seeds, "xmp": xmp_seeds}
    if args.target in small and not args.pdf:
        for seed in small[args.target]():
            add("", seed)
        own = len(seeds)
    else:
        # Documents: as they are for --pdf, behind a selector byte otherwise.
        def add_document(label: str, selector: int, data: bytes) -> None:
            add(label, data if args.pdf else bytes([selector]) + data)

        for index, (selector, data) in enumerate(own_documents()):
            add_document("own-%02d" % index, selector, data)
        own = len(seeds)
        if not args.no_harvest:
            for index, (module, data) in enumerate(harvested()):
                # Spread the profiles; documents that declare one also run as declared.
                add_document(module, index % len(CODES), data)
                if not args.pdf and (b"pdfaid:" in data or b"pdfuaid:" in data):
                    add_document(module, AUTO, data)
        if args.mutants:
            for label, selector, data in mutated():
                add_document(label, selector, data)
    for name, (label, seed) in seeds.items():
        if args.pdf:
            (args.output / ("%s-%s.pdf" % (label, name[:12]))).write_bytes(seed)
        else:
            (args.output / name).write_bytes(seed)
    print("make_corpus: %d %s (%d written here, %d from the tests) in %s"
          % (len(seeds), "documents" if args.pdf else "seeds", own, len(seeds) - own, args.output))
    return 0


if __name__ == "__main__":
    sys.exit(main())
