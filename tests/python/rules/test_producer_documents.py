"""Documents shaped the way PDF/A producers write them validate clean, and
each colour, graphics or image defect put into one gives its own rule."""

import struct

import pytest

from orlune import is_pdf_compliant_bytes, validate_pdf_bytes
from pdfgen import Name, String
from producer_pdf import IMAGES, icc_profile, producer_document


def rule_ids(data, profile):
    report = validate_pdf_bytes(data, profile=profile)
    return {f.rule_id for f in report.failures}


@pytest.mark.parametrize("profile", ["1b", "2b", "3b"])
@pytest.mark.parametrize("output", ["rgb", "cmyk"])
def test_producer_shaped_documents_are_compliant(profile, output):
    data = producer_document(int(profile[0]), output=output, pages=3).to_bytes()
    report = validate_pdf_bytes(data, profile=profile)
    assert [(f.rule_id, f.message) for f in report.failures] == []
    assert is_pdf_compliant_bytes(data, profile=profile) is True


def _jp2_with_ihdr(channels=None, depth_byte=None):
    """The encoder's JP2 file with its image header's component count or
    bit-depth byte replaced."""
    data = bytearray((IMAGES / "rgb16.jp2").read_bytes())
    box = data.index(b"ihdr") - 4  # the box starts with its 4-byte length
    if channels is not None:
        struct.pack_into(">H", data, box + 16, channels)
    if depth_byte is not None:
        data[box + 18] = depth_byte
    return bytes(data)


def _jp2_with_extended_header(channels=None):
    """The encoder's JP2 file with its header box (jp2h) written with an
    extended length: LBox 1 and the length in the 8-byte XLBox after the type."""
    data = _jp2_with_ihdr(channels=channels)
    box = data.index(b"jp2h") - 4
    (length,) = struct.unpack_from(">I", data, box)
    return data[:box] + struct.pack(">I4sQ", 1, b"jp2h", length + 8) + data[box + 8 :]


HALFTONE = {
    "Type": Name("Halftone"),
    "HalftoneType": 1,
    "HalftoneName": String(b"Round60"),
    "Frequency": 60,
    "Angle": 45,
    "SpotFunction": Name("Round"),
}

LZW_INLINE_IMAGE = b"BI /W 1 /H 1 /CS /G /BPC 8 /F /LZW ID \x80\x0b\x60\x50\x22\x0c\x0c\x85\x01 EI\n"

# (profile, document options, the rules it must fail, without the prefix)
DEFECTS = [
    ("2b", dict(output="none"), {"DEVICE-RGB-001", "DEVICE-GRAY-001"}),
    ("2b", dict(output="cmyk", extra_content=b"0 0 1 rg 0 0 5 5 re f\n"), {"DEVICE-RGB-001"}),
    ("1b", dict(input_profile=icc_profile(version=b"\x04\x20")), {"ICCBASED-001"}),
    ("2b", dict(input_profile=icc_profile(b"prtr", b"CMYK")), {"ICCBASED-COMPONENTS-001"}),
    (
        "1b",
        dict(transparency=True),
        {"XOBJECT-SMASK-001", "TRANSPARENCY-GROUP-001", "EXTGSTATE-FILL-ALPHA-001"},
    ),
    ("2b", dict(extgstate_extra={"BM": Name("Foo")}), {"EXTGSTATE-BLEND-MODE-001"}),
    ("1b", dict(extgstate_extra={"BM": Name("Multiply")}), {"EXTGSTATE-BLEND-MODE-001"}),
    ("1b", dict(extgstate_extra={"CA": 0.5}), {"EXTGSTATE-STROKE-ALPHA-001"}),
    ("1b", dict(extra_content=LZW_INLINE_IMAGE), {"INLINE-IMAGE-LZW-001"}),
    ("2b", dict(image_extra={"Interpolate": True}), {"IMAGE-INTERPOLATE-001"}),
    ("2b", dict(jpx=_jp2_with_ihdr(channels=2)), {"JPEG2000-CHANNELS-001"}),
    ("2b", dict(jpx=_jp2_with_extended_header(channels=5)), {"JPEG2000-CHANNELS-001"}),
    ("3b", dict(jpx=_jp2_with_ihdr(depth_byte=0xFF)), {"JPEG2000-BIT-DEPTH-001"}),
    ("2b", dict(extgstate_extra={"TR": Name("Identity")}), {"EXTGSTATE-TR-001"}),
    ("2b", dict(extgstate_extra={"HT": HALFTONE}), {"HALFTONE-NAME-001"}),
    ("2b", dict(extra_content=b"1 2 zz\n"), {"CONTENT-OPERATOR-001"}),
]


@pytest.mark.parametrize(
    "profile, options, expected", DEFECTS, ids=[f"{p}-{'+'.join(sorted(e))}" for p, _, e in DEFECTS]
)
def test_each_defect_gives_its_rule(profile, options, expected):
    part = int(profile[0])
    data = producer_document(part, **options).to_bytes()
    prefix = "PDFA%s-" % profile.upper()
    assert rule_ids(data, profile) == {prefix + rule for rule in expected}
    assert is_pdf_compliant_bytes(data, profile=profile) is False


def test_a_jpeg2000_header_box_with_an_extended_length_is_read():
    # A well-formed file passes (the 5-channel one above fails).
    data = producer_document(2, jpx=_jp2_with_extended_header()).to_bytes()
    report = validate_pdf_bytes(data, profile="2b")
    assert [(f.rule_id, f.message) for f in report.failures] == []


def test_a_thousand_pages_share_one_finding_per_object():
    # The ICC profile and the image are read once: one failure each, however
    # many pages paint with them.
    data = producer_document(
        1, pages=1000, input_profile=icc_profile(version=b"\x04\x20"), image_extra={"Interpolate": True}
    ).to_bytes()
    report = validate_pdf_bytes(data, profile="1b")
    by_rule = {f.rule_id: f for f in report.failures}
    assert set(by_rule) == {"PDFA1B-ICCBASED-001", "PDFA1B-IMAGE-INTERPOLATE-001"}
    assert by_rule["PDFA1B-ICCBASED-001"].object_id is not None
    assert report.checks.failed == 2
