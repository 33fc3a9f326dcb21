"""The `orlune` command, run as `python -m orlune` in a subprocess on fixtures
written to tmp_path."""

from __future__ import annotations

import json
import os
import select
import shlex
import subprocess
import sys
import time
from importlib import metadata

import pytest

from orlune import ValidationProfile, validate_pdf
from orlune import rules as orlune_rules
from orlune._orlune import _profiles

from pdfgen import compliant_pdf, dual_pdf, minimal_pdf

MISSING_METADATA = "PDFA1B-METADATA-STRUCTURE-001"


GOOD = compliant_pdf()
BAD = minimal_pdf()  # no /Metadata: not compliant
BROKEN = b"%PDF-1.4\nthis is not a PDF body\n"  # no cross-reference data: parse error


def orlune(*args, cwd=None, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(
        [sys.executable, "-m", "orlune", *map(str, args)],
        cwd=cwd,
        capture_output=True,
        text=True,
        timeout=120,
        **kwargs,
    )


@pytest.fixture
def files(tmp_path):
    """good.pdf, bad.pdf, broken.pdf in tmp_path; returns a name -> path dict."""
    paths = {}
    for name, data in (("good", GOOD), ("bad", BAD), ("broken", BROKEN)):
        paths[name] = tmp_path / f"{name}.pdf"
        paths[name].write_bytes(data)
    paths["missing"] = tmp_path / "missing.pdf"
    return paths


def jsonl(stdout: str):
    return [json.loads(line) for line in stdout.splitlines()]


# ---------------------------------------------------------------------------
# Exit status


@pytest.mark.parametrize(
    "names, status",
    [
        (["good"], 0),
        (["good", "good"], 0),
        (["good", "bad"], 1),
        (["bad", "good", "broken"], 2),  # an error wins over not compliant
        (["good", "missing"], 2),
    ],
)
@pytest.mark.parametrize("lazy", [False, True])
def test_exit_status(files, names, status, lazy):
    result = orlune(*(files[n] for n in names), "--profile", "1b", *(["--lazy"] if lazy else []))
    assert result.returncode == status, result.stderr
    assert result.stderr == ""


@pytest.mark.parametrize(
    "args, message",
    [
        ([], "the following arguments are required"),
        (["--profile", "9z"], "unknown validation profile: 9z"),
        (["--profile", "9z", "--lazy"], "unknown validation profile: 9z"),
        (["--format", "xml"], "invalid choice"),
        (["--jobs", "0"], "--jobs"),
        (["--jobs", "two"], "--jobs"),
        (["--limit", "max_pages=1"], "unknown limit 'max_pages'"),
        (["--limit", "max_input_size"], "expected NAME=VALUE"),
        (["--limit", "max_input_size=ten"], "not an integer"),
        (["--limit", "max_input_size=-1"], "out of range"),
        (["--limit", f"max_object_count={2**64}"], "out of range"),
        (["--no-such-option"], "unrecognized arguments"),
        (["--profile", "2b,4x"], "unknown validation profile: 4x"),
        (["--profile", "2b,"], "unknown validation profile: "),
    ],
)
def test_usage_errors_exit_64_before_validating(files, args, message):
    inputs = [files["good"]] if args else []
    result = orlune(*inputs, *args)
    assert result.returncode == 64
    assert result.stdout == ""
    assert "orlune: error:" in result.stderr and message in result.stderr


def test_no_pdf_found_is_a_usage_error(tmp_path):
    (tmp_path / "notes.txt").write_text("not a pdf")
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "deep.pdf").write_bytes(GOOD)  # only found with --recursive
    result = orlune(tmp_path, "--profile", "1b")
    assert result.returncode == 64
    assert "no PDF files found" in result.stderr
    assert orlune(tmp_path, "--profile", "1b", "--recursive").returncode == 0


def test_help_documents_exit_status_and_exits_0():
    result = orlune("--help")
    assert result.returncode == 0
    epilog = result.stdout.split("exit status:")[1]
    for line in (
        "0   every file is compliant",
        "1   some file is not compliant",
        "2   some file could not",
        "64  usage",
        "74  the output could not be written",
        "141 the output's reader went away",
    ):
        assert line in epilog


def test_console_script_is_declared():
    (script,) = [ep for ep in metadata.entry_points(group="console_scripts") if ep.name == "orlune"]
    assert script.value == "orlune.cli:main"
    from orlune import cli

    assert script.load() is cli.main


# ---------------------------------------------------------------------------
# Output formats


def test_text_single_file_is_the_report_text(files):
    result = orlune(files["bad"], "--profile", "1b")
    assert result.stdout == str(validate_pdf(files["bad"], profile="1b"))
    assert MISSING_METADATA in result.stdout


def test_text_several_files_have_a_header_each(files):
    result = orlune(files["good"], files["bad"], files["broken"], "--profile", "1b")
    expected = (
        f"==> {files['good']} <==\n{validate_pdf(files['good'], profile='1b')}"
        f"\n==> {files['bad']} <==\n{validate_pdf(files['bad'], profile='1b')}"
        f"\n{files['broken']}: parse error: "
    )
    assert result.stdout.startswith(expected)
    assert result.stdout.count("\n") == expected.count("\n") + 1


def test_text_lazy_verdicts(files):
    result = orlune(files["good"], files["bad"], files["missing"], "--profile", "1b", "--lazy")
    lines = result.stdout.splitlines()
    assert lines[:2] == [f"{files['good']}: compliant", f"{files['bad']}: not compliant"]
    assert lines[2].startswith(f"{files['missing']}: io error: ")
    assert len(lines) == 3


@pytest.mark.parametrize("fmt", ["json", "jsonl"])
def test_json_formats_carry_the_report_json(files, fmt):
    result = orlune(files["good"], files["bad"], files["broken"], "--profile", "1b", "--format", fmt)
    assert result.returncode == 2
    records = json.loads(result.stdout) if fmt == "json" else jsonl(result.stdout)
    if fmt == "jsonl":
        assert len(result.stdout.splitlines()) == 3
    assert records[0] == json.loads(validate_pdf(files["good"], profile="1b").to_json())
    assert records[1] == json.loads(validate_pdf(files["bad"], profile="1b").to_json())
    assert records[0]["file"] == str(files["good"]) and records[0]["compliant"] is True
    assert MISSING_METADATA in [f["rule"] for f in records[1]["failures"]]
    assert records[2]["file"] == str(files["broken"])
    assert records[2]["error"]["kind"] == "parse"
    assert set(records[2]) == {"file", "error"} and set(records[2]["error"]) == {"kind", "message"}


@pytest.mark.parametrize("fmt", ["json", "jsonl"])
def test_json_lazy_verdicts_spell_the_profile_as_reports_do(files, fmt):
    result = orlune(files["good"], files["bad"], "--profile", "PDF/A-1b", "--lazy", "--format", fmt)
    records = json.loads(result.stdout) if fmt == "json" else jsonl(result.stdout)
    assert records == [
        {"file": str(files["good"]), "profile": "1b", "compliant": True},
        {"file": str(files["bad"]), "profile": "1b", "compliant": False},
    ]


# ---------------------------------------------------------------------------
# Files validated against several profiles

DUAL = dual_pdf(2, "B", "1")  # declares PDF/A-2b and PDF/UA-1


@pytest.fixture
def dual(files):
    files["dual"] = files["good"].parent / "dual.pdf"
    files["dual"].write_bytes(DUAL)
    return files


def test_text_a_file_declaring_two_profiles_gets_a_report_for_each(dual):
    alone = orlune(dual["dual"])
    expected = "".join(
        f"{'' if n == 0 else chr(10)}==> {dual['dual']} ({name}) <==\n{validate_pdf(dual['dual'], profile=code)}"
        for n, (code, name) in enumerate([("2b", "PDF/A-2b"), ("ua1", "PDF/UA-1")])
    )
    assert alone.stdout == expected
    assert alone.returncode == 1
    # Among other files the others keep their heading.
    mixed = orlune(dual["good"], dual["dual"])
    headings = [line for line in mixed.stdout.splitlines() if line.startswith("==> ")]
    assert headings == [
        f"==> {dual['good']} <==",
        f"==> {dual['dual']} (PDF/A-2b) <==",
        f"==> {dual['dual']} (PDF/UA-1) <==",
    ]
    assert mixed.returncode == 1
    lazy = orlune(dual["dual"], dual["good"], "--lazy")
    assert lazy.stdout.splitlines() == [
        f"{dual['dual']} (PDF/A-2b): not compliant",
        f"{dual['dual']} (PDF/UA-1): not compliant",
        f"{dual['good']}: compliant",
    ]


@pytest.mark.parametrize("lazy", [False, True])
def test_json_records_of_a_file_declaring_two_profiles_carry_each_profile(dual, lazy):
    options = ["--lazy"] if lazy else []
    rows = jsonl(orlune(dual["dual"], dual["bad"], "--format", "jsonl", *options).stdout)
    assert [(r["file"], r.get("profile")) for r in rows] == [
        (str(dual["dual"]), "2b"),
        (str(dual["dual"]), "ua1"),
        (str(dual["bad"]), None),  # declares nothing: the profile error, as before
    ]
    assert rows[2]["error"]["kind"] == "profile" and "profile" not in rows[2]
    if not lazy:
        assert rows[0] == json.loads(validate_pdf(dual["dual"], profile="2b").to_json())
        assert rows[1] == json.loads(validate_pdf(dual["dual"], profile="ua1").to_json())


def test_a_file_declaring_two_profiles_one_of_them_unsupported_is_a_profile_error(tmp_path):
    path = tmp_path / "half.pdf"
    path.write_bytes(dual_pdf(2, "B", "9"))
    result = orlune(path)
    assert result.stdout == (
        f"{path}: profile error: document has an invalid validation profile declaration: "
        "both PDF/A and PDF/UA identification schemas are present\n"
    )
    assert result.returncode == 2


@pytest.mark.parametrize("fmt", ["json", "jsonl"])
def test_profile_list_validates_each_file_against_each_profile(dual, fmt):
    result = orlune(dual["good"], dual["broken"], dual["dual"], "--profile", "1b, PDF/UA-1,1b", "--format", fmt)
    rows = json.loads(result.stdout) if fmt == "json" else jsonl(result.stdout)
    files = [str(dual[name]) for name in ("good", "broken", "dual")]
    assert [(r["file"], r["profile"]) for r in rows] == [(f, p) for f in files for p in ("1b", "ua1")]
    assert rows[0] == json.loads(validate_pdf(dual["good"], profile="1b").to_json())
    assert rows[1] == json.loads(validate_pdf(dual["good"], profile="ua1").to_json())
    assert [r["error"]["kind"] for r in rows[2:4]] == ["parse", "parse"]
    assert result.returncode == 2


@pytest.mark.parametrize("isolation", [[], ["--timeout", "60"]])
def test_profile_list_exit_status_and_text(dual, isolation):
    # Compliant as PDF/A-1b, not as PDF/UA-1: not compliant.
    result = orlune(dual["good"], "--profile", "1b,ua1", "--lazy", *isolation)
    assert result.stdout.splitlines() == [
        f"{dual['good']} (PDF/A-1b): compliant",
        f"{dual['good']} (PDF/UA-1): not compliant",
    ]
    assert result.returncode == 1
    text = orlune(dual["good"], "--profile", "1b,2b", *isolation)
    assert [line for line in text.stdout.splitlines() if line.startswith("==> ")] == [
        f"==> {dual['good']} (PDF/A-1b) <==",
        f"==> {dual['good']} (PDF/A-2b) <==",
    ]
    dual_declared = orlune(dual["dual"], "--lazy", "--format", "jsonl", *isolation)
    assert [(r["profile"], r["compliant"]) for r in jsonl(dual_declared.stdout)] == [("2b", False), ("ua1", False)]


def test_resume_keeps_every_outcome_of_a_file(dual, tmp_path):
    results = tmp_path / "results.jsonl"
    first = orlune(dual["dual"], dual["good"], "--resume", results, "--format", "jsonl")
    assert len(jsonl(first.stdout)) == 3
    again = orlune(dual["dual"], dual["good"], "--resume", results, "--summary", "--format", "jsonl")
    assert again.stdout == ""
    assert "(3 of the files validated by earlier runs)" in again.stderr
    assert again.returncode == 1


def test_the_records_of_a_file_are_appended_in_one_write(tmp_path, monkeypatch):
    # A run killed between a file's two profiles must not leave one record
    # that a later run would take for the whole file.
    from orlune.cli import resume

    path = tmp_path / "results.jsonl"
    results = resume.Results(str(path))
    writes = []
    real_write = os.write
    monkeypatch.setattr(resume.os, "write", lambda fd, data: writes.append(bytes(data)) or real_write(fd, data))
    results.append(['{"file":"a.pdf","profile":"2b"}', '{"file":"a.pdf","profile":"ua1"}'], (10, 20))
    monkeypatch.undo()
    results.close()
    assert len(writes) == 1
    assert [json.loads(line)["profile"] for line in path.read_text().splitlines()] == ["2b", "ua1"]
    again = resume.Results(str(path))
    assert [r["profile"] for r in again.done("a.pdf", (10, 20))] == ["2b", "ua1"]
    again.close()


# ---------------------------------------------------------------------------
# Per-file errors


@pytest.mark.parametrize("lazy", [False, True])
def test_each_error_kind_is_reported_and_the_batch_goes_on(files, tmp_path, lazy):
    options = ["--format", "jsonl"] + (["--lazy"] if lazy else [])
    result = orlune(files["missing"], files["broken"], files["good"], "--profile", "1b", *options)
    no_profile = orlune(files["bad"], files["bad"], *options)  # no XMP: nothing declared
    limited = orlune(files["good"], files["bad"], "--profile", "1b", "--limit", "max_input_size=10", *options)
    rows = jsonl(result.stdout)
    assert [r.get("error", {}).get("kind") for r in rows] == ["io", "parse", None]
    assert rows[0]["error"]["message"] == "No such file or directory"
    assert rows[2]["compliant"] is True
    assert [r["error"]["kind"] for r in jsonl(no_profile.stdout)] == ["profile", "profile"]
    assert [r["error"]["message"] for r in jsonl(limited.stdout)] == [
        f"input is {len(GOOD)} bytes, exceeding the 10-byte limit",
        f"input is {len(BAD)} bytes, exceeding the 10-byte limit",
    ]
    for run in (result, no_profile, limited):
        assert run.returncode == 2


def test_limit_size_error_in_text_for_each_file(files):
    result = orlune(files["good"], files["bad"], "--profile", "1b", "--limit", "max_input_size=10")
    assert result.stdout.splitlines() == [
        f"{files['good']}: safety-limit error: input is {len(GOOD)} bytes, exceeding the 10-byte limit",
        "",
        f"{files['bad']}: safety-limit error: input is {len(BAD)} bytes, exceeding the 10-byte limit",
    ]


@pytest.mark.parametrize(
    "options, status",
    [
        (["--limit", "max_input_size=10"], 2),
        (["--limit", f"max_input_size={len(GOOD)}"], 0),  # the limit is inclusive
        (["--limit", "max_input_size=10", "--limit", "max_input_size=unlimited"], 0),  # the last one wins
        (["--unlimited"], 0),
        (["--unlimited", "--limit", "max_input_size=10"], 2),
    ],
)
def test_limit_options_combine(files, options, status):
    assert orlune(files["good"], "--profile", "1b", *options).returncode == status


# ---------------------------------------------------------------------------
# Order, streaming, directories


def test_output_follows_input_order_with_jobs(tmp_path):
    # A slow (large) file at the front and fast ones behind it: with four
    # workers the fast ones finish first, yet must be written after it.
    big = tmp_path / "big.pdf"
    big.write_bytes(compliant_pdf(pages=2000))
    paths = [big]
    for i in range(40):
        path = tmp_path / f"f{i:02d}.pdf"
        path.write_bytes([GOOD, BAD, BROKEN][i % 3])
        paths.append(path)
    paths.insert(20, big)
    for lazy in ([], ["--lazy"]):
        result = orlune(*paths, "--profile", "1b", "--jobs", "4", "--format", "jsonl", *lazy)
        assert [r["file"] for r in jsonl(result.stdout)] == [str(p) for p in paths]
        assert result.returncode == 2


def held_open(fifo):
    """A descriptor that keeps ``fifo`` open for writing from now on (opened
    for reading too, so it does not wait for a reader): a reader's open
    returns at once and its reads wait for data until the descriptor closes."""
    return os.open(fifo, os.O_RDWR)


def write_and_close(fd, data, timeout=60):
    """Writes ``data`` into a pipe held open by ``held_open`` and closes it
    once a reader has taken it all (closing the last descriptor of a pipe
    would drop what nobody read yet)."""
    import fcntl
    import struct
    import termios

    os.write(fd, data)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0] == 0:
            break
        time.sleep(0.01)
    os.close(fd)


def test_results_stream_out_before_the_batch_ends(files, tmp_path):
    # The second input is a named pipe: reading it blocks until this test
    # writes a document into it, so the first report must come out meanwhile.
    if not hasattr(os, "mkfifo"):
        pytest.skip("needs named pipes")
    fifo = tmp_path / "later.pdf"
    os.mkfifo(fifo)
    writer = held_open(fifo)
    proc = subprocess.Popen(
        [sys.executable, "-m", "orlune", files["good"], fifo, "--profile", "1b", "--format", "jsonl", "--jobs", "2"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    try:
        ready, _, _ = select.select([proc.stdout], [], [], 60)
        assert ready, "no result while the second file was still pending"
        first = json.loads(proc.stdout.readline())
        assert first["file"] == str(files["good"]) and proc.poll() is None
        write_and_close(writer, BAD)
        writer = None
        rest, _ = proc.communicate(timeout=60)
        assert jsonl(rest.decode()) == [json.loads(validate_pdf(files["bad"], profile="1b").to_json()) | {"file": str(fifo)}]
        assert proc.returncode == 1
    finally:
        if writer is not None:
            os.close(writer)
        if proc.poll() is None:
            proc.kill()
            proc.wait()


@pytest.fixture
def tree(tmp_path):
    """d/{a.pdf, B.PDF, c.Pdf, notes.txt, folder.pdf/x.pdf, sub/{z.pdf, deeper/y.pdf}}"""
    root = tmp_path / "d"
    for rel in ["a.pdf", "B.PDF", "c.Pdf", "folder.pdf/x.pdf", "sub/z.pdf", "sub/deeper/y.pdf"]:
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(GOOD)
    (root / "notes.txt").write_text("not a pdf")
    return root


@pytest.mark.parametrize(
    "recursive, expected",
    [
        (False, ["B.PDF", "a.pdf", "c.Pdf"]),
        (True, ["B.PDF", "a.pdf", "c.Pdf", "folder.pdf/x.pdf", "sub/deeper/y.pdf", "sub/z.pdf"]),
    ],
)
def test_directory_walk(tree, recursive, expected):
    options = ["--recursive"] if recursive else []
    result = orlune(tree, "--profile", "1b", "--lazy", "--jobs", "3", *options)
    assert result.returncode == 0
    assert result.stdout.splitlines() == [f"{os.path.join(tree, *rel.split('/'))}: compliant" for rel in expected]


def test_arguments_keep_their_order_and_named_files_need_no_pdf_suffix(tree):
    notes = tree / "notes.txt"
    result = orlune(tree / "sub", notes, tree / "a.pdf", "--profile", "1b", "--lazy", "-r")
    assert result.stdout.splitlines() == [
        f"{tree / 'sub' / 'deeper' / 'y.pdf'}: compliant",
        f"{tree / 'sub' / 'z.pdf'}: compliant",
        f"{notes}: parse error: " + result.stdout.splitlines()[2].split(": parse error: ")[1],
        f"{tree / 'a.pdf'}: compliant",
    ]
    assert result.returncode == 2


# ---------------------------------------------------------------------------
# Output that cannot be written, and names that are not UTF-8


def orlune_redirected(redirection: str, *args) -> subprocess.CompletedProcess:
    """Runs the command with a shell redirection such as ">&-" applied to it."""
    return subprocess.run(
        ["/bin/sh", "-c", f'exec "$@" {redirection}', "sh", sys.executable, "-m", "orlune", *map(str, args)],
        capture_output=True,
        text=True,
        timeout=120,
    )


@pytest.mark.parametrize(
    "redirection, options, status, stderr",
    [
        (">&-", [], 74, "orlune: cannot write standard output: Bad file descriptor\n"),
        (">&-", ["--lazy", "--jobs", "2"], 74, "orlune: cannot write standard output: Bad file descriptor\n"),
        # Open, but for reading only: every write fails.
        ("1<{good}", [], 74, "orlune: cannot write standard output: Bad file descriptor\n"),
        (">/dev/full", ["--summary"], 74, "orlune: cannot write standard output: No space left on device\n"),
        # The summary of JSON output goes to standard error, which is closed.
        ("2>&-", ["--format", "jsonl", "--summary"], 74, ""),
        ("2>&-", ["--lazy"], 1, ""),  # nothing to write there: a normal run, and its verdict
    ],
)
def test_output_that_cannot_be_written_is_no_verdict(files, redirection, options, status, stderr):
    if "/dev/full" in redirection and not os.path.exists("/dev/full"):
        pytest.skip("needs /dev/full")
    redirection = redirection.format(good=shlex.quote(str(files["good"])))
    result = orlune_redirected(redirection, files["good"], files["bad"], "--profile", "1b", *options)
    assert (result.returncode, result.stderr) == (status, stderr)
    if status == 1:
        assert result.stdout == f"{files['good']}: compliant\n{files['bad']}: not compliant\n"
    elif redirection.startswith("2>"):
        assert result.stdout == ""  # nothing was validated


@pytest.mark.parametrize("options", [[], ["--format", "json", "--summary"]])
def test_a_reader_going_away_ends_the_run_quietly_with_141(files, tmp_path, options):
    # `orlune ... | head -1`: the second file is a named pipe, so the run waits
    # for it while this test reads the first result and closes its end.
    if not hasattr(os, "mkfifo"):
        pytest.skip("needs named pipes")
    fifo = tmp_path / "later.pdf"
    os.mkfifo(fifo)
    writer = held_open(fifo)
    proc = subprocess.Popen(
        [sys.executable, "-m", "orlune", files["good"], fifo, "--profile", "1b", "--jobs", "2", *options],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    try:
        ready, _, _ = select.select([proc.stdout], [], [], 60)
        assert ready and proc.stdout.readline()
        proc.stdout.close()
        write_and_close(writer, BAD)
        writer = None
        _, stderr = proc.communicate(timeout=60)
        assert proc.returncode == 141
        assert stderr == b""
    finally:
        if writer is not None:
            os.close(writer)
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def test_names_that_are_not_utf8_are_escaped_alike_in_every_format(tmp_path):
    folder = tmp_path / "d"
    folder.mkdir()
    undecodable = os.path.join(os.fsencode(folder), b"caf\xe9.pdf")
    try:
        with open(undecodable, "wb") as pdf:
            pdf.write(GOOD)
    except OSError:
        pytest.skip("the file system takes only UTF-8 names")
    (folder / "naïve.pdf").write_bytes(GOOD)
    missing = os.path.join(os.fsencode(tmp_path), b"gone\xff.pdf")
    escaped, plain, gone = f"{folder}{os.sep}caf\\xe9.pdf", f"{folder}{os.sep}naïve.pdf", f"{tmp_path}{os.sep}gone\\xff.pdf"

    def run(*options):
        result = subprocess.run(
            [sys.executable, "-m", "orlune", folder, missing, "--profile", "1b", *options],
            capture_output=True,
            timeout=120,
        )
        assert result.returncode == 2, result.stderr
        return result.stdout.decode("utf-8")  # strict: the output is valid UTF-8

    lines = run("--lazy").splitlines()
    assert lines[:2] == [f"{escaped}: compliant", f"{plain}: compliant"]
    assert lines[2].startswith(f"{gone}: io error: ")
    text = run()
    assert text.startswith(f"==> {escaped} <==\n") and f"\n==> {plain} <==\n" in text

    report = json.loads(validate_pdf(undecodable, profile="1b").to_json())
    full = run("--format", "jsonl").splitlines()
    assert json.loads(full[0]) == report | {"file": escaped}
    assert full[1] == validate_pdf(folder / "naïve.pdf", profile="1b").to_json()  # unchanged
    assert json.loads(full[2])["file"] == gone
    assert [r["file"] for r in json.loads(run("--format", "json"))] == [escaped, plain, gone]
    assert jsonl(run("--format", "jsonl", "--lazy"))[:2] == [
        {"file": escaped, "profile": "1b", "compliant": True},
        {"file": plain, "profile": "1b", "compliant": True},
    ]


# ---------------------------------------------------------------------------
# Summary and progress


def test_summary_in_text_ends_stdout(tmp_path, files):
    other_bad = tmp_path / "bad2.pdf"
    other_bad.write_bytes(BAD)
    result = orlune(files["good"], files["bad"], other_bad, files["broken"], "--profile", "1b", "--summary")
    summary = result.stdout[result.stdout.index("\nSummary\n") :].splitlines()
    assert [line.split() for line in summary[2:6]] == [
        ["Files", "4"],
        ["Compliant", "1"],
        ["Not", "compliant", "2"],
        ["Errors", "1"],
    ]
    assert summary[-1].split() == [MISSING_METADATA, "2"]
    assert result.stderr == ""


@pytest.mark.parametrize("fmt", ["json", "jsonl"])
def test_summary_with_json_goes_to_stderr(files, fmt):
    result = orlune(files["good"], files["bad"], "--profile", "1b", "--summary", "--format", fmt)
    records = json.loads(result.stdout) if fmt == "json" else jsonl(result.stdout)
    assert len(records) == 2
    assert "Summary" in result.stderr and MISSING_METADATA in result.stderr


def test_summary_ranks_the_ten_rules_failed_in_most_files():
    # The core cannot yet be made to fail a dozen rules on demand, so the
    # tally is fed stand-in reports: rule R<k> fails in k files, twice in each
    # (a rule counts once per file), and R12/R13 tie.
    from types import SimpleNamespace

    from orlune.cli.tally import Tally

    def report(*rules):
        failures = [SimpleNamespace(rule_id=r) for r in rules for _ in range(2)]
        return SimpleNamespace(is_compliant=False, failures=failures)

    tally = Tally()
    for k in range(1, 14):
        for _ in range(min(k, 12)):
            tally.add(report(f"R{k:02d}"))
    tally.add(True)
    tally.add(OSError("gone"))
    table = tally.table(lazy=False)
    rows = [line.split() for line in table.split("Failed rule")[1].splitlines()[1:]]
    assert rows == [["R12", "12"], ["R13", "12"]] + [[f"R{k:02d}", str(k)] for k in range(11, 3, -1)]
    assert table.split()[:9] == ["Summary", "Files", str(tally.files), "Compliant", "1", "Not", "compliant", str(tally.files - 2), "Errors"]


def _run_on_a_terminal(args):
    """Run with stderr on a pseudo-terminal; returns (result, terminal output)."""
    pty = pytest.importorskip("pty")
    master, slave = pty.openpty()
    try:
        result = subprocess.run(
            [sys.executable, "-m", "orlune", *map(str, args)],
            stdout=subprocess.PIPE,
            stderr=slave,
            text=True,
            timeout=120,
        )
    finally:
        os.close(slave)
    chunks = []
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO once the terminal has no writer left
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(master)
    return result, b"".join(chunks).decode()


def test_progress_bar_on_a_terminal_only(files):
    several = [files["good"], files["bad"], files["broken"]]
    result, terminal = _run_on_a_terminal([*several, "--profile", "1b", "--lazy"])
    assert result.stdout.count("\n") == 3  # stdout is untouched
    assert "3/3 files" in terminal and "files/s" in terminal and "left" in terminal
    assert terminal.endswith("\r\x1b[K")  # the bar is cleared at the end

    assert _run_on_a_terminal([*several, "--profile", "1b", "--quiet"])[1] == ""
    assert _run_on_a_terminal([files["good"], "--profile", "1b"])[1] == ""  # one file: no bar
    assert orlune(*several, "--profile", "1b").stderr == ""  # stderr not a terminal


def test_an_unexpected_fault_stops_the_batch_with_status_2(files, monkeypatch, capsys):
    from orlune import cli
    from orlune.cli import validate

    def faulty(paths, **kwargs):
        def generate():
            paths_iter = iter(paths)
            yield next(paths_iter), True
            raise RuntimeError("unexpected internal error during validation")

        return generate()

    monkeypatch.setattr(validate, "validate_many", faulty)
    status = cli.main([str(files["good"]), str(files["bad"]), "--profile", "1b", "--lazy", "--quiet"])
    out, err = capsys.readouterr()
    assert status == 2
    assert out == f"{files['good']}: compliant\n"
    assert "internal error" in err and "RuntimeError" in err


# ---------------------------------------------------------------------------
# orlune rules


def test_rules_lists_a_profile_as_text_and_json():
    catalogue = orlune_rules("PDF/A-2u")
    text = orlune("rules", "--profile", "PDF/A-2u")
    assert text.returncode == 0 and text.stderr == ""
    header, *lines = text.stdout.splitlines()
    assert header == f"PDF/A-2u (ISO 19005-2:2011): {len(catalogue)} rules"
    assert [line.split(None, 1)[0] for line in lines] == [info.id for info in catalogue]
    for line, info in zip(lines, catalogue):
        assert f"  {info.clause}  " in line and line.endswith("  " + info.description)
    # Aligned: every clause starts in the same column.
    assert len({line.index("  ISO ") for line in lines}) == 1

    listed = orlune("rules", "--profile", "2u", "--format", "json")
    assert listed.returncode == 0
    assert json.loads(listed.stdout) == [
        {"id": i.id, "clause": i.clause, "category": i.category.value, "description": i.description}
        for i in catalogue
    ]


def test_rules_without_profile_lists_every_profile_in_table_order():
    codes = [profile.value for profile in ValidationProfile]
    listed = orlune("rules", "--format", "json")
    assert listed.returncode == 0
    document = json.loads(listed.stdout)
    assert list(document) == codes
    assert {code: [rule["id"] for rule in rules] for code, rules in document.items()} == {
        code: [info.id for info in orlune_rules(code)] for code in codes
    }

    text = orlune("rules")
    sections = text.stdout.split("\n\n")
    assert [section.splitlines()[0] for section in sections] == [
        f"{name} ({standard}): {len(orlune_rules(code))} rules"
        for _, code, name, *_, standard in _profiles()
    ]
    assert sum(len(section.splitlines()) - 1 for section in sections) == sum(len(r) for r in document.values())


@pytest.mark.parametrize("args", [[], ["--format", "json"]])
def test_rules_with_a_bad_profile_fails_as_validation_does(files, args):
    validation = orlune(files["good"], "--profile", "PDF/A-9z")
    listing = orlune("rules", "--profile", "PDF/A-9z", *args)
    assert listing.returncode == validation.returncode == 64
    assert listing.stdout == ""
    assert listing.stderr.splitlines()[-1] == validation.stderr.splitlines()[-1] == (
        "orlune: error: unknown validation profile: PDF/A-9z"
    )
