/*
 * Checks that the names PDF/A reads as text are UTF-8 by walking every value reachable from each
 * page's resources and reporting a font dictionary's /BaseFont, a Separation colourant or a
 * DeviceN colourant whose bytes are not UTF-8. inspect drives the walk page by page with one
 * visited set shared by all pages, so an object reached from several pages is entered once.
 * inspect_object walks with an explicit stack and carries, for each value, the id of the nearest
 * indirect object, which becomes the failure's context. inspect_name resolves and tests one name.
 * Any resolution or depth error stops the whole walk and is returned, and the failures gathered
 * are then sorted and stripped of duplicates.
 */
#include "orlune/content/unicode_names.h"

#include <algorithm>
#include <tuple>

#include "orlune/content/content_executor.h"
#include "orlune/base/inspection_need.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

namespace unicode_names {

std::optional<PdfError> inspect_name(const ObjectStore& document, const PdfValue* value,
                                     std::optional<PdfObjectId> context, std::string_view label,
                                     const SafetyLimits& limits, std::vector<RuleFailure>& failures) {
    // A null pointer means there is nothing to check, and that is not a failure.
    if (!value) return std::nullopt;
    auto resolved = resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    // A value that resolves to nothing is skipped in the same way.
    if (!*resolved) return std::nullopt;
    const std::string* name = (*resolved)->as_name();
    // Values of any kind other than a name are left alone; only a name's bytes are tested.
    if (name && !is_valid_utf8(*name)) {
        failures.push_back({format_text("a {} name is not valid UTF-8", label), context});
    }
    return std::nullopt;
}

std::optional<PdfError> inspect_object(const ObjectStore& document, const PdfValue& root,
                                       std::optional<PdfObjectId> root_context, std::uint64_t root_depth,
                                       std::set<PdfObjectId>& visited, const SafetyLimits& limits,
                                       std::vector<RuleFailure>& failures) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    // Each frame holds a value, the id used as context for failures found below it, and its depth
    // below the root.
    struct Frame {
        PdfValue value;
        std::optional<PdfObjectId> context;
        std::uint64_t depth;
    };
    // An explicit stack in place of recursion; children are pushed in
    // reverse so they are visited in order, as a recursive walk would.
    std::vector<Frame> stack;
    stack.push_back({root, root_context, root_depth});
    while (!stack.empty()) {
        Frame frame = std::move(stack.back());
        stack.pop_back();
        // Every dictionary, array and reference step adds one to the depth, so deep direct nesting
        // hits the limit as well as reference chains. With a limit of 2, a value three steps below
        // a root at depth 0 fails.
        if (frame.depth > max_depth) return PdfError::reference_depth(max_depth);
        const PdfValue& value = frame.value;
        // dictionary_based also yields a stream's dictionary, so stream dictionaries are inspected
        // and walked too.
        if (const PdfDict* dict = dictionary_based(value)) {
            auto type = resolved_name(document, *dict, "Type", max_depth);
            if (!type) return std::move(type).error();
            // Only a dictionary whose /Type resolves to /Font has its /BaseFont checked; both
            // entries are resolved first, so indirect names count.
            if (*type && **type == "Font") {
                auto base = resolved_name(document, *dict, "BaseFont", max_depth);
                if (!base) return std::move(base).error();
                if (*base && !is_valid_utf8(**base)) {
                    failures.push_back({"a font /BaseFont name is not valid UTF-8", frame.context});
                }
            }
            const auto& entries = dict->entries();
            // Every entry is walked, not just known keys, so names nested anywhere below the
            // resources are reached.
            for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
                stack.push_back({it->second, frame.context, frame.depth + 1});
            }
        } else if (const PdfArray* items = value.as_array()) {
            // The colourant name of a Separation colour space is its second element.
            if (items->size() >= 2 && (*items)[0].is_name("Separation")) {
                if (auto e = inspect_name(document, &(*items)[1], frame.context, "Separation colourant", limits,
                                          failures))
                    return e;
            }
            // For DeviceN, the second element, which may be indirect, should be an array of names,
            // and each name is checked; a non-array is ignored.
            if (items->size() >= 2 && (*items)[0].is_name("DeviceN")) {
                auto names = resolve_optional(document, (*items)[1], max_depth);
                if (!names) return std::move(names).error();
                if (*names) {
                    if (const PdfArray* colourants = (*names)->as_array()) {
                        for (const PdfValue& c : *colourants) {
                            if (auto e = inspect_name(document, &c, frame.context, "DeviceN colourant", limits,
                                                      failures))
                                return e;
                        }
                    }
                }
            }
            // The elements are still walked after the colourant check, so colour spaces nested
            // inside this one are reached.
            for (auto it = items->rbegin(); it != items->rend(); ++it) {
                stack.push_back({*it, frame.context, frame.depth + 1});
            }
        } else if (auto id = value.as_reference()) {
            // A reference already entered, from this page or an earlier one, is skipped; this also
            // ends cycles.
            if (!visited.insert(*id).second) continue;
            auto resolved = resolve_optional(document, value, max_depth);
            if (!resolved) return std::move(resolved).error();
            if (!*resolved) continue;
            // The resolved object's own id becomes the context for everything below it.
            stack.push_back({std::move(**resolved), *id, frame.depth + 1});
        }
    }
    return std::nullopt;
}

Result<UnicodeNameSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                             const SafetyLimits& limits, InspectionNeed need) {
    UnicodeNameSummary summary;
    // NotApplicable returns an empty summary without reading a single page.
    if (need == InspectionNeed::NotApplicable) return summary;
    std::set<PdfObjectId> visited;
    for (const PageEntry& entry : pages) {
        const PdfDict* page = entry.resolve(document);
        if (!page) continue;
        std::optional<PdfObjectId> page_id;
        // A page written directly has no id, so failures found under it carry no context until an
        // indirect object is entered.
        if (const PdfObjectId* id = std::get_if<PdfObjectId>(&entry.page)) page_id = *id;
        auto resources = inherited_page_resources(document, *page, page_id, limits);
        if (!resources) return std::move(resources).error();
        if (!*resources) continue;
        // Each page's walk starts at depth 0 from whatever inherited_page_resources returns for
        // it.
        if (auto e = inspect_object(document, **resources, page_id, 0, visited, limits, summary.failures)) {
            return std::move(*e);
        }
    }
    auto& f = summary.failures;
    auto order = [](const RuleFailure& a, const RuleFailure& b) {
        return std::tie(a.object_id, a.description) < std::tie(b.object_id, b.description);
    };
    // Sorting and unique use the same pair, so identical failures under one object are reported
    // once. For example, two direct fonts in one indirect resource dictionary with bad /BaseFont
    // names give one failure.
    std::sort(f.begin(), f.end(), order);
    f.erase(std::unique(f.begin(), f.end(),
                        [](const RuleFailure& a, const RuleFailure& b) {
                            return a.object_id == b.object_id && a.description == b.description;
                        }),
            f.end());
    return summary;
}

}  // namespace unicode_names

}  // namespace orlune
