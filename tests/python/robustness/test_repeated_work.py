"""Work repeated without bound: a small file that makes the content executor
run the same large procedure (a form, an appearance stream, a tiling
pattern, a Type 3 glyph procedure) over and over, or attaches many files
whose content is large. Each ends in bounded time and memory: a run that
repeats known work in the same state is skipped, and what cannot be skipped
counts against the content work budget, shared by the validations of
embedded files.

Each case runs in a child process (see test_resources.run_child); the CPU
bounds are generous for a busy machine, the build before this bound ran each
of these for minutes to hours."""

from __future__ import annotations

import zlib

import pytest

from pdfgen import Name, Ref, Stream, String, metadata_stream, minimal_document, pdfa_xmp
from test_resources import fast_pdf, run_child, stream_body

# A million path-construction operators: 6 MB decoded, 9 KB deflated.
MILLION = b"0 0 m\n" * 1_000_000
FORM = b"/Type /XObject /Subtype /Form /BBox [0 0 1 1]"
BUDGET_ERROR = "content execution exceeds its work budget of"


def deflated(data: bytes, entries: bytes = b"") -> bytes:
    return stream_body(zlib.compress(data, 9), entries + b" /Filter /FlateDecode")


def one_page(resources: bytes, content: bytes, page_extra: bytes = b"", extra=()) -> bytes:
    """Catalog 1, pages 2, page 3, content 4; ``extra`` objects from 5."""
    return fast_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources %s /Contents 4 0 R %s >>"
        % (resources, page_extra),
        deflated(content),
        *extra,
    ])


def form_drawn_often() -> bytes:
    return one_page(b"<< /XObject << /F 5 0 R >> >>", b"/F Do\n" * 10_000, extra=[deflated(MILLION, FORM)])


def appearance_shared_by_many_annotations() -> bytes:
    return one_page(b"<< >>", b"q Q", b"/Annots 6 0 R", extra=[
        deflated(MILLION, FORM),
        b"[" + b"7 0 R " * 100_000 + b"]",
        b"<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /F 4 /AP << /N 5 0 R >> >>",
    ])


def pattern_filled_often() -> bytes:
    pattern = b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >>"
    return one_page(b"<< /Pattern << /P 5 0 R >> >>", b"/Pattern cs\n" + b"/P scn\n" * 1_000_000,
                    extra=[deflated(MILLION, pattern)])


def glyph_shown_often() -> bytes:
    font = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 65"
            b" /LastChar 65 /Widths [1] /Encoding << /Differences [65 /g] >> /CharProcs << /g 6 0 R >> >>")
    return one_page(b"<< /Font << /T 5 0 R >> >>", b"BT /T 1 Tf\n" + b"(A) Tj\n" * 4_000_000 + b"ET\n",
                    extra=[font, deflated(b"1 0 d0\n" + MILLION)])


def attachments_with_large_content(count: int = 64) -> bytes:
    """A PDF/A-2b document attaching ``count`` PDF/A-2b documents of ten
    million operators each (60 MB of content, 90 KB as written)."""
    inner = minimal_document("1.7")
    inner.get(inner.root)["Metadata"] = inner.add(metadata_stream(pdfa_xmp(2, "B")))
    half = b"0 0 m\n" * 5_000_000
    inner.get(Ref(3))["Contents"] = [inner.add(Stream({}, half, compress=True)) for _ in range(2)]
    attached = inner.to_bytes()
    doc = minimal_document("1.7")
    catalog = doc.get(doc.root)
    catalog["Metadata"] = doc.add(metadata_stream(pdfa_xmp(2, "B")))
    names = []
    for k in range(count):
        file_name = String(b"a%d.pdf" % k)
        data = doc.add(Stream({"Type": Name("EmbeddedFile"), "Subtype": Name("application/pdf")}, attached))
        names += [file_name, doc.add({"Type": Name("Filespec"), "F": file_name, "UF": file_name, "EF": {"F": data}})]
    catalog["Names"] = {"EmbeddedFiles": {"Names": names}}
    return doc.to_bytes()


@pytest.mark.parametrize(
    "build,size,outcome",
    [
        # The same run in the same state is a repeat of known work.
        pytest.param(form_drawn_often, 16 << 10, "report", id="form-drawn-10000-times"),
        pytest.param(pattern_filled_often, 64 << 10, "report", id="pattern-filled-a-million-times"),
        pytest.param(glyph_shown_often, 64 << 10, "report", id="glyph-shown-four-million-times"),
        # Each annotation names its appearance's run apart: the budget ends it.
        pytest.param(appearance_shared_by_many_annotations, 1 << 20, BUDGET_ERROR,
                     id="appearance-shared-by-100000-annotations"),
        # The attachments' content shares one budget: those past it are not
        # judged compliant.
        pytest.param(attachments_with_large_content, 8 << 20, "report", id="64-attachments-of-10M-operators"),
    ],
)
def test_repeated_work_ends_in_bounded_time_and_memory(build, size, outcome, tmp_path):
    data = build()
    assert len(data) < size
    calls = [("report", "2b", None), ("verdict", "2b", None)]
    outcomes, peak_kb = run_child(data, calls, tmp_path, timeout=300, address_space=2 << 30)
    # Without a PDF/A declaration the lazy run ends at its preflight, which
    # checks the decoding limits only.
    for (kind, text, _, cpu), (mode, _, _) in zip(outcomes, calls):
        if outcome == BUDGET_ERROR and mode == "report":
            assert kind == "SafetyLimitError" and text.startswith(BUDGET_ERROR), (mode, kind, text)
        else:
            assert kind == mode, (kind, text)
        assert cpu < 30, (mode, cpu)
    assert peak_kb < 512 * 1024, "peak memory %d MiB" % (peak_kb // 1024)
