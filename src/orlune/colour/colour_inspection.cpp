/*
 * Gathers colour findings for a document. These are the device colour spaces that content selects,
 * each ICC input profile's header and whether its /N agrees with it, DeviceN spaces with more than
 * 8 components or undeclared spot colorants, and Separation colorants defined two different ways.
 * inspect drives it: for each space the content selected it runs the Inspector's device walk and
 * then its ICC walk. It next walks every stored object for DeviceN arrays, then gathers Separation
 * arrays reachable from the selected spaces, comparing each against the first definition of its
 * name through Equivalence. The Inspector keeps state across calls, so each profile key and each
 * referenced object is handled once. finish then merges and orders the lists, and any resolution,
 * depth or decoding error ends the whole inspection.
 */
#include "orlune/colour/colour_inspection.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "orlune/base/text_format.h"
#include "orlune/content/content_executor.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/document/document.h"
#include "orlune/document/icc_based.h"
#include "orlune/reader/pdf_reader.h"

namespace orlune::colour {

namespace {

using Status = std::optional<PdfError>;

// Gives null for an empty array or for one whose first element is not a name.
const std::string* family_of(const PdfArray& items) { return items.empty() ? nullptr : items[0].as_name(); }

bool is_process_colorant(std::string_view name) {
    return name == "Cyan" || name == "Magenta" || name == "Yellow" || name == "Black";
}

// A DeviceN array's component count: the length of its resolved names array.
Result<std::size_t, PdfError> devicen_component_count(const ObjectStore& store, const PdfArray& items,
                                                      std::uint64_t max_depth) {
    // A missing or non-array names entry counts as zero components, so it never reaches the
    // more-than-8 report.
    if (items.size() < 2) return std::size_t{0};
    auto names = resolve_optional(store, items[1], max_depth);
    if (!names) return std::move(names).error();
    if (!*names) return std::size_t{0};
    const PdfArray* list = (*names)->as_array();
    return list ? list->size() : std::size_t{0};
}

// Whether every spot colorant of a DeviceN array is declared in the
// /Colorants dictionary of its attributes; process colorants need no entry.
Result<bool, PdfError> devicen_colorants_present(const ObjectStore& store, const PdfArray& items,
                                                 std::uint64_t max_depth) {
    if (items.size() < 2) return true;
    auto names = resolve_optional(store, items[1], max_depth);
    if (!names) return std::move(names).error();
    const PdfArray* list = *names ? (*names)->as_array() : nullptr;
    if (!list) return true;
    const PdfDict* colorants = nullptr;
    // Owns the resolved /Colorants value, so `colorants` still points to live data after the inner
    // Result goes out of scope.
    PdfValue colorants_value;
    // The attributes dictionary is the optional fifth element.
    if (items.size() >= 5) {
        auto attributes = resolve_optional(store, items[4], max_depth);
        if (!attributes) return std::move(attributes).error();
        if (*attributes) {
            if (const PdfDict* a = (*attributes)->as_dict()) {
                if (const PdfValue* c = a->get("Colorants")) {
                    auto resolved = resolve_optional(store, *c, max_depth);
                    if (!resolved) return std::move(resolved).error();
                    if (*resolved) {
                        colorants_value = std::move(**resolved);
                        colorants = colorants_value.as_dict();
                    }
                }
            }
        }
    }
    for (const PdfValue& item : *list) {
        auto colorant = resolve_optional(store, item, max_depth);
        if (!colorant) return std::move(colorant).error();
        const std::string* name = *colorant ? (*colorant)->as_name() : nullptr;
        // An entry that is not a name counts as a colorant that is not declared.
        if (!name) return false;
        if (is_process_colorant(*name)) continue;
        // Example: [/DeviceN [/Cyan /Gold] ...] with no attributes gives false because of Gold,
        // while [/Cyan /Black] gives true.
        if (!colorants || !colorants->contains(*name)) return false;
    }
    return true;
}

// Two values alike for the Separation comparison: arrays element by element,
// dictionaries key by key, streams by their dictionaries key by key without
// Filter, DecodeParms and Length and then by their decoded data (how a stream
// is encoded does not matter, what it holds does), anything else by value.
// Pairs of objects found alike are remembered, so shared sub-objects are
// compared once. Stream data is decoded through the run's cache and counted
// against its total, so each stream is decoded once.
class Equivalence {
public:
    // The reference-depth limit is used both as the bound on nesting and as the depth for each
    // resolution.
    Equivalence(const ObjectStore& store, const SafetyLimits& limits, DecodedStreamCache& cache,
                std::uint64_t decoded_total)
        : store_(store), limits_(limits), max_depth_(limits.max_reference_depth), cache_(cache),
          decoded_total_(decoded_total) {}

    Result<bool, PdfError> equivalent(const PdfValue& a, const PdfValue& b, std::uint64_t depth) {
        // Depth counts array and dictionary nesting, not references.
        if (depth > max_depth_) return PdfError::reference_depth(max_depth_);
        auto ra = a.as_reference(), rb = b.as_reference();
        if (ra && rb) {
            // Only pairs that are both references take this shortcut. The memo is keyed by the
            // ordered pair, so a remembered (a, b) does not answer (b, a).
            if (*ra == *rb || alike_.contains({*ra, *rb})) return true;
        }
        auto x = resolve_optional(store_, a, max_depth_);
        if (!x) return std::move(x).error();
        auto y = resolve_optional(store_, b, max_depth_);
        if (!y) return std::move(y).error();
        // Two missing objects are alike; a missing object and a present one are not.
        if (!*x || !*y) return !*x && !*y;
        auto result = equivalent_values(**x, **y, depth);
        // Only results of true are remembered, so an unequal pair is compared again each time it
        // is met.
        if (result && *result && ra && rb) alike_.insert({*ra, *rb});
        return result;
    }

private:
    Result<bool, PdfError> equivalent_values(const PdfValue& x, const PdfValue& y, std::uint64_t depth) {
        // Equal kinds are why the later y.as_… calls are never null.
        if (x.kind() != y.kind()) return false;
        if (const PdfArray* ax = x.as_array()) {
            const PdfArray& ay = *y.as_array();
            if (ax->size() != ay.size()) return false;
            for (std::size_t i = 0; i < ax->size(); ++i) {
                auto e = equivalent((*ax)[i], ay[i], depth + 1);
                if (!e || !*e) return e;
            }
            return true;
        }
        if (const PdfStreamObject* sx = x.as_stream()) {
            auto dicts = equivalent_dicts(sx->dict, y.as_stream()->dict, true, depth);
            if (!dicts || !*dicts) return dicts;
            return same_data(*sx, *y.as_stream());
        }
        if (const PdfDict* dx = x.as_dict()) return equivalent_dicts(*dx, *y.as_dict(), false, depth);
        switch (x.kind()) {
            case PdfValue::Kind::Null: return true;
            case PdfValue::Kind::Boolean: return *x.as_bool() == *y.as_bool();
            case PdfValue::Kind::Integer: return *x.as_integer() == *y.as_integer();
            // Reals must match exactly.
            case PdfValue::Kind::Real: return x.as_real()->value == y.as_real()->value;
            case PdfValue::Kind::Name: return *x.as_name() == *y.as_name();
            case PdfValue::Kind::String: return x.as_string()->bytes == y.as_string()->bytes;
            // Any other kind compares unequal.
            default: return false;
        }
    }

    // Streams are compared by their decoded data, so the entries that only
    // say how it is encoded are not compared: the same function written with
    // another filter is the same function.
    static bool encoding_key(std::string_view key, bool stream) {
        // Filter and DecodeParms are skipped in plain dictionaries too. Length is skipped only in
        // stream dictionaries.
        return key == "Filter" || key == "DecodeParms" || (stream && key == "Length");
    }

    Result<bool, PdfError> equivalent_dicts(const PdfDict& dx, const PdfDict& dy, bool streams, std::uint64_t depth) {
        auto counted = [streams](const PdfDict& d) {
            std::size_t n = 0;
            for (const auto& [key, value] : d.entries()) n += !encoding_key(key, streams);
            return n;
        };
        // Equal counts, together with every counted key of dx being found in dy, mean the key sets
        // are the same. Example: {Length, FunctionType, Domain} and {Filter, FunctionType, Domain}
        // as stream dictionaries both count 2.
        if (counted(dx) != counted(dy)) return false;
        for (const auto& [key, value] : dx.entries()) {
            if (encoding_key(key, streams)) continue;
            const PdfValue* other = dy.get(key);
            if (!other) return false;
            auto e = equivalent(value, *other, depth + 1);
            if (!e || !*e) return e;
        }
        return true;
    }

    Result<bool, PdfError> same_data(const PdfStreamObject& x, const PdfStreamObject& y) {
        // Each stream's own id is its cache key. A decoding error ends the comparison with that
        // error.
        auto dx = decode_content_stream_cached(x, x.id, cache_, limits_, decoded_total_);
        if (!dx) return std::move(dx).error();
        auto dy = decode_content_stream_cached(y, y.id, cache_, limits_, decoded_total_);
        if (!dy) return std::move(dy).error();
        return **dx == **dy;
    }

    const ObjectStore& store_;
    const SafetyLimits& limits_;
    std::uint64_t max_depth_;
    DecodedStreamCache& cache_;
    std::uint64_t decoded_total_;
    // Ordered reference pairs already found alike.
    std::set<std::pair<PdfObjectId, PdfObjectId>> alike_;
};

// The first definition met for a colorant name, holding its elements as written, which may be
// references.
struct SeparationDefinition {
    PdfValue alternate;
    PdfValue tint_transform;
};

class Inspector {
public:
    Inspector(const ObjectStore& document, const SafetyLimits& limits, DecodedStreamCache& cache,
              std::uint64_t decoded_total)
        : document_(document), limits_(limits), equivalence_(document, limits, cache, decoded_total) {}

    // Depth counts levels of nested colour spaces. Names are recorded directly, and DeviceN,
    // Indexed and Separation arrays are followed into the space they contain.
    Status inspect_device_color_space_at_depth(const PdfValue& value, const std::string& context,
                                               std::uint64_t depth) {
        if (depth > limits_.max_reference_depth) return PdfError::reference_depth(limits_.max_reference_depth);
        auto resolved = resolve_optional(document_, value, limits_.max_reference_depth);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return std::nullopt;
        const PdfValue& space = **resolved;
        if (const std::string* name = space.as_name()) {
            // Abbreviated names count the same as the full names.
            if (*name == "G" || *name == "DeviceGray") record_device_color(DeviceColorSpace::Gray, context);
            if (*name == "RGB" || *name == "DeviceRGB") record_device_color(DeviceColorSpace::Rgb, context);
            if (*name == "CMYK" || *name == "DeviceCMYK") record_device_color(DeviceColorSpace::Cmyk, context);
            return std::nullopt;
        }
        const PdfArray* items = space.as_array();
        const std::string* family = items ? family_of(*items) : nullptr;
        if (!family) return std::nullopt;
        // Example: context X becomes "X/alternate or base" for the nested space.
        const std::string inner = context + "/alternate or base";
        if (*family == "DeviceN") {
            auto count = devicen_component_count(document_, *items, limits_.max_reference_depth);
            if (!count) return std::move(count).error();
            // The reference to the colour space itself; it is empty when the array is written
            // inline.
            std::optional<PdfObjectId> id = value.as_reference();
            // Strictly more than 8: a space with 9 components is reported, one with 8 is not.
            if (*count > 8) {
                large_devicen_spaces_.push_back(
                    {{format_text("{} uses a DeviceN colour space with {} components", context, *count), id}, *count});
            }
            auto present = devicen_colorants_present(document_, *items, limits_.max_reference_depth);
            if (!present) return std::move(present).error();
            if (!*present) {
                invalid_devicen_colorants_.push_back(
                    {format_text("{} uses a spot colour without a matching DeviceN /Colorants entry", context), id});
            }
            // The alternate is at index 2 for DeviceN and Separation; the Indexed base is at index
            // 1.
            if (items->size() >= 3) return inspect_device_color_space_at_depth((*items)[2], inner, depth + 1);
        } else if (*family == "Indexed" && items->size() >= 2) {
            return inspect_device_color_space_at_depth((*items)[1], inner, depth + 1);
        } else if (*family == "Separation" && items->size() >= 3) {
            return inspect_device_color_space_at_depth((*items)[2], inner, depth + 1);
        }
        return std::nullopt;
    }

    // Follows alternates and Indexed bases down to an ICCBased space, whose profile stream
    // inspect_profile examines. The context grows by one suffix per level.
    Status inspect_icc_color_space_at_depth(const PdfValue& value, const std::string& context, std::uint64_t depth) {
        if (depth > limits_.max_reference_depth) return PdfError::reference_depth(limits_.max_reference_depth);
        auto resolved = resolve_optional(document_, value, limits_.max_reference_depth);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return std::nullopt;
        const PdfArray* items = (*resolved)->as_array();
        const std::string* family = items ? family_of(*items) : nullptr;
        if (!family) return std::nullopt;
        if (*family == "ICCBased" && items->size() >= 2) return inspect_profile((*items)[1], context);
        if ((*family == "DeviceN" || *family == "Separation") && items->size() >= 3) {
            return inspect_icc_color_space_at_depth((*items)[2], context + "/alternate", depth + 1);
        }
        if (*family == "Indexed" && items->size() >= 2) {
            return inspect_icc_color_space_at_depth((*items)[1], context + "/Indexed base", depth + 1);
        }
        return std::nullopt;
    }

    // Every Separation array reachable from the value, against the first
    // definition met of each colorant name. Each referenced object is walked
    // once per inspection: walking it again would only repeat its findings.
    Status collect_separations(const PdfValue& value, std::uint64_t depth) {
        if (depth > limits_.max_reference_depth) return PdfError::reference_depth(limits_.max_reference_depth);
        if (auto id = value.as_reference()) {
            // The cycle test comes before the walked test. Any object on the current path is
            // already in separations_walked_, so testing walked first would quietly accept a cycle
            // instead of reporting it.
            if (on_path_.contains(*id)) return PdfError::reference_cycle(*id);
            if (!separations_walked_.insert(*id).second) return std::nullopt;
            const PdfValue* target = document_.lookup(*id);
            if (!target) return std::nullopt;
            // A null that stands for an unreadable object is an error, not an empty value.
            if (target->is_null() && document_.unreadable(*id)) return unreadable_object(*id);
            on_path_.insert(*id);
            Status s = collect_separations(*target, depth + 1);
            on_path_.erase(*id);
            return s;
        }
        if (const PdfArray* items = value.as_array()) {
            // Each array is checked as a Separation before its elements are walked, so Separation
            // arrays nested in other arrays are found too.
            if (Status s = compare_separation(*items)) return s;
            for (const PdfValue& item : *items) {
                if (Status s = collect_separations(item, depth + 1)) return s;
            }
            return std::nullopt;
        }
        if (const PdfDict* dict = dictionary_based(value)) {
            for (const auto& [key, item] : dict->entries()) {
                if (Status s = collect_separations(item, depth + 1)) return s;
            }
        }
        return std::nullopt;
    }

    void record_device_color(DeviceColorSpace space, const std::string& context) {
        std::optional<std::string>& slot = space == DeviceColorSpace::Gray  ? device_gray_context_
                                           : space == DeviceColorSpace::Rgb ? device_rgb_context_
                                                                            : device_cmyk_context_;
        // Only the first context met for each space is kept.
        if (!slot) slot = context;
    }

    IccBasedSummary finish(std::vector<LargeDeviceNSpace> walk_components, std::vector<RuleFailure> walk_colorants) {
        IccBasedSummary out;
        // Input profiles and component failures come out in ResourceKey order.
        out.input_profiles = values_of(std::move(input_profiles_));
        out.component_failures = values_of(std::move(component_failures_));
        out.device_gray_context = std::move(device_gray_context_);
        out.device_rgb_context = std::move(device_rgb_context_);
        out.device_cmyk_context = std::move(device_cmyk_context_);
        // Findings from the object walk are merged in and the combined list is ordered and
        // deduplicated.
        out.large_devicen_spaces = sorted_unique(std::move(large_devicen_spaces_), walk_components);
        out.invalid_devicen_colorants = sorted_unique(std::move(invalid_devicen_colorants_), walk_colorants);
        out.inconsistent_separations = std::move(inconsistent_separations_);
        return out;
    }

private:
    using FailureMap = std::map<ResourceKey, RuleFailure>;

    static void record(FailureMap& map, const ResourceKey& key, std::string description) {
        // try_emplace keeps the first description recorded for a key.
        map.try_emplace(key, RuleFailure{std::move(description), key.object_id()});
    }
    template <class T>
    static std::vector<T> values_of(std::map<ResourceKey, T> map) {
        std::vector<T> out;
        out.reserve(map.size());
        for (auto& [key, value] : map) out.push_back(std::move(value));
        return out;
    }
    static const RuleFailure& finding_of(const RuleFailure& f) { return f; }
    static const RuleFailure& finding_of(const LargeDeviceNSpace& s) { return s.finding; }
    // By object, then text, without repeats (the count is part of the text).
    template <class T>
    static std::vector<T> sorted_unique(std::vector<T> list, std::vector<T>& walk) {
        // Moves the walk's elements in, leaving them moved-from. Findings without an object id
        // sort first, and entries are dropped only when both object and text repeat.
        list.insert(list.end(), std::make_move_iterator(walk.begin()), std::make_move_iterator(walk.end()));
        auto order = [](const T& x, const T& y) {
            const RuleFailure& a = finding_of(x);
            const RuleFailure& b = finding_of(y);
            if (a.object_id != b.object_id) return a.object_id < b.object_id;
            return a.description < b.description;
        };
        std::sort(list.begin(), list.end(), order);
        list.erase(std::unique(list.begin(), list.end(),
                               [](const T& x, const T& y) {
                                   const RuleFailure& a = finding_of(x);
                                   const RuleFailure& b = finding_of(y);
                                   return a.object_id == b.object_id && a.description == b.description;
                               }),
                   list.end());
        return list;
    }

    // One ICC input profile, the first time its key is met.
    Status inspect_profile(const PdfValue& profile, const std::string& context) {
        ResourceKey key = ResourceKey::from_value(profile, context);
        // A key already inspected returns at once, so a profile reached from several contexts is
        // reported once.
        if (!inspected_profiles_.insert(key).second) return std::nullopt;
        auto resolved = resolve_optional(document_, profile, limits_.max_reference_depth);
        if (!resolved) return std::move(resolved).error();
        const PdfStreamObject* stream = *resolved ? (*resolved)->as_stream() : nullptr;
        if (!stream) return std::nullopt;

        std::string bytes;
        DecodedStream decoded = reader_decode_stream(*stream, limits_.max_decoded_stream_size);
        // Going over the size cap is a hard error. Other decode failures fall back to ASCII-hex
        // decoding before a failure is recorded.
        if (decoded.status == DecodeStatus::CapExceeded) {
            return PdfError::icc_decode_limit("ICCBased profile: " + decoded.message);
        }
        if (decoded.status == DecodeStatus::Ok) {
            bytes = std::move(decoded.bytes);
        } else if (auto hex = decode_ascii_hex_stream(*stream, limits_.max_decoded_stream_size); hex && hex->ok()) {
            bytes = std::move(hex->value());
        } else {
            // The reason comes from the hex attempt when one was made, and from the first decoder
            // otherwise.
            std::string reason = hex ? hex->error().message : decoded.message;
            input_profiles_.try_emplace(
                key, IccInputProfile{{"could not decode ICCBased profile stream: " + reason, key.object_id()}, {}});
            record(component_failures_, key, "could not decode the ICCBased profile colour space");
            return std::nullopt;
        }

        std::optional<IccHeader> header = IccHeader::parse(bytes);
        if (!header) {
            input_profiles_.try_emplace(
                key, IccInputProfile{{"ICCBased profile is shorter than the 20-byte header prefix required by this check",
                                      key.object_id()},
                                     {}});
            record(component_failures_, key, "ICCBased profile is too short to determine its data colour space");
            return std::nullopt;
        }
        std::string description =
            format_text("ICCBased profile has class {}, colour space {}, and version {}.{}",
                        debug_quoted(header->device_class), debug_quoted(header->color_space),
                        unsigned{header->version_major}, unsigned{header->version_minor});
        input_profiles_.try_emplace(key, IccInputProfile{{std::move(description), key.object_id()}, header});

        auto n = resolved_integer(document_, stream->dict, "N", limits_.max_reference_depth);
        if (!n) return std::move(n).error();
        const std::string& cs = header->color_space;
        // Four-byte signatures are padded with spaces. A missing /N never fits. Example: /N 3 with
        // "CMYK" records "/N Some(3) and data colour space \"CMYK\"".
        bool fits = *n && ((**n == 1 && cs == "GRAY") || (**n == 3 && (cs == "RGB " || cs == "Lab ")) ||
                           (**n == 4 && cs == "CMYK"));
        if (!fits) {
            std::string written = *n ? format_text("Some({})", **n) : std::string("None");
            record(component_failures_, key,
                   format_text("ICCBased profile has /N {} and data colour space {}", written, debug_quoted(cs)));
        }
        return std::nullopt;
    }

    Status compare_separation(const PdfArray& items) {
        // A usable Separation needs its family, name, alternate and tint transform: at least four
        // elements.
        if (items.size() < 4 || !items[0].is_name("Separation")) return std::nullopt;
        const std::string* raw_name = items[1].as_name();
        if (!raw_name) return std::nullopt;
        // Name bytes are decoded as a text string, so spellings that decode alike share one entry.
        std::string name = decode_text_string(*raw_name);
        auto [it, inserted] = separations_.try_emplace(name, SeparationDefinition{items[2], items[3]});
        if (inserted) return std::nullopt;
        auto same_alternate = equivalence_.equivalent(it->second.alternate, items[2], 0);
        if (!same_alternate) return std::move(same_alternate).error();
        bool same = *same_alternate;
        // The tint transform is compared only when the alternates are alike.
        if (same) {
            auto same_tint = equivalence_.equivalent(it->second.tint_transform, items[3], 0);
            if (!same_tint) return std::move(same_tint).error();
            same = *same_tint;
        }
        if (!same) {
            // The finding has no object id, and every later definition that disagrees adds one.
            inconsistent_separations_.push_back(
                {format_text("Separation /{} has inconsistent alternate space or tint transform", name), std::nullopt});
        }
        return std::nullopt;
    }

    const ObjectStore& document_;
    const SafetyLimits& limits_;
    std::set<ResourceKey> inspected_profiles_;
    std::map<ResourceKey, IccInputProfile> input_profiles_;
    FailureMap component_failures_;
    std::optional<std::string> device_gray_context_, device_rgb_context_, device_cmyk_context_;
    std::vector<LargeDeviceNSpace> large_devicen_spaces_;
    std::vector<RuleFailure> invalid_devicen_colorants_, inconsistent_separations_;
    std::map<std::string, SeparationDefinition> separations_;
    Equivalence equivalence_;
    // Referenced objects already walked for Separations, shared across all selected spaces.
    std::set<PdfObjectId> separations_walked_;
    // References on the current walk path, used to detect cycles.
    std::set<PdfObjectId> on_path_;
};

struct DeviceNWalk {
    std::vector<LargeDeviceNSpace> components;
    std::vector<RuleFailure> colorants;
};

// Every DeviceN array anywhere in the file, credited to the object that holds
// it. References are not followed: every object is walked on its own, so
// following them would only credit an array a second time, to whichever
// object first reached it (the catalog, as often as not). The walk keeps its
// own stack, so nesting costs no call depth.
Result<DeviceNWalk, PdfError> inspect_devicen_objects(const ObjectStore& store, std::uint64_t max_depth) {
    DeviceNWalk walk;
    std::vector<const PdfValue*> stack;
    // Each top-level object empties the stack before the next one starts. Every finding is
    // credited to top_id.
    for (const auto& [top_id, top_value] : store.objects) {
        stack.push_back(&top_value);
        while (!stack.empty()) {
            const PdfValue* value = stack.back();
            stack.pop_back();
            // Every array, DeviceN or not, has its elements pushed, so nested DeviceN arrays are
            // found as well.
            if (const PdfArray* items = value->as_array()) {
                if (!items->empty() && (*items)[0].is_name("DeviceN")) {
                    auto count = devicen_component_count(store, *items, max_depth);
                    if (!count) return std::move(count).error();
                    if (*count > 8) {
                        walk.components.push_back(
                            {{format_text("an object uses a DeviceN colour space with {} components", *count), top_id},
                             *count});
                    }
                    auto present = devicen_colorants_present(store, *items, max_depth);
                    if (!present) return std::move(present).error();
                    if (!*present) {
                        walk.colorants.push_back(
                            {"a DeviceN colour space has a spot colour without a matching /Colorants entry", top_id});
                    }
                }
                // Pushing in reverse makes the pops visit elements in written order.
                for (auto it = items->rbegin(); it != items->rend(); ++it) stack.push_back(&*it);
                continue;
            }
            if (const PdfDict* dict = dictionary_based(*value)) {
                const auto& entries = dict->entries();
                for (auto it = entries.rbegin(); it != entries.rend(); ++it) stack.push_back(&it->second);
            }
        }
    }
    return walk;
}

}  // namespace

Result<IccBasedSummary, PdfError> inspect(const ObjectStore& document, const ContentExecutionSummary& content,
                                          const SafetyLimits& limits, DecodedStreamCache& cache) {
    // The decoded content byte count starts the Equivalence total.
    Inspector inspector(document, limits, cache, content.decoded_content_bytes);
    // Recorded before any selected space, so this context wins for DeviceGray.
    if (content.uses_default_gray) inspector.record_device_color(DeviceColorSpace::Gray, "content default DeviceGray");
    for (const SelectedColorSpace& selected : content.selected_color_spaces) {
        // The device walk runs before the ICC walk for each space; the first error returns.
        if (auto e = inspector.inspect_device_color_space_at_depth(selected.value, selected.context, 0)) return *e;
        if (auto e = inspector.inspect_icc_color_space_at_depth(selected.value, selected.context, 0)) return *e;
    }
    // Covers all stored objects, whether or not content selects them.
    auto walk = inspect_devicen_objects(document, limits.max_reference_depth);
    if (!walk) return std::move(walk).error();
    for (const SelectedColorSpace& selected : content.selected_color_spaces) {
        // Runs after the DeviceN walk. The Inspector's walked set spans all selected spaces, so a
        // shared object is walked once.
        if (auto e = inspector.collect_separations(selected.value, 0)) return *e;
    }
    return inspector.finish(std::move(walk->components), std::move(walk->colorants));
}

}  // namespace orlune::colour
