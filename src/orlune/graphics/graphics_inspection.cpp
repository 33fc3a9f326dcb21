/*
 * Gathers graphics-state failures for a document into one GraphicsSummary: transfer functions,
 * soft masks, blend modes, alpha, rendering intents, transparency groups and halftones. `inspect`
 * builds one Inspector, which holds the object store and the reference depth limit and fills its
 * public `out` field. Steps run in a fixed order: rendering intents from content execution, each
 * used ExtGState once, invoked XObjects, pages, then every object in the store. Any resolution
 * error ends the whole inspection at once and discards the findings so far.
 */
#include "orlune/graphics/graphics_inspection.h"

#include <charconv>
#include <cmath>
#include <set>

#include "orlune/base/text_format.h"
#include "orlune/cos/object_resolution.h"

namespace orlune::graphics {

// Exact match against the seventeen standard blend mode names.
bool is_standard_blend_mode(std::string_view name) {
    return is_one_of(name, {"Normal", "Compatible", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorDodge",
                         "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion", "Hue", "Saturation",
                         "Color", "Luminosity"});
}

namespace {

using Status = std::optional<PdfError>;
using Failures = std::vector<RuleFailure>;


// Only these four intents pass; any other name is reported by inspect_rendering_intent.
bool is_standard_rendering_intent(std::string_view name) {
    return is_one_of(name, {"Perceptual", "Saturation", "RelativeColorimetric", "AbsoluteColorimetric"});
}



// The shortest decimal that reads back as the same single-precision value,
// without exponent.
std::string shortest_float(float value) {
    // std::to_chars with a format but no precision gives the shortest form that round-trips, so
    // 0.5f prints as "0.5" and not "0.500000"; 64 bytes holds even the longest fixed-notation
    // float.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // On failure std::to_string gives six fixed decimals.
    if (ec != std::errc{}) return std::to_string(value);
    return std::string(buffer, end);
}

class Inspector {
public:
    // Only the reference depth is taken from the limits; the store is held by reference and must
    // outlive the Inspector.
    Inspector(const ObjectStore& store, const SafetyLimits& limits)
        : store_(store), max_depth_(limits.max_reference_depth) {}

    Result<std::optional<PdfValue>, PdfError> resolve(const PdfValue& value) const {
        return resolve_optional(store_, value, max_depth_);
    }

    // The key's value resolved to a name, or absent.
    Result<std::optional<std::string>, PdfError> name_of(const PdfDict& dict, std::string_view key) const {
        return resolved_name(store_, dict, key, max_depth_);
    }

    // Checks one used ExtGState and appends to `out`; `id` is the dictionary's object, or none
    // when it was direct. A /TR2 or /SMask that is not a name resolves to nothing, and nothing
    // differs from "Default" or "None", so a function or mask dictionary there is reported. A /BM
    // that is not a name, such as an array, is not reported.
    Status inspect_extgstate(const PdfDict& gs, std::optional<PdfObjectId> id) {
        if (contains_key(gs, "HTP")) out.extgstate_htp.push_back({"a used ExtGState dictionary contains /HTP", id});
        if (contains_key(gs, "TR")) out.transfer_functions.push_back({"used ExtGState dictionary contains /TR", id});
        if (contains_key(gs, "TR2")) {
            auto tr2 = name_of(gs, "TR2");
            if (!tr2) return std::move(tr2).error();
            if (*tr2 != "Default") {
                out.transfer_functions_2.push_back({"used ExtGState dictionary has /TR2 other than /Default", id});
            }
        }
        if (contains_key(gs, "SMask")) {
            auto smask = name_of(gs, "SMask");
            if (!smask) return std::move(smask).error();
            if (*smask != "None") {
                out.extgstate_soft_masks.push_back({"used ExtGState dictionary has /SMask other than /None", id});
            }
        }
        if (contains_key(gs, "BM")) {
            auto bm = name_of(gs, "BM");
            if (!bm) return std::move(bm).error();
            if (*bm && **bm != "Normal" && **bm != "Compatible") out.blend_modes.push_back({**bm, id});
        }
        if (Status s = inspect_alpha(gs, "CA", "stroke", out.stroke_alpha, id)) return s;
        if (Status s = inspect_alpha(gs, "ca", "fill", out.fill_alpha, id)) return s;
        if (Status s = inspect_rendering_intent(gs, "used ExtGState", id)) return s;
        // The halftone is checked last, and its status is returned directly.
        if (const PdfValue* ht = gs.get("HT")) {
            auto resolved = resolve(*ht);
            if (!resolved) return std::move(resolved).error();
            if (*resolved) {
                if (const PdfDict* halftone = dictionary_based(**resolved)) return inspect_halftone(*halftone, id);
            }
        }
        return std::nullopt;
    }

    // Integer and real values are compared with 1; any other type, or a reference to nothing, is
    // skipped without a failure.
    Status inspect_alpha(const PdfDict& dict, std::string_view key, std::string_view label, Failures& list,
                         std::optional<PdfObjectId> id) {
        const PdfValue* entry = dict.get(key);
        if (!entry) return std::nullopt;
        auto resolved = resolve(*entry);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return std::nullopt;
        float value;
        if (const std::int64_t* i = (*resolved)->as_integer()) {
            value = static_cast<float>(*i);
        } else if (const PdfReal* r = (*resolved)->as_real()) {
            value = r->value;
        } else {
            return std::nullopt;
        }
        // The negated comparison also reports NaN; /ca 0.5 gives "used ExtGState dictionary has
        // fill alpha 0.5 instead of 1".
        if (!(std::fabs(value - 1.0f) < 0.000001f)) {
            list.push_back({format_text("used ExtGState dictionary has {} alpha {} instead of 1", label,
                                        shortest_float(value)),
                            id});
        }
        return std::nullopt;
    }

    // Only a /Group that resolves to a dictionary with /S /Transparency is reported; other groups
    // and non-dictionary values pass.
    Status inspect_group(const PdfDict& dict, std::string_view label, std::optional<PdfObjectId> id) {
        const PdfValue* group = dict.get("Group");
        if (!group) return std::nullopt;
        auto resolved = resolve(*group);
        if (!resolved) return std::move(resolved).error();
        const PdfDict* g = *resolved ? (*resolved)->as_dict() : nullptr;
        if (!g) return std::nullopt;
        auto s = name_of(*g, "S");
        if (!s) return std::move(s).error();
        if (*s == "Transparency") {
            out.transparency_groups.push_back({format_text("{} contains a transparency group", label), id});
        }
        return std::nullopt;
    }

    Status inspect_rendering_intent(const PdfDict& dict, std::string_view label, std::optional<PdfObjectId> id) {
        // /RI takes precedence, so a dictionary with both keys never has /Intent read; a value
        // that is not a name passes.
        auto intent = name_of(dict, dict.contains("RI") ? "RI" : "Intent");
        if (!intent) return std::move(intent).error();
        if (*intent && !is_standard_rendering_intent(**intent)) {
            out.rendering_intents.push_back(
                {format_text("{} uses rendering intent /{}", label, utf8_lossy(**intent)), id});
        }
        return std::nullopt;
    }

    // /HalftoneType is read without resolving, so only a direct integer counts; any other type
    // value skips both the type check and the per-colorant walk.
    Status inspect_halftone(const PdfDict& halftone, std::optional<PdfObjectId> id) {
        const PdfValue* type = halftone.get("HalftoneType");
        const std::int64_t* type_number = type ? type->as_integer() : nullptr;
        if (type_number && *type_number != 1 && *type_number != 5) {
            out.halftone_types.push_back(
                {format_text("a halftone dictionary has /HalftoneType {} instead of 1 or 5", *type_number), id});
        }
        if (contains_key(halftone, "HalftoneName")) {
            out.halftone_names.push_back({"a halftone dictionary contains /HalftoneName", id});
        }
        if (Status s = inspect_halftone_transfer_function(halftone, nullptr, id)) return s;
        // In a type 5 halftone every entry that resolves to a dictionary is taken as a colorant
        // component named by its key; entries such as /HalftoneType are not dictionaries and are
        // skipped.
        if (type_number && *type_number == 5) {
            for (const auto& [key, value] : halftone.entries()) {
                auto resolved = resolve(value);
                if (!resolved) return std::move(resolved).error();
                if (!*resolved) continue;
                if (const PdfDict* component = dictionary_based(**resolved)) {
                    if (Status s = inspect_halftone_transfer_function(*component, &key, id)) return s;
                }
            }
        }
        return std::nullopt;
    }

    // The halftone itself must not carry a transfer function; in a type 5
    // halftone the process colorants must not either, and every other
    // colorant (Default aside) must.
    Status inspect_halftone_transfer_function(const PdfDict& halftone, const std::string* colorant,
                                              std::optional<PdfObjectId> id) {
        // A /TransferFunction that resolves to null or to nothing counts as absent.
        bool has = false;
        if (const PdfValue* tf = halftone.get("TransferFunction")) {
            auto resolved = resolve(*tf);
            if (!resolved) return std::move(resolved).error();
            has = *resolved && !(*resolved)->is_null();
        }
        bool fails;
        // No colorant means the halftone itself. Example: a /Cyan component with a transfer
        // function fails, and a /Spot1 component without one fails too.
        if (!colorant) {
            fails = has;
        } else if (*colorant == "Default") {
            fails = false;
        } else if (is_one_of(*colorant, {"Cyan", "Magenta", "Yellow", "Black"})) {
            fails = has;
        } else {
            fails = !has;
        }
        if (fails) {
            // Gives messages such as "a /Cyan halftone ..." or "a root halftone ...".
            std::string which = colorant ? " /" + utf8_lossy(*colorant) : std::string(" root");
            out.halftone_transfer_functions.push_back(
                {format_text("a{} halftone has an invalid /TransferFunction entry", which), id});
        }
        return std::nullopt;
    }

    // Public so `inspect` can add findings directly and move the summary out at the end.
    GraphicsSummary out;

private:
    const ObjectStore& store_;
    std::uint64_t max_depth_;
};

std::optional<PdfObjectId> page_id(const PageEntry& entry) {
    // Only pages reached through an object reference report an id.
    if (const PdfObjectId* id = std::get_if<PdfObjectId>(&entry.page)) return *id;
    return std::nullopt;
}

}  // namespace

Result<GraphicsSummary, PdfError> inspect(const ObjectStore& document, const ContentExecutionSummary& content,
                                          const std::vector<PageEntry>& pages, const SafetyLimits& limits) {
    Inspector in(document, limits);
    const std::uint64_t max_depth = limits.max_reference_depth;

    // Intents found while running content streams carry their context text and no object id.
    for (const auto& [intent, context] : content.invalid_rendering_intents) {
        in.out.rendering_intents.push_back(
            {format_text("content in {} uses rendering intent /{}", context, utf8_lossy(intent)), std::nullopt});
    }

    // ExtGStates are deduplicated by resource key, so one used many times is inspected and
    // reported once.
    std::set<ResourceKey> inspected;
    for (const ExtGStateUse& use : content.extgstates) {
        if (!inspected.insert(use.key).second) continue;
        if (Status s = in.inspect_extgstate(use.dictionary, use.key.object_id())) return *s;
    }

    // /SMask on an XObject fails by presence alone. Group checks apply to Forms and to any XObject
    // used as an appearance. Image intents are checked only when the image is painted, used as an
    // alternate or used as a soft mask.
    for (const auto& [key, use] : content.xobjects) {
        const PdfDict* dict = dictionary_based(use.object);
        if (!dict) continue;
        std::optional<PdfObjectId> id = key.object_id();
        if (contains_key(*dict, "SMask")) {
            in.out.xobject_soft_masks.push_back({"invoked XObject dictionary contains /SMask", id});
        }
        // A /Subtype that is not a name resolves to nothing and matches neither branch, unless the
        // XObject is an appearance.
        auto subtype = resolved_name(document, *dict, "Subtype", max_depth);
        if (!subtype) return std::move(subtype).error();
        if (*subtype == "Form" || use.appearance) {
            if (Status s = in.inspect_group(*dict, "invoked Form", id)) return *s;
        }
        if (*subtype == "Image" && (use.painted || use.alternate || use.soft_mask)) {
            if (Status s = in.inspect_rendering_intent(*dict, "invoked image", id)) return *s;
        }
    }

    // Numbering starts at 1, as the keys of pages_with_transparency do. It advances before the
    // unresolvable-page skip, so a page that cannot be resolved still takes its number and later
    // pages keep theirs.
    std::uint32_t number = 0;
    for (const PageEntry& entry : pages) {
        ++number;
        const PdfDict* page = entry.resolve(document);
        if (!page) continue;
        std::optional<PdfObjectId> id = page_id(entry);
        if (Status s = in.inspect_group(*page, "page", id)) return *s;
        // Pages without transparency stop after the group check; flagged pages also need a /Group
        // with /S /Transparency and a /CS key.
        if (!content.pages_with_transparency.contains(number)) continue;
        bool blending_space = false;
        if (const PdfValue* group = page->get("Group")) {
            auto resolved = resolve_optional(document, *group, max_depth);
            if (!resolved) return std::move(resolved).error();
            const PdfDict* g = *resolved ? (*resolved)->as_dict() : nullptr;
            if (g) {
                auto s = resolved_name(document, *g, "S", max_depth);
                if (!s) return std::move(s).error();
                blending_space = *s == "Transparency" && contains_key(*g, "CS");
            }
        }
        if (!blending_space) {
            in.out.pages_with_transparency_missing_cs.push_back(
                {"page contains transparency without a /Group /CS blending colour space", id});
        }
    }

    // Halftone and HTP entries anywhere in the file, used or not.
    for (const auto& [id, value] : document.objects) {
        // Entries here say "an ExtGState" or "a halftone", used or not. A used dictionary stored
        // as its own object can therefore also appear in the lists filled above.
        const PdfDict* dict = value.as_dict();
        if (!dict) continue;
        if (contains_key(*dict, "HTP")) in.out.extgstate_htp.push_back({"an ExtGState dictionary contains /HTP", id});
        const PdfValue* type = dict->get("HalftoneType");
        const std::int64_t* type_number = type ? type->as_integer() : nullptr;
        // Only objects with a direct integer /HalftoneType are checked for a type or a
        // /HalftoneName.
        if (!type_number) continue;
        if (*type_number != 1 && *type_number != 5) {
            in.out.halftone_types.push_back(
                {format_text("a halftone dictionary has /HalftoneType {} instead of 1 or 5", *type_number), id});
        }
        if (contains_key(*dict, "HalftoneName")) {
            in.out.halftone_names.push_back({"a halftone dictionary contains /HalftoneName", id});
        }
    }
    // Moved out of the Inspector, which is not used afterwards.
    return std::move(in.out);
}

}  // namespace orlune::graphics
