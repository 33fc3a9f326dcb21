"""Isolated batches: validate_many(timeout=..., max_memory=...) and the
command's --timeout/--max-memory.  Faults are acted out by the worker on
files named in ORLUNE_TEST_WORKER_FAULTS (a test-only hook of the worker)."""

from __future__ import annotations

import json
import os
import subprocess
import sys
import time

import pytest

import orlune
from orlune import ParseError, ProfileError, ValidationReport, validate_many, validate_pdf
from orlune import _isolation
from orlune.batch import WorkerError

from pdfgen import compliant_pdf, minimal_document, minimal_pdf

FAULTS = "ORLUNE_TEST_WORKER_FAULTS"


def _with_object_failure() -> bytes:
    # A failure that names its object: an annotation without /F.
    doc = minimal_document()
    page = doc.get(doc.get(doc.get(doc.root)["Pages"])["Kids"][0])
    page["Annots"] = [doc.add({"Type": "Annot", "Subtype": "Text", "Rect": [0, 0, 10, 10]})]
    return doc.to_bytes()


GOOD = compliant_pdf()
BAD = minimal_pdf()
ANNOTATED = _with_object_failure()
BROKEN = b"%PDF-1.4\nno body\n"


@pytest.fixture
def files(tmp_path):
    paths = {}
    for name, data in (("good", GOOD), ("bad", BAD), ("annotated", ANNOTATED), ("broken", BROKEN)):
        paths[name] = tmp_path / f"{name}.pdf"
        paths[name].write_bytes(data)
    paths["missing"] = tmp_path / "missing.pdf"
    return paths


def faulty(tmp_path, *names):
    """Compliant files with these names, to be given a fault."""
    out = []
    for name in names:
        path = tmp_path / name
        path.write_bytes(GOOD)
        out.append(path)
    return out


@pytest.fixture
def started(monkeypatch):
    """The worker objects the pool starts, in order."""
    workers = []
    original = _isolation._Worker.__init__

    def counting(self, *args, **kwargs):
        original(self, *args, **kwargs)
        workers.append(self)

    monkeypatch.setattr(_isolation._Worker, "__init__", counting)
    return workers


def describe(result):
    """Everything a caller can read from a result, in plain values."""
    if isinstance(result, bool):
        return result
    if isinstance(result, BaseException):
        return type(result), str(result), getattr(result, "errno", None)
    return (
        result.to_json(),
        str(result),
        repr(result),
        result.source,
        result.profile,
        result.is_compliant,
        repr(result.rules),
        repr(result.checks),
        repr(result.document),
        [
            (f.rule_id, f.message, f.category, repr(f), f.object_id and (f.object_id.object_number, f.object_id.generation), repr(f.object_id))
            for f in result.failures
        ],
    )


@pytest.mark.parametrize("lazy", [False, True])
def test_results_match_the_threaded_run(files, lazy):
    inputs = [files[n] for n in ("good", "bad", "annotated", "broken", "missing", "good")]
    threaded = list(validate_many(inputs, profile="1b", jobs=2, lazy=lazy))
    isolated = list(validate_many(inputs, profile="1b", jobs=2, lazy=lazy, timeout=60, max_memory=2048))
    assert [p for p, _ in isolated] == inputs and all(p is q for (p, _), q in zip(isolated, inputs))
    assert [describe(r) for _, r in isolated] == [describe(r) for _, r in threaded]
    if not lazy:
        assert type(isolated[0][1]) is ValidationReport and type(threaded[0][1]) is ValidationReport
        assert any(f.object_id is not None for f in isolated[2][1].failures)
    assert type(isolated[3][1]) is ParseError and type(isolated[4][1]) is FileNotFoundError


def test_profile_errors_and_limits_reach_the_worker(files):
    limits = orlune.SafetyLimits(max_input_size=10)
    (_, limited), = validate_many([files["good"]], profile="1b", limits=limits, timeout=60)
    assert str(limited) == f"input is {len(GOOD)} bytes, exceeding the 10-byte limit"
    (_, undeclared), = validate_many([files["bad"]], max_memory=1024)
    assert type(undeclared) is ProfileError


@pytest.mark.parametrize(
    "fault, kind, message",
    [
        ("hang", "timeout", "validation took longer than 1.5 s"),
        ("crash", "crash", "the validating process died (killed by SIGSEGV)"),
        ("abort", "crash", "the validating process died (killed by SIGABRT)"),
        ("memory", "memory", "validation needed more than the 400 MB memory limit"),
        # The C++ runtime's last words when an allocation fails uncaught.
        ("memory-abort", "memory", "validation needed more than the 400 MB memory limit"),
    ],
)
def test_a_fault_costs_its_file_only_and_the_worker_is_replaced(tmp_path, files, monkeypatch, started, fault, kind, message):
    (victim,) = faulty(tmp_path, "victim.pdf")
    monkeypatch.setenv(FAULTS, f"victim.pdf={fault}")
    # One worker: the files queued behind the victim go to its replacement.
    inputs = [files["good"], victim, files["bad"], files["good"], files["broken"]]
    results = list(validate_many(inputs, profile="1b", jobs=1, lazy=True, timeout=1.5, max_memory=400))
    assert [p for p, _ in results] == inputs
    error = results[1][1]
    assert type(error) is WorkerError and (error.kind, str(error)) == (kind, message)
    assert [r for _, r in results[:1] + results[2:4]] == [True, False, True]
    assert type(results[4][1]) is ParseError
    assert len(started) == 2
    assert all(worker.process.returncode is not None for worker in started)  # none left running


def test_workers_start_once_and_are_gone_when_the_caller_stops(files, started):
    inputs = [files["good"], files["bad"]] * 30
    results = validate_many(iter(inputs), profile="1b", jobs=2, lazy=True, timeout=60)
    assert [r for _, r in results] == [True, False] * 30
    assert len(started) == 2

    started.clear()
    results = validate_many(iter(inputs), profile="1b", jobs=2, timeout=60)
    next(results)
    results.close()
    assert started and all(worker.process.returncode is not None for worker in started)


def test_a_worker_left_behind_by_a_killed_parent_exits(tmp_path):
    # The parent is killed while its worker hangs on a file: the worker notices
    # that its parent is gone and ends.
    (victim,) = faulty(tmp_path, "victim.pdf")
    script = (
        "import sys, orlune\n"
        "from orlune import _isolation\n"
        "original = _isolation._Worker.__init__\n"
        "def report(self, *a):\n"
        "    original(self, *a)\n"
        "    print(self.process.pid, flush=True)\n"
        "_isolation._Worker.__init__ = report\n"
        "list(orlune.validate_many([sys.argv[1]], timeout=600))\n"
    )
    env = dict(os.environ, **{FAULTS: "victim.pdf=hang"})
    parent = subprocess.Popen([sys.executable, "-c", script, str(victim)], stdout=subprocess.PIPE, env=env, text=True)
    try:
        worker = int(parent.stdout.readline())
        time.sleep(2)  # long enough to be well into the file
        assert alive(worker)
    finally:
        parent.kill()
        parent.wait()
    for _ in range(100):
        if not alive(worker):
            break
        time.sleep(0.1)
    else:
        os.kill(worker, 9)
        pytest.fail("the worker outlived its parent by more than 10 s")


def alive(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/status") as status:
            return "State:\tZ" not in status.read()
    except FileNotFoundError:
        return False


@pytest.mark.parametrize(
    "kwargs, error",
    [
        ({"timeout": 0}, ValueError),
        ({"timeout": -1.0}, ValueError),
        ({"timeout": float("nan")}, ValueError),
        ({"timeout": "5"}, TypeError),
        ({"max_memory": 0}, ValueError),
        ({"max_memory": 1.5}, TypeError),
        ({"max_memory": True}, TypeError),
    ],
)
def test_bad_bounds_are_raised_by_the_call(kwargs, error):
    with pytest.raises(error):
        validate_many(["never.pdf"], **kwargs)


def test_a_memory_bound_too_small_for_a_worker_is_a_value_error(files):
    with pytest.raises(ValueError, match="max_memory of 8 MB is too small: a worker process needs"):
        list(validate_many([files["good"]], profile="1b", max_memory=8))


# ---------------------------------------------------------------------------
# The command on a thousand files


def test_a_thousand_files_with_a_hang_a_crash_and_a_memory_overrun(tmp_path):
    folder = tmp_path / "batch"
    folder.mkdir()
    names = [f"f{i:04d}.pdf" for i in range(1000)]
    for i, name in enumerate(names):
        (folder / name).write_bytes((GOOD, BAD, BROKEN)[i % 3] if i % 10 else ANNOTATED)
    hang, crash, memory = names[100], names[500], names[900]
    env = dict(os.environ, **{FAULTS: f"{hang}=hang,{crash}=crash,{memory}=memory"})

    def run(*options):
        return subprocess.run(
            [sys.executable, "-m", "orlune", folder, "--profile", "1b", "--format", "jsonl", "--jobs", "2", *options],
            capture_output=True,
            text=True,
            env=env,
            timeout=240,
        )

    plain = run()
    isolated = run("--timeout", "5", "--max-memory", "512", "--summary")
    assert isolated.returncode == 2
    lines, expected = isolated.stdout.splitlines(), plain.stdout.splitlines()
    assert len(lines) == len(expected) == 1000
    kinds = {}
    for line, reference in zip(lines, expected):
        record = json.loads(line)
        if record.get("error", {}).get("kind") in ("timeout", "crash", "memory"):
            kinds[os.path.basename(record["file"])] = record["error"]["kind"]
        else:
            assert line == reference
    assert kinds == {hang: "timeout", crash: "crash", memory: "memory"}
    summary = isolated.stderr.split()
    assert summary[summary.index("Errors") + 1] == str(3 + sum(1 for i in range(1000) if i % 10 and i % 3 == 2))


def test_the_command_writes_the_new_kinds_in_every_format(tmp_path, files):
    (victim,) = faulty(tmp_path, "victim.pdf")
    env = dict(os.environ, **{FAULTS: "victim.pdf=crash"})
    args = [sys.executable, "-m", "orlune", files["good"], victim, "--profile", "1b", "--max-memory", "1024"]
    text = subprocess.run(args, capture_output=True, text=True, env=env, timeout=120)
    assert f"{victim}: crash error: the validating process died (killed by SIGSEGV)\n" in text.stdout
    assert text.returncode == 2
    lazy = subprocess.run(args + ["--lazy", "--format", "json"], capture_output=True, text=True, env=env, timeout=120)
    assert json.loads(lazy.stdout)[1] == {
        "file": str(victim),
        "error": {"kind": "crash", "message": "the validating process died (killed by SIGSEGV)"},
    }


@pytest.mark.parametrize(
    "option",
    [
        ["--timeout", "0"],
        ["--timeout", "soon"],
        ["--max-memory", "0"],
        ["--max-memory", "1.5"],
        ["--max-memory", "8"],  # less than a worker needs to start
    ],
)
def test_bad_bounds_are_usage_errors(files, option):
    result = subprocess.run(
        [sys.executable, "-m", "orlune", files["good"], *option], capture_output=True, text=True, timeout=60
    )
    assert result.returncode == 64 and option[0] in result.stderr
