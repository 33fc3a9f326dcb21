"""A program that stops consuming validate_many while files are being
validated on threads exits normally: the threads are not inside the validator
when the interpreter shuts down, or are ended there without taking the process
down.

Each case runs in a child process bounded in time and address space, which
validates sixteen files of a few hundred pages five times over on four threads
and leaves the iteration after the first result, with many validations in
flight."""

from __future__ import annotations

import os
import resource
import signal
import subprocess
import sys
import time

import pytest

from pdfgen import compliant_pdf

ADDRESS_SPACE = 2 << 30  # four threads' stacks and a few documents, with room
TIMEOUT = 120

CHILD = """
import sys
import orlune

paths = sys.argv[2:] * 5
it = orlune.validate_many(paths, profile="2b", jobs=4)
next(it)
how = sys.argv[1]
if how == "interrupt-caught":
    try:
        it.throw(KeyboardInterrupt())
    except KeyboardInterrupt:
        pass
elif how == "error-thrown":
    try:
        it.throw(ValueError("stop"))
    except ValueError:
        pass
elif how == "closed":
    it.close()
elif how == "abandoned":
    pass  # the generator stays alive until the interpreter shuts down
elif how == "interrupt-propagates":
    raise KeyboardInterrupt
"""


@pytest.fixture(scope="module")
def sixteen(tmp_path_factory):
    folder = tmp_path_factory.mktemp("sixteen")
    paths = []
    for i in range(16):
        path = folder / f"f{i:02d}.pdf"
        # From about 5 to 60 ms each, so that validations end at scattered
        # times, some of them while the child shuts down.
        path.write_bytes(compliant_pdf(pages=200 + 150 * i))
        paths.append(str(path))
    return paths


def _cap():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


@pytest.mark.parametrize(
    "how, status",
    [
        ("interrupt-caught", 0),
        ("error-thrown", 0),
        ("closed", 0),
        ("abandoned", 0),
        # What a shell reports as 130: the interpreter ends itself with SIGINT.
        ("interrupt-propagates", -signal.SIGINT),
    ],
)
def test_leaving_the_iteration_exits_normally(sixteen, how, status):
    proc = subprocess.run(
        [sys.executable, "-c", CHILD, how, *sixteen],
        capture_output=True,
        timeout=TIMEOUT,
        preexec_fn=_cap,
    )
    stderr = proc.stderr.decode(errors="replace")
    assert proc.returncode == status, stderr[-3000:]
    assert "FATAL" not in stderr


def test_ctrl_c_in_the_command_exits_with_130(sixteen):
    proc = subprocess.Popen(
        [sys.executable, "-m", "orlune", "--profile", "2b", "--format", "jsonl", "--jobs", "4", *(sixteen * 5)],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        preexec_fn=_cap,
    )
    try:
        # Interrupted once the first result is out, with files in flight.
        proc.stdout.readline()
        proc.send_signal(signal.SIGINT)
        started = time.monotonic()
        _, err = proc.communicate(timeout=TIMEOUT)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    stderr = err.decode(errors="replace")
    assert proc.returncode == 130, stderr[-3000:]
    assert "FATAL" not in stderr
    assert stderr.startswith("orlune: interrupted after ")
    # The files in flight are waited for, but not for longer than the grace
    # the batch gives them at exit.
    assert time.monotonic() - started < 30
