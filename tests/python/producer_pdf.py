"""PDF/A documents shaped the way PDF/A producers write them: an output
intent with an embedded ICC profile, XMP identification, a trailer ID, and
pages painting images in the colour spaces producers use (DeviceRGB,
DeviceGray, ICCBased, Indexed, DeviceN, JPEG, JPEG 2000), soft-masked
images under a page transparency group, shadings and patterns.

``producer_document(part=2, ...)`` returns a :class:`pdfgen.Document`; the
keyword arguments switch features on and off so that a test can break one
thing at a time.  Used by the end-to-end tests and by the benchmarks.
"""

from __future__ import annotations

import struct
import zlib
from pathlib import Path
from typing import Any, Dict, List, Optional

from pdfgen import Document, Name, Ref, Stream, String, metadata_stream, pdfa_xmp

IMAGES = Path(__file__).resolve().parent / "fixtures" / "images"


def icc_profile(
    device_class: bytes = b"mntr",
    color_space: bytes = b"RGB ",
    version: bytes = b"\x02\x10",
    size: int = 132,
) -> bytes:
    """An ICC profile: a complete 128-byte header and an empty tag table.
    The validator reads the header only."""
    header = bytearray(128)
    struct.pack_into(">I", header, 0, size)
    header[4:8] = b"none"
    header[8:10] = version
    header[12:16] = device_class
    header[16:20] = color_space
    header[20:24] = b"XYZ "
    header[36:40] = b"acsp"
    struct.pack_into(">iii", header, 68, 63190, 65536, 54061)  # D50 illuminant
    body = bytes(header) + struct.pack(">I", 0)
    return body + bytes(max(0, size - len(body)))


def _image(width: int, height: int, color_space: Any, bpc: int, data: bytes, **extra: Any) -> Stream:
    d: Dict[str, Any] = {
        "Type": Name("XObject"),
        "Subtype": Name("Image"),
        "Width": width,
        "Height": height,
        "ColorSpace": color_space,
        "BitsPerComponent": bpc,
    }
    d.update(extra)
    return Stream(d, data, compress="Filter" not in extra)


def _raw_image(width: int, height: int, color_space: Any, data: bytes, filter_name: str) -> Stream:
    d: Dict[str, Any] = {
        "Type": Name("XObject"),
        "Subtype": Name("Image"),
        "Width": width,
        "Height": height,
        "BitsPerComponent": 8,
        "Filter": Name(filter_name),
    }
    if color_space is not None:
        d["ColorSpace"] = color_space
    return Stream(d, data)


def producer_document(
    part: int = 2,
    conformance: str = "B",
    *,
    pages: int = 1,
    output: str = "rgb",
    jpeg2000: Optional[bool] = None,
    transparency: Optional[bool] = None,
    image_extra: Optional[Dict[str, Any]] = None,
    extgstate_extra: Optional[Dict[str, Any]] = None,
    page_extra: Optional[Dict[str, Any]] = None,
    extra_content: bytes = b"",
    output_profile: Optional[bytes] = None,
    page_images: bool = False,
    input_profile: Optional[bytes] = None,
    jpx: Optional[bytes] = None,
) -> Document:
    """A PDF/A document of ``part`` and ``conformance``.

    ``output``: "rgb" (sRGB-like monitor profile), "cmyk" (printer profile)
    or "none" (no output intent).  ``jpeg2000`` and ``transparency`` default
    to on for PDF/A-2 and PDF/A-3 and off for PDF/A-1, which has neither.
    ``image_extra`` is merged into the device-colour image's dictionary,
    ``extgstate_extra`` into the page's graphics-state dictionary,
    ``page_extra`` into every page dictionary; ``extra_content`` is appended
    to every page's content. With ``page_images`` every page also paints an
    image of its own (a JPEG, as a scan would be).
    """
    if jpeg2000 is None:
        jpeg2000 = part >= 2
    if transparency is None:
        transparency = part >= 2
    version = "1.4" if part == 1 else "1.7"
    doc = Document(version)
    doc.id = (b"\x01" * 16, b"\x01" * 16)
    catalog = doc.reserve()
    page_tree = doc.reserve()

    rgb_profile = doc.add(Stream({"N": 3}, icc_profile(), compress=True))
    cmyk_profile = doc.add(Stream({"N": 4}, icc_profile(b"prtr", b"CMYK"), compress=True))
    input_rgb = rgb_profile
    if input_profile is not None:
        input_rgb = doc.add(Stream({"N": 3}, input_profile, compress=True))
    icc_rgb = [Name("ICCBased"), input_rgb]

    cat: Dict[str, Any] = {
        "Type": Name("Catalog"),
        "Pages": page_tree,
        "Metadata": doc.add(metadata_stream(pdfa_xmp(part, conformance))),
    }
    if output != "none":
        dest = {"rgb": rgb_profile, "cmyk": cmyk_profile}[output]
        if output_profile is not None:
            dest = doc.add(Stream({"N": 3}, output_profile))
        cat["OutputIntents"] = [
            {
                "Type": Name("OutputIntent"),
                "S": Name("GTS_PDFA1"),
                "OutputConditionIdentifier": String(b"sRGB" if output == "rgb" else b"FOGRA39"),
                "DestOutputProfile": dest,
            }
        ]
    doc.set(catalog, cat)
    doc.root = catalog

    # Images shared by every page: each is one object, however many pages use it.
    ramp = bytes(range(0, 256, 16)) * 16
    rgb_pixels = bytes(b for i in range(256) for b in (i % 256, (i * 7) % 256, 128))
    # Device colour in the output intent's own space, as producers write it.
    cmyk_output = output == "cmyk"
    device = Name("DeviceCMYK") if cmyk_output else Name("DeviceRGB")
    device_pixels = bytes(16 * 16 * 4) if cmyk_output else rgb_pixels
    device_image = doc.add(_image(16, 16, device, 8, device_pixels, **(image_extra or {})))
    gray = doc.add(_image(16, 16, Name("DeviceGray"), 8, ramp))
    icc_image = doc.add(_image(16, 16, icc_rgb, 8, rgb_pixels))
    palette = bytes(b for i in range(4) for b in (i * 60, 255 - i * 60, 0))
    indexed = doc.add(_image(16, 16, [Name("Indexed"), icc_rgb, 3, String(palette, hex=True)], 2, bytes(64)))
    tint = doc.add(
        {
            "FunctionType": 2,
            "Domain": [0, 1],
            "C0": [0, 0, 0, 0] if cmyk_output else [1, 1, 1],
            "C1": [1, 0, 0, 0] if cmyk_output else [0, 1, 1],
            "N": 1,
        }
    )
    devicen = doc.add(
        _image(16, 16, [Name("DeviceN"), [Name("Cyan")], device, tint], 8, ramp)
    )
    jpeg = doc.add(_raw_image(16, 16, icc_rgb, (IMAGES / "rgb16.jpg").read_bytes(), "DCTDecode"))
    xobjects: Dict[str, Any] = {
        "ImDevice": device_image,
        "ImGray": gray,
        "ImICC": icc_image,
        "ImIdx": indexed,
        "ImDN": devicen,
        "ImJPEG": jpeg,
    }
    if jpeg2000:
        jpx_data = jpx if jpx is not None else (IMAGES / "rgb16.jp2").read_bytes()
        xobjects["ImJPX"] = doc.add(_raw_image(16, 16, None, jpx_data, "JPXDecode"))
    if transparency:
        mask = doc.add(_image(16, 16, Name("DeviceGray"), 8, ramp))
        xobjects["ImSoft"] = doc.add(_image(16, 16, icc_rgb, 8, rgb_pixels, SMask=mask))

    shading = doc.add(
        {
            "ShadingType": 2,
            "ColorSpace": icc_rgb,
            "Coords": [0, 0, 100, 0],
            "Function": {"FunctionType": 2, "Domain": [0, 1], "C0": [1, 0, 0], "C1": [0, 0, 1], "N": 1},
        }
    )
    pattern = doc.add({"PatternType": 2, "Shading": shading})
    gstate: Dict[str, Any] = {"Type": Name("ExtGState"), "LW": 1}
    if transparency:
        gstate["ca"] = 0.5
    gstate.update(extgstate_extra or {})
    resources = doc.add(
        {
            "XObject": xobjects,
            "ColorSpace": {"CS0": icc_rgb},
            "Pattern": {"P0": pattern},
            "Shading": {"Sh0": shading},
            "ExtGState": {"GS0": doc.add(gstate)},
        }
    )

    device_op = b"0 0 0 0.5 k" if cmyk_output else b"0.5 0.5 0.5 rg"
    content = bytearray(device_op + b" 300 10 50 50 re f 0.5 g 360 10 50 50 re f\n")
    content += bytearray(b"/GS0 gs\n/CS0 cs 0.2 0.4 0.6 sc 10 10 100 100 re f\n")
    content += b"/Pattern cs /P0 scn 120 10 100 100 re f\n"
    content += b"q 10 120 100 100 re W n /Sh0 sh Q\n"
    for i, name in enumerate(xobjects):
        content += b"q 40 0 0 40 %d 300 cm /%s Do Q\n" % (10 + 50 * i, name.encode())
    content += extra_content

    kids: List[Ref] = []
    jpeg_bytes = (IMAGES / "rgb16.jpg").read_bytes()
    for _ in range(pages):
        page = doc.reserve()
        page_content = bytes(content)
        page_resources: Any = resources
        if page_images:
            own = doc.add(_raw_image(16, 16, icc_rgb, jpeg_bytes, "DCTDecode"))
            page_resources = dict(doc.get(resources))
            page_resources["XObject"] = dict(xobjects, ImPage=own)
            page_content += b"q 200 0 0 200 300 500 cm /ImPage Do Q\n"
        contents = doc.add(Stream({}, page_content, compress=True))
        p: Dict[str, Any] = {
            "Type": Name("Page"),
            "Parent": page_tree,
            "MediaBox": [0, 0, 612, 792],
            "Resources": page_resources,
            "Contents": contents,
        }
        if transparency:
            p["Group"] = {"Type": Name("Group"), "S": Name("Transparency"), "CS": device}
        p.update(page_extra or {})
        doc.set(page, p)
        kids.append(page)
    doc.set(page_tree, {"Type": Name("Pages"), "Kids": kids, "Count": len(kids)})
    return doc
