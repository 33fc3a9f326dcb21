#include "orlune/api/validation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>
#include <system_error>

#include "orlune/content/content_executor.h"
#include "orlune/metadata/info_consistency.h"
#include "orlune/base/text_format.h"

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
    int raw_fd;
    do {
        raw_fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    } while (raw_fd < 0 && errno == EINTR);
    if (raw_fd < 0) return io_error(errno);
    FileDescriptor fd(raw_fd);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return io_error(errno);
    const auto size = static_cast<std::uint64_t>(info.st_size < 0 ? 0 : info.st_size);
    if (size > limits.max_input_size) {
        return ValidationError::from_pdf(PdfError::input_too_large(size, limits.max_input_size));
    }
    // Never read more than one byte past the limit: a file that grows while it
    // is read is caught without reading all of it.
    const std::uint64_t cap = saturating_add(limits.max_input_size, 1);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, cap)));
    std::uint8_t chunk[65536];
    while (bytes.size() < cap) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, cap - bytes.size()));
        ssize_t got = ::read(fd.get(), chunk, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return io_error(errno);
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (bytes.size() > limits.max_input_size) {
        return ValidationError::from_pdf(PdfError::input_too_large(bytes.size(), limits.max_input_size));
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Profiles

Result<ValidationProfile, ValidationError> declared_profile(const PdfDocument& document) {
    using E = ValidationError;
    if (document.xmp_parse_error) {
        return E::invalid_profile_declaration("XMP metadata could not be parsed: " + *document.xmp_parse_error);
    }
    if (!document.xmp) return E::missing_profile_declaration();
    const XmpMetadata& xmp = *document.xmp;
    if (xmp.pdfa_identification_present && xmp.pdfua_identification_present) {
        return E::invalid_profile_declaration("both PDF/A and PDF/UA identification schemas are present");
    }
    if (xmp.pdfa_identification_present) {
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
        if (*part != 1) {
            return E::invalid_profile_declaration(
                format_text("pdfuaid:part {} does not identify a supported PDF/UA profile", *part));
        }
        return ValidationProfile::PdfUa1;
    }
    return E::missing_profile_declaration();
}

// ---------------------------------------------------------------------------
// Rule dispatch

namespace {

struct Dispatch {
    const PdfDocument& document;
    const InspectionSummary& summary;
    ValidationProfile profile;
    ValidationMode mode;
    std::optional<InspectionStage> stage;
    ValidationFailures out;
    bool finished = false;  // a step ended the sequence
};

using StepFn = void (*)(Dispatch&);

// One row of a rule sequence: a step, or a cut point that ends a staged lazy
// evaluation at the named stages (the facts of later steps are not complete).
struct Row {
    StepFn step = nullptr;
    bool stops_early = true;  // in lazy mode, stop after this step when something failed
    InspectionStage cut[2] = {};
    int cuts = 0;
};

constexpr Row step(StepFn fn, bool stops_early = true) { return Row{fn, stops_early, {}, 0}; }
constexpr Row cut_at(InspectionStage a) { return Row{nullptr, false, {a, a}, 1}; }
constexpr Row cut_at(InspectionStage a, InspectionStage b) { return Row{nullptr, false, {a, b}, 2}; }

ValidationFailure conformance_failure(std::string rule, std::string message, std::optional<PdfObjectId> id) {
    return failure(std::move(rule), std::move(message), id, FailureCategory::Conformance);
}

ValidationFailure metadata_failure(std::string rule, std::string message, std::optional<PdfObjectId> id) {
    return failure(std::move(rule), std::move(message), id, FailureCategory::Metadata);
}

// --- PDF/A steps ---

void pdfa_encryption(Dispatch& d) {
    if (!d.document.encrypted) return;
    d.out.push(conformance_failure("PDFA1B-ENCRYPTION-001", "PDF/A-1b does not permit encryption", std::nullopt));
    // Nothing below the catalog can be read: no other rule can be judged.
    if (d.document.encrypted_content_unavailable) d.finished = true;
}

void pdfa_header(Dispatch& d) { validate_header(d.profile, d.summary.header, d.out); }

void pdfa_trailer_id(Dispatch& d) { validate_trailer_id(d.profile, d.summary.header, d.document, d.out); }

void pdfa_linearized_trailer_id(Dispatch& d) {
    if (is_pdfa_1(d.profile)) validate_linearized_trailer_id(d.summary.header, d.out);
}

void pdfa_catalog(Dispatch& d) {
    if (d.document.catalog_present) return;
    d.out.push(conformance_failure("PDFA1B-CATALOG-001", "document trailer does not resolve to a Catalog dictionary",
                                   d.document.catalog_reference));
}

void pdfa_metadata_structure(Dispatch& d) {
    if (d.document.catalog_metadata.valid()) return;
    d.out.push(metadata_failure("PDFA1B-METADATA-STRUCTURE-001",
                                "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML",
                                d.document.xmp_object));
}

void pdfa_metadata_filter(Dispatch& d) {
    const auto& m = d.document.catalog_metadata;
    if (!(m.is_stream && m.has_filter)) return;
    d.out.push(metadata_failure("PDFA1B-METADATA-FILTER-001",
                                "the catalog metadata stream dictionary contains a Filter key", d.document.xmp_object));
}

// --- XMP metadata and identification ---

// The PDF/A part or conformance check of the identification values.
std::optional<ValidationFailure> pdfa_part_check(const std::vector<std::string>& values, ValidationProfile profile,
                                                 std::optional<PdfObjectId> xmp_object) {
    const int part = pdfa_part(profile).value_or(0);
    if (values.size() == 1 && xmp_integer_value(values[0]) == part) return std::nullopt;
    return metadata_failure("PDFA1B-ID-PART-001",
                            format_text("XMP declares {} values {}, expected exactly {}", "PDF/A part",
                                        quoted_list(values), format_text("one value {}", part)),
                            xmp_object);
}

bool conformance_value_accepted(const std::vector<std::string>& values, ValidationProfile profile) {
    if (values.size() != 1 || values[0].size() != 1) return false;
    const char c = values[0][0];
    switch (profile) {
        case ValidationProfile::PdfA1b: return c == 'A' || c == 'B';
        case ValidationProfile::PdfA1a:
        case ValidationProfile::PdfA2a:
        case ValidationProfile::PdfA3a: return c == 'A';
        case ValidationProfile::PdfA2b:
        case ValidationProfile::PdfA3b: return c == 'B';
        case ValidationProfile::PdfA2u:
        case ValidationProfile::PdfA3u: return c == 'U';
        case ValidationProfile::PdfUa1: return false;
    }
    return false;
}

std::optional<ValidationFailure> pdfa_conformance_check(const std::vector<std::string>& values,
                                                        ValidationProfile profile,
                                                        std::optional<PdfObjectId> xmp_object) {
    if (conformance_value_accepted(values, profile)) return std::nullopt;
    const bool level_a = is_level_a(profile);
    const bool level_u = profile == ValidationProfile::PdfA2u || profile == ValidationProfile::PdfA3u;
    return metadata_failure(level_a ? "PDFA1A-ID-CONFORMANCE-001" : "PDFA1B-ID-CONFORMANCE-001",
                            format_text("XMP declares {} values {}, expected exactly {}", "PDF/A conformance",
                                        quoted_list(values), level_a ? "one A" : level_u ? "one U" : "one B"),
                            xmp_object);
}

std::string joined_set(const std::set<std::string>& entries) {
    std::string out;
    for (const auto& e : entries) {
        if (!out.empty()) out.append(", ");
        out.append(e);
    }
    return out;
}

void pdfa_xmp_parse(Dispatch& d) {
    if (!d.document.xmp_parse_error) return;
    d.out.push(metadata_failure("PDFA1B-XMP-001", "XMP metadata cannot be parsed: " + *d.document.xmp_parse_error,
                                d.document.xmp_object));
}

constexpr std::string_view kExtensionTestRules[19][2] = {
    {"PDFA1B-XMP-EXTENSION-FIELDS-001", "an XMP extension-schema object contains a field not defined by PDF/A-1"},
    {"PDFA1B-XMP-EXTENSION-CONTAINER-001", "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001", "an extension schema definition has an invalid pdfaSchema:schema field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001",
     "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001", "an extension schema definition has an invalid pdfaSchema:prefix field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001", "an extension schema definition has an invalid property sequence"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001",
     "an extension schema definition has an invalid value-type sequence"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001", "an extension-schema property has an invalid pdfaProperty:name field"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001",
     "an extension-schema property has an invalid or undefined value type"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001", "an extension-schema property has an invalid category"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001", "an extension-schema property has an invalid description"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001", "an extension-schema value type has an invalid pdfaType:type field"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001", "an extension-schema value type has an invalid namespace URI"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001", "an extension-schema value type has an invalid prefix field"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001", "an extension-schema value type has an invalid description"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001", "an extension-schema value type has an invalid field sequence"},
    {"PDFA1B-XMP-EXTENSION-FIELD-NAME-001", "an extension-schema field has an invalid name"},
    {"PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001", "an extension-schema field has an invalid or undefined value type"},
    {"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", "an extension-schema field has an invalid description"},
};

// The packet, schema and identification-prefix rules, as one step.
void pdfa_xmp_content(Dispatch& d) {
    if (!d.document.xmp) return;
    const XmpMetadata& x = *d.document.xmp;
    const auto id = d.document.xmp_object;
    const bool pdfa23 = is_pdfa_2_or_3(d.profile);
    auto& out = d.out;
    if (x.packet_header_has_bytes)
        out.push(metadata_failure("PDFA1B-XMP-PACKET-BYTES-001",
                                  "the XMP packet header contains the forbidden bytes attribute", id));
    if (x.packet_header_has_encoding)
        out.push(metadata_failure("PDFA1B-XMP-PACKET-ENCODING-001",
                                  "the XMP packet header contains the forbidden encoding attribute", id));
    if (pdfa23 && !x.actual_encoding_is_utf8)
        out.push(metadata_failure("PDFA1B-XMP-ENCODING-001", "the XMP package must be encoded as UTF-8", id));
    if (!x.invalid_predefined_xmp_properties.empty())
        out.push(metadata_failure("PDFA1B-XMP-PREDEFINED-PROPERTY-001",
                                  "XMP uses undefined predefined-schema properties: " +
                                      joined_set(x.invalid_predefined_xmp_properties),
                                  id));
    if (!x.invalid_predefined_xmp_value_types.empty())
        out.push(metadata_failure("PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
                                  "XMP predefined-schema properties use incompatible value shapes: " +
                                      joined_set(x.invalid_predefined_xmp_value_types),
                                  id));
    if (!x.undefined_extension_xmp_properties.empty())
        out.push(metadata_failure("PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
                                  "XMP extension properties are absent from the current extension schemas: " +
                                      joined_set(x.undefined_extension_xmp_properties),
                                  id));
    if (pdfa23 && (!x.invalid_predefined_xmp_properties.empty() || !x.undefined_extension_xmp_properties.empty()))
        out.push(metadata_failure("PDFA1B-XMP-PROPERTY-DEFINITION-001",
                                  "XMP contains a property not defined by a predefined or declared extension schema",
                                  id));
    if (!x.invalid_extension_xmp_value_types.empty())
        out.push(metadata_failure("PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
                                  "XMP extension properties use incompatible declared value shapes: " +
                                      joined_set(x.invalid_extension_xmp_value_types),
                                  id));
    for (std::uint8_t test : x.extension_schema_failed_tests) {
        if (test < 1 || test > 19) continue;
        out.push(metadata_failure(std::string(kExtensionTestRules[test - 1][0]),
                                  std::string(kExtensionTestRules[test - 1][1]), id));
    }
    for (std::uint8_t test : x.identification_prefix_failed_tests) {
        static constexpr std::string_view kRules[] = {"PDFA1B-ID-PART-PREFIX-001", "PDFA1B-ID-CONFORMANCE-PREFIX-001",
                                                      "PDFA1B-ID-AMD-PREFIX-001", "PDFA1B-ID-CORR-PREFIX-001"};
        static constexpr std::string_view kNames[] = {"part", "conformance", "amd", "corr"};
        if (test < 4 || test > 7) continue;
        if (test == 7 && !pdfa23) continue;
        out.push(metadata_failure(
            std::string(kRules[test - 4]),
            format_text("the PDF/A identification {} property uses a lexical prefix other than pdfaid",
                        kNames[test - 4]),
            id));
    }
}

void pdfa_identification_schema(Dispatch& d) {
    if (d.document.xmp && d.document.xmp->pdfa_identification_present) return;
    d.out.push(metadata_failure("PDFA1B-ID-SCHEMA-001", "XMP does not contain the PDF/A Identification schema",
                                d.document.xmp_object));
}

void pdfa_identification_values(Dispatch& d) {
    if (!d.document.xmp || !d.document.xmp->pdfa_identification_present) return;
    const XmpMetadata& x = *d.document.xmp;
    if (auto f = pdfa_part_check(x.pdfa_parts, d.profile, d.document.xmp_object)) d.out.push(std::move(*f));
    if (auto f = pdfa_conformance_check(x.pdfa_conformances, d.profile, d.document.xmp_object))
        d.out.push(std::move(*f));
}

void pdfa_info_consistency(Dispatch& d) {
    if (is_pdfa_1(d.profile)) validate_info_consistency(d.document, d.out);
}

void pdfa_output_intents(Dispatch& d) { validate_output_intents(d.profile, d.document, d.out); }

// Level a: PDFA1A-LANG-001 over the marked-content property lists of content
// (the document-level half joins from the document features).
void pdfa_content_language(Dispatch& d) {
    if (!is_level_a(d.profile)) return;
    const auto& content = d.summary.content;
    const auto failures = language_tag_failures(content.marked_content_languages,
                                                is_pdfa_1(d.profile) ? is_language_tag : is_language_tag_pdfa23);
    aggregate_failures_with_location(failures, "PDFA1A-LANG-001", std::nullopt, d.out);
}

void pdfa_syntax_and_streams(Dispatch& d) {
    // PDF/A-2/3: names read as text must be UTF-8 (the structure-type half
    // joins from the document features).
    if (is_pdfa_2_or_3(d.profile) && !d.summary.unicode_names.failures.empty()) {
        aggregate_failures(d.summary.unicode_names.failures, "PDFA1B-UNICODE-NAME-001", d.out);
    }
    validate_object_limits(d.profile, d.summary.object_limits, d.summary.content, d.out);
    validate_stream_safety(d.profile, d.summary.stream_safety, d.summary.content, d.out);
}

// --- PDF/UA-1 steps ---

void pdfua_identification_schema(Dispatch& d) {
    if (d.document.xmp && d.document.xmp->pdfua_identification_present) return;
    d.out.push(metadata_failure("PDFUA1-ID-SCHEMA-001", "XMP does not contain the PDF/UA Identification schema",
                                d.document.xmp_object));
}

void pdfua_identification_part(Dispatch& d) {
    const auto id = d.document.xmp_object;
    if (!d.document.xmp) {
        d.out.push(metadata_failure("PDFUA1-ID-PART-001", format_text("XMP has no {} declaration", "pdfuaid:part"), id));
        return;
    }
    const auto& parts = d.document.xmp->pdfua_parts;
    if (parts.size() == 1 && xmp_integer_value(parts[0]) == 1) return;
    d.out.push(metadata_failure("PDFUA1-ID-PART-001",
                                format_text("XMP declares {} values {}, expected exactly {}", "PDF/UA part",
                                            quoted_list(parts), "one value 1"),
                                id));
}

template <std::uint8_t Test>
void pdfua_identification_prefix(Dispatch& d) {
    static constexpr std::string_view kRules[] = {"PDFUA1-ID-PART-PREFIX-001", "PDFUA1-ID-AMD-PREFIX-001",
                                                  "PDFUA1-ID-CORR-PREFIX-001"};
    static constexpr std::string_view kNames[] = {"part", "amd", "corr"};
    if (!d.document.xmp || !d.document.xmp->pdfua_identification_prefix_failed_tests.contains(Test)) return;
    d.out.push(metadata_failure(
        std::string(kRules[Test - 3]),
        format_text("the PDF/UA identification {} property uses a lexical prefix other than pdfuaid", kNames[Test - 3]),
        d.document.xmp_object));
}

void pdfua_metadata_title(Dispatch& d) {
    if (d.document.xmp && d.document.xmp->dc_title_present) return;
    d.out.push(metadata_failure("PDFUA1-METADATA-TITLE-001", "the catalog Metadata stream must contain a dc:title entry",
                                d.document.xmp_object));
}

void pdfua_metadata_language(Dispatch& d) {
    if (!d.document.xmp || !d.document.xmp->lang_alt_without_x_default) return;
    if (d.summary.document_features.catalog_contains_lang) return;
    d.out.push(metadata_failure("PDFUA1-METADATA-LANGUAGE-001",
                                "natural language for document metadata must be determinable from an x-default "
                                "language alternative or the catalog /Lang",
                                d.document.xmp_object));
}

void pdfua_header(Dispatch& d) { validate_pdfua_header(d.summary.header, d.out); }

void pdfua_encryption_permissions(Dispatch& d) {
    const auto& doc = d.document;
    if (!doc.encrypted) return;
    if (doc.encryption_permissions && (*doc.encryption_permissions & 512) != 0) return;
    d.out.push(conformance_failure(
        "PDFUA1-ENCRYPTION-P-001",
        "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set",
        doc.encryption_dictionary_object));
}

void pdfua_metadata_structure(Dispatch& d) {
    if (d.document.catalog_metadata.valid()) return;
    d.out.push(metadata_failure("PDFUA1-METADATA-STRUCTURE-001",
                                "the document catalog Metadata entry must resolve to a stream with /Type /Metadata "
                                "and /Subtype /XML",
                                d.document.xmp_object));
}

// Marked-content nesting and tagging of page content, and form XObjects
// whose MCIDs would have more than one structure parent.
void pdfua_content_tagging(Dispatch& d) {
    const auto& content = d.summary.content;
    aggregate_failures_with_location(content.artifacts_inside_tagged_content, "PDFUA1-ARTIFACT-NESTED-001",
                                     std::nullopt, d.out);
    aggregate_failures_with_location(content.tagged_content_inside_artifacts,
                                     "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", std::nullopt, d.out);
    aggregate_failures_with_location(content.untagged_content, "PDFUA1-CONTENT-TAGGING-001", std::nullopt, d.out);
    for (const auto& [id, form] : content.form_xobjects) {
        if (!form.contains_mcid || form.references < 2) continue;
        d.out.push(conformance_failure(
            "PDFUA1-FORM-STRUCTURE-001",
            format_text("Form XObject ({}, {}) contains marked content with MCIDs and is referenced {} times; its "
                        "semantic parent is not unique",
                        id.object_number, id.generation, form.references),
            id));
    }
}

// Language tags of marked-content property lists (the document-level list
// comes first when the document features provide it).
void pdfua_language_tags(Dispatch& d) {
    const auto failures = language_tag_failures(d.summary.content.marked_content_languages, is_language_tag_pdfua1);
    aggregate_failures_with_location(failures, "PDFUA1-LANGUAGE-TAG-001", std::nullopt, d.out);
}

using S = InspectionStage;

// The PDF/A sequence, in evaluation order. Rule groups whose inspectors have
// not landed yet are marked where they belong.
constexpr Row kPdfaSequence[] = {
    step(pdfa_encryption),             // 1
    step(pdfa_header),                 // 2
    step(pdfa_trailer_id),             // 3
    step(pdfa_linearized_trailer_id),  // 4
    step(pdfa_catalog),                // 5
    step(pdfa_metadata_structure),     // 6
    step(pdfa_metadata_filter),        // 7
    step(pdfa_xmp_parse),              // 8
    step(pdfa_xmp_content),            // 9
    step(pdfa_identification_schema),  // 10
    step(pdfa_identification_values),  // 11
    step(pdfa_info_consistency),       // 12
    // 13: structure and language rules of the accessible (level a) profiles.
    step(pdfa_content_language),       // 13 (content half)
    step(pdfa_output_intents),         // 14
    cut_at(S::Content),
    // 15, 16: ICCBased, DeviceN, Separation and device colour rules.
    cut_at(S::IccBased),
    // 17: XObject rules.
    cut_at(S::XObjects),
    // 18: graphics state and transparency rules.
    cut_at(S::Graphics),
    // 19: annotation rules.
    cut_at(S::Annotations),
    // 20: action rules.
    cut_at(S::Actions),
    // 21: form rules.
    cut_at(S::Forms),
    // 22: document-level feature rules.
    cut_at(S::DocumentFeaturesComplete),
    // 23: Unicode names, then file specifications (still to come), object
    // limits and stream safety, as one step.
    step(pdfa_syntax_and_streams),
    cut_at(S::StreamSafety, S::UnicodeNames),
    // 24, 25: font dictionary, Unicode mapping, glyph and embedding rules.
};

// The PDF/UA-1 sequence, in evaluation order. Lazy mode stops after each of
// the first ten steps; later steps run on to the next cut point.
constexpr Row kPdfuaSequence[] = {
    step(pdfua_identification_schema),     // 1
    step(pdfua_identification_part),       // 2
    step(pdfua_identification_prefix<3>),  // 3
    step(pdfua_identification_prefix<4>),
    step(pdfua_identification_prefix<5>),
    step(pdfua_header),                  // 4
    step(pdfua_encryption_permissions),  // 5
    step(pdfua_metadata_structure),      // 6
    step(pdfua_metadata_title),          // 7
    step(pdfua_metadata_language),       // 8
    // 9, 10: viewer preferences, tagging, suspects and structure root.
    // 11, 12: role map and structure rules.
    cut_at(S::DocumentFeatures),
    step(pdfua_content_tagging, false),  // 13
    cut_at(S::Content),
    // 14: language, dynamic XFA and interactive rules; the language-tag rule
    // over content is here, the rest joins it.
    step(pdfua_language_tags, false),    // 14
    cut_at(S::Annotations),
    cut_at(S::Actions),
    cut_at(S::Forms),
    // 15: font rules.
};

template <std::size_t N>
void run_sequence(Dispatch& d, const Row (&rows)[N]) {
    const bool lazy = d.mode == ValidationMode::Lazy;
    for (const Row& row : rows) {
        if (row.step) {
            row.step(d);
            if (d.finished) return;
            if (lazy && row.stops_early && !d.out.empty()) return;
            continue;
        }
        // A cut point.
        if (lazy && !d.out.empty()) return;
        if (lazy && d.stage) {
            for (int k = 0; k < row.cuts; ++k) {
                if (row.cut[k] == *d.stage) return;
            }
        }
    }
}

}  // namespace

ValidationFailures collect_validation_failures(const PdfDocument& document, const InspectionSummary& summary,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage) {
    Dispatch d{document, summary, profile, mode, stage, {}};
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
        default: return std::string(rule_id);
    }
    if (rule_id.size() >= 7 && (rule_id.starts_with("PDFA1A-") || rule_id.starts_with("PDFA1B-"))) {
        std::string out(prefix);
        out.push_back('-');
        out.append(rule_id.substr(7));
        return out;
    }
    return std::string(rule_id);
}

std::size_t implemented_check_count(ValidationProfile profile) {
    static constexpr std::size_t kCounts[kProfileCount] = {134, 140, 144, 154, 146, 146, 156, 148, 104};
    return kCounts[static_cast<int>(profile)];
}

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
// Drivers

ValidationReport validate_document(const PdfDocument& document, const InspectionSummary& summary,
                                   ValidationProfile profile, ValidationMode mode) {
    ValidationFailures failures = collect_validation_failures(document, summary, profile, mode, std::nullopt);
    return finish_report(document, profile, std::move(failures), implemented_check_count(profile));
}

namespace {

Result<ValidationProfile, ValidationError> choose_profile(std::optional<ValidationProfile> given,
                                                          const PdfDocument& document) {
    if (given) return *given;
    return declared_profile(document);
}

// Document-level conditions every compliant document meets, checked before
// any inspector runs.
bool pdfa_preflight_holds(ValidationProfile profile, const PdfDocument& document, const HeaderSummary& header) {
    ValidationFailures header_failures;
    validate_header(profile, header, header_failures);
    if (!header_failures.empty()) return false;
    if (trailer_id_missing(profile, header, document)) return false;
    if (is_pdfa_1(profile) && linearized_trailer_ids_differ(header)) return false;
    if (document.encrypted || !document.catalog_present) return false;
    const auto& m = document.catalog_metadata;
    if (!m.valid() || m.has_filter) return false;

    if (document.xmp_parse_error || !document.xmp) return false;
    const XmpMetadata& x = *document.xmp;
    if (x.packet_header_has_bytes || x.packet_header_has_encoding) return false;
    if (!x.pdfa_identification_present) return false;
    if (is_pdfa_2_or_3(profile) && !x.actual_encoding_is_utf8) return false;
    if (!x.invalid_predefined_xmp_properties.empty() || !x.invalid_predefined_xmp_value_types.empty() ||
        !x.undefined_extension_xmp_properties.empty() || !x.invalid_extension_xmp_value_types.empty() ||
        !x.extension_schema_failed_tests.empty())
        return false;
    for (std::uint8_t test : x.identification_prefix_failed_tests) {
        if (!(is_pdfa_1(profile) && test == 7)) return false;
    }
    if (pdfa_part_check(x.pdfa_parts, profile, std::nullopt)) return false;
    if (!conformance_value_accepted(x.pdfa_conformances, profile)) return false;
    return true;
}

bool pdfua_preflight_holds(const PdfDocument& document, const HeaderSummary& header) {
    if (!document.xmp) return false;
    const XmpMetadata& x = *document.xmp;
    if (!x.pdfua_identification_present) return false;
    if (x.pdfua_parts.size() != 1 || xmp_integer_value(x.pdfua_parts[0]) != 1) return false;
    for (std::uint8_t test : {3, 4, 5}) {
        if (x.pdfua_identification_prefix_failed_tests.contains(test)) return false;
    }
    if (!x.dc_title_present) return false;
    if (document.encrypted &&
        !(document.encryption_permissions && (*document.encryption_permissions & 512) != 0))
        return false;
    if (!header.has_valid_pdfa23_header) return false;
    if (!document.catalog_metadata.valid()) return false;
    return true;
}

bool evaluated_at(ValidationProfile profile, InspectionStage stage) {
    if (profile != ValidationProfile::PdfUa1) return stage != InspectionStage::DocumentFeatures;
    switch (stage) {
        case InspectionStage::DocumentFeatures:
        case InspectionStage::Content:
        case InspectionStage::Annotations:
        case InspectionStage::Actions:
        case InspectionStage::Forms:
        case InspectionStage::Complete:
            return true;
        default:
            return false;
    }
}

}  // namespace

Result<ValidationReport, ValidationError> validate_bytes_with_mode(std::span<const std::uint8_t> bytes,
                                                                   std::optional<ValidationProfile> given,
                                                                   const SafetyLimits& limits, ValidationMode mode) {
    auto prepared = prepare_for_validation_with_font_summary(bytes, limits);
    if (!prepared) return ValidationError::from_pdf(std::move(prepared).error());
    auto profile = choose_profile(given, prepared->normalized);
    if (!profile) return std::move(profile).error();
    auto inspected = into_inspections(std::move(prepared).value(), bytes, limits, InspectionPlan::for_profile(*profile));
    if (!inspected) return ValidationError::from_pdf(std::move(inspected).error());
    ValidationFailures failures =
        collect_validation_failures(inspected->document, inspected->summary, *profile, mode, std::nullopt);
    return finish_report(inspected->document, *profile, std::move(failures),
                         implemented_check_count(*profile));
}

Result<ComplianceResult, ValidationError> validate_bytes_lazy(std::span<const std::uint8_t> bytes,
                                                              std::optional<ValidationProfile> given,
                                                              const SafetyLimits& limits) {
    auto prepared = prepare_for_validation_with_font_summary(bytes, limits);
    if (!prepared) return ValidationError::from_pdf(std::move(prepared).error());
    auto chosen = choose_profile(given, prepared->normalized);
    if (!chosen) return std::move(chosen).error();
    const ValidationProfile profile = *chosen;

    auto syntax = with_syntax(*prepared, bytes, limits);
    if (!syntax) return ValidationError::from_pdf(std::move(syntax).error());

    const bool preflight = profile == ValidationProfile::PdfUa1
                               ? pdfua_preflight_holds(prepared->normalized, syntax->header)
                               : pdfa_preflight_holds(profile, prepared->normalized, syntax->header);
    if (!preflight) {
        // The answer is known, but content that breaks a decoding limit
        // still ends the run with that error.
        if (prepared->pages) {
            if (auto e = check_content_limits(prepared->document, *prepared->pages, limits)) {
                return ValidationError::from_pdf(std::move(*e));
            }
        }
        return ComplianceResult{false, profile};
    }

    StageCallback evaluate = [profile](InspectionStage stage, const PdfDocument& document,
                                       const InspectionSummary& summary) -> Result<StageDecision, PdfError> {
        if (!evaluated_at(profile, stage)) return StageDecision::Continue;
        ValidationFailures failures =
            collect_validation_failures(document, summary, profile, ValidationMode::Lazy, stage);
        return failures.empty() ? StageDecision::Continue : StageDecision::Stop;
    };
    auto outcome = into_inspections_with_syntax_staged(std::move(prepared).value(), bytes, limits, *syntax,
                                                       InspectionPlan::for_profile(profile), evaluate);
    if (!outcome) return ValidationError::from_pdf(std::move(outcome).error());
    return ComplianceResult{!outcome->stopped, profile};
}

}  // namespace orlune
