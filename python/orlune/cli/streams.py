"""Writing to standard output and standard error, and what the command does
when it cannot."""

from __future__ import annotations

import errno
import os
from typing import Optional

from .exits import EXIT_BROKEN_PIPE, EXIT_OUTPUT


class OutputError(Exception):
    """Writing to ``stream`` failed with ``error``: the run ends, with no
    verdict.  ``where`` names a stream that is a file of its own."""

    def __init__(self, stream, error: OSError, where: Optional[str] = None):
        super().__init__(stream, error)
        self.stream, self.error, self.where = stream, error, where


def closed_stream_error() -> OSError:
    # The interpreter sets sys.stdout or sys.stderr to None when the program
    # was started with that descriptor closed (`orlune ... >&-`).
    return OSError(errno.EBADF, os.strerror(errno.EBADF))


def emit(stream, text: str) -> None:
    if stream is None:
        raise OutputError(stream, closed_stream_error())
    try:
        stream.write(text)
        stream.flush()
    except OSError as error:
        raise OutputError(stream, error) from error


def silence(stream) -> None:
    """Points ``stream``'s descriptor at the null device, so that text still
    buffered in it does not fail again when the interpreter flushes it at exit."""
    if stream is None:
        return
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
    except OSError:
        return
    try:
        os.dup2(devnull, stream.fileno())
    except (OSError, ValueError, AttributeError):  # not backed by a descriptor
        pass
    finally:
        os.close(devnull)


def warn(err, text: str) -> None:
    """Writes a message to standard error if it can; nothing else can be done if not."""
    try:
        emit(err, text)
    except OutputError:
        silence(err)


def output_failed(failure: OutputError, err) -> int:
    """Says why the output failed and gives the exit status for it."""
    silence(failure.stream)
    if isinstance(failure.error, BrokenPipeError):
        # The reader went away (`orlune ... | head`): stop quietly.
        return EXIT_BROKEN_PIPE
    if failure.where is not None:
        where = failure.where
    else:
        where = "standard error" if failure.stream is err else "standard output"
    reason = failure.error.strerror or str(failure.error)
    warn(err, f"orlune: cannot write {where}: {reason}\n")
    return EXIT_OUTPUT
