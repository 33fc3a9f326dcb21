// The recording step of the font inspection: each font content selected
// is recorded once, with the checks that need only its dictionaries run as
// it is recorded (font_dictionary_checks.cpp: font and descriptor entries,
// TrueType encodings and cmaps, composite fonts and their CMaps;
// font_embedding.cpp: whether a program is embedded).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/result.h"
#include "orlune/base/text_format.h"
#include "orlune/content/content_support.h"
#include "orlune/cos/model.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/cid_system_info.h"
#include "orlune/fonts/font_scanner.h"
#include "orlune/fonts/font_view.h"

namespace orlune::fonts {

// Records the used fonts and runs the dictionary-level checks.
class FontRecorder : public FontScan {
public:
    using Status = std::optional<PdfError>;

    FontRecorder(const ObjectStore& document, const SafetyLimits& limits, const ContentExecutionSummary& content)
        : FontScan(document, limits), depth_(limits.max_reference_depth) {
        programs.total_decoded_stream_bytes = content.decoded_content_bytes;
        out.excessive_graphics_state_nesting = content.excessive_graphics_state_nesting;
    }

    Status record_font(const ResourceKey& key, const PdfValue& object, const std::string& description,
                       std::int64_t rendering_mode, const std::string& shown, const std::vector<FontTextRun>& runs);

    // Used, visible fonts without an embedded program.
    void collect_unembedded();

    Status scan_all_embedded_cmaps();

private:
    struct FontLabel {
        const ResourceKey& key;
        const std::string& description;
    };

    void fail(std::vector<RuleFailure>& list, const FontLabel& font, std::string_view message) {
        list.push_back({format_text("{} {}", font.description, message), font.key.object_id()});
    }
    static FontRef ref(const FontLabel& font) { return {font.description, font.key.object_id()}; }

    Result<const PdfStreamObject*, PdfError> stream_entry(const PdfDict& dict, std::string_view key) {
        const PdfValue* entry = dict.get(key);
        if (!entry) return static_cast<const PdfStreamObject*>(nullptr);
        auto resolved = resolve_optional(document, *entry, depth_);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved || !(*resolved)->as_stream()) return static_cast<const PdfStreamObject*>(nullptr);
        return held(std::move(**resolved))->as_stream();
    }

    // Keeps a resolved container alive for the scanner's lifetime.
    const PdfValue* held(PdfValue value) {
        held_.push_back(std::move(value));
        return &held_.back();
    }

    Status inspect_font_dictionary(FontView& font, const FontLabel& label, const std::string& subtype);

    // Whether the font's descriptor (its descendant's for a Type 0 font)
    // holds a valid program, decoded once per stream object.
    Result<bool, PdfError> embedded_program(FontView& font);

    Status inspect_truetype_font(FontView& font, const FontLabel& label);

    Status inspect_composite_font(FontView& type0, const FontLabel& label, std::int64_t rendering_mode);
    void record_type0_system_info(const FontLabel& label, const std::optional<CidSystemInfo>& cid_font,
                                  const std::optional<CidSystemInfo>& cmap);
    Status record_descendant(FontView& type0, const std::string& description, std::int64_t rendering_mode);

    std::uint64_t depth_;
    std::set<ResourceKey> active_descendant_fonts_;
    std::vector<PdfValue> held_;
    // Descriptors are nodes of the store, kept by the views of the recorded
    // fonts, alive for the scan.
    std::map<const PdfDict*, bool> embedded_by_descriptor_;
};

}  // namespace orlune::fonts
