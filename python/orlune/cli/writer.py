"""The outcome of each file in the chosen output format: text, json,
jsonl, junit or html."""

from __future__ import annotations

import json
import sys
import time
from typing import List, Optional

from .._isolation import WorkerError
from .._orlune import ParseError, ProfileError, SafetyLimitError, _profiles
from .. import _report
from .streams import emit


def error_kind(error: BaseException) -> str:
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


def error_message(error: BaseException) -> str:
    if isinstance(error, OSError) and error.strerror:
        return error.strerror
    return str(error)


_DISPLAY_NAMES = {entry[1]: entry[2] for entry in _profiles()}  # short code -> "PDF/A-2b"


def dumps(value) -> str:
    return json.dumps(value, separators=(",", ":"))


def shown(path: str) -> str:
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


class Writer:
    """Renders one file's outcome in the chosen format."""

    def __init__(self, out, fmt: str, lazy: bool, profile: Optional[str], several: bool):
        self.out, self.format, self.lazy, self.profile, self.several = out, fmt, lazy, profile, several
        self.count = 0
        self.rows: List[_report.Row] = []  # for the formats written at the end
        self.started = time.monotonic()

    def begin(self) -> None:
        if self.format == "json":
            emit(self.out, "[")

    def end(self) -> None:
        if self.format == "json":
            emit(self.out, "\n]\n" if self.count else "]\n")
        elif self.format == "junit":
            emit(self.out, _report.junit(self.rows, time.monotonic() - self.started))
        elif self.format == "html":
            emit(self.out, _report.html_page(self.rows))

    def write(self, path: str, outcome, record: Optional[str] = None, profile: Optional[str] = None) -> None:
        """Writes ``outcome``; ``record`` is its JSON when already made.
        ``profile`` (a short code) is given when the file has an outcome for
        each of several profiles: the outcome then names its profile."""
        path = shown(path)
        if self.format in ("junit", "html"):
            self.rows.append(self.row(path, outcome, profile))
        elif self.format == "text":
            emit(self.out, self._text(path, outcome, profile))
        else:
            line = record if record is not None else self._json(path, outcome, profile)
            if self.format == "json":
                line = ("\n" if self.count == 0 else ",\n") + line
            else:
                line += "\n"
            emit(self.out, line)
        self.count += 1

    def _text(self, path: str, outcome, profile: Optional[str] = None) -> str:
        headed = self.several or profile is not None
        if profile is not None:
            path = f"{path} ({_DISPLAY_NAMES.get(profile, profile)})"
        if isinstance(outcome, BaseException):
            block = f"{path}: {error_kind(outcome)} error: {error_message(outcome)}\n"
        elif self.lazy:
            block = f"{path}: {'compliant' if outcome else 'not compliant'}\n"
        elif headed:
            block = f"==> {path} <==\n{outcome}"
        else:
            block = str(outcome)
        if headed and not self.lazy and self.count:
            block = "\n" + block
        return block

    def row(self, path: str, outcome, profile: Optional[str] = None) -> _report.Row:
        if isinstance(outcome, BaseException):
            return _report.Row(
                path, _report.ERROR, profile, error_kind=error_kind(outcome), error_message=error_message(outcome)
            )
        if self.lazy:
            status = _report.COMPLIANT if outcome else _report.NOT_COMPLIANT
            return _report.Row(path, status, profile if profile is not None else self.profile, detailed=False)
        status = _report.COMPLIANT if outcome.is_compliant else _report.NOT_COMPLIANT
        failures = [(failure.rule_id, failure.message) for failure in outcome.failures]
        return _report.Row(path, status, outcome.profile.value, failures=failures)

    def record(self, path: str, outcome, profile: Optional[str] = None) -> str:
        """The JSON object of ``outcome`` as jsonl writes it."""
        return self._json(shown(path), outcome, profile)

    def _json(self, path: str, outcome, profile: Optional[str] = None) -> str:
        # A report carries its profile; with several outcomes for a file the
        # others carry theirs too.
        if isinstance(outcome, BaseException):
            error = {"kind": error_kind(outcome), "message": error_message(outcome)}
            if profile is not None:
                return dumps({"file": path, "profile": profile, "error": error})
            return dumps({"file": path, "error": error})
        if self.lazy:
            return dumps({"file": path, "profile": profile if profile is not None else self.profile, "compliant": bool(outcome)})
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
