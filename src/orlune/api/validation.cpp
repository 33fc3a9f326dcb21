#include "orlune/api/validation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "orlune/base/text_format.h"
#include "orlune/document/document.h"
#include "orlune/metadata/metadata.h"
#include "orlune/dispatch/dispatch.h"
#include "orlune/rules/failures.h"
#include "orlune/inspection/inspection.h"

namespace orlune {

// ---------------------------------------------------------------------------
// Reading input

namespace {

ValidationError io_error(int error) {
    return ValidationError::input_io(error, std::system_category().message(error));
}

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
    if (native.find('\0') != std::string::npos) {
        return ValidationError::input_io(EINVAL, "file name contained an unexpected NUL byte");
    }
    // Opening never waits for a writer (a FIFO without one then reads as
    // empty); reading blocks as usual.
    int raw_fd;
    do {
        raw_fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (raw_fd < 0 && errno == EINTR);
    if (raw_fd < 0) return io_error(errno);
    FileDescriptor fd(raw_fd);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return io_error(errno);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return io_error(errno);
    const bool regular = S_ISREG(info.st_mode);
    const auto size = regular ? static_cast<std::uint64_t>(info.st_size < 0 ? 0 : info.st_size) : 0;
    if (size > limits.max_input_size) {
        return ValidationError::from_pdf(PdfError::input_too_large(size, limits.max_input_size));
    }
    // Never read more than one byte past the limit: a file that grows while it
    // is read, or a device without end, is caught without reading all of it.
    // A regular file is read into a buffer of its size; anything else into
    // blocks joined once at the end, so the memory held stays the bytes read.
    const std::uint64_t cap = saturating_add(limits.max_input_size, 1);
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, cap)));
    std::vector<std::vector<std::uint8_t>> blocks;  // past the size the file had when opened
    std::uint64_t total = 0;
    while (total < cap) {
        std::vector<std::uint8_t>* target = &bytes;
        if (bytes.size() >= size) {
            if (blocks.empty() || blocks.back().size() == kBlock) {
                blocks.emplace_back();
                blocks.back().reserve(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, cap - total)));
            }
            target = &blocks.back();
        }
        const std::size_t room = target == &bytes ? static_cast<std::size_t>(size - bytes.size())
                                                  : kBlock - target->size();
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, cap - total));
        const std::size_t at = target->size();
        target->resize(at + want);
        ssize_t got;
        do {
            got = ::read(fd.get(), target->data() + at, want);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return io_error(errno);
        target->resize(at + static_cast<std::size_t>(got));
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
    }
    if (total > limits.max_input_size) {
        return ValidationError::from_pdf(PdfError::input_too_large(total, limits.max_input_size));
    }
    if (!blocks.empty()) {
        bytes.reserve(static_cast<std::size_t>(total));
        for (auto& block : blocks) {
            bytes.insert(bytes.end(), block.begin(), block.end());
            std::vector<std::uint8_t>().swap(block);
        }
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Profiles

namespace {

// The profile the PDF/A identification schema of `xmp` declares
// (pdfaid:part and pdfaid:conformance).
Result<ValidationProfile, ValidationError> declared_pdfa_profile(const XmpMetadata& xmp) {
    using E = ValidationError;
    if (xmp.pdfa_parts.size() != 1) {
        return E::invalid_profile_declaration("expected exactly one pdfaid:part value, found " +
                                              quoted_list(xmp.pdfa_parts));
    }
    auto part = xmp_integer_value(xmp.pdfa_parts[0]);
    if (!part) {
        return E::invalid_profile_declaration(
            format_text("pdfaid:part value {} is not an integer", debug_quoted(xmp.pdfa_parts[0])));
    }
    if (xmp.pdfa_conformances.size() > 1) {
        return E::invalid_profile_declaration("expected at most one pdfaid:conformance value, found " +
                                              quoted_list(xmp.pdfa_conformances));
    }
    std::optional<std::string> conformance;
    if (!xmp.pdfa_conformances.empty()) conformance = xmp.pdfa_conformances[0];
    std::optional<ValidationProfile> profile;
    if (*part >= 0 && *part <= 255) {
        if (!conformance) {
            // A part without conformance levels is declared by its part alone.
            profile = profile_of(StandardFamily::PdfA, static_cast<int>(*part), 0);
        } else if (conformance->size() == 1) {
            const char level = (*conformance)[0];
            // Declared levels are capital letters; the profile table's are small.
            if (level >= 'A' && level <= 'Z') {
                profile = profile_of(StandardFamily::PdfA, static_cast<int>(*part), static_cast<char>(level - 'A' + 'a'));
            }
        }
    }
    if (!profile) {
        std::string shown = conformance ? "Some(" + debug_quoted(*conformance) + ")" : "None";
        return E::invalid_profile_declaration(format_text(
            "pdfaid:part {} and pdfaid:conformance {} do not identify a supported PDF/A profile", *part, shown));
    }
    return *profile;
}

// The profile the PDF/UA identification schema of `xmp` declares
// (pdfuaid:part).
Result<ValidationProfile, ValidationError> declared_pdfua_profile(const XmpMetadata& xmp) {
    using E = ValidationError;
    if (xmp.pdfua_parts.size() != 1) {
        return E::invalid_profile_declaration("expected exactly one pdfuaid:part value, found " +
                                              quoted_list(xmp.pdfua_parts));
    }
    auto part = xmp_integer_value(xmp.pdfua_parts[0]);
    if (!part) {
        return E::invalid_profile_declaration(
            format_text("pdfuaid:part value {} is not an integer", debug_quoted(xmp.pdfua_parts[0])));
    }
    std::optional<ValidationProfile> profile;
    if (*part >= 0 && *part <= 255) profile = profile_of(StandardFamily::PdfUa, static_cast<int>(*part), 0);
    if (!profile) {
        return E::invalid_profile_declaration(
            format_text("pdfuaid:part {} does not identify a supported PDF/UA profile", *part));
    }
    return *profile;
}

ValidationError unreadable_xmp(const std::string& reason) {
    return ValidationError::invalid_profile_declaration("XMP metadata could not be parsed: " + reason);
}

}  // namespace

Result<ValidationProfile, ValidationError> declared_profile(const PdfDocument& document) {
    using E = ValidationError;
    if (document.xmp_parse_error) return unreadable_xmp(*document.xmp_parse_error);
    if (!document.xmp) return E::missing_profile_declaration();
    const XmpMetadata& xmp = *document.xmp;
    if (xmp.pdfa_identification_present && xmp.pdfua_identification_present) {
        std::string reason = "both PDF/A and PDF/UA identification schemas are present";
        auto pdfa = declared_pdfa_profile(xmp);
        auto pdfua = declared_pdfua_profile(xmp);
        if (pdfa && pdfua) {
            reason += format_text(" ({} and {})", display_name(pdfa.value()), display_name(pdfua.value()));
        }
        return E::invalid_profile_declaration(reason);
    }
    if (xmp.pdfa_identification_present) return declared_pdfa_profile(xmp);
    if (xmp.pdfua_identification_present) return declared_pdfua_profile(xmp);
    return E::missing_profile_declaration();
}

Result<std::vector<ValidationProfile>, ValidationError> declared_profiles(const PdfDocument& document) {
    if (document.xmp_parse_error) return unreadable_xmp(*document.xmp_parse_error);
    std::vector<ValidationProfile> profiles;
    if (!document.xmp) return profiles;
    const XmpMetadata& xmp = *document.xmp;
    if (xmp.pdfa_identification_present) {
        auto profile = declared_pdfa_profile(xmp);
        if (!profile) return std::move(profile).error();
        profiles.push_back(profile.value());
    }
    if (xmp.pdfua_identification_present) {
        auto profile = declared_pdfua_profile(xmp);
        if (!profile) return std::move(profile).error();
        profiles.push_back(profile.value());
    }
    return profiles;
}

Result<std::vector<ValidationProfile>, ValidationError> declared_profiles_of(std::span<const std::uint8_t> bytes,
                                                                             const SafetyLimits& limits) {
    // An on-demand load reads only the objects the document's facts need,
    // the metadata among them, and answers as a whole load would.
    auto prepared = prepare_for_validation(bytes, limits, ObjectLoading::OnDemand);
    if (!prepared) return ValidationError::from_pdf(std::move(prepared).error());
    return declared_profiles(prepared->normalized);
}

// ---------------------------------------------------------------------------
// Finishing a report

std::size_t implemented_check_count(ValidationProfile profile) { return rule_table().rule_count(profile); }

ValidationReport finish_report(const PdfDocument& document, ValidationProfile profile, ValidationFailures failures,
                               std::size_t implemented_rules) {
    ValidationReport report;
    for (auto& f : failures.entries) f.rule_id = remap_local_rule_id(profile, f.rule_id);
    std::stable_sort(failures.entries.begin(), failures.entries.end(),
                     [](const ValidationFailure& a, const ValidationFailure& b) { return a.rule_id < b.rule_id; });
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < failures.entries.size(); ++i) {
        if (i == 0 || failures.entries[i].rule_id != failures.entries[i - 1].rule_id) ++distinct;
    }
    report.rules.total = implemented_rules;
    report.rules.failed = distinct;
    report.rules.passed = implemented_rules > distinct ? implemented_rules - distinct : 0;
    report.checks.failed = failures.failed_checks;
    report.is_compliant = failures.entries.empty();
    report.failures = std::move(failures.entries);
    report.profile = profile;
    report.document = DocumentFacts{document.version, document.encrypted, document.page_count, document.object_count};
    return report;
}

// ---------------------------------------------------------------------------
// Lazy runs

namespace {

Result<ValidationProfile, ValidationError> choose_profile(std::optional<ValidationProfile> given,
                                                          const PdfDocument& document) {
    if (given) return *given;
    return declared_profile(document);
}

// A lazy run reads objects on demand, so that a document failing a
// document-level rule is judged from a few objects. When the reader meets
// damage on the way, the run starts again from a whole load, which reads a
// damaged file as exhaustive validation does. A profile `accept` refuses is
// answered non-compliant without a run.
Result<ComplianceResult, ValidationError> lazy_validation(std::span<const std::uint8_t> bytes,
                                                          std::optional<ValidationProfile> given,
                                                          const SafetyLimits& limits, const EmbeddedFileJudge& judge,
                                                          bool (*accept)(ValidationProfile) = nullptr,
                                                          ContentWork* shared = nullptr) {
    {
        auto prepared = prepare_for_validation(bytes, limits, ObjectLoading::OnDemand);
        if (!prepared) return ValidationError::from_pdf(std::move(prepared).error());
        auto profile = choose_profile(given, prepared->normalized);
        if (!profile) return std::move(profile).error();
        if (accept && !accept(*profile)) return ComplianceResult{false, *profile};
        auto compliant =
            lazy_compliance_on_demand(std::move(prepared).value(), bytes, limits, *profile, judge, shared);
        if (compliant) {
            if (!*compliant) return ValidationError::from_pdf(std::move(*compliant).error());
            return ComplianceResult{**compliant, *profile};
        }
    }
    auto prepared = prepare_for_validation(bytes, limits, ObjectLoading::Whole);
    if (!prepared) return ValidationError::from_pdf(std::move(prepared).error());
    auto profile = choose_profile(given, prepared->normalized);
    if (!profile) return std::move(profile).error();
    if (accept && !accept(*profile)) return ComplianceResult{false, *profile};
    auto syntax = with_syntax(*prepared, bytes, limits);
    if (!syntax) return ValidationError::from_pdf(std::move(syntax).error());
    auto compliant = lazy_compliance(std::move(prepared).value(), bytes, limits, *syntax, *profile, judge, shared);
    if (!compliant) return ValidationError::from_pdf(std::move(compliant).error());
    return ComplianceResult{*compliant, *profile};
}

}  // namespace

// ---------------------------------------------------------------------------
// Embedded files

namespace {

// An embedded file is judged by a lazy validation against the PDF/A-1 or
// PDF/A-2 profile it declares (any conformance level), and it may embed
// files in turn. One call validates embedded files at most
// kMaxEmbeddingDepth levels deep, each within the caller's limits, and
// keeps two budgets:
// - the files the validated document embeds itself (a portfolio may hold
//   thousands) are validated one at a time, at most kMaxAttachedValidations
//   of them (and never more than max_object_count), holding no more than
//   max_total_decoded_content_size decoded bytes in all, as much as the
//   document's own content may hold;
// - the files embedded in those, on every deeper level together, share
//   kMaxNestedValidations validations.
// All nested validations together decode at most
// max_total_decoded_content_size bytes of content and run at most the
// content work budget of that content (content_work_budget), as much as
// the document's own content may: each draws on what the ones before it
// left. Past a bound an embedded file counts as not compliant. A document that
// embeds itself, or N attachments on each of D levels, thus costs a bounded
// number of validations, never N to the power D.
constexpr std::uint32_t kMaxEmbeddingDepth = 3;
constexpr std::uint64_t kMaxAttachedValidations = 10000;
constexpr std::uint32_t kMaxNestedValidations = 64;

struct NestedValidations {
    explicit NestedValidations(const SafetyLimits& limits)
        : attached(std::min(kMaxAttachedValidations, limits.max_object_count)),
          attached_bytes(limits.max_total_decoded_content_size) {}

    std::uint64_t attached;        // validations left for the document's own files
    std::uint64_t attached_bytes;  // decoded bytes left for them
    std::uint32_t nested = kMaxNestedValidations;  // validations left for the files inside those
    ContentWork content;  // the content decoded and run by all of them

    // Takes one validation of `size` decoded bytes embedded at `depth`, or
    // answers that none is left.
    bool take(std::uint32_t depth, std::uint64_t size) {
        if (depth > 1) {
            if (nested == 0) return false;
            --nested;
            return true;
        }
        if (attached == 0 || size > attached_bytes) return false;
        --attached;
        attached_bytes -= size;
        return true;
    }
};

EmbeddedFileJudge embedded_file_judge(const SafetyLimits& limits, std::uint32_t depth, NestedValidations& budget);

// Whether bytes embedded at `depth` (1 for the files of the validated
// document) are a compliant PDF/A-1 or PDF/A-2 document. Every error of the
// nested validation counts as not compliant.
bool is_embedded_pdfa(std::span<const std::uint8_t> bytes, const SafetyLimits& limits, std::uint32_t depth,
                      NestedValidations& budget) {
    if (depth > kMaxEmbeddingDepth || !budget.take(depth, bytes.size())) return false;
    auto answer = lazy_validation(
        bytes, std::nullopt, limits, embedded_file_judge(limits, depth + 1, budget),
        [](ValidationProfile profile) {
            const auto part = pdfa_part(profile);
            return part == 1 || part == 2;
        },
        &budget.content);
    return answer && answer->is_compliant;
}

// The judge of the files embedded at `depth`. The limits and the budget
// belong to the outermost call, which outlives every nested validation.
EmbeddedFileJudge embedded_file_judge(const SafetyLimits& limits, std::uint32_t depth, NestedValidations& budget) {
    return [&limits, depth, &budget](std::span<const std::uint8_t> bytes) {
        return is_embedded_pdfa(bytes, limits, depth, budget);
    };
}

}  // namespace

// ---------------------------------------------------------------------------
// Drivers

Result<ValidationReport, ValidationError> validate_bytes_with_mode(std::span<const std::uint8_t> bytes,
                                                                   std::optional<ValidationProfile> given,
                                                                   const SafetyLimits& limits, ValidationMode mode) {
    auto prepared = prepare_for_validation_with_font_summary(bytes, limits);
    if (!prepared) return ValidationError::from_pdf(std::move(prepared).error());
    auto profile = choose_profile(given, prepared->normalized);
    if (!profile) return std::move(profile).error();
    NestedValidations nested(limits);
    auto inspected = into_inspections(std::move(prepared).value(), bytes, limits, inspection_plan(*profile),
                                      embedded_file_judge(limits, 1, nested));
    if (!inspected) return ValidationError::from_pdf(std::move(inspected).error());
    ValidationFailures failures = collect_validation_failures(inspected->document, inspected->summary, *profile, mode);
    return finish_report(inspected->document, *profile, std::move(failures), implemented_check_count(*profile));
}

Result<ComplianceResult, ValidationError> validate_bytes_lazy(std::span<const std::uint8_t> bytes,
                                                              std::optional<ValidationProfile> given,
                                                              const SafetyLimits& limits) {
    NestedValidations nested(limits);
    return lazy_validation(bytes, given, limits, embedded_file_judge(limits, 1, nested));
}

}  // namespace orlune
