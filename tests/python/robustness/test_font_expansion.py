"""Font data that a small file expands into much work: CMap and Type 1
programs of millions of tiny tokens, CIDFont /W arrays repeating one large
array, and CFF charstrings whose subroutine calls multiply. Each file is well
under 1 MB and must validate in bounded time and memory (measured in a child
process, as in test_resources)."""

from __future__ import annotations

import struct
from typing import Callable, List

import pytest

from font_pdf import cid_cff_font, font_document
from pdfgen import Document, Name, Stream, pages_document
from test_resources import run_child

PEAK_LIMIT_MIB = 256
CALLS = [("report", "2u", None), ("verdict", "ua1", None), ("report", "ua1", None)]


def _type0_with(change: Callable[[Document, dict, dict], None]) -> bytes:
    """A one-page document showing text with a Type0 font over a CFF
    CIDFont; ``change`` edits the Type0 and the CIDFont dictionaries."""

    def build(doc: Document):
        font = cid_cff_font(doc)
        type0 = doc.get(font.ref)
        change(doc, type0, doc.get(type0["DescendantFonts"][0]))
        return [font]

    return font_document(build)[0]


def to_unicode_of(data: bytes) -> bytes:
    return _type0_with(lambda doc, type0, _: type0.__setitem__("ToUnicode", doc.add(Stream({}, data, compress=True))))


def repeated_w_array(repeats: int = 1000, widths: int = 65536) -> bytes:
    def change(doc: Document, _: dict, cid_font: dict) -> None:
        shared = doc.add([500] * widths)
        w: List[object] = []
        for _ in range(repeats):
            w += [0, shared]
        cid_font["W"] = w

    return _type0_with(change)


def _eexec(plain: bytes, key: int = 55665) -> bytes:
    out = bytearray()
    for p in plain:
        c = p ^ (key >> 8)
        out.append(c)
        key = ((c + key) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def _one_page(font: dict, doc: Document, shown: bytes) -> bytes:
    ref = doc.add(font)
    content = b"BT /F1 12 Tf <" + shown.hex().encode() + b"> Tj ET"
    pages_document(doc, Stream({}, content, compress=True), {"Font": {"F1": ref}})
    return doc.to_bytes()


def type1_clear_text_tokens(tokens: int = 16_000_000) -> bytes:
    """An embedded Type 1 program whose clear text holds ``tokens`` tokens
    before its /Encoding definition; one glyph in its CharStrings."""
    private = _eexec(b"\0\0\0\0/CharStrings 1 dict dup begin /a {} end\n")
    program = b"%!PS-AdobeFont-1.0: Hostile\n" + b"0 " * tokens + b"/Encoding 256 array dup 97 /a put def\n"
    program += b"currentfile eexec\n" + private
    doc = Document("1.7")
    stream = doc.add(Stream({"Length1": len(program) - len(private), "Length2": len(private), "Length3": 0},
                            program, compress=True))
    descriptor = doc.add({"Type": Name("FontDescriptor"), "FontName": Name("Hostile"), "Flags": 32,
                          "FontBBox": [0, 0, 1000, 1000], "ItalicAngle": 0, "Ascent": 800, "Descent": -200,
                          "CapHeight": 700, "StemV": 80, "FontFile": stream})
    font = {"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Hostile"), "FirstChar": 97,
            "LastChar": 97, "Widths": [500], "FontDescriptor": descriptor}
    return _one_page(font, doc, b"a")


# ---------------------------------------------------------------------------
# A bare CFF (Type1C) whose glyphs each call a chain of global subroutines.


LEAF = b"\x8b\x0c\x12"  # 0 drop


def _index(items: List[bytes]) -> bytes:
    out = struct.pack(">HB", len(items), 4)
    offset = 1
    offsets = [offset]
    for item in items:
        offset += len(item)
        offsets.append(offset)
    return out + b"".join(struct.pack(">I", o) for o in offsets) + b"".join(items)


def _int(value: int) -> bytes:
    return b"\x1d" + struct.pack(">i", value)  # a 5-byte DICT integer: offsets are fixed in size


def _t2(value: int) -> bytes:
    assert -107 <= value <= 107
    return bytes([value + 139])


def chained_subroutine_cff(glyphs: int = 256, levels: int = 10, leaf_ops: int = 350_000, leaf: bytes = LEAF) -> bytes:
    """Global subroutine i calls i + 1 twice for i < ``levels``; the last
    one is ``leaf_ops`` operations long (about 1 MB). Every glyph calls
    subroutine 0 before anything else, so its width is known only after the
    whole tree has run."""
    bias = 107
    subrs = []
    for level in range(levels):
        call = _t2(level + 1 - bias) + b"\x1d"
        subrs.append(call + call + b"\x0b")
    subrs.append(leaf * leaf_ops + b"\x0b")
    charstrings = [b"\x0e"] + [_t2(-bias) + b"\x1d" + b"\x0e"] * glyphs
    strings = [b"g%d" % i for i in range(glyphs)]
    charset = b"\x00" + b"".join(struct.pack(">H", 391 + i) for i in range(glyphs))
    private = _int(500) + b"\x14"  # defaultWidthX
    header = b"\x01\x00\x04\x04"
    names = _index([b"Hostile"])

    def top(charset_at: int, charstrings_at: int, private_at: int) -> bytes:
        return (_int(charset_at) + b"\x0f" + _int(charstrings_at) + b"\x11" + _int(len(private)) + _int(private_at)
                + b"\x12")

    top_size = len(_index([top(0, 0, 0)]))
    tail = _index(strings) + _index(subrs)
    charset_at = len(header) + len(names) + top_size + len(tail)
    charstrings_at = charset_at + len(charset)
    charstrings_index = _index(charstrings)
    private_at = charstrings_at + len(charstrings_index)
    return (header + names + _index([top(charset_at, charstrings_at, private_at)]) + tail + charset
            + charstrings_index + private)


def chained_subroutine_font(glyphs: int = 256, leaf_ops: int = 350_000) -> bytes:
    doc = Document("1.7")
    program = doc.add(Stream({"Subtype": Name("Type1C")}, chained_subroutine_cff(glyphs, leaf_ops=leaf_ops), compress=True))
    descriptor = doc.add({"Type": Name("FontDescriptor"), "FontName": Name("Hostile"), "Flags": 4,
                          "FontBBox": [0, 0, 1000, 1000], "ItalicAngle": 0, "Ascent": 800, "Descent": -200,
                          "CapHeight": 700, "StemV": 80, "FontFile3": program})
    differences: List[object] = [0] + [Name("g%d" % i) for i in range(glyphs)]
    font = {"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Hostile"), "FirstChar": 0,
            "LastChar": glyphs - 1, "Widths": [600] * glyphs,
            "Encoding": {"Type": Name("Encoding"), "Differences": differences}, "FontDescriptor": descriptor}
    return _one_page(font, doc, bytes(range(glyphs)))


@pytest.mark.parametrize(
    "build",
    [
        pytest.param(lambda: to_unicode_of(b"[" * 33_000_000), id="to-unicode-brackets"),
        pytest.param(lambda: to_unicode_of(b"<>" * 16_500_000), id="to-unicode-empty-strings"),
        pytest.param(lambda: to_unicode_of(b"[ " * 16_500_000), id="to-unicode-spaced-brackets"),
        pytest.param(repeated_w_array, id="cid-widths-repeated"),
        pytest.param(type1_clear_text_tokens, id="type1-clear-text"),
        pytest.param(chained_subroutine_font, id="cff-subroutine-chain"),
    ],
)
def test_small_font_data_expands_in_bounded_time_and_memory(build, tmp_path):
    data = build()
    assert len(data) < 1 << 20
    outcomes, peak_kb = run_child(data, CALLS, tmp_path, timeout=120, address_space=2 << 30)
    for (kind, text, _, cpu), (mode, _, _) in zip(outcomes, CALLS):
        assert kind == mode, (kind, text)
        assert cpu < 10, (mode, cpu)
    assert peak_kb < PEAK_LIMIT_MIB * 1024, "peak memory %d MiB" % (peak_kb // 1024)
