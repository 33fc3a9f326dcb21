"""The profile table and the rule catalogue as the package exposes them:
`orlune.rules(profile)`, `RuleInfo` and the table ValidationProfile is built
from."""

import pickle

import pytest

import orlune
from orlune import FailureCategory, RuleInfo, ValidationProfile, _orlune, rules, validate_pdf_bytes

from pdfgen import minimal_pdf

PDF = minimal_pdf()  # no XMP metadata: fails a few rules of every profile
TABLE = _orlune._profiles()


def test_profile_table_gives_the_enumeration():
    assert [(member.name, member.value) for member in ValidationProfile] == [row[:2] for row in TABLE]
    for member, code, name, family, part, level, prefix, standard in TABLE:
        assert orlune.parse_profile(name) == code
        if family == "PDF/A":
            assert (name, prefix, level) == (f"PDF/A-{part}{level}", f"PDFA{part}{level.upper()}", code[-1])
            assert standard.startswith(f"ISO 19005-{part}:")
        else:
            assert (family, level, name, prefix) == ("PDF/UA", None, f"PDF/UA-{part}", f"PDFUA{part}")
            assert standard.startswith(f"ISO 14289-{part}:")


@pytest.mark.parametrize("row", TABLE, ids=[row[1] for row in TABLE])
def test_catalogue_lists_every_rule_a_validation_counts(row):
    member, code, _, _, _, _, prefix, standard = row
    catalogue = rules(ValidationProfile[member])
    report = validate_pdf_bytes(PDF, profile=code)
    assert len(catalogue) == report.rules.total
    ids = [info.id for info in catalogue]
    assert len(set(ids)) == len(ids)
    assert {failure.rule_id for failure in report.failures} <= set(ids)
    assert any(i.startswith(prefix + "-") for i in ids)
    for info in catalogue:
        assert type(info) is RuleInfo
        assert info.clause.startswith(standard + ", ") and len(info.clause) > len(standard) + 2
        assert type(info.category) is FailureCategory
        assert info.description and "\n" not in info.description
    # Every spelling of the profile gives the same list, in the same order.
    assert rules(code) == rules(row[2]) == catalogue


def test_rule_info_is_a_named_tuple():
    info = rules("1b")[0]
    rule_id, clause, category, description = info
    assert (rule_id, clause, category, description) == (info.id, info.clause, info.category, info.description)
    assert pickle.loads(pickle.dumps(info)) == info
    assert isinstance(info, tuple) and len(info) == 4


@pytest.mark.parametrize("profile", ["PDF/A-4", " 9z ", "", 2, b"1b", ValidationProfile])
def test_bad_profile_raises_what_the_validation_calls_raise(profile):
    with pytest.raises((TypeError, ValueError)) as call:
        validate_pdf_bytes(PDF, profile=profile)
    with pytest.raises(type(call.value)) as listing:
        rules(profile)
    assert str(listing.value) == str(call.value)


def test_none_is_no_profile_to_list():
    with pytest.raises(TypeError, match="not None"):
        rules(None)
