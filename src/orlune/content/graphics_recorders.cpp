// The graphics-state recorder (graphics-state dictionaries, nesting,
// rendering intents, the pages that use transparency) and the XObject
// recorder (the XObjects reached and how, the forms that hold marked
// content, the inline images met).
#include <string>

#include "orlune/content/content_executor.h"
#include "orlune/content/content_recorders.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

// --- graphics state ---

void GraphicsStateRecorder::record_nesting(std::size_t depth, const std::string& context) {
    // Depths up to 28 pass silently; only a deeper level, such as 29, adds a failure that names
    // the context and the depth it reached.
    if (depth <= 28) return;
    facts_.excessive_graphics_state_nesting.push_back(
        {format_text("{} reaches graphics-state nesting depth {}", context, depth), std::nullopt});
}

// Resolves one named graphics-state entry, registers its dictionary once, marks the page when the
// dictionary shows transparency, then copies any /OP, /op and /OPM values into gs. The first
// resolution error returns at once, so the settings after it are not applied.
Status GraphicsStateRecorder::apply_extgstate(const PdfValue& entry, std::string_view name, const std::string& context,
                                              GraphicsState& gs) {
    // A direct dictionary is its own entry under its resource name.
    std::optional<PdfObjectId> id = entry.as_reference();
    // Referenced dictionaries are keyed by object id, so one indirect dictionary reached under
    // several resource names is registered once; direct ones are keyed by context and resource
    // name.
    ResourceKey key = id ? ResourceKey{*id} : ResourceKey{format_text("{}/ExtGState /{}", context, name)};
    auto resolved = scope_.resolve(entry);
    if (!resolved) return std::move(resolved).error();
    // An entry that resolves to nothing, or to something other than a dictionary, is skipped as
    // success, and gs stays unchanged.
    if (!*resolved || !(*resolved)->as_dict()) return std::nullopt;
    const PdfDict& dict = *(*resolved)->as_dict();
    // The graphics inspector reads each dictionary once, by key; a stream
    // can apply one millions of times.
    if (extgstate_keys_.insert(key).second) facts_.extgstates.push_back({std::move(key), dict});

    const ObjectStore& store = scope_.store();
    const std::uint64_t max_depth = scope_.max_depth();
    // Transparency is judged before overprint is read, so a transparent dictionary marks the page
    // even if a later /OP lookup fails.
    auto transparent = extgstate_has_transparency(store, dict, scope_.limits());
    if (!transparent) return std::move(transparent).error();
    if (*transparent) facts_.pages_with_transparency.insert(scope_.page());
    auto op_stroke = resolved_bool(store, dict, "OP", max_depth);
    if (!op_stroke) return std::move(op_stroke).error();
    // The outer result carries errors and the inner optional carries presence, so an absent key
    // leaves the inherited overprint setting in gs.
    if (*op_stroke) gs.stroking_overprint = **op_stroke;
    auto op_fill = resolved_bool(store, dict, "op", max_depth);
    if (!op_fill) return std::move(op_fill).error();
    if (*op_fill) gs.nonstroking_overprint = **op_fill;
    auto opm = resolved_integer(store, dict, "OPM", max_depth);
    if (!opm) return std::move(opm).error();
    if (*opm) gs.overprint_mode = **opm;
    return std::nullopt;
}

void GraphicsStateRecorder::record_rendering_intent(std::string_view name, const std::string& context) {
    // try_emplace keeps the context of the first use of each nonstandard name; later uses of the
    // same name do not replace it.
    if (!is_standard_rendering_intent(name)) facts_.invalid_rendering_intents.try_emplace(name_text(name), context);
}

Status GraphicsStateRecorder::record_group(const PdfDict& group) {
    // Only an /S that resolves to the name Transparency marks the page; a missing /S or another
    // group type leaves it unmarked.
    auto s = resolved_name(scope_.store(), group, "S", scope_.max_depth());
    if (!s) return std::move(s).error();
    if (*s && **s == "Transparency") facts_.pages_with_transparency.insert(scope_.page());
    return std::nullopt;
}

Status GraphicsStateRecorder::record_image(const PdfDict& image) {
    const PdfValue* smask = image.get("SMask");
    if (!smask) return std::nullopt;
    auto r = scope_.resolve(*smask);
    if (!r) return std::move(r).error();
    // Any value other than null marks the page. The mask's type is not checked here.
    if (*r && !(*r)->is_null()) facts_.pages_with_transparency.insert(scope_.page());
    return std::nullopt;
}

bool is_standard_rendering_intent(std::string_view name) {
    return name == "Perceptual" || name == "Saturation" || name == "RelativeColorimetric" ||
           name == "AbsoluteColorimetric";
}

// Returns true at the first sign found: /CA or /ca below 1, an /SMask other than null or /None, or
// a /BM other than Normal or Compatible. For example, ca 0.5 returns true without reading /SMask,
// while CA 1 with /BM /Multiply returns true through the blend mode.
Result<bool, PdfError> extgstate_has_transparency(const ObjectStore& document, const PdfDict& extgstate,
                                                  const SafetyLimits& limits) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    for (std::string_view key : {"CA", "ca"}) {
        const PdfValue* v = extgstate.get(key);
        if (!v) continue;
        auto r = resolve_optional(document, *v, max_depth);
        if (!r) return std::move(r).error();
        if (!*r) continue;
        auto number = object_number(**r);
        // A non-numeric alpha is skipped, not reported as an error. A value of exactly 1 counts as
        // opaque.
        if (number && *number < 1) return true;
    }
    if (const PdfValue* smask = extgstate.get("SMask")) {
        auto r = resolve_optional(document, *smask, max_depth);
        if (!r) return std::move(r).error();
        if (*r && !(*r)->is_null() && !(*r)->is_name("None")) return true;
    }
    auto bm = resolved_name(document, extgstate, "BM", max_depth);
    if (!bm) return std::move(bm).error();
    if (*bm && **bm != "Normal" && **bm != "Compatible") return true;
    return false;
}

// --- XObjects ---

void XObjectRecorder::record_use(const PdfValue& value, const PdfValue& object, XObjectUseKind kind,
                                 const std::string& context) {
    ResourceKey key = ResourceKey::from_value(value, context);
    // Only the first use stores the key and object. Later uses add to the count and set more
    // flags, so one XObject that is both painted and used as a soft mask has both flags set.
    auto [it, inserted] = facts_.xobjects.try_emplace(key);
    XObjectUse& use = it->second;
    if (inserted) {
        use.key = std::move(key);
        use.object = object;
    }
    use.occurrences = saturating_add(use.occurrences, 1);
    switch (kind) {
        case XObjectUseKind::Painted: use.painted = true; break;
        case XObjectUseKind::Appearance: use.appearance = true; break;
        case XObjectUseKind::Alternate: use.alternate = true; break;
        case XObjectUseKind::ExplicitMask: use.explicit_mask = true; break;
        case XObjectUseKind::SoftMask: use.soft_mask = true; break;
    }
}

void XObjectRecorder::record_form_reference(PdfObjectId id) {
    // operator[] creates a default entry on a form's first reference.
    FormXObjectUse& form = facts_.form_xobjects[id];
    form.references = saturating_add(form.references, 1);
}

void XObjectRecorder::record_marked_content_id() {
    // Every form on the stack is marked, so an MCID inside a form drawn from another form marks
    // both. Forms that have no entry are skipped, and no entry is created for them.
    for (const PdfObjectId& id : form_stack_) {
        auto it = facts_.form_xobjects.find(id);
        if (it != facts_.form_xobjects.end()) it->second.contains_mcid = true;
    }
}

void XObjectRecorder::record_inline_image(const InlineImage& image, const std::string& context) {
    // For each inline-image property, only the context of the first image that shows it is kept.
    if (image.has_lzw && !facts_.inline_image_lzw_context) facts_.inline_image_lzw_context = context;
    if (image.has_invalid_pdfa2_filter && !facts_.inline_image_invalid_filter_context)
        facts_.inline_image_invalid_filter_context = context;
    if (image.has_interpolate && !facts_.inline_image_interpolate_context)
        facts_.inline_image_interpolate_context = context;
}

}  // namespace orlune
