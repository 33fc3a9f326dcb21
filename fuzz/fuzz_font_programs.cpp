// Fuzz target: the embedded font program readers. The first byte chooses
// the reader (Type 1, CFF, TrueType/OpenType, one cmap subtable); the rest is the
// program. Every reader must answer "nothing" for malformed input, within
// bounded time and memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "orlune/fonts/font_programs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (selector % 4) {
        case 0: {
            CachedType1Program program(bytes);
            (void)program.char_names();
            (void)program.charstring_widths();
            (void)program.encoding();
            (void)valid_font_program_bytes("FontFile", std::nullopt, *bytes);
            break;
        }
        case 1: {
            CachedCffProgram program(bytes);
            const auto& parsed = program.parsed();
            const std::uint32_t glyphs = parsed ? static_cast<std::uint32_t>(parsed->glyph_names.size()) : 4;
            for (std::uint32_t glyph = 0; glyph < glyphs + 2 && glyph < 64; ++glyph) {
                (void)program.type1_glyph_width(glyph);
                (void)program.cid_glyph_width(glyph);
            }
            break;
        }
        case 2: {
            if (auto font = RawTrueType::parse(bytes)) {
                for (std::uint32_t code : {0x20u, 0x41u, 0xFFu, 0x100u, 0x4E00u, 0xFFFFu, 0x1F600u}) {
                    if (auto glyph = font->glyph_index(code)) (void)font->glyph_hor_advance(*glyph);
                }
                (void)font->glyph_hor_advance(0);
            }
            // The CFF outlines of an 'OTTO' font go to the CFF readers.
            if (auto table = opentype_cff_table(*bytes)) {
                CachedCffProgram program(std::make_shared<const std::string>(*table));
                if (const auto& parsed = program.parsed(); parsed && !parsed->glyph_names.empty()) {
                    (void)program.type1_glyph_width(0);
                }
            }
            break;
        }
        default:
            for (std::uint32_t code : {0x00u, 0x20u, 0x41u, 0x8140u, 0xFFFFu, 0x10000u, 0x1F600u, 0xFFFFFFFFu}) {
                (void)cmap_glyph_index(*bytes, code);
            }
            break;
    }
    return 0;
}
