/*
 * Walks every place a document can hold actions and records findings about them. These places are
 * the catalog's /OpenAction, /AA and outline tree, each page's /AA and annotation /A and /AA, and
 * the /AA of AcroForm fields. Each action dictionary is recorded by its /S type. Named actions are
 * checked against the allowed names, Rendition media clips are checked for /CT and /Alt, and GoToR
 * and SubmitForm file specifications are checked for /EF, /F and /UF. The Inspector's visited sets
 * live for the whole walk, so an object met by reference from two owners is handled once, under
 * the first label. /Next chains and outline trees use explicit stacks counted against
 * max_reference_depth. Any resolution error ends the walk.
 */
#include "orlune/interactive/actions.h"

#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orlune/base/text_format.h"
#include "orlune/cos/catalog.h"
#include "orlune/cos/file_specification.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/interactive/annotation_view.h"
#include "orlune/interactive/forms.h"
#include "orlune/interactive/interactive_support.h"

namespace orlune {
namespace actions {

namespace {

using interactive::Label;
using interactive::record;

// The triggers of each owner's additional-actions dictionary, in the order they are followed.
using Keys = std::span<const std::string_view>;
// Only the keys listed are followed, in list order, so findings appear in that order and other
// trigger keys are ignored.
constexpr std::string_view kCatalogKeys[] = {"WC", "WS", "DS", "WP", "DP"};
constexpr std::string_view kPageKeys[] = {"O", "C"};
constexpr std::string_view kAnnotationKeys[] = {"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI"};
constexpr std::string_view kFieldKeys[] = {"K", "F", "V", "C"};

// Compared exactly and case-sensitively by allowed_named_action; any other /N value is recorded as
// invalid.
constexpr std::array<std::string_view, 4> kNamedActions = {"NextPage", "PrevPage", "FirstPage", "LastPage"};

// A linear scan; the lists are a handful of entries.
template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view value) {
    for (std::string_view s : list) {
        if (s == value) return true;
    }
    return false;
}

// Whether a value that resolved to `value` is taken as an action (or
// outline item) dictionary: a dictionary, or a stream's dictionary where
// those are accepted.
const PdfDict* action_dict(const PdfValue& value, bool accept_stream) {
    // Streams are accepted only for outline items, field /AA dictionaries and the actions reached
    // from them, where accept_stream is true.
    if (const PdfDict* dict = value.as_dict()) return dict;
    if (accept_stream) {
        if (const PdfStreamObject* stream = value.as_stream()) return &stream->dict;
    }
    return nullptr;
}

// A value still to be resolved, the label its findings will carry, and its nesting depth for the
// reference-depth limit.
struct Pending {
    PdfValue value;
    Label label;
    std::uint64_t depth;
};

// One walk over one document. The four visited sets are never cleared, so sharing is detected
// across catalog, pages and form alike.
class Inspector {
public:
    Inspector(const ObjectStore& store, const std::vector<PageEntry>& pages, const SafetyLimits& limits)
        : store_(store), pages_(pages), limits_(limits) {}

    std::optional<PdfError> run();
    ActionSummary take() && { return std::move(summary_); }

private:
    // Both the depth passed to every resolution and the cap on /Next and outline nesting.
    std::uint64_t max_depth() const { return limits_.max_reference_depth; }

    std::optional<PdfError> action(const PdfValue& value, const Label& label, std::uint64_t depth,
                                   bool accept_stream);
    std::optional<PdfError> one_action(const Pending& pending, bool accept_stream, std::vector<Pending>& next);
    std::optional<PdfError> additional_actions(const PdfValue& value, Keys keys, const Label& label,
                                               bool accept_stream);
    std::optional<PdfError> outline(const PdfValue& first);
    std::optional<PdfError> page(const PageEntry& entry, std::size_t number);
    std::optional<PdfError> acro_form(const PdfValue& value);
    std::optional<PdfError> rendition_media_clip(const PdfDict& action, const Label& label);
    std::optional<PdfError> file_specification(const PdfDict& action, std::optional<PdfObjectId> action_id,
                                               const Label& label);

    const ObjectStore& store_;
    const std::vector<PageEntry>& pages_;
    const SafetyLimits& limits_;
    ActionSummary summary_;
    Visited seen_actions_;
    Visited seen_annotations_;
    Visited seen_outlines_;
    Visited seen_media_clips_;
};

// The order is catalog /OpenAction, catalog /AA, outlines, pages, then AcroForm. Without a catalog
// only the pages are walked. An error returns at once and the partial summary is dropped by
// inspect.
std::optional<PdfError> Inspector::run() {
    auto catalog = resolve_catalog(store_, max_depth());
    if (!catalog) return std::move(catalog).error();
    if (*catalog) {
        const PdfDict& dict = (*catalog)->dict;
        // Recorded when the key is present, whatever its value, before the triggers inside it are
        // walked.
        if (contains_key(dict, "AA"))
            summary_.catalog_with_additional_actions.push_back(
                RuleFailure{"document catalog contains /AA", (*catalog)->id});
        if (const PdfValue* open = dict.get("OpenAction")) {
            if (auto error = action(*open, Label("catalog /OpenAction"), 0, false)) return error;
        }
        if (const PdfValue* aa = dict.get("AA")) {
            if (auto error = additional_actions(*aa, kCatalogKeys, Label("catalog /AA"), false)) return error;
        }
        if (const PdfValue* outlines = dict.get("Outlines")) {
            auto root = resolve_optional(store_, *outlines, max_depth());
            if (!root) return std::move(root).error();
            // The root itself must be a dictionary; only the items under it may also be streams.
            if (*root && (*root)->as_dict()) {
                if (const PdfValue* first = (*root)->as_dict()->get("First")) {
                    if (auto error = outline(*first)) return error;
                }
            }
        }
    }
    // Page numbers in labels are 1-based.
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (auto error = page(pages_[i], i + 1)) return error;
    }
    if (*catalog) {
        // The form is last, and its result is returned as the run's result.
        if (const PdfValue* form = (*catalog)->dict.get("AcroForm")) return acro_form(*form);
    }
    return std::nullopt;
}

std::optional<PdfError> Inspector::action(const PdfValue& value, const Label& label, std::uint64_t depth,
                                          bool accept_stream) {
    // A /Next chain is walked with a stack of its own, so a long chain costs
    // no native stack; the order is that of a depth-first walk.
    std::vector<Pending> stack{Pending{value, label, depth}};
    // Reused for each popped item. Its entries are pushed in reverse so the first is popped first.
    // For /Next [A B] where A has /Next C, the visit order is A, C, B.
    std::vector<Pending> next;
    while (!stack.empty()) {
        Pending pending = std::move(stack.back());
        stack.pop_back();
        next.clear();
        if (auto error = one_action(pending, accept_stream, next)) return error;
        for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(std::move(*it));
    }
    return std::nullopt;
}

std::optional<PdfError> Inspector::one_action(const Pending& pending, bool accept_stream, std::vector<Pending>& next) {
    // Checked before resolving, so a chain longer than the limit ends the whole walk with an error
    // rather than being cut. With a limit of 3, the action reached by a fourth /Next link fails.
    if (pending.depth > max_depth()) return PdfError::reference_depth(max_depth());
    auto resolved = resolve_optional(store_, pending.value, max_depth());
    if (!resolved) return std::move(resolved).error();
    const PdfDict* dict = *resolved ? action_dict(**resolved, accept_stream) : nullptr;
    if (!dict) return std::nullopt;
    const std::optional<PdfObjectId> id = pending.value.as_reference();
    // Only referenced actions are deduplicated; this is what ends a /Next cycle through
    // references. A direct dictionary is handled each time it is met.
    if (id && !seen_actions_.insert(*id)) return std::nullopt;
    const Label& label = pending.label;

    auto type = resolved_name(store_, *dict, "S", max_depth());
    if (!type) return std::move(type).error();
    // The media clip is checked before the type is recorded, so a clip error leaves this action
    // unrecorded.
    if (*type == "Rendition") {
        if (auto error = rendition_media_clip(*dict, label)) return error;
    }
    // Every action reaching here is added with its /S value. The label text is built only when the
    // lambda is called.
    summary_.action_types.add(*type, [&] { return label.text(); }, id);
    if (*type == "Named") {
        auto name = resolved_name(store_, *dict, "N", max_depth());
        if (!name) return std::move(name).error();
        // A missing /N or one outside the allowed list gives one finding.
        if (!*name || !allowed_named_action(**name))
            record(
                summary_.invalid_named_actions,
                [&] { return format_text("{} has a missing or forbidden named action /N", label.text()); }, id);
    }
    if (*type == "GoToR" || *type == "SubmitForm") {
        if (auto error = file_specification(*dict, id, label)) return error;
    }

    // A dictionary or reference continues the chain as one item. An array gives one item per
    // element, labelled with its index. Any other value ends the chain. Each link is one level
    // deeper.
    const PdfValue* chained = dict->get("Next");
    if (!chained) return std::nullopt;
    if (chained->as_dict() || chained->as_reference()) {
        next.push_back(Pending{*chained, label.extended(" /Next"), pending.depth + 1});
    } else if (const PdfArray* items = chained->as_array()) {
        for (std::size_t k = 0; k < items->size(); ++k)
            next.push_back(Pending{(*items)[k], label.extended(format_text(" /Next[{}]", k)), pending.depth + 1});
    }
    return std::nullopt;
}

// Each trigger's chain starts at depth 0, so the depth limit counts links within one trigger, not
// across the dictionary. A value that is not an accepted dictionary yields nothing.
std::optional<PdfError> Inspector::additional_actions(const PdfValue& value, Keys keys, const Label& label,
                                                      bool accept_stream) {
    auto resolved = resolve_optional(store_, value, max_depth());
    if (!resolved) return std::move(resolved).error();
    const PdfDict* dict = *resolved ? action_dict(**resolved, accept_stream) : nullptr;
    if (!dict) return std::nullopt;
    for (std::string_view key : keys) {
        const PdfValue* entry = dict->get(key);
        if (!entry) continue;
        if (auto error = action(*entry, label.extended(format_text(" /{}", key)), 0, accept_stream)) return error;
    }
    return std::nullopt;
}

// Only a rendition whose /S is MR, with a /C that resolves to a dictionary, is checked. Any other
// shape returns without a finding.
std::optional<PdfError> Inspector::rendition_media_clip(const PdfDict& action, const Label& label) {
    const PdfValue* rendition_value = action.get("R");
    if (!rendition_value) return std::nullopt;
    auto rendition = resolve_optional(store_, *rendition_value, max_depth());
    if (!rendition) return std::move(rendition).error();
    const PdfDict* r = *rendition ? (*rendition)->as_dict() : nullptr;
    if (!r) return std::nullopt;
    auto kind = resolved_name(store_, *r, "S", max_depth());
    if (!kind) return std::move(kind).error();
    if (*kind != "MR") return std::nullopt;
    const PdfValue* clip_value = r->get("C");
    if (!clip_value) return std::nullopt;
    auto clip = resolve_optional(store_, *clip_value, max_depth());
    if (!clip) return std::move(clip).error();
    const PdfDict* c = *clip ? (*clip)->as_dict() : nullptr;
    if (!c) return std::nullopt;
    const std::optional<PdfObjectId> id = clip_value->as_reference();
    // Deduplicated by the clip's reference only after the shape checks; a direct clip is checked
    // every time.
    if (id && !seen_media_clips_.insert(*id)) return std::nullopt;
    auto ct = interactive::has_resolved_non_null(store_, *c, "CT", max_depth());
    if (!ct) return std::move(ct).error();
    // A /CT that is missing or resolves to null counts as missing.
    if (!*ct)
        record(summary_.media_clips_missing_ct, [&] { return format_text("{} media clip is missing /CT", label.text()); },
               id);
    auto alt = has_correct_media_clip_alt(store_, *c, max_depth());
    if (!alt) return std::move(alt).error();
    if (!*alt)
        record(
            summary_.media_clips_missing_alt,
            [&] { return format_text("{} media clip is missing /Alt or /Alt has an incorrect value", label.text()); },
            id);
    return std::nullopt;
}

// The /EF finding carries the /F reference, while the name findings carry the action's id.
std::optional<PdfError> Inspector::file_specification(const PdfDict& action, std::optional<PdfObjectId> action_id,
                                                      const Label& label) {
    const PdfValue* value = action.get("F");
    if (!value) return std::nullopt;
    auto read = FileSpecification::read(store_, *value, max_depth());
    if (!read) return std::move(read).error();
    if (!*read) return std::nullopt;
    const FileSpecification& spec = **read;
    // Recorded for any file specification that embeds files, stream or dictionary, before the name
    // checks below.
    if (spec.embeds_files()) {
        record(
            summary_.file_specs_with_embedded_files,
            [&] { return format_text("{} /F contains an EF entry", label.text()); }, value->as_reference());
    }
    // The names are checked for a dictionary that writes /EF, null or not.
    if (spec.is_stream() || !spec.dict().contains("EF")) return std::nullopt;
    // This check is about the keys being written; the check below is about their values.
    if (!spec.writes_f_and_uf())
        record(
            summary_.file_specs_missing_f_or_uf,
            [&] { return format_text("{} /F embedded-file specification is missing /F or /UF", label.text()); },
            action_id);
    // Both are read, so an unreadable /UF ends the run even after an empty /F.
    auto f = spec.has_non_empty_name(store_, "F", max_depth());
    if (!f) return std::move(f).error();
    auto uf = spec.has_non_empty_name(store_, "UF", max_depth());
    if (!uf) return std::move(uf).error();
    // One finding when either name is missing or empty, so a specification without /UF gets both
    // this and the finding above.
    if (!*f || !*uf)
        record(
            summary_.file_specs_missing_or_empty_f_or_uf,
            [&] {
                return format_text("{} /F embedded-file specification is missing or has an empty /F or /UF",
                                   label.text());
            },
            action_id);
    return std::nullopt;
}

// Items are counted only after deduplication. With max_object_count 1000, the 1001st distinct item
// fails the walk.
std::optional<PdfError> Inspector::outline(const PdfValue& first) {
    // Nesting (/First) counts against max_reference_depth; siblings (/Next)
    // stay at their parent's depth and count, like every item, against
    // max_object_count. Items met again by reference end that branch, which
    // cuts /First and /Next cycles.
    std::vector<Pending> stack{Pending{first, Label("outline item"), 0}};
    std::uint64_t items = 0;
    while (!stack.empty()) {
        Pending pending = std::move(stack.back());
        stack.pop_back();
        // Checked before resolution, as for /Next chains, so an outline nested too deeply fails
        // rather than being cut.
        if (pending.depth > max_depth()) return PdfError::reference_depth(max_depth());
        auto resolved = resolve_optional(store_, pending.value, max_depth());
        if (!resolved) return std::move(resolved).error();
        const PdfDict* item = *resolved ? action_dict(**resolved, true) : nullptr;
        if (!item) continue;
        const std::optional<PdfObjectId> id = pending.value.as_reference();
        if (id && !seen_outlines_.insert(*id)) continue;
        items = saturating_add(items, 1);
        if (items > limits_.max_object_count) return PdfError::too_many_objects(items, limits_.max_object_count);
        const Label& label = pending.label;
        // Every distinct item is recorded, whether or not it carries /A.
        record(summary_.outline_entries, [&] { return format_text("{} is an outline entry", label.text()); }, id);
        if (const PdfValue* a = item->get("A")) {
            // The action starts at the item's own depth, so a deeply nested item leaves its /Next
            // chain less room.
            if (auto error = action(*a, label.extended(" /A"), pending.depth, true)) return error;
        }
        // The sibling is pushed before the child, so the child pops first: each item's subtree is
        // walked before its later siblings.
        if (const PdfValue* sibling = item->get("Next"))
            stack.push_back(Pending{*sibling, label.extended(" sibling"), pending.depth});
        if (const PdfValue* child = item->get("First"))
            stack.push_back(Pending{*child, label.extended(" child"), pending.depth + 1});
    }
    return std::nullopt;
}

// An entry that does not resolve to a page dictionary is skipped. /AA is recorded by key presence,
// as for the catalog.
std::optional<PdfError> Inspector::page(const PageEntry& entry, std::size_t number) {
    const PdfDict* page = entry.resolve(store_);
    if (!page) return std::nullopt;
    if (contains_key(*page, "AA"))
        summary_.pages_with_additional_actions.push_back(
            RuleFailure{format_text("page {} contains /AA", number), interactive::page_id(entry)});
    if (const PdfValue* aa = page->get("AA")) {
        if (auto error = additional_actions(*aa, kPageKeys, Label(format_text("page {} /AA", number)), false))
            return error;
    }
    auto annots = interactive::page_annotations(store_, entry, max_depth());
    if (!annots) return std::move(annots).error();
    const PdfArray* items = *annots;
    if (!items) return std::nullopt;
    // Annotation indexes in labels are 0-based, while page numbers are 1-based.
    for (std::size_t index = 0; index < items->size(); ++index) {
        const PdfValue& item = (*items)[index];
        const std::optional<PdfObjectId> id = item.as_reference();
        // Deduplicated before resolving, so an annotation shared by two pages is handled only
        // under the first page's label.
        if (id && !seen_annotations_.insert(*id)) continue;
        auto resolved = resolve_optional(store_, item, max_depth());
        if (!resolved) return std::move(resolved).error();
        const PdfDict* annot = *resolved ? (*resolved)->as_dict() : nullptr;
        if (!annot) continue;
        interactive::AnnotationView view(store_, *annot, limits_);
        const PdfValue* a = view.action();
        const PdfValue* aa = view.additional_actions();
        // Skipped before the subtype is read, so an annotation with no actions never errors on its
        // subtype.
        if (!a && !aa) continue;
        const Label label(format_text("annotation {} on page {}", index, number));
        auto subtype = view.subtype();
        if (!subtype) return std::move(subtype).error();
        // Widgets are recorded separately, and their actions are then walked like any other
        // annotation's.
        if (*subtype == "Widget") {
            if (a) summary_.widgets_with_actions.push_back(RuleFailure{label.text() + " is a Widget containing /A", id});
            if (aa)
                summary_.widgets_with_additional_actions.push_back(
                    RuleFailure{label.text() + " is a Widget containing /AA", id});
        }
        if (a) {
            if (auto error = action(*a, label.extended(" /A"), 0, false)) return error;
        }
        if (aa) {
            if (auto error = additional_actions(*aa, kAnnotationKeys, label.extended(" /AA"), false)) return error;
        }
    }
    return std::nullopt;
}

// Visits every form field through for_each_form_field. The field triggers accept stream
// dictionaries, unlike the page and annotation triggers.
std::optional<PdfError> Inspector::acro_form(const PdfValue& value) {
    auto resolved = resolve_optional(store_, value, max_depth());
    if (!resolved) return std::move(resolved).error();
    const PdfDict* form = *resolved ? dictionary_based(**resolved) : nullptr;
    if (!form) return std::nullopt;
    return forms::for_each_form_field(
        store_, *form, limits_,
        [&](const PdfDict& field, std::optional<PdfObjectId> id, const Label& label) -> std::optional<PdfError> {
            const PdfValue* aa = field.get("AA");
            if (!aa) return std::nullopt;
            // A null /AA is not recorded; passed on, it resolves to no dictionary and yields no
            // actions.
            if (!aa->is_null())
                record(
                    summary_.fields_with_additional_actions,
                    [&] { return format_text("{} contains /AA", label.text()); }, id);
            return additional_actions(*aa, kFieldKeys, label.extended(" /AA"), true);
        });
}

}  // namespace

// Exposed so other checks use the same list as the named-action check.
bool allowed_named_action(std::string_view name) { return one_of(kNamedActions, name); }

// /Alt must resolve to an array of even length whose second element of each pair is a non-empty
// string; the first elements are not checked. [(en) (Clip) (de) ()] fails at index 3. An empty
// array has even length and no pairs, so it passes. A missing or non-array /Alt fails.
Result<bool, PdfError> has_correct_media_clip_alt(const ObjectStore& document, const PdfDict& clip,
                                                  std::uint64_t max_depth) {
    const PdfValue* value = clip.get("Alt");
    if (!value) return false;
    auto resolved = resolve_optional(document, *value, max_depth);
    if (!resolved) return std::move(resolved).error();
    const PdfArray* alt = *resolved ? (*resolved)->as_array() : nullptr;
    if (!alt || alt->size() % 2 != 0) return false;
    for (std::size_t i = 1; i < alt->size(); i += 2) {
        auto text = resolve_optional(document, (*alt)[i], max_depth);
        if (!text) return std::move(text).error();
        const PdfString* s = *text ? (*text)->as_string() : nullptr;
        if (!s || s->bytes.empty()) return false;
    }
    return true;
}

// Only NotApplicable skips the walk and returns an empty summary; Unknown and Required both run
// it.
Result<ActionSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                        const SafetyLimits& limits, InspectionNeed need) {
    if (need == InspectionNeed::NotApplicable) return ActionSummary{};
    Inspector inspector(document, pages, limits);
    if (auto error = inspector.run()) return std::move(*error);
    return std::move(inspector).take();
}

}  // namespace actions
}  // namespace orlune
