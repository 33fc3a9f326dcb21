"""Fonts as producers embed them: TrueType, Type0/CIDFontType2, CFF, Type 1,
OpenType and Type 3 fonts built from the fonts the system ships validate with
no font failure; each defect in the table below gives its own rule."""

from __future__ import annotations

from typing import Callable, List, Sequence

import pytest

from orlune import validate_pdf_bytes

import font_pdf as F
from pdfgen import Document, Name, Stream, String
from timebox import bounded

# Rule ids of the font area without their profile prefix.
FONT_RULES = {
    "FONT-TYPE-001", "FONT-SUBTYPE-001", "FONT-BASEFONT-001", "FONT-FIRSTCHAR-001", "FONT-LASTCHAR-001",
    "FONT-WIDTHS-001", "FONT-FILE-SUBTYPE-001", "TYPE0-CID-SYSTEM-INFO-001", "CIDTOGIDMAP-001",
    "CMAP-EMBEDDING-001", "CMAP-WMODE-001", "CMAP-CID-RANGE-001", "CMAP-REFERENCE-001", "CMAP-MAX-CID-001",
    "TYPE1-SUBSET-CHARSET-001", "CID-SUBSET-CIDSET-001", "TRUETYPE-NONSYMBOLIC-ENCODING-001",
    "TRUETYPE-SYMBOLIC-ENCODING-001", "TRUETYPE-SYMBOLIC-CMAP-001", "TRUETYPE-GLYPH-PRESENCE-001",
    "TYPE1-GLYPH-PRESENCE-001", "TRUETYPE-GLYPH-WIDTH-001", "TRUETYPE-NONSYMBOLIC-CMAP-001",
    "UNICODE-MAPPING-001", "UNICODE-VALUE-001", "UNICODE-PUA-ACTUALTEXT-001", "NOTDEF-GLYPH-001",
    "FONT-EMBEDDING-001", "FONT-TYPE1-CHARSET-001", "FONT-GLYPH-PRESENCE-001", "FONT-GLYPH-WIDTH-001",
    "FONT-UNICODE-MAPPING-001", "FONT-UNICODE-VALUE-001",
}


def font_failures(data: bytes, profile: str) -> List[str]:
    report = bounded(lambda: validate_pdf_bytes(data, profile=profile))
    return [f"{f.rule_id}: {f.message}" for f in report.failures if f.rule_id.split("-", 1)[1] in FONT_RULES]


def rule_ids(data: bytes, profile: str) -> List[str]:
    return [line.split(":", 1)[0] for line in font_failures(data, profile)]


needs_fonts = pytest.mark.skipif(
    not all(p.exists() for p in (F.DEJAVU, F.LIBERATION, F.URW_OTF, F.URW_OTF_SERIF, F.URW_PFB, F.URW_T1_MONO)),
    reason="fonts-dejavu-core, fonts-liberation2 or fonts-urw-base35 not installed",
)

Build = Callable[[Document], Sequence[F.EmbeddedFont]]

# PDF/A-1 predates OpenType programs: a /FontFile3 /OpenType is a failure
# there by design, so those fixtures are judged under the later profiles.
ALL_PROFILES = ["1b", "1a", "2b", "2a", "2u", "ua1"]
LATER_PROFILES = ["2b", "2a", "2u", "ua1"]

CLEAN = [
    ("truetype-winansi", lambda d: [F.truetype_font(d)], ALL_PROFILES),
    ("type0-cidfonttype2-identity", lambda d: [F.cid_truetype_font(d)], ALL_PROFILES),
    ("cff-type1c-subset-charset", lambda d: [F.cff_font(d)], ALL_PROFILES),
    ("type1-pfb", lambda d: [F.type1_font(d)], ALL_PROFILES),
    ("type1-t1", lambda d: [F.type1_font(d, F.URW_T1_MONO)], ALL_PROFILES),
    ("type3", lambda d: [F.type3_font(d)], ALL_PROFILES),
    ("opentype-cff", lambda d: [F.opentype_cff_font(d)], LATER_PROFILES),
    ("opentype-truetype", lambda d: [F.truetype_font(d, F.DEJAVU, opentype=True)], LATER_PROFILES),
]


@needs_fonts
@pytest.mark.parametrize(
    "build,profile",
    [pytest.param(build, profile, id=f"{name}-{profile}") for name, build, profiles in CLEAN for profile in profiles],
)
def test_producer_fonts_validate_clean(build: Build, profile: str):
    data, _ = F.font_document(build)
    assert font_failures(data, profile) == []


# --------------------------------------------------------------------------- defects


def unembedded(doc: Document):
    ref = doc.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica"),
                   "Encoding": Name("WinAnsiEncoding")})
    return [F.EmbeddedFont(ref, F._latin1, "type1")]


def wrong_width(kind: str):
    def build(doc: Document):
        font = {
            "truetype": lambda: F.truetype_font(doc),
            "opentype-truetype": lambda: F.truetype_font(doc, F.DEJAVU, opentype=True),
            "type1": lambda: F.type1_font(doc),
            "cff": lambda: F.cff_font(doc),
            "opentype-cff": lambda: F.opentype_cff_font(doc),
        }[kind]()
        font_dict = doc.get(font.ref)
        font_dict["Widths"][ord("H") - font_dict["FirstChar"]] += 50
        return [font]

    return build


def shows_notdef(doc: Document):
    font = F.cid_truetype_font(doc)
    return [F.EmbeddedFont(font.ref, lambda text: b"\x00\x00" + font.encode(text), font.kind)]


def glyph_outside_subset(doc: Document):
    font = F.cff_font(doc, chars=F.SAMPLE)
    return [F.EmbeddedFont(font.ref, lambda text: font.encode(text + "X"), font.kind)]


def symbolic_with_encoding(doc: Document):
    font = F.truetype_font(doc)
    doc.get(doc.get(font.ref)["FontDescriptor"])["Flags"] = 4
    return [font]


def cid_above_65535(doc: Document):
    font = F.cid_truetype_font(doc)
    cmap = (
        b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
        b"/CMapName /Wide-H def\n/CMapType 1 def\n"
        b"1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
        b"2 begincidrange\n<0000> <00FF> 0\n<0100> <0101> 70000\nendcidrange\n"
        b"endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"
    )
    info = {"Registry": String(b"Adobe"), "Ordering": String(b"Identity"), "Supplement": 0}
    doc.get(font.ref)["Encoding"] = doc.add(
        Stream({"Type": Name("CMap"), "CMapName": Name("Wide-H"), "CIDSystemInfo": info}, cmap, compress=True)
    )
    return [font]


DEFECTS = [
    ("unembedded", unembedded, "1b", "PDFA1B-FONT-EMBEDDING-001"),
    ("unembedded", unembedded, "ua1", "PDFUA1-FONT-EMBEDDING-001"),
    ("truetype-width", wrong_width("truetype"), "2b", "PDFA2B-TRUETYPE-GLYPH-WIDTH-001"),
    ("opentype-truetype-width", wrong_width("opentype-truetype"), "2b", "PDFA2B-TRUETYPE-GLYPH-WIDTH-001"),
    ("type1-width", wrong_width("type1"), "ua1", "PDFUA1-FONT-GLYPH-WIDTH-001"),
    ("cff-width", wrong_width("cff"), "1b", "PDFA1B-TRUETYPE-GLYPH-WIDTH-001"),
    ("opentype-cff-width", wrong_width("opentype-cff"), "2b", "PDFA2B-TRUETYPE-GLYPH-WIDTH-001"),
    ("notdef", shows_notdef, "2b", "PDFA2B-NOTDEF-GLYPH-001"),
    ("notdef", shows_notdef, "ua1", "PDFUA1-NOTDEF-GLYPH-001"),
    ("missing-glyph", glyph_outside_subset, "1b", "PDFA1B-TYPE1-GLYPH-PRESENCE-001"),
    ("missing-glyph", glyph_outside_subset, "ua1", "PDFUA1-FONT-GLYPH-PRESENCE-001"),
    ("symbolic-encoding", symbolic_with_encoding, "1b", "PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001"),
    ("symbolic-encoding", symbolic_with_encoding, "ua1", "PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001"),
    ("no-tounicode", lambda d: [F.cid_truetype_font(d, to_unicode=False)], "2u", "PDFA2U-UNICODE-MAPPING-001"),
    ("no-tounicode", lambda d: [F.cid_truetype_font(d, to_unicode=False)], "ua1", "PDFUA1-FONT-UNICODE-MAPPING-001"),
    ("cid-above-65535", cid_above_65535, "1b", "PDFA1B-CMAP-MAX-CID-001"),
    ("cid-above-65535", cid_above_65535, "2b", "PDFA2B-CMAP-MAX-CID-001"),
]


@needs_fonts
@pytest.mark.parametrize(
    "build,profile,rule", [pytest.param(b, p, r, id=f"{n}-{p}") for n, b, p, r in DEFECTS]
)
def test_font_defects_give_their_rule(build: Build, profile: str, rule: str):
    data, _ = F.font_document(build)
    assert rule in rule_ids(data, profile), font_failures(data, profile)


# --------------------------------------------------------------------------- programs as producers write them


def fonttype1_header(doc: Document):
    """A Type 1 program whose header is "%!FontType1-1.0", as an office suite
    writes the Type 1 subsets it converts from OpenType CFF fonts."""
    return [F.type1_font(doc, F.URW_PFB, header=b"%!FontType1-1.0: NimbusRoman-Regular 1.0")]


def cff_without_filter_data(doc: Document):
    """A CFF font whose program is written as it is under /FlateDecode: the
    stream cannot be decoded, so the font is not embedded."""
    font = F.cff_font(doc)
    descriptor = doc.get(doc.get(font.ref)["FontDescriptor"])
    program = doc.get(descriptor["FontFile3"])
    doc.set(descriptor["FontFile3"], Stream({**program.dict, "Filter": Name("FlateDecode")}, program.data))
    return [font]


def cid_cff_defect(kind: str):
    def build(doc: Document):
        font = F.cid_cff_font(doc)
        descendant = doc.get(doc.get(font.ref)["DescendantFonts"][0])
        if kind == "width":
            descendant["W"][1][0] += 50
        elif kind == "beyond-glyphs":
            return [F.EmbeddedFont(font.ref, lambda text: font.encode(text) + b"\x03\xe8", font.kind)]
        elif kind == "cidset":
            cid_set = doc.get(doc.get(descendant["FontDescriptor"])["CIDSet"])
            cid_set.data = bytes([cid_set.data[0] & 0xBF]) + cid_set.data[1:]  # CID 1 left out
        return [font]

    return build


PRODUCER_PROGRAMS = [
    ("cidfonttype0-name-keyed-cff", lambda d: [F.cid_cff_font(d)], ALL_PROFILES),
    ("cidfonttype0-opentype-cff", lambda d: [F.cid_cff_font(d, opentype=True)], LATER_PROFILES),
    ("type1-fonttype1-header", fonttype1_header, ALL_PROFILES),
]


@needs_fonts
@pytest.mark.parametrize(
    "build,profile",
    [pytest.param(b, p, id=f"{n}-{p}") for n, b, profiles in PRODUCER_PROGRAMS for p in profiles],
)
def test_producer_programs_validate_clean(build: Build, profile: str):
    data, _ = F.font_document(build)
    assert font_failures(data, profile) == []


@pytest.mark.skipif(not F.LM_PFB.exists(), reason="fonts-lmodern not installed")
@pytest.mark.parametrize("profile", ["1b", "2b", "ua1"])
def test_tex_type1_fonts_with_computed_widths(profile: str):
    data, _ = F.font_document(lambda d: [F.type1_font(d, F.LM_PFB)])
    assert font_failures(data, profile) == []

    def wrong(doc: Document):
        font = F.type1_font(doc, F.LM_PFB)
        font_dict = doc.get(font.ref)
        font_dict["Widths"][ord("H") - font_dict["FirstChar"]] += 50
        return [font]

    data, _ = F.font_document(wrong)
    rule = "PDFUA1-FONT-GLYPH-WIDTH-001" if profile == "ua1" else f"PDFA{profile.upper()}-TRUETYPE-GLYPH-WIDTH-001"
    assert rule_ids(data, profile) == [rule], font_failures(data, profile)


PROGRAM_DEFECTS = [
    ("cid-cff-width", cid_cff_defect("width"), "2b", "PDFA2B-TRUETYPE-GLYPH-WIDTH-001"),
    ("cid-cff-width", cid_cff_defect("width"), "ua1", "PDFUA1-FONT-GLYPH-WIDTH-001"),
    ("cid-cff-beyond-glyphs", cid_cff_defect("beyond-glyphs"), "2b", "PDFA2B-TRUETYPE-GLYPH-PRESENCE-001"),
    ("cid-cff-beyond-glyphs", cid_cff_defect("beyond-glyphs"), "ua1", "PDFUA1-FONT-GLYPH-PRESENCE-001"),
    ("cid-cff-cidset", cid_cff_defect("cidset"), "ua1", "PDFUA1-CID-SUBSET-CIDSET-001"),
    ("cid-cff-cidset", cid_cff_defect("cidset"), "2b", "PDFA2B-CID-SUBSET-CIDSET-001"),
    ("undecodable-program", cff_without_filter_data, "1b", "PDFA1B-FONT-EMBEDDING-001"),
    ("undecodable-program", cff_without_filter_data, "ua1", "PDFUA1-FONT-EMBEDDING-001"),
]


@needs_fonts
@pytest.mark.parametrize(
    "build,profile,rule", [pytest.param(b, p, r, id=f"{n}-{p}") for n, b, p, r in PROGRAM_DEFECTS]
)
def test_program_defects_give_their_rule(build: Build, profile: str, rule: str):
    data, _ = F.font_document(build)
    assert rule in rule_ids(data, profile), font_failures(data, profile)


# --------------------------------------------------------------------------- rules that differ by part


def cmap_named(name: str) -> Build:
    """The Type0 font with ``name`` as its /Encoding and no CMap stream."""

    def build(doc: Document):
        font = F.cid_truetype_font(doc)
        doc.get(font.ref)["Encoding"] = Name(name)
        return [font]

    return build


def subset_charset_without(glyph: str | None) -> Build:
    """The CFF Type 1 subset with ``glyph`` left out of its /CharSet, or with
    no /CharSet at all when ``glyph`` is None."""

    def build(doc: Document):
        font = F.cff_font(doc)
        descriptor = doc.get(doc.get(font.ref)["FontDescriptor"])
        if glyph is None:
            del descriptor["CharSet"]
        else:
            names = descriptor["CharSet"].data.decode().split("/")[1:]
            descriptor["CharSet"] = String("".join("/" + n for n in names if n != glyph).encode())
        return [font]

    return build


def type3_glyphs(names: Sequence[str], mapped: str) -> Build:
    """The Type 3 font (showing "abba") with its two glyphs named ``names``
    and a ToUnicode CMap for the characters of ``mapped`` (none when empty)."""

    def build(doc: Document):
        font = F.type3_font(doc)
        d = doc.get(font.ref)
        d["Encoding"]["Differences"] = [97] + [Name(n) for n in names]
        d["CharProcs"] = {names[0]: d["CharProcs"]["a"], names[1]: d["CharProcs"]["b"]}
        if mapped:
            cmap = F.to_unicode_cmap([(ord(c), c) for c in mapped], 1)
            d["ToUnicode"] = doc.add(Stream({}, cmap, compress=True))
        else:
            del d["ToUnicode"]
        return [font]

    return build


BY_PART = [
    # A CMap that is neither embedded nor predefined fails under every part.
    ("undefined-cmap", cmap_named("Foo-H"), "1b", "PDFA1B-CMAP-EMBEDDING-001", True),
    ("undefined-cmap", cmap_named("Foo-H"), "2b", "PDFA2B-CMAP-EMBEDDING-001", True),
    # Only PDF/A-1 asks a Type 1 subset for a /CharSet; one that is there
    # must list every rendered glyph under every part.
    ("no-charset", subset_charset_without(None), "1b", "PDFA1B-TYPE1-SUBSET-CHARSET-001", True),
    ("no-charset", subset_charset_without(None), "2b", "PDFA2B-TYPE1-SUBSET-CHARSET-001", False),
    ("charset-without-H", subset_charset_without("H"), "1b", "PDFA1B-TYPE1-SUBSET-CHARSET-001", True),
    ("charset-without-H", subset_charset_without("H"), "2b", "PDFA2B-TYPE1-SUBSET-CHARSET-001", True),
    # PDF/A-2/3 let a Type 3 glyph named by the Adobe Glyph List (or uniXXXX)
    # go without a ToUnicode entry; other glyphs need one. PDF/A-1a and
    # PDF/UA-1 ask for the entries whatever the names.
    ("type3-named-glyphs", type3_glyphs(["a", "uni0062"], ""), "2u", "PDFA2U-UNICODE-MAPPING-001", False),
    ("type3-named-glyphs", type3_glyphs(["a", "uni0062"], ""), "1a", "PDFA1A-UNICODE-MAPPING-001", True),
    ("type3-private-glyphs", type3_glyphs(["g1", "g2"], ""), "2u", "PDFA2U-UNICODE-MAPPING-001", True),
    ("type3-private-glyphs", type3_glyphs(["g1", "g2"], ""), "3a", "PDFA3A-UNICODE-MAPPING-001", True),
    ("type3-named-glyph-unmapped", type3_glyphs(["g1", "b"], "a"), "2u", "PDFA2U-UNICODE-MAPPING-001", False),
    ("type3-named-glyph-unmapped", type3_glyphs(["g1", "b"], "a"), "ua1", "PDFUA1-FONT-UNICODE-MAPPING-001", True),
    ("type3-private-glyph-unmapped", type3_glyphs(["a", "g2"], "a"), "2u", "PDFA2U-UNICODE-MAPPING-001", True),
]


@needs_fonts
@pytest.mark.parametrize(
    "build,profile,rule,reported", [pytest.param(b, p, r, x, id=f"{n}-{p}") for n, b, p, r, x in BY_PART]
)
def test_rules_that_differ_by_part(build: Build, profile: str, rule: str, reported: bool):
    data, _ = F.font_document(build)
    assert (rule in rule_ids(data, profile)) == reported, font_failures(data, profile)
