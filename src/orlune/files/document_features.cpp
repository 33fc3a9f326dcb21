/*
 * Gathers document-wide PDF/A facts into a DocumentFeatureSummary, starting from the resolved
 * catalog. inspect runs the steps in a fixed order: catalog flags and languages, structure facts,
 * forbidden catalog entries, page boxes and /PresSteps, and then the steps that depend on the
 * FeatureDemand bits. Those are the /AF associations, the EmbeddedFiles name tree, a scan of every
 * object for embedded-file specifications, and the optional-content configurations. Each step
 * appends RuleFailure records or sets flags. Any PdfError raised while resolving ends the whole
 * inspection and is returned in place of the summary.
 */
#include "orlune/files/document_features.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "orlune/base/text_format.h"
#include "orlune/content/language.h"
#include "orlune/cos/catalog.h"
#include "orlune/cos/file_specification.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/cos/parent_chain.h"
#include "orlune/cos/tree_walk.h"
#include "orlune/files/file_spec.h"
#include "orlune/reader/pdf_reader.h"

namespace orlune::document_features {

namespace {

using namespace feature_demand_bits;

// FeatureDemand is a bit mask. The test is true when any bit of `bit` is set, so wants(demand,
// kNameTreeEf | kEmbeddedFileScan) holds if either bit is demanded.
bool wants(FeatureDemand demand, FeatureDemand bit) { return (demand & bit) != 0; }

// dict[key] resolved; absent when the key or its object is missing.
Result<std::optional<PdfValue>, PdfError> resolved_entry(const ObjectStore& store, const PdfDict& dict,
                                                         std::string_view key, std::uint64_t max_depth) {
    const PdfValue* value = dict.get(key);
    if (!value) return std::optional<PdfValue>();
    // A missing key returns an empty value without touching the store. Errors from resolving are
    // passed up as the error.
    return resolve_optional(store, *value, max_depth);
}

// Only a direct reference gives an id. A dictionary written inline under the key gives none.
std::optional<PdfObjectId> reference_of(const PdfDict& dict, std::string_view key) {
    const PdfValue* value = dict.get(key);
    return value ? value->as_reference() : std::nullopt;
}

// ---------------------------------------------------------------------------
// Catalog

// The catalog's /Lang under the three tag grammars, then /MarkInfo and
// /ViewerPreferences.
Result<bool, PdfError> catalog_facts(const ObjectStore& store, const Catalog& catalog, const SafetyLimits& limits,
                                     DocumentFeatureSummary& s) {
    const PdfDict& c = catalog.dict;
    const std::uint64_t depth = limits.max_reference_depth;
    s.catalog_id = catalog.id;
    s.catalog_contains_lang = contains_key(c, "Lang");
    s.catalog_has_acro_form = contains_key(c, "AcroForm");
    // Only the presence of these keys is tested. Their values are never read here.
    s.catalog_has_action_candidates = contains_key(c, "AA") || contains_key(c, "OpenAction") ||
                                      contains_key(c, "Outlines") || s.catalog_has_acro_form;
    s.contains_optional_content = contains_key(c, "OCProperties");

    LanguageTagRecorder languages(s.dictionary_languages);
    // An error from the language step stops this function before /MarkInfo is read, and inspect
    // then returns that error in place of the summary.
    if (auto e = record_dictionary_language(store, c, "document catalog", catalog.id, languages, depth)) return *e;

    // The id comes from the entry as written, even when the reference leads to nothing or to a
    // non-dictionary. Marked, Suspects and the is-dictionary flag are set only when the entry
    // resolves to a dictionary.
    s.mark_info_object_id = reference_of(c, "MarkInfo");
    auto mark_info = resolved_entry(store, c, "MarkInfo", depth);
    if (!mark_info) return std::move(mark_info).error();
    if (*mark_info && (*mark_info)->as_dict()) {
        const PdfDict& info = *(*mark_info)->as_dict();
        s.mark_info_is_dictionary = true;
        auto marked = resolved_bool(store, info, "Marked", depth);
        if (!marked) return std::move(marked).error();
        s.marked = *marked;
        auto suspects = resolved_bool(store, info, "Suspects", depth);
        if (!suspects) return std::move(suspects).error();
        s.suspects = *suspects;
    }

    // /ViewerPreferences follows the same pattern as /MarkInfo: the id is taken as written, and
    // the flag and /DisplayDocTitle are set only for a resolved dictionary.
    s.viewer_preferences_object_id = reference_of(c, "ViewerPreferences");
    auto preferences = resolved_entry(store, c, "ViewerPreferences", depth);
    if (!preferences) return std::move(preferences).error();
    if (*preferences && (*preferences)->as_dict()) {
        s.viewer_preferences_is_dictionary = true;
        auto title = resolved_bool(store, *(*preferences)->as_dict(), "DisplayDocTitle", depth);
        if (!title) return std::move(title).error();
        s.display_doc_title = *title;
    }
    return true;
}

// Key names are compared exactly and case-sensitively.
bool is_digest_key(std::string_view key) {
    return key == "DigestLocation" || key == "DigestMethod" || key == "DigestValue";
}

// Signature references whose dictionaries carry digest keys, in every
// dictionary object that has a /Reference array.
Result<bool, PdfError> signature_references(const ObjectStore& store, const SafetyLimits& limits,
                                            DocumentFeatureSummary& s) {
    // Every object in the store is visited, not only signature objects. Each referenced dictionary
    // adds at most one failure, because the key loop breaks. One /Reference array holding two
    // offending dictionaries still adds two failures, and both name the id of the object that
    // holds the array.
    for (const auto& [id, value] : store.objects) {
        const PdfDict* dict = value.as_dict();
        if (!dict) continue;
        auto references = resolved_entry(store, *dict, "Reference", limits.max_reference_depth);
        if (!references) return std::move(references).error();
        if (!*references || !(*references)->as_array()) continue;
        for (const PdfValue& item : *(*references)->as_array()) {
            auto reference = resolve_optional(store, item, limits.max_reference_depth);
            if (!reference) return std::move(reference).error();
            const PdfDict* ref = *reference ? (*reference)->as_dict() : nullptr;
            if (!ref) continue;
            for (const auto& [key, entry] : ref->entries()) {
                if (!is_digest_key(key)) continue;
                s.signature_refs_with_digest_keys.push_back(
                    RuleFailure{"signature reference contains a forbidden digest key in the presence of DocMDP", id});
                break;
            }
        }
    }
    return true;
}

// Entries PDF/A-2 and PDF/A-3 forbid in the catalog and the dictionaries it
// names directly.
Result<bool, PdfError> forbidden_catalog_entries(const ObjectStore& store, const Catalog& catalog,
                                                 const SafetyLimits& limits, DocumentFeatureSummary& s) {
    const PdfDict& c = catalog.dict;
    const std::uint64_t depth = limits.max_reference_depth;
    // Presence alone is a failure, whatever the value.
    if (contains_key(c, "Requirements")) {
        s.catalog_with_requirements.push_back(RuleFailure{"document catalog contains /Requirements", catalog.id});
    }
    // Judged as written: only a direct null or false passes.
    if (const PdfValue* rendering = c.get("NeedsRendering")) {
        const bool* flag = rendering->as_bool();
        // For example, a direct false passes and true fails. A reference to an object that holds
        // false also fails, because the value is not resolved. A number fails too.
        if (!rendering->is_null() && !(flag && !*flag)) {
            s.catalog_with_needs_rendering.push_back(
                RuleFailure{"document catalog contains a non-false /NeedsRendering value", catalog.id});
        }
    }
    auto acro_form = resolved_entry(store, c, "AcroForm", depth);
    if (!acro_form) return std::move(acro_form).error();
    if (*acro_form) {
        // An /AcroForm that is not dictionary-based is passed over without a failure.
        const PdfDict* form = dictionary_based(**acro_form);
        if (form && contains_key(*form, "XFA")) {
            s.acro_forms_with_xfa.push_back(RuleFailure{"the catalog AcroForm contains /XFA", catalog.id});
        }
    }
    auto perms = resolved_entry(store, c, "Perms", depth);
    if (!perms) return std::move(perms).error();
    const PdfDict* permissions = *perms ? (*perms)->as_dict() : nullptr;
    if (permissions) {
        // The first key other than /UR3 or /DocMDP adds one failure and ends the loop, so a
        // dictionary with several bad keys is reported once. The failure carries the /Perms
        // reference, or no id when /Perms is written inline.
        for (const auto& [key, value] : permissions->entries()) {
            if (key == "UR3" || key == "DocMDP") continue;
            s.permissions_with_invalid_keys.push_back(RuleFailure{
                "permissions dictionary contains a key other than /UR3 or /DocMDP", reference_of(c, "Perms")});
            break;
        }
        // The store-wide digest-key scan runs only when the permissions dictionary has /DocMDP.
        if (permissions->contains("DocMDP")) {
            if (auto scanned = signature_references(store, limits, s); !scanned) return std::move(scanned).error();
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pages

constexpr std::string_view kBoxes[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
// The order of kBoxes fixes the slot each box takes in page_boxes and the name used in a failure
// message.
constexpr std::size_t kBoxCount = std::size(kBoxes);

// Four numbers whose width and height, as 32-bit floats, lie within 3 to 14400.
Result<bool, PdfError> is_valid_box(const ObjectStore& store, const PdfValue& box, std::uint64_t max_depth) {
    auto resolved = resolve_optional(store, box, max_depth);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return true;  // a box in a missing object counts as absent
    const PdfArray* items = (*resolved)->as_array();
    if (!items || items->size() != 4) return false;
    float numbers[4];
    for (std::size_t k = 0; k < 4; ++k) {
        auto item = resolve_optional(store, (*items)[k], max_depth);
        if (!item) return std::move(item).error();
        auto number = *item ? object_number(**item) : std::nullopt;
        // A non-number item, including one whose reference leads to a missing object, makes the
        // box invalid rather than absent.
        if (!number) return false;
        numbers[k] = static_cast<float>(*number);
    }
    // The range check is done on floats. fabs allows reversed corners: [0 0 612 792] and [612 0 0
    // 792] both give width 612 and height 792, which pass. [0 0 2 792] fails on a width of 2.
    const float width = std::fabs(numbers[2] - numbers[0]);
    const float height = std::fabs(numbers[3] - numbers[1]);
    auto within = [](float v) { return v >= 3.0f && v <= 14400.0f; };
    return within(width) && within(height);
}

// The five boxes of a page, each from the page or the nearest /Parent that
// has it. The search stops at a /Parent met before; a chain longer than
// max_reference_depth is a ReferenceDepth error.
Result<bool, PdfError> page_boxes(const ObjectStore& store, const PdfDict& page, std::optional<PdfObjectId> page_id,
                                  std::uint64_t max_depth, const PdfValue* (&boxes)[kBoxCount]) {
    // The callback fills only slots that are still empty. The page itself is visited first and
    // then each ancestor, so the nearest node that has a key wins.
    auto error = walk_parent_chain(store, page, page_id, max_depth, ParentChainPolicy{ParentCycle::Stop},
                                   [&](const PdfDict& node) -> Result<bool, PdfError> {
                                       for (std::size_t k = 0; k < kBoxCount; ++k) {
                                           if (!boxes[k] && contains_key(node, kBoxes[k])) {
                                               boxes[k] = node.get(kBoxes[k]);
                                           }
                                       }
                                       return false;
                                   });
    // walk_parent_chain returns an optional error. When it is set, the caller returns it and any
    // boxes found so far are dropped.
    if (error) return std::move(*error);
    return true;
}

Result<bool, PdfError> page_facts(const ObjectStore& store, const std::vector<PageEntry>& pages,
                                  const SafetyLimits& limits, DocumentFeatureSummary& s) {
    // The number is 1-based and counts every entry, even one that does not resolve, so a message
    // gives the page's position in `pages`.
    std::uint64_t number = 0;
    for (const PageEntry& entry : pages) {
        ++number;
        const PdfDict* page = entry.resolve(store);
        if (!page) continue;
        // Only a page held as an object id puts that id on its failures. A page entry written
        // inline reports none.
        const PdfObjectId* id = std::get_if<PdfObjectId>(&entry.page);
        const std::optional<PdfObjectId> page_id = id ? std::optional<PdfObjectId>(*id) : std::nullopt;
        if (contains_key(*page, "PresSteps")) {
            s.pages_with_pres_steps.push_back(RuleFailure{format_text("page {} contains /PresSteps", number), page_id});
        }
        // A slot that is still null after the walk means neither the page nor any ancestor has
        // that key. The box is then skipped, not failed.
        const PdfValue* boxes[kBoxCount] = {};
        if (auto found = page_boxes(store, *page, page_id, limits.max_reference_depth, boxes); !found) {
            return std::move(found).error();
        }
        for (std::size_t k = 0; k < kBoxCount; ++k) {
            if (!boxes[k]) continue;
            // Each box is judged on its own, so one page can add up to five failures.
            auto valid = is_valid_box(store, *boxes[k], limits.max_reference_depth);
            if (!valid) return std::move(valid).error();
            if (!*valid) {
                s.invalid_page_boundaries.push_back(
                    RuleFailure{format_text("page {} has an invalid /{} size", number, kBoxes[k]), page_id});
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Associated and embedded files

// The ids named by /AF in the catalog, every page and its annotations, and
// every dictionary or stream object.
Result<std::set<PdfObjectId>, PdfError> associated_file_specs(const ObjectStore& store, const Catalog& catalog,
                                                              const std::vector<PageEntry>& pages,
                                                              const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    std::set<PdfObjectId> ids;
    // A dictionary without /AF adds nothing. The ids go into a std::set, so an id met again is
    // kept once.
    auto collect = [&](const PdfDict& dict) -> Result<bool, PdfError> {
        const PdfValue* af = dict.get("AF");
        if (!af) return true;
        return collect_associated_file_spec_ids(store, *af, ids, depth);
    };
    if (auto done = collect(catalog.dict); !done) return std::move(done).error();
    for (const PageEntry& entry : pages) {
        const PdfDict* page = entry.resolve(store);
        if (!page) continue;
        if (auto done = collect(*page); !done) return std::move(done).error();
        auto annots = resolved_entry(store, *page, "Annots", depth);
        if (!annots) return std::move(annots).error();
        // /Annots that does not resolve to an array means that page's annotations are skipped.
        if (!*annots || !(*annots)->as_array()) continue;
        for (const PdfValue& item : *(*annots)->as_array()) {
            auto annot = resolve_optional(store, item, depth);
            if (!annot) return std::move(annot).error();
            const PdfDict* dict = *annot ? (*annot)->as_dict() : nullptr;
            if (!dict) continue;
            if (auto done = collect(*dict); !done) return std::move(done).error();
        }
    }
    // Stream dictionaries count too: form and image XObjects may carry /AF.
    for (const auto& [id, value] : store.objects) {
        const PdfDict* dict = dictionary_based(value);
        if (!dict) continue;
        if (auto done = collect(*dict); !done) return std::move(done).error();
    }
    return ids;
}

// Keeps references to the store, limits, judge and summary, so all of them must outlive the scan.
// run visits each object in the store. It treats every dictionary-based object that embeds files
// as a file specification and applies only the checks whose demand bits are set. verdicts_ keeps
// judge results for the life of the scan.
class EmbeddedFileScan {
public:
    EmbeddedFileScan(const ObjectStore& store, const SafetyLimits& limits, FeatureDemand demand,
                     const EmbeddedFileJudge& judge, DocumentFeatureSummary& summary)
        : store_(store), limits_(limits), demand_(demand), judge_(judge), s_(summary) {}

    Result<bool, PdfError> run(const std::set<PdfObjectId>& associated) {
        const std::uint64_t depth = limits_.max_reference_depth;
        for (const auto& [id, value] : store_.objects) {
            const PdfDict* dict = dictionary_based(value);
            if (!dict) continue;
            const FileSpecification spec(*dict);
            if (!spec.embeds_files()) continue;
            // kEmbeddedFileStreams gates both this presence check and the stream checks in
            // embedded_streams.
            if (wants(demand_, kEmbeddedFileStreams) && !spec.writes_f_and_uf()) {
                s_.file_specs_missing_f_or_uf.push_back(
                    RuleFailure{"embedded-file specification is missing /F or /UF", id});
            }
            if (wants(demand_, kNonEmptyFileNames)) {
                auto named = spec.has_non_empty_names(store_, depth);
                if (!named) return std::move(named).error();
                if (!*named) {
                    s_.file_specs_missing_or_empty_f_or_uf.push_back(
                        RuleFailure{"embedded-file specification is missing or has an empty /F or /UF", id});
                }
            }
            if (wants(demand_, kAssociatedFiles)) {
                auto relationship = resolved_name(store_, *dict, "AFRelationship", depth);
                if (!relationship) return std::move(relationship).error();
                if (!*relationship) {
                    s_.file_specs_missing_af_relationship.push_back(
                        RuleFailure{"associated-file specification is missing /AFRelationship", id});
                }
                // `associated` is filled by inspect under kAssociatedFiles, the same bit that
                // gates this branch, so the set has been collected whenever this test runs.
                if (!associated.contains(id)) {
                    s_.file_specs_not_associated.push_back(
                        RuleFailure{"embedded-file specification is not referenced by an /AF association", id});
                }
            }
            if (wants(demand_, kEmbeddedFileStreams)) {
                if (auto done = embedded_streams(*dict, id); !done) return std::move(done).error();
            }
        }
        return true;
    }

private:
    // The embedded file streams under /EF /F and /EF /UF.
    Result<bool, PdfError> embedded_streams(const PdfDict& spec, PdfObjectId id) {
        const std::uint64_t depth = limits_.max_reference_depth;
        auto ef = resolved_entry(store_, spec, "EF", depth);
        if (!ef) return std::move(ef).error();
        const PdfDict* files = *ef ? (*ef)->as_dict() : nullptr;
        if (!files) return true;
        // /F and /UF are checked independently. When both lead to the same stream, the MIME check
        // can add two failures, while is_pdfa judges the stream only once through the cache.
        for (std::string_view key : {"F", "UF"}) {
            auto entry = resolved_entry(store_, *files, key, depth);
            if (!entry) return std::move(entry).error();
            const PdfStreamObject* stream = *entry ? (*entry)->as_stream() : nullptr;
            if (!stream) continue;
            // This check sits inside run's kEmbeddedFileStreams gate, so it needs that bit and
            // kAssociatedFiles.
            if (wants(demand_, kAssociatedFiles)) {
                auto subtype = resolved_name(store_, stream->dict, "Subtype", depth);
                if (!subtype) return std::move(subtype).error();
                if (!*subtype || !is_mime_type(**subtype)) {
                    s_.embedded_files_with_invalid_mime.push_back(
                        RuleFailure{format_text("embedded-file stream /{} has no valid MIME /Subtype", key), id});
                }
            }
            // Needs both kEmbeddedFileStreams, from run, and kEmbeddedPdfa.
            if (wants(demand_, kEmbeddedPdfa)) {
                auto pdfa = is_pdfa(*stream);
                if (!pdfa) return std::move(pdfa).error();
                if (!*pdfa) {
                    s_.embedded_files_not_pdfa.push_back(RuleFailure{
                        format_text("embedded-file stream /{}", key), id});
                }
            }
        }
        return true;
    }

    // Decodes the stream and asks the judge; a stream met before (shared by
    // /F and /UF, or by several specifications) keeps its first verdict.
    Result<bool, PdfError> is_pdfa(const PdfStreamObject& stream) {
        // Only a stream with an object id is cached. A stream written inline is decoded and judged
        // every time it is met.
        if (stream.id) {
            if (auto known = verdicts_.find(*stream.id); known != verdicts_.end()) return known->second;
        }
        const std::uint64_t cap = limits_.max_decoded_stream_size;
        DecodedStream decoded = reader_decode_stream(stream, cap);
        // Going over the size cap is a hard error that ends the whole inspection. Any other failed
        // decode only gives the verdict false, so that stream is reported as not PDF/A.
        if (decoded.status == DecodeStatus::CapExceeded) {
            return PdfError::with_limit(PdfError::Kind::EmbeddedFileDecodeLimit, cap);
        }
        bool verdict = false;
        // With an empty judge every verdict is false, so every embedded stream checked is reported
        // as not PDF/A.
        if (decoded.status == DecodeStatus::Ok && judge_) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(decoded.bytes.data());
            verdict = judge_(std::span<const std::uint8_t>(data, decoded.bytes.size()));
        }
        // A false verdict that came from a failed decode is cached like any other.
        if (stream.id) verdicts_.emplace(*stream.id, verdict);
        return verdict;
    }

    const ObjectStore& store_;
    const SafetyLimits& limits_;
    FeatureDemand demand_;
    const EmbeddedFileJudge& judge_;
    DocumentFeatureSummary& s_;
    std::map<PdfObjectId, bool> verdicts_;
};

// ---------------------------------------------------------------------------
// Optional content

// Every reference inside a value, nested direct arrays included; references
// are collected, not followed.
void collect_object_references(const PdfValue& value, std::set<PdfObjectId>& out) {
    // An explicit stack replaces recursion, so deeply nested arrays use heap rather than
    // call-stack space. Values that are neither references nor arrays, dictionaries included, are
    // ignored. Visiting order does not matter because the result is a set.
    std::vector<const PdfValue*> pending{&value};
    while (!pending.empty()) {
        const PdfValue* current = pending.back();
        pending.pop_back();
        if (auto id = current->as_reference()) {
            out.insert(*id);
        } else if (const PdfArray* items = current->as_array()) {
            for (const PdfValue& item : *items) pending.push_back(&item);
        }
    }
}

Result<bool, PdfError> optional_content(const ObjectStore& store, const PdfDict& catalog, const SafetyLimits& limits,
                                        FeatureDemand demand, DocumentFeatureSummary& s) {
    const std::uint64_t depth = limits.max_reference_depth;
    auto properties = resolved_entry(store, catalog, "OCProperties", depth);
    if (!properties) return std::move(properties).error();
    const PdfDict* oc = *properties ? (*properties)->as_dict() : nullptr;
    if (!oc) return true;

    // /D comes first, then /Configs, and a configuration's number in messages is its index here.
    // For example, with /D a dictionary and /Configs [a b], the numbers are 0, 1 and 2. If /D is
    // not a dictionary, the first /Configs entry gets 0.
    std::vector<PdfValue> configurations;  // resolved dictionaries
    auto d = resolved_entry(store, *oc, "D", depth);
    if (!d) return std::move(d).error();
    if (*d && (*d)->as_dict()) configurations.push_back(std::move(**d));
    auto configs = resolved_entry(store, *oc, "Configs", depth);
    if (!configs) return std::move(configs).error();
    if (*configs && (*configs)->as_array()) {
        for (const PdfValue& item : *(*configs)->as_array()) {
            auto config = resolve_optional(store, item, depth);
            if (!config) return std::move(config).error();
            if (*config && (*config)->as_dict()) configurations.push_back(std::move(**config));
        }
    }

    const bool order_tests = wants(demand, kOptionalContentOrder);
    std::set<PdfObjectId> ocgs;
    if (order_tests) {
        auto groups = resolved_entry(store, *oc, "OCGs", depth);
        if (!groups) return std::move(groups).error();
        if (*groups && (*groups)->as_array()) {
            for (const PdfValue& item : *(*groups)->as_array()) {
                // Only direct references are taken, so a group written inline is never required in
                // an /Order.
                if (auto id = item.as_reference()) ocgs.insert(*id);
            }
        }
    }

    std::set<std::string, std::less<>> names;
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        const PdfDict& config = *configurations[i].as_dict();
        auto name = resolved_entry(store, config, "Name", depth);
        if (!name) return std::move(name).error();
        const PdfString* text = *name ? (*name)->as_string() : nullptr;
        // A /Name that is not a string, such as a name object, counts as missing, the same as an
        // empty string.
        if (!text || text->bytes.empty()) {
            s.optional_content_missing_names.push_back(
                RuleFailure{format_text("optional-content configuration {} has no nonempty /Name", i), std::nullopt});
        }
        if (config.contains("AS")) {
            s.optional_content_as_entries.push_back(
                RuleFailure{format_text("optional-content configuration {} contains /AS", i), std::nullopt});
        }
        // Besides the /Order test, this continue also skips the duplicate-name test below.
        if (!order_tests) continue;
        // A configuration without /Order leaves the order to the viewer:
        // only an /Order that is there has to name every group.
        if (contains_key(config, "Order")) {
            auto order = resolved_entry(store, config, "Order", depth);
            if (!order) return std::move(order).error();
            std::set<PdfObjectId> listed;
            // /Order is resolved only at its top level. References nested inside it are collected
            // without being followed. If /Order resolves to nothing, it lists no group, so any
            // recorded OCG makes it fail.
            if (*order) collect_object_references(**order, listed);
            // At most one failure is added per configuration, however many groups are omitted.
            for (const PdfObjectId& group : ocgs) {
                if (listed.contains(group)) continue;
                s.optional_content_invalid_orders.push_back(
                    RuleFailure{format_text("optional-content configuration {} /Order omits an OCG", i), std::nullopt});
                break;
            }
        }
        // Names are compared as raw bytes. The first configuration with a name keeps it, and each
        // later copy adds one failure. Two empty names therefore add a duplicate failure on top of
        // their missing-name failures.
        if (text && !names.insert(text->bytes).second) {
            s.optional_content_duplicate_names.push_back(RuleFailure{
                format_text("optional-content configuration {} duplicates /Name {}", i, utf8_lossy(text->bytes)),
                std::nullopt});
        }
    }
    return true;
}

}  // namespace

// Handles only this node's own /Names pairs and ignores each pair's key. The callback's three
// steps are independent and gated by separate demand bits. Any error ends the walk.
Result<bool, PdfError> inspect_name_tree_node(const ObjectStore& document, const PdfDict& node,
                                              const SafetyLimits& limits, FeatureDemand demand,
                                              DocumentFeatureSummary& summary) {
    const std::uint64_t depth = limits.max_reference_depth;
    auto take = [&](const PdfValue&, const PdfValue& value) -> Result<bool, PdfError> {
        if (wants(demand, kEmbeddedFileScan)) {
            // The scan of every object judges the specifications; following
            // the ones named here ends the run at one the reader could not read.
            auto spec = resolve_optional(document, value, depth);
            if (!spec) return std::move(spec).error();
        }
        if (wants(demand, kNonEmptyFileNames)) {
            // Failures from this step carry no id, because the value may be a specification
            // written inline.
            auto spec = FileSpecification::read(document, value, depth);
            if (!spec) return std::move(spec).error();
            // Only a dictionary: a stream written here is no specification.
            if (*spec && !(*spec)->is_stream() && (*spec)->embeds_files()) {
                auto named = (*spec)->has_non_empty_names(document, depth);
                if (!named) return std::move(named).error();
                if (!*named) {
                    summary.file_specs_missing_or_empty_f_or_uf.push_back(
                        RuleFailure{"embedded-file specification is missing or has an empty /F or /UF", std::nullopt});
                }
            }
        }
        if (wants(demand, kNameTreeEf)) {
            auto found = file_spec::inspect(document, value, "file specification in the EmbeddedFiles name tree",
                                            depth);
            if (!found) return std::move(found).error();
            // file_spec::inspect gives a record only when it finds something to report.
            if (*found) summary.file_specs_with_embedded_files.push_back(std::move(**found));
        }
        return false;
    };
    auto walked = for_each_tree_pair(document, node, "Names", depth, take);
    if (!walked) return std::move(walked).error();
    return true;
}

Result<bool, PdfError> inspect_name_tree(const ObjectStore& document, const PdfValue& root,
                                         const SafetyLimits& limits, FeatureDemand demand,
                                         DocumentFeatureSummary& summary) {
    // walk_tree visits the nodes under the root with the default policy, and this callback
    // inspects each one. An error from either the walk or a node is returned.
    auto error = walk_tree(document, root, limits, TreeWalkPolicy{},
                           [&](const PdfDict& node) -> Result<bool, PdfError> {
                               auto done = inspect_name_tree_node(document, node, limits, demand, summary);
                               if (!done) return std::move(done).error();
                               return false;
                           });
    if (error) return std::move(*error);
    return true;
}

Result<DocumentFeatureSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                                 const SafetyLimits& limits, FeatureDemand demand,
                                                 const EmbeddedFileJudge& judge) {
    DocumentFeatureSummary summary;
    auto catalog = resolve_catalog(document, limits.max_reference_depth);
    if (!catalog) return std::move(catalog).error();
    // A document without a catalog gives the default summary, with no failures recorded.
    if (!catalog->has_value()) return summary;
    const Catalog& c = **catalog;
    const std::uint64_t depth = limits.max_reference_depth;

    // The catalog's /Lang is recorded before those of the structure elements.
    if (auto done = catalog_facts(document, c, limits, summary); !done) return std::move(done).error();
    // inspect_into returns an optional error and adds its facts to the same summary.
    if (auto e = structure::inspect_into(document, c.dict, demand, limits, summary)) return *e;

    if (auto done = forbidden_catalog_entries(document, c, limits, summary); !done) return std::move(done).error();
    auto names = resolved_entry(document, c.dict, "Names", depth);
    if (!names) return std::move(names).error();
    const PdfDict* name_dictionary = *names ? (*names)->as_dict() : nullptr;
    if (name_dictionary) {
        // Presence alone sets the flag, whatever /EmbeddedFiles holds.
        summary.contains_embedded_files_name = contains_key(*name_dictionary, "EmbeddedFiles");
        if (contains_key(*name_dictionary, "AlternatePresentations")) {
            summary.catalog_with_alternate_presentations.push_back(
                RuleFailure{"document name dictionary contains /AlternatePresentations", c.id});
        }
    }
    // Page facts are gathered whatever the demand bits.
    if (auto done = page_facts(document, pages, limits, summary); !done) return std::move(done).error();

    std::set<PdfObjectId> associated;
    // The associated ids must be collected before the embedded-file scan, which tests each
    // specification against them.
    if (wants(demand, kAssociatedFiles)) {
        auto found = associated_file_specs(document, c, pages, limits);
        if (!found) return std::move(found).error();
        associated = std::move(found).value();
    }
    // The name tree is walked only when /Names resolves to a dictionary that has /EmbeddedFiles.
    if (wants(demand, kNameTreeEf | kNonEmptyFileNames | kEmbeddedFileScan) && name_dictionary) {
        if (const PdfValue* tree = name_dictionary->get("EmbeddedFiles")) {
            if (auto done = inspect_name_tree(document, *tree, limits, demand, summary); !done) {
                return std::move(done).error();
            }
        }
    }
    if (wants(demand, kEmbeddedFileScan)) {
        EmbeddedFileScan scan(document, limits, demand, judge, summary);
        if (auto done = scan.run(associated); !done) return std::move(done).error();
    }
    // Optional content comes last. Its /Order test also needs kOptionalContentOrder.
    if (wants(demand, kOptionalContent)) {
        if (auto done = optional_content(document, c.dict, limits, demand, summary); !done) {
            return std::move(done).error();
        }
    }
    return summary;
}

}  // namespace orlune::document_features
