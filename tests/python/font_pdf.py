"""Fonts embedded the way PDF producers embed them, built from the fonts the
system ships under /usr/share/fonts (DejaVu, Liberation, URW base35).

Each ``*_font`` function adds a font (dictionary, descriptor, program) to a
:class:`pdfgen.Document` and returns an :class:`EmbeddedFont`: the reference
to the font dictionary and a function that turns text into the bytes a
content stream shows with it.  Widths always come from the embedded program,
read by the small table readers below:

- sfnt: the table directory, 'head' unitsPerEm, 'hhea'/'hmtx' advances and
  the Unicode 'cmap' subtable (formats 4 and 12);
- CFF: INDEX and DICT reading, enough to cut a subset out of an OpenType
  font's 'CFF ' table (charstrings copied whole, subroutines kept);
- Type 1: PFB segments, eexec and charstring decryption and the hsbw width
  of each charstring (with the div that computes it).

``font_document(fonts, text)`` wraps fonts in a one-page document.
"""

from __future__ import annotations

import re
import struct
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

from pdfgen import Document, Name, Ref, Stream, String, pages_document

FONTS = Path("/usr/share/fonts")
DEJAVU = FONTS / "truetype/dejavu/DejaVuSans.ttf"
LIBERATION = FONTS / "truetype/liberation2/LiberationSans-Regular.ttf"
URW_OTF = FONTS / "opentype/urw-base35/NimbusSans-Regular.otf"
URW_OTF_SERIF = FONTS / "opentype/urw-base35/NimbusRoman-Regular.otf"
URW_PFB = FONTS / "X11/Type1/NimbusRoman-Regular.pfb"
URW_T1 = FONTS / "type1/urw-base35/NimbusRoman-Regular.t1"
URW_T1_MONO = FONTS / "type1/urw-base35/NimbusMonoPS-Regular.t1"
# Latin Modern (fonts-lmodern), the Type 1 fonts TeX embeds: their
# charstrings compute advances ("35 6800 9 div hsbw").
LM_PFB = Path("/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb")

SAMPLE = "Hello, World 2024."

# Glyph names of the printable ASCII codes 32-126 (the same in
# StandardEncoding and WinAnsiEncoding, except quotes).
ASCII_NAMES = (
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft parenright asterisk plus "
    "comma hyphen period slash zero one two three four five six seven eight nine colon semicolon less equal "
    "greater question at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z bracketleft backslash "
    "bracketright asciicircum underscore grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft "
    "bar braceright asciitilde"
).split()
assert len(ASCII_NAMES) == 95


def glyph_name(ch: str) -> str:
    return ASCII_NAMES[ord(ch) - 32]


# ---------------------------------------------------------------------------
# sfnt


class Sfnt:
    def __init__(self, data: bytes):
        self.data = data
        self.version = data[:4]
        (count,) = struct.unpack(">H", data[4:6])
        self.tables: Dict[str, bytes] = {}
        for i in range(count):
            tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i : 28 + 16 * i])
            self.tables[tag.decode("latin-1")] = data[offset : offset + length]
        (self.units_per_em,) = struct.unpack(">H", self.tables["head"][18:20])
        (self.h_metrics,) = struct.unpack(">H", self.tables["hhea"][34:36])
        self._unicode = self._unicode_subtable()

    def _unicode_subtable(self) -> Tuple[int, bytes]:
        cmap = self.tables["cmap"]
        (count,) = struct.unpack(">H", cmap[2:4])
        best = None
        for i in range(count):
            platform, encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i : 12 + 8 * i])
            (fmt,) = struct.unpack(">H", cmap[offset : offset + 2])
            if (platform, encoding) in ((3, 10), (0, 4)) and fmt == 12:
                return fmt, cmap[offset:]
            if (platform, encoding) in ((3, 1), (0, 3)) and fmt == 4 and best is None:
                best = (fmt, cmap[offset:])
        assert best is not None, "no Unicode cmap subtable"
        return best

    def glyph(self, codepoint: int) -> int:
        fmt, sub = self._unicode
        if fmt == 12:
            (groups,) = struct.unpack(">I", sub[12:16])
            for i in range(groups):
                start, end, first = struct.unpack(">III", sub[16 + 12 * i : 28 + 12 * i])
                if start <= codepoint <= end:
                    return first + codepoint - start
            return 0
        (seg2,) = struct.unpack(">H", sub[6:8])
        ends = 14
        starts = ends + seg2 + 2
        deltas = starts + seg2
        ranges = deltas + seg2
        for i in range(0, seg2, 2):
            (end,) = struct.unpack(">H", sub[ends + i : ends + i + 2])
            if codepoint > end:
                continue
            (start,) = struct.unpack(">H", sub[starts + i : starts + i + 2])
            if codepoint < start:
                return 0
            (delta,) = struct.unpack(">H", sub[deltas + i : deltas + i + 2])
            (range_offset,) = struct.unpack(">H", sub[ranges + i : ranges + i + 2])
            if range_offset == 0:
                return (codepoint + delta) & 0xFFFF
            at = ranges + i + range_offset + 2 * (codepoint - start)
            (g,) = struct.unpack(">H", sub[at : at + 2])
            return (g + delta) & 0xFFFF if g else 0
        return 0

    def advance(self, glyph: int) -> float:
        """The glyph's advance in thousandths of the em."""
        entry = min(glyph, self.h_metrics - 1)
        (units,) = struct.unpack(">H", self.tables["hmtx"][4 * entry : 4 * entry + 2])
        return units * 1000.0 / self.units_per_em


# ---------------------------------------------------------------------------
# CFF


def _cff_index(data: bytes, at: int) -> Tuple[List[bytes], int]:
    (count,) = struct.unpack(">H", data[at : at + 2])
    if count == 0:
        return [], at + 2
    size = data[at + 2]
    offsets = [
        int.from_bytes(data[at + 3 + size * i : at + 3 + size * (i + 1)], "big") for i in range(count + 1)
    ]
    base = at + 3 + size * (count + 1) - 1
    items = [data[base + offsets[i] : base + offsets[i + 1]] for i in range(count)]
    return items, base + offsets[-1]


def _cff_index_bytes(items: Sequence[bytes]) -> bytes:
    if not items:
        return b"\x00\x00"
    offsets = [1]
    for item in items:
        offsets.append(offsets[-1] + len(item))
    return (
        struct.pack(">HB", len(items), 4)
        + b"".join(struct.pack(">I", o) for o in offsets)
        + b"".join(items)
    )


def _small_integer(data: bytes, i: int) -> Tuple[int, int]:
    """The integer whose first byte (32 to 254) is data[i], in the one- and
    two-byte forms CFF DICTs and Type 1 charstrings share, and the position
    after it."""
    b0 = data[i]
    if b0 <= 246:
        return b0 - 139, i + 1
    if b0 <= 250:
        return (b0 - 247) * 256 + data[i + 1] + 108, i + 2
    return -(b0 - 251) * 256 - data[i + 1] - 108, i + 2


def _cff_dict(data: bytes) -> List[Tuple[int, List[float]]]:
    out: List[Tuple[int, List[float]]] = []
    operands: List[float] = []
    i = 0
    while i < len(data):
        b0 = data[i]
        if b0 <= 21:
            op = b0
            i += 1
            if b0 == 12:
                op = 1200 + data[i]
                i += 1
            out.append((op, operands))
            operands = []
        elif b0 == 28:
            operands.append(struct.unpack(">h", data[i + 1 : i + 3])[0])
            i += 3
        elif b0 == 29:
            operands.append(struct.unpack(">i", data[i + 1 : i + 5])[0])
            i += 5
        elif b0 == 30:
            text = ""
            i += 1
            done = False
            while not done:
                for nibble in (data[i] >> 4, data[i] & 15):
                    if nibble == 15:
                        done = True
                        break
                    text += "0123456789.EE?-"[nibble] + ("-" if nibble == 12 else "")
                i += 1
            operands.append(float(text))
        else:
            value, i = _small_integer(data, i)
            operands.append(value)
    return out


def _dict_int(value: int) -> bytes:
    return b"\x1d" + struct.pack(">i", value)


def cff_subset(otf: Sfnt, name: str, chars: str) -> Tuple[bytes, List[str], Dict[str, float]]:
    """A bare name-keyed CFF holding .notdef and the glyphs of ``chars``,
    cut from an OpenType font's 'CFF ' table: charstrings and subroutines
    are copied unchanged, the glyphs named by their ASCII glyph names.
    Returns the program, its glyph names and the advance of each."""
    cff = otf.tables["CFF "]
    header_size = cff[2]
    _, at = _cff_index(cff, header_size)
    tops, at = _cff_index(cff, at)
    _, at = _cff_index(cff, at)  # strings: every name of the subset is written anew
    gsubrs, _ = _cff_index(cff, at)
    top = dict(_cff_dict(tops[0]))
    charstrings, _ = _cff_index(cff, int(top[17][-1]))
    private_size, private_offset = (int(v) for v in top[18])
    private = cff[private_offset : private_offset + private_size]
    private_dict = dict(_cff_dict(private))
    # The private DICT again, with its Subrs (offset from the DICT's start)
    # placed right after it.
    private_body = _rewrite_dict(private, {19})
    local_subrs = b""
    if 19 in private_dict:
        start = private_offset + int(private_dict[19][-1])
        _, end = _cff_index(cff, start)
        local_subrs = cff[start:end]
        private_body += _dict_int(len(private_body) + 6) + b"\x13"

    names = [".notdef"] + sorted({glyph_name(c) for c in chars})
    glyphs = [0] + [otf.glyph(ASCII_NAMES.index(n) + 32) for n in names[1:]]
    widths = {n: otf.advance(g) for n, g in zip(names, glyphs)}
    strings = [name.encode()] + [n.encode() for n in names[1:]]
    charset = b"\x00" + b"".join(struct.pack(">H", 392 + i) for i in range(len(names) - 1))
    kept = [charstrings[g] for g in glyphs]
    # Entries naming strings of the original font, and those laid out anew.
    dropped = {0, 1, 2, 3, 4, 15, 16, 17, 18, 1200, 1221, 1222, 1230, 1236, 1237, 1238}

    # Offsets are written as 5-byte integers, so the layout is computed once.
    def top_dict(charset_at: int, charstrings_at: int, private_at: int, private_len: int) -> bytes:
        return (
            _rewrite_dict(tops[0], dropped)
            + _dict_int(charset_at) + b"\x0f"
            + _dict_int(charstrings_at) + b"\x11"
            + _dict_int(private_len) + _dict_int(private_at) + b"\x12"
        )

    head = b"\x01\x00\x04\x04"
    name_index = _cff_index_bytes([name.encode()])
    string_index = _cff_index_bytes(strings)
    gsubr_index = _cff_index_bytes(gsubrs)
    top_len = len(_cff_index_bytes([top_dict(0, 0, 0, 0)]))
    charset_at = len(head) + len(name_index) + top_len + len(string_index) + len(gsubr_index)
    charstrings_at = charset_at + len(charset)
    charstring_index = _cff_index_bytes(kept)
    private_at = charstrings_at + len(charstring_index)
    top_index = _cff_index_bytes([top_dict(charset_at, charstrings_at, private_at, len(private_body))])
    assert len(top_index) == top_len
    program = (
        head + name_index + top_index + string_index + gsubr_index + charset + charstring_index + private_body
        + local_subrs
    )
    return program, names, widths


def _op_bytes(op: int) -> bytes:
    return bytes([12, op - 1200]) if op >= 1200 else bytes([op])


def _dict_float(value: float) -> bytes:
    if float(value).is_integer():
        return _dict_int(int(value))
    text = repr(float(value)).replace("e-", "c").replace("e+", "b").replace("e", "b")
    nibbles = []
    for ch in text:
        nibbles.append({".": 10, "b": 11, "c": 12, "-": 14}.get(ch, None) if not ch.isdigit() else int(ch))
    nibbles.append(15)
    if len(nibbles) % 2:
        nibbles.append(15)
    return b"\x1e" + bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))


def _rewrite_dict(data: bytes, drop: Any) -> bytes:
    out = b""
    for op, operands in _cff_dict(data):
        if op in drop:
            continue
        out += b"".join(_dict_float(v) for v in operands) + _op_bytes(op)
    return out


# ---------------------------------------------------------------------------
# Type 1


def type1_segments(path: Path) -> Tuple[bytes, bytes, bytes]:
    """The cleartext, binary encrypted and trailer parts of a PFB or PFA
    program, as a PDF /FontFile holds them."""
    data = path.read_bytes()
    if data[:1] == b"\x80":
        parts: List[bytes] = []
        at = 0
        while data[at + 1] in (1, 2):
            (length,) = struct.unpack("<I", data[at + 2 : at + 6])
            parts.append(data[at + 6 : at + 6 + length])
            at += 6 + length
        return parts[0], parts[1], b"".join(parts[2:])
    split = data.index(b"eexec") + len(b"eexec")
    while data[split : split + 1] in (b"\r", b"\n"):
        split += 1
    trailer_at = data.rindex(b"cleartomark")
    while data[trailer_at - 1 : trailer_at] in (b"0", b"\r", b"\n", b" ", b"\t"):
        trailer_at -= 1
    while data[trailer_at : trailer_at + 1] not in (b"\r", b"\n"):  # the zeros start a line
        trailer_at += 1
    cipher = data[split:trailer_at]
    if re.fullmatch(rb"[0-9A-Fa-f]{4}", cipher[:4]):  # hexadecimal eexec data
        cipher = bytes.fromhex(re.sub(rb"\s+", b"", cipher).decode())
    return data[:split], cipher, data[trailer_at:]


def _decrypt(cipher: bytes, key: int) -> bytes:
    out = bytearray()
    for c in cipher:
        out.append(c ^ (key >> 8))
        key = ((c + key) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def type1_widths(encrypted: bytes) -> Dict[str, float]:
    """Glyph name -> the width each charstring's hsbw sets, its operands
    computed by div where the charstring divides."""
    private = _decrypt(encrypted, 55665)[4:]
    at = private.index(b"/CharStrings")
    widths: Dict[str, float] = {}
    pattern = re.compile(rb"/([^\s/\[\]{}()<>]+)\s+(\d+)\s+(RD|-\|)\s")
    while True:
        m = pattern.search(private, at)
        if not m:
            return widths
        start = m.end()
        length = int(m.group(2))
        charstring = _decrypt(private[start : start + length], 4330)[4:]
        stack: List[float] = []
        i = 0
        while i < len(charstring):
            v = charstring[i]
            if v >= 32:
                if v <= 254:
                    value, i = _small_integer(charstring, i)
                    stack.append(value)
                else:
                    stack.append(struct.unpack(">i", charstring[i + 1 : i + 5])[0])
                    i += 5
            elif v == 12 and charstring[i + 1] == 12 and len(stack) >= 2:  # div
                divisor = stack.pop()
                stack[-1] /= divisor
                i += 2
            else:
                if v == 13 and len(stack) >= 2:  # hsbw
                    widths[m.group(1).decode()] = stack[1]
                elif v == 12 and charstring[i + 1] == 7 and len(stack) >= 4:  # sbw
                    widths[m.group(1).decode()] = stack[2]
                break
        at = start + length


# ---------------------------------------------------------------------------
# PDF objects


@dataclass
class EmbeddedFont:
    ref: Ref
    encode: Callable[[str], bytes]
    kind: str


def to_unicode_cmap(pairs: Sequence[Tuple[int, str]], code_bytes: int) -> bytes:
    """A ToUnicode CMap mapping each code to its text."""
    digits = 2 * code_bytes
    low, high = "0" * digits, "F" * digits
    lines = [
        b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n",
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n",
        b"/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n",
        f"1 begincodespacerange\n<{low}> <{high}>\nendcodespacerange\n".encode(),
    ]
    pairs = list(pairs)
    for start in range(0, len(pairs), 100):
        chunk = pairs[start : start + 100]
        lines.append(f"{len(chunk)} beginbfchar\n".encode())
        for code, text in chunk:
            utf16 = text.encode("utf-16-be").hex().upper()
            lines.append(f"<{code:0{digits}X}> <{utf16}>\n".encode())
        lines.append(b"endbfchar\n")
    lines.append(b"endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n")
    return b"".join(lines)


def _descriptor(name: str, flags: int, extra: Dict[str, Any]) -> Dict[str, Any]:
    d: Dict[str, Any] = {
        "Type": Name("FontDescriptor"),
        "FontName": Name(name),
        "Flags": flags,
        "FontBBox": [-200, -300, 1200, 1000],
        "ItalicAngle": 0,
        "Ascent": 900,
        "Descent": -250,
        "CapHeight": 700,
        "StemV": 80,
    }
    d.update(extra)
    return d


def _simple_font(
    doc: Document,
    subtype: str,
    base: str,
    descriptor: Dict[str, Any],
    widths: Dict[int, float],
    encoding: Any,
    extra: Optional[Dict[str, Any]] = None,
) -> Ref:
    first, last = min(widths), max(widths)
    font: Dict[str, Any] = {
        "Type": Name("Font"),
        "Subtype": Name(subtype),
        "BaseFont": Name(base),
        "FirstChar": first,
        "LastChar": last,
        "Widths": [round(widths.get(c, 0), 3) for c in range(first, last + 1)],
        "FontDescriptor": doc.add(descriptor),
    }
    if encoding is not None:
        font["Encoding"] = encoding
    font.update(extra or {})
    return doc.add(font)


def _latin1(text: str) -> bytes:
    return text.encode("cp1252")


def truetype_font(doc: Document, path: Path = LIBERATION, *, opentype: bool = False) -> EmbeddedFont:
    """A non-symbolic TrueType font with WinAnsiEncoding over the whole
    program (as /FontFile2, or /FontFile3 /OpenType)."""
    data = path.read_bytes()
    sfnt = Sfnt(data)
    widths = {c: sfnt.advance(sfnt.glyph(c)) for c in range(32, 127)}
    if opentype:
        program = {"FontFile3": doc.add(Stream({"Subtype": Name("OpenType")}, data, compress=True))}
    else:
        program = {"FontFile2": doc.add(Stream({"Length1": len(data)}, data, compress=True))}
    base = path.stem.replace("-", "")
    ref = _simple_font(doc, "TrueType", base, _descriptor(base, 32, program), widths, Name("WinAnsiEncoding"))
    return EmbeddedFont(ref, _latin1, "truetype")


def cid_truetype_font(
    doc: Document, path: Path = DEJAVU, *, to_unicode: bool = True, chars: str = SAMPLE
) -> EmbeddedFont:
    """A Type0 font, Identity-H, over a CIDFontType2 whose CIDs are the glyph
    ids (CIDToGIDMap /Identity), with a /W array for the glyphs of ``chars``
    and a ToUnicode CMap."""
    data = path.read_bytes()
    sfnt = Sfnt(data)
    glyphs = {ch: sfnt.glyph(ord(ch)) for ch in chars}
    w: List[Any] = []
    for gid in sorted(set(glyphs.values())):
        w += [gid, [round(sfnt.advance(gid), 3)]]
    base = path.stem.replace("-", "")
    descriptor = _descriptor(
        base, 32, {"FontFile2": doc.add(Stream({"Length1": len(data)}, data, compress=True))}
    )
    descendant = doc.add(
        {
            "Type": Name("Font"),
            "Subtype": Name("CIDFontType2"),
            "BaseFont": Name(base),
            "CIDSystemInfo": {"Registry": String(b"Adobe"), "Ordering": String(b"Identity"), "Supplement": 0},
            "FontDescriptor": doc.add(descriptor),
            "DW": 1000,
            "W": w,
            "CIDToGIDMap": Name("Identity"),
        }
    )
    font: Dict[str, Any] = {
        "Type": Name("Font"),
        "Subtype": Name("Type0"),
        "BaseFont": Name(base),
        "Encoding": Name("Identity-H"),
        "DescendantFonts": [descendant],
    }
    if to_unicode:
        pairs = sorted({(gid, ch) for ch, gid in glyphs.items()})
        font["ToUnicode"] = doc.add(Stream({}, to_unicode_cmap(pairs, 2), compress=True))
    ref = doc.add(font)
    return EmbeddedFont(ref, lambda text: b"".join(struct.pack(">H", glyphs[ch]) for ch in text), "type0")


def cid_cff_font(doc: Document, path: Path = URW_OTF, chars: str = SAMPLE, *, opentype: bool = False) -> EmbeddedFont:
    """A Type0 font, Identity-H, over a CIDFontType0 whose program is a CFF
    without CIDFont operators, as HTML renderers embed OpenType CFF fonts:
    its CIDs are the program's glyph indices. The program is a subset cut
    from the font's 'CFF ' table (/FontFile3 /CIDFontType0C, with a /CIDSet
    of its glyphs) or, with ``opentype``, the whole OpenType font
    (/FontFile3 /OpenType). /W gives the shown glyphs' advances."""
    data = path.read_bytes()
    sfnt = Sfnt(data)
    descriptor_extra: Dict[str, Any] = {}
    if opentype:
        base = path.stem
        glyphs = {ch: sfnt.glyph(ord(ch)) for ch in chars}
        advances = {g: sfnt.advance(g) for g in glyphs.values()}
        descriptor_extra["FontFile3"] = doc.add(Stream({"Subtype": Name("OpenType")}, data, compress=True))
    else:
        base = "ABCDEF+" + path.stem
        program, names, name_widths = cff_subset(sfnt, base, chars)
        glyphs = {ch: names.index(glyph_name(ch)) for ch in chars}
        advances = {names.index(n): w for n, w in name_widths.items()}
        bits = bytearray((len(names) + 7) // 8)
        for cid in range(len(names)):
            bits[cid // 8] |= 0x80 >> (cid % 8)
        descriptor_extra["FontFile3"] = doc.add(Stream({"Subtype": Name("CIDFontType0C")}, program, compress=True))
        descriptor_extra["CIDSet"] = doc.add(Stream({}, bytes(bits), compress=True))
    w: List[Any] = []
    for gid in sorted(set(glyphs.values())):
        w += [gid, [round(advances[gid], 3)]]
    descendant = doc.add(
        {
            "Type": Name("Font"),
            "Subtype": Name("CIDFontType0"),
            "BaseFont": Name(base),
            "CIDSystemInfo": {"Registry": String(b"Adobe"), "Ordering": String(b"Identity"), "Supplement": 0},
            "FontDescriptor": doc.add(_descriptor(base, 32, descriptor_extra)),
            "DW": 1000,
            "W": w,
        }
    )
    pairs = sorted({(gid, ch) for ch, gid in glyphs.items()})
    ref = doc.add(
        {
            "Type": Name("Font"),
            "Subtype": Name("Type0"),
            "BaseFont": Name(base),
            "Encoding": Name("Identity-H"),
            "DescendantFonts": [descendant],
            "ToUnicode": doc.add(Stream({}, to_unicode_cmap(pairs, 2), compress=True)),
        }
    )
    return EmbeddedFont(ref, lambda text: b"".join(struct.pack(">H", glyphs[ch]) for ch in text), "type0")


def cff_font(doc: Document, path: Path = URW_OTF, chars: str = SAMPLE) -> EmbeddedFont:
    """A Type 1 font whose program is a bare CFF (/FontFile3 /Type1C) subset
    of an OpenType font's CFF outlines, with a /CharSet naming its glyphs."""
    sfnt = Sfnt(path.read_bytes())
    base = "ABCDEF+" + path.stem
    program, names, widths = cff_subset(sfnt, base, chars)
    descriptor = _descriptor(
        base,
        32,
        {
            "FontFile3": doc.add(Stream({"Subtype": Name("Type1C")}, program, compress=True)),
            "CharSet": String("".join("/" + n for n in names[1:]).encode()),
        },
    )
    code_widths = {ord(c): widths[glyph_name(c)] for c in chars}
    ref = _simple_font(doc, "Type1", base, descriptor, code_widths, Name("WinAnsiEncoding"))
    return EmbeddedFont(ref, _latin1, "cff")


def opentype_cff_font(doc: Document, path: Path = URW_OTF_SERIF) -> EmbeddedFont:
    """A Type 1 font over a whole CFF-flavoured OpenType program
    (/FontFile3 /OpenType), WinAnsiEncoding."""
    data = path.read_bytes()
    sfnt = Sfnt(data)
    widths = {c: sfnt.advance(sfnt.glyph(c)) for c in range(32, 127)}
    program = {"FontFile3": doc.add(Stream({"Subtype": Name("OpenType")}, data, compress=True))}
    ref = _simple_font(doc, "Type1", path.stem, _descriptor(path.stem, 32, program), widths, Name("WinAnsiEncoding"))
    return EmbeddedFont(ref, _latin1, "opentype-cff")


def type1_font(
    doc: Document, path: Path = URW_PFB, *, base: Optional[str] = None, header: Optional[bytes] = None
) -> EmbeddedFont:
    """A Type 1 font over a whole PFB or PFA program as /FontFile with
    /Length1, /Length2 and /Length3, StandardEncoding names. ``header``
    replaces the program's first line (such as ``%!FontType1-1.0: ...``)."""
    clear, encrypted, trailer = type1_segments(path)
    if header is not None:
        clear = header + clear[clear.index(b"\n") :]
    names = type1_widths(encrypted)
    widths = {c: names.get(ASCII_NAMES[c - 32], 0) for c in range(32, 127)}
    stream = Stream(
        {"Length1": len(clear), "Length2": len(encrypted), "Length3": len(trailer)},
        clear + encrypted + trailer,
        compress=True,
    )
    name = base or re.search(rb"/FontName\s*/(\S+)", clear).group(1).decode()  # type: ignore[union-attr]
    descriptor = _descriptor(name, 32, {"FontFile": doc.add(stream)})
    ref = _simple_font(doc, "Type1", name, descriptor, widths, Name("WinAnsiEncoding"))
    return EmbeddedFont(ref, _latin1, "type1")


def type3_font(doc: Document) -> EmbeddedFont:
    """A Type 3 font with square and bar glyphs for 'a' and 'b' drawn by its
    /CharProcs, glyph widths in d0 matching /Widths."""
    procs = {
        "a": doc.add(Stream({}, b"600 0 d0\n0 0 500 500 re f\n")),
        "b": doc.add(Stream({}, b"300 0 d0\n0 0 200 700 re f\n")),
    }
    ref = doc.add(
        {
            "Type": Name("Font"),
            "Subtype": Name("Type3"),
            "FontBBox": [0, 0, 600, 700],
            "FontMatrix": [0.001, 0, 0, 0.001, 0, 0],
            "CharProcs": procs,
            "Encoding": {"Type": Name("Encoding"), "Differences": [97, Name("a"), Name("b")]},
            "FirstChar": 97,
            "LastChar": 98,
            "Widths": [600, 300],
            "Resources": {},
            "ToUnicode": doc.add(Stream({}, to_unicode_cmap([(97, "a"), (98, "b")], 1), compress=True)),
        }
    )
    return EmbeddedFont(ref, lambda text: text.encode("ascii"), "type3")


def _pdf_string(data: bytes) -> bytes:
    return b"<" + data.hex().upper().encode() + b">"


def font_document(
    build: Callable[[Document], Sequence[EmbeddedFont]],
    text: str = SAMPLE,
    *,
    count: int = 1,
    version: str = "1.7",
) -> Tuple[bytes, List[EmbeddedFont]]:
    """A document of ``count`` pages, each showing ``text`` with every font
    ``build`` adds (Type 3 fonts show "abba")."""
    doc = Document(version)
    fonts = list(build(doc))
    content = b"BT\n"
    for i, font in enumerate(fonts):
        shown = "abba" if font.kind == "type3" else text
        size = 12
        content += b"/F%d %d Tf 1 0 0 1 72 %d Tm %s Tj\n" % (i, size, 700 - 20 * i, _pdf_string(font.encode(shown)))
    content += b"ET\n"
    resources = {"Font": {"F%d" % i: f.ref for i, f in enumerate(fonts)}}
    pages_document(doc, Stream({}, content, compress=True), resources, count=count)
    return doc.to_bytes(), fonts
