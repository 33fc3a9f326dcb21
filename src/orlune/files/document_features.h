// Document-level features: the catalog's language, marking and viewer
// preferences, entries PDF/A forbids at document level, page boundaries,
// embedded files and their file specifications, optional content, and the
// logical structure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/inspection_need.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/cos/model.h"
#include "orlune/cos/page_tree.h"
#include "orlune/structure/structure_tree.h"

namespace orlune {

// What the document-features inspector collects (the structure bits
// 0x0001 to 0x0010 are the structure walk's own).
namespace feature_demand_bits {
inline constexpr FeatureDemand kOptionalContent = 0x0020;         // configuration names and /AS
inline constexpr FeatureDemand kOptionalContentOrder = 0x0040;    // /Order completeness, duplicate names
inline constexpr FeatureDemand kNameTreeEf = 0x0080;              // EmbeddedFiles name tree: the EF test
inline constexpr FeatureDemand kNonEmptyFileNames = 0x0100;       // non-empty /F and /UF
inline constexpr FeatureDemand kEmbeddedFileScan = 0x0200;        // every object: embedded-file specifications
inline constexpr FeatureDemand kEmbeddedFileStreams = 0x0400;     // /F and /UF presence, the embedded streams
inline constexpr FeatureDemand kEmbeddedPdfa = 0x0800;            // embedded files validated as PDF/A
inline constexpr FeatureDemand kAssociatedFiles = 0x1000;         // MIME type, AFRelationship, /AF association
}  // namespace feature_demand_bits

// Judges the decoded bytes of an embedded file: true when they are a
// compliant PDF/A-1 or PDF/A-2 document. The validation driver supplies it,
// since only the driver can run a nested validation, and it bounds how deep
// nested validations go and how many one call makes. Without a judge no
// embedded file can be shown to comply.
using EmbeddedFileJudge = std::function<bool(std::span<const std::uint8_t> bytes)>;

// The structure facts are the StructureTreeSummary's own fields.
struct DocumentFeatureSummary : StructureTreeSummary {
    std::optional<PdfObjectId> catalog_id;
    bool catalog_contains_lang = false;              // the catalog has a non-null /Lang
    bool catalog_has_acro_form = false;              // a non-null /AcroForm
    bool catalog_has_action_candidates = false;      // a non-null /AA, /OpenAction, /Outlines or /AcroForm
    std::optional<PdfObjectId> mark_info_object_id;  // when /MarkInfo is a reference
    bool mark_info_is_dictionary = false;
    std::optional<bool> marked;    // /MarkInfo /Marked
    std::optional<bool> suspects;  // /MarkInfo /Suspects
    std::optional<PdfObjectId> viewer_preferences_object_id;
    bool viewer_preferences_is_dictionary = false;
    std::optional<bool> display_doc_title;      // /ViewerPreferences /DisplayDocTitle
    bool contains_embedded_files_name = false;  // /Names has a non-null /EmbeddedFiles
    bool contains_optional_content = false;     // a non-null /OCProperties
    RuleFailureList file_specs_with_embedded_files;


    RuleFailureList invalid_page_boundaries;
    RuleFailureList pages_with_pres_steps;
    RuleFailureList catalog_with_requirements;
    RuleFailureList catalog_with_alternate_presentations;
    RuleFailureList catalog_with_needs_rendering;
    RuleFailureList permissions_with_invalid_keys;
    RuleFailureList signature_refs_with_digest_keys;
    RuleFailureList acro_forms_with_xfa;
    RuleFailureList embedded_files_with_invalid_mime;
    RuleFailureList embedded_files_not_pdfa;
    RuleFailureList file_specs_missing_f_or_uf;
    RuleFailureList file_specs_missing_or_empty_f_or_uf;
    RuleFailureList file_specs_missing_af_relationship;
    RuleFailureList file_specs_not_associated;
    RuleFailureList optional_content_missing_names;
    RuleFailureList optional_content_duplicate_names;
    RuleFailureList optional_content_invalid_orders;
    RuleFailureList optional_content_as_entries;
};


namespace document_features {

// The whole inspection. A resolution error, a name-tree or structure walk
// past max_reference_depth or max_object_count, or an embedded file that
// decodes past max_decoded_stream_size ends it with that error.
Result<DocumentFeatureSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                                 const SafetyLimits& limits, FeatureDemand demand,
                                                 const EmbeddedFileJudge& judge = {});

// The /EmbeddedFiles name tree from its root value: the file specifications
// of every /Names pair, as the demand asks (bits 0x0080, 0x0100). Each node
// counts against max_object_count; a node deeper than max_reference_depth is
// a ReferenceDepth error, one met again on its own path a ReferenceCycle error.
Result<bool, PdfError> inspect_name_tree(const ObjectStore& document, const PdfValue& root,
                                         const SafetyLimits& limits, FeatureDemand demand,
                                         DocumentFeatureSummary& summary);

// The /Names pairs of one node of that tree.
Result<bool, PdfError> inspect_name_tree_node(const ObjectStore& document, const PdfDict& node,
                                              const SafetyLimits& limits, FeatureDemand demand,
                                              DocumentFeatureSummary& summary);

}  // namespace document_features

}  // namespace orlune
