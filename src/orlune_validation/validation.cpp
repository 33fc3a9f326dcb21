/*
 * Reads input files under the size limit, works out the validation profile from the document's XMP
 * identification, runs that profile's rule sequence and turns the failures into a report. Each
 * driver follows the same path: prepare the bytes, use the given profile or the declared one, then
 * collect failures. validate_bytes_with_mode passes the failures on to finish_report, and
 * validate_bytes_lazy keeps only whether any failure occurred. The rule steps share one Dispatch
 * value, which holds the failures collected so far and decides when a sequence stops.
 */
#include "validation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "text_format.h"

namespace orlune {

// ---------------------------------------------------------------------------
// Reading input

namespace {

// Converts an errno value into an input I/O error carrying the system's message text.
ValidationError io_error(int error) {
    return ValidationError::input_io(error, std::system_category().message(error));
}

// Owns an open descriptor and closes it when the scope ends, so every early return in read_file
// releases it; copying is deleted so no descriptor is closed twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

Result<std::vector<std::uint8_t>, ValidationError> read_file(const std::filesystem::path& path,
                                                             const SafetyLimits& limits) {
    const std::string& native = path.native();
    // c_str() would end the name at an embedded NUL and open a different path, so such names are
    // refused.
    if (native.find('\0') != std::string::npos) {
        return ValidationError::input_io(EINVAL, "file name contained an unexpected NUL byte");
    }
    int raw_fd;
    // Retries an open interrupted by a signal instead of reporting it as a failure.
    do {
        raw_fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    } while (raw_fd < 0 && errno == EINTR);
    if (raw_fd < 0) return io_error(errno);
    FileDescriptor fd(raw_fd);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return io_error(errno);
    // A negative st_size is treated as 0 so the cast to unsigned cannot wrap.
    const auto size = static_cast<std::uint64_t>(info.st_size < 0 ? 0 : info.st_size);
    // Rejects by the size fstat reports before reading anything.
    if (size > limits.max_input_size) {
        return ValidationError::from_pdf(PdfError::input_too_large(size, limits.max_input_size));
    }
    // Never read more than one byte past the limit: a file that grows while it
    // is read is caught without reading all of it.
    const std::uint64_t cap = saturating_add(limits.max_input_size, 1);
    std::vector<std::uint8_t> bytes;
    // Reserves only up to the cap, so a large reported size cannot force a larger allocation.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, cap)));
    std::uint8_t chunk[65536];
    while (bytes.size() < cap) {
        // With limit 100 the cap is 101; reads stop after 101 bytes even if the file has grown to
        // 150, and the check below then rejects it.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, cap - bytes.size()));
        ssize_t got = ::read(fd.get(), chunk, want);
        if (got < 0) {
            // An interrupted read is retried with the same request.
            if (errno == EINTR) continue;
            return io_error(errno);
        }
        // A zero-byte read is end of file.
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // Catches growth after fstat, since the read may return up to one byte past the limit.
    if (bytes.size() > limits.max_input_size) {
        return ValidationError::from_pdf(PdfError::input_too_large(bytes.size(), limits.max_input_size));
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Profiles

Result<ValidationProfile, ValidationError> declared_profile(const PdfDocument& document) {
    using E = ValidationError;
    // A parse error is reported ahead of any other problem, even when parsed fields exist.
    if (document.xmp_parse_error) {
        return E::invalid_profile_declaration("XMP metadata could not be parsed: " + *document.xmp_parse_error);
    }
    if (!document.xmp) return E::missing_profile_declaration();
    const XmpMetadata& xmp = *document.xmp;
    if (xmp.pdfa_identification_present && xmp.pdfua_identification_present) {
        return E::invalid_profile_declaration("both PDF/A and PDF/UA identification schemas are present");
    }
    if (xmp.pdfa_identification_present) {
        // Exactly one part value is required; zero or several are both rejected, with the values
        // listed.
        if (xmp.pdfa_parts.size() != 1) {
            return E::invalid_profile_declaration("expected exactly one pdfaid:part value, found " +
                                                  quoted_list(xmp.pdfa_parts));
        }
        // xmp_integer_value accepts an optional sign and Unicode decimal digits within the int32
        // range, so "+2" gives part 2.
        auto part = xmp_integer_value(xmp.pdfa_parts[0]);
        if (!part) {
            return E::invalid_profile_declaration(
                format_text("pdfaid:part value {} is not an integer", debug_quoted(xmp.pdfa_parts[0])));
        }
        // Conformance may be absent, but then no profile matches below and the declaration is
        // rejected.
        if (xmp.pdfa_conformances.size() > 1) {
            return E::invalid_profile_declaration("expected at most one pdfaid:conformance value, found " +
                                                  quoted_list(xmp.pdfa_conformances));
        }
        std::optional<std::string> conformance;
        if (!xmp.pdfa_conformances.empty()) conformance = xmp.pdfa_conformances[0];
        std::optional<ValidationProfile> profile;
        // The level must be exactly one character and matching is case-sensitive, so "b" or "BB"
        // select nothing.
        if (conformance && conformance->size() == 1) {
            char level = (*conformance)[0];
            if (*part == 1 && level == 'B') profile = ValidationProfile::PdfA1b;
            if (*part == 1 && level == 'A') profile = ValidationProfile::PdfA1a;
            if (*part == 2 && level == 'B') profile = ValidationProfile::PdfA2b;
            if (*part == 2 && level == 'A') profile = ValidationProfile::PdfA2a;
            if (*part == 2 && level == 'U') profile = ValidationProfile::PdfA2u;
            if (*part == 3 && level == 'B') profile = ValidationProfile::PdfA3b;
            if (*part == 3 && level == 'A') profile = ValidationProfile::PdfA3a;
            if (*part == 3 && level == 'U') profile = ValidationProfile::PdfA3u;
        }
        if (!profile) {
            // The error shows the conformance as Some("b") or None.
            std::string shown = conformance ? "Some(" + debug_quoted(*conformance) + ")" : "None";
            return E::invalid_profile_declaration(format_text(
                "pdfaid:part {} and pdfaid:conformance {} do not identify a supported PDF/A profile", *part, shown));
        }
        return *profile;
    }
    if (xmp.pdfua_identification_present) {
        if (xmp.pdfua_parts.size() != 1) {
            return E::invalid_profile_declaration("expected exactly one pdfuaid:part value, found " +
                                                  quoted_list(xmp.pdfua_parts));
        }
        auto part = xmp_integer_value(xmp.pdfua_parts[0]);
        if (!part) {
            return E::invalid_profile_declaration(
                format_text("pdfuaid:part value {} is not an integer", debug_quoted(xmp.pdfua_parts[0])));
        }
        // Only part 1 maps to a PDF/UA profile.
        if (*part != 1) {
            return E::invalid_profile_declaration(
                format_text("pdfuaid:part {} does not identify a supported PDF/UA profile", *part));
        }
        return ValidationProfile::PdfUa1;
    }
    // Reached when XMP exists but neither identification schema is present.
    return E::missing_profile_declaration();
}

// ---------------------------------------------------------------------------
// Rule dispatch

namespace {

// State shared by every step of one sequence: the steps read `document`, push to `out` and may set
// `finished`.
struct Dispatch {
    const PdfDocument& document;
    ValidationProfile profile;
    ValidationMode mode;
    ValidationFailures out;
    bool finished = false;  // a step ended the sequence

    // In Lazy mode the sequence ends as soon as any failure has been recorded; in any other mode
    // only `finished` ends it.
    bool should_stop() const { return finished || (mode == ValidationMode::Lazy && !out.empty()); }
};

using Step = void (*)(Dispatch&);

void pdfa_encryption(Dispatch& d) {
    if (!d.document.encrypted) return;
    // The PDFA1B id is rewritten for PDF/A-2 and PDF/A-3 profiles by remap_local_rule_id.
    d.out.push(failure("PDFA1B-ENCRYPTION-001", "PDF/A-1b does not permit encryption", std::nullopt,
                       FailureCategory::Conformance));
    // Nothing below the catalog can be read: no other rule can be judged.
    if (d.document.encrypted_content_unavailable) d.finished = true;
}

void pdfa_catalog(Dispatch& d) {
    if (d.document.catalog_present) return;
    d.out.push(failure("PDFA1B-CATALOG-001", "document trailer does not resolve to a Catalog dictionary",
                       d.document.catalog_reference, FailureCategory::Conformance));
}

void pdfa_metadata_structure(Dispatch& d) {
    if (d.document.catalog_metadata.valid()) return;
    d.out.push(failure("PDFA1B-METADATA-STRUCTURE-001",
                       "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML",
                       d.document.xmp_object, FailureCategory::Metadata));
}

// Fires only for a metadata object that is a stream and has a Filter key; a missing or non-stream
// object is reported by the structure rule instead.
void pdfa_metadata_filter(Dispatch& d) {
    const auto& m = d.document.catalog_metadata;
    if (!(m.is_stream && m.has_filter)) return;
    d.out.push(failure("PDFA1B-METADATA-FILTER-001", "the catalog metadata stream dictionary contains a Filter key",
                       d.document.xmp_object, FailureCategory::Metadata));
}

void pdfua_encryption_permissions(Dispatch& d) {
    const auto& doc = d.document;
    if (!doc.encrypted) return;
    // Mask 512 is bit 10 counting from 1, so P = 516 passes while an absent P or P = 4 fails.
    if (doc.encryption_permissions && (*doc.encryption_permissions & 512) != 0) return;
    d.out.push(failure("PDFUA1-ENCRYPTION-P-001",
                       "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set",
                       doc.encryption_dictionary_object, FailureCategory::Conformance));
}

void pdfua_metadata_structure(Dispatch& d) {
    if (d.document.catalog_metadata.valid()) return;
    d.out.push(failure("PDFUA1-METADATA-STRUCTURE-001",
                       "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and "
                       "/Subtype /XML",
                       d.document.xmp_object, FailureCategory::Metadata));
}

// The PDF/A sequence, in evaluation order.
constexpr Step kPdfaSequence[] = {
    pdfa_encryption,
    pdfa_catalog,
    pdfa_metadata_structure,
    pdfa_metadata_filter,
};

// The PDF/UA-1 sequence, in evaluation order.
constexpr Step kPdfuaSequence[] = {
    pdfua_encryption_permissions,
    pdfua_metadata_structure,
};

// Stops after the step that triggered should_stop, so later steps never see a finished or, in Lazy
// mode, non-empty result.
template <std::size_t N>
void run_sequence(Dispatch& d, const Step (&steps)[N]) {
    for (Step step : steps) {
        step(d);
        if (d.should_stop()) return;
    }
}

}  // namespace

// PdfUa1 runs the PDF/UA sequence; every other profile, including the PDF/A-2 and PDF/A-3 ones,
// runs the PDF/A sequence.
ValidationFailures collect_validation_failures(const PdfDocument& document, ValidationProfile profile,
                                               ValidationMode mode) {
    Dispatch d{document, profile, mode, {}};
    if (profile == ValidationProfile::PdfUa1) {
        run_sequence(d, kPdfuaSequence);
    } else {
        run_sequence(d, kPdfaSequence);
    }
    return std::move(d.out);
}

// ---------------------------------------------------------------------------
// Finishing a report

std::string remap_local_rule_id(ValidationProfile profile, std::string_view rule_id) {
    std::string_view prefix;
    switch (profile) {
        case ValidationProfile::PdfA2b: prefix = "PDFA2B"; break;
        case ValidationProfile::PdfA2a: prefix = "PDFA2A"; break;
        case ValidationProfile::PdfA2u: prefix = "PDFA2U"; break;
        case ValidationProfile::PdfA3b: prefix = "PDFA3B"; break;
        case ValidationProfile::PdfA3a: prefix = "PDFA3A"; break;
        case ValidationProfile::PdfA3u: prefix = "PDFA3U"; break;
        // PDF/A-1 and PDF/UA-1 ids are returned unchanged.
        default: return std::string(rule_id);
    }
    // Swaps the seven-character PDF/A-1 prefix, e.g. "PDFA1B-CATALOG-001" under PdfA2u becomes
    // "PDFA2U-CATALOG-001"; other ids pass through.
    if (rule_id.size() >= 7 && (rule_id.starts_with("PDFA1A-") || rule_id.starts_with("PDFA1B-"))) {
        std::string out(prefix);
        out.push_back('-');
        out.append(rule_id.substr(7));
        return out;
    }
    return std::string(rule_id);
}

std::size_t implemented_check_count(ValidationProfile profile) {
    // Indexed by the profile's underlying enum value, so entries must follow enumerator order.
    static constexpr std::size_t kCounts[kProfileCount] = {134, 140, 144, 154, 146, 146, 156, 148, 104};
    return kCounts[static_cast<int>(profile)];
}

ValidationReport finish_report(PdfDocument document, ValidationProfile profile, ValidationFailures failures,
                               std::size_t implemented_rules) {
    ValidationReport report;
    // Ids are rewritten before sorting so that order and distinct counts use the final ids.
    for (auto& f : failures.entries) f.rule_id = remap_local_rule_id(profile, f.rule_id);
    // The stable sort keeps failures of one rule in the order they were found.
    std::stable_sort(failures.entries.begin(), failures.entries.end(),
                     [](const ValidationFailure& a, const ValidationFailure& b) { return a.rule_id < b.rule_id; });
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < failures.entries.size(); ++i) {
        // After sorting, equal ids are adjacent, so ids A, B, A sort to A, A, B and give 2
        // distinct failed rules.
        if (i == 0 || failures.entries[i].rule_id != failures.entries[i - 1].rule_id) ++distinct;
    }
    report.rules.total = implemented_rules;
    report.rules.failed = distinct;
    // Clamped at zero so that more distinct failed rules than implemented ones cannot wrap the
    // unsigned count.
    report.rules.passed = implemented_rules > distinct ? implemented_rules - distinct : 0;
    report.checks.failed = failures.failed_checks;
    // Compliance depends only on whether any failure entry exists.
    report.is_compliant = failures.entries.empty();
    report.failures = std::move(failures.entries);
    report.profile = profile;
    report.document = std::move(document);
    return report;
}

// ---------------------------------------------------------------------------
// Drivers

Result<ValidationReport, ValidationError> validate_bytes_with_mode(std::span<const std::uint8_t> bytes,
                                                                   std::optional<ValidationProfile> profile,
                                                                   const SafetyLimits& limits, ValidationMode mode) {
    auto prepared = prepare_for_validation_with_font_summary(bytes, limits, true);
    if (!prepared) return ValidationError::from_pdf(std::move(prepared).error());
    ValidationPreparation& prep = prepared.value();
    if (!profile) {
        // The declared profile is consulted only when the caller supplied none.
        auto declared = declared_profile(prep.normalized);
        if (!declared) return std::move(declared).error();
        profile = declared.value();
    }
    ValidationFailures failures = collect_validation_failures(prep.normalized, *profile, mode);
    return finish_report(std::move(prep.normalized), *profile, std::move(failures), implemented_check_count(*profile));
}

// Runs in Lazy mode and returns only pass/fail with the profile used, building no report.
Result<ComplianceResult, ValidationError> validate_bytes_lazy(std::span<const std::uint8_t> bytes,
                                                              std::optional<ValidationProfile> profile,
                                                              const SafetyLimits& limits) {
    auto prepared = prepare_for_validation_with_font_summary(bytes, limits, false);
    if (!prepared) return ValidationError::from_pdf(std::move(prepared).error());
    ValidationPreparation& prep = prepared.value();
    if (!profile) {
        auto declared = declared_profile(prep.normalized);
        if (!declared) return std::move(declared).error();
        profile = declared.value();
    }
    ValidationFailures failures = collect_validation_failures(prep.normalized, *profile, ValidationMode::Lazy);
    return ComplianceResult{failures.empty(), *profile};
}

}  // namespace orlune
