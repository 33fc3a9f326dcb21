// Rendered glyph checks: what the content shows against what the fonts
// provide. Every rendered code must select a real glyph (not .notdef) that
// the embedded program has, the program's advance must agree with the font
// dictionary's width, and subset fonts must declare their glyphs (/CharSet
// of Type 1 fonts, /CIDSet of CIDFonts). Also the pass that decodes the
// shown bytes of composite fonts into CIDs.
//
// The passes work over a FontScan whose fonts are recorded; each appends to
// the scan's failure lists and returns a resolution or decode-limit error,
// which ends the font inspection.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/base/result.h"
#include "orlune/content/font_encodings.h"
#include "orlune/cos/model.h"
#include "orlune/fonts/font_scanner.h"

namespace orlune::fonts {

// ---------------------------------------------------------------- helpers

// A CIDFont's widths from /W and /DW.
class CidWidths {
public:
    // One /W entry: "c [w1 w2 ...]" (singles) or "c d w" (a range).
    struct Group {
        std::uint16_t first = 0;
        std::uint16_t last = 0;       // the last CID the group covers
        bool range = false;
        double width = 0;             // range: its width
        std::uint32_t offset = 0;     // singles: their first width in `widths`
    };

    std::optional<double> default_width;  // /DW; no default of 1000 is assumed
    std::vector<Group> groups;            // /W order
    std::vector<std::optional<double>> widths;  // the singles' widths; non-numbers absent
    bool truncated = false;  // /W had an entry of another shape; the walk stopped there

    // The width of the first group holding `cid`; else the default width,
    // unless /W was cut short.
    std::optional<double> width_for(std::uint16_t cid) const;
    // width_for of each of `cids` (ascending, unique), in one walk over the
    // groups however many there are.
    std::vector<std::optional<double>> widths_for(const std::vector<std::uint16_t>& cids) const;
};

// Reads /W and /DW of a CIDFont dictionary. A singles array is read for at
// most 65536 CIDs, and only for those no earlier group holds: it becomes one
// group per run of such CIDs, and `widths` never holds more than 65536.
Result<CidWidths, PdfError> parse_cid_widths(const ObjectStore& document, const PdfDict& cid_font,
                                             std::uint64_t max_depth);

// A Type 2 CIDFont's CID-to-glyph map.
struct CidToGidMap {
    enum class Kind : std::uint8_t { Identity, Table, Unavailable };
    Kind kind = Kind::Unavailable;
    FontBytes table;  // Table: the decoded map stream

    // Identity: the CID; Table: the big-endian entry at 2 x CID when the map
    // holds both its bytes; nothing otherwise.
    std::optional<std::uint16_t> glyph_for(std::uint16_t cid) const;
};

// /CIDToGIDMap of a font's CIDFont (its descendant when it is a Type 0
// font): the name Identity, or a stream decoded through the scan's
// font-stream cache.
Result<CidToGidMap, PdfError> resolve_cid_to_gid_map(FontScan& scan, FontView& font);

// The glyph names a descriptor's /CharSet string lists: the text split at
// each "/", the part before the first dropped, each part's first word kept.
// Text that is not UTF-8 lists nothing.
std::set<std::string> type1_charset_names(std::string_view charset);

// The Unicode value of the glyph a byte selects in WinAnsiEncoding or
// MacRomanEncoding (the base encoding alone, without /Differences).
std::optional<char32_t> single_encoded_character(PredefinedEncoding base, std::uint8_t code);

// The Unicode value of a glyph name (the Latin text encodings use only names
// of the Adobe Glyph List).
std::optional<char32_t> latin_glyph_unicode(std::string_view name);

// The advance a Type 3 glyph procedure sets with its leading d0
// ("wx wy d0") or d1 ("wx wy llx lly urx ury d1"); comments are skipped.
std::optional<double> type3_glyph_width(std::string_view content);

// A width as the failure texts print it: three digits after the point.
std::string width_text(double width);

// ---------------------------------------------------------------- passes

// Decodes the shown bytes of each Type0 font through its CMap into
// `rendered_cids` and `unique_rendered_cids`.
std::optional<PdfError> decode_type0_fonts(FontScan& scan);

// .notdef selected by shown codes: by the shown bytes (`notdef_glyphs`) and
// by every text run, whatever its rendering mode (`notdef_glyphs_in_text_runs`).
// Type 3 fonts are left to their own check.
std::optional<PdfError> inspect_rendered_notdef_glyphs(FontScan& scan);

// Glyph presence and widths of embedded TrueType programs.
std::optional<PdfError> inspect_rendered_truetype_glyphs(FontScan& scan);
// Glyph presence and widths of embedded Type 1 programs (/FontFile).
std::optional<PdfError> inspect_rendered_type1_glyphs(FontScan& scan);
// /CharProcs entries and d0/d1 widths of Type 3 fonts.
std::optional<PdfError> inspect_rendered_type3_glyphs(FontScan& scan);
// Sorts both .notdef lists (no object id first, then by id, then text) and
// drops repeated entries.
void sort_notdef_glyphs(FontScan& scan);
// Glyph presence and widths of embedded Type1C programs.
std::optional<PdfError> inspect_rendered_cff_type1_glyphs(FontScan& scan);
// Glyph presence and widths of the CIDs composite fonts render, in
// CIDFontType2 (TrueType) and CIDFontType0C programs.
std::optional<PdfError> inspect_rendered_cidfont_glyphs(FontScan& scan);

// A Type 1 subset font's /CharSet against its program, as the fonts are
// recorded: `font` is the font's view, `description` and `object_id`
// label its failures.
std::optional<PdfError> inspect_type1_subset_font(FontScan& scan, FontView& font,
                                                  const std::string& description,
                                                  std::optional<PdfObjectId> object_id);
// Rendered glyphs of Type 1 subsets that their /CharSet omits.
std::optional<PdfError> inspect_rendered_type1_subset_charsets(FontScan& scan);
// Rendered CIDs of CIDFont subsets that their /CIDSet omits.
std::optional<PdfError> inspect_rendered_cid_subset_sets(FontScan& scan);
// CIDs present in a CIDFont subset's program that its /CIDSet omits.
std::optional<PdfError> inspect_cid_sets_against_programs(FontScan& scan);

}  // namespace orlune::fonts
