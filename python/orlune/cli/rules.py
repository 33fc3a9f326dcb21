"""``orlune rules``: the rule catalogue of one profile or of every profile,
as text or JSON."""

from __future__ import annotations

import json
import sys
from typing import List

from .._enums import ValidationProfile
from .._orlune import RuleInfo, _profiles, parse_profile, rules
from .exits import EXIT_USAGE
from .streams import OutputError, emit, output_failed

_NAMES = {entry[1]: (entry[2], entry[7]) for entry in _profiles()}  # code -> (display name, standard)


def _text(code: str, catalogue: List[RuleInfo]) -> str:
    name, standard = _NAMES[code]
    count = len(catalogue)
    lines = [f"{name} ({standard}): {count} rule{'s' if count != 1 else ''}\n"]
    id_width = max((len(rule.id) for rule in catalogue), default=0)
    clause_width = max((len(rule.clause) for rule in catalogue), default=0)
    for rule in catalogue:
        lines.append(f"{rule.id:<{id_width}}  {rule.clause:<{clause_width}}  {rule.description}\n")
    return "".join(lines)


def _json(catalogue: List[RuleInfo]) -> list:
    return [
        {"id": rule.id, "clause": rule.clause, "category": rule.category.value, "description": rule.description}
        for rule in catalogue
    ]


def run(args, parser) -> int:
    if args.profile is None:
        codes = [profile.value for profile in ValidationProfile]
    else:
        try:
            codes = [parse_profile(args.profile)]
        except ValueError as error:
            # Worded as a bad --profile of a validation run is.
            parser.print_usage(sys.stderr)
            parser.exit(EXIT_USAGE, f"orlune: error: {error}\n")
    catalogues = [(code, rules(code)) for code in codes]
    if args.format == "json":
        if args.profile is None:
            document = {code: _json(catalogue) for code, catalogue in catalogues}
        else:
            document = _json(catalogues[0][1])
        text = json.dumps(document, indent=2, ensure_ascii=False) + "\n"
    else:
        text = "\n".join(_text(code, catalogue) for code, catalogue in catalogues)
    try:
        emit(sys.stdout, text)
    except OutputError as failure:
        return output_failed(failure, sys.stderr)
    return 0
