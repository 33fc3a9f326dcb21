"""The Python surface of orlune: module contents, argument conversion, error
mapping, the report classes and SafetyLimits."""

import enum
import errno
import gc
import inspect
import json
import os
import pathlib
import pickle
import sys
import threading
import time

import pytest

import orlune
import orlune._enums
from orlune import _orlune
from orlune import (
    FailureCategory,
    ParseError,
    PdfDocument,
    PdfObjectId,
    ProfileError,
    SafetyLimitError,
    SafetyLimits,
    ValidationCheckCounts,
    ValidationCounts,
    ValidationError,
    ValidationFailure,
    ValidationProfile,
    ValidationReport,
    declared_profiles,
    declared_profiles_bytes,
    is_pdf_compliant,
    is_pdf_compliant_bytes,
    validate_pdf,
    validate_pdf_bytes,
)

from pdfgen import dual_pdf, metadata_stream, minimal_document, page_tree_document, pdfa_xmp

U64_MAX = 2**64 - 1

LIMIT_NAMES = [
    "max_input_size",
    "max_decoded_stream_size",
    "max_total_decoded_content_size",
    "max_form_invocations",
    "max_object_count",
    "max_reference_depth",
    "max_xref_revisions",
    "max_table_span",
    "max_table_grid_rows",
    "max_table_grid_columns",
    "max_table_grid_cells",
    "max_unicode_cmap_mappings",
]

LIMIT_DEFAULTS = [
    268435456,
    33554432,
    268435456,
    10000,
    1000000,
    256,
    1024,
    1024,
    1024,
    1024,
    1000000,
    1000000,
]

MISSING_DECLARATION = (
    "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required"
)


def minimal_pdf(catalog_extra=b"", extra_objects=()):
    """A one-page PDF with a correct cross-reference table. `extra_objects`
    are numbered from 4 on; `catalog_extra` goes into the catalog dictionary."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + b">>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        *extra_objects,
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


PDF = minimal_pdf()
# The catalog's Metadata is a plain dictionary (object 4), which gives a
# failure located at that object.
PDF_BAD_METADATA = minimal_pdf(b"/Metadata 4 0 R ", [b"<< /Type /Metadata /Subtype /XML >>"])


@pytest.fixture
def pdf_path(tmp_path):
    path = tmp_path / "minimal.pdf"
    path.write_bytes(PDF)
    return path


# ---------------------------------------------------------------------------
# Module contents


def test_module_registers_its_names_in_order():
    public = [name for name in vars(_orlune) if not name.startswith("__")]
    assert public == [
        "ValidationError",
        "ParseError",
        "SafetyLimitError",
        "ProfileError",
        "SafetyLimits",
        "PdfObjectId",
        "ValidationFailure",
        "ValidationCounts",
        "ValidationCheckCounts",
        "PdfDocument",
        "ValidationReport",
        "_rebuild",
        "is_pdf_compliant",
        "is_pdf_compliant_bytes",
        "validate_pdf",
        "validate_pdf_bytes",
        "declared_profiles",
        "declared_profiles_bytes",
        "parse_profile",
        "_check_limits",
        "RuleInfo",
        "rules",
        "_profiles",
    ]


def test_package_reexports_extension_and_enums():
    expected = {name for name in vars(_orlune) if not name.startswith("_")}
    expected |= {"ValidationProfile", "FailureCategory", "validate_many"}
    assert set(orlune.__all__) == expected
    for name in orlune.__all__:
        if name in ("ValidationProfile", "FailureCategory"):
            source = orlune._enums
        elif name == "validate_many":
            source = orlune.batch
        else:
            source = _orlune
        assert getattr(orlune, name) is getattr(source, name)


@pytest.mark.parametrize(
    "cls, base",
    [
        (ValidationError, Exception),
        (ParseError, ValidationError),
        (SafetyLimitError, ValidationError),
        (ProfileError, ValidationError),
    ],
)
def test_exception_classes(cls, base):
    assert cls.__bases__ == (base,)
    assert f"{cls.__module__}.{cls.__qualname__}" == f"_orlune.{cls.__name__}"
    assert cls.__doc__ is None


def fresh_module():
    """A new instance of the extension module, executed as a fresh import would."""
    import importlib.util

    spec = importlib.util.find_spec("orlune._orlune")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_a_second_module_instance_has_its_own_classes():
    again = fresh_module()
    assert again.ParseError is not ParseError
    assert again.ParseError.__bases__ == (again.ValidationError,)
    assert again.SafetyLimits is not SafetyLimits
    # Each instance raises its own exceptions and builds its own objects.
    with pytest.raises(again.ParseError):
        again.validate_pdf_bytes(b"")
    with pytest.raises(ParseError):
        validate_pdf_bytes(b"")
    assert type(again.SafetyLimits.unlimited()) is again.SafetyLimits
    with pytest.raises(TypeError, match="limits"):
        again.validate_pdf_bytes(PDF, limits=SafetyLimits())
    report = again.validate_pdf_bytes(PDF_BAD_METADATA, profile="1b", limits=again.SafetyLimits())
    assert type(report) is again.ValidationReport
    assert type(report.rules) is again.ValidationCounts

    # The report's class keeps its module alive.
    del again
    gc.collect()
    assert report.profile is ValidationProfile.PDFA_1B
    assert type(report.failures[0].object_id).__name__ == "PdfObjectId"
    assert {f.category for f in report.failures} == {FailureCategory.METADATA}


@pytest.mark.parametrize(
    "function, signature",
    [
        (validate_pdf, "(path, *, profile=None, limits=None)"),
        (validate_pdf_bytes, "(data, *, profile=None, limits=None)"),
        (is_pdf_compliant, "(path, *, profile=None, limits=None)"),
        (is_pdf_compliant_bytes, "(data, *, profile=None, limits=None)"),
    ],
)
def test_function_text_signatures(function, signature):
    assert function.__text_signature__ == signature
    assert str(inspect.signature(function)) == signature
    assert function.__doc__ is None


def test_declared_profiles_signatures_and_docs():
    assert str(inspect.signature(declared_profiles)) == "(path, *, limits=None)"
    assert str(inspect.signature(declared_profiles_bytes)) == "(data, *, limits=None)"
    assert declared_profiles.__doc__.startswith("The short codes of the profiles")
    assert declared_profiles_bytes.__doc__


def test_class_and_method_text_signatures():
    assert ValidationReport.to_json.__text_signature__ == "($self)"
    assert ValidationReport.to_json.__doc__ is None
    assert SafetyLimits.unlimited.__text_signature__ == "()"
    assert SafetyLimits.unlimited.__doc__ == "Disable all configurable safety limits. Use only with trusted files."
    expected = "(*, " + ", ".join(f"{name}=None" for name in LIMIT_NAMES) + ")"
    assert SafetyLimits.__text_signature__ == expected
    assert str(inspect.signature(SafetyLimits)) == expected


@pytest.mark.parametrize(
    "cls", [ValidationReport, ValidationFailure, ValidationCounts, ValidationCheckCounts, PdfDocument, PdfObjectId]
)
def test_report_classes_cannot_be_instantiated(cls):
    with pytest.raises(TypeError):
        cls()


# ---------------------------------------------------------------------------
# Argument conversion


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda: validate_pdf(123), "path"),
        (lambda: is_pdf_compliant(None), "path"),
        (lambda: validate_pdf_bytes(bytearray(PDF)), "data"),
        (lambda: is_pdf_compliant_bytes(memoryview(PDF)), "data"),
        (lambda: validate_pdf_bytes("%PDF-1.4"), "data"),
        (lambda: validate_pdf_bytes(), "data"),
        (lambda: validate_pdf_bytes(PDF, limits={}), "limits"),
        (lambda: validate_pdf_bytes(PDF, limits=SafetyLimits), "limits"),
        (lambda: is_pdf_compliant(".", limits=10), "limits"),
        # Conversion order: path or data first, then limits, then profile.
        (lambda: validate_pdf(1, profile=2, limits=3), "path"),
        (lambda: validate_pdf_bytes(PDF, profile=2, limits=3), "limits"),
    ],
)
def test_argument_conversion_errors_name_the_argument(call, name):
    with pytest.raises(TypeError, match=name):
        call()


class TwoArgumentError(Exception):
    """Cannot be rebuilt from a message alone."""

    def __init__(self, code, detail):
        super().__init__(code, detail)
        self.code = code


class RaisingPath:
    def __init__(self, error):
        self.error = error

    def __fspath__(self):
        raise self.error


class RaisingIndex(RaisingPath):
    def __index__(self):
        raise self.error


@pytest.mark.parametrize(
    "error",
    [
        TwoArgumentError(7, "no"),
        UnicodeDecodeError("utf-8", b"\xff", 0, 1, "invalid start byte"),
        FileNotFoundError(errno.ENOENT, "gone", "x.pdf"),
        KeyboardInterrupt(),
    ],
    ids=type,
)
def test_conversion_keeps_errors_it_cannot_rename(error):
    # Only plain TypeError/ValueError/OverflowError get the argument's name;
    # anything else a conversion raises reaches the caller as it was raised.
    for convert in (
        lambda: validate_pdf(RaisingPath(error)),
        lambda: is_pdf_compliant(RaisingPath(error)),
        lambda: SafetyLimits(max_object_count=RaisingIndex(error)),
        lambda: setattr(SafetyLimits(), "max_object_count", RaisingIndex(error)),
    ):
        with pytest.raises(type(error)) as info:
            convert()
        assert info.value is error


@pytest.mark.parametrize("call", [validate_pdf, is_pdf_compliant])
def test_unencodable_path_raises_the_encoding_error(call):
    # A lone surrogate outside U+DC80..U+DCFF names no file-system path: the
    # same UnicodeEncodeError as open() gives, not a failed attempt to rebuild it.
    with pytest.raises(UnicodeEncodeError) as expected:
        os.fsencode("\ud800.pdf")
    with pytest.raises(UnicodeEncodeError) as info:
        call("\ud800.pdf")
    assert str(info.value) == str(expected.value)
    assert (info.value.object, info.value.start) == ("\ud800.pdf", 0)


def test_profile_and_limits_are_keyword_only():
    with pytest.raises(TypeError):
        validate_pdf_bytes(PDF, "1b")
    with pytest.raises(TypeError):
        is_pdf_compliant_bytes(PDF, "1b", None)


def test_arguments_by_keyword_and_bytes_subclass(pdf_path):
    class Data(bytes):
        pass

    assert validate_pdf_bytes(data=Data(PDF), profile="1b").profile is ValidationProfile.PDFA_1B
    assert validate_pdf(path=str(pdf_path), profile="1b").source == str(pdf_path)
    assert validate_pdf(os.fsencode(pdf_path), profile="1b").profile is ValidationProfile.PDFA_1B


# ---------------------------------------------------------------------------
# Profiles


class Text(str):
    pass


@pytest.mark.parametrize(
    "profile, expected",
    [
        ("PDF/A-2u", ValidationProfile.PDFA_2U),
        ("pdf/a-2u", ValidationProfile.PDFA_2U),
        ("PDFA_2U", ValidationProfile.PDFA_2U),
        (" 2U ", ValidationProfile.PDFA_2U),
        (Text("pdfa-2u"), ValidationProfile.PDFA_2U),
        (ValidationProfile.PDFA_2U, ValidationProfile.PDFA_2U),
        ("P-D-F/A-3-A", ValidationProfile.PDFA_3A),
        ("PDF/UA-1", ValidationProfile.PDFUA_1),
        ("ua-1", ValidationProfile.PDFUA_1),
        (ValidationProfile.PDFUA_1, ValidationProfile.PDFUA_1),
    ],
)
def test_profile_spellings(profile, expected):
    report = validate_pdf_bytes(PDF, profile=profile)
    assert report.profile is expected
    assert json.loads(report.to_json())["profile"] == expected.value
    prefix = "PDFUA1-" if expected is ValidationProfile.PDFUA_1 else f"PDFA{expected.value.upper()}-"
    assert report.failures and all(f.rule_id.startswith(prefix) for f in report.failures)


@pytest.mark.parametrize("text", [" PDF/A-4 ", "pdfa", "pdfua", "", "PDF A-1b", "1b\0"])
def test_unknown_profile_text_raises_value_error_with_text_as_given(text):
    for function in (validate_pdf_bytes, is_pdf_compliant_bytes):
        with pytest.raises(ValueError) as info:
            function(PDF, profile=text)
        assert str(info.value) == f"unknown validation profile: {text}"
        assert not isinstance(info.value, ValidationError)


@pytest.mark.parametrize("profile", [2, b"1b", 1.0, ["1b"], ValidationProfile])
def test_profile_of_wrong_type(profile):
    with pytest.raises(TypeError) as info:
        validate_pdf_bytes(PDF, profile=profile)
    assert str(info.value) == "profile must be a ValidationProfile, a string, or None"


@pytest.mark.parametrize(
    "profile, code",
    [
        ("PDF/A-2b", "2b"),
        (" pdfa_3U ", "3u"),
        (Text("P-D-F/A-1-B"), "1b"),
        ("PDF/UA-1", "ua1"),
        (ValidationProfile.PDFA_1A, "1a"),
        (None, None),
    ],
)
def test_parse_profile_gives_the_short_code(profile, code):
    assert orlune.parse_profile(profile) == code
    assert orlune.parse_profile(profile=profile) == code
    if profile is not None:
        assert validate_pdf_bytes(PDF, profile=profile).profile.value == code


@pytest.mark.parametrize("profile", [" PDF/A-4 ", "pdfua", "1b\0", "\u00e9", 2, b"1b", ValidationProfile])
def test_parse_profile_raises_what_the_calls_raise(profile):
    with pytest.raises((TypeError, ValueError)) as call:
        validate_pdf_bytes(PDF, profile=profile)
    with pytest.raises(type(call.value)) as parse:
        orlune.parse_profile(profile)
    assert str(parse.value) == str(call.value)


def test_profile_member_is_converted_through_its_value(monkeypatch):
    import enum

    # An enumeration without the str mix-in goes through `.value`. The
    # module looks its enumerations up when it first needs one, so an
    # instance first used while the enumeration is replaced uses the
    # replacement.
    class PlainProfile(enum.Enum):
        UA = "ua1"
        BAD = 8

    monkeypatch.setattr(orlune._enums, "ValidationProfile", PlainProfile)
    module = fresh_module()
    report = module.validate_pdf_bytes(PDF, profile=PlainProfile.UA)
    assert report.profile is PlainProfile.UA
    assert report.failures[0].rule_id.startswith("PDFUA1-")
    assert module.parse_profile(PlainProfile.UA) == "ua1"
    with pytest.raises(TypeError):
        module.validate_pdf_bytes(PDF, profile=PlainProfile.BAD)

    # A member of some other enumeration is not a profile.
    class Other(enum.Enum):
        UA = "ua1"

    with pytest.raises(TypeError) as info:
        module.validate_pdf_bytes(PDF, profile=Other.UA)
    assert str(info.value) == "profile must be a ValidationProfile, a string, or None"


@pytest.mark.parametrize(
    "break_enums, error",
    [
        (lambda monkeypatch: monkeypatch.setitem(sys.modules, "orlune._enums", None), ImportError),
        (lambda monkeypatch: monkeypatch.delattr(orlune._enums, "ValidationProfile"), AttributeError),
        (lambda monkeypatch: monkeypatch.delattr(orlune._enums, "FailureCategory"), AttributeError),
    ],
)
def test_enumerations_are_looked_up_on_first_use(monkeypatch, break_enums, error):
    report = validate_pdf_bytes(PDF_BAD_METADATA, profile="1b")
    (failure,) = [f for f in report.failures if f.rule_id == "PDFA1B-METADATA-STRUCTURE-001"]
    assert (report.profile, failure.category) == (ValidationProfile.PDFA_1B, FailureCategory.METADATA)
    break_enums(monkeypatch)

    # Without its enumerations the module still imports and validates with a
    # profile given as text; what needs an enumeration raises why it is missing ...
    module = fresh_module()
    fresh = module.validate_pdf_bytes(PDF_BAD_METADATA, profile="1b")
    assert fresh.rules.total == report.rules.total
    with pytest.raises(error):
        (fresh.profile, fresh.failures[0].category)
    # ... and an instance that found them before does not look for them again.
    assert validate_pdf_bytes(PDF, profile="1b").profile is ValidationProfile.PDFA_1B
    assert is_pdf_compliant_bytes(PDF, profile=ValidationProfile.PDFA_1B) is False
    assert report.profile is ValidationProfile.PDFA_1B
    assert failure.category is FailureCategory.METADATA
    assert repr(report).startswith('ValidationReport(profile="1b"')
    assert "category=Metadata" in repr(failure)


# ---------------------------------------------------------------------------
# SafetyLimits


def test_safety_limits_defaults_and_repr():
    limits = SafetyLimits()
    assert [getattr(limits, name) for name in LIMIT_NAMES] == LIMIT_DEFAULTS
    assert repr(limits) == "SafetyLimits(" + ", ".join(
        f"{name}={value}" for name, value in zip(LIMIT_NAMES, LIMIT_DEFAULTS)
    ) + ")"
    defaults = [(k, v) for k, v in vars(SafetyLimits).items() if k.startswith("DEFAULT_")]
    assert defaults == [(f"DEFAULT_{name.upper()}", value) for name, value in zip(LIMIT_NAMES, LIMIT_DEFAULTS)]
    assert all(type(value) is int for _, value in defaults)
    assert SafetyLimits(**{name: None for name in LIMIT_NAMES}).max_table_span == 1024


def test_safety_limits_unlimited():
    first, second = SafetyLimits.unlimited(), SafetyLimits.unlimited()
    assert type(first) is SafetyLimits and first is not second
    assert [getattr(first, name) for name in LIMIT_NAMES] == [U64_MAX] * 12
    assert repr(first).count(str(U64_MAX)) == 12
    assert SafetyLimits().unlimited().max_input_size == U64_MAX


def test_each_limit_has_its_own_slot():
    # Constructor arguments, getters and setters all address the same field.
    values = {name: index * 7 + 1 for index, name in enumerate(LIMIT_NAMES)}
    built = SafetyLimits(**values)
    assigned = SafetyLimits()
    for name, value in values.items():
        setattr(assigned, name, value)
    for limits in (built, assigned):
        assert {name: getattr(limits, name) for name in LIMIT_NAMES} == values
        assert repr(limits) == "SafetyLimits(" + ", ".join(f"{k}={v}" for k, v in values.items()) + ")"


@pytest.mark.parametrize("value", [0, 1, U64_MAX, True])
def test_limit_accepts_full_unsigned_range(value):
    limits = SafetyLimits(max_object_count=value)
    assert limits.max_object_count == value
    limits.max_reference_depth = value
    assert limits.max_reference_depth == value


@pytest.mark.parametrize(
    "value, error", [(-1, OverflowError), (2**64, OverflowError), (-(2**70), OverflowError), ("1", TypeError),
                     (1.0, TypeError), (None, TypeError)]
)
@pytest.mark.parametrize("name", LIMIT_NAMES)
def test_limit_conversion_errors_name_the_field(name, value, error):
    limits = SafetyLimits()
    with pytest.raises(error, match=name):
        setattr(limits, name, value)
    assert getattr(limits, name) == LIMIT_DEFAULTS[LIMIT_NAMES.index(name)]
    if value is not None:  # None means "default" in the constructor
        with pytest.raises(error, match=name):
            SafetyLimits(**{name: value})


def test_safety_limits_constructor_is_keyword_only_and_closed():
    with pytest.raises(TypeError):
        SafetyLimits(1)
    with pytest.raises(TypeError):
        SafetyLimits(max_pages=1)
    limits = SafetyLimits()
    with pytest.raises((AttributeError, TypeError)):
        del limits.max_input_size
    with pytest.raises(AttributeError):
        limits.max_pages = 1


def test_limits_are_read_at_call_time():
    limits = SafetyLimits()
    assert validate_pdf_bytes(PDF, profile="1b", limits=limits).profile is ValidationProfile.PDFA_1B
    limits.max_input_size = len(PDF) - 1
    with pytest.raises(SafetyLimitError):
        validate_pdf_bytes(PDF, profile="1b", limits=limits)
    limits.max_input_size = len(PDF)
    assert is_pdf_compliant_bytes(PDF, profile="1b", limits=limits) is False


def test_zero_limit_rejects_any_input():
    with pytest.raises(SafetyLimitError) as info:
        validate_pdf_bytes(b"x", limits=SafetyLimits(max_input_size=0))
    assert str(info.value) == "input is 1 bytes, exceeding the 0-byte limit"


# ---------------------------------------------------------------------------
# Error mapping


@pytest.mark.parametrize("function", [validate_pdf, is_pdf_compliant])
def test_missing_file_raises_file_not_found_with_os_text_only(tmp_path, function):
    with pytest.raises(FileNotFoundError) as info:
        function(tmp_path / "missing.pdf", profile="1b")
    assert type(info.value) is FileNotFoundError
    assert os.strerror(errno.ENOENT) in str(info.value)
    assert not str(info.value).startswith("could not read input")
    assert len(info.value.args) == 1


def test_unreadable_path_raises_plain_os_error(tmp_path):
    with pytest.raises(OSError) as info:
        validate_pdf(tmp_path, profile="1b")
    assert not isinstance(info.value, (FileNotFoundError, ValidationError))
    assert not str(info.value).startswith("could not read input")
    assert info.value.args == (str(info.value),)


@pytest.mark.parametrize("function", [validate_pdf_bytes, is_pdf_compliant_bytes])
def test_empty_bytes_raise_parse_error(function):
    with pytest.raises(ParseError) as info:
        function(b"", profile="1b")
    assert str(info.value).startswith("PDF parser rejected the input: ")
    assert info.value.args == (str(info.value),)


@pytest.mark.parametrize(
    "call",
    [
        lambda path, limits: validate_pdf_bytes(b"x" * 11, limits=limits),
        lambda path, limits: is_pdf_compliant_bytes(b"x" * 11, profile="1b", limits=limits),
        lambda path, limits: validate_pdf(path, limits=limits),
        lambda path, limits: is_pdf_compliant(str(path), limits=limits),
    ],
)
def test_input_over_limit_raises_safety_limit_error(tmp_path, call):
    path = tmp_path / "eleven.pdf"
    path.write_bytes(b"x" * 11)
    with pytest.raises(SafetyLimitError) as info:
        call(path, SafetyLimits(max_input_size=10))
    assert info.value.args == ("input is 11 bytes, exceeding the 10-byte limit",)


@pytest.mark.parametrize("function", [validate_pdf_bytes, is_pdf_compliant_bytes])
def test_undeclared_profile_raises_profile_error(function):
    with pytest.raises(ProfileError) as info:
        function(PDF)
    assert info.value.args == (MISSING_DECLARATION,)


# ---------------------------------------------------------------------------
# Declared profiles


def declaring_pdf(xmp):
    doc = minimal_document()
    doc.get(doc.root)["Metadata"] = doc.add(metadata_stream(xmp))
    return doc.to_bytes()


BOTH = "document has an invalid validation profile declaration: both PDF/A and PDF/UA identification schemas are present"


@pytest.mark.parametrize(
    "data, expected",
    [
        (PDF, []),
        (declaring_pdf(pdfa_xmp(3, "U")), ["3u"]),
        (dual_pdf(2, "B", "1"), ["2b", "ua1"]),
        (dual_pdf(1, "A", "1"), ["1a", "ua1"]),
        (
            dual_pdf(2, "B", "9"),
            ProfileError(
                "document has an invalid validation profile declaration: "
                "pdfuaid:part 9 does not identify a supported PDF/UA profile"
            ),
        ),
        (
            dual_pdf(2, "Q", "1"),
            ProfileError(
                "document has an invalid validation profile declaration: pdfaid:part 2 and "
                'pdfaid:conformance Some("Q") do not identify a supported PDF/A profile'
            ),
        ),
        (b"", ParseError),
    ],
)
def test_declared_profiles_of_path_and_bytes(tmp_path, data, expected):
    path = tmp_path / "declared.pdf"
    path.write_bytes(data)
    for call in (lambda: declared_profiles(path), lambda: declared_profiles(str(path)), lambda: declared_profiles_bytes(data)):
        if isinstance(expected, list):
            assert call() == expected
        else:
            kind = expected if isinstance(expected, type) else type(expected)
            with pytest.raises(kind) as info:
                call()
            if isinstance(expected, BaseException):
                assert info.value.args == expected.args


def test_declared_profiles_errors_are_those_of_the_validation_functions(tmp_path):
    with pytest.raises(FileNotFoundError):
        declared_profiles(tmp_path / "missing.pdf")
    with pytest.raises(SafetyLimitError):
        declared_profiles_bytes(PDF, limits=SafetyLimits(max_input_size=10))
    with pytest.raises(TypeError, match="limits"):
        declared_profiles_bytes(PDF, limits=1)
    with pytest.raises(TypeError, match="data"):
        declared_profiles_bytes("not bytes")


def test_single_profile_calls_refuse_a_file_declaring_two_and_name_both():
    data = dual_pdf(2, "B", "1")
    for function in (validate_pdf_bytes, is_pdf_compliant_bytes):
        with pytest.raises(ProfileError) as info:
            function(data)
        assert info.value.args == (BOTH + " (PDF/A-2b and PDF/UA-1)",)
    # With one of the two invalid the pair is not named.
    with pytest.raises(ProfileError) as info:
        validate_pdf_bytes(dual_pdf(2, "B", "9"))
    assert info.value.args == (BOTH,)
    # Each declared profile is one to validate against.
    for code in declared_profiles_bytes(data):
        assert validate_pdf_bytes(data, profile=code).profile.value == code


@pytest.mark.skipif((os.cpu_count() or 1) < 2, reason="needs at least two cores")
def test_python_code_runs_while_declared_profiles_reads_a_document():
    doc = page_tree_document(20000, fanout=10)  # enough pages for timing to outweigh noise
    doc.get(doc.root)["Metadata"] = doc.add(metadata_stream(pdfa_xmp(2, "B", pdfua="1")))
    data = doc.to_bytes()

    def spin(seconds):
        count, end = 0, time.perf_counter() + seconds
        while time.perf_counter() < end:
            count += 1
        return count

    alone_rate = spin(0.2) / 0.2
    done = threading.Event()
    answers = []
    worker = threading.Thread(target=lambda: (answers.append(declared_profiles_bytes(data)), done.set()), daemon=True)
    count = 0
    start = time.perf_counter()
    worker.start()
    while not done.is_set():
        count += 1
    elapsed = time.perf_counter() - start
    worker.join()
    assert answers == [["2b", "ua1"]]
    assert elapsed > 0.1, "fixture too small to measure: %.3f s" % elapsed
    # with the interpreter lock held for the call this loop could not run at all
    assert count > 0.2 * alone_rate * elapsed, (count, alone_rate, elapsed)


# ---------------------------------------------------------------------------
# Reports


def test_bytes_report():
    report = validate_pdf_bytes(PDF, profile="1b")
    assert type(report) is ValidationReport
    assert report.source is None
    assert report.profile is ValidationProfile.PDFA_1B
    assert report.is_compliant is (not report.failures)

    document = report.document
    assert (document.version, document.encrypted, document.page_count) == ("1.4", False, 1)
    assert repr(document) == f'PdfDocument(version="1.4", encrypted=false, page_count=1, object_count={document.object_count})'

    rules, checks = report.rules, report.checks
    assert rules.failed == len({f.rule_id for f in report.failures})
    assert rules.passed == rules.total - rules.failed
    assert repr(rules) == f"ValidationCounts(total={rules.total}, passed={rules.passed}, failed={rules.failed})"
    assert repr(checks) == f"ValidationCheckCounts(failed={checks.failed})"

    assert repr(report) == (
        f'ValidationReport(profile="1b", is_compliant={str(report.is_compliant).lower()}, '
        f"failures={len(report.failures)})"
    )
    assert str(report).startswith("PDF/A validation\nProfile: PDF/A-1b\nResult: ")

    data = json.loads(report.to_json())
    assert next(iter(data)) == "profile" and "file" not in data
    assert data["rules"] == {"total": rules.total, "passed": rules.passed, "failed": rules.failed}
    assert [f["rule"] for f in data["failures"]] == [f.rule_id for f in report.failures]


def test_ua_report_text():
    report = validate_pdf_bytes(PDF, profile="ua1")
    assert repr(report).startswith('ValidationReport(profile="ua1", ')
    assert str(report).startswith("PDF/UA validation\nProfile: PDF/UA-1\n")


@pytest.mark.parametrize("as_path", [str, pathlib.Path])
def test_path_report_source(pdf_path, as_path):
    report = validate_pdf(as_path(pdf_path), profile="2b")
    assert report.source == str(pdf_path)
    data = json.loads(report.to_json())
    assert list(data)[:2] == ["file", "profile"]
    assert data["file"] == str(pdf_path)
    assert report.failures[0].rule_id.startswith("PDFA2B-")


@pytest.mark.skipif(sys.platform == "win32", reason="POSIX file names are bytes")
def test_non_utf8_path_source_is_replaced(tmp_path):
    path = os.path.join(os.fsencode(tmp_path), b"bad\xffname.pdf")
    with open(path, "wb") as handle:
        handle.write(PDF)
    for given in (path, os.fsdecode(path)):
        report = validate_pdf(given, profile="1b")
        expected = os.fsdecode(tmp_path) + "/bad\ufffdname.pdf"
        assert report.source == expected
        assert json.loads(report.to_json())["file"] == expected


def test_failure_objects():
    report = validate_pdf_bytes(PDF_BAD_METADATA, profile="2u")
    (failure,) = [f for f in report.failures if f.rule_id == "PDFA2U-METADATA-STRUCTURE-001"]
    assert failure.rule_id == "PDFA2U-METADATA-STRUCTURE-001"
    assert failure.category is FailureCategory.METADATA
    object_id = failure.object_id
    assert type(object_id) is PdfObjectId
    assert (object_id.object_number, object_id.generation) == (4, 0)
    assert repr(object_id) == "PdfObjectId(4, 0)"
    assert repr(failure) == (
        f'ValidationFailure(rule_id="PDFA2U-METADATA-STRUCTURE-001", category=Metadata, message="{failure.message}")'
    )
    rendered = json.loads(report.to_json())["failures"]
    assert {"rule": failure.rule_id, "message": failure.message, "category": "metadata",
            "object_id": {"object_number": 4, "generation": 0}} in rendered

    plain_report = validate_pdf_bytes(PDF, profile="1b")
    (plain,) = [f for f in plain_report.failures if f.rule_id == "PDFA1B-METADATA-STRUCTURE-001"]
    assert plain.object_id is None
    assert all(f["object_id"] is None for f in json.loads(plain_report.to_json())["failures"])


def test_report_attributes_are_fresh_read_only_snapshots():
    report = validate_pdf_bytes(PDF_BAD_METADATA, profile="1b")
    first, second = report.failures, report.failures
    assert first is not second and first[0] is not second[0]
    assert [repr(f) for f in first] == [repr(f) for f in second]
    count = len(first)
    first.clear()
    assert len(report.failures) == count > 0
    assert report.rules is not report.rules
    assert report.document is not report.document

    targets = [
        (report, "is_compliant"),
        (report, "source"),
        (report.failures[0], "rule_id"),
        (report.failures[0].object_id, "generation"),
        (report.rules, "total"),
        (report.checks, "failed"),
        (report.document, "page_count"),
    ]
    for target, name in targets:
        with pytest.raises(AttributeError):
            setattr(target, name, getattr(target, name))


def _everything(value):
    """Every public attribute of a report object, recursively, with its
    class, repr and text: what a caller can read from it."""
    if value is None or isinstance(value, (str, int, enum.Enum)):
        return value
    if isinstance(value, list):
        return [_everything(item) for item in value]
    names = [name for name in dir(type(value)) if not name.startswith("_")]
    attributes = {name: _everything(getattr(value, name)) for name in names if name != "to_json"}
    if hasattr(value, "to_json"):
        attributes["to_json"] = value.to_json()
    return type(value), repr(value), str(value), attributes


@pytest.mark.skipif(sys.platform == "win32", reason="POSIX file names are bytes")
def test_report_objects_pickle_to_equal_objects(tmp_path):
    odd_name = os.path.join(os.fsencode(tmp_path), b"odd\xffname.pdf")  # not UTF-8: kept as bytes
    with open(odd_name, "wb") as handle:
        handle.write(PDF_BAD_METADATA)
    reports = [
        validate_pdf_bytes(PDF, profile="1b"),  # no source
        validate_pdf_bytes(PDF_BAD_METADATA, profile="2u"),  # failures naming an object, metadata category
        validate_pdf_bytes(PDF_BAD_METADATA, profile="ua1"),
        validate_pdf(odd_name, profile="3a"),
    ]
    assert any(f.object_id is not None for r in reports for f in r.failures)
    assert {f.category for r in reports for f in r.failures} == set(FailureCategory)
    for report in reports:
        for copy_of in (lambda r: pickle.loads(pickle.dumps(r, protocol)) for protocol in (2, pickle.HIGHEST_PROTOCOL)):
            again = copy_of(report)
            assert type(again) is ValidationReport and again is not report
            assert _everything(again) == _everything(report)
            # The parts pickle on their own too.
            parts = [report.rules, report.checks, report.document, *report.failures]
            parts += [f.object_id for f in report.failures if f.object_id is not None]
            assert [_everything(copy_of(part)) for part in parts] == [_everything(part) for part in parts]


REPORT_FIELDS = validate_pdf_bytes(PDF, profile="1b").__reduce__()[1][1]


@pytest.mark.parametrize(
    "name, fields, error",
    [
        ("Nothing", (), ValueError),
        ("ValidationReport", (), TypeError),
        ("ValidationCounts", [1, 1, 0], TypeError),
        ("ValidationCounts", (1, -1, 0), ValueError),
        ("PdfObjectId", (2**32, 0), OverflowError),
        ("PdfObjectId", (1, 2**16), OverflowError),
        ("ValidationFailure", (b"R", b"m", None, "fatal"), ValueError),
        ("ValidationFailure", ("R", b"m", None, "metadata"), TypeError),
        ("PdfDocument", (b"1.7", False, -1, 0), OverflowError),
        ("ValidationReport", REPORT_FIELDS[:-1] + ("9z",), ValueError),  # no such profile
        ("ValidationReport", REPORT_FIELDS[:2] + ("a/b.pdf",) + REPORT_FIELDS[3:], TypeError),  # source not bytes
    ],
)
def test_rebuilding_rejects_fields_no_report_object_gives(name, fields, error):
    with pytest.raises(error):
        _orlune._rebuild(name, fields)


def test_compliance_functions_return_bool(pdf_path):
    for result, expected in [
        (is_pdf_compliant_bytes(PDF, profile="1b"), validate_pdf_bytes(PDF, profile="1b").is_compliant),
        (is_pdf_compliant(pdf_path, profile="ua1"), validate_pdf(pdf_path, profile="ua1").is_compliant),
    ]:
        assert type(result) is bool
        assert result is expected


def test_nothing_is_written_to_stdout_or_stderr(capfd, tmp_path):
    validate_pdf_bytes(PDF_BAD_METADATA, profile="1b")
    for call in (
        lambda: validate_pdf_bytes(b"%PDF-1.4\ngarbage", profile="1b"),
        lambda: validate_pdf(tmp_path / "missing.pdf"),
        lambda: is_pdf_compliant_bytes(PDF),
    ):
        with pytest.raises(Exception):
            call()
    assert capfd.readouterr() == ("", "")


def test_concurrent_validations_are_independent():
    inputs = [PDF, PDF_BAD_METADATA] * 8
    results = [None] * len(inputs)

    def work(index):
        report = validate_pdf_bytes(inputs[index], profile="2u")
        results[index] = report.to_json()

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(inputs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [validate_pdf_bytes(data, profile="2u").to_json() for data in inputs]


# ---------------------------------------------------------------------------
# Paths that are not regular files


def test_fifo_without_a_writer_does_not_block(tmp_path):
    from timebox import bounded

    fifo = tmp_path / "pipe.pdf"
    os.mkfifo(fifo)
    for call in (orlune.validate_pdf, orlune.is_pdf_compliant):
        with pytest.raises(orlune.ParseError):
            bounded(lambda: call(str(fifo), profile="1b"), timeout=20)


@pytest.mark.skipif(not os.path.exists("/dev/zero"), reason="no /dev/zero")
def test_endless_device_stops_one_byte_past_the_limit():
    from timebox import bounded

    limits = orlune.SafetyLimits(max_input_size=3_000_000)
    with pytest.raises(orlune.SafetyLimitError) as info:
        bounded(lambda: orlune.validate_pdf("/dev/zero", profile="1b", limits=limits), timeout=20)
    assert str(info.value) == "input is 3000001 bytes, exceeding the 3000000-byte limit"


@pytest.mark.skipif(not os.path.exists("/dev/zero"), reason="no /dev/zero")
def test_endless_device_under_default_limits_holds_no_more_than_the_limit():
    import subprocess

    script = (
        "import orlune\n"
        "try:\n"
        "    orlune.validate_pdf('/dev/zero', profile='1b')\n"
        "except orlune.SafetyLimitError as e:\n"
        "    print(e)\n"
        "print(next(int(l.split()[1]) for l in open('/proc/self/status') if l.startswith('VmHWM:')))\n"
    )
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    message, peak_kb = out.stdout.splitlines()
    assert message == "input is 268435457 bytes, exceeding the 268435456-byte limit"
    # The bytes read (256 MiB and one) and the interpreter, not twice that.
    assert int(peak_kb) < 330 * 1024, peak_kb
