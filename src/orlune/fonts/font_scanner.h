// The working state of one font inspection, shared by its passes: the fonts
// content used, the caches that decode and parse each font stream once, and
// the failure lists the passes fill.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orlune/vocabulary/limits.h"
#include "orlune/content/content_support.h"
#include "orlune/cos/model.h"
#include "orlune/fonts/cmaps.h"
#include "orlune/fonts/font_inspection.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/font_view.h"
#include "orlune/fonts/unicode_checks.h"

namespace orlune::fonts {

// One used font, recorded at its first use, with the text of every use.
struct RecordedFont {
    explicit RecordedFont(FontView view) : view(std::move(view)) {}

    FontView view;  // the font dictionary and its entries, resolved once
    PdfValue object;  // as the resources referred to it
    std::optional<PdfObjectId> object_id;
    std::string description;
    std::optional<std::string> subtype;
    bool embedded = false;
    bool visible = true;  // the first use's rendering mode was not 3
    std::string shown_bytes;
    std::set<std::uint8_t> unique_shown_bytes;
    std::vector<FontTextRun> shown_text_actual_text;
    // Type0 fonts: the CIDs the shown bytes decode to, once decoded;
    // nothing inside when no usable CMap decodes them.
    std::optional<std::optional<std::vector<std::uint16_t>>> rendered_cids;
    std::set<std::uint16_t> unique_rendered_cids;
};

struct FontScan {
    FontScan(const ObjectStore& document, const SafetyLimits& limits) : document(document), limits(limits) {}

    const ObjectStore& document;
    const SafetyLimits& limits;
    FontProgramCaches programs;  // its byte count starts at the decoded content's
    CmapDecoderCache cmap_decoders;
    UnicodeCmapCache unicode_cmaps;  // ToUnicode CMaps by object id; null for a malformed one
    std::map<ResourceKey, RecordedFont> uses;
    FontEmbeddingSummary out;

    // "{description} {message}" with the font's object id.
    void fail(std::vector<RuleFailure>& list, const RecordedFont& font, std::string_view message) const {
        list.push_back({font.description + " " + std::string(message), font.object_id});
    }
    static FontRef ref(const RecordedFont& font) { return {font.description, font.object_id}; }
};

}  // namespace orlune::fonts
