// The colour recorder: every colour space content makes current or uses,
// after resolution through the resources, whether something is painted
// before any colour space was chosen, and painting with ICCBased CMYK under
// overprint mode 1.
#include <cstdint>
#include <string>

#include "orlune/content/content_recorders.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

namespace {

// Matches both the abbreviated forms written in inline images (G, RGB, CMYK) and the full device
// names; any other name is left for the callers to look up as a ColorSpace resource.
bool is_device_color_space_name(std::string_view n) {
    return n == "G" || n == "DeviceGray" || n == "RGB" || n == "DeviceRGB" || n == "CMYK" || n == "DeviceCMYK";
}

// The written form of a colour space, for telling repeats apart: streams
// inside it by identity (the recorded entry keeps the stream alive, so its
// address is not reused). False when the space is too large to compare
// cheaply.
bool append_identity(const PdfValue& v, std::string& out, int depth) {
    // The key is capped at 4096 bytes, checked before each value is written and again at the end,
    // so a space whose written form grows past the cap makes the whole space uncomparable rather
    // than producing a truncated key.
    constexpr std::size_t kMaxKey = 4096;
    // Nesting deeper than 32 levels is also treated as too large, which bounds the recursion of
    // this function.
    if (depth > 32 || out.size() > kMaxKey) return false;
    if (const std::string* name = v.as_name()) {
        out += '/';
        // Names and strings carry their byte length before their bytes, so delimiter characters
        // inside them cannot make two different spaces write the same key; for example the name ab
        // is written as /2:ab.
        out += std::to_string(name->size()) + ':' + *name;
    } else if (const PdfString* str = v.as_string()) {
        out += '(';
        out += std::to_string(str->bytes.size()) + ':' + str->bytes;
    } else if (const std::int64_t* i = v.as_integer()) {
        // Numbers end with a space so neighbours stay apart: the array [1 23] writes [i1 i23 ]
        // rather than running the digits together.
        out += 'i' + std::to_string(*i) + ' ';
    } else if (const PdfReal* r = v.as_real()) {
        out += 'r' + std::to_string(r->value) + ' ';
    } else if (const bool* b = v.as_bool()) {
        out += *b ? 't' : 'f';
    } else if (v.is_null()) {
        out += 'n';
    } else if (auto id = v.as_reference()) {
        // A reference is keyed by its object and generation numbers without being followed.
        out += 'R' + std::to_string(id->object_number) + '.' + std::to_string(id->generation) + ' ';
    } else if (const PdfArray* items = v.as_array()) {
        out += '[';
        for (const PdfValue& item : *items)
            if (!append_identity(item, out, depth + 1)) return false;
        out += ']';
    } else if (const PdfDict* dict = v.as_dict()) {
        out += '<';
        // Each dictionary key is length-prefixed like a name and followed directly by its value's
        // form.
        for (const auto& [key, item] : dict->entries()) {
            out += std::to_string(key.size()) + ':' + key;
            if (!append_identity(item, out, depth + 1)) return false;
        }
        out += '>';
    } else if (const PdfStreamObject* stream = v.as_stream()) {
        // Two distinct stream objects with identical bytes therefore count as different spaces.
        out += '@' + std::to_string(reinterpret_cast<std::uintptr_t>(stream)) + ' ';
    } else {
        // Any other kind of value makes the space uncomparable, and the caller then records it
        // without deduplication.
        return false;
    }
    // Catches a key pushed over the cap by this last append.
    return out.size() <= kMaxKey;
}

}  // namespace

// Whether this colour space is selected in this context for the first
// time. The colour inspector gets the same findings from a repeat (its
// failures are kept per profile, or sorted with duplicates removed), and a
// stream can select one millions of times. A space too large to compare
// cheaply is always kept.
bool ColorRecorder::first_selection(const PdfValue& space, const std::string& context) {
    // The context comes first and a NUL separates it from the space, so the same space selected in
    // two contexts yields two distinct keys.
    std::string key = context;
    key += '\0';
    if (!append_identity(space, key, 0)) {
        // Counted, then reported as a first selection so the space is still recorded.
        ++unkeyed_;
        return true;
    }
    // insert reports true only for a new key, so a repeat in the same context is not recorded
    // again.
    return selected_keys_.insert(std::move(key)).second;
}

Result<bool, PdfError> ColorRecorder::resolves_to_device_color_space(const PdfValue& value) const {
    // An unresolvable value (a null result) counts as not a device space; only resolution errors
    // propagate.
    auto r = scope_.resolve(value);
    if (!r) return std::move(r).error();
    if (!*r) return false;
    const std::string* n = (*r)->as_name();
    return n && is_device_color_space_name(*n);
}

// Follows names through the ColorSpace resources (device names through
// their Default spaces) and resolves the base of Indexed and the alternate
// of Separation and DeviceN spaces.
Result<PdfValue, PdfError> ColorRecorder::resolve_color_space(const PdfValue& value, const ResourceContext& rc,
                                                              ResourceNames* names, std::uint64_t depth,
                                                              bool substitute_defaults) {
    // Each step through a resource name or an inner base or alternate adds one to depth, so a
    // ColorSpace resource that names itself ends with the depth error instead of recursing without
    // end.
    if (depth > scope_.depth_limit()) return scope_.depth_error();
    auto r = scope_.resolve(value);
    if (!r) return std::move(r).error();
    // A value that resolves to nothing is returned in its unresolved form.
    if (!*r) return value;
    PdfValue resolved = std::move(**r);
    if (const std::string* n = resolved.as_name()) {
        std::string_view default_name;
        std::string_view device_name;
        // Abbreviated and full names map to the same pair, so G and DeviceGray both look up
        // DefaultGray and otherwise yield DeviceGray.
        if (*n == "G" || *n == "DeviceGray") default_name = "DefaultGray", device_name = "DeviceGray";
        if (*n == "RGB" || *n == "DeviceRGB") default_name = "DefaultRGB", device_name = "DeviceRGB";
        if (*n == "CMYK" || *n == "DeviceCMYK") default_name = "DefaultCMYK", device_name = "DeviceCMYK";
        if (!default_name.empty()) {
            if (substitute_defaults) {
                // The Default is looked up with no names list, so using a Default space is never
                // reported as an inherited resource.
                auto found = scope_.resource(rc, nullptr, "ColorSpace", default_name);
                if (!found) return std::move(found).error();
                // Substitution is switched off inside a Default space, so a device name it reaches
                // stays a device name instead of looking up the same Default again.
                if (*found) return resolve_color_space(**found, rc, nullptr, depth + 1, false);
            }
            // With no Default resource, or with substitution off, the name is normalised to its
            // full device form.
            return PdfValue::name(std::string(device_name));
        }
        // Any other name is a ColorSpace resource, and the names list passed in may note it.
        auto found = scope_.resource(rc, names, "ColorSpace", *n);
        if (!found) return std::move(found).error();
        if (!*found) return resolved;
        auto device = resolves_to_device_color_space(**found);
        if (!device) return std::move(device).error();
        // A resource that is only an alias for a device space is taken off the names list, so it
        // is not reported among resources inherited from the page.
        if (*device && names) names->erase(name_text(*n));
        return resolve_color_space(**found, rc, names, depth + 1, substitute_defaults);
    }
    if (const PdfArray* items = resolved.as_array()) {
        // Only Indexed (base at index 1) and Separation or DeviceN (alternate at index 2) have an
        // inner space resolved; for [/Separation /Spot /DeviceCMYK fn] index 2 is resolved and may
        // become the DefaultCMYK space. Other families and arrays too short for the index are
        // returned unchanged.
        if (items->empty()) return resolved;
        const std::string* family = (*items)[0].as_name();
        std::size_t index = 0;
        if (family && *family == "Indexed") index = 1;
        if (family && (*family == "Separation" || *family == "DeviceN")) index = 2;
        if (index == 0 || index >= items->size()) return resolved;
        auto inner = resolve_color_space((*items)[index], rc, names, depth + 1, substitute_defaults);
        if (!inner) return inner;
        // The array is copied and only the inner entry replaced, leaving the stored resource
        // untouched.
        PdfArray copy = *items;
        copy[index] = std::move(inner).value();
        return PdfValue::array(std::move(copy));
    }
    return resolved;
}

Result<ColorRecorder::Selection, PdfError> ColorRecorder::record(const PdfValue& space, std::string context,
                                                                 const ResourceContext& rc, ResourceNames* names) {
    // Substitution starts enabled, so device names in content are replaced by the resources'
    // Default spaces before being recorded.
    auto resolved = resolve_color_space(space, rc, names, 0, true);
    if (!resolved) return std::move(resolved).error();
    Selection selection;
    const PdfValue& cs = resolved.value();
    // Both the bare Pattern name and the [/Pattern base] array of uncoloured patterns mark a
    // pattern space.
    if (cs.is_name("Pattern")) selection.is_pattern = true;
    if (const PdfArray* items = cs.as_array(); items && !items->empty()) {
        if ((*items)[0].is_name("Pattern")) selection.is_pattern = true;
        if ((*items)[0].is_name("ICCBased") && items->size() >= 2) {
            auto stream = scope_.resolve((*items)[1]);
            if (!stream) return std::move(stream).error();
            if (*stream) {
                if (const PdfStreamObject* s = (*stream)->as_stream()) {
                    // Only an ICCBased stream whose /N resolves to 4 counts as ICC CMYK; a missing
                    // /N or a non-stream entry leaves the flag false.
                    auto n = resolved_integer(scope_.store(), s->dict, "N", scope_.max_depth());
                    if (!n) return std::move(n).error();
                    selection.is_icc_cmyk = *n && **n == 4;
                }
            }
        }
    }
    // The resolved space is stored only on its first selection in this context, but the Selection
    // is returned either way, so graphics state is still updated on a repeat.
    if (first_selection(cs, context))
        facts_.selected_color_spaces.push_back({std::move(resolved).value(), std::move(context)});
    return selection;
}

Status ColorRecorder::record_color_space(const PdfValue& space, std::string context, const ResourceContext& rc,
                                         ResourceNames* names) {
    // Drops the Selection: used for spaces that are recorded without becoming current, such as
    // groups, shadings, inline images and the Default spaces of device colour operators.
    auto r = record(space, std::move(context), rc, names);
    return error_of(r);
}

Status ColorRecorder::select_color_space(const PdfValue& space, bool fill, std::string context,
                                         const ResourceContext& rc, ResourceNames& names, GraphicsState& gs) {
    auto selection = record(space, std::move(context), rc, &names);
    if (!selection) return std::move(selection).error();
    // Only the side being set changes; the other side's flags keep their values.
    if (fill) {
        gs.nonstroking_pattern = selection->is_pattern;
        gs.nonstroking_icc_cmyk = selection->is_icc_cmyk;
        gs.nonstroking_color_space_selected = true;
    } else {
        gs.stroking_pattern = selection->is_pattern;
        gs.stroking_icc_cmyk = selection->is_icc_cmyk;
        gs.stroking_color_space_selected = true;
    }
    return std::nullopt;
}

// The Default space of the stream's resources, else the page's, else the
// device space itself; the ICC-CMYK state is left as it was.
Status ColorRecorder::select_device_color(ContentOp op, const std::string& context, const ResourceContext& rc,
                                          GraphicsState& gs) {
    // Fill operators set the nonstroking side, the others the stroking side; Gray is assumed until
    // an RGB or CMYK operator overrides the names below.
    const bool fill = op == ContentOp::GrayFill || op == ContentOp::RgbFill || op == ContentOp::CmykFill;
    std::string_view default_name = "DefaultGray", device_name = "DeviceGray";
    if (op == ContentOp::RgbFill || op == ContentOp::RgbStroke) default_name = "DefaultRGB", device_name = "DeviceRGB";
    if (op == ContentOp::CmykFill || op == ContentOp::CmykStroke)
        default_name = "DefaultCMYK", device_name = "DeviceCMYK";

    // Each level is searched once: first the resources of the running stream, then the page's.
    auto own = scope_.resource_once(rc.resources, "ColorSpace", default_name);
    if (!own) return std::move(own).error();
    std::optional<PdfValue> found = std::move(own).value();
    if (!found) {
        auto page = scope_.resource_once(rc.page_resources, "ColorSpace", default_name);
        if (!page) return std::move(page).error();
        found = std::move(page).value();
    }
    PdfValue value = found ? std::move(*found) : PdfValue::name(std::string(device_name));
    // The context ends in the Default name, for example page 1/DefaultRGB, and no names list is
    // passed, so this lookup is never reported as inherited.
    if (auto e = record_color_space(value, format_text("{}/{}", context, default_name), rc, nullptr)) return e;

    if (fill) {
        // A device colour operator always ends any pattern selection on its side.
        gs.nonstroking_pattern = false;
        gs.nonstroking_color_space_selected = true;
    } else {
        gs.stroking_pattern = false;
        gs.stroking_color_space_selected = true;
    }
    return std::nullopt;
}

void ColorRecorder::record_text(const GraphicsState& gs) {
    // Text shown before any nonstroking colour space was chosen is painted in the initial
    // DeviceGray; the stroking side is not checked here.
    if (!gs.nonstroking_color_space_selected) facts_.uses_default_gray = true;
}

void ColorRecorder::record_painting(bool fill, bool stroke, const GraphicsState& gs, const std::string& context) {
    // Fill checks the nonstroking selection and stroke the stroking one; FillStroke checks both.
    if ((fill && !gs.nonstroking_color_space_selected) || (stroke && !gs.stroking_color_space_selected))
        facts_.uses_default_gray = true;
    // A finding needs all three on the same side: an ICC CMYK space, overprinting enabled for that
    // side and a nonzero overprint mode. A fill with only stroking overprint enabled records
    // nothing. Each qualifying operator adds its own entry.
    if ((stroke && gs.stroking_icc_cmyk && gs.stroking_overprint && gs.overprint_mode != 0) ||
        (fill && gs.nonstroking_icc_cmyk && gs.nonstroking_overprint && gs.overprint_mode != 0)) {
        facts_.icc_cmyk_overprint.push_back(
            {format_text("{} paints ICCBased CMYK with overprint mode {} and enabled overprinting", context,
                         gs.overprint_mode),
             std::nullopt});
    }
}

}  // namespace orlune
