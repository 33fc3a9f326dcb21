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

Result<ValidationProfile, ValidationError> declared_profile(const PdfDocument& document);

ValidationReport finish_report(const PdfDocument& document, ValidationProfile profile, ValidationFailures failures,
                               std::size_t implemented_rules);

// The number of rules the profile runs: the distinct ids its sequence can report.
std::size_t implemented_check_count(ValidationProfile profile);

}  // namespace orlune
