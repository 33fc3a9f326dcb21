"""The ``orlune`` command: validate PDF files and directories of PDF files.

Everything here goes through the package's public functions; the work itself
is done by :func:`orlune.validate_many`.
"""

from __future__ import annotations

import argparse
import collections
import errno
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
from .batch import validate_many

__all__ = ["main"]

EXIT_COMPLIANT = 0
EXIT_NOT_COMPLIANT = 1
EXIT_ERROR = 2
EXIT_USAGE = 64
EXIT_OUTPUT = 74  # the output could not be written (sysexits' EX_IOERR)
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
  A report object is the report's own JSON (it carries "file"); with --lazy
  the object is {{"file", "profile", "compliant"}} (profile null without
  --profile).  A file that could not be validated gives
  "PATH: KIND error: MESSAGE" in text and
  {{"file": ..., "error": {{"kind": ..., "message": ...}}}} in JSON, where KIND
  is io, parse, safety-limit or profile.  Such a file never stops the batch.

  Results are written in the order of the arguments (directories in sorted
  order) whatever --jobs is, each as soon as it and those before it are done.
  Bytes of a file name that are not valid UTF-8 are written as \\xNN, in text
  and JSON alike; JSON output is always valid UTF-8.

--summary:
  counts of files, compliant, not compliant and errors, and the {TOP_RULES} rules
  that failed in the most files.  With text output the table ends standard
  output; with json and jsonl it goes to standard error so that standard
  output stays a clean stream of per-file objects.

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
  64  usage error: bad option, unknown profile, bad --limit, no files found
  74  the output could not be written (standard output closed or full, or
      standard error for a --summary written there); a message says why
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
        description="Validate PDF files against PDF/A or PDF/UA profiles.",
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
    parser.add_argument("--format", choices=("text", "json", "jsonl"), default="text", help="output format")
    parser.add_argument("--lazy", action="store_true", help="only decide compliant or not, stopping at the first failure")
    parser.add_argument(
        "-j", "--jobs", type=_positive_int, metavar="N", help="validate with N threads (default: the number of CPUs)"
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
    where = "standard error" if failure.stream is err else "standard output"
    reason = failure.error.strerror or str(failure.error)
    _warn(err, f"orlune: cannot write {where}: {reason}\n")
    return EXIT_OUTPUT


class _Tally:
    def __init__(self):
        self.files = self.compliant = self.not_compliant = self.errors = 0
        self.rules = collections.Counter()  # rule id -> files in which it failed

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

    def begin(self) -> None:
        if self.format == "json":
            _emit(self.out, "[")

    def end(self) -> None:
        _emit(self.out, ("\n]\n" if self.count else "]\n") if self.format == "json" else "")

    def write(self, path: str, outcome) -> None:
        path = _shown(path)
        if self.format == "text":
            _emit(self.out, self._text(path, outcome))
        else:
            line = self._json(path, outcome)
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


def main(argv: Optional[Sequence[str]] = None) -> int:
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
    try:
        results = validate_many(
            (entry.path for entry in entries if entry.error is None),
            profile=args.profile,
            limits=limits,
            jobs=args.jobs,
            lazy=args.lazy,
        )
    except ValueError as error:
        parser.error(str(error))

    out, err = sys.stdout, sys.stderr
    # Standard output, and standard error when the summary goes there, must
    # be writable: with either closed nothing is validated.
    for stream in (out, err) if args.summary and args.format != "text" else (out,):
        if stream is None:
            results.close()
            return _output_failed(_OutputError(stream, _closed_stream_error()), err)
    for stream in (out, err):
        if hasattr(stream, "reconfigure"):
            # Paths that are not valid text must not end the run.
            stream.reconfigure(errors="backslashreplace")
    writer = _Writer(out, args.format, args.lazy, profile_code, several=len(entries) > 1)
    tally = _Tally()
    if len(entries) > 1 and not args.quiet and _isatty(err):
        progress = _Progress(len(entries), err, clear_for_output=_isatty(out))
    else:
        progress = _NoProgress()

    try:
        writer.begin()
        for entry in entries:
            outcome = entry.error if entry.error is not None else next(results)[1]
            tally.add(outcome)
            progress.before_output()
            writer.write(entry.path, outcome)
            progress.advance()
        writer.end()
        progress.clear()
        if args.summary:
            if args.format == "text":
                _emit(out, "\n" + tally.table(args.lazy))
            else:
                _emit(err, tally.table(args.lazy))
    except KeyboardInterrupt:
        progress.clear()
        return 130
    except _OutputError as failure:
        progress.clear()
        return _output_failed(failure, err)
    except Exception:
        # Not a per-file outcome but a fault of this program or the core:
        # say so loudly; the files before it have been reported.
        progress.clear()
        _warn(err, "orlune: internal error, the batch was stopped:\n" + traceback.format_exc())
        return EXIT_ERROR
    finally:
        results.close()
    return tally.status


if __name__ == "__main__":
    sys.exit(main())
