/*
 * Records each font the content selected, runs the inspection passes over the recorded fonts, and
 * gathers the results in one FontEmbeddingSummary. record_font merges repeat uses of a key.
 * Otherwise it opens the font, runs the dictionary checks for its subtype, decides embedding and
 * stores a RecordedFont; a Type 0 font then records its descendant through the same path. inspect
 * records every use and builds each font's shown-byte set. It then runs Type 0 decoding, the
 * whole-file CMap scan and the glyph and Unicode passes in a fixed order, and collects unembedded
 * fonts last. The first error from any step ends the inspection and drops the partial summary.
 */
#include "orlune/fonts/font_inspection.h"

#include <map>
#include <set>

#include "orlune/base/text_format.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/cid_system_info.h"
#include "orlune/fonts/cmaps.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/font_recorder.h"
#include "orlune/fonts/font_scanner.h"
#include "orlune/fonts/font_streams.h"
#include "orlune/fonts/glyph_checks.h"
#include "orlune/fonts/glyph_names.h"
#include "orlune/fonts/unicode_checks.h"

namespace orlune::fonts {

using Status = FontRecorder::Status;

Status FontRecorder::record_font(const ResourceKey& key, const PdfValue& object, const std::string& description,
                                 std::int64_t rendering_mode, const std::string& shown,
                                 const std::vector<FontTextRun>& runs) {
    // A key already recorded only gains this use's text runs and, unless this use is in rendering
    // mode 3, its shown bytes; its visible flag, embedding and checks stay those of the first use.
    if (auto found = uses.find(key); found != uses.end()) {
        RecordedFont& use = found->second;
        use.shown_text_actual_text.insert(use.shown_text_actual_text.end(), runs.begin(), runs.end());
        if (rendering_mode != 3) use.shown_bytes += shown;
        return std::nullopt;
    }
    auto opened = FontView::open(document, object, limits);
    if (!opened) return std::move(opened).error();
    FontView& view = *opened;
    const PdfDict* font = view.font();
    // A value that is no font dictionary or has no /Subtype is skipped without a failure and
    // without an entry in uses, so a later use of the same key opens it again.
    if (!font) return std::nullopt;
    if (!view.subtype()) return std::nullopt;
    const std::string subtype = utf8_lossy(*view.subtype());
    if (!is_one_of(subtype, {"Type1", "Type3", "Type0", "CIDFontType0", "CIDFontType2", "TrueType", "MMType1"})) {
        return std::nullopt;
    }
    const FontLabel label{key, description};
    if (Status s = inspect_font_dictionary(view, label, subtype)) return s;

    bool embedded = false;
    // Type 3 and Type 0 fonts leave embedded false; collect_unembedded skips both subtypes, so
    // that flag is never judged for them.
    if (subtype == "Type0") {
        if (Status s = inspect_composite_font(view, label, rendering_mode)) return s;
    } else if (subtype != "Type3") {
        if (subtype == "Type1" || subtype == "MMType1") {
            if (Status s = inspect_type1_subset_font(*this, view, description, key.object_id())) return s;
        }
        if (subtype == "TrueType") {
            if (Status s = inspect_truetype_font(view, label)) return s;
        }
        auto e = embedded_program(view);
        if (!e) return std::move(e).error();
        embedded = *e;
    }

    // The view moves into the record, so the descendant step below must use recorded->second.view
    // rather than view.
    RecordedFont use(std::move(view));
    use.object = object;
    use.object_id = key.object_id();
    use.description = description;
    use.subtype = subtype;
    use.embedded = embedded;
    use.visible = rendering_mode != 3;
    use.shown_bytes = shown;
    use.shown_text_actual_text = runs;
    auto recorded = uses.emplace(key, std::move(use)).first;

    // Only Type 0 fonts go on to a descendant, and a key already in active_descendant_fonts_
    // returns without recording its descendant again.
    if (subtype != "Type0" || !active_descendant_fonts_.insert(key).second) return std::nullopt;
    Status s = record_descendant(recorded->second.view, description, rendering_mode);
    // The key leaves the active set whatever the status, so the set holds only the chain being
    // recorded now.
    active_descendant_fonts_.erase(key);
    return s;
}

// Used, visible fonts without an embedded program.
void FontRecorder::collect_unembedded() {
    for (const auto& [key, use] : uses) {
        if (use.visible && !use.embedded && use.subtype != "Type3" && use.subtype != "Type0") {
            // The failure text is the bare description, with no message appended as fail() adds.
            out.failures.push_back({use.description, use.object_id});
        }
    }
}

Status FontRecorder::scan_all_embedded_cmaps() {
    auto found = inspect_all_embedded_cmap_cids(document, limits.max_decoded_stream_size);
    if (!found) return std::move(found).error();
    // The whole-document result replaces the list rather than adding to it.
    out.oversized_cmap_cids = std::move(found).value();
    return std::nullopt;
}

Status FontRecorder::record_descendant(FontView& type0, const std::string& description, std::int64_t rendering_mode) {
    // The inspection of the composite font resolved /DescendantFonts already.
    auto first = type0.descendant_entry();
    if (!first) return std::move(first).error();
    // A Type 0 font without a descendant entry records nothing further and is not an error.
    if (!*first) return std::nullopt;
    const PdfValue element = **first;
    // A referenced descendant is keyed by its object id, so it merges with other uses of that
    // object; a direct one gets a text key, e.g. "font object 12 0" gives "font object 12
    // 0/descendant 0/direct".
    ResourceKey descendant_key =
        element.as_reference()
            ? ResourceKey{*element.as_reference()}
            : ResourceKey{format_text("{}/{}", format_text("{}/descendant 0", description), "direct")};
    std::string descendant_description =
        element.as_reference()
            ? format_text("descendant font object {} {}", element.as_reference()->object_number,
                          element.as_reference()->generation)
            : format_text("direct descendant font of {}", description);
    // No shown bytes or runs are passed, so the descendant's record holds none; its visibility
    // follows the Type 0 font's rendering mode.
    return record_font(descendant_key, element, descendant_description, rendering_mode, {}, {});
}

Result<FontEmbeddingSummary, PdfError> inspect(const ObjectStore& document, const SafetyLimits& limits,
                                               const ContentExecutionSummary& content, InspectionNeed font_details) {
    FontRecorder scanner(document, limits, content);
    if (font_details != InspectionNeed::NotApplicable) {
        for (const FontUse& use : content.fonts) {
            // The first failing use ends the inspection, and the fonts recorded before it are
            // dropped with the summary.
            if (auto e = scanner.record_font(use.key, use.object, use.description, use.rendering_mode,
                                             use.shown_bytes, use.text_runs)) {
                return *e;
            }
        }
    }
    // Built only after all uses are merged, so each record's set covers the shown bytes of every
    // visible use of its key.
    for (auto& [key, use] : scanner.uses) use.unique_shown_bytes.insert(use.shown_bytes.begin(), use.shown_bytes.end());
    if (font_details == InspectionNeed::NotApplicable) {
        if (auto e = scanner.scan_all_embedded_cmaps()) return *e;
        return std::move(scanner.out);
    }

    // Type 0 decoding and the CMap scan come before any glyph pass; the notdef findings are sorted
    // after the first four passes and before the rest.
    if (auto e = decode_type0_fonts(scanner)) return *e;
    if (auto e = scanner.scan_all_embedded_cmaps()) return *e;
    for (auto pass : {inspect_rendered_notdef_glyphs, inspect_rendered_truetype_glyphs, inspect_rendered_type1_glyphs,
                      inspect_rendered_type3_glyphs}) {
        if (auto e = pass(scanner)) return *e;
    }
    sort_notdef_glyphs(scanner);
    for (auto pass : {inspect_rendered_cff_type1_glyphs, inspect_rendered_cidfont_glyphs,
                      // Unicode mapping: rendered codes against ToUnicode,
                      // reserved values, Private Use Area text without /ActualText.
                      inspect_rendered_unicode_mappings, inspect_unicode_values, inspect_unicode_pua_actual_text,
                      inspect_rendered_type1_subset_charsets, inspect_rendered_cid_subset_sets,
                      inspect_cid_sets_against_programs}) {
        if (auto e = pass(scanner)) return *e;
    }
    // Runs only on the full path, so with NotApplicable no unembedded font is reported.
    scanner.collect_unembedded();
    return std::move(scanner.out);
}

}  // namespace orlune::fonts
