"""The HTML report in a real browser: headless Chromium loads a page made by
`orlune report` from a generated results file, renders it (scripts included)
and takes a screenshot; the test reads the figures from the rendered DOM."""

from __future__ import annotations

import json
import os
import re
import shutil
import struct
import subprocess
import sys

import pytest

BROWSER = next((shutil.which(name) for name in ("chromium", "chromium-browser") if shutil.which(name)), None)
pytestmark = pytest.mark.skipif(
    BROWSER is None, reason="no chromium binary on PATH (scripts/test.sh installs the Debian package)"
)


def browser(*args, profile_dir):
    command = [
        BROWSER,
        "--headless",
        "--disable-gpu",
        "--no-first-run",
        "--no-default-browser-check",
        f"--user-data-dir={profile_dir}",
        *args,
    ]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def results_file(path):
    """11 files: 6 compliant under 2b, 3 not compliant (2 under 2b, 1 under ua1),
    2 errors of kinds parse and timeout."""
    records = [{"file": f"scans/ok{i}.pdf", "profile": "2b", "compliant": True, "failures": []} for i in range(6)]
    failing = [("scans/x1.pdf", "2b", ["PDFA2B-A-001", "PDFA2B-B-002"]), ("scans/x2.pdf", "2b", ["PDFA2B-A-001"]),
               ("tagged/u1.pdf", "ua1", ["PDFUA1-C-003"])]
    for file, profile, rules in failing:
        failures = [{"rule": rule, "message": "m", "object_id": None, "category": "conformance"} for rule in rules]
        records.append({"file": file, "profile": profile, "compliant": False, "failures": failures})
    records.append({"file": "scans/broken.pdf", "error": {"kind": "parse", "message": "no cross-reference data"}})
    records.append({"file": "scans/slow.pdf", "error": {"kind": "timeout", "message": "validation took longer than 5 s"}})
    path.write_text("".join(json.dumps(r) + "\n" for r in records))


def text_of(dom, ident):
    match = re.search(rf'id="{ident}"[^>]*>([^<]*)<', dom)
    assert match, f"#{ident} missing from the rendered page"
    return match.group(1)


def test_report_page_in_a_headless_browser(tmp_path):
    results = tmp_path / "results.jsonl"
    results_file(results)
    page = tmp_path / "report.html"
    made = subprocess.run(
        [sys.executable, "-m", "orlune", "report", results, "-o", page], capture_output=True, text=True, timeout=60
    )
    assert made.returncode == 0, made.stderr
    url = page.as_uri()

    shot = tmp_path / "report.png"
    taken = browser("--window-size=1200,1600", f"--screenshot={shot}", url, profile_dir=tmp_path / "p1")
    assert shot.exists(), taken.stderr
    png = shot.read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", png[16:24])
    assert (width, height) == (1200, 1600) and len(png) > 10_000  # not a blank image

    dom = browser("--dump-dom", url, profile_dir=tmp_path / "p2").stdout
    assert [text_of(dom, f"total-{name}") for name in ("files", "compliant", "not-compliant", "errors")] == [
        "11", "6", "3", "2",
    ]
    # The file table is built by the page's script.
    assert text_of(dom, "shown-count") == "11"
    rows = re.findall(r"<tr><td>([^<]*)</td><td class=\"([a-z-]+)\">", dom.split('id="file-rows"')[1])
    assert len(rows) == 11 and rows[0] == ("scans/broken.pdf", "error")  # sorted by file name
    assert re.search(r'<tr data-profile="2b"><td>PDF/A-2b</td><td class="n">8</td><td class="n">6</td>'
                     r'<td class="n">2</td><td class="n">0</td><td class="n">75.0%</td>', dom)
    first_rule = re.search(r'<tr data-rule="([^"]+)"><td><code>[^<]*</code></td><td class="n">(\d+)</td>', dom)
    assert first_rule.groups() == ("PDFA2B-A-001", "2")

    # Filtering and sorting, set from the address: errors only, by file name descending.
    dom = browser("--dump-dom", url + "#status=error&sort=0&order=desc", profile_dir=tmp_path / "p3").stdout
    assert text_of(dom, "shown-count") == "2"
    rows = re.findall(r"<tr><td>([^<]*)</td>", dom.split('id="file-rows"')[1])
    assert rows == ["scans/slow.pdf", "scans/broken.pdf"]
    dom = browser("--dump-dom", url + "#q=PDFUA1-C", profile_dir=tmp_path / "p4").stdout
    assert re.findall(r"<tr><td>([^<]*)</td>", dom.split('id="file-rows"')[1]) == ["tagged/u1.pdf"]
