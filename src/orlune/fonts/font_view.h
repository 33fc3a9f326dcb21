// A typed view of one font: the font dictionary and the entries the font
// checks ask for (its descendant CIDFont, font descriptor, program streams,
// encoding, ToUnicode, widths, ...), each resolved once, on first demand.
//
// An accessor resolves its entry the first time it is asked and keeps the
// outcome, error included, so a check that asks the view meets a resolution
// error exactly where resolving the entry by hand would have met it; the
// entries no check asks for are never resolved. Resolved values are held
// whole (containers are shared nodes of the store), so the pointers the
// accessors hand out stay valid as long as the view, however it is moved.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/result.h"
#include "orlune/content/font_encodings.h"
#include "orlune/cos/model.h"

namespace orlune::fonts {

// The descriptor keys that can hold an embedded font program, in the order
// they are searched.
enum class FontFileKey : std::uint8_t { FontFile, FontFile2, FontFile3 };
std::string_view font_file_key_name(FontFileKey key);
inline constexpr std::array<FontFileKey, 3> kFontFileKeys{FontFileKey::FontFile, FontFileKey::FontFile2,
                                                          FontFileKey::FontFile3};

// A font stream entry: the entry as written (the key of the program caches)
// and the stream it resolves to; both null when absent, and the stream null
// when the entry resolves to something else.
struct FontStreamEntry {
    const PdfValue* referring = nullptr;
    PdfValue value;         // the entry resolved
    bool resolved = false;  // the entry is there and its object exists (it may be null)
    const PdfStreamObject* stream() const { return value.as_stream(); }
    explicit operator bool() const { return referring && stream(); }
};

// A value of an entry as resolved (a null value when absent or missing).
struct ResolvedEntry {
    PdfValue value;
    const PdfDict* dict() const { return value.as_dict(); }
    const PdfArray* array() const { return value.as_array(); }
    const PdfStreamObject* stream() const { return value.as_stream(); }
};

class FontView {
public:
    template <class T>
    using Lookup = Result<T, PdfError>;

    // Resolves the font's value as the resources refer to it and, when it is
    // a dictionary, its /Subtype: what recording a font asks first. The
    // store and the limits must outlive the view.
    static Lookup<FontView> open(const ObjectStore& document, const PdfValue& font, const SafetyLimits& limits);

    FontView(FontView&&) noexcept;
    FontView& operator=(FontView&&) noexcept;
    ~FontView();

    const ObjectStore& document() const;
    const SafetyLimits& limits() const;

    // The font dictionary; null when the value is none.
    const PdfDict* font() const;
    // /Subtype of the font dictionary, as written (not made valid UTF-8).
    const std::optional<std::string>& subtype() const;
    bool is_type0() const;

    // /BaseFont of the font dictionary.
    Lookup<const std::optional<std::string>*> base_font();

    // /DescendantFonts resolved, and its first element as written (null
    // when the entry is no non-empty array).
    Lookup<const PdfValue*> descendant_entry();
    // The descendant CIDFont dictionary of a Type 0 font (DescendantFonts[0]
    // resolved); null when there is none.
    Lookup<const PdfDict*> descendant();
    // /Subtype and /BaseFont of the descendant CIDFont.
    Lookup<const std::optional<std::string>*> descendant_subtype();
    Lookup<const std::optional<std::string>*> descendant_base_font();

    // The font dictionary's own /FontDescriptor dictionary.
    Lookup<const PdfDict*> own_descriptor();
    // The font descriptor that describes the glyphs: the descendant's for a
    // Type 0 font (null without a descendant), the font's own otherwise.
    Lookup<const PdfDict*> descriptor();
    // /FontFile, /FontFile2 or /FontFile3 of descriptor().
    Lookup<const FontStreamEntry*> font_file(FontFileKey key);
    // /Subtype of a font file stream of descriptor(), resolved.
    Lookup<const std::optional<std::string>*> font_file_subtype(FontFileKey key);

    // /Flags, /CharSet and /CIDSet of descriptor().
    Lookup<std::optional<std::int64_t>> flags();
    Lookup<const ResolvedEntry*> charset();
    Lookup<const FontStreamEntry*> cid_set();

    // The TrueType (sfnt) program file of descriptor(): /FontFile2, else a
    // /FontFile3 of /Subtype /OpenType; null when there is neither.
    struct SfntFile {
        const FontStreamEntry* file = nullptr;
        bool opentype = false;  // found as /FontFile3 /OpenType
    };
    Lookup<SfntFile> sfnt_file();

    // /Encoding of the font dictionary, resolved.
    Lookup<const ResolvedEntry*> encoding();
    // The glyph names a simple font's /Encoding gives its codes (its base
    // encoding and /Differences).
    Lookup<const SimpleFontEncoding*> simple_encoding();
    // /ToUnicode of the font dictionary.
    Lookup<const FontStreamEntry*> to_unicode();
    // /Widths of the font dictionary, resolved.
    Lookup<const ResolvedEntry*> widths();
    // /FirstChar of the font dictionary.
    Lookup<std::optional<std::int64_t>> first_char();
    // /CIDToGIDMap of the descendant CIDFont (of the font itself when it is
    // not a Type 0 font).
    Lookup<const FontStreamEntry*> cid_to_gid_map();

private:
    struct State;
    explicit FontView(std::unique_ptr<State> state);
    // The CIDFont whose entries describe the glyphs: the descendant of a
    // Type 0 font, the font itself otherwise.
    Lookup<const PdfDict*> glyph_font();
    std::unique_ptr<State> state_;
};

}  // namespace orlune::fonts
