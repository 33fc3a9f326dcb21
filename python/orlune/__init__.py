"""PDF/A and PDF/UA conformance validation."""

from typing import TYPE_CHECKING

from ._enums import FailureCategory, ValidationProfile
from ._orlune import (
    ParseError,
    PdfDocument,
    PdfObjectId,
    ProfileError,
    RuleInfo,
    SafetyLimitError,
    SafetyLimits,
    ValidationCheckCounts,
    ValidationCounts,
    ValidationError,
    ValidationFailure,
    ValidationReport,
    declared_profiles,
    declared_profiles_bytes,
    is_pdf_compliant,
    is_pdf_compliant_bytes,
    parse_profile,
    rules,
    validate_pdf,
    validate_pdf_bytes,
)

if TYPE_CHECKING:
    from .batch import validate_many

__all__ = [
    "FailureCategory",
    "ParseError",
    "PdfDocument",
    "PdfObjectId",
    "ProfileError",
    "RuleInfo",
    "SafetyLimitError",
    "SafetyLimits",
    "ValidationCheckCounts",
    "ValidationCounts",
    "ValidationError",
    "ValidationFailure",
    "ValidationProfile",
    "ValidationReport",
    "declared_profiles",
    "declared_profiles_bytes",
    "is_pdf_compliant",
    "is_pdf_compliant_bytes",
    "parse_profile",
    "rules",
    "validate_pdf",
    "validate_pdf_bytes",
    "validate_many",
]


def __getattr__(name: str):
    # The batch layer (threads, worker processes) is imported on first use:
    # a program that validates a file or two does not pay for it.
    if name == "validate_many":
        from .batch import validate_many

        return validate_many
    raise AttributeError("module %r has no attribute %r" % (__name__, name))


def __dir__():
    return sorted(set(globals()) | {"validate_many"})
