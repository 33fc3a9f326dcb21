// Fuzz target: the CMap readers. The first byte chooses what the rest is:
// an embedded CMap program (parsed, following usecmap into the predefined
// CMaps, then used to decode shown bytes taken from the input's tail) or a
// ToUnicode CMap (parsed under a small mapping limit, then asked for the
// destinations of a few codes). Both also feed the fact readers the rules
// use. Malformed programs must give "nothing" or the mapping-limit error,
// within bounded time and memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orlune/fonts/cmaps.h"
#include "orlune/fonts/unicode_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const std::string_view program(reinterpret_cast<const char*>(data + 1), size - 1);
    // The last bytes double as text shown with the CMap.
    const std::string_view shown = program.substr(program.size() > 16 ? program.size() - 16 : 0);

    (void)cmap_maximal_cid(program);
    (void)cmap_content_wmode(program);
    (void)cmap_usecmap_name(program);
    (void)cmap_bytes_system_info(program);

    if (selector % 2 == 0) {
        if (auto parsed = parse_cmap(program)) {
            const CmapDecoder decoder = CmapDecoder::parsed(std::move(*parsed));
            (void)decoder.codes(shown);
            (void)decoder.decode(shown);
            (void)decoder.decode(std::string_view("\x00\x41\x81\x40\xFF\xFF", 6));
        }
    } else {
        auto parsed = UnicodeCmap::parse(program, 4096);
        if (parsed.ok() && *parsed) {
            const UnicodeCmap& cmap = **parsed;
            (void)cmap.has_reserved_values();
            for (std::size_t length = 1; length <= 4 && length <= shown.size(); ++length) {
                (void)cmap.destination(shown.substr(0, length));
            }
            (void)cmap.destination(std::string_view("\x00\x41", 2));
        }
    }
    return 0;
}
