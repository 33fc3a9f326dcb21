"""The counts of a run: its exit status and the --summary table."""

from __future__ import annotations

import collections

from .. import _report
from .exits import EXIT_COMPLIANT, EXIT_ERROR, EXIT_NOT_COMPLIANT

TOP_RULES = 10


class Tally:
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
