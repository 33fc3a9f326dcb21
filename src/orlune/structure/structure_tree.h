// The logical structure: the walk of /StructTreeRoot and its /K kids, role
// mapping, and the facts behind the tagged-PDF rules of PDF/A level A and
// PDF/UA-1, tables included.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/inspection_need.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/content/content_support.h"
#include "orlune/content/language.h"
#include "orlune/cos/model.h"

namespace orlune {

// What the structure walk collects, by FeatureDemand bit.
namespace structure_demand {
inline constexpr FeatureDemand kRoleMap = 0x0001;          // role map, language MCIDs, unmapped types
inline constexpr FeatureDemand kAccessibility = 0x0002;    // the PDF/UA parent/child, heading, note, table checks
inline constexpr FeatureDemand kUnicodeTypes = 0x0004;     // /S names must be UTF-8
inline constexpr FeatureDemand kLanguageTags = 0x0008;     // /Lang with the general and PDF/A-2/3 grammars
inline constexpr FeatureDemand kLanguageTagsUa = 0x0010;   // /Lang with the PDF/UA-1 grammar
inline constexpr FeatureDemand kWalk = kRoleMap | kAccessibility | kUnicodeTypes;
}  // namespace structure_demand

// The role map: structure type name to the name it stands for.
using RoleMap = std::map<std::string, std::string, std::less<>>;

struct RoleMapSummary {
    RoleMap mappings;
    bool has_cycle = false;
    bool has_standard_remap = false;
};

struct StructureTreeSummary {
    std::optional<PdfObjectId> struct_tree_root_object_id;
    bool struct_tree_root_present = false;
    bool struct_tree_root_valid = false;
    bool struct_tree_role_map_has_cycle = false;
    bool struct_tree_has_unmapped_type = false;
    bool struct_tree_role_map_has_standard_remap = false;

    // Each finding names a structure element by its object id (none for a
    // direct element). A hostile tree can repeat an element a million
    // times, so the lists keep the first findings and count the rest.
    RuleFailureList structure_elements_missing_parent;
    RuleFailureList form_elements_without_role_with_invalid_children;
    RuleFailureList toci_elements_not_contained_in_toc;
    RuleFailureList tr_elements_not_contained_in_table_section;
    RuleFailureList li_elements_not_contained_in_list;
    RuleFailureList lbody_elements_not_contained_in_li;
    RuleFailureList thead_elements_not_contained_in_table;
    RuleFailureList tbody_elements_not_contained_in_table;
    RuleFailureList tfoot_elements_not_contained_in_table;
    RuleFailureList th_elements_not_contained_in_tr;
    RuleFailureList td_elements_not_contained_in_tr;
    RuleFailureList tr_elements_with_invalid_children;
    RuleFailureList toc_elements_with_invalid_children;
    RuleFailureList toc_elements_with_caption_not_first;
    RuleFailureList list_elements_with_caption_not_first;
    RuleFailureList list_elements_with_invalid_children;
    RuleFailureList list_items_with_invalid_children;
    // Tables.
    RuleFailureList table_elements_with_invalid_children;
    RuleFailureList thead_elements_with_invalid_children;
    RuleFailureList tbody_elements_with_invalid_children;
    RuleFailureList tfoot_elements_with_invalid_children;
    RuleFailureList table_elements_with_multiple_captions;
    RuleFailureList table_elements_with_caption_not_first_or_last;
    RuleFailureList table_elements_with_multiple_theads;
    RuleFailureList table_elements_with_multiple_tfoots;
    RuleFailureList table_elements_with_tfoot_without_tbody;
    RuleFailureList table_elements_with_thead_without_tbody;
    RuleFailureList table_elements_with_unequal_column_row_spans;
    RuleFailureList table_elements_with_unequal_row_column_spans;
    RuleFailureList table_cells_with_intersections;
    RuleFailureList table_cells_with_undetermined_headers;
    RuleFailureList table_cells_with_undefined_headers;
    // Alternative text and notes.
    RuleFailureList figure_elements_missing_alternative_text;
    RuleFailureList formula_elements_missing_alternative_text;
    RuleFailureList note_elements_missing_id;
    RuleFailureList note_elements_with_duplicate_id;
    std::map<std::string, std::optional<PdfObjectId>> note_id_owners;
    std::set<std::string> duplicate_note_ids;
    // Headings.
    RuleFailureList heading_elements_with_invalid_nesting;
    RuleFailureList structure_elements_with_multiple_h_children;
    RuleFailureList heading_elements_with_h_in_presence_of_hn;
    std::optional<std::uint8_t> last_heading_level;
    RuleFailureList h_heading_elements;
    bool uses_hn = false;
    // Text of elements without any language.
    RuleFailureList actual_text_language_failures;
    RuleFailureList alt_text_language_failures;
    RuleFailureList expansion_text_language_failures;

    // Marked-content sequences (page, MCID) whose structure element supplies
    // a language, for the content's text-language facts.
    TaggedTextLanguage tagged_text_language;
    std::set<std::string> structure_types;  // every /S name met, as written
    // The /Lang strings of the catalog and the structure elements, judged
    // by the grammar of each standard.
    std::vector<LanguageTagUse> dictionary_languages;
    RuleFailureList invalid_unicode_structure_types;
};

// What a structure element passes to its kids.
struct StructureTraversalContext {
    std::optional<std::string> parent_standard_type;
    std::optional<PdfObjectId> parent_page_id;
    bool parent_has_lang = false;
};

// The deepest structure tree the walk follows, whatever max_reference_depth
// allows. Deeper trees end with ReferenceDepth.
inline constexpr std::uint64_t kMaxStructureNesting = 512;

namespace structure {

bool is_standard_structure_type(std::string_view name);

// The standard type a name stands for: itself when standard, else the end
// of its chain through the role map. Nothing when the chain leaves the map,
// or after `limit` replacements.
std::optional<std::string> resolved_standard_type(std::string_view name, const RoleMap* role_map,
                                                  std::uint64_t limit);

// The role map read once: whether it has a cycle, whether it remaps a
// standard type, and the standard type of every name it maps, each
// resolved once however many elements use it.
class RoleResolver {
public:
    RoleResolver() = default;
    RoleResolver(RoleMap mappings, std::uint64_t limit);

    std::optional<std::string_view> standard_type(std::string_view name) const;
    const RoleMap& mappings() const { return mappings_; }
    bool has_cycle() const { return has_cycle_; }
    bool has_standard_remap() const { return has_standard_remap_; }

private:
    RoleMap mappings_;
    std::map<std::string, std::optional<std::string>, std::less<>> resolved_;
    bool has_cycle_ = false;
    bool has_standard_remap_ = false;
};

// The role map of a /StructTreeRoot: its /RoleMap entries whose values are
// names, at most max_object_count of them.
Result<RoleMapSummary, PdfError> read_role_map(const ObjectStore& store, const PdfDict& root,
                                               const SafetyLimits& limits);

// The structure tree below the catalog, as far as the demand asks.
Result<StructureTreeSummary, PdfError> inspect(const ObjectStore& document, const PdfDict& catalog,
                                               FeatureDemand demand, const SafetyLimits& limits);

// As inspect, appending to the lists of a summary that already holds other
// findings (the catalog's /Lang findings come before those of the elements).
std::optional<PdfError> inspect_into(const ObjectStore& document, const PdfDict& catalog, FeatureDemand demand,
                                     const SafetyLimits& limits, StructureTreeSummary& summary);

}  // namespace structure

}  // namespace orlune
