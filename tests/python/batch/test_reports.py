"""Batch reports: --format junit, --format html and `orlune report`."""

from __future__ import annotations

import html
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

import orlune
from orlune import _report
from orlune._report import Row

from pdfgen import compliant_pdf, minimal_pdf


GOOD = compliant_pdf()
BAD = minimal_pdf()
BROKEN = b"%PDF-1.4\nno body\n"
NO_METADATA = "PDFA1B-METADATA-STRUCTURE-001"


def run(*args):
    return subprocess.run([sys.executable, "-m", "orlune", *map(str, args)], capture_output=True, text=True, timeout=120)


@pytest.fixture
def files(tmp_path):
    folder = tmp_path / "d"
    folder.mkdir()
    paths = {}
    for name, data in (("good", GOOD), ("bad", BAD), ("broken", BROKEN)):
        paths[name] = folder / f"{name}.pdf"
        paths[name].write_bytes(data)
    return paths


# Rows whose messages hold what XML 1.0 cannot carry and what HTML must escape.
HOSTILE = [
    Row("a/ok.pdf", _report.COMPLIANT, "2b"),
    Row("a/<b>&.pdf", _report.NOT_COMPLIANT, "2b", failures=[("R-1", 'operator "\x01\x7f" <x>'), ("R-1", "again"), ("R-2", "\ud800")]),
    Row("b/<script>.pdf", _report.ERROR, error_kind="parse", error_message="bad\x00byte </script>"),
]


def test_junit_is_valid_xml_with_a_case_per_file(files):
    result = run(files["good"], files["bad"], files["broken"], "--profile", "1b", "--format", "junit")
    assert result.returncode == 2
    suites = ET.fromstring(result.stdout)
    assert suites.tag == "testsuites"
    (suite,) = suites
    for element in (suites, suite):
        assert (element.get("tests"), element.get("failures"), element.get("errors")) == ("3", "1", "1")
    cases = suite.findall("testcase")
    folder = str(files["good"].parent)
    assert [(c.get("classname"), c.get("name")) for c in cases] == [
        (folder, "good.pdf"),
        (folder, "bad.pdf"),
        (folder, "broken.pdf"),
    ]
    assert list(cases[0]) == []
    (failure,) = cases[1]
    assert failure.tag == "failure" and failure.get("message") == "not compliant with PDF/A-1b: 2 rules failed"
    assert f"[{NO_METADATA}] " in failure.text
    (error,) = cases[2]
    assert error.tag == "error" and error.get("type") == "parse" and error.get("message").startswith("parse error: ")


def test_junit_and_html_carry_any_text_safely():
    suites = ET.fromstring(_report.junit(HOSTILE))  # parses: no character XML refuses
    failure = suites.find("testsuite/testcase[@name='<b>&.pdf']/failure")
    assert failure.get("message") == "not compliant with PDF/A-2b: 2 rules failed"
    assert failure.text == '[R-1] operator "\ufffd\x7f" <x>\n[R-1] again\n[R-2] \ufffd\n'
    error = suites.find("testsuite/testcase[@name='<script>.pdf']/error")
    assert error.get("message") == "parse error: bad\ufffdbyte </script>"

    page = _report.html_page(HOSTILE)
    assert "<b>&" not in page and "<script>.pdf" not in page
    assert page.count("</script>") == 2  # the data block and the script, nothing from the rows


def test_html_page_has_the_figures_and_nothing_external(files):
    result = run(files["good"], files["bad"], files["broken"], files["bad"], "--profile", "1b", "--format", "html")
    assert result.returncode == 2
    page = result.stdout
    # No address to fetch anything from, and a policy that forbids it anyway.
    assert not re.search(r"(https?:|//[a-z]|\b(src|href)\s*=)", page, re.IGNORECASE)
    assert "default-src 'none'" in page
    totals = dict(re.findall(r'id="total-([a-z-]+)">(\d+)<', page))
    assert totals == {"files": "4", "compliant": "1", "not-compliant": "2", "errors": "1"}
    rules = re.findall(r'<tr data-rule="([^"]+)"><td><code>[^<]+</code></td><td class="n">(\d+)</td>', page)
    assert (NO_METADATA, "2") in rules
    (info,) = [info for info in orlune.rules("1b") if info.id == NO_METADATA]
    assert f'<td class="clause">{info.clause}</td><td class="requirement">{html.escape(info.description)}</td>' in page
    assert re.search(r'<tr data-kind="parse"><td>parse</td><td class="n">1</td>', page)
    assert re.search(r'<tr data-profile="1b"><td>PDF/A-1b</td><td class="n">3</td><td class="n">1</td><td class="n">2</td>', page)


def test_html_shows_the_clause_and_requirement_of_each_failed_rule():
    known = {info.id: info for info in orlune.rules("2b")}
    rule = "PDFA2B-FONT-EMBEDDING-001"
    rows = [
        Row("a.pdf", _report.NOT_COMPLIANT, "2b", failures=[(rule, "m"), ("R-UNKNOWN", "m")]),
        # A results file may carry a profile no catalogue has: no clause, no error.
        Row("b.pdf", _report.NOT_COMPLIANT, "zz", failures=[("PDFA1B-HEADER-001", "m")]),
    ]
    page = _report.html_page(rows)
    cells = dict(
        (rule_id, (clause, requirement))
        for rule_id, clause, requirement in re.findall(
            r'<tr data-rule="([^"]+)">.*?<td class="clause">([^<]*)</td><td class="requirement">([^<]*)</td></tr>', page
        )
    )
    assert cells == {
        rule: (known[rule].clause, known[rule].description),
        "R-UNKNOWN": ("", ""),
        "PDFA1B-HEADER-001": ("", ""),
    }
    assert known[rule].clause == "ISO 19005-2:2011, 6.2.11.4.1"


def test_html_ranks_rules_by_files_with_examples():
    rows = [Row(f"f{i}.pdf", _report.NOT_COMPLIANT, "1b", failures=[("R-A", "m")] * 3) for i in range(2)]
    rows += [Row(f"g{i}.pdf", _report.NOT_COMPLIANT, "1b", failures=[("R-B", "m"), ("R-C", "m")]) for i in range(5)]
    page = _report.html_page(rows)
    ranked = re.findall(r'<tr data-rule="([^"]+)"><td><code>[^<]+</code></td><td class="n">(\d+)</td><td class="n">(\d+)</td>'
                        r'<td class="examples">([^<]*(?:<br>[^<]*)*)</td>', page)
    assert ranked == [
        ("R-B", "5", "5", "g0.pdf<br>g1.pdf<br>g2.pdf"),
        ("R-C", "5", "5", "g0.pdf<br>g1.pdf<br>g2.pdf"),
        ("R-A", "2", "6", "f0.pdf<br>f1.pdf"),
    ]


def test_report_command_reads_a_results_file(tmp_path, files):
    results = tmp_path / "results.jsonl"
    run(files["good"], files["bad"], files["broken"], "--profile", "1b", "--resume", results)
    with open(results, "a") as stream:
        # A later record of a file wins; a line cut short is left out.
        stream.write(json.dumps({"file": str(files["bad"]), "profile": "1b", "compliant": True}) + "\n")
        stream.write('{"file": "cut')
    page = tmp_path / "out" / "report.html"
    page.parent.mkdir()
    result = run("report", results, "-o", page)
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")
    totals = dict(re.findall(r'id="total-([a-z-]+)">(\d+)<', page.read_text()))
    assert totals == {"files": "3", "compliant": "2", "not-compliant": "0", "errors": "1"}
    assert list(page.parent.iterdir()) == [page]  # no temporary file left

    junit = ET.fromstring(run("report", results, "--format", "junit").stdout)
    assert junit.get("tests") == "3" and junit.get("errors") == "1"
    missing = run("report", tmp_path / "nothing.jsonl")
    assert missing.returncode == 64 and "cannot read" in missing.stderr


@pytest.mark.parametrize(
    "argv, status, out_start, err_start",
    [
        # First argument "report": the subcommand, with its own usage and errors.
        (["report", "-h"], 0, "usage: orlune report [-h]", ""),
        (["report", "results.jsonl", "--bogus"], 64, "", "usage: orlune report [-h]"),
        (["report"], 64, "", "usage: orlune report [-h]"),
        # Anywhere else, or as ./report, a file of that name.
        (["--profile", "1b", "report"], 0, "", ""),
        (["./report", "--profile", "1b", "--lazy"], 0, "./report: compliant", ""),
        (["--lazy", "--profile", "1b", "report", "results.jsonl"], 2, "report: compliant\nresults.jsonl: parse error", ""),
        # The validation options are not the subcommand's.
        (["report", "results.jsonl", "--profile", "1b"], 64, "", "usage: orlune report [-h]"),
    ],
)
def test_report_is_the_subcommand_only_as_the_first_argument(tmp_path, monkeypatch, capsys, argv, status, out_start, err_start):
    from orlune import cli

    monkeypatch.chdir(tmp_path)
    (tmp_path / "report").write_bytes(GOOD)
    (tmp_path / "results.jsonl").write_text(json.dumps({"file": "a.pdf", "profile": "1b", "compliant": True}) + "\n")
    try:
        code = cli.main(argv)
    except SystemExit as exit:
        code = exit.code
    out, err = capsys.readouterr()
    assert code == status
    assert out.startswith(out_start) and err.startswith(err_start)
    if status == 64:
        assert "orlune report: error: " in err
