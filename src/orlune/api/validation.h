// The validation driver: bytes in, a report (exhaustive) or a verdict (lazy)
// out; choosing the declared profile; finishing a report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/vocabulary/report.h"

namespace orlune {

struct PdfDocument;
struct ValidationFailures;

Result<std::vector<std::uint8_t>, ValidationError> read_file(const std::filesystem::path& path,
                                                             const SafetyLimits& limits);

Result<ValidationReport, ValidationError> validate_bytes_with_mode(std::span<const std::uint8_t> bytes,
                                                                   std::optional<ValidationProfile> profile,
                                                                   const SafetyLimits& limits, ValidationMode mode);

Result<ComplianceResult, ValidationError> validate_bytes_lazy(std::span<const std::uint8_t> bytes,
                                                              std::optional<ValidationProfile> profile,
                                                              const SafetyLimits& limits);

// The one profile the document's XMP declares. A document declaring none,
// or a PDF/A and a PDF/UA profile at once, has no single profile to
// validate against: the error says so.
Result<ValidationProfile, ValidationError> declared_profile(const PdfDocument& document);

// Every profile the document's XMP declares, PDF/A first, then PDF/UA;
// none when it declares none. A declaration that does not identify a
// supported profile, or XMP that cannot be parsed, is an error: what the
// document claims cannot be told.
Result<std::vector<ValidationProfile>, ValidationError> declared_profiles(const PdfDocument& document);

// declared_profiles of the document in `bytes`, loaded within `limits`.
Result<std::vector<ValidationProfile>, ValidationError> declared_profiles_of(std::span<const std::uint8_t> bytes,
                                                                             const SafetyLimits& limits);

ValidationReport finish_report(const PdfDocument& document, ValidationProfile profile, ValidationFailures failures,
                               std::size_t implemented_rules);

// The number of rules the profile runs: the distinct ids its sequence can report.
std::size_t implemented_check_count(ValidationProfile profile);

}  // namespace orlune
