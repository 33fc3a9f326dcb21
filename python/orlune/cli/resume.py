"""The --resume file: the records of earlier runs, and the appending of new
ones."""

from __future__ import annotations

import errno
import fcntl
import json
import os
import time
from typing import List

from .streams import OutputError
from .writer import dumps


class Results:
    """The records of a --resume file, and the appending of new ones.

    Each record is one line written by a single write() on a descriptor
    opened for appending, so a run killed at any moment leaves whole lines
    and at most a last line cut short, which the next run drops.  The file is
    locked while a run appends to it.
    """

    SYNC_INTERVAL = 1.0  # seconds between flushes of the file to the disk

    def __init__(self, path: str):
        self.path = path
        self.fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_APPEND | os.O_CLOEXEC, 0o666)
        try:
            try:
                fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                raise OSError(errno.EBUSY, "another run is appending to it") from None
            self._drop_torn_line()
            self.records = self._load()
        except BaseException:
            os.close(self.fd)
            raise
        self.synced = time.monotonic()

    def _drop_torn_line(self) -> None:
        size = os.fstat(self.fd).st_size
        end = size
        while end > 0:
            start = max(0, end - 65536)
            chunk = os.pread(self.fd, end - start, start)
            if end == size and chunk.endswith(b"\n"):
                return
            cut = chunk.rfind(b"\n")
            if cut >= 0:
                os.ftruncate(self.fd, start + cut + 1)
                return
            end = start
        if size:
            os.ftruncate(self.fd, 0)

    def _load(self) -> dict:
        records = {}
        with os.fdopen(os.dup(self.fd), "rb") as stream:
            stream.seek(0)
            for line in stream:
                try:
                    record = json.loads(line)
                except ValueError:
                    continue
                if isinstance(record, dict) and isinstance(record.get("file"), str):
                    # A file validated against several profiles has a
                    # record for each; any other record of the file
                    # replaces those before it.
                    earlier = records.get(record["file"])
                    if (
                        earlier
                        and _stat_of(earlier[0]) == _stat_of(record)
                        and record.get("profile") not in {r.get("profile") for r in earlier}
                    ):
                        earlier.append(record)
                    else:
                        records[record["file"]] = [record]
        return records

    def done(self, shown: str, stat) -> List[dict]:
        """The records of an earlier run for this file as it is now, if any."""
        records = self.records.get(shown)
        if records and _stat_of(records[0]) == stat:
            return records
        return []

    def append(self, records: List[str], stat) -> None:
        """Appends the records of one file (one per profile) in one write."""
        tail = f',"size":{dumps(stat[0])},"mtime_ns":{dumps(stat[1])}}}\n'
        line = "".join(record[:-1] + tail for record in records).encode("utf-8")
        try:
            view = memoryview(line)
            while view:
                view = view[os.write(self.fd, view) :]
            if time.monotonic() - self.synced >= self.SYNC_INTERVAL:
                os.fsync(self.fd)
                self.synced = time.monotonic()
        except OSError as error:
            raise OutputError(self, error, where=self.path) from error

    def close(self) -> None:
        try:
            os.fsync(self.fd)
        except OSError:
            pass
        os.close(self.fd)


def _stat_of(record: dict):
    return (record.get("size"), record.get("mtime_ns"))


def stat(path: str):
    """(size, mtime_ns) of ``path``, (None, None) when it cannot be read."""
    try:
        status = os.stat(path)
    except (OSError, ValueError):
        return (None, None)
    return (status.st_size, status.st_mtime_ns)
