"""Enumerations shared by the extension module and its users."""

import enum

from ._orlune import _profiles

# One member per row of the extension's profile table, in its order: the
# member name and the short code.
ValidationProfile = enum.Enum(
    "ValidationProfile",
    [(entry[0], entry[1]) for entry in _profiles()],
    type=str,
    module=__name__,
    qualname="ValidationProfile",
)
ValidationProfile.__doc__ = "A conformance profile; the value is the profile's short code."


class FailureCategory(str, enum.Enum):
    """Whether a failed rule concerns document metadata or other conformance."""

    METADATA = "metadata"
    CONFORMANCE = "conformance"


__all__ = ["FailureCategory", "ValidationProfile"]
