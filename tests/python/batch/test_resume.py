"""Resumable runs (--resume RESULTS.jsonl) and Ctrl-C."""

from __future__ import annotations

import json
import os
import random
import signal
import subprocess
import sys
import time

import pytest

from pdfgen import compliant_pdf, minimal_pdf


GOOD = compliant_pdf()
BAD = minimal_pdf()
BROKEN = b"%PDF-1.4\nno body\n"


def command(*args):
    return [sys.executable, "-m", "orlune", *map(str, args)]


def run(*args, **kwargs):
    return subprocess.run(command(*args), capture_output=True, text=True, timeout=240, **kwargs)


def records(path):
    return [json.loads(line) for line in path.read_text().splitlines()]


def line_count(path) -> int:
    try:
        return path.read_bytes().count(b"\n")
    except FileNotFoundError:
        return 0


def write_files(folder, count, contents=(GOOD, BAD, BROKEN)):
    folder.mkdir()
    paths = []
    for i in range(count):
        path = folder / f"f{i:05d}.pdf"
        path.write_bytes(contents[i % len(contents)])
        paths.append(path)
    return paths


def test_twenty_kills_lose_nothing_and_record_each_file_once(tmp_path):
    folder = tmp_path / "many"
    paths = write_files(folder, 10_000)
    results = tmp_path / "results.jsonl"
    rng = random.Random(20)
    kills = 0
    while kills < 20:
        # Every other run isolated: a killed parent leaves its workers behind
        # only until they see their pipe close.
        isolation = ["--timeout", "60"] if kills % 2 else []
        proc = subprocess.Popen(
            command(folder, "--profile", "1b", "--lazy", "--jobs", "2", "--resume", results, *isolation),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        # A random moment: during start-up (a few kills), or once a random
        # number of further records is out, at most a twenty-fifth of the set
        # so that twenty kills come before the end however fast the machine.
        if rng.random() < 0.2:
            time.sleep(rng.uniform(0.0, 0.3))
        else:
            target = line_count(results) + rng.randint(1, len(paths) // 25)
            deadline = time.monotonic() + 60
            while line_count(results) < target and proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.005)
        if proc.poll() is not None:
            break  # the set was completed before this kill
        proc.kill()
        proc.wait()
        kills += 1
    assert kills == 20, "the set was done before twenty kills: give it more files"
    before = results.read_bytes().count(b"\n")  # whole lines; a last one cut short is dropped
    assert 0 < before < len(paths)
    final = run(folder, "--profile", "1b", "--lazy", "--jobs", "2", "--resume", results, "--summary")
    assert final.returncode == 2, final.stderr  # a third of the files are broken
    summary = final.stdout.split("Summary")[1].split()
    assert summary[:2] == ["Files", "10000"]
    assert f"({before} of the files validated by earlier runs)" in final.stdout

    data = results.read_bytes()
    assert data.endswith(b"\n")
    lines = data.decode().splitlines()
    written = [json.loads(line) for line in lines]  # every line is whole
    assert sorted(r["file"] for r in written) == sorted(str(p) for p in paths)  # one record per file
    for record in written:
        index = int(os.path.basename(record["file"])[1:6])
        if index % 3 == 2:
            assert record["error"]["kind"] == "parse"
        else:
            assert record["compliant"] is (index % 3 == 0)
        assert record["size"] == len((GOOD, BAD, BROKEN)[index % 3]) and isinstance(record["mtime_ns"], int)


def test_resume_skips_what_is_recorded_and_redoes_what_changed(tmp_path):
    good, bad, broken = write_files(tmp_path / "d", 3)
    missing = tmp_path / "d" / "missing.pdf"
    results = tmp_path / "results.jsonl"
    first = run(good, bad, broken, missing, "--profile", "1b", "--format", "jsonl", "--resume", results)
    assert first.returncode == 2
    assert records(results) == [
        json.loads(line) | {"size": size, "mtime_ns": mtime}
        for line, (size, mtime) in zip(
            first.stdout.splitlines(),
            [(os.stat(p).st_size, os.stat(p).st_mtime_ns) for p in (good, bad, broken)] + [(None, None)],
        )
    ]

    # A kill in the middle of a write leaves a line cut short: it is dropped.
    with open(results, "ab") as stream:
        stream.write(b'{"file":"' + str(good).encode() + b'","profile":"1b","comp')
    broken.write_bytes(GOOD)  # changed: new size and time, validated again
    again = run(good, bad, broken, missing, "--profile", "1b", "--format", "jsonl", "--resume", results, "--summary")
    assert [r["file"] for r in map(json.loads, again.stdout.splitlines())] == [str(broken)]
    lines = results.read_text().splitlines()
    assert len(lines) == 5 and json.loads(lines[-1])["compliant"] is True
    # The status and the summary take in the earlier results: bad is still not
    # compliant, the missing file still an error.
    assert again.returncode == 2
    assert "(3 of the files validated by earlier runs)" in again.stderr

    # Nothing left to do: nothing written, the same verdict.
    third = run(good, bad, broken, missing, "--profile", "1b", "--resume", results)
    assert (third.stdout, third.returncode) == ("", 2)
    assert len(results.read_text().splitlines()) == 5


def test_a_results_file_in_use_is_refused(tmp_path):
    import fcntl

    (good,) = write_files(tmp_path / "d", 1)
    results = tmp_path / "results.jsonl"
    with open(results, "a") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        busy = run(good, "--profile", "1b", "--resume", results)
    assert busy.returncode == 74
    assert busy.stderr == f"orlune: cannot use {results}: another run is appending to it\n"
    assert run(good, "--profile", "1b", "--resume", results).returncode == 0


@pytest.mark.parametrize("isolation", [[], ["--timeout", "120"]])
def test_ctrl_c_ends_with_what_was_done(tmp_path, isolation):
    # The third file is a named pipe nobody writes: the run waits on it.
    if not hasattr(os, "mkfifo"):
        pytest.skip("needs named pipes")
    good, bad = write_files(tmp_path / "d", 2)
    fifo = tmp_path / "d" / "later.pdf"
    os.mkfifo(fifo)
    holder = os.open(fifo, os.O_RDWR)  # a writer that never writes
    results = tmp_path / "results.jsonl"
    proc = subprocess.Popen(
        command(good, bad, fifo, "--profile", "1b", "--format", "json", "--jobs", "2", "--resume", results, *isolation),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and len(results.read_bytes().splitlines() if results.exists() else []) < 2:
            time.sleep(0.05)
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=60)
    finally:
        os.close(holder)
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 130
    assert [r["file"] for r in json.loads(out)] == [str(good), str(bad)]  # a whole JSON document
    assert err.startswith("orlune: interrupted after 2 of 3 files\nSummary\n")
    assert [line.split() for line in err.splitlines()[2:6]] == [
        ["Files", "2"],
        ["Compliant", "1"],
        ["Not", "compliant", "1"],
        ["Errors", "0"],
    ]
    assert len(records(results)) == 2
