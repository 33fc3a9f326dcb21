"""Validation in a pool of worker processes, each file bounded in time and
memory.

A worker (:mod:`orlune._worker`) is a fresh interpreter that imports the
package once and then validates file after file sent to it over a pipe, so
its start-up is paid once per worker.  The parent keeps the time bound with
its own clock and kills (SIGKILL) a worker that overruns; the memory bound is
the worker's address-space limit (RLIMIT_AS).  A worker that overruns, runs
out of memory or dies is replaced, the file it was on is reported as a
:class:`WorkerError` and the files queued behind it go to another worker.

Workers are started with ``subprocess`` (fork and exec of a new interpreter):
nothing is forked from a parent that may run threads, and unlike the
``spawn`` method of ``multiprocessing`` the caller's main module is never
imported again in the worker.
"""

from __future__ import annotations

import collections
import inspect
import os
import pickle
import select
import selectors
import signal
import struct
import subprocess
import sys
import tempfile
import time
from typing import Optional

from . import _orlune

__all__ = ["WorkerError"]

_HEADER = struct.Struct(">I")
# Files sent to a worker ahead of the one it is on, so that it does not wait
# for the parent between files: on a busy machine the parent may be
# scheduled only every few milliseconds, while a small file takes a tenth of
# one.  They go back to the queue when the worker dies.
_QUEUED_PER_WORKER = 8
# Files taken from the caller's iterable ahead of the one yielded next, per
# worker: enough for every worker's queue while one slow file holds up the
# head of the results.
LOOKAHEAD_PER_WORKER = 4 * (1 + _QUEUED_PER_WORKER)
# What the C++ runtime, the C library or Python write when an allocation fails
# past the address-space limit and nothing catches it.
_OUT_OF_MEMORY_SIGNS = (b"std::bad_alloc", b"MemoryError", b"Cannot allocate memory", b"out of memory")


class WorkerError(Exception):
    """A file whose validation the isolated batch had to stop.

    ``kind`` is ``"timeout"`` (it ran past the time bound), ``"memory"`` (it
    needed more memory than the bound) or ``"crash"`` (the worker process
    died).  The message says which bound, or how the worker died.
    """

    def __init__(self, kind: str, message: str):
        super().__init__(kind, message)
        self.kind = kind
        self.message = message

    def __str__(self) -> str:
        return self.message


class MemoryBoundTooSmall(ValueError):
    """``max_memory`` is below what a worker needs before it validates anything."""


# ---------------------------------------------------------------------------
# Workers


_BOOTSTRAP = "import sys; sys.path.insert(0, sys.argv[1]); from orlune._worker import main; main()"
_PACKAGE_PARENT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_LIMIT_NAMES = tuple(inspect.signature(_orlune.SafetyLimits).parameters)


class _Worker:
    def __init__(self, settings: bytes):
        self.log = tempfile.TemporaryFile()
        # -I: neither the working directory nor PYTHON* variables can put
        # another package in place of this one; -S: no site packages (the
        # worker needs only this package and the standard library), a
        # quicker start.
        self.process = subprocess.Popen(
            [sys.executable, "-I", "-S", "-c", _BOOTSTRAP, _PACKAGE_PARENT],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=self.log,
            bufsize=0,
            close_fds=True,
        )
        self.requests = self.process.stdin.fileno()
        self.replies = self.process.stdout.fileno()
        self.buffer = bytearray()
        self.ready = False
        self.queued = collections.deque()  # [index, path, sent at], first = the file being validated
        self.head_started: Optional[float] = None
        self.killed = False
        self.send(settings)

    def send(self, data: bytes) -> None:
        view = memoryview(data)
        while view:
            view = view[os.write(self.requests, view) :]

    def frames(self, chunk: bytes):
        """The messages completed by ``chunk``; a partial one stays buffered."""
        self.buffer += chunk
        start, end = 0, len(self.buffer)
        messages = []
        with memoryview(self.buffer) as view:
            while end - start >= _HEADER.size:
                (size,) = _HEADER.unpack_from(view, start)
                if end - start - _HEADER.size < size:
                    break
                body = start + _HEADER.size
                messages.append(pickle.loads(view[body : body + size]))
                start = body + size
        del self.buffer[:start]  # once per read, not once per message
        return messages

    def log_tail(self) -> bytes:
        try:
            self.log.seek(0, os.SEEK_END)
            size = self.log.tell()
            self.log.seek(max(0, size - 4096))
            return self.log.read()
        except OSError:
            return b""

    def stop(self, grace: float = 0.0) -> None:
        """Ends the process: at once, or after ``grace`` seconds for one that
        is already on its way out (its reply pipe closed), so that its own
        cause of death is the one seen."""
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except OSError:
                pass
        if grace:
            try:
                self.process.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def _frame(message) -> bytes:
    data = pickle.dumps(message, pickle.HIGHEST_PROTOCOL)
    return _HEADER.pack(len(data)) + data


def _signal_name(number: int) -> str:
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


class _Raise:
    """An exception the worker met that is not a per-file outcome: raised in
    the parent when its file's turn comes."""

    __slots__ = ("error",)

    def __init__(self, error):
        self.error = error


class Pool:
    """Worker processes validating the files given to :meth:`submit`; results
    are collected by :meth:`wait` into ``results`` (index -> outcome)."""

    def __init__(self, jobs: int, profile, limits, lazy: bool, timeout: Optional[float], max_memory: Optional[int]):
        fields = None if limits is None else {name: getattr(limits, name) for name in _LIMIT_NAMES}
        self.cap = None if max_memory is None else max_memory * 1024 * 1024
        self.settings = _frame((profile, fields, lazy, self.cap))
        self.jobs, self.timeout, self.max_memory, self.lazy = jobs, timeout, max_memory, lazy
        self.workers = []
        self.queue = collections.deque()  # [index, path] not yet sent
        self.results = {}
        self.selector = selectors.DefaultSelector()

    # -- submitting

    def submit(self, index: int, path) -> None:
        self.queue.append([index, path])

    def _dispatch(self) -> None:
        for worker in sorted(self.workers, key=lambda w: len(w.queued)):
            self._fill(worker)
        while self.queue and len(self.workers) < self.jobs:
            self._fill(self._start_worker())

    def _fill(self, worker: "_Worker") -> None:
        room = 1 + _QUEUED_PER_WORKER - len(worker.queued)
        if room <= 0 or not self.queue:
            return
        now = time.monotonic()
        if not worker.queued and worker.ready:
            worker.head_started = now
        frames = []
        for _ in range(min(room, len(self.queue))):
            index, path = self.queue.popleft()
            worker.queued.append([index, path, now])
            frames.append(_frame((index, path)))
        try:
            worker.send(b"".join(frames))  # one write for them all
        except OSError:
            pass  # it died: its end of the pipe is closed, and wait() finds out why

    def _start_worker(self) -> "_Worker":
        worker = _Worker(self.settings)
        self.workers.append(worker)
        self.selector.register(worker.replies, selectors.EVENT_READ, worker)
        return worker

    # -- collecting

    def wait(self) -> None:
        """Waits until some result comes in or a worker overruns its time."""
        self._dispatch()
        timeout = None
        if self.timeout is not None:
            deadlines = [w.head_started + self.timeout for w in self.workers if w.queued and w.head_started is not None]
            if deadlines:
                timeout = max(0.0, min(deadlines) - time.monotonic())
        events = self.selector.select(timeout)
        for key, _ in events:
            self._read(key.data)
        if self.timeout is not None:
            now = time.monotonic()
            for worker in list(self.workers):
                if (
                    worker.queued
                    and worker.head_started is not None
                    and now - worker.head_started >= self.timeout
                    and worker in self.workers
                    and not self._finished_meanwhile(worker)
                ):
                    worker.killed = True
                    self._lost(worker, WorkerError("timeout", f"validation took longer than {self.timeout:g} s"))

    def _finished_meanwhile(self, worker: _Worker) -> bool:
        """Reads what ``worker`` sent since the wait ended; true when that
        was the result of the file it was on (or it died)."""
        head = worker.queued[0][0]
        if select.select([worker.replies], [], [], 0)[0]:
            self._read(worker)
        return worker not in self.workers or not worker.queued or worker.queued[0][0] != head

    def _read(self, worker: _Worker) -> None:
        try:
            chunk = os.read(worker.replies, 1 << 16)
        except OSError:
            chunk = b""
        if not chunk:
            self._lost(worker, None)
            return
        for message in worker.frames(chunk):
            if not worker.ready:
                if message[0] == "too-small":
                    self.close()
                    raise MemoryBoundTooSmall(
                        f"max_memory of {self.max_memory} MB is too small: a worker process needs "
                        f"{-(-message[1] // (1 << 20))} MB before it validates anything"
                    )
                worker.ready = True
                if worker.queued:
                    worker.head_started = time.monotonic()
                continue
            index, finished_at, outcome = message
            entry = worker.queued.popleft()
            assert entry[0] == index
            self.results[index] = self._outcome(outcome)
            if outcome[0] == "memory":
                self._lost(worker, None, expected=True)
                return
            if worker.queued:
                worker.head_started = max(finished_at, worker.queued[0][2])

    def _outcome(self, outcome):
        kind = outcome[0]
        if kind == "ok":
            return outcome[1]
        if kind == "error":
            return outcome[1]
        if kind == "validation-error":
            cls = getattr(_orlune, outcome[1], None)
            if not (isinstance(cls, type) and issubclass(cls, _orlune.ValidationError)):
                cls = _orlune.ValidationError
            return cls(*outcome[2])
        if kind == "memory":
            return self._memory_error()
        error = outcome[1]
        return _Raise(error if isinstance(error, BaseException) else RuntimeError(error))

    def _memory_error(self) -> WorkerError:
        return WorkerError("memory", f"validation needed more than the {self.max_memory} MB memory limit")

    def _lost(self, worker: _Worker, error: Optional[WorkerError], expected: bool = False) -> None:
        """``worker`` is gone or going: its current file gets ``error`` (or
        the cause of its death), the files queued behind go back to the queue."""
        self.selector.unregister(worker.replies)
        self.workers.remove(worker)
        worker.stop(grace=0.0 if worker.killed else 5.0)
        log = worker.log_tail()
        worker.log.close()
        if not worker.ready and not worker.killed and not expected:
            raise RuntimeError(
                "a validation worker process could not start: " + log.decode("utf-8", "backslashreplace").strip()
            )
        if worker.queued and not expected:
            head = worker.queued.popleft()
            if error is None:
                error = self._death(worker.process.returncode, log)
            self.results[head[0]] = error
        if worker.queued:
            for index, path, _ in reversed(worker.queued):
                self.queue.appendleft([index, path])

    def _death(self, status: int, log: bytes) -> WorkerError:
        if self.cap is not None and any(sign in log for sign in _OUT_OF_MEMORY_SIGNS):
            return self._memory_error()
        if status < 0:
            how = f"killed by {_signal_name(-status)}"
        elif status > 0:
            how = f"exit status {status}"
        else:
            how = "exited early"
        return WorkerError("crash", f"the validating process died ({how})")

    def close(self) -> None:
        for worker in self.workers:
            try:
                self.selector.unregister(worker.replies)
            except (KeyError, ValueError):
                pass
            worker.stop()
            worker.log.close()
        self.workers = []
        self.selector.close()


def ordered_window(paths, window, submit, result_of, abandon=None):
    """Takes paths from the iterator ``paths`` at most ``window`` ahead of
    the one awaited, hands each to ``submit`` (which answers a ticket) and
    yields ``(path, result_of(ticket))`` in input order. What taking the next
    path raised is raised once the paths taken before it have been yielded,
    as a plain loop would. When the generator stops, for whatever reason,
    ``abandon`` is given the tickets not collected."""
    pending = collections.deque()  # (path, ticket)
    failure = None
    try:
        exhausted = False
        while True:
            while not exhausted and len(pending) < window:
                try:
                    path = next(paths)
                except StopIteration:
                    exhausted = True
                    break
                except Exception as error:
                    exhausted, failure = True, error
                    break
                pending.append((path, submit(path)))
            if not pending:
                break
            path, ticket = pending[0]
            result = result_of(ticket)
            pending.popleft()
            yield path, result
    finally:
        if abandon is not None:
            abandon([ticket for _, ticket in pending])
    if failure is not None:
        try:
            raise failure
        finally:
            failure = None  # no cycle through this frame and the traceback


def isolated(paths, profile, limits, lazy, workers, window, timeout, max_memory):
    """The generator behind ``validate_many`` when a bound is given."""
    pool = Pool(workers, profile, limits, lazy, timeout, max_memory)
    taken = 0

    def submit(path):
        nonlocal taken
        index, taken = taken, taken + 1
        try:
            pool.submit(index, os.fspath(path))
        except TypeError as error:  # not a path: raised at its turn, as the call would
            pool.results[index] = _Raise(error)
        return index

    def result_of(index):
        while index not in pool.results:
            pool.wait()
        result = pool.results.pop(index)
        if isinstance(result, _Raise):
            raise result.error
        return result

    try:
        yield from ordered_window(paths, window, submit, result_of)
    finally:
        pool.close()
