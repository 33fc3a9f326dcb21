"""The worker process of an isolated batch: imports the package once, then
validates one file after another, as the parent asks over a pipe.

Started by :mod:`orlune._isolation` as a fresh interpreter; never imported by
anything else.  Messages in both directions are frames: a 4-byte big-endian
length and a pickle.

    parent -> worker   the settings once: (profile, limits fields or None,
                       lazy, memory cap in bytes or None); then (index, path)
                       per file
    worker -> parent   ("ready",) or ("too-small", bytes in use) once; then
                       (index, finished_at, outcome) per file, where outcome
                       is ("ok", value), ("error", OSError), ("validation-error",
                       class name, args), ("memory",) or ("raise", exception
                       or its text)

``finished_at`` is ``time.monotonic()``, a clock the parent shares, so the
parent can start the next file's time bound when this one ended.
"""

from __future__ import annotations

import os
import pickle
import signal
import struct
import sys
import time

_HEADER = struct.Struct(">I")

# Test-only: ORLUNE_TEST_WORKER_FAULTS maps file base names to a fault the
# worker acts out instead of validating that file, so that the tests of the
# batch layer can make a worker hang, crash or run out of memory on demand
# without a real fault in the core.  Format: "NAME=FAULT[,NAME=FAULT...]",
# FAULT one of hang, crash, abort, memory, memory-abort.  Nothing reads it
# when it is unset, and it has no use outside the tests.
_TEST_FAULTS_VARIABLE = "ORLUNE_TEST_WORKER_FAULTS"


def _test_faults() -> dict:
    text = os.environ.get(_TEST_FAULTS_VARIABLE)
    if not text:
        return {}
    faults = {}
    for item in text.split(","):
        name, _, fault = item.partition("=")
        faults[name.strip()] = fault.strip()
    return faults


def _act_out(fault: str, cap) -> None:
    if fault == "hang":
        while True:
            time.sleep(3600)
    elif fault == "crash":
        os.kill(os.getpid(), signal.SIGSEGV)
    elif fault == "abort":
        os.abort()
    elif fault == "memory":
        if cap is None:
            raise MemoryError
        bytearray(cap + (64 << 20))  # past the cap: fails in the allocator
    elif fault == "memory-abort":
        # What the C++ runtime leaves behind when an allocation fails where
        # nothing catches it.
        os.write(2, b"terminate called after throwing an instance of 'std::bad_alloc'\n")
        os.abort()


def _read_exact(stream, size: int) -> bytes:
    data = stream.read(size)
    if len(data) != size:
        raise EOFError
    return data


def _receive(stream):
    """The next message from a buffered stream: the parent sends files ahead,
    so one read usually brings several."""
    (size,) = _HEADER.unpack(_read_exact(stream, _HEADER.size))
    return pickle.loads(_read_exact(stream, size))


def _send(fd: int, message) -> None:
    data = pickle.dumps(message, pickle.HIGHEST_PROTOCOL)
    view = memoryview(_HEADER.pack(len(data)) + data)
    while view:
        view = view[os.write(fd, view) :]


def _address_space_in_use() -> int:
    try:
        with open("/proc/self/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    return 0


def _die_with(parent: int) -> None:
    """Has the kernel kill this process when its parent dies, so that a
    worker does not outlive a parent killed outright while it is in a file
    (between files its pipe closing ends it).  Linux only; elsewhere the pipe
    is all there is.  No watcher thread: a second thread would cost every
    allocation of the core the C library's locking."""
    try:
        import ctypes

        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_PDEATHSIG = 1
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    except (OSError, AttributeError):
        return
    if os.getppid() != parent:  # it died before the request was made
        os._exit(1)


def _exception(error: BaseException):
    try:
        pickle.dumps(error)
        return error
    except Exception:
        return f"{type(error).__name__}: {error}"


def main() -> None:
    parent = os.getppid()
    # Ctrl-C reaches the whole process group; the parent decides what it means.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    # The pipes are moved off 0 and 1 so that nothing printed by accident can
    # break a frame.
    requests, replies = open(os.dup(0), "rb", buffering=1 << 16), os.dup(1)
    devnull = os.open(os.devnull, os.O_RDWR)
    os.dup2(devnull, 0)
    os.dup2(devnull, 1)
    os.close(devnull)

    from . import _orlune

    profile, limit_fields, lazy, cap = _receive(requests)
    limits = None if limit_fields is None else _orlune.SafetyLimits(**limit_fields)
    function = _orlune.is_pdf_compliant if lazy else _orlune.validate_pdf
    faults = _test_faults()

    _die_with(parent)
    if cap is not None:
        import resource

        in_use = _address_space_in_use()
        if in_use >= cap:
            _send(replies, ("too-small", in_use))
            return
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
    _send(replies, ("ready",))

    while True:
        try:
            index, path = _receive(requests)
        except EOFError:
            return
        fatal = False
        try:
            fault = faults.get(os.path.basename(os.fsdecode(path))) if faults else None
            if fault:
                _act_out(fault, cap)
            value = function(path, profile=profile, limits=limits)
            outcome = ("ok", value)
        except _orlune.ValidationError as error:
            # The core's exception classes live in a module pickle cannot
            # import by name: sent as the class name and the arguments.
            outcome = ("validation-error", type(error).__name__, error.args)
        except OSError as error:
            outcome = ("error", _exception(error))
        except MemoryError:
            # The heap may be in any state now: report, then make way for a
            # fresh worker.
            outcome, fatal = ("memory",), True
        except BaseException as error:  # not a per-file outcome: the parent raises it
            outcome = ("raise", _exception(error))
        try:
            _send(replies, (index, time.monotonic(), outcome))
        except MemoryError:
            _send(replies, (index, time.monotonic(), ("memory",)))
            fatal = True
        if fatal:
            return


if __name__ == "__main__":
    sys.exit(main())
