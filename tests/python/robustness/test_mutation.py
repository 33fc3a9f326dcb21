"""Damaged variants of well-formed documents: every mutant ends in a report or
one of the module's exceptions, quickly, and the two modes agree on it.

Each fixture gets a fixed-seed set of truncations, byte flips, deleted and
duplicated ranges.  The mutants of one fixture run in a child process (this
file is also the child's script), so a crash or a hang names the mutant that
caused it instead of taking pytest down.  Inputs the fuzzer found to crash or
hang live in fixtures/regressions/ and run the same way.
"""

from __future__ import annotations

import json
import os
import pickle
import random
import re
import subprocess
import sys
import time
import zlib
from pathlib import Path
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple

import pytest

from pdfgen import (
    Document,
    Name,
    Ref,
    Stream,
    String,
    metadata_stream,
    minimal_document,
    page_tree_document,
    serialize,
)

HERE = Path(__file__).resolve().parent
REGRESSIONS = HERE.parent / "fixtures" / "regressions"
PER_INPUT_SECONDS = 5.0

# ---------------------------------------------------------------------------
# Documents with a cross-reference stream (and optionally an object stream)


def xref_stream_pdf(
    doc: Document,
    *,
    packed: Iterable[int] = (),
    object_stream_data: Optional[bytes] = None,
    xref_stream_data: Optional[bytes] = None,
    compress_xref: bool = True,
) -> bytes:
    """Write ``doc`` with a cross-reference stream instead of a table.

    The objects numbered in ``packed`` (which must not be streams) go into one
    object stream.  ``object_stream_data`` / ``xref_stream_data`` replace the
    encoded data of those two streams (they are then marked /FlateDecode), for
    hostile variants such as a compressed bomb."""
    packed = sorted(set(packed))
    out = bytearray(b"%%PDF-%s\n%%\xe2\xe3\xcf\xd3\n" % doc.version.encode("ascii"))
    entries: Dict[int, Tuple[int, int, int]] = {}
    for (num, gen), value in sorted(doc.objects.items()):
        if num in packed:
            continue
        entries[num] = (1, len(out), gen)
        out += doc.object_bytes(num, gen, value)

    next_num = max((n for n, _ in doc.objects), default=0) + 1
    if packed:
        objstm_num, next_num = next_num, next_num + 1
        bodies = [serialize(doc.objects[(n, 0)]) for n in packed]
        header, offset = bytearray(), 0
        for n, body in zip(packed, bodies):
            header += b"%d %d " % (n, offset)
            offset += len(body) + 1
        data = bytes(header) + b"\n".join(bodies) + b"\n"
        if object_stream_data is None:
            encoded = zlib.compress(data)
        else:
            encoded = object_stream_data
        d = {"Type": Name("ObjStm"), "N": len(packed), "First": len(header), "Filter": Name("FlateDecode")}
        entries[objstm_num] = (1, len(out), 0)
        out += doc.object_bytes(objstm_num, 0, Stream(d, encoded))
        for index, n in enumerate(packed):
            entries[n] = (2, objstm_num, index)

    xref_num = next_num
    size = xref_num + 1
    entries[xref_num] = (1, len(out), 0)
    rows = bytearray()
    for n in range(size):
        kind, field2, field3 = entries.get(n, (0, 0, 65535 if n == 0 else 0))
        rows += bytes([kind]) + field2.to_bytes(4, "big") + field3.to_bytes(2, "big")
    d: Dict[str, Any] = doc.trailer_dict(size)
    d.update(Type=Name("XRef"), W=[1, 4, 2])
    if xref_stream_data is not None:
        d["Filter"] = Name("FlateDecode")
        stream = Stream(d, xref_stream_data)
    else:
        stream = Stream(d, bytes(rows), compress=compress_xref)
    xref_offset = len(out)
    out += doc.object_bytes(xref_num, 0, stream)
    out += b"startxref\n%d\n%%%%EOF\n" % xref_offset
    return bytes(out)


# ---------------------------------------------------------------------------
# Fixtures

XMP = (
    b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
    b'<x:xmpmeta xmlns:x="adobe:ns:meta/">'
    b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
    b'<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/"'
    b' xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmp="http://ns.adobe.com/xap/1.0/"'
    b' xmlns:pdf="http://ns.adobe.com/pdf/1.3/">\n'
    b"<pdfaid:part>2</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance>\n"
    b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Mutants</rdf:li></rdf:Alt></dc:title>\n'
    b"<dc:creator><rdf:Seq><rdf:li>orlune</rdf:li></rdf:Seq></dc:creator>\n"
    b"<xmp:CreateDate>2024-02-03T04:05:06+01:00</xmp:CreateDate>\n"
    b"<pdf:Producer>pdfgen</pdf:Producer>\n"
    b"</rdf:Description></rdf:RDF></x:xmpmeta>\n"
    b'<?xpacket end="w"?>'
)

TEXT = b"BT /F1 12 Tf 72 700 Td (Mutant text) Tj ET\nq 0.5 g 10 10 100 100 re f Q\n"


def _xmp_document() -> bytes:
    doc = minimal_document("1.7")
    meta = doc.add(metadata_stream(XMP))
    info = doc.add({"Title": String(b"Mutants"), "Producer": String(b"pdfgen"),
                    "CreationDate": String(b"D:20240203040506+01'00'")})
    doc.get(Ref(1)).update(Metadata=meta, Lang=String(b"en-GB"))
    doc.info = info
    return doc.to_bytes()


def _flate_document() -> Document:
    """Two pages with Flate content, a font, a form XObject and an image."""
    doc = Document("1.6")
    font = doc.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica")})
    form = doc.add(Stream({"Type": Name("XObject"), "Subtype": Name("Form"), "BBox": [0, 0, 50, 50],
                           "Resources": {"Font": {"F1": font}}}, TEXT, compress=True))
    image = doc.add(Stream({"Type": Name("XObject"), "Subtype": Name("Image"), "Width": 2, "Height": 2,
                            "ColorSpace": Name("DeviceGray"), "BitsPerComponent": 8}, b"\x00\x40\x80\xff",
                           compress=True))
    content = doc.add(Stream({}, TEXT + b"/Fm1 Do q 20 0 0 20 0 0 cm /Im1 Do Q\n", compress=True))
    catalog, pages = doc.reserve(), doc.reserve()
    kids = []
    for _ in range(2):
        kids.append(doc.add({"Type": Name("Page"), "Parent": pages, "MediaBox": [0, 0, 612, 792],
                             "Resources": {"Font": {"F1": font}, "XObject": {"Fm1": form, "Im1": image}},
                             "Contents": content}))
    doc.set(pages, {"Type": Name("Pages"), "Kids": kids, "Count": 2})
    doc.set(catalog, {"Type": Name("Catalog"), "Pages": pages})
    doc.root = catalog
    return doc


def _encrypted_document() -> bytes:
    doc = minimal_document(content=TEXT)
    doc.get(Ref(1))["Metadata"] = doc.add(metadata_stream(XMP))
    doc.encrypt_rc4()
    return doc.to_bytes()


def _xref_stream_document() -> bytes:
    doc = _flate_document()
    doc.version = "1.5"
    packed = [n for (n, _), v in doc.objects.items() if not isinstance(v, Stream)]
    return xref_stream_pdf(doc, packed=packed)


# name -> (bytes, profile); None validates against the declared profile.
FIXTURES: Dict[str, Tuple[bytes, Optional[str]]] = {
    "minimal": (minimal_document().to_bytes(), "1b"),
    "xmp": (_xmp_document(), None),
    "page-tree": (page_tree_document(12, fanout=3, content=TEXT).to_bytes(), "ua1"),
    "flate": (_flate_document().to_bytes(), "2b"),
    "encrypted": (_encrypted_document(), "1a"),
    "xref-stream": (_xref_stream_document(), "3u"),
}


def mutants(data: bytes, seed: str, count: int = 100) -> List[Tuple[str, bytes]]:
    """A fixed set of damaged copies of ``data``, each with a short label."""
    rng = random.Random(seed)
    n = len(data)
    out: List[Tuple[str, bytes]] = []

    def span() -> Tuple[int, int]:
        start = rng.randrange(n)
        return start, min(n, start + rng.choice((1, 2, 7, 31, 120, 700)))

    # Every truncation in a small even spread plus the last few bytes.
    for cut in sorted({n * k // 12 for k in range(12)} | {n - 1, n - 7, n - 20}):
        out.append(("truncate@%d" % cut, data[:cut]))
    while len(out) < count:
        kind = rng.choice(("flip", "flip", "byte", "delete", "duplicate", "digit"))
        if kind == "flip":
            pos, bit = rng.randrange(n), 1 << rng.randrange(8)
            out.append(("flip@%d^%d" % (pos, bit), data[:pos] + bytes([data[pos] ^ bit]) + data[pos + 1 :]))
        elif kind == "byte":
            pos, value = rng.randrange(n), rng.choice(b"\x00\xff()<>[]/%\n 0 9Rendobjstream")
            out.append(("byte@%d=%d" % (pos, value), data[:pos] + bytes([value]) + data[pos + 1 :]))
        elif kind == "delete":
            a, b = span()
            out.append(("delete@%d-%d" % (a, b), data[:a] + data[b:]))
        elif kind == "duplicate":
            a, b = span()
            out.append(("duplicate@%d-%d" % (a, b), data[:b] + data[a:b] + data[b:]))
        else:
            # Numbers steer the reader (offsets, lengths, counts): change one.
            digits = [i for i, c in enumerate(data) if 0x30 <= c <= 0x39]
            pos = rng.choice(digits)
            value = rng.choice(b"0123456789")
            out.append(("digit@%d=%c" % (pos, value), data[:pos] + bytes([value]) + data[pos + 1 :]))
    # Predictor parameters that would size a decoder's row buffer in
    # gigabytes, given to a few stream dictionaries (content, metadata, ICC
    # profiles, object and cross-reference streams, whatever the file holds).
    ends = [m.start() for m in re.finditer(rb">>\s*stream\r?\n", data)]
    for at in sorted(rng.sample(ends, min(3, len(ends)))):
        parms = PREDICTOR_PARMS[at % len(PREDICTOR_PARMS)]
        out.append(("predictor@%d" % at, data[:at] + parms + data[at:]))
    return out


PREDICTOR_PARMS = [
    b" /DecodeParms << /Predictor 15 /Columns 99999999 /Colors 9999 /BitsPerComponent 16 >>",
    b" /DecodeParms << /Predictor 12 /Columns 3000000000 >>",
]


# ---------------------------------------------------------------------------
# The child process: validates each input in both modes and writes one JSON
# line per input ("start" before, the outcomes after), so the parent can tell
# which input a crash or hang belongs to. An outcome is (what, seconds,
# compliant): "report" or "verdict" with the report's is_compliant or the
# verdict, or the exception's class and message with None.


def _child(path: str) -> None:
    import orlune

    with open(path, "rb") as f:
        cases = pickle.load(f)
    out = sys.stdout
    for index, (data, profile) in enumerate(cases):
        out.write(json.dumps({"start": index}) + "\n")
        out.flush()
        outcomes = []
        for call in (orlune.validate_pdf_bytes, orlune.is_pdf_compliant_bytes):
            started = time.perf_counter()
            compliant = None
            try:
                result = call(data, profile=profile)
                if call is orlune.validate_pdf_bytes:
                    outcome = "report"
                    result.to_json()
                    str(result)
                    compliant = result.is_compliant
                else:
                    outcome, compliant = "verdict", result
            except orlune.ValidationError as exc:
                outcome = type(exc).__name__ + ": " + str(exc)[:200]
            except BaseException as exc:  # reported to the parent, which fails the test
                outcome = "UNEXPECTED " + type(exc).__name__ + ": " + str(exc)[:500]
            outcomes.append((outcome, time.perf_counter() - started, compliant))
        out.write(json.dumps({"done": index, "outcomes": outcomes}) + "\n")
        out.flush()


def disagreement(exhaustive: Sequence[Any], lazy: Sequence[Any]) -> Optional[str]:
    """Why the outcomes of the two modes for one input cannot both be right,
    or None. The lazy run does a prefix of the exhaustive run's work, so a
    lazy error after a report means lazy failed on work exhaustive did, and
    two verdicts must be equal. An exhaustive error is not judged here: lazy
    may stop before reaching it, and the font count only the exhaustive run
    takes may fail alone (fuzz/fuzz_validate.cpp tells these cases apart)."""
    (e_outcome, _, e_compliant), (l_outcome, _, l_compliant) = exhaustive, lazy
    if e_outcome != "report":
        return None
    if l_outcome != "verdict":
        return "exhaustive gave a report, lazy %s" % l_outcome
    if e_compliant != l_compliant:
        return "report is_compliant=%s, lazy verdict=%s" % (e_compliant, l_compliant)
    return None


def run_cases(
    cases: Sequence[Tuple[str, bytes, Optional[str]]], tmp_path: Path
) -> List[List[Tuple[str, float, Any]]]:
    """Validate every (label, bytes, profile) in a child process; fail on a
    crash, a hang, an exception outside the module's hierarchy, a slow input,
    or modes that disagree. Gives the outcomes per case."""
    path = tmp_path / "cases.pickle"
    with open(path, "wb") as f:
        pickle.dump([(data, profile) for _, data, profile in cases], f)
    budget = 30 + PER_INPUT_SECONDS * 2 * len(cases)
    env = dict(os.environ, PYTHONFAULTHANDLER="1")
    proc = subprocess.Popen(
        [sys.executable, __file__, "--child", str(path)],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=env,
        cwd=str(HERE),
    )
    try:
        stdout, stderr = proc.communicate(timeout=budget)
        hung = False
    except subprocess.TimeoutExpired:
        proc.kill()
        stdout, stderr = proc.communicate()
        hung = True
    results: Dict[int, Any] = {}
    last_started = None
    for line in stdout.decode().splitlines():
        record = json.loads(line)
        if "start" in record:
            last_started = record["start"]
        else:
            results[record["done"]] = record["outcomes"]
    if hung or proc.returncode != 0:
        culprit = cases[last_started][0] if last_started is not None else "(before the first input)"
        what = "did not finish in %.0f s" % budget if hung else "died with status %d" % proc.returncode
        pytest.fail(
            "the child %s while validating %s\n%s" % (what, culprit, stderr.decode(errors="replace")[-3000:])
        )
    problems = []
    for index, (label, _, _) in enumerate(cases):
        for outcome, elapsed, _ in results[index]:
            if outcome.startswith("UNEXPECTED"):
                problems.append("%s: %s" % (label, outcome))
            elif elapsed > PER_INPUT_SECONDS:
                problems.append("%s: took %.1f s (%s)" % (label, elapsed, outcome[:80]))
        why = disagreement(*results[index])
        if why:
            problems.append("%s: lazy and exhaustive validation disagree: %s" % (label, why))
    assert not problems, "\n".join(problems)
    return [[tuple(o) for o in results[i]] for i in range(len(cases))]


@pytest.mark.parametrize("name", list(FIXTURES))
def test_mutants_end_in_a_report_or_a_module_error(name, tmp_path):
    data, profile = FIXTURES[name]
    cases = [(name, data, profile)] + [(name + " " + label, m, profile) for label, m in mutants(data, name)]
    outcomes = run_cases(cases, tmp_path)
    # The undamaged fixture itself must validate, or the mutants test little.
    assert outcomes[0][0][0] == "report", outcomes[0]
    kinds = {o[0].split(":")[0] for case in outcomes for o in case}
    assert "report" in kinds


def regression_cases() -> List[Tuple[str, bytes, Optional[str]]]:
    """fixtures/regressions/NAME__PROFILE.pdf, PROFILE being a short code or
    "auto" for the declared profile."""
    cases = []
    for path in sorted(REGRESSIONS.glob("*.pdf")):
        code = path.stem.rsplit("__", 1)[-1] if "__" in path.stem else "auto"
        cases.append((path.name, path.read_bytes(), None if code == "auto" else code))
    return cases


@pytest.mark.skipif(not regression_cases(), reason="no regression inputs recorded")
def test_fuzzer_regressions_end_in_a_report_or_a_module_error(tmp_path):
    run_cases(regression_cases(), tmp_path)


if __name__ == "__main__" and sys.argv[1:2] == ["--child"]:
    _child(sys.argv[2])
