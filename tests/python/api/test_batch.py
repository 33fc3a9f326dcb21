"""orlune.validate_many, and the Dask recipe from the README."""

from __future__ import annotations

import decimal
import errno
import itertools
import json
import os
import threading
import time

import pytest

import orlune
from orlune import (
    ParseError,
    ProfileError,
    SafetyLimitError,
    SafetyLimits,
    ValidationReport,
    is_pdf_compliant,
    validate_many,
    validate_pdf,
)

from pdfgen import compliant_pdf, metadata_stream, minimal_document, minimal_pdf



GOOD = compliant_pdf()
BAD = minimal_pdf()
# A /Metadata stream whose packet declares no PDF/A or PDF/UA identification.
UNDECLARED_XMP = b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"/><?xpacket end="w"?>'


def _undeclared_pdf() -> bytes:
    doc = minimal_document()
    doc.get(doc.root)["Metadata"] = doc.add(metadata_stream(UNDECLARED_XMP))
    return doc.to_bytes()


UNDECLARED = _undeclared_pdf()
BROKEN = b"%PDF-1.4\nno body\n"


@pytest.fixture
def paths(tmp_path):
    out = {}
    for name, data in (("good", GOOD), ("bad", BAD), ("broken", BROKEN)):
        out[name] = tmp_path / f"{name}.pdf"
        out[name].write_bytes(data)
    out["missing"] = tmp_path / "missing.pdf"
    return out


def test_exported():
    assert "validate_many" in orlune.__all__
    assert orlune.validate_many is orlune.batch.validate_many


@pytest.mark.parametrize("jobs", [1, 3])
@pytest.mark.parametrize("lazy", [False, True])
def test_results_are_what_the_single_file_functions_give(paths, jobs, lazy):
    inputs = [str(paths["good"]), paths["bad"], os.fsencode(paths["broken"]), paths["missing"]]
    results = list(validate_many(iter(inputs), profile="1b", jobs=jobs, lazy=lazy))
    assert [p for p, _ in results] == inputs
    assert all(p is q for (p, _), q in zip(results, inputs))  # the caller's own objects
    (_, good), (_, bad), (_, broken), (_, missing) = results
    if lazy:
        assert (good, bad) == (True, False)
        assert good is is_pdf_compliant(paths["good"], profile="1b")
    else:
        assert type(good) is ValidationReport and type(bad) is ValidationReport
        assert good.to_json() == validate_pdf(paths["good"], profile="1b").to_json()
        assert bad.to_json() == validate_pdf(paths["bad"], profile="1b").to_json()
    assert type(broken) is ParseError
    assert type(missing) is FileNotFoundError


@pytest.mark.parametrize(
    "kwargs, error",
    [
        ({"profile": None}, ProfileError),  # neither file declares a profile in its XMP
        ({"profile": "1b", "limits": SafetyLimits(max_input_size=10)}, SafetyLimitError),
    ],
)
def test_errors_are_yielded_per_file(paths, kwargs, error):
    undeclared = paths["good"].parent / "undeclared.pdf"
    undeclared.write_bytes(UNDECLARED)
    results = list(validate_many([undeclared, paths["bad"]], jobs=2, **kwargs))
    assert [type(r) for _, r in results] == [error, error]
    if error is SafetyLimitError:
        assert str(results[0][1]) == f"input is {len(UNDECLARED)} bytes, exceeding the 10-byte limit"


@pytest.mark.parametrize(
    "kwargs, error",
    [
        ({"profile": "9z"}, ValueError),
        ({"profile": 1}, TypeError),
        ({"limits": {"max_input_size": 1}}, TypeError),
        ({"jobs": 0}, ValueError),
        ({"jobs": 1.5}, TypeError),
    ],
)
def test_argument_errors_are_raised_by_the_call(kwargs, error):
    pulled = []

    def source():
        pulled.append(1)
        yield "never.pdf"

    with pytest.raises(error):
        validate_many(source(), **kwargs)
    assert pulled == []


@pytest.mark.parametrize(
    "kwargs",
    [
        {"limits": decimal.Decimal(1)},
        {"limits": SafetyLimits, "profile": "9z"},
        {"profile": " PDF/A-4 "},
        {"profile": b"1b"},
    ],
)
def test_argument_errors_are_those_of_the_calls(kwargs):
    with pytest.raises((TypeError, ValueError)) as call:
        orlune.validate_pdf_bytes(b"", **kwargs)
    with pytest.raises(type(call.value)) as batch:
        validate_many([], **kwargs)
    assert str(batch.value) == str(call.value)


def test_order_is_input_order_while_workers_finish_out_of_order(tmp_path):
    big = tmp_path / "big.pdf"
    big.write_bytes(compliant_pdf(pages=2000))
    small = []
    for i in range(30):
        path = tmp_path / f"s{i}.pdf"
        path.write_bytes([GOOD, BAD, BROKEN][i % 3])
        small.append(path)
    inputs = [big, *small[:15], big, *small[15:]]
    results = list(validate_many((p for p in inputs), profile="1b", jobs=4))
    assert [p for p, _ in results] == inputs
    for path, result in results:
        if isinstance(result, Exception):
            assert path.read_bytes() == BROKEN
        else:
            assert json.loads(result.to_json())["file"] == str(path)


def test_look_ahead_is_bounded_and_closing_stops_the_input(paths):
    state = {"pulled": 0}

    def endless():
        while True:
            state["pulled"] += 1
            yield paths["good"]

    results = validate_many(endless(), profile="1b", jobs=2, lazy=True)
    taken = list(itertools.islice(results, 5))
    assert [r for _, r in taken] == [True] * 5
    ahead = state["pulled"]
    assert ahead < 5 + 50  # a bounded window, not the whole (endless) input
    results.close()
    assert state["pulled"] == ahead


class FailingPaths:
    """An iterator of `paths` that raises `error` after them, and would give
    more paths if it were asked again."""

    def __init__(self, paths, error):
        self.paths, self.error, self.calls = paths, error, 0

    def __iter__(self):
        return self

    def __next__(self):
        self.calls += 1
        if self.calls == len(self.paths) + 1:
            raise self.error
        return self.paths[(self.calls - 1) % len(self.paths)]


@pytest.mark.parametrize("jobs", [1, 2, 4, 8])
def test_a_failing_iterable_still_gets_the_results_taken_before(paths, jobs):
    # 20 paths: fewer than the look-ahead window of 4 and 8 jobs, more than
    # that of 2, so the failure is met before or after the first result.
    inputs = [paths["good"].parent / f"{i}.pdf" for i in range(20)]
    for i, path in enumerate(inputs):
        path.write_bytes(GOOD if i % 3 else BAD)
    error = KeyError("the listing broke")
    source = FailingPaths(inputs, error)
    results = []
    with pytest.raises(KeyError) as info:
        for item in validate_many(source, profile="1b", jobs=jobs, lazy=True):
            results.append(item)
    assert info.value is error
    assert results == [(p, bool(i % 3)) for i, p in enumerate(inputs)]
    assert all(p is q for (p, _), q in zip(results, inputs))
    assert source.calls == len(inputs) + 1  # nothing taken after the failure


def test_jobs_run_at_the_same_time(tmp_path):
    # Two named pipes, both held open by a writer from the start (opening
    # never waits for a writer, so a pipe without one reads as empty). The
    # writer fills the second and waits until it has been read before it
    # fills the first. Validated one after the other this deadlocks: the
    # reader of the first waits for data that waits for a reader of the second.
    if not hasattr(os, "mkfifo"):
        pytest.skip("needs named pipes")
    import fcntl
    import struct
    import termios

    first, second = tmp_path / "1.pdf", tmp_path / "2.pdf"
    os.mkfifo(first)
    os.mkfifo(second)
    # Read and write, so the open does not wait and the pipe has a writer.
    fds = {fifo: os.open(fifo, os.O_RDWR) for fifo in (first, second)}
    outcome = {}

    def unread(fd):
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]

    def writer():
        deadline = time.monotonic() + 10
        os.write(fds[second], BAD)
        while unread(fds[second]) and time.monotonic() < deadline:
            time.sleep(0.01)
        outcome["ok"] = unread(fds[second]) == 0
        os.close(fds[second])
        if outcome["ok"]:
            os.write(fds[first], GOOD)
        os.close(fds[first])

    assert len(BAD) < 65536 and len(GOOD) < 65536  # each fits in the pipe's buffer
    thread = threading.Thread(target=writer)
    thread.start()
    results = list(validate_many([first, second], profile="1b", jobs=2, lazy=True))
    thread.join()
    assert outcome["ok"], "the second file was not read while the first one waited"
    assert results == [(first, True), (second, False)]


# ---------------------------------------------------------------------------
# The Dask recipe of the README ("Batch validation" > "On a cluster"), run
# on the local threaded scheduler.  Keep the two in step.


def validate_partition(paths):
    """One Dask task: a partition of paths -> report JSON texts."""
    out = []
    for path, result in orlune.validate_many(paths, profile="1b", jobs=1):
        if isinstance(result, Exception):
            error = {"kind": type(result).__name__, "message": str(result)}
            out.append(json.dumps({"file": os.fspath(path), "error": error}))
        else:
            out.append(result.to_json())
    return out


def test_dask_recipe(paths):
    db = pytest.importorskip("dask.bag")
    inputs = [str(paths[name]) for name in ("good", "bad", "broken", "missing")] * 3
    reports = db.from_sequence(inputs, npartitions=4).map_partitions(validate_partition).compute(scheduler="threads")
    assert len(reports) == len(inputs)
    records = [json.loads(r) for r in reports]
    assert [r["file"] for r in records] == inputs
    assert reports[0] == validate_pdf(paths["good"], profile="1b").to_json()
    assert [r.get("compliant") for r in records[:4]] == [True, False, None, None]
    assert [r["error"]["kind"] for r in records[2:4]] == ["ParseError", "FileNotFoundError"]
