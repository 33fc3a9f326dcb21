// The font table reader: the one file that talks to FreeType. Everything
// else sees plain values. Each opened font owns its own FreeType library
// instance, so fonts opened on different threads share nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Whether the bytes open as an sfnt font (TrueType, or OpenType with
// TrueType or CFF outlines). A font collection is not accepted.
bool freetype_parses_sfnt(std::string_view bytes);

// Whether the bytes open as a bare CFF font set (its first font); an sfnt
// wrapping CFF data is not a bare CFF.
bool freetype_parses_cff(std::string_view bytes);

// An opened bare CFF font (the first font of the set). The bytes are shared
// and kept alive by the font. Not thread-safe: one font, one thread.
class FreeTypeCffFont {
public:
    // Nothing when the bytes are not a bare CFF font set. FreeType indexes
    // the glyphs of a CID-keyed font by CID and does not report their
    // number: `cid_keyed_glyph_count` (the CharStrings count) bounds the
    // glyph ids asked of such a font.
    static std::unique_ptr<FreeTypeCffFont> open(std::shared_ptr<const std::string> bytes,
                                                 std::uint32_t cid_keyed_glyph_count);
    ~FreeTypeCffFont();
    FreeTypeCffFont(const FreeTypeCffFont&) = delete;
    FreeTypeCffFont& operator=(const FreeTypeCffFont&) = delete;

    bool cid_keyed() const;
    // The glyph count: FreeType's for a name-keyed font, the one given at
    // opening for a CID-keyed font.
    std::uint32_t glyph_count() const;
    // The charset name of a glyph of a name-keyed font.
    std::optional<std::string> glyph_name(std::uint32_t glyph);
    // The charset CID of a glyph of a CID-keyed font.
    std::optional<std::uint32_t> glyph_cid(std::uint32_t glyph);
    // The font's built-in encoding (standard, expert or custom, mapped
    // through the charset): the glyph for each byte code, nothing for codes
    // that select no glyph. Empty for CID-keyed fonts.
    std::array<std::optional<std::uint16_t>, 256> builtin_encoding();

private:
    struct Impl;
    explicit FreeTypeCffFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace orlune
