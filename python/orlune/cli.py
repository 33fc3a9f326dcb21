"""The ``orlune`` command: validate PDF files and directories of PDF files.

Everything here goes through the package's public functions; the work itself
is done by :func:`orlune.validate_many`.
"""

from __future__ import annotations

import argparse
import collections
import errno
import fcntl
import inspect
import json
import os
import sys
import textwrap
import time
import traceback
from dataclasses import dataclass
from typing import List, Optional, Sequence

from ._orlune import (
    ParseError,
    ProfileError,
    SafetyLimitError,
    SafetyLimits,
    parse_profile,
)
from . import _report
from ._isolation import MemoryBoundTooSmall, WorkerError
from .batch import validate_many

__all__ = ["main"]

EXIT_COMPLIANT = 0
EXIT_NOT_COMPLIANT = 1
EXIT_ERROR = 2
EXIT_USAGE = 64
EXIT_OUTPUT = 74  # the output could not be written (sysexits' EX_IOERR)
EXIT_INTERRUPTED = 130  # Ctrl-C: 128 + SIGINT, as a shell reports a process SIGINT killed
EXIT_BROKEN_PIPE = 141  # the output's reader went away: 128 + SIGPIPE, as a shell reports a process SIGPIPE killed

LIMIT_NAMES = tuple(inspect.signature(SafetyLimits).parameters)
TOP_RULES = 10

EPILOG = f"""\
output:
  text   the report of each file; with more than one file every report is
         headed by a line "==> PATH <==".  With --lazy one line per file,
         "PATH: compliant" or "PATH: not compliant".
  json   one JSON array holding an object per file, written as the results
         come in.
  jsonl  one JSON object per line and file.
  junit  a JUnit XML report, written when the batch ends: a test case per
         file (class name its folder, name its file name), a <failure> with
         the failed rules for a file that is not compliant, an <error> for
         one that could not be validated.
  html   one self-contained HTML page, written when the batch ends (the
         same page as `orlune report`).
  A report object is the report's own JSON (it carries "file"); with --lazy
  the object is {{"file", "profile", "compliant"}} (profile null without
  --profile).  A file that could not be validated gives
  "PATH: KIND error: MESSAGE" in text and
  {{"file": ..., "error": {{"kind": ..., "message": ...}}}} in JSON, where KIND
  is io, parse, safety-limit or profile, or with --timeout/--max-memory
  timeout, memory or crash.  Such a file never stops the batch.

  Results are written in the order of the arguments (directories in sorted
  order) whatever --jobs is, each as soon as it and those before it are done.
  Bytes of a file name that are not valid UTF-8 are written as \\xNN, in text
  and JSON alike; JSON output is always valid UTF-8.

isolation (--timeout SECONDS, --max-memory MB):
  with either, files are validated in --jobs worker processes instead of
  threads.  A worker that spends longer than SECONDS on a file is killed,
  one that needs more than MB megabytes of address space fails to allocate,
  and either, or one that dies otherwise, is replaced: that file is reported
  with the error kind timeout, memory or crash and the batch goes on.  A
  worker needs about 80 MB before it validates anything.

--resume RESULTS.jsonl:
  every result is also appended to RESULTS.jsonl, one JSON line per file as
  in --format jsonl with the file's "size" and "mtime_ns" added, written
  whole as soon as the file is done.  Files with a record there (same path,
  size and modification time) are skipped, so a run stopped at any moment,
  even killed, continues where it stopped when started again with the same
  arguments.  A last line cut short by a kill is dropped.  The output
  formats show the files validated by this run; --summary and the exit
  status cover every file, those of earlier runs included.

reports (`orlune report RESULTS.jsonl -o report.html`):
  turns a results file into one HTML page with no external resources:
  totals, compliance per profile, failed rules ranked by files with example
  files, errors by kind, and a table of files to sort and filter.
  --format junit writes the JUnit XML report instead.  (A file or folder
  named "report" is given as ./report.)

--summary:
  counts of files, compliant, not compliant and errors, and the {TOP_RULES} rules
  that failed in the most files.  With text output the table ends standard
  output; with the other formats it goes to standard error so that standard
  output stays a clean stream of per-file objects or one document.

progress:
  when standard error is a terminal and there is more than one file, a
  progress bar (files done/total, rate, time left) is drawn on it; --quiet or
  redirecting standard error turns it off.

limits (--limit NAME=VALUE, repeatable; VALUE an integer or "unlimited"):
{textwrap.fill(", ".join(LIMIT_NAMES), width=78, initial_indent="  ", subsequent_indent="  ")}

exit status:
  0   every file is compliant
  1   some file is not compliant
  2   some file could not be validated (takes precedence over 1)
  64  usage error: bad option, unknown profile, bad --limit, no files found,
      a --max-memory below what a worker needs, an unreadable results file
      for `orlune report`
  74  the output could not be written (standard output closed or full,
      standard error for a --summary written there, or the --resume file);
      a message says why
  130 interrupted (Ctrl-C): the files done so far are written (json, junit
      and html as complete documents), then the summary of them on
      standard error
  141 the output's reader went away (`orlune ... | head`): the run stops
      quietly, with the status of a process killed by SIGPIPE
"""


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(EXIT_USAGE, f"{self.prog}: error: {message}\n")


def _positive_int(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not an integer: {text!r}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text!r}")
    return value


def _positive_seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not 0 < value < float("inf"):
        raise argparse.ArgumentTypeError(f"must be a positive number of seconds: {text!r}")
    return value


def _limit(text: str):
    name, sep, value = text.partition("=")
    name, value = name.strip(), value.strip()
    if not sep or not name or not value:
        raise argparse.ArgumentTypeError(f"expected NAME=VALUE, got {text!r}")
    if name not in LIMIT_NAMES:
        raise argparse.ArgumentTypeError(f"unknown limit {name!r} (known: {', '.join(LIMIT_NAMES)})")
    if value.lower() == "unlimited":
        return name, getattr(SafetyLimits.unlimited(), name)
    try:
        return name, int(value)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{name}: not an integer: {value!r}") from None


def _parser() -> argparse.ArgumentParser:
    parser = _Parser(
        prog="orlune",
        description="Validate PDF files against PDF/A or PDF/UA profiles.  "
        "`orlune report RESULTS.jsonl -o report.html` makes a report of a run's results.",
        epilog=EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument(
        "paths", nargs="+", metavar="FILE_OR_DIR", help="PDF files, or directories to search for *.pdf files"
    )
    parser.add_argument(
        "--profile",
        metavar="P",
        help="profile to validate against: 1b 1a 2b 2a 2u 3b 3a 3u ua1 (also PDF/A-2b, PDF/UA-1, ...); "
        "default: the one each document declares",
    )
    parser.add_argument(
        "--format", choices=("text", "json", "jsonl", "junit", "html"), default="text", help="output format"
    )
    parser.add_argument("--lazy", action="store_true", help="only decide compliant or not, stopping at the first failure")
    parser.add_argument(
        "-j", "--jobs", type=_positive_int, metavar="N", help="validate with N threads, or N worker processes with --timeout/--max-memory "
        "(default: the number of CPUs)"
    )
    parser.add_argument(
        "--limit",
        type=_limit,
        action="append",
        default=[],
        metavar="NAME=VALUE",
        help="set one safety limit (repeatable; see below)",
    )
    parser.add_argument(
        "--unlimited", action="store_true", help="start from no safety limits at all; only for trusted files"
    )
    parser.add_argument(
        "--timeout",
        type=_positive_seconds,
        metavar="SECONDS",
        help="validate in worker processes and give up on a file after SECONDS (error kind timeout)",
    )
    parser.add_argument(
        "--max-memory",
        type=_positive_int,
        metavar="MB",
        help="validate in worker processes of at most MB megabytes each (error kind memory)",
    )
    parser.add_argument(
        "--resume",
        metavar="RESULTS.jsonl",
        help="append each result to RESULTS.jsonl and skip the files already recorded there",
    )
    parser.add_argument("-r", "--recursive", action="store_true", help="search directories recursively")
    parser.add_argument("--summary", action="store_true", help="end with a summary table")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress bar")
    return parser


# ---------------------------------------------------------------------------
# Collecting the files


@dataclass
class _Entry:
    path: str
    error: Optional[OSError] = None  # set when a directory could not be searched


def _is_pdf_name(name: str) -> bool:
    return name.lower().endswith(".pdf")


def _search(top: str, recursive: bool) -> List[_Entry]:
    found = []  # (sort key, entry)

    def key(path):
        return os.path.relpath(path, top).split(os.sep)

    def unreadable(error: OSError):
        where = error.filename if isinstance(error.filename, str) else top
        found.append((key(where), _Entry(where, error)))

    if recursive:
        for dirpath, _dirnames, filenames in os.walk(top, onerror=unreadable):
            for name in filenames:
                path = os.path.join(dirpath, name)
                if _is_pdf_name(name) and os.path.isfile(path):
                    found.append((key(path), _Entry(path)))
    else:
        try:
            with os.scandir(top) as entries:
                for entry in entries:
                    if _is_pdf_name(entry.name) and entry.is_file():
                        found.append(([entry.name], _Entry(os.path.join(top, entry.name))))
        except OSError as error:
            unreadable(error)
    found.sort(key=lambda item: item[0])
    return [entry for _, entry in found]


def _collect(arguments: Sequence[str], recursive: bool) -> List[_Entry]:
    entries: List[_Entry] = []
    for argument in arguments:
        if os.path.isdir(argument):
            entries.extend(_search(argument, recursive))
        else:
            # Named explicitly: validated whatever its name; a missing file is
            # that file's error.
            entries.append(_Entry(argument))
    return entries


# ---------------------------------------------------------------------------
# Limits


def _limits(args, parser) -> Optional[SafetyLimits]:
    if not args.unlimited and not args.limit:
        return None
    limits = SafetyLimits.unlimited() if args.unlimited else SafetyLimits()
    for name, value in args.limit:
        try:
            setattr(limits, name, value)
        except (OverflowError, ValueError, TypeError):
            parser.error(f"--limit {name}: value out of range: {value}")
    return limits


# ---------------------------------------------------------------------------
# Results


def _error_kind(error: BaseException) -> str:
    if isinstance(error, WorkerError):
        return error.kind
    if isinstance(error, OSError):
        return "io"
    if isinstance(error, ParseError):
        return "parse"
    if isinstance(error, SafetyLimitError):
        return "safety-limit"
    if isinstance(error, ProfileError):
        return "profile"
    return "validation"


def _error_message(error: BaseException) -> str:
    if isinstance(error, OSError) and error.strerror:
        return error.strerror
    return str(error)


def _dumps(value) -> str:
    return json.dumps(value, separators=(",", ":"))


def _shown(path: str) -> str:
    """``path`` as the output writes it.

    Python keeps the bytes of a name that do not decode as lone surrogates,
    which no UTF-8 output can carry; they are shown as ``\\xNN`` instead.
    Every other name is returned unchanged.
    """
    try:
        path.encode("utf-8")
        return path
    except UnicodeEncodeError:
        pass
    encoding = sys.getfilesystemencoding()
    try:
        return path.encode(encoding, "surrogateescape").decode(encoding, "backslashreplace")
    except UnicodeError:  # a surrogate no decoder made: shown as \udNNN
        return path.encode("utf-8", "backslashreplace").decode("utf-8")


# ---------------------------------------------------------------------------
# Writing


class _OutputError(Exception):
    """Writing to ``stream`` failed with ``error``: the run ends, with no verdict."""

    def __init__(self, stream, error: OSError):
        super().__init__(stream, error)
        self.stream, self.error = stream, error


def _closed_stream_error() -> OSError:
    # The interpreter sets sys.stdout or sys.stderr to None when the program
    # was started with that descriptor closed (`orlune ... >&-`).
    return OSError(errno.EBADF, os.strerror(errno.EBADF))


def _emit(stream, text: str) -> None:
    if stream is None:
        raise _OutputError(stream, _closed_stream_error())
    try:
        stream.write(text)
        stream.flush()
    except OSError as error:
        raise _OutputError(stream, error) from error


def _silence(stream) -> None:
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


def _warn(err, text: str) -> None:
    """Writes a message to standard error if it can; nothing else can be done if not."""
    try:
        _emit(err, text)
    except _OutputError:
        _silence(err)


def _output_failed(failure: _OutputError, err) -> int:
    _silence(failure.stream)
    if isinstance(failure.error, BrokenPipeError):
        # The reader went away (`orlune ... | head`): stop quietly.
        return EXIT_BROKEN_PIPE
    if isinstance(failure.stream, _Results):
        where = failure.stream.path
    else:
        where = "standard error" if failure.stream is err else "standard output"
    reason = failure.error.strerror or str(failure.error)
    _warn(err, f"orlune: cannot write {where}: {reason}\n")
    return EXIT_OUTPUT


class _Tally:
    def __init__(self):
        self.files = self.compliant = self.not_compliant = self.errors = 0
        self.rules = collections.Counter()  # rule id -> files in which it failed
        self.earlier = 0  # files whose result came from the --resume file

    def add_row(self, row: _report.Row) -> None:
        """Counts a result read back from a results file."""
        self.files += 1
        if row.status == _report.ERROR:
            self.errors += 1
        elif row.status == _report.COMPLIANT:
            self.compliant += 1
        else:
            self.not_compliant += 1
            self.rules.update({rule for rule, _ in row.failures})

    def add(self, outcome) -> None:
        self.files += 1
        if isinstance(outcome, BaseException):
            self.errors += 1
        elif outcome is True or (outcome is not False and outcome.is_compliant):
            self.compliant += 1
        else:
            self.not_compliant += 1
            if not isinstance(outcome, bool):
                self.rules.update({failure.rule_id for failure in outcome.failures})

    @property
    def status(self) -> int:
        if self.errors:
            return EXIT_ERROR
        if self.not_compliant:
            return EXIT_NOT_COMPLIANT
        return EXIT_COMPLIANT

    def table(self, lazy: bool) -> str:
        rows = [
            ("Files", self.files),
            ("Compliant", self.compliant),
            ("Not compliant", self.not_compliant),
            ("Errors", self.errors),
        ]
        lines = ["Summary"] + [f"  {label:<15}{count:>8}" for label, count in rows]
        if self.earlier:
            lines.append(f"  ({self.earlier} of the files validated by earlier runs)")
        if lazy:
            lines += ["", "Failed rules are not collected with --lazy."]
        elif self.rules:
            top = sorted(self.rules.items(), key=lambda item: (-item[1], item[0]))[:TOP_RULES]
            width = max(len("Failed rule"), *(len(rule) for rule, _ in top))
            lines += ["", f"  {'Failed rule':<{width}}  {'Files':>7}"]
            lines += [f"  {rule:<{width}}  {count:>7}" for rule, count in top]
        else:
            lines += ["", "No rule failed."]
        return "\n".join(lines) + "\n"


class _Writer:
    """Renders one file's outcome in the chosen format."""

    def __init__(self, out, fmt: str, lazy: bool, profile: Optional[str], several: bool):
        self.out, self.format, self.lazy, self.profile, self.several = out, fmt, lazy, profile, several
        self.count = 0
        self.rows: List[_report.Row] = []  # for the formats written at the end
        self.started = time.monotonic()

    def begin(self) -> None:
        if self.format == "json":
            _emit(self.out, "[")

    def end(self) -> None:
        if self.format == "json":
            _emit(self.out, "\n]\n" if self.count else "]\n")
        elif self.format == "junit":
            _emit(self.out, _report.junit(self.rows, time.monotonic() - self.started))
        elif self.format == "html":
            _emit(self.out, _report.html_page(self.rows))

    def write(self, path: str, outcome, record: Optional[str] = None) -> None:
        """Writes ``outcome``; ``record`` is its JSON when already made."""
        path = _shown(path)
        if self.format in ("junit", "html"):
            self.rows.append(self.row(path, outcome))
        elif self.format == "text":
            _emit(self.out, self._text(path, outcome))
        else:
            line = record if record is not None else self._json(path, outcome)
            if self.format == "json":
                line = ("\n" if self.count == 0 else ",\n") + line
            else:
                line += "\n"
            _emit(self.out, line)
        self.count += 1

    def _text(self, path: str, outcome) -> str:
        if isinstance(outcome, BaseException):
            block = f"{path}: {_error_kind(outcome)} error: {_error_message(outcome)}\n"
        elif self.lazy:
            block = f"{path}: {'compliant' if outcome else 'not compliant'}\n"
        elif self.several:
            block = f"==> {path} <==\n{outcome}"
        else:
            block = str(outcome)
        if self.several and not self.lazy and self.count:
            block = "\n" + block
        return block

    def row(self, path: str, outcome) -> _report.Row:
        if isinstance(outcome, BaseException):
            return _report.Row(
                path, _report.ERROR, error_kind=_error_kind(outcome), error_message=_error_message(outcome)
            )
        if self.lazy:
            status = _report.COMPLIANT if outcome else _report.NOT_COMPLIANT
            return _report.Row(path, status, self.profile, detailed=False)
        status = _report.COMPLIANT if outcome.is_compliant else _report.NOT_COMPLIANT
        failures = [(failure.rule_id, failure.message) for failure in outcome.failures]
        return _report.Row(path, status, outcome.profile.value, failures=failures)

    def record(self, path: str, outcome) -> str:
        """The JSON object of ``outcome`` as jsonl writes it."""
        return self._json(_shown(path), outcome)

    def _json(self, path: str, outcome) -> str:
        if isinstance(outcome, BaseException):
            return _dumps({"file": path, "error": {"kind": _error_kind(outcome), "message": _error_message(outcome)}})
        if self.lazy:
            return _dumps({"file": path, "profile": self.profile, "compliant": bool(outcome)})
        text = outcome.to_json()
        if path != outcome.source:
            # The name had bytes that are not UTF-8, which the report's JSON
            # carries as U+FFFD: write the name as the other records show it.
            # The report's JSON is escaped as json.dumps escapes, so nothing
            # else changes.
            record = json.loads(text)
            record["file"] = path
            text = json.dumps(record, ensure_ascii=False, separators=(",", ":"))
        return text


class _Progress:
    """A one-line progress bar redrawn in place on a terminal."""

    INTERVAL = 0.1

    def __init__(self, total: int, stream, clear_for_output: bool):
        self.total, self.stream, self.clear_for_output = total, stream, clear_for_output
        self.done = 0
        self.start = time.monotonic()
        self.drawn_at = float("-inf")
        self.visible = False
        self.broken = False
        self.draw()

    def _put(self, text: str) -> None:
        # The bar is not output anyone asked for: when the terminal goes
        # away, it is dropped and the run goes on.
        if self.broken:
            return
        try:
            self.stream.write(text)
            self.stream.flush()
        except OSError:
            self.broken = True
            _silence(self.stream)

    def _width(self) -> int:
        try:
            columns = os.get_terminal_size(self.stream.fileno()).columns
        except (OSError, ValueError, AttributeError):
            columns = 0
        return columns if columns > 0 else 80

    def draw(self) -> None:
        now = time.monotonic()
        elapsed = now - self.start
        rate = self.done / elapsed if elapsed > 0 and self.done else 0.0
        if rate:
            left = int(round((self.total - self.done) / rate))
            eta = f"{left // 3600}:{left // 60 % 60:02d}:{left % 60:02d}" if left >= 3600 else f"{left // 60}:{left % 60:02d}"
        else:
            eta = "-:--"
        text = f" {self.done}/{self.total} files  {rate:.1f} files/s  {eta} left"
        bar_width = max(10, min(40, self._width() - len(text) - 3))
        filled = bar_width * self.done // self.total
        line = "[" + "#" * filled + "." * (bar_width - filled) + "]" + text
        self._put("\r" + line[: self._width() - 1] + "\x1b[K")
        self.drawn_at = now
        self.visible = True

    def clear(self) -> None:
        if self.visible:
            self._put("\r\x1b[K")
            self.visible = False

    def before_output(self) -> None:
        if self.clear_for_output:
            self.clear()

    def advance(self) -> None:
        self.done += 1
        if not self.visible or self.done == self.total or time.monotonic() - self.drawn_at >= self.INTERVAL:
            self.draw()


class _NoProgress:
    def before_output(self) -> None:
        pass

    def advance(self) -> None:
        pass

    def clear(self) -> None:
        pass


def _isatty(stream) -> bool:
    try:
        return stream.isatty()
    except (AttributeError, ValueError):
        return False


# ---------------------------------------------------------------------------


class _Results:
    """The --resume file: the records of earlier runs, and the appending of
    new ones.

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
                    records[record["file"]] = record
        return records

    def done(self, shown: str, stat) -> Optional[dict]:
        """The record of an earlier run for this file as it is now, if any."""
        record = self.records.get(shown)
        if record is not None and (record.get("size"), record.get("mtime_ns")) == stat:
            return record
        return None

    def append(self, record: str, stat) -> None:
        line = f'{record[:-1]},"size":{_dumps(stat[0])},"mtime_ns":{_dumps(stat[1])}}}\n'.encode("utf-8")
        try:
            view = memoryview(line)
            while view:
                view = view[os.write(self.fd, view) :]
            if time.monotonic() - self.synced >= self.SYNC_INTERVAL:
                os.fsync(self.fd)
                self.synced = time.monotonic()
        except OSError as error:
            raise _OutputError(self, error) from error

    def close(self) -> None:
        try:
            os.fsync(self.fd)
        except OSError:
            pass
        os.close(self.fd)


def _stat(path: str):
    try:
        status = os.stat(path)
    except (OSError, ValueError):
        return (None, None)
    return (status.st_size, status.st_mtime_ns)


def _report_parser() -> argparse.ArgumentParser:
    parser = _Parser(
        prog="orlune report",
        description="Turn a results file (--resume or --format jsonl output) into an HTML page or a JUnit report.",
    )
    parser.add_argument("results", metavar="RESULTS.jsonl", help="JSON Lines results of a run")
    parser.add_argument("-o", "--output", metavar="FILE", help="write the report to FILE (default: standard output)")
    parser.add_argument("--format", choices=("html", "junit"), default="html", help="report format (default: html)")
    parser.add_argument("--title", default="PDF validation report", help="title of the HTML page")
    return parser


def _report_main(argv: Sequence[str]) -> int:
    parser = _report_parser()
    args = parser.parse_args(argv)
    try:
        rows = _report.read_results(args.results)
    except OSError as error:
        parser.error(f"cannot read {args.results}: {error.strerror or error}")
    if args.format == "html":
        text = _report.html_page(rows, title=args.title, source=os.path.basename(args.results))
    else:
        text = _report.junit(rows)
    if args.output is None:
        try:
            _emit(sys.stdout, text)
        except _OutputError as failure:
            return _output_failed(failure, sys.stderr)
        return 0
    # Written beside the target and renamed over it: a reader never sees half a page.
    temporary = f"{args.output}.{os.getpid()}.tmp"
    try:
        with open(temporary, "w", encoding="utf-8") as stream:
            stream.write(text)
        os.replace(temporary, args.output)
    except OSError as error:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        _warn(sys.stderr, f"orlune: cannot write {args.output}: {error.strerror or error}\n")
        return EXIT_OUTPUT
    return 0


def main(argv: Optional[Sequence[str]] = None) -> int:
    argv = list(sys.argv[1:] if argv is None else argv)
    if argv[:1] == ["report"]:
        return _report_main(argv[1:])
    parser = _parser()
    args = parser.parse_args(argv)
    limits = _limits(args, parser)
    try:
        # With --lazy the profile is written as reports spell it ("2b").
        profile_code = parse_profile(args.profile) if args.lazy else args.profile
    except ValueError as error:
        parser.error(str(error))

    entries = _collect(args.paths, args.recursive)
    if not entries:
        parser.error("no PDF files found")
    out, err = sys.stdout, sys.stderr
    summary_stream = out if args.format == "text" else err
    tally = _Tally()
    results_file = None
    stats = {}  # entry index -> (size, mtime_ns) for the results file
    if args.resume is not None:
        try:
            results_file = _Results(args.resume)
        except OSError as error:
            _warn(err, f"orlune: cannot use {args.resume}: {error.strerror or error}\n")
            return EXIT_OUTPUT
        todo = []
        for entry in entries:
            stat = _stat(entry.path) if entry.error is None else (None, None)
            record = results_file.done(_shown(entry.path), stat)
            if record is not None:
                tally.add_row(_report.row_from_record(record))
                tally.earlier += 1
            else:
                stats[len(todo)] = stat
                todo.append(entry)
        entries_to_do = todo
    else:
        entries_to_do = entries
    try:
        results = validate_many(
            (entry.path for entry in entries_to_do if entry.error is None),
            profile=args.profile,
            limits=limits,
            jobs=args.jobs,
            lazy=args.lazy,
            timeout=args.timeout,
            max_memory=args.max_memory,
        )
    except ValueError as error:
        if results_file is not None:
            results_file.close()
        parser.error(str(error))

    # Standard output, and standard error when the summary goes there, must
    # be writable: with either closed nothing is validated.
    for stream in (out, err) if args.summary and args.format != "text" else (out,):
        if stream is None:
            results.close()
            if results_file is not None:
                results_file.close()
            return _output_failed(_OutputError(stream, _closed_stream_error()), err)
    for stream in (out, err):
        if hasattr(stream, "reconfigure"):
            # Paths that are not valid text must not end the run.
            stream.reconfigure(errors="backslashreplace")
    writer = _Writer(out, args.format, args.lazy, profile_code, several=len(entries) > 1)
    if len(entries_to_do) > 1 and not args.quiet and _isatty(err):
        progress = _Progress(len(entries_to_do), err, clear_for_output=_isatty(out))
    else:
        progress = _NoProgress()

    try:
        writer.begin()
        for position, entry in enumerate(entries_to_do):
            outcome = entry.error if entry.error is not None else next(results)[1]
            record = None
            if results_file is not None:
                record = writer.record(entry.path, outcome)
                results_file.append(record, stats[position])
            tally.add(outcome)
            progress.before_output()
            writer.write(entry.path, outcome, record if args.format == "jsonl" or args.format == "json" else None)
            progress.advance()
        writer.end()
        progress.clear()
        if args.summary:
            _emit(summary_stream, ("\n" if summary_stream is out else "") + tally.table(args.lazy))
    except KeyboardInterrupt:
        # Ctrl-C: no more files; what was done is written out whole.  Thrown
        # into the batch so that it stops at once, not after the files in
        # flight.
        progress.clear()
        try:
            results.throw(KeyboardInterrupt)
        except (KeyboardInterrupt, StopIteration):
            pass
        try:
            writer.end()
            _emit(err, f"orlune: interrupted after {tally.files} of {len(entries)} files\n" + tally.table(args.lazy))
        except (_OutputError, KeyboardInterrupt):
            pass
        return EXIT_INTERRUPTED
    except _OutputError as failure:
        progress.clear()
        return _output_failed(failure, err)
    except MemoryBoundTooSmall as error:
        progress.clear()
        _warn(err, f"orlune: error: --max-memory {args.max_memory}: {error}\n")
        return EXIT_USAGE
    except Exception:
        # Not a per-file outcome but a fault of this program or the core:
        # say so loudly; the files before it have been reported.
        progress.clear()
        _warn(err, "orlune: internal error, the batch was stopped:\n" + traceback.format_exc())
        return EXIT_ERROR
    finally:
        results.close()
        if results_file is not None:
            results_file.close()
    return tally.status


if __name__ == "__main__":
    sys.exit(main())
