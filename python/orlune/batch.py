"""Validate many files on a pool of threads, or of worker processes when
each file must be bounded in time or memory.

The core releases the GIL while it validates, so threads give real
parallelism.  With ``timeout`` or ``max_memory`` the files go to worker
processes instead (:mod:`orlune._isolation`), where a file that hangs, runs
out of memory or kills its worker costs that file only.  Results come back in input order, each as soon as it and every
result before it is ready; only a bounded number of files is in flight ahead
of the consumer, so an endless or very long iterable of paths is fine.
"""

from __future__ import annotations

import atexit
import os
import queue
import threading
import time
import weakref
from concurrent.futures import Future
from typing import Iterable, Iterator, Optional, Tuple, Union

from ._isolation import LOOKAHEAD_PER_WORKER, WorkerError, isolated, ordered_window

from ._orlune import (
    SafetyLimits,
    _check_limits,
    ValidationError,
    ValidationReport,
    is_pdf_compliant,
    parse_profile,
    validate_pdf,
)

__all__ = ["validate_many", "WorkerError"]

PathLike = Union[str, "os.PathLike[str]", bytes, "os.PathLike[bytes]"]
Result = Union[ValidationReport, bool, ValidationError, OSError, WorkerError]

# Files submitted per worker ahead of the consumer.  Enough to keep every
# worker busy while one slow file holds up the head of the queue, small enough
# that reports do not pile up in memory when the consumer is slow.
_LOOKAHEAD_PER_JOB = 4

# How long the program's exit waits for the files still being validated by
# batches that were interrupted or never finished (see _Threads).
_EXIT_GRACE_SECONDS = 5.0


def _check_jobs(jobs: Optional[int]) -> int:
    if jobs is None:
        return os.cpu_count() or 1
    if isinstance(jobs, bool) or not isinstance(jobs, int):
        raise TypeError(f"jobs must be an int or None, not {type(jobs).__name__}")
    if jobs < 1:
        raise ValueError(f"jobs must be at least 1, got {jobs}")
    return jobs


def _check_options(profile, limits) -> None:
    # The argument errors every call would raise (limits or a profile of the
    # wrong type, an unknown profile text) are raised here, before the first
    # file, in the order the calls convert their arguments.
    _check_limits(limits)
    parse_profile(profile)


def _check_bounds(timeout, max_memory) -> None:
    if timeout is not None:
        if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
            raise TypeError(f"timeout must be a number of seconds or None, not {type(timeout).__name__}")
        if not timeout > 0 or timeout == float("inf"):
            raise ValueError(f"timeout must be a positive number of seconds, got {timeout}")
    if max_memory is not None:
        if isinstance(max_memory, bool) or not isinstance(max_memory, int):
            raise TypeError(f"max_memory must be an int (megabytes) or None, not {type(max_memory).__name__}")
        if max_memory < 1:
            raise ValueError(f"max_memory must be at least 1 (megabytes), got {max_memory}")


def _run(function, path, profile, limits) -> Result:
    try:
        return function(path, profile=profile, limits=limits)
    except (ValidationError, OSError) as error:
        return error


def validate_many(
    paths: Iterable[PathLike],
    *,
    profile=None,
    limits: Optional[SafetyLimits] = None,
    jobs: Optional[int] = None,
    lazy: bool = False,
    timeout: Optional[float] = None,
    max_memory: Optional[int] = None,
) -> Iterator[Tuple[PathLike, Result]]:
    """Validate every path of ``paths`` and yield ``(path, result)`` in input order.

    ``result`` is what :func:`validate_pdf` returns (or :func:`is_pdf_compliant`
    with ``lazy=True``), or the exception it raised: a :class:`ValidationError`
    (``ParseError``, ``SafetyLimitError``, ``ProfileError``) or an
    :class:`OSError`.  Other exceptions are not expected and propagate out of
    the iteration.  ``path`` is the very object taken from ``paths``.

    ``jobs`` is the number of worker threads (default: ``os.cpu_count()``);
    with 1 every file is validated in the consuming thread, one at a time as
    the iteration advances.  ``paths`` is consumed lazily, at most a few files
    per worker ahead of the consumer.  When taking a path from ``paths``
    raises, the results of every path taken before are yielded first, in
    order, and then that exception propagates.

    With ``timeout`` (seconds) or ``max_memory`` (megabytes), or both, the
    files are validated in ``jobs`` worker processes instead of threads.  A
    worker that takes longer than ``timeout`` on a file is killed, one that
    needs more than ``max_memory`` of address space fails to allocate, and
    either, or one that dies for any other reason, is replaced; that file's
    result is a :class:`WorkerError` whose ``kind`` is ``"timeout"``,
    ``"memory"`` or ``"crash"``, and the batch goes on.  A report made in a
    worker is pickled back to this process as the :class:`ValidationReport`
    it was, with every attribute, its text and its JSON.  Each worker
    starts once (a fresh interpreter importing this package, in about a
    tenth of a second) and then validates many files; on Linux it is killed
    when the thread that started it ends, so a worker never outlives its
    parent (iterate in the thread that started the iteration).  A ``max_memory`` below
    what a worker needs before it validates anything raises ``ValueError``
    during the iteration.

    An unknown profile text (``ValueError``), arguments of the wrong type
    (``TypeError``) and a bad ``jobs`` are reported here, when the call is
    made, not during the iteration.  Leaving the iteration early (``break``,
    ``close()``) cancels the files not yet started and waits for those being
    validated; a ``KeyboardInterrupt`` raised in the iteration, or thrown into
    it with ``throw()``, does not wait (a worker process is killed; a thread
    still validating finishes its file in the background).  When the program
    exits, the files of such a batch, or of one never finished, that are still
    being validated get a few seconds to finish (a second Ctrl-C ends the wait)
    before the interpreter shuts down.
    """
    workers = _check_jobs(jobs)
    _check_options(profile, limits)
    _check_bounds(timeout, max_memory)
    if timeout is not None or max_memory is not None:
        window = workers * LOOKAHEAD_PER_WORKER
        return isolated(iter(paths), profile, limits, bool(lazy), workers, window, timeout, max_memory)
    function = is_pdf_compliant if lazy else validate_pdf
    if workers == 1:
        return _serial(iter(paths), function, profile, limits)
    return _threaded(iter(paths), function, profile, limits, workers)


class _Threads:
    """Worker threads serving submitted calls in order, as futures.

    Daemon threads, unlike those of ThreadPoolExecutor, so that the program
    never waits at exit for ever: after Ctrl-C a thread may still be in a file
    that takes long (or for ever, on a pipe nobody writes).  A thread must not
    be inside the validator while the interpreter shuts down, though, so at
    exit the pools still alive drop the files not started and wait a few
    seconds for those being validated (_join_at_exit).  A thread still busy
    after that is ended by the interpreter when it comes back from its file,
    which the extension lets unwind."""

    def __init__(self, workers: int):
        self.workers = workers
        self.tasks: "queue.SimpleQueue" = queue.SimpleQueue()
        self.threads = []
        self.closed = False
        _live_pools.add(self)

    def submit(self, function, *args) -> Future:
        if self.closed:
            raise RuntimeError("the batch was shut down at interpreter exit")
        future: Future = Future()
        self.tasks.put((future, function, args))
        if len(self.threads) < self.workers:
            thread = threading.Thread(target=self._serve, name=f"orlune-{len(self.threads)}", daemon=True)
            thread.start()
            self.threads.append(thread)
        return future

    def _serve(self) -> None:
        while True:
            task = self.tasks.get()
            if task is None:
                return
            future, function, args = task
            if not future.set_running_or_notify_cancel():
                continue
            try:
                result = function(*args)
            except BaseException as error:
                future.set_exception(error)
            else:
                future.set_result(result)
            del future, task

    def shutdown(self, wait: bool, cancel: bool = False) -> None:
        """Lets every thread end after its current call; with ``cancel`` the
        calls no thread has started are cancelled first."""
        self.closed = True
        if cancel:
            while True:
                try:
                    task = self.tasks.get_nowait()
                except queue.Empty:
                    break
                if task is not None:
                    task[0].cancel()
        # One end mark per thread (a thread that has ended leaves its mark
        # unread, which costs nothing).
        for _ in self.threads:
            self.tasks.put(None)
        if wait:
            for thread in self.threads:
                thread.join()

    def join(self, deadline: float) -> None:
        for thread in self.threads:
            thread.join(max(0.0, deadline - time.monotonic()))


# Every pool whose threads may still be validating.
_live_pools: "weakref.WeakSet[_Threads]" = weakref.WeakSet()


@atexit.register
def _join_at_exit() -> None:
    # Runs before the interpreter shuts down (atexit functions run first), so
    # a thread finishing its file now still gets the interpreter lock back.
    pools = list(_live_pools)
    for pool in pools:
        pool.shutdown(wait=False, cancel=True)
    deadline = time.monotonic() + _EXIT_GRACE_SECONDS
    try:
        for pool in pools:
            pool.join(deadline)
    except KeyboardInterrupt:
        pass  # a second Ctrl-C: exit without waiting


def _serial(paths, function, profile, limits):
    for path in paths:
        yield path, _run(function, path, profile, limits)


def _threaded(paths, function, profile, limits, workers):
    executor = _Threads(workers)
    interrupted = False

    def abandon(futures):
        # Reached on exhaustion, on an error and when the consumer stops
        # early (generator close): what has not started is dropped.
        for future in futures:
            future.cancel()

    try:
        yield from ordered_window(
            paths,
            workers * _LOOKAHEAD_PER_JOB,
            lambda path: executor.submit(_run, function, path, profile, limits),
            lambda future: future.result(),
            abandon,
        )
    except KeyboardInterrupt:
        # Ctrl-C, while waiting here or thrown in by the consumer.
        interrupted = True
        raise
    finally:
        # Wait for what has started, unless Ctrl-C asked to stop now.
        executor.shutdown(wait=not interrupted)
