// The text recorder: which fonts showed which bytes, under which marked
// content; and the two text operations of content execution, the bytes a
// showing operator shows and the Type 3 glyphs they select.
#include <bitset>
#include <functional>
#include <set>
#include <string>

#include "orlune/content/content_executor.h"
#include "orlune/content/content_recorders.h"
#include "orlune/content/font_encodings.h"
#include "orlune/base/text_format.h"

namespace orlune {

SelectedFont TextRecorder::select_font(const PdfValue& entry, std::string_view name,
                                       const std::string& context) const {
    SelectedFont font;
    font.object = entry;
    if (auto ref = entry.as_reference()) {
        font.key = ResourceKey{*ref};
        font.description = format_text("font object {} {}", ref->object_number, ref->generation);
    } else {
        // A direct font is its own entry under its resource name: two direct
        // fonts of one stream are two fonts.
        font.key = ResourceKey{format_text("{}/Font /{}", context, name)};
        font.description = format_text("direct font /{} in {}", name_text(name), context);
    }
    return font;
}

void TextRecorder::record_font_use(const SelectedFont& font, std::int64_t rendering_mode, const std::string& bytes,
                                   const MarkedStack& marked) {
    auto [it, inserted] = font_indices_.try_emplace(font.key, facts_.fonts.size());
    if (inserted) {
        FontUse use;
        use.key = font.key;
        use.object = font.object;
        use.description = font.description;
        use.rendering_mode = rendering_mode;
        facts_.fonts.push_back(std::move(use));
    }
    FontUse& use = facts_.fonts[it->second];
    if (rendering_mode != 3) use.shown_bytes.append(bytes);
    FontTextRun text_run;
    text_run.shown_bytes = bytes;
    text_run.actual_text_present = marked.any_actual_text();
    text_run.page_object_id = scope_.page_object_id();
    text_run.marked_content_id = marked.innermost_mcid();
    if (repeats_a_text_run(it->second, text_run)) return;
    use.text_runs.push_back(std::move(text_run));
}

// Whether the font already has a run equal to this one (same bytes,
// ActualText flag, page and MCID). The font inspectors test each run on its
// own and keep a finding once per font, so a repeat adds nothing, and a
// stream can show the same string millions of times.
bool TextRecorder::repeats_a_text_run(std::size_t font, const FontTextRun& run) {
    if (text_run_index_.size() <= font) text_run_index_.resize(font + 1);
    auto& index = text_run_index_[font];
    const std::vector<FontTextRun>& runs = facts_.fonts[font].text_runs;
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

std::string collect_shown_text_bytes(std::span<const PdfValue> operands) {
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
    return type3_glyph_names(*encoding, bytes);
}

std::vector<std::string> type3_glyph_names(const SimpleFontEncoding& encoding, std::string_view bytes) {
    std::bitset<256> shown;
    for (char c : bytes) shown.set(static_cast<unsigned char>(c));
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (int code = 0; code < 256; ++code) {
        if (!shown.test(static_cast<std::size_t>(code))) continue;
        auto name = encoding.glyph_name(static_cast<std::uint8_t>(code));
        if (name && seen.insert(*name).second) names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace orlune
