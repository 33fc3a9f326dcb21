"""PDF/A and PDF/UA conformance validation."""

from ._enums import FailureCategory, ValidationProfile
from ._orlune import (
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
    ValidationReport,
    is_pdf_compliant,
    is_pdf_compliant_bytes,
    parse_profile,
    validate_pdf,
    validate_pdf_bytes,
)
from .batch import validate_many

__all__ = [
    "FailureCategory",
    "ParseError",
    "PdfDocument",
    "PdfObjectId",
    "ProfileError",
    "SafetyLimitError",
    "SafetyLimits",
    "ValidationCheckCounts",
    "ValidationCounts",
    "ValidationError",
    "ValidationFailure",
    "ValidationProfile",
    "ValidationReport",
    "is_pdf_compliant",
    "is_pdf_compliant_bytes",
    "parse_profile",
    "validate_pdf",
    "validate_pdf_bytes",
    "validate_many",
]
