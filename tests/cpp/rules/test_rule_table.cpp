// The rule table: ids, places and facts declared once and kept true by the
// checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orlune/api/validation.h"
#include "orlune/document/document.h"
#include "orlune/content/language.h"
#include "orlune/rules/rule_table.h"

namespace orlune {
namespace {

using P = ValidationProfile;

// Object ids of generation 0, so the fact lists below can name objects by number alone.
PdfObjectId n(std::uint32_t v) { return PdfObjectId{v, 0}; }

// Relies on ValidationProfile values running from 0 to kProfileCount - 1 without gaps; a gap would
// make this test a value that names no profile.
std::vector<P> all_profiles() {
    std::vector<P> out;
    for (int p = 0; p < kProfileCount; ++p) out.push_back(static_cast<P>(p));
    return out;
}

// PdfUa1 is placed by the entry's PDF/UA place and every other profile by its PDF/A place, so one
// entry may sit in both sequences at different steps.
bool in_family_sequence(const RuleEntry& e, P profile) {
    return profile == P::PdfUa1 ? e.pdfua.in_sequence() : e.pdfa.in_sequence();
}

// The ids the table declares for a profile, as reported (PDF/A-1 ids take
// the profile's prefix).
std::set<std::string> declared_ids(P profile) {
    // A set, so an id declared by more than one entry (see the shared-id rule below) counts once.
    std::set<std::string> out;
    for (const RuleEntry& e : rule_table().entries()) {
        for (const RuleId& id : e.ids) {
            // declares filters by the id's own profiles as well as by the entry's.
            // remap_local_rule_id turns the local id into the one a report shows under this
            // profile.
            if (e.declares(id.id, profile)) out.insert(remap_local_rule_id(profile, id.id));
        }
    }
    return out;
}

// Structural checks on every entry, whatever profile it runs for.
TEST(RuleTable, EveryEntryIsPlacedChecksAndReadsFacts) {
    for (const RuleEntry& e : rule_table().entries()) {
        SCOPED_TRACE(std::string(e.name));
        EXPECT_NE(e.check, nullptr);
        EXPECT_FALSE(e.ids.empty());
        EXPECT_FALSE(e.profiles.empty());
        // An entry with an empty fact set could read nothing; in debug builds, the last test shows
        // that reading an undeclared fact aborts.
        EXPECT_NE(e.reads, FactSet{});
        // An entry that runs for a profile has a place in that profile's
        // sequence, or it would never run.
        for (P p : all_profiles()) {
            if (e.profiles.contains(p)) {
                EXPECT_TRUE(in_family_sequence(e, p)) << display_name(p);
            }
        }
        // Every id it declares can be reported for some profile of the entry.
        for (const RuleId& id : e.ids) {
            // An id is reported only under profiles in both its own set and the entry's set, so an
            // empty intersection would leave it unreportable.
            EXPECT_FALSE((id.profiles & e.profiles).empty()) << id.id;
        }
    }
}

// For each profile, the sequence must be ordered by place with no ties, hold all the entries that
// run for the profile and only those, and give each reported id one owner.
TEST(RuleTable, IdsAndPlacesAreUniquePerProfile) {
    for (P p : all_profiles()) {
        SCOPED_TRACE(display_name(p));
        std::map<std::string, std::pair<std::string, SharedId>> owner;  // reported id -> entry
        const auto sequence = rule_table().sequence(p);
        for (std::size_t k = 0; k < sequence.size(); ++k) {
            const RuleEntry& e = *sequence[k];
            EXPECT_TRUE(e.profiles.contains(p));
            if (k > 0) {
                const RuleEntry& before = *sequence[k - 1];
                // The strict < rules out two entries at one place, and also the same entry
                // appearing twice.
                const SequencePlace a = p == P::PdfUa1 ? before.pdfua : before.pdfa;
                const SequencePlace b = p == P::PdfUa1 ? e.pdfua : e.pdfa;
                EXPECT_LT(a, b) << before.name << " / " << e.name;
            }
            for (const RuleId& id : e.ids) {
                if (!e.declares(id.id, p)) continue;
                // emplace keeps the first owner. On a repeat, it points at that owner, so the
                // message can name both entries.
                const auto [it, inserted] =
                    owner.emplace(remap_local_rule_id(p, id.id), std::pair{std::string(e.name), id.shared});
                // A repeat passes only when both declarations are marked SharedId::Yes; one shared
                // and one not shared is still a clash.
                const bool both_shared = id.shared == SharedId::Yes && it->second.second == SharedId::Yes;
                EXPECT_TRUE(inserted || both_shared) << id.id << " in " << e.name << " and " << it->second.first;
            }
        }
        // The sequence holds every entry that runs for the profile.
        std::size_t applicable = 0;
        // The bool adds 1 per applicable entry. Together with the checks above, this proves the
        // sequence holds exactly the applicable entries.
        for (const RuleEntry& e : rule_table().entries()) applicable += e.profiles.contains(p);
        EXPECT_EQ(sequence.size(), applicable);
    }
}

TEST(RuleTable, ReportTotalsAreTheRulesEachProfileRuns) {
    // A report's rule total is the number of distinct ids the profile's
    // sequence can report, so "passed" counts rules that really ran.
    for (P p : all_profiles()) {
        std::set<std::string> ids;
        // Collected into a set, so an id listed more than once counts once.
        for (const auto& rule : rule_table().rules(p)) {
            ids.insert(rule.id);
            // Every rule says what it requires and cites its clause in the
            // profile's standard.
            EXPECT_FALSE(rule.rule->description.empty()) << rule.id;
            // Requires a full sentence that ends in a period; ends_with is a C++20 member of
            // std::string.
            EXPECT_TRUE(rule.rule->description.ends_with(".")) << rule.id;
            // The clauses must cite the standard of this profile's descriptor, not merely some
            // standard.
            EXPECT_FALSE(rule.rule->clauses.of(descriptor(p).standard).empty()) << rule.id;
        }
        // implemented_check_count is the report's rule total, so it must equal the number of
        // distinct declared ids.
        EXPECT_EQ(implemented_check_count(p), declared_ids(p).size()) << display_name(p);
        // The sets must be equal, not just their sizes: every declared id is listed by rules(p),
        // and nothing else is.
        EXPECT_EQ(ids, declared_ids(p)) << display_name(p);
    }
}

// Facts on which every rule group finds something, in two variants where a
// rule needs the opposite of another (an identification schema that is
// absent or present with bad values; a linearized file or not).
std::vector<std::pair<PdfDocument, InspectionSummary>> failing_facts() {
    // One document and one summary crowded with faults: flags set, each finding list given at
    // least one entry, and identification values that no profile accepts.
    PdfDocument d;
    d.encrypted = true;
    // The catalog is marked absent while a catalog reference, object 1, is still given;
    // document_features.catalog_id below names the same object.
    d.catalog_present = false;
    d.catalog_reference = n(1);
    d.catalog_metadata.present = true;
    d.catalog_metadata.is_stream = true;
    d.catalog_metadata.has_filter = true;
    d.xmp_object = n(9);
    // A parse error and a populated XMP at once, so both the parse-error rule and the rules
    // reading XMP contents have something to find.
    d.xmp_parse_error = "broken";
    XmpMetadata x;
    // Identification is present but with values that no profile expects, so the part and
    // conformance rules fail. The schema-absent rule is served by the second variant.
    x.pdfa_identification_present = true;
    x.pdfa_parts = {"9"};
    x.pdfa_conformances = {"Z"};
    x.pdfua_parts = {"2"};
    x.packet_header_has_bytes = true;
    x.packet_header_has_encoding = true;
    x.invalid_predefined_xmp_properties = {"a"};
    x.invalid_predefined_xmp_value_types = {"b"};
    x.undefined_extension_xmp_properties = {"c"};
    x.invalid_extension_xmp_value_types = {"d"};
    // Every extension-schema test number from 1 to 19, the same range the metadata id test walks
    // one at a time.
    for (std::uint8_t t = 1; t <= 19; ++t) x.extension_schema_failed_tests.insert(t);
    // All PDF/A prefix tests 4 to 7 at once, and below, PDF/UA prefix tests 3 to 5.
    x.identification_prefix_failed_tests = {4, 5, 6, 7};
    x.pdfua_identification_prefix_failed_tests = {3, 4, 5};
    x.lang_alt_without_x_default = true;
    // XMP dates a year after the Info dates set below, which give only "D:2020".
    x.create_dates = {"2021-01-01T00:00:00Z"};
    x.modify_dates = {"2021-01-01T00:00:00Z"};
    d.xmp = x;
    d.info_object = n(8);
    // Each Info text key gets "x", which has no XMP value to equal it here.
    for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"}) d.info[key] = "x";
    d.info["CreationDate"] = "D:2020";
    d.info["ModDate"] = "D:2020";
    OutputIntentSummary intent;
    intent.is_dictionary_based = true;
    intent.dest_output_profile_is_stream = true;
    intent.dest_output_profile_id = n(20);
    intent.dest_output_profile_header = IccHeader{"scnr", "RGB ", 2, 0};
    // A copy of the first intent with the GTS_PDFX subtype, a profile reference, and another
    // profile object (21 against 20). The facts therefore hold two intents that differ in subtype
    // and profile object.
    OutputIntentSummary pdfx = intent;
    pdfx.subtype = "GTS_PDFX";
    pdfx.dest_output_profile_ref_present = true;
    pdfx.dest_output_profile_id = n(21);
    d.output_intents_summary.entries = {intent, pdfx};

    InspectionSummary s;
    // Trailing data after EOF, and a linearized file whose first and last trailer ids differ ("a"
    // against "b").
    s.header.has_post_eof_data = true;
    s.header.is_linearized = true;
    s.header.has_first_linearized_trailer_id = true;
    s.header.first_linearized_trailer_id = "a";
    s.header.last_trailer_id = "b";
    auto& o = s.object_limits;
    // The chained assignment gives every object-limit list the same single object, 6.
    o.out_of_range_integers = o.out_of_range_reals = o.reals_beyond_32_bit_float = o.reals_below_32_bit_float_minimum =
        o.overlong_strings = o.strings_beyond_32767_bytes = o.overlong_names = o.oversized_arrays =
            o.oversized_dictionaries = {n(6)};
    o.too_many_indirect_objects = true;
    auto& c = s.content;
    // One finding on object 7, reused for every plain finding list below.
    const RuleFailure finding{"finding", n(7)};
    // A tag every grammar rejects.
    c.marked_content_languages.push_back(LanguageTagUse{"1", LanguagePlace{"page 1", n(7)}, std::nullopt, 1});
    for (RuleFailureList* list :
         {&c.artifacts_inside_tagged_content, &c.tagged_content_inside_artifacts, &c.untagged_content}) {
        list->push_back(finding);
    }
    c.form_xobjects[n(30)] = FormXObjectUse{true, 2};
    c.inline_image_invalid_filter_context = "inline image on page 1";
    auto& t = s.stream_safety;
    t.external_stream_entries = {StreamFailure{{"F"}, n(10)}};
    // Chained as above: each stream list names object 10, which is also the object of the
    // external-stream entry.
    t.lzw_filters = t.streams_with_unlisted_filters = t.xref_streams = t.invalid_lengths = t.invalid_eol_markers =
        t.invalid_signature_byte_ranges = t.invalid_signature_certificates = t.invalid_signature_signer_counts = {n(10)};
    t.has_invalid_xref_subsection_spacing = t.has_invalid_xref_eol = t.has_invalid_indirect_object_syntax =
        t.has_odd_hex_string = t.has_non_hex_character = true;
    s.unicode_names.failures = {finding};
    c.icc_cmyk_overprint.push_back(finding);
    c.inherited_resources.push_back(finding);
    c.undefined_operators["BX"] = "page 1";
    c.inline_image_lzw_context = c.inline_image_interpolate_context = "inline image on page 1";
    auto& i = s.icc_based;
    // Two input-profile findings, one with no ICC header and one with a header, covering both
    // shapes of the entry.
    i.input_profiles = {{finding, std::nullopt}, {finding, IccHeader{"abst", "RGB ", 5, 0}}};
    i.large_devicen_spaces = {{finding, 33}};
    i.component_failures = i.invalid_devicen_colorants = i.inconsistent_separations = {finding};
    i.device_gray_context = i.device_rgb_context = i.device_cmyk_context = "page 1";
    auto& xo = s.xobjects;
    xo.unusual_image_bit_depths = {{finding, 3}};
    for (auto* list : {&xo.image_alternates, &xo.image_opi, &xo.image_interpolate, &xo.mask_bits_per_component, &xo.form_opi,
                       &xo.form_postscript, &xo.form_reference, &xo.postscript_xobject}) {
        *list = {finding};
    }
    // jpeg2000_failures holds several lists; each one gets the finding.
    for (auto& list : xo.jpeg2000_failures) list = {finding};
    auto& g = s.graphics;
    for (auto* list : {&g.transfer_functions, &g.transfer_functions_2, &g.rendering_intents,
                       &g.extgstate_soft_masks, &g.xobject_soft_masks, &g.transparency_groups,
                       &g.pages_with_transparency_missing_cs, &g.stroke_alpha,
                       &g.fill_alpha, &g.extgstate_htp, &g.halftone_types, &g.halftone_names,
                       &g.halftone_transfer_functions}) {
        *list = {finding};
    }
    // "Foo" is not one of the standard PDF blend mode names.
    g.blend_modes = {{"Foo", n(7)}};
    auto& fonts = s.font_embedding;
    for (auto* list :
         {&fonts.failures, &fonts.invalid_types, &fonts.invalid_subtypes, &fonts.invalid_base_fonts, &fonts.invalid_first_chars,
          &fonts.invalid_last_chars, &fonts.invalid_widths,
          &fonts.unembedded_cmaps, &fonts.unembedded_predefined_cmaps, &fonts.invalid_cmap_wmodes, &fonts.invalid_cmap_cids,
          &fonts.invalid_cmap_references, &fonts.oversized_cmap_cids, &fonts.invalid_type1_subset_charsets,
          &fonts.type1_charsets_omitting_program_glyphs, &fonts.missing_type1_subset_charsets, &fonts.invalid_cid_subset_cidsets, &fonts.cid_sets_omitting_program_cids,
          &fonts.missing_cid_subset_cidsets,
          &fonts.invalid_nonsymbolic_truetype_cmaps, &fonts.invalid_symbolic_truetype_encodings,
          &fonts.invalid_unicode_mappings,
          &fonts.unicode_pua_without_actual_text,
          &fonts.notdef_glyphs, &fonts.notdef_glyphs_in_text_runs, &fonts.missing_truetype_glyphs, &fonts.missing_type1_glyphs,
          &fonts.inconsistent_truetype_widths}) {
        *list = {finding};
    }
    // Font-specific findings reuse the description and object of finding, so every font fault
    // points at object 7.
    const FontRef font{finding.description, finding.object_id};
    fonts.font_file_subtypes = {{font, "Type1"}};
    fonts.type0_system_info_mismatches = {{font, true}};
    fonts.missing_cid_to_gid_maps = {{font, false}};
    fonts.nonsymbolic_truetype_encodings = {{.font = font}};
    fonts.symbolic_truetype_cmaps = {{font, 2, false}};
    fonts.reserved_unicode_values = {{font, true}};
    fonts.excessive_graphics_state_nesting.push_back(finding);

    // The structure tree: no root, a broken role map, and a finding in every list.
    auto& f = s.document_features;
    // The same tag "1" as the marked-content use above, here in a structure element dictionary.
    f.dictionary_languages.push_back(LanguageTagUse{"1", LanguagePlace{"structure element", n(7)}, std::nullopt, 1});
    // Object 1, the same object as the catalog reference at the top.
    f.catalog_id = n(1);
    f.suspects = true;  // and /MarkInfo is not a dictionary
    f.struct_tree_role_map_has_cycle = f.struct_tree_has_unmapped_type = f.struct_tree_role_map_has_standard_remap =
        true;
    f.contains_embedded_files_name = f.contains_optional_content = true;
    for (RuleFailureList* list : {&f.file_specs_with_embedded_files, &f.invalid_page_boundaries, &f.pages_with_pres_steps,
                       &f.catalog_with_requirements, &f.catalog_with_alternate_presentations,
                       &f.catalog_with_needs_rendering, &f.permissions_with_invalid_keys,
                       &f.signature_refs_with_digest_keys, &f.acro_forms_with_xfa, &f.embedded_files_with_invalid_mime,
                       &f.embedded_files_not_pdfa, &f.file_specs_missing_f_or_uf, &f.file_specs_missing_or_empty_f_or_uf,
                       &f.file_specs_missing_af_relationship, &f.file_specs_not_associated,
                       &f.optional_content_missing_names, &f.optional_content_duplicate_names,
                       &f.optional_content_invalid_orders, &f.optional_content_as_entries}) {
        list->push_back(finding);
    }
    // Structure findings; the content summary's span and text language lists are filled in the
    // same loop.
    for (RuleFailureList* list :
         {&f.structure_elements_missing_parent, &f.form_elements_without_role_with_invalid_children,
          &f.toci_elements_not_contained_in_toc, &f.tr_elements_not_contained_in_table_section,
          &f.li_elements_not_contained_in_list, &f.lbody_elements_not_contained_in_li,
          &f.thead_elements_not_contained_in_table, &f.tbody_elements_not_contained_in_table,
          &f.tfoot_elements_not_contained_in_table, &f.th_elements_not_contained_in_tr,
          &f.td_elements_not_contained_in_tr, &f.tr_elements_with_invalid_children,
          &f.toc_elements_with_invalid_children, &f.toc_elements_with_caption_not_first,
          &f.list_elements_with_caption_not_first, &f.list_elements_with_invalid_children,
          &f.list_items_with_invalid_children, &f.table_elements_with_invalid_children,
          &f.thead_elements_with_invalid_children, &f.tbody_elements_with_invalid_children,
          &f.tfoot_elements_with_invalid_children, &f.table_elements_with_multiple_captions,
          &f.table_elements_with_caption_not_first_or_last, &f.table_elements_with_multiple_theads,
          &f.table_elements_with_multiple_tfoots, &f.table_elements_with_tfoot_without_tbody,
          &f.table_elements_with_thead_without_tbody, &f.table_elements_with_unequal_column_row_spans,
          &f.table_elements_with_unequal_row_column_spans, &f.table_cells_with_intersections,
          &f.table_cells_with_undetermined_headers, &f.table_cells_with_undefined_headers,
          &f.figure_elements_missing_alternative_text, &f.formula_elements_missing_alternative_text,
          &f.note_elements_missing_id, &f.note_elements_with_duplicate_id, &f.heading_elements_with_invalid_nesting,
          &f.structure_elements_with_multiple_h_children, &f.heading_elements_with_h_in_presence_of_hn,
          &f.actual_text_language_failures, &f.alt_text_language_failures, &f.expansion_text_language_failures,
          &f.invalid_unicode_structure_types, &c.span_actual_text_language_failures,
          &c.span_alt_text_language_failures, &c.span_expansion_text_language_failures,
          &c.text_language_failures}) {
        list->push_back(finding);
    }

    // Annotations, actions and forms: a finding in every list.
    auto& a = s.annotations;
    for (RuleFailureList* list :
         {&a.pages_missing_tabs, &a.invalid_opacities, &a.missing_appearances, &a.color_uses, &a.invalid_appearance_entries, &a.invalid_button_appearances,
          &a.invalid_other_appearances, &a.annotations_not_nested_in_annot, &a.links_not_nested_in_link,
          &a.links_missing_contents, &a.annotations_missing_contents_or_alt, &a.trapnet_annotations,
          &a.printer_mark_annotations, &a.contents_language_failures}) {
        list->push_back(finding);
    }
    // No subtype: a forbidden one; no /F, then /F 0.
    a.kinds.add(AnnotationKind{}, finding);
    a.kinds.add(AnnotationKind{std::nullopt, 0}, finding);
    auto& ac = s.actions;
    // An action with no type.
    ac.action_types.add(std::nullopt, finding);
    for (RuleFailureList* list :
         {&ac.invalid_named_actions,
          &ac.widgets_with_actions, &ac.widgets_with_additional_actions, &ac.fields_with_additional_actions,
          &ac.catalog_with_additional_actions, &ac.pages_with_additional_actions, &ac.outline_entries,
          &ac.file_specs_with_embedded_files, &ac.file_specs_missing_f_or_uf,
          &ac.file_specs_missing_or_empty_f_or_uf, &ac.media_clips_missing_ct, &ac.media_clips_missing_alt}) {
        list->push_back(finding);
    }
    auto& fo = s.forms;
    for (RuleFailureList* list : {&fo.invalid_need_appearances, &fo.widgets_without_appearances,
                                  &fo.widgets_missing_tu_or_alt, &fo.widgets_not_nested_in_form,
                                  &fo.tu_language_failures, &fo.dynamic_xfa_forms}) {
        list->push_back(finding);
    }

    // Three variants, since some rules need the opposite of another. other has no PDF/A
    // identification and no parse error, and it pairs with a summary that is not linearized.
    // no_xmp drops the XMP entirely but keeps the first summary.
    PdfDocument other = d;
    other.xmp->pdfa_identification_present = false;
    other.xmp_parse_error.reset();
    InspectionSummary unlinearized = s;
    unlinearized.header.is_linearized = false;
    unlinearized.header.last_trailer_id.reset();
    PdfDocument no_xmp = d;
    no_xmp.xmp.reset();
    return {{d, s}, {other, unlinearized}, {no_xmp, s}};
}

// Each entry alone over facts that make every rule fail: whatever it
// reports is declared by it, with its category, and every declared id is
// reported for some variant of the facts.
// The plan of a profile is the union of what the entries of its sequence
// declare: the document-feature bits each profile has always asked for, the
// Unicode-name walk exactly for the profiles whose sequence reads it.
TEST(RuleTable, InspectionPlanDerivedFromTheEntries) {
    // Expected FeatureDemand per profile. The a-level profiles ask for 0x000B more than their
    // b-level ones (0x0080 to 0x008B, 0x0E64 to 0x0E6F, 0x1664 to 0x166F), and each u-level
    // profile equals its b-level one.
    const std::vector<std::pair<P, FeatureDemand>> table = {
        {P::PdfA1b, 0x0080}, {P::PdfA1a, 0x008B}, {P::PdfA2b, 0x0E64}, {P::PdfA2a, 0x0E6F}, {P::PdfA2u, 0x0E64},
        {P::PdfA3b, 0x1664}, {P::PdfA3a, 0x166F}, {P::PdfA3u, 0x1664}, {P::PdfUa1, 0x0333},
    };
    // One row per profile, so a new profile cannot be left out of the table.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(kProfileCount));
    for (const auto& [profile, demand] : table) {
        SCOPED_TRACE(display_name(profile));
        const InspectionPlan plan = inspection_plan(profile);
        EXPECT_EQ(plan.document_features, demand);
        // The Unicode-name walk is required exactly for PDF/A-2 and -3 and left Unknown for the
        // other profiles.
        EXPECT_EQ(plan.unicode_names, is_pdfa_2_or_3(profile) ? InspectionNeed::Required : InspectionNeed::Unknown);
        // No entry raises any of the other needs above Unknown, for any profile.
        for (InspectionNeed need : {plan.font_details, plan.xobjects, plan.annotations, plan.forms, plan.actions}) {
            EXPECT_EQ(need, InspectionNeed::Unknown);
        }
    }
    // Bits are findings of the document features: an entry asking for them reads that fact.
    for (const RuleEntry& e : rule_table().entries()) {
        // Demand bits are document-feature findings, so an entry asking for them must declare
        // Fact::DocumentFeatures.
        if (!e.demands.empty()) {
            EXPECT_TRUE(e.reads.contains(Fact::DocumentFeatures)) << e.name;
        }
    }
    // A need counts only under its profiles.
    RuleEntry entry;
    // The first need has no profile list and counts for every profile; the others count only under
    // theirs. PdfA1b gets 0x0001, PdfA2u gets 0x0001 and 0x0800 combined into 0x0801, and PdfA3a
    // gets 0x1001, with the kPdfA2 need left out.
    entry.demands = {needs(0x0001), needs(0x0800, profiles::kPdfA2), needs(0x1000, profiles::kPdfA3)};
    EXPECT_EQ(entry.demand(P::PdfA1b), 0x0001);
    EXPECT_EQ(entry.demand(P::PdfA2u), 0x0801);
    EXPECT_EQ(entry.demand(P::PdfA3a), 0x1001);
}

TEST(RuleTable, ChecksReportExactlyTheirDeclaredIds) {
    // Built once and shared by every profile and entry.
    const auto variants = failing_facts();
    for (P p : all_profiles()) {
        SCOPED_TRACE(display_name(p));
        std::set<std::string> reported;
        // Each entry runs alone into a fresh list per variant, so everything reported can be tied
        // to that entry.
        for (const RuleEntry* e : rule_table().sequence(p)) {
            for (const auto& [document, summary] : variants) {
                ValidationFailures out;
                run_rule_entry(*e, document, summary, p, out);
                for (const auto& f : out.entries) {
                    // declares takes the local id the check pushed; only the set of seen ids is
                    // remapped to what a report shows.
                    EXPECT_TRUE(e->declares(f.rule_id, p)) << f.rule_id << " from " << e->name;
                    EXPECT_EQ(f.category, e->category) << f.rule_id;
                    reported.insert(remap_local_rule_id(p, f.rule_id));
                }
            }
        }
        // With the loop above, this means no entry reports beyond its declarations, and every
        // declared id is reached by at least one variant.
        EXPECT_EQ(reported, declared_ids(p));
    }
}

#ifdef NDEBUG
// The declaration checks run only in debug builds, so release builds skip this test rather than
// fail it.
TEST(RuleTable, DebugChecksOfTheDeclarations) { GTEST_SKIP() << "the declarations are enforced in debug builds"; }
#else
TEST(RuleTable, DebugChecksOfTheDeclarations) {
    // Default facts: untagged_content is empty, so the check below pushes one failure whenever it
    // is allowed to run.
    const PdfDocument document;
    const InspectionSummary summary;
    // A check that reads the content while declaring only the header.
    RuleEntry reads_more{
        .name = "reads more",
        .ids = {{"PDFA1B-X-001", Clauses{}, "x."}},
        .profiles = profiles::kPdfA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Header},
        .pdfa = step(1),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) {
            if (c.content().untagged_content.empty()) c.out().push(failure("PDFA1B-X-001", "m", std::nullopt,
                                                                            FailureCategory::Conformance));
        },
    };
    ValidationFailures out;
    // Reading the content without declaring Fact::Content must abort; the empty pattern accepts
    // any death message.
    EXPECT_DEATH(run_rule_entry(reads_more, document, summary, P::PdfA1b, out), "");
    reads_more.reads = {Fact::Header, Fact::Content};
    // EXPECT_DEATH ran the first call in a child process, so out is still empty here, and the
    // count below is exactly this call's one failure.
    run_rule_entry(reads_more, document, summary, P::PdfA1b, out);
    EXPECT_EQ(out.entries.size(), 1u);

    // A check that reports an id, or a category, its entry does not declare.
    RuleEntry reports_more = reads_more;
    // The check still pushes PDFA1B-X-001, which this entry no longer declares.
    reports_more.ids = {{"PDFA1B-Y-001", Clauses{}, "y."}};
    EXPECT_DEATH(run_rule_entry(reports_more, document, summary, P::PdfA1b, out), "");
    // The id is restricted to profiles::kPdfA23, which the test expects to leave it undeclared
    // under PdfA1b.
    reports_more.ids = {{"PDFA1B-X-001", Clauses{}, "x.", profiles::kPdfA23}};
    EXPECT_DEATH(run_rule_entry(reports_more, document, summary, P::PdfA1b, out), "");
    reports_more.ids = {{"PDFA1B-X-001", Clauses{}, "x."}};
    // Right id, wrong category: the entry says Metadata while the check pushes Conformance.
    reports_more.category = FailureCategory::Metadata;
    EXPECT_DEATH(run_rule_entry(reports_more, document, summary, P::PdfA1b, out), "");
}
#endif

}  // namespace
}  // namespace orlune
