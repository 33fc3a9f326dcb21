"""A validation run: the files validated in a batch, each outcome written
as it comes in, then the summary and the exit status."""

from __future__ import annotations

import os
import sys
import traceback
from typing import List

from .._isolation import MemoryBoundTooSmall
from .._orlune import ProfileError, ValidationError, declared_profiles, parse_profile
from .. import _report
from ..batch import validate_many
from . import arguments, files, resume
from .exits import EXIT_ERROR, EXIT_INTERRUPTED, EXIT_OUTPUT, EXIT_USAGE
from .progress import NoProgress, Progress, isatty
from .streams import OutputError, closed_stream_error, emit, output_failed, warn
from .tally import Tally
from .writer import Writer, shown


def profile_list(text) -> List[str]:
    """The short codes of a comma-separated --profile, each once, in the
    order given; [] without --profile."""
    if text is None:
        return []
    codes: List[str] = []
    for item in text.split(","):
        code = parse_profile(item)
        if code not in codes:
            codes.append(code)
    return codes


def each_declared(path, error: ProfileError, args, limits):
    """The outcomes of a file whose validation without a profile gave
    ``error``: when the file declares several profiles, (code, outcome) for
    each of them in the order declared, validated as the batch validates;
    otherwise ``error`` alone."""
    try:
        codes = declared_profiles(path, limits=limits)
    except (ValidationError, OSError):
        codes = []
    if len(codes) < 2:
        return [(None, error)]
    outcomes = []
    for code in codes:
        run = validate_many(
            [path],
            profile=code,
            limits=limits,
            jobs=1,
            lazy=args.lazy,
            timeout=args.timeout,
            max_memory=args.max_memory,
        )
        try:
            outcomes.append((code, next(run)[1]))
        finally:
            run.close()
    return outcomes


def run(args, parser) -> int:
    limits = arguments.limits(args, parser)
    try:
        codes = profile_list(args.profile)
    except ValueError as error:
        parser.error(str(error))
    # With --profile P,Q... each file is validated against each profile, in
    # a batch of its own, the batches sharing the jobs.
    several_profiles = len(codes) > 1
    # With --lazy the profile is written as reports spell it ("2b").
    profile_code = None if several_profiles else codes[0] if args.lazy and codes else args.profile

    entries = files.collect(args.paths, args.recursive)
    if not entries:
        parser.error("no PDF files found")
    out, err = sys.stdout, sys.stderr
    summary_stream = out if args.format == "text" else err
    tally = Tally()
    results_file = None
    stats = {}  # entry index -> (size, mtime_ns) for the results file
    if args.resume is not None:
        try:
            results_file = resume.Results(args.resume)
        except OSError as error:
            warn(err, f"orlune: cannot use {args.resume}: {error.strerror or error}\n")
            return EXIT_OUTPUT
        todo = []
        for entry in entries:
            stat = resume.stat(entry.path) if entry.error is None else (None, None)
            records = results_file.done(shown(entry.path), stat)
            if records:
                for record in records:
                    tally.add_row(_report.row_from_record(record))
                    tally.earlier += 1
            else:
                stats[len(todo)] = stat
                todo.append(entry)
        entries_to_do = todo
    else:
        entries_to_do = entries
    batches: list = []
    try:
        if several_profiles:
            jobs = max(1, (args.jobs or os.cpu_count() or 1) // len(codes))
            for code in codes:
                batches.append(
                    validate_many(
                        (entry.path for entry in entries_to_do if entry.error is None),
                        profile=code,
                        limits=limits,
                        jobs=jobs,
                        lazy=args.lazy,
                        timeout=args.timeout,
                        max_memory=args.max_memory,
                    )
                )
        else:
            batches.append(
                validate_many(
                    (entry.path for entry in entries_to_do if entry.error is None),
                    profile=args.profile,
                    limits=limits,
                    jobs=args.jobs,
                    lazy=args.lazy,
                    timeout=args.timeout,
                    max_memory=args.max_memory,
                )
            )
    except ValueError as error:
        close(batches)
        if results_file is not None:
            results_file.close()
        parser.error(str(error))

    # Standard output, and standard error when the summary goes there, must
    # be writable: with either closed nothing is validated.
    for stream in (out, err) if args.summary and args.format != "text" else (out,):
        if stream is None:
            close(batches)
            if results_file is not None:
                results_file.close()
            return output_failed(OutputError(stream, closed_stream_error()), err)
    for stream in (out, err):
        if hasattr(stream, "reconfigure"):
            # Paths that are not valid text must not end the run.
            stream.reconfigure(errors="backslashreplace")
    writer = Writer(out, args.format, args.lazy, profile_code, several=len(entries) > 1 or several_profiles)
    if len(entries_to_do) > 1 and not args.quiet and isatty(err):
        progress = Progress(len(entries_to_do), err, clear_for_output=isatty(out))
    else:
        progress = NoProgress()

    try:
        writer.begin()
        for position, entry in enumerate(entries_to_do):
            if several_profiles:
                outcomes = [
                    (code, entry.error if entry.error is not None else next(batch)[1])
                    for code, batch in zip(codes, batches)
                ]
            else:
                outcome = entry.error if entry.error is not None else next(batches[0])[1]
                if not codes and isinstance(outcome, ProfileError):
                    outcomes = each_declared(entry.path, outcome, args, limits)
                else:
                    outcomes = [(None, outcome)]
            records = [None] * len(outcomes)
            if results_file is not None:
                # The records of one file go in one write: a run killed
                # between a file's profiles must not leave it looking done.
                records = [writer.record(entry.path, outcome, code) for code, outcome in outcomes]
                results_file.append(records, stats[position])
            for (code, outcome), record in zip(outcomes, records):
                tally.add(outcome)
                progress.before_output()
                writer.write(
                    entry.path, outcome, record if args.format == "jsonl" or args.format == "json" else None, code
                )
            progress.advance()
        writer.end()
        progress.clear()
        if args.summary:
            emit(summary_stream, ("\n" if summary_stream is out else "") + tally.table(args.lazy))
    except KeyboardInterrupt:
        # Ctrl-C: no more files; what was done is written out whole.  Thrown
        # into the batch so that it stops at once, not after the files in
        # flight.
        progress.clear()
        for batch in batches:
            try:
                batch.throw(KeyboardInterrupt)
            except (KeyboardInterrupt, StopIteration):
                pass
        try:
            writer.end()
            emit(err, f"orlune: interrupted after {tally.files} of {len(entries)} files\n" + tally.table(args.lazy))
        except (OutputError, KeyboardInterrupt):
            pass
        return EXIT_INTERRUPTED
    except OutputError as failure:
        progress.clear()
        return output_failed(failure, err)
    except MemoryBoundTooSmall as error:
        progress.clear()
        warn(err, f"orlune: error: --max-memory {args.max_memory}: {error}\n")
        return EXIT_USAGE
    except Exception:
        # Not a per-file outcome but a fault of this program or the core:
        # say so loudly; the files before it have been reported.
        progress.clear()
        warn(err, "orlune: internal error, the batch was stopped:\n" + traceback.format_exc())
        return EXIT_ERROR
    finally:
        close(batches)
        if results_file is not None:
            results_file.close()
    return tally.status


def close(batches) -> None:
    for batch in batches:
        batch.close()
