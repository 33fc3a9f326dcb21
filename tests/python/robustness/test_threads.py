"""Validations running at the same time on many threads give exactly the
results they give one after the other: reports, verdicts and errors alike."""

from __future__ import annotations

import threading
import time

import orlune
from orlune import SafetyLimits

from pdfgen import Document, Ref, flate_bomb, minimal_document, pages_document
from test_mutation import FIXTURES

THREADS = 16
SECONDS = 8.0


def _reference_chain(length: int) -> bytes:
    doc = minimal_document()
    first = doc.reserve()
    doc.get(Ref(1))["Pages"] = first
    prev = first
    for _ in range(length):
        nxt = doc.reserve()
        doc.set(prev, nxt)
        prev = nxt
    doc.set(prev, Ref(2))
    return doc.to_bytes()


def _jobs(tmp_path):
    """(description, callable) pairs; each callable gives a comparable outcome."""
    small = SafetyLimits(max_decoded_stream_size=1 << 20)
    inputs = [(name, data, profile, None) for name, (data, profile) in FIXTURES.items()]
    inputs += [
        ("xmp-as-ua1", FIXTURES["xmp"][0], "ua1", None),
        ("bomb", pages_document(Document(), flate_bomb(8)).to_bytes(), "2b", small),
        ("chain", _reference_chain(300), "1b", None),
        ("undeclared", minimal_document().to_bytes(), None, None),
        ("truncated", FIXTURES["flate"][0][:700], "1a", None),
        ("garbage-xref", minimal_document().to_bytes(xref="garbage"), "3b", None),
        ("object-limit", FIXTURES["page-tree"][0], "ua1", SafetyLimits(max_object_count=10)),
    ]
    path = tmp_path / "path-input.pdf"
    path.write_bytes(FIXTURES["xmp"][0])

    def outcome(call, *args, **kwargs):
        try:
            result = call(*args, **kwargs)
        except orlune.ValidationError as exc:
            return "%s: %s" % (type(exc).__name__, exc)
        return result if isinstance(result, bool) else result.to_json() + str(result)

    jobs = []
    for name, data, profile, limits in inputs:
        kwargs = {"profile": profile}
        if limits is not None:
            kwargs["limits"] = limits
        jobs.append(("%s report" % name, lambda d=data, k=kwargs: outcome(orlune.validate_pdf_bytes, d, **k)))
        jobs.append(("%s verdict" % name, lambda d=data, k=kwargs: outcome(orlune.is_pdf_compliant_bytes, d, **k)))
    jobs.append(("path report", lambda: outcome(orlune.validate_pdf, path)))
    jobs.append(("path verdict", lambda: outcome(orlune.is_pdf_compliant, path, profile="2u")))
    return jobs


def test_sixteen_threads_match_the_serial_results(tmp_path):
    jobs = _jobs(tmp_path)
    serial = [run() for _, run in jobs]
    # The mix holds reports, verdicts and each kind of error.
    kinds = {"verdict" if isinstance(s, bool) else "report" if s.startswith("{") else s.split(":")[0] for s in serial}
    assert kinds == {"report", "verdict", "ParseError", "SafetyLimitError", "ProfileError"}, kinds

    mismatches = []
    runs = [0] * THREADS
    barrier = threading.Barrier(THREADS)
    deadline = []

    def work(t):
        barrier.wait()
        k = t * 5
        while time.monotonic() < deadline[0]:
            index = k % len(jobs)
            got = jobs[index][1]()
            runs[t] += 1
            if got != serial[index]:
                mismatches.append((jobs[index][0], got[:300] if isinstance(got, str) else got))
            k += 1

    deadline.append(time.monotonic() + SECONDS)
    threads = [threading.Thread(target=work, args=(t,), daemon=True) for t in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(SECONDS + 60)
        assert not thread.is_alive(), "a validation did not finish"
    assert not mismatches, mismatches[:5]
    # Every thread got through the whole mix at least once.
    assert min(runs) >= len(jobs), runs
