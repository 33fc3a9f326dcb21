#include "orlune/content/unicode_names.h"

#include <algorithm>
#include <tuple>

#include "orlune/content/content_executor.h"
#include "orlune/base/inspection_need.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t min;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            unsigned char d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

namespace unicode_names {

std::optional<PdfError> inspect_name(const ObjectStore& document, const PdfValue* value,
                                     std::optional<PdfObjectId> context, std::string_view label,
                                     const SafetyLimits& limits, std::vector<RuleFailure>& failures) {
    if (!value) return std::nullopt;
    auto resolved = resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return std::nullopt;
    const std::string* name = (*resolved)->as_name();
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
        if (frame.depth > max_depth) return PdfError::reference_depth(max_depth);
        const PdfValue& value = frame.value;
        if (const PdfDict* dict = dictionary_based(value)) {
            auto type = resolved_name(document, *dict, "Type", max_depth);
            if (!type) return std::move(type).error();
            if (*type && **type == "Font") {
                auto base = resolved_name(document, *dict, "BaseFont", max_depth);
                if (!base) return std::move(base).error();
                if (*base && !is_valid_utf8(**base)) {
                    failures.push_back({"a font /BaseFont name is not valid UTF-8", frame.context});
                }
            }
            const auto& entries = dict->entries();
            for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
                stack.push_back({it->second, frame.context, frame.depth + 1});
            }
        } else if (const PdfArray* items = value.as_array()) {
            if (items->size() >= 2 && (*items)[0].is_name("Separation")) {
                if (auto e = inspect_name(document, &(*items)[1], frame.context, "Separation colourant", limits,
                                          failures))
                    return e;
            }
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
            for (auto it = items->rbegin(); it != items->rend(); ++it) {
                stack.push_back({*it, frame.context, frame.depth + 1});
            }
        } else if (auto id = value.as_reference()) {
            if (!visited.insert(*id).second) continue;
            auto resolved = resolve_optional(document, value, max_depth);
            if (!resolved) return std::move(resolved).error();
            if (!*resolved) continue;
            stack.push_back({std::move(**resolved), *id, frame.depth + 1});
        }
    }
    return std::nullopt;
}

Result<UnicodeNameSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                             const SafetyLimits& limits, InspectionNeed need) {
    UnicodeNameSummary summary;
    if (need == InspectionNeed::NotApplicable) return summary;
    std::set<PdfObjectId> visited;
    for (const PageEntry& entry : pages) {
        const PdfDict* page = entry.resolve(document);
        if (!page) continue;
        std::optional<PdfObjectId> page_id;
        if (const PdfObjectId* id = std::get_if<PdfObjectId>(&entry.page)) page_id = *id;
        auto resources = inherited_page_resources(document, *page, page_id, limits);
        if (!resources) return std::move(resources).error();
        if (!*resources) continue;
        if (auto e = inspect_object(document, **resources, page_id, 0, visited, limits, summary.failures)) {
            return std::move(*e);
        }
    }
    auto& f = summary.failures;
    auto order = [](const RuleFailure& a, const RuleFailure& b) {
        return std::tie(a.object_id, a.description) < std::tie(b.object_id, b.description);
    };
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
