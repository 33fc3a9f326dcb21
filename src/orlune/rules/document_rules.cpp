/*
 * Registers the document-level rules in the rule table: encryption, catalog presence, the catalog
 * metadata stream and its filter, and output intents for PDF/A, plus encryption permissions and
 * the metadata stream for PDF/UA-1. Each entry names its rule ids, profiles, failure category, and
 * its step in the PDF/A or PDF/UA sequence, with kNotInSequence keeping it out of the other
 * sequence. Every check reads facts already gathered on the PdfDocument through the RuleContext
 * and pushes failures into the context's output. The PDF/A encryption check sits at step 1 because
 * it can end the sequence when encrypted content is unreadable, which stops the later steps.
 * validate_output_intents is also exported, and it can push up to three failures in one call.
 */
#include "orlune/rules/document_rules.h"

#include "orlune/base/text_format.h"
#include "orlune/document/icc_based.h"
#include "orlune/rules/rule_table.h"

namespace orlune {

namespace {

using namespace profiles;

// Each RuleId holds an id, a clause pair (the part 1 clause, then the parts 2 and 3 clause), and a
// description. A fourth argument narrows the profiles, as for the filter and profile-reference
// rules, whose empty clause marks the part they leave out.
constexpr RuleId kEncryption{"PDFA1B-ENCRYPTION-001", pdfa_clauses("6.1.3", "6.1.3"),
                             "The file is not encrypted: the trailer has no Encrypt entry."};
constexpr RuleId kCatalog{"PDFA1B-CATALOG-001", pdfa_clauses("6.1.3", "6.1.3"),
                          "The trailer Root entry resolves to a document catalog dictionary."};
constexpr RuleId kMetadataStructure{"PDFA1B-METADATA-STRUCTURE-001", pdfa_clauses("6.7.2", "6.6.2.1"),
                                    "The catalog holds a Metadata stream of Type Metadata and Subtype XML."};
// Limited to kPdfA1 even though its table entry is registered under kPdfA123, and
// pdfa_metadata_filter also returns early outside PDF/A-1, so the rule is enforced in both places.
constexpr RuleId kMetadataFilter{"PDFA1B-METADATA-FILTER-001", pdfa_clauses("6.7.2", ""),
                                 "The catalog metadata stream is not filtered.", kPdfA1};
constexpr RuleId kOutputintent{
    "PDFA1B-OUTPUTINTENT-001", pdfa_clauses("6.2.2", "6.2.3"),
    "Every destination output profile of an output intent is a valid ICC profile of an allowed class and version."};
constexpr RuleId kOutputintentIdentity{
    "PDFA1B-OUTPUTINTENT-IDENTITY-001", pdfa_clauses("6.2.2", "6.2.3"),
    "All output intents with a destination profile refer to the same profile object."};
constexpr RuleId kOutputintentProfileRef{"PDFA1B-OUTPUTINTENT-PROFILE-REF-001", pdfa_clauses("", "6.2.3"),
                                         "A PDF/X output intent has no DestOutputProfileRef entry.", kPdfA23};
constexpr RuleId kUaEncryptionP{
    "PDFUA1-ENCRYPTION-P-001", pdfua1_clause("7.16"),
    "When the file is encrypted, its permissions allow assistive technology to extract content."};
constexpr RuleId kUaMetadataStructure{"PDFUA1-METADATA-STRUCTURE-001", pdfua1_clause("7.1"),
                                      "The catalog holds a Metadata stream of Type Metadata and Subtype XML."};

}  // namespace

// ---------------------------------------------------------------------------
// Output intents

void validate_output_intents(ValidationProfile profile, const PdfDocument& document, ValidationFailures& out) {
    // Entries are visited in summary order, so that order fixes which profile failure comes first
    // in the message and which intent the identity check treats as the reference.
    const auto& entries = document.output_intents_summary.entries;
    const bool pdfa1 = is_pdfa_1(profile);

    // Findings are collected first and joined afterwards into a single failure, so any number of
    // bad profiles counts as one failed check.
    std::vector<RuleFailure> profile_failures;
    for (const auto& e : entries) {
        // Only dictionary-based intents whose destination profile is a stream are judged here.
        // Intents without a profile, or with a non-stream profile, produce no finding from this
        // loop.
        if (!e.is_dictionary_based || !e.dest_output_profile_is_stream) continue;
        std::string description;
        // A parsed header passes when it meets the part's class and version rules: the PDF/A-1
        // rules for part 1, the PDF/A-2 rules otherwise. A failing header is described by its
        // class, colour space and version, with the version bytes printed as unsigned numbers, for
        // example "version 2.1".
        if (const auto& h = e.dest_output_profile_header) {
            if (pdfa1 ? conforms_to_pdfa_1_output_profile(*h) : conforms_to_pdfa_2_output_profile(*h)) continue;
            description = format_text("ICC output profile has class {}, colour space {}, and version {}.{}",
                                      debug_quoted(h->device_class), debug_quoted(h->color_space),
                                      static_cast<unsigned>(h->version_major), static_cast<unsigned>(h->version_minor));
        } else if (e.dest_output_profile_decode_error) {
            // Without a header, the decoder's own error text becomes the description.
            description = *e.dest_output_profile_decode_error;
        } else {
            // With neither a header nor a decode error, the profile is taken to be too short for
            // the header prefix.
            description = "ICC output profile is shorter than the 20-byte header prefix required by this check";
        }
        profile_failures.push_back(RuleFailure{std::move(description), e.dest_output_profile_id});
    }
    // The findings are joined with "; ". Indirect profiles are shown as "number generation: text"
    // and direct ones as "direct profile: text", for example "12 0: ICC output profile has class
    // ...; direct profile: ...".
    if (!profile_failures.empty()) {
        std::string message;
        for (const auto& f : profile_failures) {
            if (!message.empty()) message.append("; ");
            if (f.object_id) {
                message.append(format_text("{} {}: {}", f.object_id->object_number, f.object_id->generation,
                                           f.description));
            } else {
                message.append("direct profile: " + f.description);
            }
        }
        std::optional<PdfObjectId> id;
        // The failure carries an object id only when there is exactly one finding, and then only
        // if that profile is indirect. Two findings give no id, even when they name the same
        // object.
        if (profile_failures.size() == 1) id = profile_failures.front().object_id;
        out.push(failure(std::string(kOutputintent.id), std::move(message), id, FailureCategory::Conformance));
    }

    // The identity check takes the first dictionary-based intent with an indirect profile as its
    // reference, whether or not that profile is a stream. Intents with direct profiles have no id
    // and are skipped, so they can never count as different.
    const OutputIntentSummary* first = nullptr;
    for (const auto& e : entries) {
        if (!e.is_dictionary_based || !e.dest_output_profile_id) continue;
        if (!first) {
            first = &e;
            continue;
        }
        // Ids are compared, not profile contents, so two identical profiles stored as separate
        // objects still fail. Only the first mismatch is reported, located at the catalog, and the
        // break keeps this to at most one failure.
        if (*e.dest_output_profile_id != *first->dest_output_profile_id) {
            out.push(failure(std::string(kOutputintentIdentity.id),
                             format_text("output intents reference different indirect destination profiles: {} {} "
                                         "and {} {}",
                                         first->dest_output_profile_id->object_number,
                                         first->dest_output_profile_id->generation,
                                         e.dest_output_profile_id->object_number, e.dest_output_profile_id->generation),
                             document.catalog_reference, FailureCategory::Conformance));
            break;
        }
    }

    // The PDF/X DestOutputProfileRef rule applies only to parts 2 and 3. The first GTS_PDFX intent
    // carrying the entry produces the one failure, and the loop stops there.
    if (is_pdfa_2_or_3(profile)) {
        for (const auto& e : entries) {
            if (e.subtype && *e.subtype == "GTS_PDFX" && e.dest_output_profile_ref_present) {
                out.push(failure(std::string(kOutputintentProfileRef.id),
                                 "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry",
                                 document.catalog_reference, FailureCategory::Conformance));
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Encryption, catalog and the metadata stream

namespace {

// These two helpers fix the failure category, so each rule's category here matches the category in
// its table entry.
ValidationFailure conformance_failure(std::string rule, std::string message, std::optional<PdfObjectId> id) {
    return failure(std::move(rule), std::move(message), id, FailureCategory::Conformance);
}

ValidationFailure metadata_failure(std::string rule, std::string message, std::optional<PdfObjectId> id) {
    return failure(std::move(rule), std::move(message), id, FailureCategory::Metadata);
}

// An unencrypted document passes outright. An encrypted one fails under every PDF/A part this
// entry is registered for, even though the message names PDF/A-1b.
void pdfa_encryption(RuleContext& c) {
    const PdfDocument& document = c.document();
    if (!document.encrypted) return;
    c.out().push(conformance_failure(std::string(kEncryption.id), "PDF/A-1b does not permit encryption", std::nullopt));
    // Nothing below the catalog can be read: no other rule can be judged.
    if (document.encrypted_content_unavailable) c.end_sequence();
}

// A failure is reported when no catalog dictionary was found. It is located at the recorded
// catalog reference, which may be empty.
void pdfa_catalog(RuleContext& c) {
    const PdfDocument& document = c.document();
    if (document.catalog_present) return;
    c.out().push(conformance_failure(std::string(kCatalog.id),
                                     "document trailer does not resolve to a Catalog dictionary",
                                     document.catalog_reference));
}

// Whether the metadata is valid is decided when the document is loaded. The failure points at the
// XMP object, not at the catalog.
void pdfa_metadata_structure(RuleContext& c) {
    const PdfDocument& document = c.document();
    if (document.catalog_metadata.valid()) return;
    c.out().push(metadata_failure(std::string(kMetadataStructure.id),
                                  "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML",
                                  document.xmp_object));
}

// Only PDF/A-1 (ISO 19005-1, 6.7.2) forbids a Filter on the metadata stream;
// PDF/A-2 and PDF/A-3 dropped the requirement and their XMP may be compressed.
void pdfa_metadata_filter(RuleContext& c) {
    if (!is_pdfa_1(c.profile())) return;
    const PdfDocument& document = c.document();
    const auto& m = document.catalog_metadata;
    // Missing or non-stream metadata is skipped here, so that case is reported only by the
    // metadata structure rule and never twice.
    if (!(m.is_stream && m.has_filter)) return;
    c.out().push(metadata_failure(std::string(kMetadataFilter.id),
                                  "the catalog metadata stream dictionary contains a Filter key",
                                  document.xmp_object));
}

void pdfua_encryption_permissions(RuleContext& c) {
    const PdfDocument& document = c.document();
    if (!document.encrypted) return;
    // 512 is 2 to the 9th power, the tenth bit counting from 1, which is the bit the message
    // names. A /P of 512 passes and a /P of 4 fails. A missing /P fails, so an encrypted file
    // without permissions is always reported.
    if (document.encryption_permissions && (*document.encryption_permissions & 512) != 0) return;
    c.out().push(conformance_failure(std::string(kUaEncryptionP.id),
        "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set",
        document.encryption_dictionary_object));
}

// This is the same test as the PDF/A metadata structure check, reported under the PDF/UA-1 rule id
// with its own wording.
void pdfua_metadata_structure(RuleContext& c) {
    const PdfDocument& document = c.document();
    if (document.catalog_metadata.valid()) return;
    c.out().push(metadata_failure(std::string(kUaMetadataStructure.id),
                                  "the document catalog Metadata entry must resolve to a stream with /Type /Metadata "
                                  "and /Subtype /XML",
                                  document.xmp_object));
}

}  // namespace

// ---------------------------------------------------------------------------
// The entries

void register_document_rules(RuleTable& table) {
    using namespace profiles;
    // The .pdfa and .pdfua fields give each entry's step in that family's sequence. Encryption is
    // step 1 so that its end_sequence call can stop the PDF/A steps that follow it.
    table.add({
        .name = "encryption",
        .ids = {kEncryption},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Document},
        .pdfa = step(1),
        .pdfua = kNotInSequence,
        .check = pdfa_encryption,
    });
    table.add({
        .name = "catalog",
        .ids = {kCatalog},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Document},
        .pdfa = step(5),
        .pdfua = kNotInSequence,
        .check = pdfa_catalog,
    });
    table.add({
        .name = "metadata stream",
        .ids = {kMetadataStructure},
        .profiles = kPdfA123,
        .category = FailureCategory::Metadata,
        .reads = {Fact::Document},
        .pdfa = step(6),
        .pdfua = kNotInSequence,
        .check = pdfa_metadata_structure,
    });
    table.add({
        .name = "metadata stream filter",
        .ids = {kMetadataFilter},
        .profiles = kPdfA123,
        .category = FailureCategory::Metadata,
        .reads = {Fact::Document},
        .pdfa = step(7),
        .pdfua = kNotInSequence,
        .check = pdfa_metadata_filter,
    });
    // One entry covers all three output intent rule ids, because validate_output_intents checks
    // all three in a single pass.
    table.add({
        .name = "validate_output_intents",
        .ids = {kOutputintent, kOutputintentIdentity, kOutputintentProfileRef},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Document},
        .pdfa = step(14),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_output_intents(c.profile(), c.document(), c.out()); },
    });
    // Unlike the PDF/A encryption check, this PDF/UA entry never ends the sequence: an encrypted
    // file with the right permission bit still gets the later PDF/UA steps.
    table.add({
        .name = "encryption permissions",
        .ids = {kUaEncryptionP},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Document},
        .pdfa = kNotInSequence,
        .pdfua = step(5),
        .check = pdfua_encryption_permissions,
    });
    // This entry shares its name with the PDF/A metadata entry. The two are told apart by their
    // profile sets and by the sequence each one sits in.
    table.add({
        .name = "metadata stream",
        .ids = {kUaMetadataStructure},
        .profiles = kPdfUa1,
        .category = FailureCategory::Metadata,
        .reads = {Fact::Document},
        .pdfa = kNotInSequence,
        .pdfua = step(6),
        .check = pdfua_metadata_structure,
    });
}

}  // namespace orlune
