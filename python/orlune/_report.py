"""Batch reports made from per-file results: a JUnit XML report for CI servers
and a self-contained HTML page.

Both take :class:`Row` values, one per file, made from a live outcome of
:func:`orlune.validate_many` or from a record of a JSON Lines results file.
"""

from __future__ import annotations

import collections
import datetime
import html
import json
import os
import re
from dataclasses import dataclass, field
from typing import Dict, Iterable, List, Optional, Tuple

from ._orlune import RuleInfo, rules as _rule_catalogue

COMPLIANT = "compliant"
NOT_COMPLIANT = "not compliant"
ERROR = "error"

# Characters XML 1.0 cannot carry at all (even escaped): control characters,
# lone surrogates and the two non-characters.  Failure messages quote bytes
# from the documents, so any of them can turn up.
_NOT_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]")


@dataclass
class Row:
    file: str
    status: str  # COMPLIANT, NOT_COMPLIANT or ERROR
    profile: Optional[str] = None  # the short code ("2b"), None when unknown
    error_kind: Optional[str] = None
    error_message: Optional[str] = None
    failures: List[Tuple[str, str]] = field(default_factory=list)  # (rule id, message)
    detailed: bool = True  # False for a yes/no verdict: no failure list


def row_from_record(record: dict) -> Row:
    """The row of one results-file record (the JSON of ``--format jsonl``)."""
    file = str(record.get("file", ""))
    error = record.get("error")
    if isinstance(error, dict):
        return Row(file, ERROR, error_kind=str(error.get("kind")), error_message=str(error.get("message")))
    profile = record.get("profile")
    failures = record.get("failures")
    detailed = isinstance(failures, list)
    pairs = []
    for failure in failures if detailed else ():
        if isinstance(failure, dict):
            pairs.append((str(failure.get("rule")), str(failure.get("message", ""))))
    status = COMPLIANT if record.get("compliant") is True else NOT_COMPLIANT
    return Row(file, status, None if profile is None else str(profile), failures=pairs, detailed=detailed)


# ---------------------------------------------------------------------------
# JUnit


def _xml_text(text: str) -> str:
    return html.escape(_NOT_XML.sub("\ufffd", text), quote=False)


def _xml_attribute(text: str) -> str:
    # Line breaks and tabs in an attribute are escaped, or a reader would
    # turn them into spaces.
    escaped = html.escape(_NOT_XML.sub("\ufffd", text), quote=True)
    return escaped.replace("\n", "&#10;").replace("\r", "&#13;").replace("\t", "&#9;")


def _profile_name(code: Optional[str]) -> str:
    if not code:
        return "no profile"
    if code == "ua1":
        return "PDF/UA-1"
    return f"PDF/A-{code}" if len(code) == 2 else code


def junit(rows: Iterable[Row], seconds: float = 0.0, name: str = "orlune") -> str:
    """A JUnit XML report: a test case per file (class name: its folder, name:
    its file name), a failure per file that is not compliant, with its failed
    rules as the text, and an error per file that could not be validated."""
    cases = []
    tests = failures = errors = 0
    for row in rows:
        tests += 1
        folder, base = os.path.split(row.file)
        opening = f'    <testcase classname="{_xml_attribute(folder or ".")}" name="{_xml_attribute(base or row.file)}"'
        opening += f' file="{_xml_attribute(row.file)}"'
        if row.status == COMPLIANT:
            cases.append(opening + "/>\n")
            continue
        if row.status == ERROR:
            errors += 1
            message = f"{row.error_kind} error: {row.error_message}"
            body = f'<error type="{_xml_attribute(str(row.error_kind))}" message="{_xml_attribute(message)}"/>'
        else:
            failures += 1
            profile = _profile_name(row.profile)
            if row.detailed:
                count = len({rule for rule, _ in row.failures})
                message = f"not compliant with {profile}: {count} rule{'s' if count != 1 else ''} failed"
                text = "".join(f"[{rule}] {detail}\n" for rule, detail in row.failures)
            else:
                message, text = f"not compliant with {profile}", ""
            body = (
                f'<failure type="not compliant" message="{_xml_attribute(message)}">'
                f"{_xml_text(text)}</failure>"
            )
        cases.append(f"{opening}>\n      {body}\n    </testcase>\n")
    counts = f'tests="{tests}" failures="{failures}" errors="{errors}"'
    stamp = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0).isoformat()
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<testsuites name="{_xml_attribute(name)}" {counts} time="{seconds:.3f}">\n'
        f'  <testsuite name="{_xml_attribute(name)}" {counts} skipped="0" time="{seconds:.3f}" timestamp="{stamp}">\n'
        + "".join(cases)
        + "  </testsuite>\n</testsuites>\n"
    )


# ---------------------------------------------------------------------------
# HTML

EXAMPLES = 3  # example files shown per failed rule and per error kind

_STYLE = """
body{font:14px/1.4 system-ui,sans-serif;margin:24px;color:#1d2330;background:#fff}
h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 8px}
.meta{color:#5b6474;margin:0 0 16px}
.totals{display:flex;gap:12px;flex-wrap:wrap}
.total{border:1px solid #d5dae3;border-radius:6px;padding:10px 16px;min-width:120px}
.total b{display:block;font-size:24px}
.compliant{color:#1d7a3a}.not-compliant{color:#b3261e}.error{color:#8a5a00}
table{border-collapse:collapse;margin-top:6px}
th,td{border-bottom:1px solid #e3e6ec;padding:4px 10px;text-align:left;vertical-align:top}
td.n,th.n{text-align:right}
th.sortable{cursor:pointer;user-select:none}th.sortable:after{content:" \\2195";color:#9aa3b2}
.examples{color:#5b6474;font-size:12px}
.clause{white-space:nowrap}
.filters{display:flex;gap:8px;align-items:center;margin:8px 0}
.filters input{width:320px;padding:3px 6px}
code{font-size:12px}
"""

_SCRIPT = """
(function () {
  var files = JSON.parse(document.getElementById('file-data').textContent);
  var LIMIT = 2000;
  var body = document.getElementById('file-rows');
  var text = document.getElementById('file-filter');
  var status = document.getElementById('status-filter');
  var shown = document.getElementById('shown-count');
  var key = 0, ascending = true;
  function cell(row, value, cls) {
    var td = document.createElement('td');
    td.textContent = value;
    if (cls) td.className = cls;
    row.appendChild(td);
  }
  function render() {
    var needle = text.value.toLowerCase(), wanted = status.value;
    var rows = files.filter(function (f) {
      if (wanted && f[1] !== wanted) return false;
      return !needle || (f[0] + ' ' + f[4]).toLowerCase().indexOf(needle) >= 0;
    });
    rows.sort(function (a, b) {
      var x = a[key], y = b[key];
      var order = typeof x === 'number' ? x - y : String(x).localeCompare(String(y));
      return ascending ? order : -order;
    });
    while (body.firstChild) body.removeChild(body.firstChild);
    rows.slice(0, LIMIT).forEach(function (f) {
      var tr = document.createElement('tr');
      cell(tr, f[0]);
      cell(tr, f[1], f[1].replace(' ', '-'));
      cell(tr, f[2]);
      cell(tr, f[3], 'n');
      cell(tr, f[4]);
      body.appendChild(tr);
    });
    shown.textContent = rows.length > LIMIT ? (LIMIT + ' of ' + rows.length + ' matching') : String(rows.length);
    shown.setAttribute('data-matching', String(rows.length));
  }
  Array.prototype.forEach.call(document.querySelectorAll('#files th.sortable'), function (th, i) {
    th.addEventListener('click', function () {
      if (key === i) ascending = !ascending; else { key = i; ascending = true; }
      render();
    });
  });
  text.addEventListener('input', render);
  status.addEventListener('change', render);
  // A link can carry a view: #q=TEXT&status=error&sort=3&order=desc
  location.hash.replace(/^#/, '').split('&').forEach(function (pair) {
    var at = pair.indexOf('='), name = pair.slice(0, at), value = decodeURIComponent(pair.slice(at + 1));
    if (at < 0) return;
    if (name === 'q') text.value = value;
    else if (name === 'status') status.value = value;
    else if (name === 'sort' && /^[0-4]$/.test(value)) key = Number(value);
    else if (name === 'order') ascending = value !== 'desc';
  });
  render();
})();
"""


def _e(value) -> str:
    return html.escape(str(value), quote=True)


def _percent(part: int, whole: int) -> str:
    return f"{100.0 * part / whole:.1f}%" if whole else "-"


def _bar(counts: List[Tuple[str, int, str]], width: int = 600, height: int = 22) -> str:
    """A stacked bar of ``counts`` (label, count, colour) as inline SVG."""
    total = sum(count for _, count, _ in counts)
    parts, x = [], 0.0
    for label, count, colour in counts:
        if not count:
            continue
        w = width * count / total
        parts.append(
            f'<rect x="{x:.2f}" y="0" width="{w:.2f}" height="{height}" fill="{colour}">'
            f"<title>{_e(label)}: {count}</title></rect>"
        )
        x += w
    if not parts:
        parts.append(f'<rect x="0" y="0" width="{width}" height="{height}" fill="#e3e6ec"/>')
    return (
        f'<svg role="img" aria-label="files by outcome" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}">{"".join(parts)}</svg>'
    )


class _Catalogues:
    """The rule catalogues of the profiles a page shows, each read once."""

    def __init__(self):
        self._by_profile: Dict[Optional[str], Dict[str, RuleInfo]] = {}

    def rule(self, profile: Optional[str], rule_id: str) -> Optional[RuleInfo]:
        catalogue = self._by_profile.get(profile)
        if catalogue is None:
            try:
                catalogue = {info.id: info for info in _rule_catalogue(profile)} if profile else {}
            except (TypeError, ValueError):  # a results file may name anything as the profile
                catalogue = {}
            self._by_profile[profile] = catalogue
        return catalogue.get(rule_id)


def html_page(rows: Iterable[Row], title: str = "PDF validation report", source: str = "") -> str:
    """One self-contained HTML page: no external resource and no network
    access (a content security policy forbids both); styles, the chart (SVG)
    and the sorting and filtering of the file table (script) are inline."""
    rows = list(rows)
    totals = collections.Counter(row.status for row in rows)
    by_profile = collections.defaultdict(collections.Counter)
    rules = {}  # rule id -> [files, occurrences, examples, catalogue entry or None]
    catalogues = _Catalogues()
    kinds = {}  # error kind -> [files, examples]
    detailed = False
    for row in rows:
        by_profile[row.profile if row.status != ERROR else None][row.status] += 1
        if row.status == ERROR:
            entry = kinds.setdefault(row.error_kind or "unknown", [0, []])
            entry[0] += 1
            if len(entry[1]) < EXAMPLES:
                entry[1].append(row.file)
            continue
        detailed = detailed or row.detailed
        seen = collections.Counter(rule for rule, _ in row.failures)
        for rule, occurrences in seen.items():
            entry = rules.setdefault(rule, [0, 0, [], None])
            if entry[3] is None:
                entry[3] = catalogues.rule(row.profile, rule)
            entry[0] += 1
            entry[1] += occurrences
            if len(entry[2]) < EXAMPLES:
                entry[2].append(row.file)

    files = len(rows)
    out = [
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n",
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n",
        f"<title>{_e(title)}</title>\n<style>{_STYLE}</style>\n</head>\n<body>\n",
        f"<h1>{_e(title)}</h1>\n",
        f'<p class="meta">{_e(source) + " &middot; " if source else ""}'
        f"generated {_e(datetime.datetime.now().replace(microsecond=0).isoformat(' '))}</p>\n",
        '<section id="totals"><h2>Totals</h2><div class="totals">\n',
    ]
    for ident, label, count, cls in (
        ("total-files", "Files", files, ""),
        ("total-compliant", "Compliant", totals[COMPLIANT], "compliant"),
        ("total-not-compliant", "Not compliant", totals[NOT_COMPLIANT], "not-compliant"),
        ("total-errors", "Errors", totals[ERROR], "error"),
    ):
        share = f" ({_percent(count, files)})" if ident != "total-files" else ""
        out.append(f'<div class="total {cls}">{label}<b id="{ident}">{count}</b>{share}</div>\n')
    out.append("</div>\n<p>")
    out.append(
        _bar(
            [
                ("Compliant", totals[COMPLIANT], "#2e9e50"),
                ("Not compliant", totals[NOT_COMPLIANT], "#d0473e"),
                ("Errors", totals[ERROR], "#e0a526"),
            ]
        )
    )
    out.append("</p></section>\n")

    out.append(
        '<section id="profiles"><h2>Compliance per profile</h2><table><thead><tr><th>Profile</th>'
        '<th class="n">Files</th><th class="n">Compliant</th><th class="n">Not compliant</th>'
        '<th class="n">Errors</th><th class="n">Compliance</th></tr></thead><tbody>\n'
    )
    for profile in sorted(by_profile, key=lambda p: (p is None, p or "")):
        counts = by_profile[profile]
        judged = counts[COMPLIANT] + counts[NOT_COMPLIANT]
        label = _profile_name(profile) if profile is not None else "(could not be validated)"
        out.append(
            f'<tr data-profile="{_e(profile or "")}"><td>{_e(label)}</td><td class="n">{sum(counts.values())}</td>'
            f'<td class="n">{counts[COMPLIANT]}</td><td class="n">{counts[NOT_COMPLIANT]}</td>'
            f'<td class="n">{counts[ERROR]}</td><td class="n">{_percent(counts[COMPLIANT], judged)}</td></tr>\n'
        )
    out.append("</tbody></table></section>\n")

    out.append('<section id="rules"><h2>Failed rules, by files</h2>\n')
    if rules:
        out.append(
            '<table><thead><tr><th>Rule</th><th class="n">Files</th><th class="n">Failures</th>'
            "<th>Example files</th><th>Clause</th><th>Requirement</th></tr></thead><tbody>\n"
        )
        ranked = sorted(rules.items(), key=lambda item: (-item[1][0], item[0]))
        for rule, (count, occurrences, examples, info) in ranked:
            clause, requirement = (info.clause, info.description) if info is not None else ("", "")
            out.append(
                f'<tr data-rule="{_e(rule)}"><td><code>{_e(rule)}</code></td><td class="n">{count}</td>'
                f'<td class="n">{occurrences}</td><td class="examples">'
                + "<br>".join(_e(example) for example in examples)
                + f'</td><td class="clause">{_e(clause)}</td><td class="requirement">{_e(requirement)}</td></tr>\n'
            )
        out.append("</tbody></table>\n")
    elif totals[NOT_COMPLIANT] and not detailed:
        out.append("<p>Failed rules are not collected by yes/no validation.</p>\n")
    else:
        out.append("<p>No rule failed.</p>\n")
    out.append("</section>\n")

    out.append('<section id="errors"><h2>Errors by kind</h2>\n')
    if kinds:
        out.append(
            '<table><thead><tr><th>Kind</th><th class="n">Files</th><th>Example files</th></tr></thead><tbody>\n'
        )
        for kind, (count, examples) in sorted(kinds.items(), key=lambda item: (-item[1][0], item[0])):
            out.append(
                f'<tr data-kind="{_e(kind)}"><td>{_e(kind)}</td><td class="n">{count}</td><td class="examples">'
                + "<br>".join(_e(example) for example in examples)
                + "</td></tr>\n"
            )
        out.append("</tbody></table>\n")
    else:
        out.append("<p>Every file could be validated.</p>\n")
    out.append("</section>\n")

    data = []
    for row in rows:
        if row.status == ERROR:
            detail = f"{row.error_kind} error: {row.error_message}"
        else:
            detail = " ".join(sorted({rule for rule, _ in row.failures}))
        data.append([row.file, row.status, _profile_name(row.profile) if row.status != ERROR else "", len(row.failures), detail])
    # "<" is escaped so that no text from a file name or message can end the
    # script element.
    payload = json.dumps(data, ensure_ascii=False, separators=(",", ":")).replace("<", "\\u003c")
    out.append(
        '<section id="files"><h2>Files</h2>\n<div class="filters">'
        '<input id="file-filter" type="search" placeholder="Filter by file name or rule">'
        '<select id="status-filter"><option value="">every outcome</option>'
        f'<option value="{COMPLIANT}">compliant</option><option value="{NOT_COMPLIANT}">not compliant</option>'
        f'<option value="{ERROR}">error</option></select>'
        '<span>shown: <span id="shown-count">0</span></span></div>\n'
        '<table><thead><tr><th class="sortable">File</th><th class="sortable">Outcome</th>'
        '<th class="sortable">Profile</th><th class="sortable n">Failures</th>'
        '<th class="sortable">Failed rules or error</th></tr></thead>'
        '<tbody id="file-rows"></tbody></table></section>\n'
        f'<script type="application/json" id="file-data">{payload}</script>\n'
        f"<script>{_SCRIPT}</script>\n</body>\n</html>\n"
    )
    return "".join(out)


def read_results(path: str) -> List[Row]:
    """The rows of a JSON Lines results file, the last record of a file
    winning; lines that are not JSON objects (a line cut short when a run was
    killed) are left out."""
    latest = {}
    with open(path, "rb") as stream:
        for line in stream:
            try:
                record = json.loads(line)
            except ValueError:
                continue
            if isinstance(record, dict) and "file" in record:
                latest[str(record["file"])] = record
    return [row_from_record(record) for record in latest.values()]
