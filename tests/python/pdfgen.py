"""A small PDF writer for test fixtures.

Objects are plain Python values:

* ``dict`` -> dictionary (keys are names, given without the solidus)
* ``list`` / ``tuple`` -> array
* ``str`` or :class:`Name` -> name
* ``bytes`` or :class:`String` -> string (literal by default, hexadecimal on request)
* ``int``, ``float``, ``bool``, ``None`` -> number, boolean, null
* :class:`Ref` -> indirect reference, :class:`Stream` -> stream object
* :class:`Raw` -> bytes written verbatim (for deliberately broken syntax)

:class:`Document` numbers the objects, writes the header (optionally with the
binary comment), the body, a classic cross-reference table with exact byte
offsets, the trailer (with /ID), ``startxref`` and ``%%EOF``.  Options produce
hostile variants: no cross-reference table, garbage offsets, truncated output,
a trailer with /Encrypt.  :meth:`Document.encrypt_rc4` encrypts strings and
streams with the standard security handler (revision 2, 40-bit RC4), so the
result opens with the empty user password.

Nothing here depends on anything but the standard library.
"""

from __future__ import annotations

import hashlib
import struct
import zlib
from dataclasses import dataclass, field
from typing import Any, Callable, Dict, List, Optional, Tuple

__all__ = [
    "Name",
    "Ref",
    "String",
    "Stream",
    "Raw",
    "Document",
    "serialize",
    "rc4",
    "metadata_stream",
    "minimal_document",
    "minimal_pdf",
    "page_tree_document",
    "pages_document",
    "flate_bomb",
    "PASSWORD_PAD",
]


class Name(str):
    """A PDF name, written with a leading solidus and #xx escapes."""


@dataclass(frozen=True)
class Ref:
    num: int
    gen: int = 0


@dataclass(frozen=True)
class String:
    data: bytes
    hex: bool = False


@dataclass(frozen=True)
class Raw:
    data: bytes


@dataclass
class Stream:
    """A stream object.  ``dict`` must not hold /Length: it is computed when the
    object is written.  With ``compress`` the data is deflated and /Filter
    /FlateDecode is added."""

    dict: Dict[str, Any] = field(default_factory=dict)
    data: bytes = b""
    compress: bool = False

    def encoded(self) -> Tuple[Dict[str, Any], bytes]:
        d = dict(self.dict)
        data = self.data
        if self.compress:
            data = zlib.compress(data)
            d["Filter"] = Name("FlateDecode")
        return d, data


# ---------------------------------------------------------------------------
# Serialisation

_DELIMITERS = b"()<>[]{}/%"


def _name_bytes(name: str) -> bytes:
    out = bytearray(b"/")
    for b in name.encode("utf-8"):
        if b < 0x21 or b > 0x7E or b in _DELIMITERS or b == 0x23:
            out += b"#%02X" % b
        else:
            out.append(b)
    return bytes(out)


def _literal_string(data: bytes) -> bytes:
    out = bytearray(b"(")
    for b in data:
        if b in (0x28, 0x29, 0x5C):  # ( ) \
            out += b"\\" + bytes([b])
        elif b == 0x0D:
            out += b"\\r"
        elif b == 0x0A:
            out += b"\\n"
        else:
            out.append(b)
    out += b")"
    return bytes(out)


def _real(value: float) -> bytes:
    text = ("%.6f" % value).rstrip("0")
    if text.endswith("."):
        text += "0"
    return text.encode("ascii")


StringFilter = Optional[Callable[[bytes], bytes]]


def serialize(value: Any, crypt: StringFilter = None) -> bytes:
    """Serialise a direct value.  ``crypt`` transforms string contents (used
    for encryption); streams are handled by :class:`Document`."""
    if value is None:
        return b"null"
    if value is True:
        return b"true"
    if value is False:
        return b"false"
    if isinstance(value, Raw):
        return value.data
    if isinstance(value, Ref):
        return b"%d %d R" % (value.num, value.gen)
    if isinstance(value, str):  # Name is a str
        return _name_bytes(value)
    if isinstance(value, int):
        return b"%d" % value
    if isinstance(value, float):
        return _real(value)
    if isinstance(value, (bytes, bytearray, String)):
        s = value if isinstance(value, String) else String(bytes(value))
        data = crypt(s.data) if crypt else s.data
        if s.hex:
            return b"<" + data.hex().upper().encode("ascii") + b">"
        return _literal_string(data)
    if isinstance(value, (list, tuple)):
        return b"[" + b" ".join(serialize(v, crypt) for v in value) + b"]"
    if isinstance(value, dict):
        parts = [b"<<"]
        for k, v in value.items():
            parts.append(_name_bytes(k) + b" " + serialize(v, crypt))
        parts.append(b">>")
        return b" ".join(parts)
    if isinstance(value, Stream):
        raise TypeError("a stream can only be written as an indirect object")
    raise TypeError("cannot serialise %r" % (value,))


# ---------------------------------------------------------------------------
# RC4 and the standard security handler (revision 2)

PASSWORD_PAD = bytes.fromhex(
    "28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A"
)


def rc4(key: bytes, data: bytes) -> bytes:
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray(len(data))
    i = j = 0
    for n, b in enumerate(data):
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out[n] = b ^ s[(s[i] + s[j]) & 0xFF]
    return bytes(out)


def _pad_password(password: bytes) -> bytes:
    return (password + PASSWORD_PAD)[:32]


def rc4_40_security(
    user_password: bytes, owner_password: bytes, permissions: int, first_id: bytes
) -> Tuple[bytes, bytes, bytes]:
    """Return (O, U, file key) for the standard security handler, revision 2."""
    owner_key = hashlib.md5(_pad_password(owner_password or user_password)).digest()[:5]
    o_value = rc4(owner_key, _pad_password(user_password))
    h = hashlib.md5()
    h.update(_pad_password(user_password))
    h.update(o_value)
    h.update(struct.pack("<i", permissions))
    h.update(first_id)
    file_key = h.digest()[:5]
    u_value = rc4(file_key, PASSWORD_PAD)
    return o_value, u_value, file_key


def _object_key(file_key: bytes, num: int, gen: int) -> bytes:
    material = file_key + struct.pack("<I", num)[:3] + struct.pack("<I", gen)[:2]
    return hashlib.md5(material).digest()[: min(len(file_key) + 5, 16)]


# ---------------------------------------------------------------------------
# Documents


@dataclass
class _Encryption:
    ref: Ref
    file_key: Optional[bytes]  # None: the dictionary is written, nothing is encrypted


class Document:
    """Indirect objects plus a trailer, written by :meth:`to_bytes`."""

    def __init__(self, version: str = "1.4", binary_comment: bool = True):
        self.version = version
        self.binary_comment = binary_comment
        self.objects: Dict[Tuple[int, int], Any] = {}
        self.root: Optional[Ref] = None
        self.info: Optional[Ref] = None
        self.id: Optional[Tuple[bytes, bytes]] = (b"\x01" * 16, b"\x01" * 16)
        self.trailer_extra: Dict[str, Any] = {}
        self._encryption: Optional[_Encryption] = None
        self._highest = 0  # the highest object number set so far

    # -- objects --------------------------------------------------------
    def next_number(self) -> int:
        return self._highest + 1

    def add(self, value: Any) -> Ref:
        return self.set(Ref(self.next_number()), value)

    def set(self, ref: Ref, value: Any) -> Ref:
        self.objects[(ref.num, ref.gen)] = value
        self._highest = max(self._highest, ref.num)
        return ref

    def get(self, ref: Ref) -> Any:
        return self.objects[(ref.num, ref.gen)]

    def reserve(self) -> Ref:
        """A number for an object that is filled in later with :meth:`set`."""
        return self.set(Ref(self.next_number()), None)

    # -- encryption -------------------------------------------------------
    def encrypt_rc4(
        self,
        user_password: bytes = b"",
        owner_password: bytes = b"owner",
        permissions: int = -4,
    ) -> Ref:
        """Encrypt strings and streams with RC4 40-bit (/V 1 /R 2)."""
        first_id = self.id[0] if self.id else b""
        o_value, u_value, file_key = rc4_40_security(
            user_password, owner_password, permissions, first_id
        )
        ref = self.add(self._encrypt_dict(o_value, u_value, permissions))
        self._encryption = _Encryption(ref, file_key)
        self.trailer_extra["Encrypt"] = ref
        return ref

    def add_unopenable_encryption(self, permissions: int = -4) -> Ref:
        """Add a standard security handler whose /U matches no password the
        reader will try; strings and streams are left as they are."""
        o_value = bytes(range(0x40, 0x60))
        u_value = bytes(range(0xA0, 0xC0))
        ref = self.add(self._encrypt_dict(o_value, u_value, permissions))
        self._encryption = _Encryption(ref, None)
        self.trailer_extra["Encrypt"] = ref
        return ref

    @staticmethod
    def _encrypt_dict(o_value: bytes, u_value: bytes, permissions: int) -> Dict[str, Any]:
        return {
            "Filter": Name("Standard"),
            "V": 1,
            "R": 2,
            "O": String(o_value, hex=True),
            "U": String(u_value, hex=True),
            "P": permissions,
        }

    def _crypt_for(self, num: int, gen: int) -> StringFilter:
        enc = self._encryption
        if enc is None or enc.file_key is None or (num, gen) == (enc.ref.num, enc.ref.gen):
            return None
        key = _object_key(enc.file_key, num, gen)
        return lambda data: rc4(key, data)

    # -- writing ----------------------------------------------------------
    def object_bytes(self, num: int, gen: int, value: Any) -> bytes:
        crypt = self._crypt_for(num, gen)
        head = b"%d %d obj\n" % (num, gen)
        if isinstance(value, Stream):
            d, data = value.encoded()
            if crypt:
                data = crypt(data)
            d["Length"] = len(data)
            return head + serialize(d, crypt) + b"\nstream\n" + data + b"\nendstream\nendobj\n"
        return head + serialize(value, crypt) + b"\nendobj\n"

    def trailer_dict(self, size: int) -> Dict[str, Any]:
        t: Dict[str, Any] = {"Size": size}
        if self.root is not None:
            t["Root"] = self.root
        if self.info is not None:
            t["Info"] = self.info
        if self.id is not None:
            t["ID"] = [String(self.id[0], hex=True), String(self.id[1], hex=True)]
        t.update(self.trailer_extra)
        return t

    def to_bytes(
        self,
        *,
        xref: str = "table",
        truncate: Optional[int] = None,
        trailer: bool = True,
    ) -> bytes:
        """Write the file.

        ``xref``: ``"table"`` for a correct table, ``"none"`` to leave the
        table out (``startxref`` then points at the trailer), ``"garbage"`` for
        a table whose offsets point at nothing.  ``truncate`` keeps only that
        many leading bytes.  ``trailer=False`` drops the trailer dictionary.
        """
        out = bytearray(b"%%PDF-%s\n" % self.version.encode("ascii"))
        if self.binary_comment:
            out += b"%\xe2\xe3\xcf\xd3\n"
        offsets: Dict[int, Tuple[int, int]] = {}
        for (num, gen) in sorted(self.objects):
            value = self.objects[(num, gen)]
            offsets[num] = (len(out), gen)
            out += self.object_bytes(num, gen, value)
        size = max(offsets, default=0) + 1
        xref_offset = len(out)
        if xref in ("table", "garbage"):
            out += b"xref\n0 %d\n" % size
            out += b"0000000000 65535 f \n"
            for num in range(1, size):
                if num in offsets:
                    off, gen = offsets[num]
                    if xref == "garbage":
                        off = 999_000 + 17 * num
                    out += b"%010d %05d n \n" % (off, gen)
                else:
                    out += b"0000000000 00000 f \n"
        elif xref != "none":
            raise ValueError("unknown xref mode %r" % xref)
        if trailer:
            out += b"trailer\n" + serialize(self.trailer_dict(size)) + b"\n"
        out += b"startxref\n%d\n%%%%EOF\n" % xref_offset
        data = bytes(out)
        if truncate is not None:
            data = data[:truncate]
        return data

    @property
    def object_count(self) -> int:
        return len(self.objects)


# ---------------------------------------------------------------------------
# Ready-made documents


def pdfa_xmp(
    part: int = 1, conformance: str = "B", title: str = "Test document", *, pdfua: Optional[str] = None
) -> bytes:
    """An XMP packet declaring PDF/A ``part`` and ``conformance``, with a dc:title;
    with ``pdfua`` it declares that pdfuaid:part as well."""
    ua = (
        '  <rdf:Description rdf:about="" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/">\n'
        f"   <pdfuaid:part>{pdfua}</pdfuaid:part>\n"
        "  </rdf:Description>\n"
        if pdfua is not None
        else ""
    )
    return (
        '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
        '<x:xmpmeta xmlns:x="adobe:ns:meta/">\n'
        ' <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
        '  <rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">\n'
        f"   <pdfaid:part>{part}</pdfaid:part>\n"
        f"   <pdfaid:conformance>{conformance}</pdfaid:conformance>\n"
        "  </rdf:Description>\n" + ua +
        '  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">\n'
        f'   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">{title}</rdf:li></rdf:Alt></dc:title>\n'
        "  </rdf:Description>\n"
        " </rdf:RDF>\n"
        "</x:xmpmeta>\n"
        '<?xpacket end="w"?>'
    ).encode("utf-8")


def metadata_stream(xmp: bytes, *, compress: bool = False, **extra: Any) -> Stream:
    """A catalog /Metadata stream (/Type /Metadata /Subtype /XML) holding ``xmp``."""
    d: Dict[str, Any] = {"Type": Name("Metadata"), "Subtype": Name("XML")}
    d.update(extra)
    return Stream(d, xmp, compress=compress)


def minimal_document(
    version: str = "1.4",
    *,
    content: bytes = b"q\nQ\n",
    compress: bool = False,
    catalog_extra: Optional[Dict[str, Any]] = None,
) -> Document:
    """One page, four objects: catalog 1, page tree 2, page 3, content 4."""
    doc = Document(version)
    catalog = doc.reserve()
    pages = doc.reserve()
    page = doc.reserve()
    contents = doc.add(Stream({}, content, compress=compress))
    cat: Dict[str, Any] = {"Type": Name("Catalog"), "Pages": pages}
    cat.update(catalog_extra or {})
    doc.set(catalog, cat)
    doc.set(pages, {"Type": Name("Pages"), "Kids": [page], "Count": 1})
    doc.set(
        page,
        {
            "Type": Name("Page"),
            "Parent": pages,
            "MediaBox": [0, 0, 612, 792],
            "Resources": {},
            "Contents": contents,
        },
    )
    doc.root = catalog
    return doc


def minimal_pdf(version: str = "1.4", **kwargs: Any) -> bytes:
    """A valid one-page PDF."""
    return minimal_document(version, **kwargs).to_bytes()


def dual_pdf(part: int = 2, conformance: str = "B", pdfua: str = "1") -> bytes:
    """A one-page PDF whose XMP declares PDF/A ``part`` ``conformance`` and
    PDF/UA ``pdfua`` at once."""
    doc = minimal_document()
    doc.get(doc.root)["Metadata"] = doc.add(metadata_stream(pdfa_xmp(part, conformance, pdfua=pdfua)))
    return doc.to_bytes()


def compliant_pdf(pages: int = 1) -> bytes:
    """Compliant under PDF/A-1b as far as the core checks: a /Metadata
    stream with the identification, trailer /ID, binary comment and a
    correct cross-reference table. More than one page come in a page tree
    of fanout 16."""
    doc = minimal_document() if pages == 1 else page_tree_document(pages, fanout=16)
    doc.get(doc.root)["Metadata"] = doc.add(metadata_stream(pdfa_xmp(1, "B")))
    return doc.to_bytes()


def page_tree_document(page_count: int, *, fanout: int = 0, content: bytes = b"q\nQ\n") -> Document:
    """A document with ``page_count`` pages sharing one content stream.

    With ``fanout`` 0 every page is a kid of the root node; otherwise the pages
    are grouped under intermediate nodes of at most ``fanout`` kids."""
    doc = Document()
    catalog = doc.reserve()
    root = doc.reserve()
    contents = doc.add(Stream({}, content))
    level: List[Ref] = []
    for _ in range(page_count):
        level.append(
            doc.add(
                {
                    "Type": Name("Page"),
                    "MediaBox": [0, 0, 612, 792],
                    "Resources": {},
                    "Contents": contents,
                }
            )
        )
    counts = {r: 1 for r in level}
    while fanout and len(level) > fanout:
        parents: List[Ref] = []
        for i in range(0, len(level), fanout):
            group = level[i : i + fanout]
            node = doc.reserve()
            counts[node] = sum(counts[r] for r in group)
            doc.set(node, {"Type": Name("Pages"), "Kids": group, "Count": counts[node]})
            for r in group:
                doc.get(r)["Parent"] = node
            parents.append(node)
        level = parents
    for r in level:
        doc.get(r)["Parent"] = root
    doc.set(root, {"Type": Name("Pages"), "Kids": level, "Count": page_count})
    doc.set(catalog, {"Type": Name("Catalog"), "Pages": root})
    doc.root = catalog
    return doc


def pages_document(
    doc: Document,
    contents: Any,
    resources: Optional[Dict[str, Any]] = None,
    *,
    count: int = 1,
    page_extra: Optional[Dict[str, Any]] = None,
    catalog_extra: Optional[Dict[str, Any]] = None,
) -> Document:
    """Completes ``doc`` (which may already hold forms, fonts and other
    objects) with a catalog and ``count`` pages.  Every page has the same
    ``contents`` (a :class:`Stream`, added once and shared, or any value such
    as a :class:`Ref` or a list of them) and the same ``resources``."""
    if isinstance(contents, Stream):
        contents = doc.add(contents)
    catalog = doc.reserve()
    root = doc.reserve()
    kids: List[Ref] = []
    for _ in range(count):
        page: Dict[str, Any] = {
            "Type": Name("Page"),
            "Parent": root,
            "MediaBox": [0, 0, 612, 792],
            "Resources": resources if resources is not None else {},
            "Contents": contents,
        }
        page.update(page_extra or {})
        kids.append(doc.add(page))
    doc.set(root, {"Type": Name("Pages"), "Kids": kids, "Count": count})
    cat: Dict[str, Any] = {"Type": Name("Catalog"), "Pages": root}
    cat.update(catalog_extra or {})
    doc.set(catalog, cat)
    doc.root = catalog
    return doc


def flate_bomb(mebibytes: int) -> Stream:
    """A /FlateDecode stream that inflates to ``mebibytes`` MiB of NUL bytes
    from about a thousandth of that.  The deflate data is one fully flushed
    block of 1 MiB of zeros repeated, so it is built without compressing the
    whole size."""
    import zlib as _zlib

    chunk = bytes(1 << 20)
    c = _zlib.compressobj(9, _zlib.DEFLATED, -15)
    block = c.compress(chunk) + c.flush(_zlib.Z_FULL_FLUSH)
    final = c.flush(_zlib.Z_FINISH)
    size = mebibytes << 20
    adler = ((size % 65521) << 16) | 1  # the Adler-32 of that many zeros
    data = b"\x78\xda" + block * mebibytes + final + struct.pack(">I", adler)
    return Stream({"Filter": Name("FlateDecode")}, data)
