"""The command line: the options of a validation run, the ``report`` and
``rules`` subcommands, and the conversion of option values."""

from __future__ import annotations

import argparse
import inspect
import sys
import textwrap
from typing import Dict, Optional

from .._orlune import SafetyLimits
from .exits import EXIT_USAGE
from .tally import TOP_RULES

LIMIT_NAMES = tuple(inspect.signature(SafetyLimits).parameters)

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

  A file validated against several profiles (--profile P,Q, or a file
  that declares both a PDF/A and a PDF/UA profile, without --profile) has
  an outcome for each, in that order: in text each is headed
  "==> PATH (PROFILE) <==" (with --lazy "PATH (PROFILE): compliant", an
  error "PATH (PROFILE): KIND error: MESSAGE"), and in JSON each object
  carries "profile", errors included.  Each outcome counts in --summary and
  in the exit status.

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
  files and the clause and requirement of each, errors by kind, and a table
  of files to sort and filter.
  --format junit writes the JUnit XML report instead.  (A file or folder
  named "report" is given as ./report.)

rules (`orlune rules --profile 2b [--format json]`):
  lists the rules a profile checks, in the order they run: id, clause of the
  standard and what the rule requires; every profile without --profile.
  (A file or folder named "rules" is given as ./rules.)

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


class Parser(argparse.ArgumentParser):
    """A parser whose usage errors exit with the status of a usage error."""

    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(EXIT_USAGE, f"{self.prog}: error: {message}\n")


class Program(Parser):
    """The command's parser: a validation run by default, or the subcommand
    the first argument names.  The name counts as a subcommand in the first
    place only, so a file or folder of that name is given as ./NAME there and
    as itself anywhere else."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.subcommands: Dict[str, Parser] = {}

    def add_subcommand(self, name: str, **kwargs) -> Parser:
        subcommand = Parser(prog=f"{self.prog} {name}", **kwargs)
        self.subcommands[name] = subcommand
        return subcommand

    def parse_known_args(self, args=None, namespace=None):
        args = list(sys.argv[1:] if args is None else args)
        subcommand = self.subcommands.get(args[0]) if args else None
        if subcommand is None:
            return super().parse_known_args(args, namespace)
        # The subcommand reports its own usage errors, unknown options
        # included.
        return subcommand.parse_args(args[1:], namespace), []


def positive_int(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not an integer: {text!r}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text!r}")
    return value


def positive_seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not 0 < value < float("inf"):
        raise argparse.ArgumentTypeError(f"must be a positive number of seconds: {text!r}")
    return value


def limit(text: str):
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


def limits(args, parser: argparse.ArgumentParser) -> Optional[SafetyLimits]:
    """The SafetyLimits of --unlimited and --limit, None for the defaults."""
    if not args.unlimited and not args.limit:
        return None
    result = SafetyLimits.unlimited() if args.unlimited else SafetyLimits()
    for name, value in args.limit:
        try:
            setattr(result, name, value)
        except (OverflowError, ValueError, TypeError):
            parser.error(f"--limit {name}: value out of range: {value}")
    return result


def parser() -> Program:
    program = Program(
        prog="orlune",
        description="Validate PDF files against PDF/A or PDF/UA profiles.  "
        "`orlune report RESULTS.jsonl -o report.html` makes a report of a run's results; "
        "`orlune rules --profile P` lists a profile's rules.",
        epilog=EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    program.set_defaults(command=None)
    program.add_argument(
        "paths", nargs="+", metavar="FILE_OR_DIR", help="PDF files, or directories to search for *.pdf files"
    )
    program.add_argument(
        "--profile",
        metavar="P",
        help="profile to validate against: 1b 1a 2b 2a 2u 3b 3a 3u ua1 (also PDF/A-2b, PDF/UA-1, ...), "
        "or a comma-separated list of them (2b,ua1) to validate each file against each; "
        "default: the one each document declares, each of them for a document that declares two",
    )
    program.add_argument(
        "--format", choices=("text", "json", "jsonl", "junit", "html"), default="text", help="output format"
    )
    program.add_argument(
        "--lazy", action="store_true", help="only decide compliant or not, stopping at the first failure"
    )
    program.add_argument(
        "-j",
        "--jobs",
        type=positive_int,
        metavar="N",
        help="validate with N threads, or N worker processes with --timeout/--max-memory "
        "(default: the number of CPUs)",
    )
    program.add_argument(
        "--limit",
        type=limit,
        action="append",
        default=[],
        metavar="NAME=VALUE",
        help="set one safety limit (repeatable; see below)",
    )
    program.add_argument(
        "--unlimited", action="store_true", help="start from no safety limits at all; only for trusted files"
    )
    program.add_argument(
        "--timeout",
        type=positive_seconds,
        metavar="SECONDS",
        help="validate in worker processes and give up on a file after SECONDS (error kind timeout)",
    )
    program.add_argument(
        "--max-memory",
        type=positive_int,
        metavar="MB",
        help="validate in worker processes of at most MB megabytes each (error kind memory)",
    )
    program.add_argument(
        "--resume",
        metavar="RESULTS.jsonl",
        help="append each result to RESULTS.jsonl and skip the files already recorded there",
    )
    program.add_argument("-r", "--recursive", action="store_true", help="search directories recursively")
    program.add_argument("--summary", action="store_true", help="end with a summary table")
    program.add_argument("-q", "--quiet", action="store_true", help="no progress bar")

    reporting = program.add_subcommand(
        "report",
        description="Turn a results file (--resume or --format jsonl output) into an HTML page or a JUnit report.",
    )
    reporting.set_defaults(command="report")
    reporting.add_argument("results", metavar="RESULTS.jsonl", help="JSON Lines results of a run")
    reporting.add_argument(
        "-o", "--output", metavar="FILE", help="write the report to FILE (default: standard output)"
    )
    reporting.add_argument(
        "--format", choices=("html", "junit"), default="html", help="report format (default: html)"
    )
    reporting.add_argument("--title", default="PDF validation report", help="title of the HTML page")

    catalogue = program.add_subcommand(
        "rules",
        description="List the rules a profile checks, in the order they run: id, clause of the standard "
        "and what the rule requires.  Without --profile, every profile.",
    )
    catalogue.set_defaults(command="rules")
    catalogue.add_argument(
        "--profile", metavar="P", help="the profile whose rules to list: 1b 1a 2b 2a 2u 3b 3a 3u ua1 (default: every profile)"
    )
    catalogue.add_argument(
        "--format", choices=("text", "json"), default="text", help="output format (default: text)"
    )
    return program
