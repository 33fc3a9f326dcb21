#include "orlune/content/content_executor.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "orlune/content/content_tokens.h"
#include "orlune/content/font_encodings.h"
#include "orlune/content/language.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/reader/pdf_reader.h"
#include "orlune/base/text_format.h"

namespace orlune {

namespace {

using Status = std::optional<PdfError>;

// What the executor does for an operator.
enum class Op : std::uint8_t {
    Undefined,  // not in the operator set
    NoEffect,
    SaveState,     // q
    RestoreState,  // Q
    FillStroke,    // b B b* B*
    Fill,          // f F f*
    Stroke,        // s S
    SetColorSpaceFill,
    SetColorSpaceStroke,
    GrayFill, GrayStroke, RgbFill, RgbStroke, CmykFill, CmykStroke,
    ColorNFill, ColorNStroke,  // scn SCN
    Shading,                   // sh
    Do,
    ExtGState,  // gs
    Font,       // Tf
    RenderingMode,  // Tr
    ShowText,       // Tj TJ ' "
    InlineImage,    // BI
    RenderingIntent,  // ri
    BeginMarked,      // BMC
    BeginMarkedProperties,  // BDC
    MarkedPoint,            // DP
    EndMarked,              // EMC
};

struct OperatorEntry {
    std::string_view name;
    Op op;
};

// The 73 operators of the PDF content-stream operator set, sorted by their
// bytes for lookup.
constexpr OperatorEntry kOperators[] = {
    {"\"", Op::ShowText},  {"'", Op::ShowText},         {"B", Op::FillStroke},   {"B*", Op::FillStroke},
    {"BDC", Op::BeginMarkedProperties},                  {"BI", Op::InlineImage}, {"BMC", Op::BeginMarked},
    {"BT", Op::NoEffect},  {"BX", Op::NoEffect},         {"CS", Op::SetColorSpaceStroke},
    {"DP", Op::MarkedPoint}, {"Do", Op::Do},              {"EI", Op::NoEffect},    {"EMC", Op::EndMarked},
    {"ET", Op::NoEffect},  {"EX", Op::NoEffect},         {"F", Op::Fill},         {"G", Op::GrayStroke},
    {"ID", Op::NoEffect},  {"J", Op::NoEffect},          {"K", Op::CmykStroke},   {"M", Op::NoEffect},
    {"MP", Op::NoEffect},  {"Q", Op::RestoreState},      {"RG", Op::RgbStroke},   {"S", Op::Stroke},
    {"SC", Op::NoEffect},  {"SCN", Op::ColorNStroke},    {"T*", Op::NoEffect},    {"TD", Op::NoEffect},
    {"TJ", Op::ShowText},  {"TL", Op::NoEffect},         {"Tc", Op::NoEffect},    {"Td", Op::NoEffect},
    {"Tf", Op::Font},      {"Tj", Op::ShowText},         {"Tm", Op::NoEffect},    {"Tr", Op::RenderingMode},
    {"Ts", Op::NoEffect},  {"Tw", Op::NoEffect},         {"Tz", Op::NoEffect},    {"W", Op::NoEffect},
    {"W*", Op::NoEffect},  {"b", Op::FillStroke},        {"b*", Op::FillStroke},  {"c", Op::NoEffect},
    {"cm", Op::NoEffect},  {"cs", Op::SetColorSpaceFill}, {"d", Op::NoEffect},    {"d0", Op::NoEffect},
    {"d1", Op::NoEffect},  {"f", Op::Fill},              {"f*", Op::Fill},        {"g", Op::GrayFill},
    {"gs", Op::ExtGState}, {"h", Op::NoEffect},          {"i", Op::NoEffect},     {"j", Op::NoEffect},
    {"k", Op::CmykFill},   {"l", Op::NoEffect},          {"m", Op::NoEffect},     {"n", Op::NoEffect},
    {"q", Op::SaveState},  {"re", Op::NoEffect},         {"rg", Op::RgbFill},     {"ri", Op::RenderingIntent},
    {"s", Op::Stroke},     {"sc", Op::NoEffect},         {"scn", Op::ColorNFill}, {"sh", Op::Shading},
    {"v", Op::NoEffect},   {"w", Op::NoEffect},          {"y", Op::NoEffect},
};
static_assert(std::size(kOperators) == 73);

std::optional<Op> defined_operator(std::string_view name) {
    auto it = std::lower_bound(std::begin(kOperators), std::end(kOperators), name,
                               [](const OperatorEntry& e, std::string_view n) { return e.name < n; });
    if (it == std::end(kOperators) || it->name != name) return std::nullopt;
    return it->op;
}

bool is_device_color_space_name(std::string_view n) {
    return n == "G" || n == "DeviceGray" || n == "RGB" || n == "DeviceRGB" || n == "CMYK" || n == "DeviceCMYK";
}

std::string name_text(std::string_view bytes) { return utf8_lossy(bytes); }

struct MarkedContent {
    bool actual_text_present = false;
    bool lang_present = false;
    std::optional<std::int64_t> mcid;
    bool is_artifact = false;
    bool is_tagged_content = false;
    bool structure_language = false;  // its (page, MCID) has a language in the structure tree
};

// The open marked-content sequences, with running counts so that the
// questions asked for every operator ("is some open sequence an artifact?")
// cost the same however deeply sequences nest.
class MarkedStack {
public:
    void push(const MarkedContent& m) {
        items_.push_back(m);
        count(m, 1);
        if (m.mcid) mcid_positions_.push_back(items_.size() - 1);
    }
    void pop() {
        if (items_.empty()) return;
        count(items_.back(), -1);
        if (items_.back().mcid) mcid_positions_.pop_back();
        items_.pop_back();
    }
    bool any_artifact() const { return artifacts_ > 0; }
    bool any_tagged() const { return tagged_ > 0; }
    bool any_lang() const { return lang_ > 0; }
    bool any_actual_text() const { return actual_text_ > 0; }
    bool any_structure_language() const { return structure_language_ > 0; }
    // The MCID of the innermost open sequence that has one.
    std::optional<std::int64_t> innermost_mcid() const {
        if (mcid_positions_.empty()) return std::nullopt;
        return items_[mcid_positions_.back()].mcid;
    }

private:
    void count(const MarkedContent& m, std::int64_t step) {
        artifacts_ += m.is_artifact ? step : 0;
        tagged_ += m.is_tagged_content ? step : 0;
        lang_ += m.lang_present ? step : 0;
        actual_text_ += m.actual_text_present ? step : 0;
        structure_language_ += m.structure_language ? step : 0;
    }

    std::vector<MarkedContent> items_;
    std::vector<std::size_t> mcid_positions_;
    std::int64_t artifacts_ = 0, tagged_ = 0, lang_ = 0, actual_text_ = 0, structure_language_ = 0;
};
using GraphicsStack = std::vector<GraphicsState>;
using ActiveSet = std::set<PdfObjectId>;
using NameSet = std::set<std::string>;

// How names are resolved in the stream being executed.
struct ResourceContext {
    PdfValue resources;       // the stream's own resources (a dictionary) or null
    PdfValue page_resources;  // the page's resources, the fallback
    bool resources_are_inherited = false;
    bool inspect_pdfua_content = false;
    bool uncolored_type3_glyph = false;
};

// The state one content stream runs with.
struct StreamRun {
    const ResourceContext& rc;
    GraphicsState& gs;
    GraphicsStack& gstack;
    MarkedStack& marked;
    ActiveSet& active;
    const std::string& context;
    std::optional<PdfObjectId> id;
    std::uint64_t depth;  // the depth of everything the operators call
    NameSet inherited_names;
};

struct ColorSpaceSelection {
    bool is_pattern = false;
    bool is_icc_cmyk = false;
};

// A content stream after the byte scans and the parse. Kept for streams
// executed more than once (forms, glyph procedures, content shared by
// pages), so that later executions neither scan nor parse it again; what the
// scans found is remembered so that findings are still reported on every
// execution.
struct PreparedStream {
    std::vector<InlineImage> images;
    bool balanced = false;
    bool parsed = false;
    bool syntax_findings = false;   // the byte scans appended failures
    bool operand_findings = false;  // some operand breaks a limit
    std::vector<ContentOperation> operations;
    std::vector<Op> ops;  // the operator of each operation; Undefined when not in the operator set
    std::size_t tokens = 0;
    // A stream of many tokens is parsed and executed a piece at a time, so
    // the operations of the whole stream are never held at once: these are
    // the bytes to parse (borrowed from the decoded stream unless something
    // was replaced in them) and the end of each piece.
    ContentBytes content;
    std::vector<std::size_t> piece_ends;
};

// Tokens parsed and held at once when a stream is executed piece by piece.
constexpr std::size_t kContentPieceTokens = 16384;
// The most tokens one operation may hold; the reader builds a large object
// for each, so a stream with a bigger operation (millions of array elements
// compress to a few kilobytes) is refused like one the parser rejects.
constexpr std::size_t kMaxOperationTokens = 131072;

template <class T>
Status error_of(Result<T, PdfError>& r) {
    if (r) return std::nullopt;
    return std::move(r).error();
}

class ContentExecutor {
public:
    ContentExecutor(const ObjectStore& store, DecodedStreamCache& cache, const TaggedTextLanguage& tagged,
                    const SafetyLimits& limits)
        : store_(store),
          limits_(limits),
          cache_(cache),
          tagged_text_language_(tagged),
          depth_limit_(std::min(limits.max_reference_depth, kMaxContentNesting)) {}

    Result<ContentExecutionSummary, PdfError> run(const std::vector<PageEntry>& pages) {
        std::uint32_t number = 0;
        for (const PageEntry& page : pages) {
            ++number;
            if (auto e = run_page(number, page)) return std::move(*e);
        }
        summary_.decoded_content_bytes = total_;
        return std::move(summary_);
    }

private:
    const ObjectStore& store_;
    const SafetyLimits& limits_;
    DecodedStreamCache& cache_;
    const TaggedTextLanguage& tagged_text_language_;
    const std::uint64_t depth_limit_;

    ContentExecutionSummary summary_;
    std::map<ResourceKey, std::size_t> font_indices_;
    std::vector<PdfObjectId> form_stack_;
    std::uint64_t form_invocations_ = 0;
    std::uint32_t current_page_ = 0;
    std::optional<PdfObjectId> current_page_object_id_;
    std::uint64_t total_ = 0;
    // Patterns and glyph procedures being executed on the current path.
    std::uint64_t procedures_running_ = 0;
    ReaderContentParser parser_;
    std::set<ResourceKey> extgstate_keys_;
    // Per font (by index in summary_.fonts): its text runs by hash.
    std::vector<std::unordered_multimap<std::size_t, std::size_t>> text_run_index_;
    std::unordered_set<std::string> selected_color_space_keys_;
    // Streams executed so far, and the prepared form of those executed more
    // than once, within a budget of decoded bytes.
    std::set<PdfObjectId> executed_once_;
    std::map<PdfObjectId, std::shared_ptr<const PreparedStream>> prepared_;
    std::uint64_t prepared_bytes_ = 0;
    static constexpr std::uint64_t kMaxPreparedStreamSize = 256 * 1024;
    static constexpr std::uint64_t kMaxPreparedBytes = 4 * 1024 * 1024;
    // Kept operations cost about a hundred bytes per token, whatever the
    // length of the bytes, so the kept streams are bounded in tokens too.
    std::uint64_t prepared_tokens_ = 0;
    static constexpr std::uint64_t kMaxPreparedTokens = 131072;

    std::uint64_t max_depth() const { return limits_.max_reference_depth; }
    PdfError depth_error() const { return PdfError::reference_depth(depth_limit_); }

    // --- resolution helpers ---

    Result<std::optional<PdfValue>, PdfError> resolve_opt(const PdfValue& v) const {
        return resolve_optional(store_, v, max_depth());
    }

    // The entry, resolved, when it is a dictionary; otherwise null.
    Result<PdfValue, PdfError> resolved_dictionary(const PdfDict& owner, std::string_view key) const {
        const PdfValue* v = owner.get(key);
        if (!v) return PdfValue{};
        auto r = resolve_opt(*v);
        if (!r) return std::move(r).error();
        if (*r && (*r)->as_dict()) return std::move(**r);
        return PdfValue{};
    }

    // --- resources ---

    Result<std::optional<PdfValue>, PdfError> resource_once(const PdfValue& resources, std::string_view category,
                                                            std::string_view name) const {
        const PdfDict* dict = resources.as_dict();
        if (!dict) return std::optional<PdfValue>();
        const PdfValue* entry = dict->get(category);
        if (!entry) return std::optional<PdfValue>();
        auto r = resolve_opt(*entry);
        if (!r) return std::move(r).error();
        if (!*r) return std::optional<PdfValue>();
        const PdfDict* sub = (*r)->as_dict();
        if (!sub) return std::optional<PdfValue>();
        const PdfValue* found = sub->get(name);
        if (!found) return std::optional<PdfValue>();
        return std::optional<PdfValue>(*found);
    }

    // Looks a name up in the stream's resources, then the page's; names taken
    // from the page (or from resources that are the page's) go into `names`.
    Result<std::optional<PdfValue>, PdfError> resource(const ResourceContext& rc, NameSet* names,
                                                       std::string_view category, std::string_view name) const {
        auto own = resource_once(rc.resources, category, name);
        if (!own) return own;
        if (*own) {
            if (rc.resources_are_inherited && names) names->insert(name_text(name));
            return own;
        }
        auto page = resource_once(rc.page_resources, category, name);
        if (!page) return page;
        if (*page && names) names->insert(name_text(name));
        return page;
    }

    // --- recording ---

    // Whether this colour space is selected in this context for the first
    // time. The colour inspector gets the same findings from a repeat (its
    // failures are kept per profile, or sorted with duplicates removed), and
    // a stream can select one millions of times. Spaces compare by their
    // written form, streams inside them by identity (the first entry keeps
    // a stream alive, so its address is not reused); a space too large to
    // compare cheaply is always kept.
    bool first_selection(const PdfValue& cs, const std::string& context) {
        std::string key = context;
        key += '\0';
        if (!append_identity(cs, key, 0)) return true;
        return selected_color_space_keys_.insert(std::move(key)).second;
    }

    static bool append_identity(const PdfValue& v, std::string& out, int depth) {
        constexpr std::size_t kMaxKey = 4096;
        if (depth > 32 || out.size() > kMaxKey) return false;
        if (const std::string* name = v.as_name()) {
            out += '/';
            out += std::to_string(name->size()) + ':' + *name;
        } else if (const PdfString* str = v.as_string()) {
            out += '(';
            out += std::to_string(str->bytes.size()) + ':' + str->bytes;
        } else if (const std::int64_t* i = v.as_integer()) {
            out += 'i' + std::to_string(*i) + ' ';
        } else if (const PdfReal* r = v.as_real()) {
            out += 'r' + std::to_string(r->value) + ' ';
        } else if (const bool* b = v.as_bool()) {
            out += *b ? 't' : 'f';
        } else if (v.is_null()) {
            out += 'n';
        } else if (auto id = v.as_reference()) {
            out += 'R' + std::to_string(id->object_number) + '.' + std::to_string(id->generation) + ' ';
        } else if (const PdfArray* items = v.as_array()) {
            out += '[';
            for (const PdfValue& item : *items)
                if (!append_identity(item, out, depth + 1)) return false;
            out += ']';
        } else if (const PdfDict* dict = v.as_dict()) {
            out += '<';
            for (const auto& [key, item] : dict->entries()) {
                out += std::to_string(key.size()) + ':' + key;
                if (!append_identity(item, out, depth + 1)) return false;
            }
            out += '>';
        } else if (const PdfStreamObject* stream = v.as_stream()) {
            out += '@' + std::to_string(reinterpret_cast<std::uintptr_t>(stream)) + ' ';
        } else {
            return false;
        }
        return out.size() <= kMaxKey;
    }

    void record_untagged_content(const MarkedStack& marked, const std::string& context,
                                 std::optional<PdfObjectId> id, std::string_view kind) {
        if (marked.any_artifact() || marked.any_tagged()) return;
        summary_.untagged_content.push_back(
            {format_text("{} contains {} that is neither /Artifact nor tagged real content", context, kind), id});
    }
    void record_untagged_content(const StreamRun& run, std::string_view kind) {
        record_untagged_content(run.marked, run.context, run.id, kind);
    }

    void record_artifact_if_nested(const StreamRun& run, bool is_artifact) {
        if (is_artifact && run.marked.any_tagged()) {
            summary_.artifacts_inside_tagged_content.push_back(
                {format_text("{} contains /Artifact marked content inside tagged content", run.context), run.id});
        }
    }

    void record_tagged_content_if_nested_in_artifact(const StreamRun& run) {
        if (run.marked.any_artifact()) {
            summary_.tagged_content_inside_artifacts.push_back(
                {format_text("{} contains tagged content inside /Artifact marked content", run.context), run.id});
        }
    }

    void record_form_mcid() {
        for (const PdfObjectId& id : form_stack_) {
            auto it = summary_.form_xobjects.find(id);
            if (it != summary_.form_xobjects.end()) it->second.contains_mcid = true;
        }
    }

    // Whether a sequence with this MCID on the current page gets a language
    // from the structure tree.
    bool structure_supplies_language(std::int64_t mcid) const {
        return current_page_object_id_ && tagged_text_language_.count({*current_page_object_id_, mcid}) > 0;
    }

    [[gnu::noinline]]
    void record_font_use(const SelectedFont& font, std::int64_t rendering_mode, const std::string& bytes,
                         const MarkedStack& marked) {
        auto [it, inserted] = font_indices_.try_emplace(font.key, summary_.fonts.size());
        if (inserted) {
            FontUse use;
            use.key = font.key;
            use.object = font.object;
            use.description = font.description;
            use.rendering_mode = rendering_mode;
            summary_.fonts.push_back(std::move(use));
        }
        FontUse& use = summary_.fonts[it->second];
        if (rendering_mode != 3) use.shown_bytes.append(bytes);
        FontTextRun text_run;
        text_run.shown_bytes = bytes;
        text_run.actual_text_present = marked.any_actual_text();
        text_run.page_object_id = current_page_object_id_;
        text_run.marked_content_id = marked.innermost_mcid();
        if (repeats_a_text_run(it->second, text_run)) return;
        use.text_runs.push_back(std::move(text_run));
    }

    // Whether the font already has a run equal to this one (same bytes,
    // ActualText flag, page and MCID). The font inspectors test each run on
    // its own and keep a finding once per font, so a repeat adds nothing,
    // and a stream can show the same string millions of times.
    bool repeats_a_text_run(std::size_t font, const FontTextRun& run) {
        if (text_run_index_.size() <= font) text_run_index_.resize(font + 1);
        auto& index = text_run_index_[font];
        const std::vector<FontTextRun>& runs = summary_.fonts[font].text_runs;
        std::size_t h = std::hash<std::string>{}(run.shown_bytes);
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
        mix(run.actual_text_present);
        if (const auto& page = run.page_object_id) mix((std::size_t{page->object_number} << 16) | page->generation);
        if (run.marked_content_id) mix(static_cast<std::size_t>(*run.marked_content_id));
        auto [first, last] = index.equal_range(h);
        for (auto i = first; i != last; ++i) {
            const FontTextRun& seen = runs[i->second];
            if (seen.shown_bytes == run.shown_bytes && seen.actual_text_present == run.actual_text_present &&
                seen.page_object_id == run.page_object_id && seen.marked_content_id == run.marked_content_id)
                return true;
        }
        index.emplace(h, runs.size());
        return false;
    }

    // --- colour spaces ---

    Result<bool, PdfError> resolves_to_device_color_space(const PdfValue& value) const {
        auto r = resolve_opt(value);
        if (!r) return std::move(r).error();
        if (!*r) return false;
        const std::string* n = (*r)->as_name();
        return n && is_device_color_space_name(*n);
    }

    // Follows names through the ColorSpace resources (device names through
    // their Default spaces) and resolves the base of Indexed and the
    // alternate of Separation and DeviceN spaces.
    Result<PdfValue, PdfError> resolve_color_space(const PdfValue& value, const ResourceContext& rc, NameSet* names,
                                                   std::uint64_t depth, bool substitute_defaults = true) {
        if (depth > depth_limit_) return depth_error();
        auto r = resolve_opt(value);
        if (!r) return std::move(r).error();
        if (!*r) return value;
        PdfValue resolved = std::move(**r);
        if (const std::string* n = resolved.as_name()) {
            std::string_view default_name;
            std::string_view device_name;
            if (*n == "G" || *n == "DeviceGray") default_name = "DefaultGray", device_name = "DeviceGray";
            if (*n == "RGB" || *n == "DeviceRGB") default_name = "DefaultRGB", device_name = "DeviceRGB";
            if (*n == "CMYK" || *n == "DeviceCMYK") default_name = "DefaultCMYK", device_name = "DeviceCMYK";
            if (!default_name.empty()) {
                if (substitute_defaults) {
                    NameSet throwaway;
                    auto found = resource(rc, &throwaway, "ColorSpace", default_name);
                    if (!found) return std::move(found).error();
                    if (*found) return resolve_color_space(**found, rc, nullptr, depth + 1, false);
                }
                return PdfValue::name(std::string(device_name));
            }
            auto found = resource(rc, names, "ColorSpace", *n);
            if (!found) return std::move(found).error();
            if (!*found) return resolved;
            auto device = resolves_to_device_color_space(**found);
            if (!device) return std::move(device).error();
            if (*device && names) names->erase(name_text(*n));
            return resolve_color_space(**found, rc, names, depth + 1, substitute_defaults);
        }
        if (const PdfArray* items = resolved.as_array()) {
            if (items->empty()) return resolved;
            const std::string* family = (*items)[0].as_name();
            std::size_t index = 0;
            if (family && *family == "Indexed") index = 1;
            if (family && (*family == "Separation" || *family == "DeviceN")) index = 2;
            if (index == 0 || index >= items->size()) return resolved;
            auto inner = resolve_color_space((*items)[index], rc, names, depth + 1, substitute_defaults);
            if (!inner) return inner;
            PdfArray copy = *items;
            copy[index] = std::move(inner).value();
            return PdfValue::array(std::move(copy));
        }
        return resolved;
    }

    [[gnu::noinline]]
    Result<ColorSpaceSelection, PdfError> record_color_space(const PdfValue& value, std::string context,
                                                             const ResourceContext& rc, NameSet* names) {
        auto resolved = resolve_color_space(value, rc, names, 0);
        if (!resolved) return std::move(resolved).error();
        ColorSpaceSelection selection;
        const PdfValue& cs = resolved.value();
        if (cs.is_name("Pattern")) selection.is_pattern = true;
        if (const PdfArray* items = cs.as_array(); items && !items->empty()) {
            if ((*items)[0].is_name("Pattern")) selection.is_pattern = true;
            if ((*items)[0].is_name("ICCBased") && items->size() >= 2) {
                auto stream = resolve_opt((*items)[1]);
                if (!stream) return std::move(stream).error();
                if (*stream) {
                    if (const PdfStreamObject* s = (*stream)->as_stream()) {
                        auto n = resolved_integer(store_, s->dict, "N", max_depth());
                        if (!n) return std::move(n).error();
                        selection.is_icc_cmyk = *n && **n == 4;
                    }
                }
            }
        }
        if (first_selection(cs, context))
            summary_.selected_color_spaces.push_back({std::move(resolved).value(), std::move(context)});
        return selection;
    }

    [[gnu::noinline]]
    Status record_default_color_space(std::string_view default_name, std::string_view device_name,
                                      const std::string& context, const ResourceContext& rc) {
        auto own = resource_once(rc.resources, "ColorSpace", default_name);
        if (!own) return std::move(own).error();
        std::optional<PdfValue> found = std::move(own).value();
        if (!found) {
            auto page = resource_once(rc.page_resources, "ColorSpace", default_name);
            if (!page) return std::move(page).error();
            found = std::move(page).value();
        }
        PdfValue value = found ? std::move(*found) : PdfValue::name(std::string(device_name));
        NameSet throwaway;
        auto r = record_color_space(value, format_text("{}/{}", context, default_name), rc, &throwaway);
        return error_of(r);
    }

    [[gnu::noinline]]
    Result<bool, PdfError> transparency_group_present(const PdfDict& owner) const {
        auto group = resolved_dictionary(owner, "Group");
        if (!group) return std::move(group).error();
        const PdfDict* g = group->as_dict();
        if (!g) return false;
        auto s = resolved_name(store_, *g, "S", max_depth());
        if (!s) return std::move(s).error();
        return *s && **s == "Transparency";
    }

    [[gnu::noinline]]
    Status record_group_color_space(const PdfDict& owner, const std::string& context, const ResourceContext& rc) {
        auto group = resolved_dictionary(owner, "Group");
        if (!group) return std::move(group).error();
        const PdfDict* g = group->as_dict();
        if (!g) return std::nullopt;
        auto s = resolved_name(store_, *g, "S", max_depth());
        if (!s) return std::move(s).error();
        if (*s && **s == "Transparency") summary_.pages_with_transparency.insert(current_page_);
        if (const PdfValue* cs = g->get("CS")) {
            NameSet throwaway;
            auto r = record_color_space(*cs, context, rc, &throwaway);
            if (auto e = error_of(r)) return e;
        }
        return std::nullopt;
    }

    // --- decoding ---

    Result<SharedBytes, PdfError> decode(const PdfStreamObject& stream, std::optional<PdfObjectId> id) {
        return decode_content_stream_cached(stream, id, cache_, limits_, total_);
    }

    // --- execution ---

    Status run_page(std::uint32_t number, const PageEntry& entry) {
        PdfValue page_value;
        std::optional<PdfObjectId> page_id;
        if (const PdfObjectId* id = std::get_if<PdfObjectId>(&entry.page)) {
            const PdfValue* found = store_.lookup(*id);
            if (!found || !found->as_dict()) return PdfError::unexpected_object("page is not a dictionary");
            page_value = *found;
            page_id = *id;
        } else {
            page_value = PdfValue::dictionary(std::get<PdfDict>(entry.page));
        }
        const PdfDict& page = *page_value.as_dict();
        current_page_ = number;
        current_page_object_id_ = page_id;

        auto inherited = inherited_page_resources(store_, page, page_id, limits_);
        if (!inherited) return std::move(inherited).error();
        const PdfValue page_resources = inherited->value_or(PdfValue{});

        ResourceContext rc;
        rc.resources = page_resources;
        rc.page_resources = page_resources;
        rc.resources_are_inherited = !page.get("Resources");
        rc.inspect_pdfua_content = true;

        auto aa = has_non_null_entry(store_, page, "AA", max_depth());
        if (!aa) return std::move(aa).error();
        if (*aa) summary_.has_page_or_annotation_actions = true;

        const std::string context = format_text("page {}", number);
        if (auto e = record_group_color_space(page, context + "/Group", rc)) return e;

        GraphicsState gs;
        GraphicsStack gstack;
        MarkedStack marked;
        ActiveSet active;
        if (const PdfValue* contents = page.get("Contents")) {
            if (auto e = execute_contents(*contents, rc, gs, gstack, marked, active, context, std::nullopt, 0)) {
                return e;
            }
        }
        return run_annotations(page, context, page_resources, active);
    }

    Status run_annotations(const PdfDict& page, const std::string& context, const PdfValue& page_resources,
                           ActiveSet& active) {
        const PdfValue* annots_value = page.get("Annots");
        if (!annots_value) return std::nullopt;
        auto annots = resolve_opt(*annots_value);
        if (!annots) return std::move(annots).error();
        if (!*annots) return std::nullopt;
        const PdfArray* items = (*annots)->as_array();
        if (!items) return std::nullopt;
        if (!items->empty()) summary_.has_annotations = true;
        for (std::size_t i = 0; i < items->size(); ++i) {
            auto annot_value = resolve_opt((*items)[i]);
            if (!annot_value) return std::move(annot_value).error();
            if (!*annot_value) continue;
            const PdfDict* annot = (*annot_value)->as_dict();
            if (!annot) continue;
            auto subtype = resolved_name(store_, *annot, "Subtype", max_depth());
            if (!subtype) return std::move(subtype).error();
            if (*subtype && **subtype == "Widget") summary_.has_widget_annotations = true;
            for (std::string_view key : {"A", "AA"}) {
                auto present = has_non_null_entry(store_, *annot, key, max_depth());
                if (!present) return std::move(present).error();
                if (*present) summary_.has_page_or_annotation_actions = true;
            }
            auto ap = resolved_dictionary(*annot, "AP");
            if (!ap) return std::move(ap).error();
            const PdfDict* appearances = ap->as_dict();
            if (!appearances) continue;
            for (std::string_view key : {"N", "R", "D"}) {
                const PdfValue* entry = appearances->get(key);
                if (!entry) continue;
                std::string where = format_text("{}/annotation {}/appearance /{}", context, i, key);
                if (auto e = execute_appearance_entry(*entry, where, 0, page_resources, active)) return e;
            }
        }
        return std::nullopt;
    }

    Status execute_appearance_entry(const PdfValue& value, const std::string& context, std::uint64_t depth,
                                    const PdfValue& page_resources, ActiveSet& active) {
        if (depth > depth_limit_) return depth_error();
        auto resolved = resolve_opt(value);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return std::nullopt;
        if ((*resolved)->as_stream()) {
            ResourceContext rc;
            rc.resources = page_resources;
            rc.page_resources = page_resources;
            GraphicsState gs;
            MarkedStack marked;
            return execute_xobject(value, XObjectUseKind::Appearance, context, depth + 1, rc, gs, marked, active,
                                   nullptr, std::nullopt);
        }
        if (const PdfDict* states = (*resolved)->as_dict(); states && depth == 0) {
            for (const auto& [state, entry] : states->entries()) {
                std::string where = format_text("{}/{}", context, name_text(state));
                if (auto e = execute_appearance_entry(entry, where, 1, page_resources, active)) return e;
            }
        }
        return std::nullopt;
    }

    // A content value: a stream, or an array of them.
    Status execute_contents(const PdfValue& value, const ResourceContext& rc, GraphicsState& gs,
                            GraphicsStack& gstack, MarkedStack& marked, ActiveSet& active, const std::string& context,
                            std::optional<PdfObjectId> id, std::uint64_t depth) {
        if (depth > depth_limit_) return depth_error();
        auto resolved = resolve_opt(value);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return std::nullopt;
        if (const PdfArray* items = (*resolved)->as_array()) {
            for (const PdfValue& item : *items) {
                if (auto e = execute_contents(item, rc, gs, gstack, marked, active, context, item.as_reference(),
                                              depth + 1))
                    return e;
            }
            return std::nullopt;
        }
        const PdfStreamObject* stream = (*resolved)->as_stream();
        if (!stream) return std::nullopt;
        if (!id) id = value.as_reference();
        if (!id) id = stream->id;
        auto bytes = decode(*stream, id);
        if (!bytes) return std::move(bytes).error();
        return execute_stream_bytes(**bytes, rc, gs, gstack, marked, active, context, id, depth);
    }

    std::size_t syntax_finding_count() const {
        return summary_.overlong_strings.size() + summary_.overlong_strings_pdfa_2.size() +
               summary_.underflow_reals_pdfa_2.size() + summary_.overlong_names.size();
    }
    std::size_t operand_finding_count() const {
        return summary_.out_of_range_integers.size() + summary_.out_of_range_reals.size() +
               summary_.overlong_strings.size() + summary_.overlong_strings_pdfa_2.size();
    }

    // Runs the scans over the bytes (recording their findings) and parses them.
    [[gnu::noinline]]
    std::shared_ptr<PreparedStream> prepare_stream(const std::string& decoded,
                                                   const std::string& context,
                                                   std::optional<PdfObjectId> id) {
        auto prepared = std::make_shared<PreparedStream>();
        InlineImageTokenization tokens = tokenize_inline_images(decoded);
        prepared->images = std::move(tokens.images);
        const std::string_view ordinary = tokens.ordinary_content.view();
        prepared->balanced = content_syntax_is_balanced(ordinary);
        if (!prepared->balanced) return prepared;
        const std::size_t before = syntax_finding_count();
        inspect_content_syntax_limits(ordinary, context, id, summary_);
        prepared->syntax_findings = syntax_finding_count() != before;
        ContentBytes normalized = normalize_digit_suffixed_operators(ordinary);
        auto pieces = split_content_operations(normalized.view(), kContentPieceTokens, kMaxOperationTokens);
        if (!pieces) return prepared;
        prepared->tokens = pieces->tokens;
        if (pieces->ends.size() > 1) {
            if (normalized.is_owned()) prepared->content = std::move(normalized);
            else if (tokens.ordinary_content.is_owned()) prepared->content = std::move(tokens.ordinary_content);
            else prepared->content = ContentBytes::borrowed(decoded);
            prepared->piece_ends = std::move(pieces->ends);
            return prepared;
        }
        auto operations = parse_operations(normalized.view(), context, id, prepared->operand_findings);
        if (!operations) return prepared;
        prepared->parsed = true;
        prepared->operations = std::move(*operations);
        prepared->ops = operators_of(prepared->operations);
        return prepared;
    }

    // Parses content bytes and collects the limit findings of their operands.
    std::optional<std::vector<ContentOperation>> parse_operations(std::string_view bytes, const std::string& context,
                                                                  std::optional<PdfObjectId> id,
                                                                  bool& operand_findings) {
        auto operations = parser_.parse(bytes);
        if (!operations) return std::nullopt;
        for (const ContentOperation& operation : *operations) {
            const std::size_t operand_before = operand_finding_count();
            for (const PdfValue& operand : operation.operands) {
                collect_operand_limit_findings(operand, context, operation.op, id, summary_);
            }
            if (operand_finding_count() != operand_before) operand_findings = true;
        }
        return std::move(operations).value();
    }

    static std::vector<Op> operators_of(const std::vector<ContentOperation>& operations) {
        std::vector<Op> ops;
        ops.reserve(operations.size());
        for (const ContentOperation& operation : operations)
            ops.push_back(defined_operator(operation.op).value_or(Op::Undefined));
        return ops;
    }

    // A later execution of a prepared stream: the findings of the scans are
    // made again (they name this execution's context).
    [[gnu::noinline]]
    void repeat_findings(const PreparedStream& prepared, const std::string& decoded,
                         const std::string& context, std::optional<PdfObjectId> id) {
        if (prepared.syntax_findings) {
            InlineImageTokenization tokens = tokenize_inline_images(decoded);
            inspect_content_syntax_limits(tokens.ordinary_content.view(), context, id, summary_);
        }
        if (prepared.operand_findings) {
            for (const ContentOperation& operation : prepared.operations) {
                for (const PdfValue& operand : operation.operands) {
                    collect_operand_limit_findings(operand, context, operation.op, id, summary_);
                }
            }
        }
    }

    // Which prepared stream to use: the kept one, or a new one (kept when
    // the stream runs for the second time and fits the budget).
    [[gnu::noinline]]
    std::shared_ptr<const PreparedStream> prepared_stream(const std::string& decoded,
                                                          const std::string& context,
                                                          std::optional<PdfObjectId> id) {
        if (!id) return prepare_stream(decoded, context, id);
        if (auto it = prepared_.find(*id); it != prepared_.end()) {
            repeat_findings(*it->second, decoded, context, id);
            return it->second;
        }
        auto prepared = prepare_stream(decoded, context, id);
        const bool seen_before = !executed_once_.insert(*id).second;
        if (seen_before && prepared->piece_ends.empty() && decoded.size() <= kMaxPreparedStreamSize &&
            prepared_bytes_ + decoded.size() <= kMaxPreparedBytes &&
            prepared_tokens_ + prepared->tokens <= kMaxPreparedTokens) {
            prepared_bytes_ += decoded.size();
            prepared_tokens_ += prepared->tokens;
            prepared_.emplace(*id, prepared);
        }
        return prepared;
    }

    [[gnu::noinline]]
    Status record_inline_images(const std::vector<InlineImage>& images, StreamRun& run) {
        const std::string where = run.context + "/inline image";
        for (const InlineImage& image : images) {
            if (!run.rc.uncolored_type3_glyph && image.color_space) {
                auto r = record_color_space(PdfValue::name(*image.color_space), where, run.rc, &run.inherited_names);
                if (auto e = error_of(r)) return e;
            }
            if (image.has_lzw && !summary_.inline_image_lzw_context) summary_.inline_image_lzw_context = where;
            if (image.has_invalid_pdfa2_filter && !summary_.inline_image_invalid_filter_context)
                summary_.inline_image_invalid_filter_context = where;
            if (image.has_interpolate && !summary_.inline_image_interpolate_context)
                summary_.inline_image_interpolate_context = where;
            if (image.rendering_intent && !is_standard_rendering_intent(*image.rendering_intent))
                summary_.invalid_rendering_intents.try_emplace(name_text(*image.rendering_intent), where);
        }
        return std::nullopt;
    }

    Status execute_stream_bytes(const std::string& decoded, const ResourceContext& rc, GraphicsState& gs,
                                GraphicsStack& gstack, MarkedStack& marked, ActiveSet& active,
                                const std::string& context, std::optional<PdfObjectId> id, std::uint64_t depth) {
        StreamRun run{rc, gs, gstack, marked, active, context, id, depth + 1, {}};
        const std::shared_ptr<const PreparedStream> prepared = prepared_stream(decoded, context, id);
        if (!prepared->images.empty()) {
            if (auto e = record_inline_images(prepared->images, run)) return e;
        }
        if (prepared->parsed) {
            if (auto e = execute_operations(run, prepared->operations, prepared->ops)) return e;
        } else if (!prepared->piece_ends.empty()) {
            // Piece by piece; a piece the parser rejects ends the stream.
            const std::string_view content = prepared->content.view();
            std::size_t begin = 0;
            bool operand_findings = false;
            for (std::size_t end : prepared->piece_ends) {
                auto operations = parse_operations(content.substr(begin, end - begin), context, id, operand_findings);
                if (!operations) break;
                if (auto e = execute_operations(run, *operations, operators_of(*operations))) return e;
                begin = end;
            }
        }
        return finish_stream(run);
    }

    Status execute_operations(StreamRun& run, const std::vector<ContentOperation>& operations,
                              const std::vector<Op>& ops) {
        const std::size_t count = operations.size();
        for (std::size_t i = 0; i < count; ++i) {
            const ContentOperation& operation = operations[i];
            const Op op = ops[i];
            if (op == Op::NoEffect) continue;
            if (op == Op::Undefined) {
                summary_.undefined_operators.try_emplace(name_text(operation.op), run.context);
                continue;
            }
            if (auto e = execute_operation(run, op, operation)) return e;
        }
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status finish_stream(const StreamRun& run) {
        if (run.inherited_names.empty()) return std::nullopt;
        std::string names;
        for (const std::string& n : run.inherited_names) {
            if (!names.empty()) names += ", ";
            names += n;
        }
        summary_.inherited_resources.push_back(
            {format_text("{} refers to resources inherited from its page: {}", run.context, names), run.id});
        return std::nullopt;
    }

    static const std::string* single_name(const ContentOperation& operation) {
        if (operation.operands.size() != 1) return nullptr;
        return operation.operands[0].as_name();
    }

    // Execution recurses through the operators (Do, scn, text showing), so
    // the work of every operator lives in its own function and the frames on
    // the recursive path stay small.
    Status execute_operation(StreamRun& run, Op op, const ContentOperation& operation) {
        switch (op) {
            case Op::SaveState: return op_save_state(run, operation);
            case Op::RestoreState:
                if (operation.operands.empty() && !run.gstack.empty()) {
                    run.gs = std::move(run.gstack.back());
                    run.gstack.pop_back();
                }
                return std::nullopt;
            case Op::SetColorSpaceFill:
            case Op::SetColorSpaceStroke: return op_color_space(run, op, operation);
            case Op::GrayFill: case Op::GrayStroke: case Op::RgbFill: case Op::RgbStroke: case Op::CmykFill:
            case Op::CmykStroke: return op_device_color(run, op);
            case Op::ColorNFill:
            case Op::ColorNStroke: return op_pattern_color(run, op, operation);
            case Op::Shading: return op_shading(run, operation);
            case Op::Do: return op_do(run, operation);
            case Op::ExtGState: return op_extgstate(run, operation);
            case Op::Font: return op_font(run, operation);
            case Op::RenderingMode:
                if (operation.operands.size() == 1) {
                    if (const std::int64_t* mode = operation.operands[0].as_integer()) run.gs.rendering_mode = *mode;
                }
                return std::nullopt;
            case Op::ShowText: return op_show_text(run, operation);
            case Op::Fill:
            case Op::Stroke:
            case Op::FillStroke: return op_paint(run, op, operation);
            case Op::InlineImage:
                if (operation.operands.empty() && run.rc.inspect_pdfua_content)
                    record_untagged_content(run, "inline image");
                return std::nullopt;
            case Op::RenderingIntent: {
                const std::string* n = single_name(operation);
                if (n && !is_standard_rendering_intent(*n))
                    summary_.invalid_rendering_intents.try_emplace(name_text(*n), run.context);
                return std::nullopt;
            }
            case Op::BeginMarked: return op_begin_marked(run, operation);
            case Op::BeginMarkedProperties:
            case Op::MarkedPoint:
                if (operation.operands.empty()) return std::nullopt;
                return marked_content_with_properties(run, operation.operands, op == Op::BeginMarkedProperties);
            case Op::EndMarked:
                run.marked.pop();
                return std::nullopt;
            case Op::Undefined:
            case Op::NoEffect:
                return std::nullopt;
        }
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status op_save_state(StreamRun& run, const ContentOperation& operation) {
        const auto& operands = operation.operands;
        GraphicsState& gs = run.gs;
        if (!operands.empty()) return std::nullopt;
        if (run.gstack.size() >= max_depth()) return PdfError::reference_depth(max_depth());
        run.gstack.push_back(gs);
        if (run.gstack.size() > 28) {
            summary_.excessive_graphics_state_nesting.push_back(
                {format_text("{} reaches graphics-state nesting depth {}", run.context, run.gstack.size()),
                 std::nullopt});
        }
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status op_color_space(StreamRun& run, Op op, const ContentOperation& operation) {
        const auto& operands = operation.operands;
        GraphicsState& gs = run.gs;
        const ResourceContext& rc = run.rc;
        const std::string* n = single_name(operation);
        if (!n || rc.uncolored_type3_glyph) return std::nullopt;
        auto selection = record_color_space(operands[0], format_text("{}/{}", run.context, operation.op), rc,
                                            &run.inherited_names);
        if (!selection) return std::move(selection).error();
        if (op == Op::SetColorSpaceFill) {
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

    [[gnu::noinline]]
    Status op_device_color(StreamRun& run, Op op) {
        GraphicsState& gs = run.gs;
        const ResourceContext& rc = run.rc;
        if (rc.uncolored_type3_glyph) return std::nullopt;
        const bool fill = op == Op::GrayFill || op == Op::RgbFill || op == Op::CmykFill;
        std::string_view default_name = "DefaultGray", device_name = "DeviceGray";
        if (op == Op::RgbFill || op == Op::RgbStroke) default_name = "DefaultRGB", device_name = "DeviceRGB";
        if (op == Op::CmykFill || op == Op::CmykStroke)
            default_name = "DefaultCMYK", device_name = "DeviceCMYK";
        if (auto e = record_default_color_space(default_name, device_name, run.context, rc)) return e;
        if (fill) {
            gs.nonstroking_pattern = false;
            gs.nonstroking_color_space_selected = true;
        } else {
            gs.stroking_pattern = false;
            gs.stroking_color_space_selected = true;
        }
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status op_pattern_color(StreamRun& run, Op op, const ContentOperation& operation) {
        const auto& operands = operation.operands;
        GraphicsState& gs = run.gs;
        const ResourceContext& rc = run.rc;
        if (operands.empty() || rc.uncolored_type3_glyph) return std::nullopt;
        const std::string* n = operands.back().as_name();
        if (!n) return std::nullopt;
        if (!(op == Op::ColorNFill ? gs.nonstroking_pattern : gs.stroking_pattern)) return std::nullopt;
        auto pattern = resource(rc, &run.inherited_names, "Pattern", *n);
        if (!pattern) return std::move(pattern).error();
        if (!*pattern) return std::nullopt;
        return execute_pattern(**pattern, format_text("{}/Pattern /{}", run.context, name_text(*n)), run);
    }

    [[gnu::noinline]]
    Status op_shading(StreamRun& run, const ContentOperation& operation) {
        const ResourceContext& rc = run.rc;
        const std::string* n = single_name(operation);
        if (!n || rc.uncolored_type3_glyph) return std::nullopt;
        auto found = resource(rc, &run.inherited_names, "Shading", *n);
        if (!found) return std::move(found).error();
        if (!*found) return std::nullopt;
        auto shading = resolve_opt(**found);
        if (!shading) return std::move(shading).error();
        if (!*shading) return std::nullopt;
        const PdfDict* dict = (*shading)->as_dict();
        if (!dict) return std::nullopt;
        if (rc.inspect_pdfua_content) record_untagged_content(run, "shading");
        if (const PdfValue* cs = dict->get("ColorSpace")) {
            NameSet throwaway;
            auto r = record_color_space(*cs, format_text("{}/Shading /{}", run.context, name_text(*n)), rc,
                                        &throwaway);
            if (auto e = error_of(r)) return e;
        }
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status op_do(StreamRun& run, const ContentOperation& operation) {
        GraphicsState& gs = run.gs;
        const ResourceContext& rc = run.rc;
        const std::string* n = single_name(operation);
        if (!n) return std::nullopt;
        auto found = resource(rc, &run.inherited_names, "XObject", *n);
        if (!found) return std::move(found).error();
        if (!*found) return std::nullopt;
        return execute_xobject(**found, XObjectUseKind::Painted,
                               format_text("{}/XObject /{}", run.context, name_text(*n)), run.depth, rc, gs,
                               run.marked, run.active, &run.inherited_names, run.id);
    }

    [[gnu::noinline]]
    Status op_extgstate(StreamRun& run, const ContentOperation& operation) {
        GraphicsState& gs = run.gs;
        const ResourceContext& rc = run.rc;
        const std::string* n = single_name(operation);
        if (!n) return std::nullopt;
        auto found = resource(rc, &run.inherited_names, "ExtGState", *n);
        if (!found) return std::move(found).error();
        if (!*found) return std::nullopt;
        ResourceKey key = ResourceKey::from_value(**found, run.context + "/ExtGState");
        auto resolved = resolve_opt(**found);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved || !(*resolved)->as_dict()) return std::nullopt;
        const PdfDict& dict = *(*resolved)->as_dict();
        // The graphics inspector reads each dictionary once, by key; a
        // stream can apply one millions of times.
        if (extgstate_keys_.insert(key).second) summary_.extgstates.push_back({std::move(key), dict});
        auto transparent = extgstate_has_transparency(store_, dict, limits_);
        if (!transparent) return std::move(transparent).error();
        if (*transparent) summary_.pages_with_transparency.insert(current_page_);
        auto op_stroke = resolved_bool(store_, dict, "OP", max_depth());
        if (!op_stroke) return std::move(op_stroke).error();
        if (*op_stroke) gs.stroking_overprint = **op_stroke;
        auto op_fill = resolved_bool(store_, dict, "op", max_depth());
        if (!op_fill) return std::move(op_fill).error();
        if (*op_fill) gs.nonstroking_overprint = **op_fill;
        auto opm = resolved_integer(store_, dict, "OPM", max_depth());
        if (!opm) return std::move(opm).error();
        if (*opm) gs.overprint_mode = **opm;
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status op_font(StreamRun& run, const ContentOperation& operation) {
        const auto& operands = operation.operands;
        GraphicsState& gs = run.gs;
        const ResourceContext& rc = run.rc;
        gs.font.reset();
        if (operands.size() != 2) return std::nullopt;
        const std::string* n = operands[0].as_name();
        if (!n) return std::nullopt;
        auto found = resource(rc, &run.inherited_names, "Font", *n);
        if (!found) return std::move(found).error();
        if (!*found) return std::nullopt;
        SelectedFont font;
        font.key = ResourceKey::from_value(**found, run.context + "/Font");
        font.object = **found;
        if (auto ref = (*found)->as_reference()) {
            font.description = format_text("font object {} {}", ref->object_number, ref->generation);
        } else {
            font.description = format_text("direct font /{} in {}", name_text(*n), run.context);
        }
        gs.font = std::move(font);
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status op_show_text(StreamRun& run, const ContentOperation& operation) {
        const auto& operands = operation.operands;
        GraphicsState& gs = run.gs;
        const ResourceContext& rc = run.rc;
        if (!gs.nonstroking_color_space_selected) summary_.uses_default_gray = true;
        std::string bytes = collect_shown_text_bytes(operands);
        if (bytes.empty()) return std::nullopt;
        if (rc.inspect_pdfua_content) {
            text_language_test(run);
            record_untagged_content(run, "text");
        }
        if (!gs.font) return std::nullopt;
        record_font_use(*gs.font, gs.rendering_mode, bytes, run.marked);
        return execute_type3_glyphs(run, *gs.font, bytes);
    }

    [[gnu::noinline]]
    Status op_paint(StreamRun& run, Op op, const ContentOperation& operation) {
        const auto& operands = operation.operands;
        GraphicsState& gs = run.gs;
        const ResourceContext& rc = run.rc;
        if (!operands.empty()) return std::nullopt;
        const bool fill = op != Op::Stroke;
        const bool stroke = op != Op::Fill;
        if ((fill && !gs.nonstroking_color_space_selected) || (stroke && !gs.stroking_color_space_selected))
            summary_.uses_default_gray = true;
        if ((stroke && gs.stroking_icc_cmyk && gs.stroking_overprint && gs.overprint_mode != 0) ||
            (fill && gs.nonstroking_icc_cmyk && gs.nonstroking_overprint && gs.overprint_mode != 0)) {
            summary_.icc_cmyk_overprint.push_back(
                {format_text("{} paints ICCBased CMYK with overprint mode {} and enabled overprinting",
                             run.context, gs.overprint_mode),
                 std::nullopt});
        }
        if (rc.inspect_pdfua_content) record_untagged_content(run, "path painting");
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status op_begin_marked(StreamRun& run, const ContentOperation& operation) {
        const auto& operands = operation.operands;
        if (operands.size() != 1) return std::nullopt;
        const bool artifact = operands[0].is_name("Artifact");
        record_artifact_if_nested(run, artifact);
        MarkedContent m;
        m.is_artifact = artifact;
        run.marked.push(m);
        return std::nullopt;
    }

    void text_language_test(const StreamRun& run) {
        if (run.marked.any_lang() || run.marked.any_structure_language()) return;
        summary_.text_language_failures.push_back(
            {format_text("{} text has no local, inherited, or catalog /Lang", run.context), run.id});
    }

    // BDC (begin) and DP (a point): the tag is the first operand, the
    // property list the last (a name is looked up under Properties).
    [[gnu::noinline]]
    Status marked_content_with_properties(StreamRun& run, const std::vector<PdfValue>& operands, bool begin) {
        const bool artifact = operands.front().is_name("Artifact");
        const bool span = operands.front().is_name("Span");
        PdfValue properties;
        const PdfValue& last = operands.back();
        if (const std::string* n = last.as_name()) {
            auto found = resource(run.rc, &run.inherited_names, "Properties", *n);
            if (!found) return std::move(found).error();
            if (*found) {
                auto r = resolve_opt(**found);
                if (!r) return std::move(r).error();
                if (*r) properties = std::move(**r);
            }
        } else {
            auto r = resolve_opt(last);
            if (!r) return std::move(r).error();
            if (*r) properties = std::move(**r);
        }
        const PdfDict* list = properties.as_dict();

        record_artifact_if_nested(run, artifact);
        MarkedContent m;
        m.is_artifact = artifact;
        if (list && begin) {
            auto actual_text = has_non_null_entry(store_, *list, "ActualText", max_depth());
            if (!actual_text) return std::move(actual_text).error();
            auto lang = has_non_null_entry(store_, *list, "Lang", max_depth());
            if (!lang) return std::move(lang).error();
            auto is_string = [&](std::string_view key) -> Result<bool, PdfError> {
                const PdfValue* v = list->get(key);
                if (!v) return false;
                auto r = resolve_opt(*v);
                if (!r) return std::move(r).error();
                return *r && (*r)->as_string() != nullptr;
            };
            auto alt = is_string("Alt");
            if (!alt) return std::move(alt).error();
            auto expansion = is_string("E");
            if (!expansion) return std::move(expansion).error();
            auto actual_text_string = is_string("ActualText");
            if (!actual_text_string) return std::move(actual_text_string).error();

            const bool inherited = run.marked.any_structure_language();
            if (!*lang && !run.marked.any_lang() && !inherited && span) {
                if (*actual_text) {
                    summary_.span_actual_text_language_failures.push_back(
                        {format_text("{} Span marked content /ActualText has no local, inherited, or catalog /Lang",
                                     run.context),
                         run.id});
                }
                if (*alt) {
                    summary_.span_alt_text_language_failures.push_back(
                        {format_text("{} Span marked content /Alt has no local, inherited, or catalog /Lang",
                                     run.context),
                         run.id});
                }
                if (*expansion) {
                    summary_.span_expansion_text_language_failures.push_back(
                        {format_text("{} Span marked content /E has no local, inherited, or catalog /Lang",
                                     run.context),
                         run.id});
                }
            }
            if (const std::int64_t* mcid = list->get("MCID") ? list->get("MCID")->as_integer() : nullptr) {
                m.mcid = *mcid;
                m.is_tagged_content = true;
                m.structure_language = structure_supplies_language(*mcid);
                record_form_mcid();
                record_tagged_content_if_nested_in_artifact(run);
            }
            m.actual_text_present = *actual_text_string;
            m.lang_present = *lang;
        }
        if (begin) run.marked.push(m);
        if (list) {
            const std::string label = run.context + " marked-content property list";
            struct Check {
                LanguageTagPredicate predicate;
                RuleFailureList* out;
            };
            const Check checks[] = {{is_language_tag, &summary_.language_failures},
                                    {is_language_tag_pdfa23, &summary_.language_failures_pdfa23},
                                    {is_language_tag_pdfua1, &summary_.language_failures_pdfua1}};
            for (const Check& check : checks) {
                auto failure = inspect_dictionary_with(store_, *list, label, run.id, check.predicate, max_depth());
                if (!failure) return std::move(failure).error();
                if (*failure) check.out->push_back(std::move(**failure));
            }
        }
        return std::nullopt;
    }

    // Reaching an XObject: records how, then executes forms, and follows an
    // image's masks and alternates.
    // What reaching an XObject found, once its use is recorded.
    struct XObjectReach {
        enum class Action : std::uint8_t { Nothing, Image, Form } action = Action::Nothing;
        PdfValue object;
    };

    // Records the reach in `xobjects` (and, for forms, `form_xobjects`, the
    // invocation count and transparency) and says what to execute.
    [[gnu::noinline]]
    Result<XObjectReach, PdfError> reach_xobject(const PdfValue& value, XObjectUseKind kind,
                                                 const std::string& context,
                                                 const ActiveSet& active) {
        XObjectReach reach;
        auto resolved_value = resolve_opt(value);
        if (!resolved_value) return std::move(resolved_value).error();
        if (!*resolved_value) return reach;
        reach.object = std::move(**resolved_value);

        ResourceKey key = ResourceKey::from_value(value, context);
        auto [it, inserted] = summary_.xobjects.try_emplace(key);
        XObjectUse& use = it->second;
        if (inserted) {
            use.key = std::move(key);
            use.object = reach.object;
        }
        use.occurrences = saturating_add(use.occurrences, 1);
        switch (kind) {
            case XObjectUseKind::Painted: use.painted = true; break;
            case XObjectUseKind::Appearance: use.appearance = true; break;
            case XObjectUseKind::Alternate: use.alternate = true; break;
            case XObjectUseKind::ExplicitMask: use.explicit_mask = true; break;
            case XObjectUseKind::SoftMask: use.soft_mask = true; break;
        }

        const PdfDict* dict = dictionary_based(reach.object);
        if (!dict) return reach;
        auto subtype = resolved_name(store_, *dict, "Subtype", max_depth());
        if (!subtype) return std::move(subtype).error();
        std::optional<std::string> sub = std::move(subtype).value();
        if (!sub && kind == XObjectUseKind::Appearance) sub = "Form";
        if (sub == "Image") reach.action = XObjectReach::Action::Image;
        if (sub != "Form") return reach;

        // A form already being executed (a cycle) is counted as reached but
        // neither invoked nor executed again.
        const std::optional<PdfObjectId> ref = value.as_reference();
        const bool cycle = ref && active.count(*ref);
        if (!cycle) {
            if (form_invocations_ >= limits_.max_form_invocations) {
                return PdfError::with_limit(PdfError::Kind::FormInvocationLimit, limits_.max_form_invocations);
            }
            ++form_invocations_;
        }
        if (ref) {
            FormXObjectUse& form = summary_.form_xobjects[*ref];
            form.references = saturating_add(form.references, 1);
        }
        auto transparent = transparency_group_present(*dict);
        if (!transparent) return std::move(transparent).error();
        if (*transparent) summary_.pages_with_transparency.insert(current_page_);
        if (!cycle) reach.action = XObjectReach::Action::Form;
        return reach;
    }

    Status execute_xobject(const PdfValue& value, XObjectUseKind kind, const std::string& context, std::uint64_t depth,
                           const ResourceContext& rc, const GraphicsState& gs, MarkedStack& marked, ActiveSet& active,
                           NameSet* names, std::optional<PdfObjectId> stream_id) {
        if (depth > depth_limit_) return depth_error();
        auto reach = reach_xobject(value, kind, context, active);
        if (!reach) return std::move(reach).error();
        const PdfDict* dict = dictionary_based(reach->object);
        switch (reach->action) {
            case XObjectReach::Action::Nothing:
                return std::nullopt;
            case XObjectReach::Action::Image:
                return execute_image(*dict, kind, context, depth, rc, gs, marked, active, names, stream_id);
            case XObjectReach::Action::Form:
                break;
        }
        const std::optional<PdfObjectId> ref = value.as_reference();
        if (ref) active.insert(*ref);
        Status result = run_form(reach->object, ref, context, depth, rc, gs, marked, active);
        if (ref) active.erase(*ref);
        return result;
    }

    // The resources and bytes a form runs with.
    struct FormSetup {
        ResourceContext rc;
        std::optional<PdfObjectId> id;
        SharedBytes bytes;  // null when the form is not a stream
    };

    [[gnu::noinline]]
    Result<FormSetup, PdfError> prepare_form(const PdfValue& object, std::optional<PdfObjectId> ref,
                                             const std::string& context,
                                             const ResourceContext& caller) {
        FormSetup setup;
        const PdfDict& dict = *dictionary_based(object);
        auto own = resolved_dictionary(dict, "Resources");
        if (!own) return std::move(own).error();
        setup.rc.resources = std::move(own).value();
        setup.rc.page_resources = caller.page_resources;
        setup.rc.inspect_pdfua_content = caller.inspect_pdfua_content;
        setup.rc.uncolored_type3_glyph = caller.uncolored_type3_glyph;
        if (auto e = record_group_color_space(dict, context + "/Group", setup.rc)) return std::move(*e);
        const PdfStreamObject* stream = object.as_stream();
        if (!stream) return setup;
        setup.id = ref ? ref : stream->id;
        auto bytes = decode(*stream, setup.id);
        if (!bytes) return std::move(bytes).error();
        setup.bytes = std::move(bytes).value();
        return setup;
    }

    Status run_form(const PdfValue& object, std::optional<PdfObjectId> ref, const std::string& context,
                    std::uint64_t depth, const ResourceContext& caller, const GraphicsState& gs, MarkedStack& marked,
                    ActiveSet& active) {
        auto setup = prepare_form(object, ref, context, caller);
        if (!setup) return std::move(setup).error();
        if (!setup->bytes) return std::nullopt;
        if (setup->id) form_stack_.push_back(*setup->id);
        GraphicsState state = gs;
        GraphicsStack gstack;
        Status result =
            execute_stream_bytes(*setup->bytes, setup->rc, state, gstack, marked, active, context, setup->id, depth);
        if (setup->id) form_stack_.pop_back();
        return result;
    }

    [[gnu::noinline]]
    Status execute_image(const PdfDict& dict, XObjectUseKind kind, const std::string& context, std::uint64_t depth,
                         const ResourceContext& rc, const GraphicsState& gs, MarkedStack& marked, ActiveSet& active,
                         NameSet* names, std::optional<PdfObjectId> stream_id) {
        if (rc.inspect_pdfua_content && kind == XObjectUseKind::Painted) {
            record_untagged_content(marked, context, stream_id, "image XObject");
        }
        const PdfValue* smask = dict.get("SMask");
        if (smask) {
            auto r = resolve_opt(*smask);
            if (!r) return std::move(r).error();
            if (*r && !(*r)->is_null()) summary_.pages_with_transparency.insert(current_page_);
        }
        if (kind == XObjectUseKind::Painted || kind == XObjectUseKind::Alternate) {
            auto image_mask = resolved_bool(store_, dict, "ImageMask", max_depth());
            if (!image_mask) return std::move(image_mask).error();
            if (!(*image_mask && **image_mask)) {
                if (const PdfValue* cs = dict.get("ColorSpace")) {
                    auto r = record_color_space(*cs, context, rc, names);
                    if (auto e = error_of(r)) return e;
                }
            }
        }
        for (auto [key, mask_kind] : {std::pair{"Mask", XObjectUseKind::ExplicitMask},
                                      std::pair{"SMask", XObjectUseKind::SoftMask}}) {
            const PdfValue* mask = dict.get(key);
            if (!mask || mask->is_null()) continue;
            if (auto e = execute_xobject(*mask, mask_kind, format_text("{}/{}", context, key), depth + 1, rc, gs,
                                         marked, active, names, stream_id))
                return e;
        }
        if (const PdfValue* alternates_value = dict.get("Alternates")) {
            auto alternates = resolve_opt(*alternates_value);
            if (!alternates) return std::move(alternates).error();
            if (*alternates) {
                if (const PdfArray* items = (*alternates)->as_array()) {
                    for (std::size_t i = 0; i < items->size(); ++i) {
                        auto entry = resolve_opt((*items)[i]);
                        if (!entry) return std::move(entry).error();
                        if (!*entry || !(*entry)->as_dict()) continue;
                        const PdfValue* image = (*entry)->as_dict()->get("Image");
                        if (!image) continue;
                        if (auto e = execute_xobject(*image, XObjectUseKind::Alternate,
                                                     format_text("{}/Alternate {}", context, i), depth + 1, rc, gs,
                                                     marked, active, names, stream_id))
                            return e;
                    }
                }
            }
        }
        return std::nullopt;
    }

    Status enter_procedure() {
        // Patterns and glyph procedures are not counted as form invocations,
        // but those run from inside another one are: nothing else bounds how
        // often nested procedures can fan out.
        if (procedures_running_ > 0) {
            if (form_invocations_ >= limits_.max_form_invocations) {
                return PdfError::with_limit(PdfError::Kind::FormInvocationLimit, limits_.max_form_invocations);
            }
            ++form_invocations_;
        }
        ++procedures_running_;
        return std::nullopt;
    }

    // What a pattern runs with: a tiling pattern's bytes, or nothing to run
    // (a shading pattern is handled while preparing).
    struct PatternSetup {
        ResourceContext rc;
        std::optional<PdfObjectId> id;
        SharedBytes bytes;
    };

    [[gnu::noinline]]
    Result<PatternSetup, PdfError> prepare_pattern(const PdfValue& value, const std::string& context,
                                                   const StreamRun& run) {
        PatternSetup setup;
        auto resolved = resolve_opt(value);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return setup;
        const PdfValue& pattern = **resolved;
        const PdfDict* dict = dictionary_based(pattern);
        if (!dict) return setup;
        auto type = resolved_integer(store_, *dict, "PatternType", max_depth());
        if (!type) return std::move(type).error();
        if (!*type || (**type != 1 && **type != 2)) return setup;

        // Inside a pattern the page's colour spaces (and its Default spaces)
        // do not apply.
        if (const PdfDict* page = run.rc.page_resources.as_dict()) {
            PdfDict copy = *page;
            copy.remove("ColorSpace");
            setup.rc.page_resources = PdfValue::dictionary(std::move(copy));
        }
        if (**type == 2) {
            setup.rc.resources = run.rc.resources;
            setup.rc.resources_are_inherited = run.rc.resources_are_inherited;
            if (auto e = execute_shading_pattern(*dict, context, setup.rc)) return std::move(*e);
            return setup;
        }
        const PdfStreamObject* stream = pattern.as_stream();
        if (!stream) return setup;
        auto own = resolved_dictionary(*dict, "Resources");
        if (!own) return std::move(own).error();
        setup.rc.resources = std::move(own).value();
        setup.rc.uncolored_type3_glyph = run.rc.uncolored_type3_glyph;
        setup.id = value.as_reference();
        if (!setup.id) setup.id = stream->id;
        auto bytes = decode(*stream, setup.id);
        if (!bytes) return std::move(bytes).error();
        setup.bytes = std::move(bytes).value();
        return setup;
    }

    Status execute_pattern(const PdfValue& value, const std::string& context, const StreamRun& run) {
        if (run.depth > depth_limit_) return depth_error();
        const std::optional<PdfObjectId> ref = value.as_reference();
        if (ref && run.active.count(*ref)) return std::nullopt;
        if (ref) run.active.insert(*ref);
        Status result = enter_procedure();
        if (!result) {
            auto setup = prepare_pattern(value, context, run);
            if (!setup) {
                result = std::move(setup).error();
            } else if (setup->bytes) {
                GraphicsState state = run.gs;
                GraphicsStack gstack;
                result = execute_stream_bytes(*setup->bytes, setup->rc, state, gstack, run.marked, run.active, context,
                                              setup->id, run.depth);
            }
            --procedures_running_;
        }
        if (ref) run.active.erase(*ref);
        return result;
    }

    [[gnu::noinline]]
    Status execute_shading_pattern(const PdfDict& pattern, const std::string& context, const ResourceContext& rc) {
        const PdfValue* shading_value = pattern.get("Shading");
        if (!shading_value) return std::nullopt;
        auto shading = resolve_opt(*shading_value);
        if (!shading) return std::move(shading).error();
        if (!*shading) return std::nullopt;
        const PdfDict* dict = dictionary_based(**shading);
        if (!dict) return std::nullopt;
        const PdfValue* cs = dict->get("ColorSpace");
        if (!cs) return std::nullopt;
        NameSet throwaway;
        auto r = record_color_space(*cs, context + "/Shading", rc, &throwaway);
        return error_of(r);
    }

    // The glyph procedures a showing operator runs, and their resources.
    struct GlyphSetup {
        ResourceContext rc;
        PdfValue procs;  // the /CharProcs dictionary
        std::vector<std::string> names;
    };

    [[gnu::noinline]]
    Result<GlyphSetup, PdfError> prepare_glyphs(const StreamRun& run, const SelectedFont& font,
                                                const std::string& bytes) {
        GlyphSetup setup;
        auto resolved = resolve_opt(font.object);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return setup;
        const PdfDict* dict = (*resolved)->as_dict();
        if (!dict) return setup;
        auto subtype = resolved_name(store_, *dict, "Subtype", max_depth());
        if (!subtype) return std::move(subtype).error();
        if (!*subtype || **subtype != "Type3") return setup;
        auto procs = resolved_dictionary(*dict, "CharProcs");
        if (!procs) return std::move(procs).error();
        if (!procs->as_dict()) return setup;
        auto names = type3_glyph_names(store_, *dict, bytes, limits_);
        if (!names) return std::move(names).error();
        auto font_resources = resolved_dictionary(*dict, "Resources");
        if (!font_resources) return std::move(font_resources).error();
        setup.rc.resources = std::move(font_resources).value();
        setup.rc.page_resources = run.rc.page_resources;
        setup.rc.uncolored_type3_glyph = run.rc.uncolored_type3_glyph;
        setup.procs = std::move(procs).value();
        setup.names = std::move(names).value();
        return setup;
    }

    Status execute_type3_glyphs(StreamRun& run, const SelectedFont& font, const std::string& bytes) {
        auto setup = prepare_glyphs(run, font, bytes);
        if (!setup) return std::move(setup).error();
        const PdfDict* procs = setup->procs.as_dict();
        if (!procs) return std::nullopt;
        for (const std::string& glyph : setup->names) {
            const PdfValue* proc = procs->get(glyph);
            if (!proc) continue;
            const std::optional<PdfObjectId> ref = proc->as_reference();
            if (ref && run.active.count(*ref)) continue;
            if (ref) run.active.insert(*ref);
            Status result = enter_procedure();
            if (!result) {
                result = execute_standalone_stream(*proc, format_text("{}/CharProc /{}", font.description, glyph),
                                                   setup->rc, run);
                --procedures_running_;
            }
            if (ref) run.active.erase(*ref);
            if (result) return result;
        }
        return std::nullopt;
    }

    // The first tokens are six numbers and the operator d1.
    static bool begins_with_d1(std::string_view bytes) {
        std::size_t pos = 0;
        for (int i = 0; i < 6; ++i) {
            auto t = next_content_token(bytes, pos);
            if (!t || t->kind != ContentToken::Kind::Bare || !parse_content_number(t->bytes)) return false;
            pos = t->end;
        }
        auto t = next_content_token(bytes, pos);
        return t && t->kind == ContentToken::Kind::Bare && t->bytes == "d1";
    }

    // A glyph procedure: its own resources when it has them, and whether it
    // is uncoloured (it starts with d1).
    [[gnu::noinline]]
    Result<PatternSetup, PdfError> prepare_standalone_stream(const PdfValue& value,
                                                             const ResourceContext& caller) {
        PatternSetup setup;
        auto resolved = resolve_opt(value);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return setup;
        const PdfStreamObject* stream = (*resolved)->as_stream();
        if (!stream) return setup;
        setup.rc = caller;
        auto own = resolved_dictionary(stream->dict, "Resources");
        if (!own) return std::move(own).error();
        if (own->as_dict()) setup.rc.resources = std::move(own).value();
        setup.id = value.as_reference();
        if (!setup.id) setup.id = stream->id;
        auto bytes = decode(*stream, setup.id);
        if (!bytes) return std::move(bytes).error();
        setup.bytes = std::move(bytes).value();
        setup.rc.uncolored_type3_glyph = caller.uncolored_type3_glyph || begins_with_d1(*setup.bytes);
        return setup;
    }

    Status execute_standalone_stream(const PdfValue& value, const std::string& context, const ResourceContext& caller,
                                     StreamRun& run) {
        if (run.depth > depth_limit_) return depth_error();
        auto setup = prepare_standalone_stream(value, caller);
        if (!setup) return std::move(setup).error();
        if (!setup->bytes) return std::nullopt;
        GraphicsState state = run.gs;
        GraphicsStack gstack;
        return execute_stream_bytes(*setup->bytes, setup->rc, state, gstack, run.marked, run.active, context, setup->id,
                                    run.depth);
    }

};

}  // namespace

Result<ContentExecutionSummary, PdfError> execute_content(const ObjectStore& document,
                                                          const std::vector<PageEntry>& pages,
                                                          DecodedStreamCache& cache,
                                                          const TaggedTextLanguage& tagged_text_language,
                                                          const SafetyLimits& limits) {
    ContentExecutor executor(document, cache, tagged_text_language, limits);
    return executor.run(pages);
}

Result<SharedBytes, PdfError> decode_content_stream_cached(const PdfStreamObject& stream,
                                                           std::optional<PdfObjectId> id, DecodedStreamCache& cache,
                                                           const SafetyLimits& limits, std::uint64_t& running_total) {
    if (id) {
        if (SharedBytes cached = cache.find(*id)) return cached;
    }
    const std::uint64_t limit = limits.max_decoded_stream_size;
    cache.note_decode();
    DecodedStream decoded = reader_decode_stream(stream, limit);
    if (decoded.status == DecodeStatus::CapExceeded) {
        return PdfError::with_limit(PdfError::Kind::ContentDecodeLimit, limit);
    }
    std::string bytes;
    if (decoded.status == DecodeStatus::Ok) {
        bytes = std::move(decoded.bytes);
    } else {
        auto raw = reader_raw_stream_bytes(stream);
        if (raw) bytes = std::move(raw).value();
    }
    if (bytes.size() > limit) return PdfError::with_limit(PdfError::Kind::ContentDecodeLimit, limit);
    const std::uint64_t total_limit = limits.max_total_decoded_content_size;
    if (bytes.size() > total_limit || running_total > total_limit - bytes.size()) {
        return PdfError::with_limit(PdfError::Kind::TotalContentDecodeLimit, total_limit);
    }
    running_total += bytes.size();
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    if (id) cache.insert(*id, shared);
    return shared;
}

std::optional<PdfError> check_content_streams(const ObjectStore& document, const PdfValue& contents,
                                              DecodedStreamCache& cache, const SafetyLimits& limits,
                                              std::uint64_t& running_total, std::uint64_t depth) {
    if (depth > std::min(limits.max_reference_depth, kMaxContentNesting)) {
        return PdfError::reference_depth(std::min(limits.max_reference_depth, kMaxContentNesting));
    }
    auto resolved = resolve_optional(document, contents, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return std::nullopt;
    if (const PdfArray* items = (*resolved)->as_array()) {
        for (const PdfValue& item : *items) {
            if (auto e = check_content_streams(document, item, cache, limits, running_total, depth + 1)) return e;
        }
        return std::nullopt;
    }
    const PdfStreamObject* stream = (*resolved)->as_stream();
    if (!stream) return std::nullopt;
    std::optional<PdfObjectId> id = contents.as_reference();
    if (!id) id = stream->id;
    auto bytes = decode_content_stream_cached(*stream, id, cache, limits, running_total);
    if (!bytes) return std::move(bytes).error();
    return std::nullopt;
}

std::optional<PdfError> check_content_limits(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                             const SafetyLimits& limits) {
    DecodedStreamCache cache;
    std::uint64_t total = 0;
    for (const PageEntry& page : pages) {
        const PdfDict* dict = page.resolve(document);
        if (!dict) continue;
        const PdfValue* contents = dict->get("Contents");
        if (!contents) continue;
        if (auto e = check_content_streams(document, *contents, cache, limits, total, 0)) return e;
    }
    return std::nullopt;
}

Result<std::optional<PdfValue>, PdfError> inherited_page_resources(const ObjectStore& document, const PdfDict& page,
                                                                   std::optional<PdfObjectId> page_id,
                                                                   const SafetyLimits& limits) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    Visited visited;
    if (page_id) visited.insert(*page_id);
    PdfValue holder;  // keeps the current node alive
    const PdfDict* node = &page;
    std::uint64_t steps = 0;
    while (true) {
        if (const PdfValue* resources = node->get("Resources")) {
            auto r = resolve_optional(document, *resources, max_depth);
            if (!r) return std::move(r).error();
            if (*r && (*r)->as_dict()) return std::optional<PdfValue>(std::move(**r));
            return std::optional<PdfValue>();
        }
        const PdfValue* parent = node->get("Parent");
        if (!parent) return std::optional<PdfValue>();
        if (++steps > max_depth) return PdfError::reference_depth(max_depth);
        if (auto id = parent->as_reference()) {
            if (!visited.insert(*id)) return PdfError::reference_depth(max_depth);
        }
        auto next = resolve_optional(document, *parent, max_depth);
        if (!next) return std::move(next).error();
        if (!*next || !(*next)->as_dict()) return std::optional<PdfValue>();
        holder = std::move(**next);
        node = holder.as_dict();
    }
}

std::string collect_shown_text_bytes(const std::vector<PdfValue>& operands) {
    std::string out;
    std::vector<const PdfValue*> stack;
    for (auto it = operands.rbegin(); it != operands.rend(); ++it) stack.push_back(&*it);
    while (!stack.empty()) {
        const PdfValue* v = stack.back();
        stack.pop_back();
        if (const PdfString* s = v->as_string()) {
            out += s->bytes;
        } else if (const PdfArray* items = v->as_array()) {
            for (auto it = items->rbegin(); it != items->rend(); ++it) stack.push_back(&*it);
        }
    }
    return out;
}

Result<std::vector<std::string>, PdfError> type3_glyph_names(const ObjectStore& document, const PdfDict& font,
                                                             std::string_view bytes, const SafetyLimits& limits) {
    auto encoding = simple_font_encoding(document, font, limits);
    if (!encoding) return std::move(encoding).error();
    std::bitset<256> shown;
    for (char c : bytes) shown.set(static_cast<unsigned char>(c));
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (int code = 0; code < 256; ++code) {
        if (!shown.test(static_cast<std::size_t>(code))) continue;
        auto name = encoding->glyph_name(static_cast<std::uint8_t>(code));
        if (name && seen.insert(*name).second) names.push_back(std::move(*name));
    }
    return names;
}

bool is_standard_rendering_intent(std::string_view name) {
    return name == "Perceptual" || name == "Saturation" || name == "RelativeColorimetric" ||
           name == "AbsoluteColorimetric";
}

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

}  // namespace orlune
