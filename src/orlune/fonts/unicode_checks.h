// Whether the text a document shows can be turned into Unicode: the reader
// of ToUnicode CMaps and its cache, the fonts that need no ToUnicode CMap,
// and the passes that check rendered codes, reserved values and Private Use
// Area text against the CMaps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"

namespace orlune {

// A parsed ToUnicode CMap: source codes (byte strings) mapped to UTF-16BE
// text. Held compactly: a CMap may expand to a million mappings, and
// bfrange entries are not written out byte by byte. A byte string is kept as
// its bytes above the low four (shared by every code of a range) and the low
// four as a number.
class UnicodeCmap {
public:
    // Reads the bfchar and bfrange blocks of a CMap program. Nothing for a
    // malformed program (an entry that does not parse, a range spanning more
    // than 65536 codes, no mapping at all, a destination that is no
    // well-formed UTF-16); UnicodeCmapMappingLimit when the entries, counted
    // as read, come to more than `max_mappings`.
    static Result<std::optional<UnicodeCmap>, PdfError> parse(std::string_view bytes, std::uint64_t max_mappings);

    // The destination of a source code, or nothing when the code is unmapped.
    std::optional<std::string> destination(std::string_view source) const;
    // Distinct source codes mapped.
    std::size_t size() const { return entries_.size(); }
    // Some destination holds the unit 0x0000, 0xFEFF or 0xFFFE.
    bool has_reserved_values() const { return has_reserved_values_; }

private:
    // The bytes above the low four of a destination, with what they tell
    // about the UTF-16 text they start.
    struct Shape {
        std::size_t prefix_at = 0;  // into arena_
        std::size_t length = 0;     // of the whole byte string
        bool prefix_valid = true;   // no ill-formed unit sequence in the prefix
        bool pending_high = false;  // the prefix ends in a high surrogate
        bool prefix_reserved = false;
    };
    struct Entry {
        std::uint64_t source = 0;  // source shape id << 32 | low four bytes
        std::uint32_t shape = 0;   // destination shape
        std::uint32_t value = 0;   // destination's low four bytes
    };
    class Builder;

    std::string arena_;
    std::vector<Shape> shapes_;
    // Source shapes by (length class, bytes above the low four).
    std::unordered_map<std::string, std::uint32_t> source_shapes_;
    std::vector<Entry> entries_;  // sorted by source, one per source
    bool has_reserved_values_ = false;
};

// Bytes that read as big-endian 16-bit units are well-formed UTF-16: even,
// non-empty, every high surrogate followed by a low one, no lone low one.
bool valid_unicode_bytes(std::string_view bytes);

// ToUnicode CMaps parsed once per validation, by the object id of the
// /ToUnicode reference. Only well-formed CMaps are kept.
using UnicodeCmapCache = std::unordered_map<PdfObjectId, std::shared_ptr<const UnicodeCmap>, PdfObjectIdHash>;

namespace fonts {

struct FontScan;
struct RecordedFont;

// The CMap of a /ToUnicode value (as the font dictionary holds it) whose
// stream is `stream`: from the cache when the value is a reference met
// before, else decoded (counted against the decode budgets) and parsed.
// Null for a malformed CMap. Decode limits and the mapping limit are errors.
Result<std::shared_ptr<const UnicodeCmap>, PdfError> cached_unicode_cmap(FontScan& scan, const PdfValue& referring,
                                                                         const PdfStreamObject& stream);

// Whether a rendered font may go without a ToUnicode CMap: simple fonts on an
// unmodified MacRoman, MacExpert or WinAnsi encoding, Type 1 fonts whose
// glyphs are all standard or all symbols, and composite fonts of the Adobe
// Chinese, Japanese and Korean character collections.
Result<bool, PdfError> unicode_mapping_exception(FontScan& scan, RecordedFont& use);

// The passes, in the order they run. Each ends at the first resolution or
// limit error.
std::optional<PdfError> inspect_rendered_unicode_mappings(FontScan& scan);
std::optional<PdfError> inspect_unicode_values(FontScan& scan);
std::optional<PdfError> inspect_unicode_pua_actual_text(FontScan& scan);

}  // namespace fonts

}  // namespace orlune
