#include "metadata.h"

#include <limits>

namespace orlune {

Result<XmpMetadata, std::string> parse_xmp(std::string_view) {
    // The packet is present; reading its RDF content is not available yet, so
    // it is recorded as unparsed rather than guessed at.
    return std::string("XMP packet parsing is not supported by this version of the validator");
}

std::optional<std::int32_t> xmp_integer_value(std::string_view value) {
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty()) return std::nullopt;
    std::int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
        if (n > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) n = -n;
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(n);
}

}  // namespace orlune
