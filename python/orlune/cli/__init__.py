"""The ``orlune`` command: validate PDF files and directories of PDF files,
turn the results of a run into a report (``orlune report``), or list the
rules of a profile (``orlune rules``).

Everything here goes through the package's public functions; the work itself
is done by :func:`orlune.validate_many`.  One module per job: the command
line (:mod:`.arguments`), finding the files (:mod:`.files`), validating them
and writing the results (:mod:`.validate`, :mod:`.writer`, :mod:`.streams`),
the progress bar (:mod:`.progress`), the counts and the summary
(:mod:`.tally`), the --resume file (:mod:`.resume`), the ``report``
subcommand (:mod:`.report`) and the ``rules`` subcommand (:mod:`.rules`).
"""

from __future__ import annotations

import sys
from typing import Optional, Sequence

from . import arguments, report, rules, validate

__all__ = ["main"]


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = arguments.parser()
    args = parser.parse_args(sys.argv[1:] if argv is None else list(argv))
    if args.command is None:
        return validate.run(args, parser)
    command = {"report": report, "rules": rules}[args.command]
    return command.run(args, parser.subcommands[args.command])
