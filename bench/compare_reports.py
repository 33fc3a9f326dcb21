#!/usr/bin/env python3
"""Validates every PDF under some folders with two builds of the orlune
package and prints where their results differ.

    python3 bench/compare_reports.py --before PYTHONPATH_A --after PYTHONPATH_B FOLDER...

Each build runs in its own child processes, with PYTHONPATH set to the given
path (a folder holding the orlune package, e.g. /tmp/orlune_before or
build/pypkg); the child checks that orlune is imported from there.  Every
*.pdf under the folders is validated by path under every profile (1b 1a 2b
2a 2u 3b 3a 3u ua1) and the declared one:

* exhaustively (validate_pdf): the report's JSON and text, or the error's
  class and message;
* lazily (is_pdf_compliant): the verdict, or the error's class and message.

A difference is printed with the file, profile and mode, then a summary line
(files, runs, differences).  A child that crashes or exceeds --timeout on a
file counts as a difference for that file and is restarted after it.  Within
each build the two modes must also agree: where both finish, the lazy verdict
equals the report's "compliant"; where the report finishes, so does the lazy
run (a disagreement is printed and counted on its own).  Then the outcomes
of the after build are counted (compliant and failed reports, errors by
class).  The exit status is 1 when anything differs or disagrees, 0
otherwise.

To compare on the test documents, write them as files first:

    python3 fuzz/make_corpus.py --pdf --mutants build/fixture-pdfs
    (with PYTHONPATH set to a build: the harvest imports the test modules)
"""

from __future__ import annotations

import argparse
import difflib
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

PROFILES: List[Optional[str]] = ["1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1", None]
MODES = ("exhaustive", "lazy")

# ---------------------------------------------------------------------------
# The child: validates the files it is given from index --start on and writes
# one JSON line per file ("start" before, the results after).


def _error(exc: BaseException) -> Dict[str, str]:
    return {"error": type(exc).__name__, "message": str(exc)}


def child(list_path: str, start: int, expected_root: str) -> int:
    import orlune

    # Not resolved: a package folder may be made of symlinks into a source tree.
    where = os.path.abspath(orlune.__file__)
    if not where.startswith(os.path.abspath(expected_root) + os.sep):
        print(json.dumps({"wrong_package": where}), flush=True)
        return 3
    files = json.loads(Path(list_path).read_text())
    for index in range(start, len(files)):
        print(json.dumps({"start": index}), flush=True)
        results = []
        for profile in PROFILES:
            try:
                report = orlune.validate_pdf(files[index], profile=profile)
                exhaustive: Dict[str, Any] = {"json": report.to_json(), "text": str(report)}
            except orlune.ValidationError as exc:
                exhaustive = _error(exc)
            except Exception as exc:  # outside the module's hierarchy: a result of its own
                exhaustive = {"unexpected": type(exc).__name__, "message": str(exc)}
            try:
                lazy: Dict[str, Any] = {"verdict": bool(orlune.is_pdf_compliant(files[index], profile=profile))}
            except orlune.ValidationError as exc:
                lazy = _error(exc)
            except Exception as exc:
                lazy = {"unexpected": type(exc).__name__, "message": str(exc)}
            results.append([exhaustive, lazy])
        print(json.dumps({"done": index, "results": results}), flush=True)
    return 0


# ---------------------------------------------------------------------------
# The parent


class Build:
    """The results of one build: per file index, per profile, per mode."""

    def __init__(self, name: str, pythonpath: str, list_path: str, count: int, timeout: float):
        self.name = name
        self.pythonpath = pythonpath
        self.list_path = list_path
        self.count = count
        self.timeout = timeout
        self.results: Dict[int, Any] = {}
        self.failures: Dict[int, str] = {}  # file index -> crash or timeout
        self.fatal: Optional[str] = None

    def run(self) -> None:
        start = 0
        while start < self.count and self.fatal is None:
            start = self._run_from(start)

    def _run_from(self, start: int) -> int:
        env = dict(os.environ, PYTHONPATH=self.pythonpath, PYTHONFAULTHANDLER="1")
        proc = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--child", self.list_path, str(start), self.pythonpath],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env,
            cwd=tempfile.gettempdir(),
            text=True,
        )
        current: Optional[int] = None
        deadline = [time.monotonic() + self.timeout]
        timed_out = [False]

        def watchdog() -> None:
            while proc.poll() is None:
                if time.monotonic() > deadline[0]:
                    timed_out[0] = True
                    proc.kill()
                    return
                time.sleep(0.2)

        guard = threading.Thread(target=watchdog, daemon=True)
        guard.start()
        stderr_lines: List[str] = []
        drain = threading.Thread(target=lambda: stderr_lines.extend(proc.stderr), daemon=True)
        drain.start()
        assert proc.stdout is not None
        for line in proc.stdout:
            record = json.loads(line)
            if "wrong_package" in record:
                self.fatal = "%s: orlune came from %s, not from %s" % (
                    self.name, record["wrong_package"], self.pythonpath)
            elif "start" in record:
                current = record["start"]
                deadline[0] = time.monotonic() + self.timeout
            else:
                self.results[record["done"]] = record["results"]
                current = None
        proc.wait()
        guard.join()
        drain.join()
        if self.fatal is not None:
            return self.count
        if current is None:
            if proc.returncode != 0:
                self.fatal = "%s: the child failed before validating:\n%s" % (self.name, "".join(stderr_lines)[-2000:])
                return self.count
            return self.count
        why = "did not finish in %.0f s" % self.timeout if timed_out[0] else "crashed (status %d)" % proc.returncode
        tail = "".join(stderr_lines)[-1500:]
        self.failures[current] = why + ("\n" + tail if tail and not timed_out[0] else "")
        return current + 1


def describe(result: Dict[str, Any]) -> str:
    if "verdict" in result:
        return "verdict %s" % result["verdict"]
    if "json" in result:
        return "report"
    if "error" in result:
        return "%s: %s" % (result["error"], result["message"])
    return "unexpected %s: %s" % (result["unexpected"], result["message"])


def difference(before: Dict[str, Any], after: Dict[str, Any]) -> Optional[str]:
    if before == after:
        return None
    if "json" in before and "json" in after:
        lines = []
        for part in ("json", "text"):
            if before[part] == after[part]:
                continue
            a = json.dumps(json.loads(before[part]), indent=1).splitlines() if part == "json" else before[part].splitlines()
            b = json.dumps(json.loads(after[part]), indent=1).splitlines() if part == "json" else after[part].splitlines()
            if a == b:
                lines.append("  %s differs in form only" % part)
                continue
            diff = list(difflib.unified_diff(a, b, "before", "after", n=1, lineterm=""))
            lines.append("  %s:" % part)
            lines.extend("    " + d for d in diff[:40])
            if len(diff) > 40:
                lines.append("    ... %d more diff lines" % (len(diff) - 40))
        return "\n".join(lines)
    return "  before: %s\n  after:  %s" % (describe(before)[:400], describe(after)[:400])


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--before", required=True, help="PYTHONPATH of the first build")
    parser.add_argument("--after", required=True, help="PYTHONPATH of the second build")
    parser.add_argument("--timeout", type=float, default=600.0, help="seconds one file may take in one build")
    parser.add_argument("folders", nargs="+", type=Path)
    args = parser.parse_args()

    files: List[str] = []
    for folder in args.folders:
        if not folder.is_dir():
            parser.error("not a folder: %s" % folder)
        files.extend(str(p.resolve()) for p in sorted(folder.rglob("*.pdf")) if p.is_file())
    if not files:
        parser.error("no *.pdf under %s" % ", ".join(map(str, args.folders)))

    started = time.monotonic()
    with tempfile.TemporaryDirectory() as tmp:
        list_path = os.path.join(tmp, "files.json")
        Path(list_path).write_text(json.dumps(files))
        builds = [Build("before", os.path.abspath(args.before), list_path, len(files), args.timeout),
                  Build("after", os.path.abspath(args.after), list_path, len(files), args.timeout)]
        threads = [threading.Thread(target=b.run) for b in builds]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    for build in builds:
        if build.fatal:
            print(build.fatal, file=sys.stderr)
            return 2

    before, after = builds
    differences = 0
    disagreements = 0
    runs = 0
    outcomes: Dict[str, int] = {}
    for index, path in enumerate(files):
        failed = [(b.name, b.failures[index]) for b in builds if index in b.failures]
        if failed:
            for name, why in failed:
                differences += 1
                print("DIFF %s: the %s build %s" % (path, name, why))
            continue
        for p, profile in enumerate(PROFILES):
            for m, mode in enumerate(MODES):
                runs += 1
                why = difference(before.results[index][p][m], after.results[index][p][m])
                if why:
                    differences += 1
                    print("DIFF %s [%s, %s]\n%s" % (path, profile or "declared", mode, why))
            for build in builds:
                why = disagreement(*build.results[index][p])
                if why:
                    disagreements += 1
                    print("DISAGREE %s [%s] in the %s build: %s" % (path, profile or "declared", build.name, why))
            kind = outcome_kind(after.results[index][p][0])
            outcomes[kind] = outcomes.get(kind, 0) + 1
    print("compare_reports: after build's reports: %s"
          % ", ".join("%s %d" % (k, n) for k, n in sorted(outcomes.items(), key=lambda kv: -kv[1])))
    print("compare_reports: %d files, %d runs per build, %d differences, %d lazy/exhaustive disagreements (%.0f s)"
          % (len(files), runs, differences, disagreements, time.monotonic() - started))
    return 1 if differences or disagreements else 0


def disagreement(exhaustive: Dict[str, Any], lazy: Dict[str, Any]) -> Optional[str]:
    """Why the two modes' outcomes for one run cannot both be right, or
    None. Lazy validation does a prefix of the exhaustive run's work, so
    after a report it cannot fail, and two verdicts are equal; beside an
    exhaustive error anything may stand (lazy may stop before it)."""
    if "json" not in exhaustive:
        return None
    compliant = json.loads(exhaustive["json"])["compliant"]
    if "verdict" not in lazy:
        return "the report finished (compliant %s), lazy gave %s" % (compliant, describe(lazy))
    if lazy["verdict"] != compliant:
        return "report compliant %s, lazy verdict %s" % (compliant, lazy["verdict"])
    return None


def outcome_kind(exhaustive: Dict[str, Any]) -> str:
    if "json" in exhaustive:
        return "compliant" if json.loads(exhaustive["json"])["compliant"] else "failed"
    return exhaustive.get("error") or "unexpected " + exhaustive["unexpected"]


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        sys.exit(child(sys.argv[2], int(sys.argv[3]), sys.argv[4]))
    sys.exit(main())
